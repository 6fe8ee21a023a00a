// The camera view's shot: the shutter, the still's completion with its retries, the photo's
// orientation tag and the preview page.
#include "app/capture/QLCameraView.h"

#include "app/capture/CameraAccessAlert.h"
#include "app/foundation/HelperFunctions.h"
#include "app/foundation/PopupResources.h"
#include "app/foundation/SDCont.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Device.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Slider.h"

namespace {

using camera_services::sd;

constexpr std::string_view kPelloraTable = "Pellora";
constexpr double kShutterFlashDuration = 0.2;
constexpr double kShutterFlashDelay = 0.1;

// The turn a tablet gives a still for the orientation it remembers.
int tabletTurn(int orientation)
{
    switch (orientation) {
    case kit::kDeviceOrientationLandscapeLeft: return -90;
    case kit::kDeviceOrientationLandscapeRight: return 90;
    case kit::kDeviceOrientationPortraitUpsideDown: return 180;
    default: return 0;
    }
}

} // namespace

void QLCameraView::takePhoto()
{
    auto keepAlive = shared_from_this(); // a close releases the view
    if (inARMode) {
        takeARPhoto();
        return;
    }
    if (sd().mainIOSVersion() >= 7 && kit::Camera::shared().authorizationStatus() == kit::CameraAuthorizationStatus::denied) {
        CameraAccessAlert::show(kCameraAccessAlertTag);
        closeButtonAction();
        return;
    }
    // Without a camera input no still can come, and retrying would only wait for three failures.
    if (!stillImageOutput->hasVideoConnection()) {
        showCaptureFailure();
        return;
    }
    setLevelAlpha(0);
    // The count is this shot's: earlier shots of the same view must not use up its retries.
    attempts = 0;
    captureImage();
    const auto defaults = kit::UserDefaults::standard();
    defaults->setInteger(kNumPhotosTaken, defaults->integerForKey(kNumPhotosTaken) + 1);
    static_cast<void>(defaults->synchronize());
}

// A white sheet over the whole view that fades out and removes itself: the shutter's flash, the same
// for a photo-mode shot and an AR photo.
void QLCameraView::flashShutter()
{
    auto flash = std::make_shared<kit::View>(bounds());
    flash->setBackgroundColor(kit::Color::white());
    flash->setUserInteractionEnabled(false);
    addSubview(flash);
    kit::View::animate(
        kShutterFlashDuration, kShutterFlashDelay, kit::kViewAnimationOptionCurveLinear, [flash] { flash->setAlpha(0); },
        [flash](bool) { flash->removeFromSuperview(); });
}

void QLCameraView::captureImage()
{
    flashShutter();

    const bool tablet = sd().iPad();
    static_cast<void>(sd().landscape()); // brings the remembered orientation up to date
    const int turn = tablet ? tabletTurn(sd().orientation()) : 0;
    std::weak_ptr<QLCameraView> weakSelf = std::static_pointer_cast<QLCameraView>(shared_from_this());
    // The completion runs on the capture thread: it decodes and turns the still there and leaves
    // the view alone, which lives on the main thread.
    stillImageOutput->captureStillImageAsynchronously(
        [weakSelf, tablet, turn, session = captureSession](
            std::optional<std::vector<std::uint8_t>> jpeg, std::optional<kit::Error>) {
            std::optional<kit::Image> image;
            if (jpeg) {
                if (auto decoded = kit::Image::decode(*jpeg))
                    image = tablet && turn != 0 ? HelperFunctions::rotateImage(*decoded, turn) : *decoded;
                else
                    kit::logWarning("camera still unreadable: " + decoded.error().message);
            }
            if (image)
                session->stopRunning();
            kit::dispatchMain([weakSelf, image = std::move(image)] {
                // A view that went meanwhile drops the still.
                if (const auto self = weakSelf.lock())
                    self->captureCompleted(image);
            });
        });
}

void QLCameraView::captureCompleted(std::optional<kit::Image> image)
{
    const int completions = ++attempts;
    if (image)
        photoTaken(*image);
    else if (completions < kMaxCaptureAttempts)
        captureImage();
    else
        showCaptureFailure();
}

void QLCameraView::showCaptureFailure()
{
    auto alert = std::make_shared<kit::AlertView>("",
        popup_resources::text("Image capture failed.\nPlease try again.", kPelloraTable),
        std::weak_ptr<kit::AlertViewDelegate>(), popup_resources::text("OK", kPelloraTable),
        std::vector<std::string> {});
    alert->show();
    closeButtonAction();
}

void QLCameraView::photoTaken(const kit::Image& image)
{
    const int device = kit::Device::orientation();
    kit::Image result = image;
    if (sd().iPad()) {
        if (device == kit::kDeviceOrientationLandscapeRight)
            result = HelperFunctions::rotateImage(image, -90).withScaleAndOrientation(
                image.scale(), kit::ImageOrientation::right);
    } else {
        switch (device) {
        case kit::kDeviceOrientationLandscapeLeft:
            result = image.withScaleAndOrientation(image.scale(), kit::ImageOrientation::up);
            break;
        case kit::kDeviceOrientationLandscapeRight:
            result = image.withScaleAndOrientation(image.scale(), kit::ImageOrientation::down);
            break;
        case kit::kDeviceOrientationPortraitUpsideDown:
            result = image.withScaleAndOrientation(image.scale(), kit::ImageOrientation::left);
            break;
        default: break;
        }
    }
    photo = result;
    previewPicture->setImage(result);
    scroll->setContentOffset(kit::Point { bounds().size.width, 0 }, true);
}
