// The camera view: construction, layout, flash and the page buttons.
#include "app/capture/QLCameraView.h"

#include "app/capture/CameraAccessAlert.h"
#include "app/foundation/PopupResources.h"
#include "app/foundation/SDCont.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/ThreadPool.h"
#include "kit/ui/Button.h"
#include "kit/ui/Device.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Slider.h"

#include <cmath>

namespace {

using camera_services::sd;

// Builds a camera screen as two pages side by side in one scroll view, the live picture left and
// the taken photo right, and answers the buttons on them. Construction takes two steps, because
// the button and motion callbacks need a weak reference that exists only once a shared pointer
// owns the view. Layout then recomputes the frames from the current bounds, and the pages change
// only by moving the scroll offset. The capture session, the accelerometer and the flash button
// are shared by these steps, and the flash button is null when the camera has no flash.
constexpr double kPhonePictureAspect = 1.33125; // the picture's height per point of width on phones
constexpr kit::Rect kTabletPicture { { 0, 0 }, { 768, 1024 } };
constexpr double kTopBarHeight = 64;
constexpr double kButtonSide = 60;
constexpr double kShutterSide = 70;
constexpr double kTabletBarAlpha = 0.7;
constexpr double kFocusSide = 70;

using popup_resources::productText;

} // namespace

// Building has to wait until `make_shared` has returned, since `shared_from_this` does not work
// inside the constructor. A view made through the constructor alone has no subviews, and laying it
// out would dereference null.
std::shared_ptr<QLCameraView> QLCameraView::create(kit::Rect frame, std::weak_ptr<QLCameraViewDelegate> delegate)
{
    auto view = std::make_shared<QLCameraView>(frame, std::move(delegate));
    view->build();
    return view;
}

QLCameraView::QLCameraView(kit::Rect frame, std::weak_ptr<QLCameraViewDelegate> owner)
    : kit::View(frame)
    , delegate(std::move(owner))
{
}

// The null checks cover a view that was constructed but never built.
QLCameraView::~QLCameraView()
{
    if (motion)
        motion->stopAccelerometerUpdates();
    // The session may outlive the view in a still's completion; it must not go on filming.
    if (captureSession)
        captureSession->stopRunning();
}

// A null `icon` leaves the button without an image, for buttons that get a title instead. The
// handler holds the view weakly because the view owns the button; a strong reference would form a
// cycle and keep both alive.
std::shared_ptr<kit::Button> QLCameraView::makeButton(const char* icon, void (QLCameraView::*action)())
{
    auto button = std::make_shared<kit::Button>();
    if (icon)
        button->setImage(sd().imageNamed(icon), kit::kControlStateNormal);
    std::weak_ptr<QLCameraView> weakSelf = std::static_pointer_cast<QLCameraView>(shared_from_this());
    button->addTarget(
        [weakSelf, action](kit::Control&) {
            if (const auto self = weakSelf.lock())
                ((*self).*action)();
        },
        kit::kControlEventTouchUpInside);
    return button;
}

// The order matters: the preview page copies the picture's frame, the capture setup puts its layer
// into the picture and may remove the flash button, and the session starts only after its input
// and output were added.
void QLCameraView::build()
{
    const bool tablet = sd().iPad();
    const double width = frame().size.width;
    setBackgroundColor(kit::Color::black());

    scroll = std::make_shared<CustomScrollView>();
    scroll->setOwner(std::static_pointer_cast<QLCameraView>(shared_from_this()));
    // The user cannot swipe between the pages; only code moves the offset.
    scroll->setScrollEnabled(false);
    scroll->setShowsHorizontalScrollIndicator(false);
    addSubview(scroll);
    cameraPage = std::make_shared<kit::View>();
    scroll->addSubview(cameraPage);

    picture = std::make_shared<kit::ImageView>(
        tablet ? kTabletPicture : kit::Rect::make(0, kTopBarHeight, width, width * kPhonePictureAspect));
    cameraPage->addSubview(picture);

    topBar = kit::ImageView::withImage(sd().imageNamedCached("qlCamera_topBarBackground.png"));
    bottomBar = kit::ImageView::withImage(sd().imageNamedCached("qlCamera_bottomBarBackground.png"));
    // The tablet picture is 768 x 1024 and centred, so in a view of that size it runs beneath both
    // bars, which are made translucent to let it show through.
    if (tablet) {
        topBar->setAlpha(kTabletBarAlpha);
        bottomBar->setAlpha(kTabletBarAlpha);
    }
    cameraPage->addSubview(topBar);
    cameraPage->addSubview(bottomBar);

    closeControl = makeButton("qlCamera_cancelIcon.png", &QLCameraView::closeButtonAction);
    flashControl = makeButton("qlCamera_flashAutoIcon.png", &QLCameraView::flashButtonAction);
    captureControl = makeButton("qlCamera_takePhoto.png", &QLCameraView::takePhoto);
    cameraPage->addSubview(closeControl);
    cameraPage->addSubview(flashControl);
    cameraPage->addSubview(captureControl);
    buildARControls();

    buildPreviewPage();
    buildCapture();

    // Added after the capture setup so that the markers lie above the live preview layer in the
    // same parent.
    focusBright = kit::ImageView::withImage(sd().imageNamed("qlCamera_cameraFocusBright.png"));
    focusDark = kit::ImageView::withImage(sd().imageNamed("qlCamera_cameraFocusDark.png"));
    for (const auto& marker : { focusBright, focusDark }) {
        // Parked at (-70, -70) with side 70, a marker just touches the picture's corner from
        // outside; it is transparent as well until something shows it.
        marker->setFrame(kit::Rect::make(-kFocusSide, -kFocusSide, kFocusSide, kFocusSide));
        marker->setAlpha(0);
        marker->setUserInteractionEnabled(false);
        picture->addSubview(marker);
    }
    picture->setClipsToBounds(true);

    startCaptureSession();

    motion = kit::MotionManager::create();
    motion->setAccelerometerUpdateInterval(kLevelUpdateInterval);
    // Weak, because the view owns the motion manager, which keeps this handler.
    std::weak_ptr<QLCameraView> weakSelf = std::static_pointer_cast<QLCameraView>(shared_from_this());
    motion->startAccelerometerUpdates([weakSelf](const kit::Acceleration& reading) {
        if (const auto self = weakSelf.lock())
            self->accelerometerReading(reading);
    });
    afterDelay(1.0, &QLCameraView::showARHint);
}

void QLCameraView::buildPreviewPage()
{
    previewPage = std::make_shared<kit::View>();
    previewPage->setBackgroundColor(kit::Color::black());
    scroll->addSubview(previewPage);
    previewPicture = std::make_shared<kit::ImageView>(picture->frame());
    // Shows the whole photo without cropping; the black page fills what remains.
    previewPicture->setContentMode(kit::ContentMode::scaleAspectFit);
    previewPage->addSubview(previewPicture);
    previewBottomBar = kit::ImageView::withImage(sd().imageNamedCached("qlCamera_bottomBarBackground.png"));
    if (sd().iPad())
        previewBottomBar->setAlpha(kTabletBarAlpha);
    previewPage->addSubview(previewBottomBar);
    retakeControl = makeButton(nullptr, &QLCameraView::retakeButtonAction);
    usePhotoControl = makeButton(nullptr, &QLCameraView::usePhotoButtonAction);
    retakeControl->setTitle(productText("Retake"), kit::kControlStateNormal);
    usePhotoControl->setTitle(productText("Use Photo"), kit::kControlStateNormal);
    for (const auto& button : { retakeControl, usePhotoControl }) {
        button->setTitleColor(kit::Color::white(), kit::kControlStateNormal);
        previewPage->addSubview(button);
    }
}

// Prepares the session without starting it. An input that cannot be opened is only logged, and the
// still output is added all the same, so the view finishes building without a live picture.
void QLCameraView::buildCapture()
{
    captureSession = kit::CaptureSession::create();
    captureSession->setSessionPreset(kit::CaptureSession::kPresetPhoto);
    previewLayer = std::make_shared<kit::CaptureVideoPreviewView>(captureSession, picture->bounds());
    picture->addSubview(previewLayer);
    camera = kit::Camera::shared().defaultVideoDevice();
    if (camera && camera->hasFlash()) {
        // The device accepts a new flash mode only while locked for configuration. Auto matches
        // the icon the button was created with.
        if (camera->lockForConfiguration()) {
            camera->setFlashMode(kit::kCaptureFlashModeAuto);
            camera->unlockForConfiguration();
        }
    } else {
        // Resetting the pointer also tells layout and the flash action that there is no flash to
        // handle.
        flashControl->removeFromSuperview();
        flashControl.reset();
    }
    if (auto input = kit::CaptureDeviceInput::create(camera))
        captureSession->addInput(*input);
    else
        kit::logError("ERROR: trying to open camera: " + input.error().message);
    // No video data output: nothing here would read its frames.
    stillImageOutput = std::make_shared<kit::StillImageOutput>();
    captureSession->addOutput(stillImageOutput);
}

// Starting a session can block for a while, so it is kept off the main thread. The closure owns
// the session rather than the view, so a view that goes meanwhile does not invalidate it.
void QLCameraView::startCaptureSession()
{
    kit::globalQueue().dispatch([session = captureSession] { session->startRunning(); });
}

void QLCameraView::stopCaptureSession()
{
    kit::globalQueue().dispatch([session = captureSession] { session->stopRunning(); });
}

// Computes each position afresh from the bounds, so it can run again after any turn or resize. `s`
// and `b` widen the top and bottom bars: with h = 812 and b = 34 the bottom bar starts at 700 and
// is 112 high.
void QLCameraView::layoutSubviews()
{
    const double w = bounds().size.width;
    const double h = bounds().size.height;
    const double s = sd().statusBarHeight();
    const double b = sd().homeButtonBarHeight();
    const bool tablet = sd().iPad();

    scroll->setFrame(kit::Rect::make(0, 0, w, h));
    scroll->setContentSize(kit::Size { 2 * w, h });
    cameraPage->setFrame(kit::Rect::make(0, 0, w, h));
    topBar->setFrame(kit::Rect::make(0, 0, w, s + kTopBarHeight));
    bottomBar->setFrame(kit::Rect::make(0, h - kBottomBarHeight - b, w, b + kBottomBarHeight));
    if (tablet) {
        // The old turn is cleared first, because a frame set under a rotation would not give the
        // picture its plain 768 x 1024 size.
        picture->setTransform(kit::AffineTransform::identity());
        picture->setFrame(kTabletPicture);
        // Orientations without a case, such as lying flat, keep the identity transform.
        switch (kit::Device::orientation()) {
        case kit::kDeviceOrientationLandscapeLeft: picture->setTransform(kTurnLeft); break;
        case kit::kDeviceOrientationLandscapeRight: picture->setTransform(kTurnRight); break;
        case kit::kDeviceOrientationPortraitUpsideDown: picture->setTransform(kTurnOver); break;
        default: break;
        }
        // A quarter turn makes the picture cover 1024 x 768 around its centre; in a landscape view
        // of that size the centre is (512, 384), so it fills the view exactly.
        picture->setCenter(kit::Point { w / 2, h / 2 });
    } else {
        // With w = 320 and s = 20 the picture starts at 84 and is 426 high.
        picture->setFrame(kit::Rect::make(0, s + kTopBarHeight, w, w * kPhonePictureAspect));
    }
    // Uses the bounds, not the frame: the layer lives in the picture's own coordinates, which a
    // turn does not change.
    previewLayer->setFrame(picture->bounds());
    closeControl->setFrame(kit::Rect::make(0, s, kButtonSide, kButtonSide));
    if (flashControl)
        flashControl->setFrame(kit::Rect::make(w - kButtonSide, s, kButtonSide, kButtonSide));
    // The 70-point shutter starts 74 above the home bar area, leaving 4 points above and below it
    // within the 78-point bar.
    captureControl->setFrame(kit::Rect::make((w - kShutterSide) / 2, h - 74 - b, kShutterSide, kShutterSide));
    layoutARControls(w);

    previewPage->setFrame(kit::Rect::make(w, 0, w, h));
    if (tablet)
        previewPicture->setFrame(kit::Rect::make(0, 0, w, h));
    previewBottomBar->setFrame(kit::Rect::make(0, h - kBottomBarHeight, w, kBottomBarHeight));
    // The button is as wide as its title plus 20. On the other side, a title 80 wide in a
    // 320-point view gives a width of 100 and x = 215, ending 5 points from the edge.
    const double retakeWidth = retakeControl->sizeThatFits({}).width + 20;
    retakeControl->setFrame(kit::Rect::make(5, h - 55, retakeWidth, 35));
    const double useWidth = usePhotoControl->sizeThatFits({}).width + 20;
    usePhotoControl->setFrame(kit::Rect::make(w - useWidth - 5, h - 55, useWidth, 35));

    // The preview page stays shown through a turn.
    scroll->setContentOffset(kit::Point { scroll->contentOffset().x > 5 ? w : 0, 0 });
    layoutWasserwaage();
    layoutHints();
}

// Steps from off to auto to on and back to off, reading the current mode from the device instead
// of keeping a copy.
void QLCameraView::flashButtonAction()
{
    if (!camera || !flashControl)
        return;
    // Auto is the step after off, and also the fallback for an unlisted mode, which leaves the
    // icon as it is.
    int next = kit::kCaptureFlashModeAuto;
    const char* icon = nullptr;
    switch (camera->flashMode()) {
    case kit::kCaptureFlashModeOff: icon = "qlCamera_flashAutoIcon.png"; break;
    case kit::kCaptureFlashModeAuto:
        next = kit::kCaptureFlashModeOn;
        icon = "qlCamera_flashOnIcon.png";
        break;
    case kit::kCaptureFlashModeOn:
        next = kit::kCaptureFlashModeOff;
        icon = "qlCamera_flashOffIcon.png";
        break;
    default: break;
    }
    if (icon)
        flashControl->setImage(sd().imageNamed(icon), kit::kControlStateNormal);
    if (camera->lockForConfiguration()) {
        camera->setFlashMode(next);
        camera->unlockForConfiguration();
    }
}

void QLCameraView::closeButtonAction()
{
    auto keepAlive = shared_from_this(); // the owner releases the view while it is told
    // Session and level are stopped before the owner is told, since that call may drop its
    // reference to the view.
    captureSession->stopRunning();
    stopLevel();
    if (const auto owner = delegate.lock())
        owner->qlCameraViewClose();
}

void QLCameraView::retakeButtonAction()
{
    // Cleared so that a later photo-mode shot is not handed over with the lines of an earlier AR
    // photo.
    arResult.reset();
    // Only the source of the current mode is restarted; the camera session stays stopped while AR
    // measuring has the picture.
    if (inARMode) {
        arView->start(); // the lines measured so far stay
    } else {
        startCaptureSession();
        setLevelAlpha(1);
    }
    scroll->setContentOffset(kit::Point { 0, 0 }, true);
}

void QLCameraView::usePhotoButtonAction()
{
    // The owner receives `photo` and `arResult` by reference to this view's fields, so the view
    // must outlive the call even if the owner releases it.
    auto keepAlive = shared_from_this();
    stopLevel();
    if (const auto owner = delegate.lock())
        owner->qlCameraViewPhotoTaken(*this, photo, arResult);
}

void QLCameraView::setLevelAlpha(double alpha)
{
    // Both parts are missing until the first accelerometer reading, and then there is nothing to
    // fade.
    if (bubble)
        bubble->setAlpha(alpha);
    if (tube)
        tube->setAlpha(alpha);
}

void QLCameraView::stopLevel()
{
    if (motion)
        motion->stopAccelerometerUpdates();
}
