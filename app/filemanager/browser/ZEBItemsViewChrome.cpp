// What the container draws and tracks around its items: the Settings pull button of the folders
// bar, the grid's row lines, the bar's separator marks, grid and list, pages and list snapping.
#include "app/filemanager/browser/ZEBItemsView.h"

#include "app/foundation/FMSDCont.h"
#include "app/foundation/PopupResources.h"

#include <algorithm>
#include <cmath>

namespace {

// Layout passes place the chrome from the container's current bounds, the owner's item centres and
// the shared metrics in FMSDCont. Changes of display type or line strength set the row lines'
// alpha at once and request a layout pass, which hides the lines the grid has no room for.
// Separator marks live in one process-wide weak list, so a count set through one container applies
// to the marks of them all. Scroll callbacks keep the two lists at the same offset, turn the
// horizontal offset into a page number and pass both offset and page to the owner.
constexpr double kSettingsButtonWidth = 100;

std::vector<std::weak_ptr<kit::ImageView>>& marksList()
{
    // Expired marks are dropped on every access, so callers on the main thread can lock the
    // entries they get and count them as live marks.
    static std::vector<std::weak_ptr<kit::ImageView>> marks;
    std::erase_if(marks, [](const auto& mark) { return mark.expired(); });
    return marks;
}

double markX(double slots, double folderWidth)
{
    return slots * folderWidth - (FMSDCont::shared().iPad() ? 6 : 5);
}

} // namespace

// The icon and label get no frames here and the icon no image: layoutSubviews sizes them and
// updateTheme supplies the image and text colour. A tap goes to the owner's searchItems, and does
// nothing once the owner is gone.
void ZEBItemsView::buildSettingsButton()
{
    showSettingsPannel
        = std::make_shared<kit::Button>(kit::Rect::make(0, 3, kSettingsButtonWidth, bounds().size.height - 3));
    showSettingsPannel->setBackgroundColor(kit::Color::clear());
    showSettingsPannel->addTarget(
        [this](kit::Control&) {
            if (auto itemsOwner = owner.lock())
                itemsOwner->searchItems(*this);
        },
        kit::kControlEventTouchUpInside);
    settingsIcon = std::make_shared<kit::ImageView>();
    showSettingsPannel->addSubview(settingsIcon);
    settingsText = std::make_shared<kit::Label>();
    settingsText->setText(popup_resources::text("Settings"));
    settingsText->setFont(popup_resources::font("HelveticaNeue-Light", 15));
    settingsText->setTextAlignment(kit::TextAlignment::center);
    settingsText->setAdjustsFontSizeToFitWidth(true);
    settingsText->setMinimumScaleFactor(0.5);
    settingsText->setBackgroundColor(kit::Color::clear());
    showSettingsPannel->addSubview(settingsText);
    addSubview(showSettingsPannel);
}

void ZEBItemsView::layoutSubviews()
{
    kit::ScrollView::layoutSubviews();
    const kit::Size size = bounds().size;
    if (showSettingsPannel) {
        const kit::Rect frame = showSettingsPannel->frame();
        // Only y, width and height are renewed; x is kept because layoutSettingsPannel decides it.
        showSettingsPannel->setFrame(kit::Rect::make(frame.origin.x, 3, kSettingsButtonWidth, size.height - 3));
        const double buttonHeight = showSettingsPannel->bounds().size.height;
        settingsIcon->setFrame(kit::Rect::make(35, buttonHeight - (FMSDCont::shared().iPad() ? 44 : 34), 30, 30));
        settingsText->setFrame(kit::Rect::make(0, settingsIcon->frame().origin.y - 22, kSettingsButtonWidth, 20));
    }
    list->setFrame(kit::Rect::make(list->frame().origin.x, 0, size.width, size.height));
    dragLayer->setFrame(kit::Rect { {}, contentSize() });
    if (containerType == kFilesView && shownAs == 0)
        layoutRowLines();
    // Comes last because it keeps the button's vertical centre, which the frame set above has just
    // fixed.
    layoutSettingsPannel();
}

void ZEBItemsView::layoutRowLines()
{
    const auto itemsOwner = owner.lock();
    if (!itemsOwner)
        return;
    FMSDCont& sd = FMSDCont::shared();
    const std::int64_t c = sd.numFilesInRow();
    const auto rowY = [&](std::int64_t key) { return itemsOwner->itemsViewCenterForKey(*this, key).y; };
    for (std::int64_t n = 1; n <= 4; ++n) {
        const double from = rowY(n == 1 ? 0 : (n - 1) * c + 1);
        const double y = (from + rowY(n * c + 1)) / 2;
        lines[static_cast<std::size_t>(n - 1)]->setFrame(
            kit::Rect::make(0, y, contentSize().width + bounds().size.width, 2));
    }
    const int rows = sd.numRows();
    lines[2]->setAlpha(rows > 3 ? linesMaxAlpha : 0);
    lines[3]->setAlpha(rows > 4 ? linesMaxAlpha : 0);
}

void ZEBItemsView::setGridLinesAlpha()
{
    for (std::size_t n = 0; n < 3; ++n)
        lines[n]->setAlpha(linesMaxAlpha);
    lines[3]->setAlpha(FMSDCont::shared().landscape() ? 0 : linesMaxAlpha);
    // Lines past the grid's last row (the third in a grid of three rows lies across the middle one)
    // are put out by the layout pass, which must then come before the next frame, not at the next
    // change of the pane's size.
    setNeedsLayout();
}

void ZEBItemsView::setSeparatorLinesMaxAlpha(double alpha)
{
    // Stored in list mode too, where the lines stay hidden; the return to the grid then applies
    // it.
    linesMaxAlpha = alpha;
    if (shownAs == 0)
        setGridLinesAlpha();
}

void ZEBItemsView::setDistplayType(int displayType)
{
    shownAs = displayType;
    const double width = bounds().size.width;
    const bool toList = displayType == 1;
    for (const auto& item : itemViews) {
        const kit::Point at = item->center();
        // The list lies one screen width to the right, so changing parent takes a shift of one
        // width to keep an item in place on screen. The shift is relative and made on every call,
        // so the items must still stand in the other mode's coordinates.
        item->setCenter({ at.x + (toList ? -width : width), at.y });
        (toList ? static_cast<kit::View&>(*list) : static_cast<kit::View&>(*this)).addSubview(item);
    }
    if (toList) {
        for (const auto& line : lines)
            line->setAlpha(0);
    } else {
        setGridLinesAlpha();
    }
}

void ZEBItemsView::layoutSettingsPannel()
{
    if (!showSettingsPannel)
        return;
    FMSDCont& sd = FMSDCont::shared();
    const int orientationCode = sd.landscape() ? 2 : 1;
    // Non-zero only during the 0.3 s slide. Further layout passes in the same orientation leave
    // the slide alone, while a rotation gets a new position at once.
    if (movingSettingsButton == orientationCode)
        return;
    const std::int64_t n = sd.numFoldersPerPage();
    const double screenWidth = sd.screenWidth();
    const double m = std::trunc(screenWidth / static_cast<double>(n));
    const double lastRight = itemViews.empty() ? 0 : itemViews.back()->frame().maxX();
    auto b = static_cast<std::int64_t>(itemViews.size());
    double x = 0;
    bool firstPass = true;
    do {
        const std::int64_t h = b % n;
        // If the last page's tiles end left of where a centred button would begin, the button is
        // centred on that page; otherwise it follows the last tile. With a 320 wide screen, four
        // folders per page and five items, one 80 wide tile is under 110, so b drops to 4 and x is
        // 480. Six items give 160, so x is 480 + 60 = 540 on a phone.
        if (m * static_cast<double>(h) < screenWidth / 2 - kSettingsButtonWidth / 2) {
            // Only the first pass goes back to the page's start. Doing so on later passes would
            // undo the ++b below, and the loop could repeat the same x forever.
            if (firstPass)
                b -= h;
            x = m * static_cast<double>(b) + screenWidth / 2;
        } else {
            const double gap = n - h == 1 ? 40 : (sd.iPad() ? 80 : 60);
            x = m * static_cast<double>(b) + gap;
        }
        ++b;
        firstPass = false;
    } while (x - kSettingsButtonWidth / 2 + 15 < lastRight);
    movingSettingsButton = orientationCode;
    const double y = showSettingsPannel->center().y;
    kit::View::animate(0.3, [&] { showSettingsPannel->setCenter({ x, y }); });
    after(0.3, [](ZEBItemsView& container) { container.movingSettingsButton = 0; });
}

std::vector<std::shared_ptr<kit::ImageView>> ZEBItemsView::separatorMarks()
{
    std::vector<std::shared_ptr<kit::ImageView>> marks;
    for (const auto& mark : marksList())
        marks.push_back(mark.lock());
    return marks;
}

void ZEBItemsView::setNumSeparators(std::int64_t count, std::int64_t offset)
{
    auto& marks = marksList();
    const double folderWidth = FMSDCont::shared().folderWidth();
    const auto wanted = static_cast<std::size_t>(std::max<std::int64_t>(count, 0));
    const bool tablet = FMSDCont::shared().iPad();
    // Taken before any mark is added, so all new marks start at the last existing one and fan out.
    // With two marks, four wanted, offset 0 and folders 80 wide, both start at 155 on a phone and
    // end at 235 and 315.
    const double startSlots = static_cast<double>(marks.size() + static_cast<std::size_t>(offset));
    while (marks.size() < wanted) {
        auto mark = std::make_shared<kit::ImageView>(
            kit::Rect::make(markX(startSlots, folderWidth), 0, tablet ? 16 : 11, tablet ? 100 : 69));
        mark->setImage(FMSDCont::shared().imageNamedCached("fm_foldersSeparator.png"));
        mark->setAlpha(0);
        addSubview(mark);
        marks.push_back(mark);
        const double slots = static_cast<double>(marks.size()) + static_cast<double>(offset);
        kit::View::animate(0.3, [&] {
            const kit::Rect frame = mark->frame();
            mark->setFrame(
                kit::Rect::make(markX(slots, folderWidth), frame.origin.y, frame.size.width, frame.size.height));
            mark->setAlpha(1);
        });
    }
    while (marks.size() > wanted) {
        auto mark = marks.back().lock();
        // Leaves the list before its fade starts, so a call during the animation doesn't count it
        // again. Meanwhile it slides onto the last remaining mark's place.
        marks.pop_back();
        if (!mark)
            continue;
        const double slots = static_cast<double>(count + offset);
        kit::View::animate(0.3, [&] {
            const kit::Rect frame = mark->frame();
            mark->setFrame(
                kit::Rect::make(markX(slots, folderWidth), frame.origin.y, frame.size.width, frame.size.height));
            mark->setAlpha(0);
        });
        // Held weakly so that the delayed removal doesn't itself keep the mark alive.
        std::weak_ptr<kit::ImageView> leaving = mark;
        after(0.3, [leaving](ZEBItemsView&) {
            if (auto gone = leaving.lock())
                gone->removeFromSuperview();
        });
    }
}

void ZEBItemsView::updateTheme()
{
    for (const auto& item : itemViews)
        item->updateTheme();
    FMSDCont& sd = FMSDCont::shared();
    if (settingsIcon) {
        settingsIcon->setImage(sd.imageNamedCached("showSettingsIcon.png"));
        settingsText->setTextColor(kit::Color::rgb255(145, 145, 145));
    }
    const auto line = sd.imageNamedCached("fm_separatorLine.png");
    for (const auto& rowLine : lines)
        rowLine->setImage(
            line ? std::optional(line->stretchable(line->size().width / 2, line->size().height / 2)) : std::nullopt);
}

void ZEBItemsView::scrollViewDidScroll(kit::ScrollView& scrollView)
{
    if (&scrollView == list.get() || &scrollView == listTwin.get()) {
        kit::ScrollView& other = &scrollView == list.get() ? *listTwin : *list;
        // The comparison ends the mirroring: once both offsets agree, a callback from the other
        // list changes nothing.
        if (other.contentOffset() != scrollView.contentOffset())
            other.setContentOffset(scrollView.contentOffset());
        return;
    }
    if (&scrollView != this)
        return;
    followScroll();
    const double offset = contentOffset().x;
    if (auto itemsOwner = owner.lock())
        itemsOwner->itemsViewDidScrollTo(*this, static_cast<std::int64_t>(offset));
    if (offset < 0)
        scrollRectToVisible(kit::Rect::make(0, 0, FMSDCont::shared().screenWidth(), 100), false);
    const float width = static_cast<float>(bounds().size.width);
    if (width <= 0)
        return;
    // Rounds to the nearest page, read afresh because the correction above may have moved the
    // offset. At width 320, offset 150 gives page 0 and 170 gives page 1.
    const auto newPage = static_cast<std::int64_t>(std::floor(static_cast<float>(contentOffset().x) / width + 0.5f));
    if (newPage != currentPage) {
        // Set before the owner is told, so page() already returns the new page during that call.
        currentPage = newPage;
        if (auto itemsOwner = owner.lock())
            itemsOwner->itemsViewPageChanged(*this, newPage);
    }
}

void ZEBItemsView::scrollViewWillEndDragging(kit::ScrollView& scrollView, kit::Point, kit::Point& target)
{
    if (&scrollView != list.get())
        return;
    // Without paging, the list doesn't come to rest partly through its top strip: a target of 10
    // becomes 0, and 30 becomes 44, or 51 on iPad. Targets beyond 51 stay. The owner receives the
    // adjusted target by reference.
    if (!list->pagingEnabled()) {
        if (target.y <= 15)
            target.y = 0;
        else if (target.y <= 51)
            target.y = FMSDCont::shared().iPad() ? 51 : 44;
    }
    if (auto itemsOwner = owner.lock())
        itemsOwner->scrollViewWillScrollTo(*list, target);
}
