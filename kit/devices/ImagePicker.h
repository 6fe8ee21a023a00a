#pragma once

#include "kit/devices/Camera.h"
#include "kit/devices/PhotoLibrary.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ViewController.h"

#include <functional>
#include <memory>
#include <vector>

namespace kit {

class Button;
class CaptureVideoPreviewView;
class ScrollView;

// Where a picker takes its pictures from, numbered as the platform does.
enum class ImagePickerSourceType : int { photoLibrary = 0, camera = 1 };

class ImagePicker;

// Told once per picker: a picture was picked, or the user cancelled. The picker is still on the
// screen; the presenter takes it away.
class ImagePickerDelegate {
public:
    virtual ~ImagePickerDelegate() = default;
    virtual void imagePickerDidFinishPickingImage(ImagePicker& picker, const Image& image) = 0;
    virtual void imagePickerDidCancel(ImagePicker& picker) = 0;
};

// The system picture picker. The library source shows the photo library's pictures as a grid,
// newest first; a tap picks one, Cancel cancels. The camera source shows the chosen camera live
// with a shutter and Cancel; the shutter picks the frame it sees. A source is offered only where
// the device has it: the library always, the camera where the camera stand-in has a camera.
// Picked pictures keep their orientation tag.
// Thread: main.
class ImagePicker final : public ViewController {
public:
    static constexpr double kBarHeight = 52;
    static constexpr int kColumns = 4;
    static constexpr double kCellSpacing = 2;

    static bool isSourceTypeAvailable(ImagePickerSourceType type);
    static bool isCameraDeviceAvailable(CameraPosition position);

    explicit ImagePicker(ImagePickerSourceType type);
    ~ImagePicker() override;

    ImagePickerSourceType sourceType() const { return source; }
    CameraPosition cameraDevice() const { return cameraPosition; }
    // Before the view is made; a camera the device lacks is not taken.
    void setCameraDevice(CameraPosition position);
    void setDelegate(std::weak_ptr<ImagePickerDelegate> delegate) { pickerDelegate = std::move(delegate); }

    void loadView() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // The parts follow the screen's size (the device turned).
    void viewDidLayoutSubviews() override;

    // The library's pictures as the grid shows them, newest first.
    const std::vector<PhotoAsset>& assets() const { return shownAssets; }
    std::shared_ptr<Button> assetButton(std::size_t index) const;
    std::shared_ptr<Button> cancelButton() const { return cancel; }
    std::shared_ptr<Button> shutterButton() const { return shutter; }
    std::shared_ptr<CaptureVideoPreviewView> previewView() const { return preview; }

    // What the controls do; tests may call them directly.
    void pickAsset(std::size_t index);
    void takePicture();
    void cancelPicking();

private:
    void buildLibrary(View& root);
    void buildCamera(View& root);
    void layoutPicker();
    void finish(const Image& image);

    ImagePickerSourceType source;
    CameraPosition cameraPosition = CameraPosition::back;
    std::weak_ptr<ImagePickerDelegate> pickerDelegate;
    bool answered = false;
    std::vector<PhotoAsset> shownAssets;
    std::vector<std::shared_ptr<Button>> cells;
    std::shared_ptr<ScrollView> grid;
    std::shared_ptr<View> topBar;
    std::shared_ptr<View> titleLabel;
    std::shared_ptr<View> barLine;
    std::shared_ptr<View> bottomBar;
    std::shared_ptr<Button> cancel;
    std::shared_ptr<Button> shutter;
    std::shared_ptr<CaptureSession> session;
    std::shared_ptr<CaptureVideoPreviewView> preview;
};

class Popover;

class PopoverDelegate {
public:
    virtual ~PopoverDelegate() = default;
    // The user closed the popover by touching outside it; not told for `dismissAnimated`.
    virtual void popoverControllerDidDismissPopover(Popover& popover) = 0;
};

// A tablet's card beside a rectangle of the screen holding a controller's view; the rest of the
// window is dimmed slightly, and a touch there closes the card.
// Thread: main.
class Popover final : public std::enable_shared_from_this<Popover> {
public:
    static constexpr double kWidth = 320;
    static constexpr double kHeight = 480;
    static constexpr double kMargin = 10;

    explicit Popover(std::shared_ptr<ViewController> content);
    ~Popover();

    void setDelegate(std::weak_ptr<PopoverDelegate> delegate) { popoverDelegate = std::move(delegate); }
    const std::shared_ptr<ViewController>& contentViewController() const { return content; }
    // `rect` in `view`'s coordinates; the card stands below it, else above it, inside the window.
    void presentFromRect(const Rect& rect, View& view, bool animated);
    void dismissAnimated(bool animated);
    bool isPopoverVisible() const { return backdrop != nullptr; }
    // The dimmed window behind the card (touch it to close the popover) and the card.
    std::shared_ptr<View> backdropView() const { return backdrop; }
    std::shared_ptr<View> cardView() const { return card; }

private:
    void outsideTouched();

    std::shared_ptr<ViewController> content;
    std::weak_ptr<PopoverDelegate> popoverDelegate;
    std::shared_ptr<View> backdrop;
    std::shared_ptr<View> card;
};

} // namespace kit
