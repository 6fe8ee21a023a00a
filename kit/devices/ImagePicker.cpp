/*
 * Lets the user choose a picture from a grid or a live camera, and shows a controller's view in a
 * popover card. The picker's `loadView` builds the parts for its one source, and `layoutPicker`
 * places them again whenever the size changes. A picked picture ends in `finish` and Cancel in
 * `cancelPicking`; both set the shared `answered` flag, so the delegate hears at most one answer.
 * The capture session exists only for the camera source and follows the view's appearing and
 * disappearing. The popover hangs its card inside a backdrop in the window, and a backdrop that is
 * set is what marks it as open.
 */
#include "kit/devices/ImagePicker.h"

#include "kit/foundation/Log.h"
#include "kit/ui/Button.h"
#include "kit/ui/ControlEvents.h"
#include "kit/ui/Device.h"
#include "kit/ui/Label.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

const Color kBar = Color::rgb255(246, 246, 248);
const Color kLine = Color::rgb255(200, 200, 204);
const Color kTint = Color::rgb255(0, 122, 255);

// The action lives in the button's handler as long as the button does. The picker owns its
// buttons, so the actions passed in here hold the picker weakly.
std::shared_ptr<Button> barButton(const std::string& title, Rect frame, std::function<void()> action)
{
    auto button = std::make_shared<Button>(frame);
    button->setTitle(title, kControlStateNormal);
    button->setTitleColor(kTint, kControlStateNormal);
    button->addTarget([action = std::move(action)](Control&) { action(); }, kControlEventTouchUpInside);
    return button;
}

std::shared_ptr<CameraDevice> deviceAt(CameraPosition position)
{
    for (auto& device : Camera::shared().devices())
        if (device->position() == position)
            return device;
    return nullptr;
}

// The centred square of a picture, as fractions of it.
Rect centredSquare(const PhotoAsset& asset)
{
    // At least 1 keeps the divisions below valid for an asset without a size. A picture of 4000 x
    // 3000 has a side of 3000 and gives x 500 / 4000 = 0.125, y 0, width 0.75 and height 1.
    const double w = std::max(1, asset.pixelWidth);
    const double h = std::max(1, asset.pixelHeight);
    const double side = std::min(w, h);
    return Rect::make((w - side) / 2 / w, (h - side) / 2 / h, side / w, side / h);
}

// The dimmed window behind a popover's card; touches reaching it close the popover.
class PopoverBackdrop final : public View {
public:
    PopoverBackdrop(Rect bounds, std::function<void()> touched)
        : View(bounds)
        , touched(std::move(touched))
    {
        setBackgroundColor(Color::rgb(0, 0, 0, 0.15));
    }
    void touchesEnded(const TouchSet&, const Event&) override
    {
        auto keepAlive = shared_from_this(); // the handler removes the backdrop
        if (touched)
            touched();
    }

private:
    std::function<void()> touched;
};

// The card keeps its touches.
class PopoverCard final : public View {
public:
    using View::View;
    // The card is a subview of the backdrop, so a touch passed up from it would reach
    // `PopoverBackdrop` and close the popover. The empty overrides end it here.
    void touchesBegan(const TouchSet&, const Event&) override { }
    void touchesEnded(const TouchSet&, const Event&) override { }
};

} // namespace

bool ImagePicker::isSourceTypeAvailable(ImagePickerSourceType type)
{
    if (type == ImagePickerSourceType::camera)
        return Camera::shared().defaultVideoDevice() != nullptr;
    return true;
}

bool ImagePicker::isCameraDeviceAvailable(CameraPosition position)
{
    return deviceAt(position) != nullptr;
}

// Starts with the position of the default video device; with no device the member's initial value
// stays.
ImagePicker::ImagePicker(ImagePickerSourceType type)
    : source(type)
{
    if (const auto device = Camera::shared().defaultVideoDevice())
        cameraPosition = device->position();
}

// Covers a picker destroyed without a `viewWillDisappear` before it.
ImagePicker::~ImagePicker()
{
    if (session)
        session->stopRunning();
}

// An unavailable position leaves the earlier choice in place. `buildCamera` reads the position
// once, so a later call no longer changes the session's input.
void ImagePicker::setCameraDevice(CameraPosition position)
{
    if (isCameraDeviceAvailable(position))
        cameraPosition = position;
}

// The base class runs first because the root view is used right after it. The build functions
// place the library bar as if there were no status bar; the closing `layoutPicker` corrects that.
void ImagePicker::loadView()
{
    ViewController::loadView();
    auto& root = *view();
    root.setBackgroundColor(source == ImagePickerSourceType::camera ? Color::black() : Color::white());
    if (source == ImagePickerSourceType::camera)
        buildCamera(root);
    else
        buildLibrary(root);
    layoutPicker();
}

void ImagePicker::viewDidLayoutSubviews()
{
    layoutPicker();
}

// Needs the parts of the current source to exist already: it uses the camera's or the library's
// members without checking them.
void ImagePicker::layoutPicker()
{
    const double width = view()->bounds().width();
    const double height = view()->bounds().height();
    if (source == ImagePickerSourceType::camera) {
        // The strip is two bar heights plus the home bar. The shutter's side of 66 is read back
        // from its bounds, which puts its top at 52 - 33 - 6 = 13 and its centre at 46. Cancel has
        // a fixed place at the left of this strip, so it needs no new frame here.
        const double bottom = 2 * kBarHeight + Device::homeBarHeight();
        const double shutterSide = shutter->bounds().width();
        preview->setFrame(Rect::make(0, 0, width, height - bottom));
        bottomBar->setFrame(Rect::make(0, height - bottom, width, bottom));
        shutter->setFrame(Rect::make((width - shutterSide) / 2, kBarHeight - shutterSide / 2 - 6, shutterSide, shutterSide));
        return;
    }
    // Full screen, the bar starts under the status bar; in a popover at the card's top.
    const double top = height >= Device::screenBounds().height() ? Device::statusBarHeight() : 0;
    // The bar grows by `top` while its contents move down by it, so its background also fills the
    // space behind the status bar.
    topBar->setFrame(Rect::make(0, 0, width, top + kBarHeight));
    titleLabel->setFrame(Rect::make(80, top, width - 160, kBarHeight));
    cancel->setFrame(Rect::make(width - 88, top, 80, kBarHeight));
    barLine->setFrame(Rect::make(0, top + kBarHeight - 0.5, width, 0.5));
    grid->setFrame(Rect::make(0, top + kBarHeight, width, height - top - kBarHeight));
    // Four columns have three gaps between them: a width of 320 gives cells of (320 - 6) / 4 =
    // 78.5. Index 5 is then column 1, row 1, at 80.5 in both directions.
    const double cell = (width - (kColumns - 1) * kCellSpacing) / kColumns;
    for (std::size_t index = 0; index < cells.size(); ++index) {
        const double column = static_cast<double>(index % kColumns);
        const double row = static_cast<double>(index / kColumns);
        cells[index]->setFrame(
            Rect::make(column * (cell + kCellSpacing), row * (cell + kCellSpacing), cell, cell));
    }
    // The last row has no gap below it: five cells make two rows, 2 * 80.5 - 2 = 159 high. With no
    // cells the sum would be -2, hence the lower limit of 0.
    const double rows = std::ceil(static_cast<double>(cells.size()) / kColumns);
    grid->setContentSize({ width, std::max(0.0, rows * (cell + kCellSpacing) - kCellSpacing) });
}

// Creates the bar and one button per asset. The sizes used here are provisional, except that the
// thumbnails are requested for this cell size and are not requested again by `layoutPicker`.
void ImagePicker::buildLibrary(View& root)
{
    const double width = root.bounds().width();
    const double height = root.bounds().height();
    auto bar = std::make_shared<View>(Rect::make(0, 0, width, kBarHeight));
    bar->setBackgroundColor(kBar);
    topBar = bar;
    auto title = std::make_shared<Label>(Rect::make(80, 0, width - 160, kBarHeight));
    titleLabel = title;
    title->setText("Photos");
    title->setTextAlignment(TextAlignment::center);
    title->setFont(Font::boldSystemFont(17));
    bar->addSubview(title);
    // The picker owns the buttons and the buttons own their handlers, so a strong reference here
    // would keep the picker alive for good. `shared_from_this` also means that a shared pointer
    // must own the picker before its view loads.
    const std::weak_ptr<ImagePicker> weak = std::static_pointer_cast<ImagePicker>(shared_from_this());
    cancel = barButton("Cancel", Rect::make(width - 88, 0, 80, kBarHeight), [weak] {
        if (const auto self = weak.lock())
            self->cancelPicking();
    });
    bar->addSubview(cancel);
    barLine = std::make_shared<View>(Rect::make(0, kBarHeight - 0.5, width, 0.5));
    barLine->setBackgroundColor(kLine);
    bar->addSubview(barLine);

    grid = std::make_shared<ScrollView>(Rect::make(0, kBarHeight, width, height - kBarHeight));
    grid->setAlwaysBounceVertical(true);
    // The bar is added after the grid and so lies above it.
    root.addSubview(grid);
    root.addSubview(bar);

    auto& library = PhotoLibrary::shared();
    // `shownAssets` and `cells` share their indexes, and each button's handler keeps only its
    // index. Changing the order of one later would make a tap pick another picture.
    shownAssets = library.fetchAssets();
    std::reverse(shownAssets.begin(), shownAssets.end());
    const double cell = (width - (kColumns - 1) * kCellSpacing) / kColumns;
    const double scale = Device::scale();
    for (std::size_t index = 0; index < shownAssets.size(); ++index) {
        const double column = static_cast<double>(index % kColumns);
        const double row = static_cast<double>(index / kColumns);
        auto button = std::make_shared<Button>(
            Rect::make(column * (cell + kCellSpacing), row * (cell + kCellSpacing), cell, cell));
        button->setBackgroundColor(Color::white(0.9));
        const auto& asset = shownAssets[index];
        // The thumbnail is asked for in pixels and then given the screen's scale, so that it
        // measures in points: a cell of 78.5 at scale 3 asks for 236 pixels. A cell without a
        // thumbnail keeps its grey background and can still be tapped.
        const double pixels = std::ceil(cell * scale);
        if (auto thumbnail = library.requestThumbnail(asset, { pixels, pixels }, centredSquare(asset)))
            button->setBackgroundImage(thumbnail->withScaleAndOrientation(scale, thumbnail->orientation()),
                kControlStateNormal);
        button->addTarget(
            [weak, index](Control&) {
                if (const auto self = weak.lock())
                    self->pickAsset(index);
            },
            kControlEventTouchUpInside);
        grid->addSubview(button);
        cells.push_back(button);
    }
    const double rows = std::ceil(static_cast<double>(shownAssets.size()) / kColumns);
    grid->setContentSize({ width, std::max(0.0, rows * (cell + kCellSpacing) - kCellSpacing) });
}

// The session, preview and controls are made even when no input can be added, so Cancel is there
// in every case. The session is not started here but in `viewDidAppear`.
void ImagePicker::buildCamera(View& root)
{
    const double width = root.bounds().width();
    const double height = root.bounds().height();
    const double bottom = 2 * kBarHeight + Device::homeBarHeight();
    session = CaptureSession::create();
    session->setSessionPreset(CaptureSession::kPresetPhoto);
    if (const auto device = deviceAt(cameraPosition)) {
        // Without camera access the view stays black: the user can only cancel.
        if (auto input = CaptureDeviceInput::create(device))
            session->addInput(*input);
        else
            logWarning("image picker: " + input.error().message);
    }
    preview = std::make_shared<CaptureVideoPreviewView>(session, Rect::make(0, 0, width, height - bottom));
    root.addSubview(preview);

    const std::weak_ptr<ImagePicker> weak = std::static_pointer_cast<ImagePicker>(shared_from_this());
    auto bar = std::make_shared<View>(Rect::make(0, height - bottom, width, bottom));
    bar->setBackgroundColor(Color::black());
    bottomBar = bar;
    root.addSubview(bar);
    const double shutterSide = 66;
    // The shutter's centre lies 46 below the strip's top, level with Cancel's, which is 24 + 22.
    shutter = std::make_shared<Button>(Rect::make((width - shutterSide) / 2, kBarHeight - shutterSide / 2 - 6,
        shutterSide, shutterSide));
    shutter->setBackgroundColor(Color::white());
    shutter->layer().setCornerRadius(shutterSide / 2);
    shutter->layer().setBorderWidth(4);
    shutter->layer().setBorderColor(Color::white(0.6));
    shutter->addTarget(
        [weak](Control&) {
            if (const auto self = weak.lock())
                self->takePicture();
        },
        kControlEventTouchUpInside);
    bar->addSubview(shutter);
    cancel = barButton("Cancel", Rect::make(10, kBarHeight - 22 - 6, 80, 44), [weak] {
        if (const auto self = weak.lock())
            self->cancelPicking();
    });
    cancel->setTitleColor(Color::white(), kControlStateNormal);
    bar->addSubview(cancel);
}

// A library picker has no session, hence the check here and in `viewWillDisappear`.
void ImagePicker::viewDidAppear(bool)
{
    if (session)
        session->startRunning();
}

void ImagePicker::viewWillDisappear(bool)
{
    if (session)
        session->stopRunning();
}

// Null for an index past the grid's end, and for a camera picker, which has no cells.
std::shared_ptr<Button> ImagePicker::assetButton(std::size_t index) const
{
    return index < cells.size() ? cells[index] : nullptr;
}

// A picture at hand finishes the picker at once. One that is neither readable nor in the cloud is
// logged and the picker stays open for another choice. For a cloud picture `answered` stays false
// during the download, so the user may still cancel or pick another; a download that ends later is
// then turned away by `finish`.
void ImagePicker::pickAsset(std::size_t index)
{
    if (answered || index >= shownAssets.size())
        return;
    auto& library = PhotoLibrary::shared();
    auto result = library.requestImage(shownAssets[index]);
    if (result.image) {
        finish(*result.image);
        return;
    }
    if (!result.inCloud) {
        logWarning("image picker: the picture " + shownAssets[index].localIdentifier + " cannot be read");
        return;
    }
    // Held in the cloud only: picked once the download is done.
    const std::weak_ptr<ImagePicker> weak = std::static_pointer_cast<ImagePicker>(shared_from_this());
    // The handler holds the picker weakly, as the picker may be gone before the download ends. A
    // failed download is only logged and leaves the picker open.
    library.requestImageDownload(
        shownAssets[index], [](double) { },
        [weak](tl::expected<Image, PhotoDownloadFailure> image) {
            const auto self = weak.lock();
            if (!self)
                return;
            if (image)
                self->finish(*image);
            else
                logWarning("image picker: " + image.error().underlying.message);
        });
}

void ImagePicker::takePicture()
{
    if (answered || !session || !session->latestFrame())
        return;
    // The frame is copied before the scene advances, so the picked picture is the one that was
    // current when the shutter was pressed. Without a frame the shutter does nothing.
    const Image frame = *session->latestFrame();
    Camera::shared().advanceScene();
    finish(frame);
}

void ImagePicker::cancelPicking()
{
    if (answered)
        return;
    // Set before the delegate is called, so a pick or cancel made from inside the callback returns
    // at once. `keepAlive` is there because the delegate may drop the last outside reference to
    // the picker during the call.
    answered = true;
    auto keepAlive = shared_from_this();
    if (const auto delegate = pickerDelegate.lock())
        delegate->imagePickerDidCancel(*this);
}

// The common end for library pictures, downloads and the shutter. It checks `answered` again
// because a download can arrive after another answer, and it keeps the same order as
// `cancelPicking`.
void ImagePicker::finish(const Image& image)
{
    if (answered)
        return;
    answered = true;
    auto keepAlive = shared_from_this();
    if (const auto delegate = pickerDelegate.lock())
        delegate->imagePickerDidFinishPickingImage(*this, image);
}

Popover::Popover(std::shared_ptr<ViewController> content)
    : content(std::move(content))
{
}

// The window holds the backdrop too, so without this the dimmed card would stay after its popover
// is gone.
Popover::~Popover()
{
    if (backdrop)
        backdrop->removeFromSuperview();
}

// Does nothing if `view` is in no window or the popover is already open.
void Popover::presentFromRect(const Rect& rect, View& view, bool animated)
{
    Window* window = view.window();
    if (!window || backdrop)
        return;
    const Rect anchor = view.convertRectToView(rect, nullptr);
    const double width = window->bounds().width();
    const double height = window->bounds().height();
    // Leaving a margin on both sides also keeps the lower limit of each `clamp` below from
    // exceeding its upper one.
    const double cardWidth = std::min(kWidth, width - 2 * kMargin);
    const double cardHeight = std::min(kHeight, height - 2 * kMargin);
    // Centred on the anchor, then pushed inside: in a window 1024 wide an anchor centred at 1000
    // asks for 840 and gets 1024 - 10 - 320 = 694.
    const double x = std::clamp(anchor.midX() - cardWidth / 2, kMargin, width - kMargin - cardWidth);
    // In a window 768 high, an anchor from 600 to 640 would put the card at 650, ending at 1130
    // and past 758, so it goes above, at 600 - 10 - 480 = 110. If neither side has room, the final
    // clamp lets the card cover the anchor.
    double y = anchor.maxY() + kMargin;
    if (y + cardHeight > height - kMargin)
        y = anchor.minY() - kMargin - cardHeight;
    y = std::clamp(y, kMargin, height - kMargin - cardHeight);

    // The popover owns the backdrop and its handler, so the handler must not own the popover.
    const std::weak_ptr<Popover> weak = weak_from_this();
    backdrop = std::make_shared<PopoverBackdrop>(window->bounds(), [weak] {
        if (const auto self = weak.lock())
            self->outsideTouched();
    });
    card = std::make_shared<PopoverCard>(Rect::make(x, y, cardWidth, cardHeight));
    card->setClipsToBounds(true);
    card->layer().setCornerRadius(10);
    card->layer().setBorderWidth(0.5);
    card->layer().setBorderColor(kLine);
    // The view enters the window between the two appearance calls, so the content hears of its
    // appearance in the right order.
    content->beginAppearanceTransition(true, animated);
    const auto& shown = content->view();
    shown->setFrame(Rect::make(0, 0, cardWidth, cardHeight));
    card->addSubview(shown);
    backdrop->addSubview(card);
    window->addSubview(backdrop);
    content->endAppearanceTransition();
}

void Popover::dismissAnimated(bool animated)
{
    if (!backdrop)
        return;
    content->beginAppearanceTransition(false, animated);
    backdrop->removeFromSuperview();
    // A cleared backdrop makes the popover count as closed before the transition ends; a second
    // dismissal returns at the top, and a new presentation is possible.
    backdrop.reset();
    card.reset();
    content->endAppearanceTransition();
}

void Popover::outsideTouched()
{
    // The delegate may release the popover during its callback. It is told after the dismissal, so
    // it finds the popover already closed.
    auto keepAlive = shared_from_this();
    dismissAnimated(true);
    if (const auto delegate = popoverDelegate.lock())
        delegate->popoverControllerDidDismissPopover(*this);
}

} // namespace kit

