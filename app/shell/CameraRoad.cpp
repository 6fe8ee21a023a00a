// The root controller's road to a new project from the camera: the permission check, the camera
// view sliding over the screen, and the photo it hands over opening the editor.
#include "app/shell/MainViewController.h"

#include "app/capture/CameraAccessAlert.h"
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/foundation/StaticDataContainer.h"
#include "app/glview/ImageHelpers.h"
#include "kit/devices/Camera.h"
#include "kit/ui/Device.h"
#include "kit/ui/NavigationController.h"

namespace {

constexpr int kCameraPermissionAlertTag = 1001;
constexpr double kSlideDuration = 0.2;

using editor_services::sd;

} // namespace

// True means the request was dealt with, which includes a refused camera; false means no camera
// view could be opened, because there is no navigation controller or one is already up.
bool MainViewController::createFileTakePhoto(const std::string& path, const std::string& title)
{
    // Only an outright denial stops here. A permission not yet asked for goes on to the camera
    // view.
    if (sd().mainIOSVersion() > 6
        && kit::Camera::shared().authorizationStatus() == kit::CameraAuthorizationStatus::denied) {
        CameraAccessAlert::show(kCameraPermissionAlertTag);
        // Nothing will come of the prepared item: the request ends as a cancel does.
        if (fileManagerScreen)
            fileManagerScreen->openFileCanceled();
        return true;
    }
    auto* navigation = navigationController();
    if (!navigation || camera)
        return false;
    newDocumentPath = path;
    newDocumentName = title;
    const auto& parent = navigation->view();
    const kit::Size size = parent->bounds().size;
    // The view starts exactly one screen height below: on a 375 by 667 screen its top is at 667,
    // and the animation brings it to 0. Setting `camera` now also blocks a second request during
    // the slide.
    camera = QLCameraView::create(kit::Rect::make(0, size.height, size.width, size.height),
        std::static_pointer_cast<MainViewController>(shared_from_this()));
    parent->addSubview(camera);
    kit::View::animate(kSlideDuration, [shown = camera, size] { shown->setFrame(kit::Rect { {}, size }); });
    return true;
}

void MainViewController::qlCameraViewPhotoTaken(
    QLCameraView&, const std::optional<kit::Image>& photo, const std::optional<ARMeasureResult>& objects)
{
    restoreFileManagerOrientation();
    std::weak_ptr<MainViewController> weakSelf = std::static_pointer_cast<MainViewController>(shared_from_this());
    if (!photo) {
        // "Use Photo" with nothing taken makes no project.
        dismissCameraView([weakSelf] {
            if (const auto self = weakSelf.lock(); self && self->fileManagerScreen)
                self->fileManagerScreen->openFileCanceled();
        });
        return;
    }
    // Prepared before the slide begins and captured by value, since `photo` is only a reference
    // and the callback may run after this call has returned.
    const kit::Image upright = normalizeNewProjectImage(*photo);
    std::optional<kit::Value::Array> lines;
    // `lines` stays unset unless the measurement has an "objects" entry that is an array; an empty
    // array is passed on as such.
    if (const auto* found = objects ? objects->dictionary.find("objects") : nullptr; found && found->array())
        lines = *found->array();
    dismissCameraView([weakSelf, upright, lines] {
        // The weak pointer keeps a running animation from prolonging the controller's life; if it
        // is gone, the photo is dropped.
        if (const auto self = weakSelf.lock()) {
            self->shouldSaveToFM = true;
            self->openEditorOnPhoto(CanvasPhoto(upright), lines);
        }
    });
}

void MainViewController::qlCameraViewClose()
{
    restoreFileManagerOrientation();
    std::weak_ptr<MainViewController> weakSelf = std::static_pointer_cast<MainViewController>(shared_from_this());
    // No project: the prepared item is closed as the picker's cancel closes it.
    dismissCameraView([weakSelf] {
        if (const auto self = weakSelf.lock(); self && self->fileManagerScreen)
            self->fileManagerScreen->openFileCanceled();
    });
}

// Runs `done` exactly once: at once when no camera view is on screen, otherwise after the slide
// down. Callers must therefore cope with both.
void MainViewController::dismissCameraView(std::function<void()> done)
{
    const auto leaving = camera;
    if (!leaving || !leaving->superview()) {
        camera.reset();
        done();
        return;
    }
    const kit::Size size = leaving->superview()->bounds().size;
    std::weak_ptr<MainViewController> weakSelf = std::static_pointer_cast<MainViewController>(shared_from_this());
    kit::View::animate(
        kSlideDuration,
        [leaving, size] { leaving->setFrame(kit::Rect::make(0, size.height, size.width, size.height)); },
        [weakSelf, leaving, done = std::move(done)](bool) {
            // `done` runs while the camera view is still in place, so the editor or file manager
            // is handled before the view goes. `camera` is also still set then, and a new photo
            // request made from inside `done` is refused.
            done();
            leaving->removeFromSuperview();
            // Two dismissals can overlap. The comparison keeps the later completion from clearing
            // a camera view opened after the first one finished.
            if (const auto self = weakSelf.lock(); self && self->camera == leaving)
                self->camera.reset();
        });
}

void MainViewController::restoreFileManagerOrientation()
{
    // On an iPad the orientation is left alone; elsewhere the device returns to the one held by
    // FMSDCont.
    if (!FMSDCont::shared().iPad())
        kit::Device::setOrientation(FMSDCont::shared().orientation());
}
