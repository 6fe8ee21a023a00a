// The camera view's AR mode: its switch, tool panel and instruction panels, switching in and out,
// the tools, the AR photo and the one-time hints.
#include "app/capture/QLCameraView.h"

#include "app/capture/ArrowLengthText.h"
#include "app/foundation/PopupResources.h"
#include "app/foundation/SDCont.h"
#include "kit/devices/SystemSound.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Button.h"
#include "kit/ui/Device.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Slider.h"

#include <cmath>

namespace {

using camera_services::sd;

// A tap on the switch does nothing below this major version. Only entering is checked, so leaving
// AR mode works whatever the system reports.
constexpr int kMinimumARSystem = 11;
constexpr double kARSlideDuration = 0.2;
constexpr double kARFadeDuration = 0.2;
constexpr double kDetectingInfoDelay = 0.5;
constexpr double kMeasureInfoDelay = 1.0;
constexpr double kHintDelay = 1.0;
constexpr double kPreviewDelay = 0.6;
constexpr double kPreviewSlide = 0.2;
constexpr double kARButtonWidth = 100;
// With the button 72 high and a growth of 10, the area the AR hint leaves in focus is 82 high.
constexpr double kARButtonHeight = 72;
constexpr double kInfoHeight = 80;
constexpr double kHintFocusGrowth = 10;

// Both keys serve twice: as stored flags and as the names of the "hint" events. Renaming one would
// show its hint again to people who have already seen it and would split the event's counts.
constexpr const char* kARHintShown = "cameraARHintShown";
constexpr const char* kTakePhotoHintShown = "cameraTakePhotoARHintShown";

using popup_resources::productText;

// A bundle picture as it is, without a theme.
std::optional<kit::Image> plainImage(const char* name)
{
    constexpr int kPlainTheme = 1;
    return sd().imageNamedCached(name, kPlainTheme);
}

// Flags are only ever raised here. Nothing in this file lowers one, so a hint once marked stays
// away.
void setDefault(const char* key)
{
    const auto defaults = kit::UserDefaults::standard();
    defaults->setBool(key, true);
    static_cast<void>(defaults->synchronize()); // a failed write is logged; the flag goes with the next one
}

// An instruction panel: its label keeps 10 points from the sides and 5 from the top and bottom.
class InfoPannel final : public kit::View {
public:
    explicit InfoPannel(std::shared_ptr<kit::Label> text)
        : label(std::move(text))
    {
        // Uses the member, because the parameter has already been moved from at this point.
        addSubview(label);
    }

    void layoutSubviews() override { label->setFrame(bounds().inset({ 5, 10, 5, 10 })); }

private:
    std::shared_ptr<kit::Label> label;
};

// The turn a photo taken in AR mode gets as its orientation tag: the AR frame lies as the sensor
// sees it, so upright is a quarter turn right.
kit::ImageOrientation arPhotoOrientation(int deviceOrientation)
{
    // Any value without a case of its own shares the default with upright portrait, so a photo
    // taken while the device reports no clear direction is tagged as an upright one.
    switch (deviceOrientation) {
    case kit::kDeviceOrientationLandscapeLeft: return kit::ImageOrientation::up;
    case kit::kDeviceOrientationLandscapeRight: return kit::ImageOrientation::down;
    case kit::kDeviceOrientationPortraitUpsideDown: return kit::ImageOrientation::left;
    default: return kit::ImageOrientation::right;
    }
}

} // namespace

// Builders ---------------------------------------------------------------------------------------

std::shared_ptr<kit::Button> QLCameraView::createButtonWithIcon(
    const char* icon, const char* disabledIcon, const std::string& title, void (QLCameraView::*action)())
{
    // The caller may pass the same picture for both states, as for the AR switch and the measure
    // tool. Then only the caption's darker colour tells that the button is disabled. The captions
    // still lie beside the icons here; adjustImageAndTitleOffsetsForButton stacks them at layout.
    auto button = makeButton(nullptr, action);
    button->setImage(plainImage(icon), kit::kControlStateNormal);
    button->setImage(plainImage(disabledIcon), kit::kControlStateDisabled);
    button->setTitle(title, kit::kControlStateNormal);
    button->titleLabel().setFont(popup_resources::font("HelveticaNeue", sd().iPad() ? 13 : 12));
    button->titleLabel().setTextAlignment(kit::TextAlignment::center);
    button->setTitleColor(kit::Color::white(), kit::kControlStateNormal);
    button->setTitleColor(kit::Color::rgb255(50, 50, 57), kit::kControlStateDisabled);
    return button;
}

// Builds a translucent panel that is fully visible. The caller sets its alpha to 0 if it has to
// wait, and gives it a frame, since nothing here measures the text. At a height of 80 the insets
// leave the label 70 points.
std::shared_ptr<kit::View> QLCameraView::createInfoLabelWithText(const std::string& text)
{
    auto label = std::make_shared<kit::Label>();
    label->setText(text);
    label->setFont(popup_resources::font("HelveticaNeue-Light", 15));
    label->setTextColor(kit::Color::white());
    label->setTextAlignment(kit::TextAlignment::center);
    label->setNumberOfLines(0);
    label->setLineBreakMode(kit::LineBreakMode::wordWrap);
    auto pannel = std::make_shared<InfoPannel>(std::move(label));
    pannel->setBackgroundColor(kit::Color::rgb(0, 0, 0, 0.4));
    pannel->layer().setCornerRadius(4);
    pannel->setClipsToBounds(true);
    return pannel;
}

// Stacks the icon above the caption and centres both. Side by side and centred, each moves by half
// of its inset: with a 30 by 30 icon and a 40 by 14 caption, the caption goes 15 left and 15 down,
// the icon 20 right and 7 up, so they share one centre line and just touch. Call it again whenever
// the icon or the caption changes, because the insets are fixed numbers taken from the sizes at
// that moment.
void QLCameraView::adjustImageAndTitleOffsetsForButton(kit::Button& button)
{
    const auto image = button.currentImage();
    const kit::Size imageSize = image ? image->size() : kit::Size {};
    const kit::Size titleSize = button.titleLabel().sizeThatFits({});
    button.setTitleEdgeInsets({ 0, -imageSize.width, -imageSize.height, 0 });
    button.setImageEdgeInsets({ -titleSize.height, 0, 0, -titleSize.width });
}

// Construction and layout ------------------------------------------------------------------------

void QLCameraView::buildARControls()
{
    // Without AR support the switch stays null, so its users test it first. The panel and tools
    // below are built in either case and are used without a test.
    if (ARMeasureView::isARAvailable()) {
        arSwitch = createButtonWithIcon("qlCamera_NormalSwitchAR.png", "qlCamera_NormalSwitchAR.png",
            productText("AR Measure"), &QLCameraView::arButtonAction);
        cameraPage->addSubview(arSwitch);
    }

    arPannel = std::make_shared<kit::View>();
    arPannel->setBackgroundColor(kit::Color::rgb255(33, 33, 41));
    arPannel->setOpaque(true);
    // Invisible until enterARMode shows it; from then on its position is animated as well.
    arPannel->setAlpha(0);
    pointControl = createButtonWithIcon("qlCamera_measureIcon.png", "qlCamera_measureIcon.png", productText("Measure"),
        &QLCameraView::pointButtonAction);
    editControl = createButtonWithIcon(
        "qlCamera_editIcon.png", "qlCamera_editIconDisabled.png", productText("Edit"), &QLCameraView::editButtonAction);
    deleteControl = createButtonWithIcon("qlCamera_deleteIcon.png", "qlCamera_deleteIconDisabled.png",
        productText("Delete"), &QLCameraView::deleteButtonAction);
    resetControl = createButtonWithIcon("qlCamera_resetIcon.png", "qlCamera_resetIconDisabled.png",
        productText("Reset"), &QLCameraView::resetButtonAction);
    for (const auto& tool : { pointControl, editControl, deleteControl, resetControl })
        arPannel->addSubview(tool);
    // These three wait for something to work on: edit and delete for a selected arrow, reset for a
    // first point. The measure tool is governed by setMeasureEnabled instead.
    for (const auto& tool : { editControl, deleteControl, resetControl })
        tool->setEnabled(false);
    const kit::Color separatorColor = kit::Color::rgb255(63, 63, 67);
    horizontalSeparator = std::make_shared<kit::View>();
    horizontalSeparator->setBackgroundColor(separatorColor);
    arPannel->addSubview(horizontalSeparator);
    for (int i = 0; i < 3; ++i) {
        auto separator = std::make_shared<kit::View>();
        separator->setBackgroundColor(separatorColor);
        arPannel->addSubview(separator);
        // The move comes after addSubview, which still needs the pointer.
        verticalSeparators.push_back(std::move(separator));
    }
    cameraPage->addSubview(arPannel);

    detectingPannel = createInfoLabelWithText(productText(
        "Point camera to the surface you would like to measure and wait for detection (cross will appear)."));
    measurePannel = createInfoLabelWithText(productText("Tap on screen to start / end measuring."));
    for (const auto& pannel : { detectingPannel, measurePannel }) {
        pannel->setAlpha(0);
        cameraPage->addSubview(pannel);
    }
}

// Everything here is placed from the frames of the bottom bar and the picture, so those two must
// be laid out first.
void QLCameraView::layoutARControls(double width)
{
    const double barTop = bottomBar->frame().minY();
    if (arSwitch) {
        arSwitch->setFrame(kit::Rect::make(width - kARButtonWidth, barTop, kARButtonWidth, kARButtonHeight));
        adjustImageAndTitleOffsetsForButton(*arSwitch);
    }
    // The AR view and its tap overlay are created together on the first switch to AR mode, so
    // testing the view covers both. On a phone they keep the frame they got then.
    if (sd().iPad() && arView) {
        arView->setFrame(picture->frame());
        pictureMeasureControl->setFrame(kit::Rect::make(0, 0, arView->frame().width(), arView->frame().height()));
    }

    arPannel->setFrame(kit::Rect::make(0, barTop - kARPannelHeight, width, kARPannelHeight));
    // Rounded down so that the tools start on whole points. With a width of 375 a quarter is 93:
    // reset starts at 0, delete at 93, edit at 186. Measure is set from the right edge, at 282, so
    // the 3 points left over fall before it and not at the panel's end.
    const double quarter = std::floor(width * 0.25);
    const double height = arPannel->frame().height();
    const std::pair<kit::Button*, double> tools[]
        = { { resetControl.get(), 0 }, { deleteControl.get(), quarter }, { editControl.get(), 2 * quarter },
              { pointControl.get(), width - quarter } };
    for (const auto& [tool, x] : tools) {
        tool->setFrame(kit::Rect::make(x, 0, quarter, height));
        adjustImageAndTitleOffsetsForButton(*tool);
    }
    horizontalSeparator->setFrame(kit::Rect::make(0, height - 1, width, 1));
    // Each line is one point wide and centred on a tool's right edge: with a quarter of 93 they
    // start at 92.5, 185.5 and 278.5. They stop 3 points short of the panel's top and bottom.
    for (std::size_t i = 0; i < verticalSeparators.size(); ++i)
        verticalSeparators[i]->setFrame(
            kit::Rect::make(static_cast<double>(i + 1) * quarter - 0.5, 3, 1, height - 6));

    const kit::Rect shown = picture->frame();
    // Both panels share one place at the top of the picture, which is why one is faded out before
    // the other is shown.
    for (const auto& pannel : { detectingPannel, measurePannel })
        pannel->setFrame(kit::Rect::make(10, shown.minY() + 20, shown.width() - 20, kInfoHeight));
}

// Moves hints that are still open after the layout has changed. The points and focus areas must be
// worked out as in showARHint and showTakeARPhotoHint, or a hint would jump on the first layout
// after it opens.
void QLCameraView::layoutHints()
{
    const kit::Size screen = bounds().size;
    if (arTip && arSwitch) {
        const kit::Rect button = arSwitch->frame();
        const kit::Rect focus
            = kit::Rect::make(button.minX(), button.minY(), button.width(), button.height() + kHintFocusGrowth);
        arTip->setOrigin(kit::Point { button.midX(), button.minY() }, focus, screen);
    }
    if (photoTip) {
        const kit::Rect shutter = captureControl->frame();
        photoTip->setOrigin(kit::Point { shutter.midX(), shutter.minY() }, shutter, screen);
    }
}

// The pending work holds the view weakly: it does not keep a closed view alive and is dropped if
// the view is gone. It cannot be called off, and the mode is not checked when it runs. Because of
// shared_from_this, the view must already be owned by a shared pointer.
void QLCameraView::afterDelay(double delay, void (QLCameraView::*work)())
{
    std::weak_ptr<QLCameraView> weakSelf = std::static_pointer_cast<QLCameraView>(shared_from_this());
    static_cast<void>(kit::dispatchAfter(delay, [weakSelf, work] {
        if (const auto self = weakSelf.lock())
            ((*self).*work)();
    }));
}

// Switching --------------------------------------------------------------------------------------

void QLCameraView::arButtonAction()
{
    // Also reached from the AR hint when it is closed by a tap on its focus, so the hint acts just
    // like the switch.
    if (inARMode)
        leaveARMode();
    else if (kit::Device::systemMajorVersion() >= kMinimumARSystem)
        enterARMode();
}

void QLCameraView::enterARMode()
{
    sd().tEvent("AR", "ARModeStart", "");
    // Whoever has found the mode unaided needs no hint for it, so showARHint stays quiet from now
    // on.
    setDefault(kARHintShown);

    arPannel->setAlpha(1);
    setLevelAlpha(0);
    if (flashControl)
        flashControl->setAlpha(0);
    editing = false;

    const double barTop = bottomBar->frame().minY();
    const double width = cameraPage->frame().width();
    // The slide starts with the panel's top at the bar's top and ends with the panel resting on
    // the bar.
    arPannel->setFrame(kit::Rect::make(0, barTop, width, kARPannelHeight));
    kit::View::animate(kARSlideDuration, [pannel = arPannel, barTop, width] {
        pannel->setFrame(kit::Rect::make(0, barTop - kARPannelHeight, width, kARPannelHeight));
    });

    // The photo session stops before the AR view starts, so that the two do not run on the camera
    // together.
    stopCaptureSession();

    // Built on the first visit only and kept for later ones; leaving the mode merely pauses it and
    // takes it off the page. The button added to it covers the whole AR view, so a tap on the
    // scene does the same as the measure tool.
    if (!arView) {
        arView = ARMeasureView::create(picture->frame());
        arView->setDelegate(std::static_pointer_cast<QLCameraView>(shared_from_this()));
        pictureMeasureControl = makeButton(nullptr, &QLCameraView::measureCameraButtonAction);
        pictureMeasureControl->setFrame(kit::Rect::make(0, 0, arView->frame().width(), arView->frame().height()));
        arView->addSubview(pictureMeasureControl);
        captureControl->setEnabled(false); // nothing to photograph until a line is measured
    }
    // Adding the view puts it on top of the page, over the controls, hence the reordering further
    // down.
    cameraPage->addSubview(arView);
    arView->start();
    if (arSwitch) {
        arSwitch->setImage(plainImage("qlCamera_NormalSwitchPhoto.png"), kit::kControlStateNormal);
        arSwitch->setTitle(productText("Camera"), kit::kControlStateNormal);
        adjustImageAndTitleOffsetsForButton(*arSwitch);
    }

    // The order counts: the bar comes forward after the panel, so the panel slides out from behind
    // it. The list's type is spelled out because the members are pointers to different classes,
    // and the switch may be null.
    for (const auto& front : std::initializer_list<std::shared_ptr<kit::View>> {
             arPannel, bottomBar, captureControl, arSwitch, detectingPannel, measurePannel }) {
        if (front)
            cameraPage->bringSubviewToFront(*front);
    }

    // Each visit starts without a surface. Measuring stays disabled until canMeasureDidChange
    // reports one, and the instructions run through from the beginning.
    measurable = false;
    setMeasureEnabled(false);
    measureInfoWasShown = false;
    std::weak_ptr<QLCameraView> weakSelf = std::static_pointer_cast<QLCameraView>(shared_from_this());
    static_cast<void>(kit::dispatchAfter(kDetectingInfoDelay, [weakSelf] {
        // A surface found sooner has already put the measuring instruction in its place.
        if (const auto self = weakSelf.lock(); self && self->inARMode && !self->measureInfoWasShown)
            self->showDetectingInfo();
    }));
    // Set after the delayed block has been queued, yet in time for it, since the block runs half a
    // second later and tests this flag.
    inARMode = true;
}

void QLCameraView::leaveARMode()
{
    // Editing is closed while the AR view still runs; the pause and the removal follow.
    if (editing)
        arView->endEditing();
    editing = false;
    arView->pause();
    arView->removeFromSuperview();
    if (arSwitch) {
        arSwitch->setImage(plainImage("qlCamera_NormalSwitchAR.png"), kit::kControlStateNormal);
        arSwitch->setTitle(productText("AR Measure"), kit::kControlStateNormal);
        adjustImageAndTitleOffsetsForButton(*arSwitch);
    }
    setLevelAlpha(1);
    if (flashControl)
        flashControl->setAlpha(1);
    detectingPannel->setAlpha(0);
    measurePannel->setAlpha(0);
    // Undoes the lock from the first AR visit, since the photo mode can shoot at any time.
    captureControl->setEnabled(true);
    // The preset is put back before the session starts, so the first photo after AR mode already
    // has it.
    captureSession->setSessionPreset(kit::CaptureSession::kPresetPhoto);
    startCaptureSession();

    const double barTop = bottomBar->frame().minY();
    const double width = cameraPage->frame().width();
    // The entry slide in reverse. The panel turns invisible only in the completion, otherwise it
    // would vanish before it had moved. The blocks hold the panel itself and so do not depend on
    // the view.
    kit::View::animate(
        kARSlideDuration,
        [pannel = arPannel, barTop, width] { pannel->setFrame(kit::Rect::make(0, barTop, width, kARPannelHeight)); },
        [pannel = arPannel](bool) { pannel->setAlpha(0); });
    inARMode = false;
}

// The tool and the overlay over the scene must agree, as both place points. The overlay is null
// until AR mode has been entered once.
void QLCameraView::setMeasureEnabled(bool enabled)
{
    pointControl->setEnabled(enabled);
    if (pictureMeasureControl)
        pictureMeasureControl->setEnabled(enabled);
}

// The instruction panels ---------------------------------------------------------------------------

void QLCameraView::showDetectingInfo()
{
    kit::View::animate(kARFadeDuration, [pannel = detectingPannel] { pannel->setAlpha(1); });
}

void QLCameraView::hideDetectingInfo()
{
    kit::View::animate(kARFadeDuration, [pannel = detectingPannel] { pannel->setAlpha(0); });
}

void QLCameraView::showMeasureInfo()
{
    kit::View::animate(kARFadeDuration, [pannel = measurePannel] { pannel->setAlpha(1); });
}

void QLCameraView::hideMeasureInfo()
{
    kit::View::animate(kARFadeDuration, [pannel = measurePannel] { pannel->setAlpha(0); });
}

// Answers to the AR measuring view ---------------------------------------------------------------

void QLCameraView::canMeasureDidChange(bool canMeasure)
{
    kit::logDebug(std::string("CanMeasure = ") + (canMeasure ? "YES" : "NO"));
    measurable = canMeasure;
    // Only the first surface of a visit gets here. With one found after 0.2 seconds, the detecting
    // text due at 0.5 finds the flag set and stays away, and the measuring text comes at 1.2.
    // Losing the surface later disables measuring but does not bring the detecting text back.
    if (canMeasure && !measureInfoWasShown) {
        hideDetectingInfo();
        std::weak_ptr<QLCameraView> weakSelf = std::static_pointer_cast<QLCameraView>(shared_from_this());
        static_cast<void>(kit::dispatchAfter(kMeasureInfoDelay, [weakSelf] {
            // Not over the photo mode when AR mode was left meanwhile.
            if (const auto self = weakSelf.lock(); self && self->inARMode)
                self->showMeasureInfo();
        }));
        // Raised now and not when the panel appears, so that further reports within the delay
        // queue no second one.
        measureInfoWasShown = true;
    }
    setMeasureEnabled(measurable);
}

void QLCameraView::didSelectArrow()
{
    editControl->setEnabled(true);
    deleteControl->setEnabled(true);
}

void QLCameraView::didDeselectArrow()
{
    editControl->setEnabled(false);
    deleteControl->setEnabled(false);
}

std::string QLCameraView::getStringForLength(double length) { return arrowLengthText(length); }

// The tools --------------------------------------------------------------------------------------

void QLCameraView::pointButtonAction()
{
    // Must come before the flip: the old value tells whether this tap begins a line or ends it.
    sd().tEvent("AR", lineStarted ? "MeasureEnd" : "MeasureStart", "");
    lineStarted = !lineStarted;
    hideMeasureInfo();
    arView->putArrowPoint();
    resetControl->setEnabled(true);
    // False after the flip means that this tap set the second point. Only then is there a line to
    // photograph, so the shutter opens and its hint follows a second later. Reset is already open
    // from the first point on.
    if (!lineStarted) {
        captureControl->setEnabled(true);
        afterDelay(kHintDelay, &QLCameraView::showTakeARPhotoHint);
    }
}

void QLCameraView::measureCameraButtonAction() { pointButtonAction(); }

void QLCameraView::editButtonAction()
{
    // The flag is kept here and not asked from the AR view, so enterARMode and leaveARMode have to
    // clear it too.
    if (editing) {
        arView->endEditing();
    } else {
        sd().tEvent("AR", "Edit", "");
        arView->beginEditing();
    }
    editing = !editing;
}

void QLCameraView::deleteButtonAction()
{
    arView->deleteSelectedArrow();
    sd().tEvent("AR", "Delete", "");
}

void QLCameraView::resetButtonAction()
{
    arView->deleteAllArrows();
    // Nothing is left to remove; the next point opens the button again.
    resetControl->setEnabled(false);
    sd().tEvent("AR", "Reset", "");
}

// The AR photo -----------------------------------------------------------------------------------

void QLCameraView::takeARPhoto()
{
    sd().tEvent("AR", "Photo", "");
    flashShutter();
    kit::systemSound().play(kShutterSound);

    // Yields two pictures: the plain one becomes the photo, the preview one is only displayed. The
    // result stays in the member after this method.
    arResult = arView->saveAndStop();
    arView->pause();

    // Cleared first, so that a result without an image cannot leave an earlier shot in its place.
    photo.reset();
    if (arResult->image)
        photo = arResult->image->withScaleAndOrientation(
            arResult->image->scale(), arPhotoOrientation(kit::Device::orientation()));
    // Without both pictures the page does not turn and the camera page stays in sight.
    if (arResult->previewImage && photo) {
        previewPicture->setImage(arResult->previewImage);
        const double pageX = previewPage->frame().minX();
        // The wait of 0.6 seconds outlasts the shutter flash, which is over after 0.3 (0.1 delay
        // and 0.2 fade), so the page turns in plain view.
        kit::View::animate(kPreviewSlide, kPreviewDelay, kit::kViewAnimationOptionCurveLinear,
            [scroller = scroll, pageX] { scroller->setContentOffset(kit::Point { pageX, 0 }); });
    }
}

// The hints --------------------------------------------------------------------------------------

void QLCameraView::showARHint()
{
    const auto defaults = kit::UserDefaults::standard();
    // The hint waits until two photos have been started in photo mode, which is where takePhoto
    // counts them; AR photos return before the count. With a stored count of 1 it stays away, with
    // 2 it appears.
    if (!arSwitch || defaults->boolForKey(kARHintShown) || defaults->integerForKey(kNumPhotosTaken) < 2)
        return;
    const kit::Rect button = arSwitch->frame();
    arTip = HintView::create(kit::Point { button.midX(), button.minY() }, false,
        kit::Rect::make(button.minX(), button.minY(), button.width(), button.height() + kHintFocusGrowth),
        bounds().size, productText("Quillon now allows you to measure distances using your camera. Try it out."),
        std::static_pointer_cast<QLCameraView>(shared_from_this()));
    addSubview(arTip);
    sd().tEvent("hint", kARHintShown, "");
    // Marked as soon as it is on screen and not when it is closed, so it will not return even if
    // the app ends while it is open.
    setDefault(kARHintShown);
}

// Queued after each finished line, but the stored flag lets it through just once.
void QLCameraView::showTakeARPhotoHint()
{
    if (kit::UserDefaults::standard()->boolForKey(kTakePhotoHintShown))
        return;
    const kit::Rect shutter = captureControl->frame();
    photoTip = HintView::create(kit::Point { shutter.midX(), shutter.minY() }, false, shutter, bounds().size,
        productText("When you are done measuring, step back and take photo of the scene."),
        std::static_pointer_cast<QLCameraView>(shared_from_this()));
    addSubview(photoTip);
    sd().tEvent("hint", kTakePhotoHintShown, "");
    setDefault(kTakePhotoHintShown);
}

void QLCameraView::hintViewWillCloseOnFocus(HintView& hint, bool onFocus)
{
    // Only the AR hint leads anywhere; closing the photo hint changes nothing here.
    if (arTip.get() != &hint)
        return;
    // Let go before the mode changes, so layoutHints no longer places a closing hint. The
    // reference is not used after this.
    arTip.reset();
    if (onFocus)
        arButtonAction();
}
