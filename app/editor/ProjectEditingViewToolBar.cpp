// The editing screen's tool bar: six tabs over the home strip, the Insert, Tools and View sub-bars
// and what their items do to the canvas.
#include "app/canvas/MainDrawCanvas.h"
#include "app/editor/ProjectEditingView.h"
#include "app/editor/ToolBarButtonItem.h"
#include "app/editor/ToolbarSubBar.h"
#include "app/foundation/PopupResources.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/ControlEvents.h"
#include "kit/ui/Label.h"

#include <array>

namespace {

using editor_services::sd;

// Builds the tool bar and turns taps on it into canvas modes. createToolBar fixes barHeight and
// tabWidth first, because the caption size, the tabs and the sub-bars are all measured from them.
// addTabs then gives each tab a sub-bar in subBars, and the first three are filled by position
// with the Insert, Tools and View items. Tabs and items share closing handlers, while the actions
// end in insertMode, viewToggle or a direct canvas call. forceDrawObjectMode runs an insert item's
// handlers from code, without a tap.
constexpr float kDisabledAlpha = 0.3f;
constexpr double kCaptionFontCap = 11;
constexpr double kSampleFontSize = 12;

// The height of every tab's and item's face.
double overlayHeight()
{
    return sd().iPad() ? 60 : 51;
}

// The strip's colour, which the open sub-bars share.
kit::Color stripColour()
{
    return kit::Color::rgb255(54, 59, 66);
}

using popup_resources::productText;

void sendEvent(const char* action)
{
    sd().tEvent(FMSDCont::kDocumentEditorEvents, action, "");
}

bool parentMode()
{
    return kit::UserDefaults::standard()->boolForKey("parentMode");
}

// Dims any view, but only a kit::Control is also enabled or disabled; a plain view merely changes
// its look.
void setUsable(kit::View& view, bool usable)
{
    view.setAlpha(usable ? 1.0 : static_cast<double>(kDisabledAlpha));
    if (auto* control = dynamic_cast<kit::Control*>(&view))
        control->setEnabled(usable);
}

// The caption is a key looked up through productText, while the picture and event names are used
// as they stand.
struct ToolItem {
    const char* picture;
    const char* caption;
    const char* event;
};

// The measuring tools, by tag 1 to 6.
constexpr std::array<ToolItem, 6> kTools { {
    { "toolSumTab", "Sum", "sumToolSelected" },
    { "surfaceTab", "Square", "squareToolSelected" },
    { "volumeTab", "Volume", "volumeToolSelected" },
    { "toolHippTab", "c²=a²+b²", "hypotenuseToolSelected" },
    { "toolKatetTab", "b²=c²-a²", "catetToolSelected" },
    { "autoMeasureTab", "Measure", "measureToolSelected" },
} };

// Every caption the bar shows, for one font size that fits them all.
constexpr const char* kCaptions[]
    = { "Unlock", "Tools", "View", "Share", "Undo", "Done", "Arrow", "Angle", "Text", "Image", "Erase", "Sum", "Square",
          "Volume", "c²=a²+b²", "b²=c²-a²", "Measure", "Snap", "Rotate", "Loupes", "Cross", "Zoom" };

} // namespace

// shared_from_this needs a shared pointer that already owns the object, so neither this nor
// anything that registers targets with it can run in the constructor.
std::shared_ptr<ProjectEditingView> ProjectEditingView::self()
{
    return std::static_pointer_cast<ProjectEditingView>(shared_from_this());
}

// Builds a throwaway tab face just to borrow its label's font and frame, then asks for the largest
// size, capped at 11, at which the captions fit that frame. tabWidth must be set before this is
// called, as it decides the frame.
double ProjectEditingView::captionFontSize() const
{
    const auto sample = ToolBarAddonView::getAddonViewWithImageName(
        "lockedTab.png", productText("Unlock"), { tabWidth, overlayHeight() }, kSampleFontSize);
    std::vector<std::string> texts;
    // The looked-up texts are measured rather than the keys, since those are what the labels show.
    for (const char* key : kCaptions)
        texts.push_back(productText(key));
    return sd().maximumFontSizeForStringGroup(texts, sample->lbl().font(), kCaptionFontCap, sample->lbl().frame().size);
}

void ProjectEditingView::createToolBar()
{
    const double width = sd().screenWidth();
    const double height = sd().screenHeight();
    const double inset = sd().homeButtonBarHeight();
    const bool pad = sd().iPad();
    const bool readonlyProject = isReadonly;

    if (parentMode() || readonlyProject) {
        marker = std::make_shared<kit::Label>(kit::Rect::make(10, 15, width - 20, 20));
        marker->setTextColor(kit::Color::white());
        marker->setBackgroundColor(kit::Color::clear());
        marker->setTextAlignment(kit::TextAlignment::center);
        // When both conditions hold, the read-only text wins.
        const auto reason = popup_resources::text(readonlyProject ? "Read only" : "Parent mode");
        marker->setText("<" + reason + ">");
        addSubview(marker);
    }

    barHeight = pad ? kPadToolBarHeight : kPhoneToolBarHeight;
    // On phones six tabs and the five one-point gaps between them fill the width: 395 gives tabs
    // of 65, and 6 * 65 + 5 is 395 again. Tablets use a fixed 90 and leave free space before Done.
    tabWidth = pad ? 90 : (width - 5) / 6;

    toolBar = std::make_shared<kit::ImageView>(kit::Rect::make(0, height - barHeight - inset, width, barHeight));
    toolBar->setUserInteractionEnabled(true);
    // The phone's Done tab ends one point below the bar's bounds, so clipping would cut it off.
    toolBar->setClipsToBounds(false);
    toolBar->setBackgroundColor(kit::Color::black());
    toolBar->setImage(sd().imageNamed("mainToolbarBackground.png"));
    addSubview(toolBar);

    // Starts where the bar ends and is as high as the inset the bar was raised by, so together
    // they reach the bottom of the screen.
    homeStrip = std::make_shared<kit::ImageView>(kit::Rect::make(0, toolBar->frame().maxY(), width, inset));
    homeStrip->setBackgroundColor(stripColour());
    auto black = std::make_shared<kit::View>(homeStrip->bounds());
    black->setBackgroundColor(kit::Color::black());
    homeStrip->addSubview(black);
    addSubview(homeStrip);

    // addTabs appends, so bars left from an earlier build would shift the positions 0 to 2 used
    // just below.
    subBars.clear();
    const double fontSize = captionFontSize();
    addTabs(fontSize);
    addInsertItems(*subBars[0], fontSize);
    addToolsItems(*subBars[1], fontSize);
    addViewItems(*subBars[2], fontSize);

    closeAllTabs(nullptr);
    // No count is treated as zero, so Undo starts out disabled.
    undoStackCountUpdatedTo(std::nullopt);
}

// Makes six tabs, each with its own sub-bar, even Share, Undo and Done, whose bars get no items.
// That keeps subBars in step with the tabs, so createToolBar can pick the first three by index.
void ProjectEditingView::addTabs(double fontSize)
{
    struct Tab {
        const char* picture;
        const char* caption;
        // Address of the member that keeps the tab for later use; null where no other method needs
        // it.
        std::shared_ptr<ToolBarButtonItem>* field;
        void (ProjectEditingView::*action)(kit::Control*); // null: the tab opens its sub-bar
    };
    const Tab tabs[] = {
        { "lockedTab", "Unlock", &insertTab, nullptr },
        { "toolsTab", "Tools", nullptr, nullptr },
        { "viewTab", "View", nullptr, nullptr },
        { "shareTab", "Share", &shareTab, &ProjectEditingView::shareButtonPressed },
        { "undoTab", "Undo", &undoTab, &ProjectEditingView::undoPressed },
        { "doneTab", "Done", &doneTab, &ProjectEditingView::doneButtonPressed },
    };
    const bool pad = sd().iPad();
    const double width = sd().screenWidth();
    const double inset = pad ? 2 : 1;
    const bool locked = parentMode() || isReadonly;
    const auto addDivider = [this](double centreX) {
        auto divider = std::make_shared<kit::ImageView>();
        const auto image = sd().imageNamed("mainToolbarDevider.png");
        const kit::Size size = image ? image->size() : kit::Size {};
        divider->setImage(image);
        divider->setFrame(kit::Rect::make(0, 0, size.width, size.height));
        divider->setCenter({ centreX, barHeight / 2 + 1 });
        toolBar->addSubview(divider);
    };
    for (std::size_t k = 0; k < std::size(tabs); ++k) {
        const Tab& spec = tabs[k];
        const bool done = k == 5;
        // Tabs stand tabWidth plus one point apart, so on a tablet the fourth starts at 3 * 91 =
        // 273. Done is set against the right edge there: at x 934 on a screen 1024 wide.
        const double x = done && pad ? width - tabWidth : static_cast<double>(k) * (tabWidth + 1);
        // On phones Done reaches a point further down to the bar's lower edge.
        const kit::Rect rect = done && !pad ? kit::Rect::make(x, 2, tabWidth, barHeight - 1)
                                            : kit::Rect::make(x, inset, tabWidth, barHeight - inset);

        // The rectangle is in the bar's coordinates, but the sub-bar becomes a subview of the
        // screen, so it is converted first.
        auto bar = std::make_shared<ToolbarSubBar>(toolBar->convertRectToView(rect, this), *this);
        bar->toolbarWidth = tabWidth;
        bar->setBackgroundColor(stripColour());
        subBars.push_back(bar);

        auto tab = std::make_shared<ToolBarButtonItem>(rect);
        tab->fontSize = fontSize;
        tab->overrideAddonViewFrame(kit::Rect::make(0, 0, tabWidth, overlayHeight()));
        tab->addonViewImageName = spec.picture;
        tab->addonViewLabelText = productText(spec.caption);
        tab->setToolbarButtonType(ToolBarButtonItem::tab);
        // Each tab also closes the other sub-bars. closeAllTabs passes over the tab's own, so
        // toggleExtend can still decide whether that one opens or closes.
        tab->addTarget(self(), &ProjectEditingView::closeAllTabs, kit::kControlEventTouchUpInside);
        if (spec.action)
            tab->addTarget(self(), spec.action, kit::kControlEventTouchUpInside);
        else
            tab->addTarget(bar, &ToolbarSubBar::toggleExtend, kit::kControlEventTouchUpInside);
        tab->refreshStates();
        bar->setControllButton(tab);
        // The owner is a plain pointer, so the tab relies on subBars to keep the sub-bar alive.
        // closeAllTabs uses this link to find the bar a sender belongs to.
        tab->setOwner(bar.get());
        toolBar->addSubview(tab);
        // Placed beneath the tool bar, so where the two overlap the bar covers it.
        insertSubviewBelow(bar, *toolBar);
        if (spec.field)
            *spec.field = tab;

        // Parent mode or a read-only project disables Unlock, Tools and View; Share is disabled
        // only in parent mode, so a read-only project can still be shared. Undo and Done aren't
        // touched here.
        if (k < 3 ? locked : (k == 3 && parentMode()))
            setUsable(*tab, false);

        // The divider is centred at the start of the one-point gap after the tab. Done is the last
        // tab and gets none.
        if (!done)
            addDivider(x + tabWidth);
        // On tablets free space separates Undo from Done, so Done gets a second divider on its
        // left: at 933 on a screen 1024 wide.
        if (k == 4 && pad)
            addDivider(width - tabWidth - 1);
    }
}

// Makes an item but neither places it nor gives it a target; addItem does both. A traceable item
// can list its handlers, which forceDrawObjectMode needs.
std::shared_ptr<ToolBarButtonItem> ProjectEditingView::makeItem(
    bool traceable, const std::string& picture, const std::string& captionKey, std::int32_t type, double fontSize) const
{
    const kit::Rect frame = kit::Rect::make(0, 0, tabWidth, overlayHeight());
    auto item
        = traceable ? std::make_shared<ToolBarButtonItemTraceble>(frame) : std::make_shared<ToolBarButtonItem>(frame);
    item->fontSize = fontSize;
    item->addonViewImageName = picture;
    item->addonViewLabelText = productText(captionKey);
    item->setToolbarButtonType(type);
    return item;
}

// The item joins the sub-bar and gets two handlers for the same touch: the shared resetAllTabs and
// its own action.
void ProjectEditingView::addItem(ToolbarSubBar& bar, const std::shared_ptr<ToolBarButtonItem>& item,
    void (ProjectEditingView::*action)(kit::Control*))
{
    bar.addButtonItem(item, nullptr);
    item->addTarget(self(), &ProjectEditingView::resetAllTabs, kit::kControlEventTouchUpInside);
    item->addTarget(self(), action, kit::kControlEventTouchUpInside);
}

void ProjectEditingView::addInsertItems(ToolbarSubBar& bar, double fontSize)
{
    bar.startOffset = 0;
    bar.endOffset = 0;
    bar.itemsOffset = 1;
    struct Item {
        std::shared_ptr<ToolBarButtonItem>* field;
        const char* picture;
        const char* caption;
        void (ProjectEditingView::*action)(kit::Control*);
    };
    const Item items[] = {
        { &arrowItem, "arrowTab", "Arrow", &ProjectEditingView::setArrowMode },
        { &angleItem, "angleTab", "Angle", &ProjectEditingView::setAngleMode },
        { &labelItem, "textTab", "Text", &ProjectEditingView::setLabelMode },
        { &imageItem, "imageTab", "Image", &ProjectEditingView::setImageMode },
        { nullptr, "eraseTab", "Erase", &ProjectEditingView::setEraseMode },
    };
    for (const auto& spec : items) {
        // Items with a field are the traceable ones. Erase has no field and is a plain item, so
        // forceDrawObjectMode can't choose it.
        auto item = makeItem(spec.field != nullptr, spec.picture, spec.caption, ToolBarButtonItem::exclusive, fontSize);
        addItem(bar, item, spec.action);
        if (spec.field)
            *spec.field = item;
    }
}

void ProjectEditingView::addToolsItems(ToolbarSubBar& bar, double fontSize)
{
    bar.itemsOffset = 1;
    for (std::size_t tag = 1; tag <= kTools.size(); ++tag) {
        const ToolItem& tool = kTools[tag - 1];
        auto item = makeItem(false, tool.picture, tool.caption, ToolBarButtonItem::action, fontSize);
        // Tags start at 1, which lets sendToolEvent find the table entry again at tag - 1.
        item->setTag(static_cast<int>(tag));
        addItem(bar, item, &ProjectEditingView::measurmentToolPressed);
    }
}

void ProjectEditingView::addViewItems(ToolbarSubBar& bar, double fontSize)
{
    bar.itemsOffset = 1;
    const auto defaults = kit::UserDefaults::standard();
    auto snap = makeItem(false, "snapTab", "Snap", ToolBarButtonItem::toggle, fontSize);
    addItem(bar, snap, &ProjectEditingView::setSnapOnOff);
    snap->setSelected(defaults->boolForKey("toolbarTriggerSnap"));

    auto loupes = makeItem(false, "magnifierTab", "Loupes", ToolBarButtonItem::toggle, fontSize);
    loupes->addonViewLabelSelectedText = productText("Cross");
    addItem(bar, loupes, &ProjectEditingView::setLoupesCross);
    // The stored flag is read the other way round from Snap and Zoom: true leaves the item
    // unselected. Selected means crosses, matching the Cross caption and the mode set in
    // setLoupesCross.
    loupes->setSelected(!defaults->boolForKey("toolbarTriggerLoupes"));

    if (sd().iPad()) {
        auto separator = std::make_shared<kit::ImageView>(kit::Rect::make(0, 0, tabWidth, 3));
        separator->setImage(sd().imageNamed("toolBarSubBarSeperator.png"));
        bar.addView(separator);
    }

    auto zoom = makeItem(false, "zoomTab", "Zoom", ToolBarButtonItem::toggle, fontSize);
    addItem(bar, zoom, &ProjectEditingView::lockUnlockZoomMove);
    zoom->setSelected(defaults->boolForKey("toolbarTriggerZoom"));

    addItem(bar, makeItem(false, "rotateTab", "Rotate", ToolBarButtonItem::action, fontSize),
        &ProjectEditingView::rotateWholeSceen);
}

void ProjectEditingView::deleteToolBar()
{
    toolBar.reset();
    subBars.clear();
    homeStrip.reset();
}

std::shared_ptr<kit::Button> ProjectEditingView::doneButton() const
{
    return doneTab;
}

// Closes the sub-bars except the one the sender belongs to, either as an item in it or as the tab
// that controls it. A null sender spares none, which is how createToolBar and the picker-free
// callers start from a closed bar.
void ProjectEditingView::closeAllTabs(kit::Control* sender)
{
    const auto* item = dynamic_cast<ToolBarButtonItem*>(sender);
    for (const auto& bar : subBars) {
        if ((item && item->owner() == bar.get()) || (sender && sender == bar->controllButton().get()))
            continue;
        bar->closeTab(nullptr, true);
    }
    // An active measuring tool is also passed the sender, null included, through
    // measurmentToolPressed.
    if (canvas && canvas->modes().measurementToolMode())
        measurmentToolPressed(sender);
}

// Switches the canvas to object editing and then names the element: 1 for arrow, 2 for angle, 3
// for text and 5 for erase. Pictures don't come this way; setImageMode opens a popup instead.
void ProjectEditingView::insertMode(std::int32_t elementMode)
{
    if (!canvas)
        return;
    canvas->setViewModeTriggerOn(CanvasModes::objectEditing);
    canvas->setElementMode(elementMode);
}

void ProjectEditingView::setArrowMode(kit::Control*)
{
    insertMode(1);
}

void ProjectEditingView::setAngleMode(kit::Control*)
{
    insertMode(2);
}

void ProjectEditingView::setLabelMode(kit::Control*)
{
    insertMode(3);
}

void ProjectEditingView::setEraseMode(kit::Control*)
{
    // Raised on each entry to erase mode and before the canvas changes, even if there is no
    // canvas.
    eraseVirgin = true;
    insertMode(5);
}

// Tags outside 1 to 6 are ignored, which keeps the index within the table. Tag 3 reads entry 2 and
// sends volumeToolSelected.
void ProjectEditingView::sendToolEvent(std::int32_t tag)
{
    if (tag >= 1 && tag <= static_cast<std::int32_t>(kTools.size()))
        sendEvent(kTools[static_cast<std::size_t>(tag - 1)].event);
}

// Copies the item's selected state to the canvas bit rather than flipping the bit, so item and
// canvas agree after each call. The item must therefore already hold its new state when this runs.
// With no canvas, or a sender of another type, neither the bit nor an event follows.
void ProjectEditingView::viewToggle(kit::Control* sender, std::uint8_t bit, const char* onEvent, const char* offEvent)
{
    const auto* item = dynamic_cast<ToolBarButtonItem*>(sender);
    if (!item || !canvas)
        return;
    if (item->isSelected())
        canvas->setViewModeTriggerOn(bit);
    else
        canvas->setViewModeTriggerOff(bit);
    sendEvent(item->isSelected() ? onEvent : offEvent);
}

void ProjectEditingView::setSnapOnOff(kit::Control* sender)
{
    viewToggle(sender, CanvasModes::snap, "snapOn", "snapOff");
}

void ProjectEditingView::setLoupesCross(kit::Control* sender)
{
    viewToggle(sender, CanvasModes::crosses, "loopModeCross", "loopModeLoupes");
}

void ProjectEditingView::lockUnlockZoomMove(kit::Control* sender)
{
    viewToggle(sender, CanvasModes::zoomAndMove, "zoomEnabled", "zoomDisabled");
}

void ProjectEditingView::rotateWholeSceen(kit::Control*)
{
    startActivityIndicator();
    if (canvas)
        canvas->requestTurningScreen();
    stopActivityIndicator();
}

// The undo itself is queued for the draw thread instead of running here. The event is sent even
// when there is no canvas.
void ProjectEditingView::undoPressed(kit::Control*)
{
    if (canvas)
        canvas->pushTargetSelectorPairToMainDrawThread<&MainDrawCanvas::popUndoStack>(canvas);
    sendEvent("Undo");
}

// Any count other than zero enables Undo, and a missing count disables it. Before the tab exists
// the call does nothing.
void ProjectEditingView::undoStackCountUpdatedTo(std::optional<std::int64_t> count)
{
    if (undoTab)
        setUsable(*undoTab, count.value_or(0) != 0);
}

// Selects an insert tool as if its item had been tapped. Mode 2 picks Angle, 3 picks Text, and
// both 1 and 4 pick Arrow; other modes are ignored.
void ProjectEditingView::forceDrawObjectMode(std::int32_t mode)
{
    if (mode < 1 || mode > 4)
        return;
    const auto& chosen = mode == 2 ? angleItem : mode == 3 ? labelItem : arrowItem;
    // The cast also yields null when the item was never made, so a call before the bar is built
    // ends here.
    const auto* traced = dynamic_cast<ToolBarButtonItemTraceble*>(chosen.get());
    if (!traced)
        return;
    // Runs the handlers recorded on the item, so anything addItem attaches, closing handler
    // included, takes effect here too.
    if (const auto* pairs = traced->getTargetSelectorPairs())
        for (const auto& pair : *pairs)
            pair->perform();
    // The effect is shown on the tab that controls the item's sub-bar, since the item itself may
    // be in a closed one.
    if (auto* bar = traced->owner(); bar && bar->controllButton())
        bar->controllButton()->showAutopressEffect();
}
