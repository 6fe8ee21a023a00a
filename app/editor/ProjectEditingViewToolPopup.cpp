// The measuring tools' result popup: opened from the result bar's Export, it turns the result
// into a new dimension line, a framed label or clipboard text; and the dispatch of the codes the
// editor's popups report.
#include "app/canvas/MainDrawCanvas.h"
#include "app/drawing/LabelWithFrameDrawObject.h"
#include "app/drawing/LineDrawObject.h"
#include "app/editor/ProjectEditingView.h"
#include "app/editor/ToolBarButtonItem.h"
#include "app/editor/ToolsInformationView.h"
#include "app/foundation/PopupResources.h"
#include "app/foundation/RoundedValue.h"
#include "app/foundation/StaticDataContainer.h"
#include "app/model/TypedLength.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/HeadsUpNotice.h"
#include "kit/ui/Pasteboard.h"

#include <numbers>

namespace {

using editor_services::sd;

// The popup kind goes to QLPopup::create. The codes from kCreateLine to kLastPhoto are compared
// with the button number a popup reports when it is dismissed, so they must stay distinct across
// all the popups that share fmPopupDidDismissWithButton.
constexpr int kToolResultPopup = 5;
constexpr int kCreateLine = 16;
constexpr int kCreateLabel = 17;
constexpr int kCopyResult = 23;
constexpr int kTakePhoto = 9;
constexpr int kImportFromLibrary = 11;
constexpr int kLastPhoto = 12;
constexpr int kDimensionLineTool = 4;
constexpr int kCameraAccessAlert = 106;
constexpr int kPhotoLibraryAccessAlert = 1007;
constexpr int kSettingsButton = 1;
constexpr const char* kApplicationSettingsURL = "app-settings:";
constexpr double kNoticeSeconds = 1.0;

constexpr std::int64_t kInchIndex = 5;

// The tools step down from inches to the feet-and-inches index, whose factor is the inch's: such a
// result counts inches, which a feet-and-inches line would read as feet. Its line is made in inches,
// under the same inch mark the result bar shows.
std::int64_t lineUnitForToolResult(std::int64_t metricIndex)
{
    return metricIndex == TypedLength::kFeetAndInchesIndex ? kInchIndex : metricIndex;
}

} // namespace

// The button's tag holds the interface orientation that openResultBar stored in it. The popup is
// laid out as if the screen were upright, inside a full-screen holder that carries the rotation,
// so the button's centre has to be translated into the holder's coordinates.
void ProjectEditingView::onToolViewOptionsButton(kit::Control* sender)
{
    if (!sender || !toolInfo)
        return;
    const double width = sd().screenWidth();
    const double height = sd().screenHeight();
    const kit::Point centre = sender->convertPointToView({ sender->bounds().midX(), sender->bounds().midY() }, nullptr);
    const double x = centre.x;
    const double y = centre.y;

    resultPopupHolder = std::make_shared<kit::View>(kit::Rect::make(0, 0, width, height));
    kit::Point anchor { x, y };
    kit::Size size { width, height };
    switch (sender->tag()) {
    case 2:
        // A half turn mirrors both axes about the screen centre. On a 400 by 800 screen a button
        // at (300, 780) lies at (100, 20) inside the holder.
        resultPopupHolder->setTransform(kit::AffineTransform::makeRotation(std::numbers::pi));
        anchor = { width - x, height - y };
        break;
    case 3:
    case 4:
        // For a quarter turn the holder's sides are swapped so that it covers the screen once
        // rotated. With tag 3 on a 400 by 800 screen the holder is 800 by 400, and a button at
        // (30, 700) gets the anchor (700, 370); tag 4 turns the other way and gives (100, 30).
        resultPopupHolder->setBounds(kit::Rect::make(0, 0, height, width));
        resultPopupHolder->setCenter({ width / 2, height / 2 });
        resultPopupHolder->setTransform(
            kit::AffineTransform::makeRotation(sender->tag() == 3 ? std::numbers::pi / 2 : -std::numbers::pi / 2));
        anchor = sender->tag() == 3 ? kit::Point { y, width - x } : kit::Point { height - y, x };
        size = { height, width };
        break;
    default:
        break;
    }
    resultPopup = QLPopup::create(anchor, false, kToolResultPopup, {}, self());
    resultPopup->setPoint(anchor, size);
    resultPopup->setBlockTransform(true);
    resultPopupHolder->addSubview(resultPopup);
    addSubview(resultPopupHolder);
}

// Dispatch goes by the button code alone; which popup closed decides only which member is cleared
// and whether the drawing tool is restored. Both tabs get their touch-up look first, whichever
// popup was dismissed.
void ProjectEditingView::fmPopupDidDismissWithButton(FMPopup& popup, int button)
{
    // The member reset below may hold the last reference to the popup, so this one keeps it alive
    // until the handler returns.
    auto keep = popup.shared_from_this();
    if (insertTab)
        insertTab->buttonTouchUp(insertTab.get());
    if (shareTab)
        shareTab->buttonTouchUp(shareTab.get());
    // Taken before the resets, because pictureMenu is null afterwards and the comparison would
    // fail.
    const bool picturePopup = &popup == pictureMenu.get();
    if (&popup == shareMenu.get())
        shareMenu.reset();
    else if (&popup == resultPopup.get())
        resultPopup.reset();
    else if (picturePopup)
        pictureMenu.reset();
    // The library picker keeps the Insert tab's tool until a picture is chosen.
    if (picturePopup && button != kImportFromLibrary)
        forceDrawObjectMode(kDimensionLineTool);
    // The line, label and copy handlers stop the indicator themselves before they leave the tool.
    // The stop at the end covers the other codes and the handlers' early returns.
    startActivityIndicator();
    switch (button) {
    case kCreateLine:
        lineFromToolResult();
        break;
    case kCreateLabel:
        labelFromToolResult();
        break;
    case kCopyResult:
        toolResultToPasteboard();
        break;
    case kTakePhoto:
    case kImportFromLibrary:
    case kLastPhoto:
        pictureMenuCode(button);
        break;
    // Every code not listed above ends up here, whichever popup reported it.
    default:
        shareMenuCode(button);
        break;
    }
    // The holder spans the whole screen, so it has to go together with the popup it carries. It is
    // null when no result popup was opened.
    if (resultPopupHolder)
        resultPopupHolder->removeFromSuperview();
    resultPopupHolder.reset();
    stopActivityIndicator();
}

// Uses toolValue and toolMetricIndex as rawStringFromToolSelections last left them. Export stays
// hidden until the selection gives a result, so they are filled by the time the popup can be
// opened from it.
void ProjectEditingView::lineFromToolResult()
{
    if (!canvas)
        return;
    const auto line = canvas->insertGenericLineDrawObject();
    // The number the bar shows, never a parse of its text: "%g" writes large and small results
    // with an exponent, which the parts cannot hold.
    FractionedString typed;
    TypedLength::setDecimalParts(typed, roundedValue(toolValue));
    line->setFractionedString(typed);
    line->setMetricIndex(lineUnitForToolResult(toolMetricIndex));
    // Area and volume results carry their power in the suffix, ahead of any text the new line
    // already has: a suffix "wall" becomes "² wall" for tool 2. Without it the line would show a
    // plain length.
    if (currentSelectionMode == 2 || currentSelectionMode == 3) {
        const std::string mark = currentSelectionMode == 2 ? "²" : "³";
        const std::string suffix = line->sufixText();
        line->setSufixText(suffix.empty() ? mark : mark + " " + suffix);
    }
    canvas->pushTargetSelectorPairToMainDrawThread<&LineDrawObject::controlPointTargetCreate>(line);
    stopActivityIndicator();
    leaveToolMeasureMode(nullptr);
    // The screen and the canvas each keep a mode, so both are given the same number.
    forceDrawObjectMode(1);
    canvas->setElementMode(1);
    sd().tEvent("documentEditor", "arrowObjectCreated", "");
}

// Takes the bar's whole text, formula name included, where lineFromToolResult takes only the
// number. The text must be read before leaveToolMeasureMode, which drops toolInfo; without a bar
// the label starts empty.
void ProjectEditingView::labelFromToolResult()
{
    if (!canvas)
        return;
    const auto label = canvas->insertGenericLabelObject();
    label->setText(toolInfo ? toolInfo->text() : std::string());
    canvas->pushTargetSelectorPairToMainDrawThread<&LabelWithFrameDrawObject::controlPointTargetCreate>(label);
    stopActivityIndicator();
    leaveToolMeasureMode(nullptr);
    forceDrawObjectMode(3);
    canvas->setElementMode(3);
    canvas->pushTargetSelectorPairToMainDrawThread<&LabelWithFrameDrawObject::controlPointTargetEdit>(label);
    sd().tEvent("documentEditor", "textObjectCreated", "");
}

// The text is copied before the bar is released. A missing canvas does not prevent the copy, only
// the notice, which needs a view to appear in.
void ProjectEditingView::toolResultToPasteboard()
{
    kit::Pasteboard::general().setString(toolInfo ? toolInfo->text() : std::string());
    stopActivityIndicator();
    leaveToolMeasureMode(nullptr);
    if (canvas)
        animateNotificationinView(*canvas);
}

void ProjectEditingView::animateNotificationinView(kit::View& view)
{
    showNotice("Copied", view);
}

void ProjectEditingView::animateImageNotificationinView(kit::View& view)
{
    showNotice("Saved", view);
}

// The caption is a lookup key for the product's text table, not the final wording. The notice is
// kept in a member and turned to match the controls' orientation; a second one replaces the first.
void ProjectEditingView::showNotice(const char* caption, kit::View& view)
{
    notice = std::make_shared<kit::HeadsUpNotice>(
        sd().imageNamed("37x-Checkmark.png"), popup_resources::text(caption, popup_resources::kProductTable));
    notice->setTransform(getCurrentOrientationTransform());
    notice->showIn(view, kNoticeSeconds);
}

// The meter alert is recognised by identity, before tags are looked at. For the two access alerts
// only button 1 opens the application's settings; other answers do nothing.
void ProjectEditingView::alertViewDidDismissWithButtonIndex(kit::AlertView& alert, int buttonIndex)
{
    if (&alert == meterAlert.get()) {
        meterAlertAnswered(buttonIndex);
        return;
    }
    const int tag = alert.tag();
    if ((tag == kCameraAccessAlert || tag == kPhotoLibraryAccessAlert) && buttonIndex == kSettingsButton)
        static_cast<void>(kit::Application::shared().openURL(kApplicationSettingsURL));
}
