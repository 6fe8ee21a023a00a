// Pictures on the photo: the picture popup, the camera and library pickers, the library's last
// photo, and the insertion of the chosen picture as a picture object.
#include "app/canvas/MainDrawCanvas.h"
#include "app/drawing/ControllPoint.h"
#include "app/drawing/ImageDrawObject.h"
#include "app/editor/ProjectEditingView.h"
#include "app/editor/ProjectEditingViewController.h"
#include "app/editor/ToolBarButtonItem.h"
#include "app/foundation/FMSDCont.h"
#include "app/foundation/NewAlertView.h"
#include "app/foundation/PopupResources.h"
#include "app/foundation/StaticDataContainer.h"
#include "app/glview/ImageHelpers.h"
#include "kit/devices/Camera.h"
#include "kit/devices/ImagePicker.h"
#include "kit/devices/PhotoLibrary.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Text.h"
#include "kit/ui/Device.h"

#include <algorithm>

namespace {

using popup_resources::kProductTable;
using popup_resources::text;

using editor_services::sd;

// Brings a picture from the camera, the photo library or the library's last asset onto the canvas
// as an image object. A button code handed to pictureMenuCode picks the road: the two pickers come
// back later through the delegate methods, while the last photo is fetched and inserted in one go.
// Either way the picture is scaled, redrawn upright and recorded for undo, then a PicturePlacement
// is queued for the draw thread. Drawing is paused before a road starts, so each way out of it has
// to reach continueGLAnimation.
constexpr int kPicturePopup = 6;
constexpr int kTakePhoto = 9;
constexpr int kImportFromLibrary = 11;
constexpr int kLastPhoto = 12;
constexpr int kCameraAccessAlert = 106;
constexpr int kDimensionLineTool = 4;
constexpr double kLongestSide = 512;

bool isPad()
{
    return kit::Device::idiom() == kit::UserInterfaceIdiom::pad;
}

// The new picture's frame follows its image, then the picture moves to the photo's centre or, for
// the last photo, to the middle of what the camera shows. On the draw thread, where objects move.
struct PicturePlacement {
    std::shared_ptr<ImageDrawObject> picture;
    // Held weakly, so a placement still waiting in the queue doesn't keep the canvas alive; run
    // does without centring if it has gone.
    std::weak_ptr<MainDrawCanvas> canvas;
    bool onCamera = false;

    void run()
    {
        // Comes first because both moves below need the frame that belongs to the new image.
        picture->controlPointTargetResize();
        if (onCamera) {
            if (const auto shown = canvas.lock())
                shown->centerTheImageObject(picture);
        } else if (const auto handle = picture->objectMoveControlPoint()) {
            // Moving by the negated position cancels it: a picture at (30, -20) moves by (-30, 20)
            // and lands on (0, 0), the photo's centre.
            handle->moveFor(picture->positionVector() * -1.0F);
        }
    }
};

} // namespace

void ProjectEditingView::setImageMode(kit::Control* sender)
{
    insertImageProtocol(sender);
}

void ProjectEditingView::insertImageProtocol(kit::Control*)
{
    // The arrow item is required because the popup points at its middle, whichever item was
    // tapped.
    if (!arrowItem || !toolBar)
        return;
    // The middle is taken from bounds, in the item's own coordinates, and so has to be converted
    // to this view's before the popup can use it.
    const auto anchor = arrowItem->convertPointToView(
        { arrowItem->bounds().midX(), arrowItem->bounds().midY() }, this);
    pictureMenu = QLPopup::create(anchor, false, kPicturePopup, {}, self());
    addSubview(pictureMenu);
    pictureMenu->setContetntOrientation(sd().curentInterfaceOrientation());
    if (insertTab)
        insertTab->buttonTouchDown(insertTab.get());
}

void ProjectEditingView::pictureMenuCode(int button)
{
    switch (button) {
    case kTakePhoto:
        cameraRoad();
        break;
    case kImportFromLibrary:
        pauseGLAnimation();
        goToPhotoLibrary();
        break;
    case kLastPhoto:
        lastPhotoRoad();
        break;
    default:
        break;
    }
}

// Only a denied status leads to the alert; a user who hasn't been asked yet still goes on to the
// picker. Below version 7 the status isn't looked at, since the version test comes first. The
// alert branch never pauses drawing and so has nothing to resume.
void ProjectEditingView::cameraRoad()
{
    if (sd().mainIOSVersion() < 7 || kit::Camera::shared().authorizationStatus() != kit::CameraAuthorizationStatus::denied) {
        pauseGLAnimation();
        goToCamera();
        return;
    }
    const auto message = kit::format(text("_CAMERA_ACCESS_DENIED_"), kit::Bundle::main().infoString("CFBundleName"));
    const bool settings = sd().mainIOSVersion() >= FMSDCont::kFirstVersionWithSettingsButton;
    // Where the Settings button is offered the closing button reads Cancel; on older systems Ok is
    // the sole button.
    auto alert = std::make_shared<NewAlertView>("", message, std::weak_ptr<kit::AlertViewDelegate>(self()),
        text(settings ? "Cancel" : "Ok"),
        settings ? std::vector<std::string> { text("Settings") } : std::vector<std::string> {});
    alert->setTag(kCameraAccessAlert);
    alert->show();
}

// Tablets show the picker in a popover at the arrow item, provided that item is in a view;
// otherwise the screen's controller presents it.
void ProjectEditingView::goToPhotoLibrary()
{
    if (insertTab)
        insertTab->buttonTouchDown(insertTab.get());
    auto picker = std::make_shared<kit::ImagePicker>(kit::ImagePickerSourceType::photoLibrary);
    picker->setDelegate(self());
    if (isPad() && arrowItem && arrowItem->superview()) {
        // Kept in a field so that dismissPicker and popoverControllerDidDismissPopover can tell
        // whether this popover is the one concerned.
        pickerPopover = std::make_shared<kit::Popover>(picker);
        pickerPopover->setDelegate(self());
        // The item's frame is expressed in its superview's coordinates, so that superview is
        // passed along with it.
        pickerPopover->presentFromRect(arrowItem->frame(), *arrowItem->superview(), true);
        return;
    }
    // With no controller to present it, the picker is treated as cancelled at once; otherwise
    // drawing would stay paused with nothing on screen to end it.
    if (const auto controller = sd().projectEditingViewController())
        controller->presentViewController(picker, true);
    else
        imagePickerDidCancel(*picker);
}

void ProjectEditingView::goToCamera()
{
    auto picker = std::make_shared<kit::ImagePicker>(kit::ImagePickerSourceType::camera);
    picker->setDelegate(self());
    if (const auto controller = sd().projectEditingViewController())
        controller->presentViewController(picker, true);
    else
        imagePickerDidCancel(*picker);
}

// Shrinks a picture to at most 512 on its longer side and never enlarges it. 2048 by 1024 has
// longest 2048 and becomes 512 by 256; 300 by 200 has longest 512 and keeps its size. The floor of
// 512 also rules out a division by zero for an empty image.
kit::Image ProjectEditingView::pictureForInsertion(const kit::Image& image)
{
    const kit::Size size = image.size();
    const double longest = std::max({ kLongestSide, size.width, size.height });
    return imageResizedKeepingOrientation(
        image, size.width / longest * kLongestSide, size.height / longest * kLongestSide);
}

void ProjectEditingView::imagePickerDidFinishPickingImage(kit::ImagePicker& picker, const kit::Image& image)
{
    // Dismissing can drop the popover that holds the picker, so this reference keeps the picker
    // alive until the method returns.
    auto keep = picker.shared_from_this();
    restorePhoneOrientation();
    if (canvas) {
        const auto picture = canvas->insertGenericImageObject();
        // Scaling goes first, so the upright redraw handles the reduced picture and not the full
        // camera image.
        picture->insertImage(imageRedrawnUpright(pictureForInsertion(image)));
        // The canvas's own creation record found no image and so recorded nothing: this is the
        // picture's one undo entry.
        canvas->pushObjectToUndoStackThatWasJustCreated(picture);
        auto placement = std::make_shared<PicturePlacement>();
        placement->picture = picture;
        placement->canvas = canvas;
        canvas->pushTargetSelectorPairToMainDrawThread<&PicturePlacement::run>(placement);
    }
    const bool camera = picker.sourceType() == kit::ImagePickerSourceType::camera;
    dismissPicker(picker);
    pictureRoadEnded();
    sd().tEvent("documentEditor", "imageObjectCreated", camera ? "TakePhoto" : "PhotoLibrary");
}

void ProjectEditingView::imagePickerDidCancel(kit::ImagePicker& picker)
{
    auto keep = picker.shared_from_this();
    restorePhoneOrientation();
    dismissPicker(picker);
    pictureRoadEnded();
}

// The field is cleared only if it holds this very popover, but the road ends in either case, so
// drawing resumes.
void ProjectEditingView::popoverControllerDidDismissPopover(kit::Popover& popover)
{
    if (&popover == pickerPopover.get())
        pickerPopover.reset();
    pictureRoadEnded();
}

void ProjectEditingView::dismissPicker(kit::ImagePicker& picker)
{
    if (pickerPopover && pickerPopover->contentViewController().get() == &picker) {
        // The field is emptied before dismissing, so a call back into
        // popoverControllerDidDismissPopover during the dismissal no longer finds the popover
        // there.
        auto popover = std::move(pickerPopover);
        popover->dismissAnimated(true);
        return;
    }
    // A picker that was never presented, as when no controller was found, has no presenting
    // controller and needs no dismissal.
    if (picker.presentingViewController())
        picker.presentingViewController()->dismissViewController(true);
}

// The common end of both picker roads, chosen or cancelled: it releases the Insert tab pressed on
// the way in, selects a drawing tool and resumes drawing.
void ProjectEditingView::pictureRoadEnded()
{
    if (insertTab)
        insertTab->buttonTouchUp(insertTab.get());
    // Mode 4 has no item of its own in forceDrawObjectMode and falls to the arrow item, so the
    // arrow's handlers are run.
    forceDrawObjectMode(kDimensionLineTool);
    continueGLAnimation();
}

void ProjectEditingView::restorePhoneOrientation()
{
    if (!isPad())
        kit::Device::setOrientation(FMSDCont::shared().orientation());
}

void ProjectEditingView::lastPhotoRoad()
{
    pauseGLAnimation();
    auto& library = kit::PhotoLibrary::shared();
    // A library the user keeps closed answers as a failure: drawing goes on, nothing else.
    if (library.authorizationStatus() != kit::PhotoAuthorizationStatus::authorized) {
        continueGLAnimation();
        return;
    }
    const auto assets = library.fetchAssets();
    std::optional<kit::Image> last;
    // An empty library and an asset that yields no image both leave last unset and end in the same
    // alert.
    if (!assets.empty())
        last = library.requestImage(assets.back()).image;
    if (!last) {
        auto alert = std::make_shared<NewAlertView>("", text("_DLG_NO_PHOTOS_", kProductTable),
            std::weak_ptr<kit::AlertViewDelegate>(), "Ok", std::vector<std::string> {});
        alert->show();
        stopActivityIndicator();
        continueGLAnimation();
        return;
    }
    if (canvas) {
        const auto picture = canvas->insertGenericImageObject();
        picture->insertImage(pictureForInsertion(imageRedrawnUpright(*last)));
        canvas->pushObjectToUndoStackThatWasJustCreated(picture);
        auto placement = std::make_shared<PicturePlacement>();
        placement->picture = picture;
        placement->canvas = canvas;
        // Makes run centre the picture in what the camera shows, so it appears in sight even when
        // the photo is zoomed or moved.
        placement->onCamera = true;
        canvas->pushTargetSelectorPairToMainDrawThread<&PicturePlacement::run>(placement);
    }
    continueGLAnimation();
    sd().tEvent("documentEditor", "imageObjectCreated", "LastPhoto");
}
