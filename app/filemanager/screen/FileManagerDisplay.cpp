// The display and sort panel on the file manager screen: the swipes that show and hide it over
// the grid, the switch between grid and list, and the order chosen on it.
#include "app/filemanager/screen/FileManagerViewController.h"

#include "app/foundation/FMSDCont.h"
#include "kit/foundation/UserDefaults.h"

#include <algorithm>
#include <cmath>

namespace {

// Shows and hides the display panel and switches the files pane between grid (type 0) and list
// (type 1). The panel has two homes: over the grid it lies on the screen and the pane shrinks to
// make room, in the list it is a subview of the rows and scrolls with them. changeDisplayTo stores
// the type, animates the frames and then runs an ending that puts list, page and panel in their
// final places. A running wobble is stopped for the switch and started again by that ending.
constexpr double kSwitchDuration = 0.4;
// Fifteen ticks a second, about 0.067 seconds apart.
constexpr double kWobbleInterval = 1.0 / 15;

using fm_services::sd;

} // namespace

double FileManagerViewController::displayPanelHeight() const
{
    return tabletIdiom ? 51 : 44;
}

void FileManagerViewController::buildDisplaySwipes()
{
    // Without a list view the two recognisers stay null, which is why the drag handlers test them
    // before use.
    if (!sd().hasListView())
        return;
    // The screen owns the recognisers, and their handlers hold it weakly so that it can still be
    // released.
    const std::weak_ptr<FileManagerViewController> weakSelf = self();
    swipeDown = std::make_shared<kit::SwipeGestureRecognizer>([weakSelf](kit::GestureRecognizer&) {
        if (auto screen = weakSelf.lock())
            screen->showDisplayControlls();
    });
    swipeDown->setDirection(kit::kSwipeDirectionDown);
    swipeUp = std::make_shared<kit::SwipeGestureRecognizer>([weakSelf](kit::GestureRecognizer&) {
        if (auto screen = weakSelf.lock())
            screen->hideDisplayControlls();
    });
    swipeUp->setDirection(kit::kSwipeDirectionUp);
    for (const auto& swipe : { swipeDown, swipeUp }) {
        swipe->setDelegate(filesPane); // recognised along with the pane's own paging
        filesPane->addGestureRecognizer(swipe);
    }
}

void FileManagerViewController::makeDisplayPanel(kit::Rect frame)
{
    displayPanel = FMDisplayView::create(frame, displayType, sortOrder, orderDirection,
        std::weak_ptr<FMDisplayViewDelegate>(std::static_pointer_cast<FMDisplayViewDelegate>(self())));
    addSubview(displayPanel);
}

void FileManagerViewController::showDisplayControlls()
{
    // The search state of the tool bar leaves no place for the panel.
    if (toolbarView->state() == FMToolbar::kSearch)
        return;
    const double top = toolbarView->frame().maxY();
    const double w = sd().screenWidth();
    const double panel = displayPanelHeight();
    if (!displayPanel)
        makeDisplayPanel(kit::Rect::make(0, top, w, panel));
    // In the list the panel heads the rows; over the grid it lies on the screen under the bars.
    if (displayPanel->superview() == view().get()) {
        // The order counts: the panel comes up first and the two bars after it, so that they cover
        // it, and the overlays end on top.
        view()->bringSubviewToFront(*displayPanel);
        view()->bringSubviewToFront(*statusBarBG);
        view()->bringSubviewToFront(*toolbarView);
        raiseOverlays();
    }
    displayPanel->show();
    hideTapToAddButton();
    // In the list the panel is part of the rows, so the pane keeps its full height.
    if (displayType != 0)
        return;
    // The pane gets what the bars and the panel leave. With a screen height of 667, a band of 100,
    // a tool bar ending at 64 and a panel of 44, it starts at 108 and is 459 high.
    const double height = sd().screenHeight() - bandHeight() - top - panel;
    kit::View::animate(FMSDCont::kDefaultAnimation, [&] {
        filesPane->setFrame(kit::Rect::make(0, top + panel, w, height));
        filesPane->setContentSize({ filesPane->contentSize().width, height });
    });
}

void FileManagerViewController::hideDisplayControlls()
{
    // The list keeps its panel, so a swipe up hides it over the grid alone.
    if (displayType == 1 || !displayPanel)
        return;
    displayPanel->hide();
    // showDisplayControlls hid the hint; it returns if the pane is still empty.
    if (filesPane->items().empty())
        showTapToAddButton();
    const double top = toolbarView->frame().maxY();
    const double height = sd().screenHeight() - bandHeight() - top;
    kit::View::animate(FMSDCont::kDefaultAnimation, [&] {
        filesPane->setFrame(kit::Rect::make(0, top, sd().screenWidth(), height));
        filesPane->setContentSize({ filesPane->contentSize().width, height });
    });
}

void FileManagerViewController::tintListRows()
{
    const int theme = sd().guiTheme();
    const kit::Color tint = theme == 2 || theme == 3 ? kit::Color::white().withAlpha(0.05)
        : theme == 0                                 ? kit::Color::rgb255(244, 244, 244)
                                                     : kit::Color::white().withAlpha(0.15);
    for (const auto& item : filesPane->items())
        if (item->key() % 2 == 0)
            item->setBgColor(tint);
}

void FileManagerViewController::changeDisplayTo(
    std::int32_t type, std::int32_t order, std::int32_t direction, bool animated)
{
    // Kept because displayType is overwritten at once, while the scroll position below depends on
    // where the switch started.
    const int oldType = displayType;
    displayType = type;
    const auto defaults = kit::UserDefaults::standard();
    defaults->setInteger("fm_displayType", type);
    if (order != sortOrder || direction != orderDirection)
        orderBy(order, direction);
    static_cast<void>(defaults->synchronize());
    // The timer pointer tells whether the tiles wobble. It has to be read before the wobble stops,
    // since the ending needs the answer.
    const bool wobbled = wobbleTimer != nullptr;
    if (wobbled)
        stopWobbling(*filesPane);
    const double duration = animated ? kSwitchDuration : 0;
    const double w = sd().screenWidth();
    const double top = toolbarView->frame().maxY();
    const double panel = displayPanelHeight();
    const double band = bandHeight();
    auto& list = filesPane->verticalScrollView();
    const std::weak_ptr<FileManagerViewController> weakSelf = self();
    std::function<void(FileManagerViewController&)> ending;

    if (type == 1) {
        if (!displayPanel) {
            makeDisplayPanel(kit::Rect::make(0, filesPane->frame().origin.y, w, panel));
            displayPanel->show();
        }
        filesPane->setDistplayType(1);
        const double paneHeight = filesPane->bounds().size.height;
        // The content is made at least one point higher than pane and panel together, so even a
        // short list can scroll. With a pane of 500 and a panel of 44 the least height is 545.
        const double rows = static_cast<double>(filesPane->items().size());
        list.setContentSize({ filesPane->bounds().size.width,
            std::max(rows * FMSDCont::kListRowHeight + 23 + panel + 1, paneHeight + panel + 1) });
        kit::View::animate(duration, [&] {
            // One is taken off for the search page at offset 0. With a width of 375, an offset of
            // 750 gives 2 - 1 = page 1, the second page of tiles. At 16 tiles a page the list then
            // scrolls to 14 row heights plus the panel.
            const auto page = static_cast<std::int64_t>(std::trunc(filesPane->contentOffset().x / w)) - 1;
            if (oldType == 0 && page >= 1) {
                // The first items of the page that showed stand two rows below the top.
                const double y = std::trunc(static_cast<double>(page * filesPerPage()) * FMSDCont::kListRowHeight
                    - 2 * FMSDCont::kListRowHeight + panel);
                list.setContentOffset({ 0, y }, animated);
                // The panel still lies on the screen here, so it is moved up by the scrolled
                // distance as if it were already part of the rows.
                const kit::Rect frame = displayPanel->frame();
                displayPanel->setFrame(kit::Rect::make(
                    frame.origin.x, frame.origin.y - y, frame.size.width, frame.size.height));
            } else if (oldType == 0) {
                list.setContentOffset({ 0, 0 });
            }
            filesPane->layoutItemsIfNeeded(false);
            const double height = sd().screenHeight() - top - band;
            // During the animation the list lies over the page in view; the ending moves it to
            // page 1, its lasting place.
            list.setFrame(kit::Rect::make(filesPane->contentOffset().x, 0, w, filesPane->bounds().size.height));
            filesPane->setFrame(kit::Rect::make(0, top, w, height));
            filesPane->setContentSize({ filesPane->contentSize().width, height });
        });
        // Takes the screen as a parameter instead of capturing it, so the delayed call below does
        // not keep the screen alive.
        ending = [wobbled](FileManagerViewController& screen) {
            screen.tintListRows();
            auto& rows = screen.filesPane->verticalScrollView();
            const kit::Size size = screen.filesPane->bounds().size;
            rows.setFrame(kit::Rect::make(sd().screenWidth(), 0, size.width, size.height));
            screen.filesPane->setContentOffset({ sd().screenWidth(), 0 });
            screen.filesPane->setPage(1);
            screen.updateContentSizeOfItemsView(*screen.filesPane);
            screen.updateNumPages();
            // From here on the frame is in the coordinates of the list, hence the origin at zero.
            screen.displayPanel->setFrame(kit::Rect::make(0, 0, size.width, screen.displayPanelHeight()));
            rows.addSubview(screen.displayPanel);
            screen.raiseBars();
            if (wobbled)
                screen.restartWobble();
        };
    } else {
        if (displayPanel) {
            displayPanel->setFrame(kit::Rect::make(0, top, filesPane->bounds().size.width, panel));
            // Adding the panel to the screen takes it out of the list, where it would no longer
            // show over the grid.
            addSubview(displayPanel);
        }
        filesPane->setDistplayType(0);
        const kit::Size size = filesPane->bounds().size;
        list.setFrame(kit::Rect::make(size.width, 0, size.width, size.height));
        updateContentSizeOfItemsView(*filesPane);
        // Room is made for the panel if it is shown; a hidden one leaves the pane directly under
        // the tool bar.
        const double shift = displayPanel && displayPanel->isShown() ? panel : 0;
        kit::View::animate(duration, [&] {
            filesPane->layoutItemsIfNeeded(false);
            const double height = sd().screenHeight() - top - shift - band;
            filesPane->setFrame(kit::Rect::make(0, top + shift, w, height));
            filesPane->setContentSize({ filesPane->contentSize().width, height });
        });
        ending = [wobbled](FileManagerViewController& screen) {
            for (const auto& item : screen.filesPane->items())
                item->setBgColor(kit::Color::clear());
            screen.updateNumPages();
            if (wobbled)
                screen.restartWobble();
        };
    }
    // Adding the panel may have put it on top, so the bars are raised again.
    raiseBars();
    // Without animation the ending runs before this method returns, and the caller finds the final
    // layout. Otherwise it runs once the animation time has passed, provided the screen still
    // exists.
    if (duration <= 0) {
        ending(*this);
        return;
    }
    kit::dispatchAfter(duration, [weakSelf, ending] {
        if (auto screen = weakSelf.lock())
            ending(*screen);
    });
}

void FileManagerViewController::restartWobble()
{
    // The old timer must be stopped first, or two would drive the wobble at once.
    if (wobbleTimer)
        wobbleTimer->invalidate();
    const std::weak_ptr<FileManagerViewController> weakSelf = self();
    wobbleTimer = kit::Timer::scheduledTimer(kWobbleInterval, true, [weakSelf](kit::Timer&) {
        if (auto screen = weakSelf.lock())
            screen->onWobble();
    });
}

void FileManagerViewController::placeDisplayPanel()
{
    if (!displayPanel)
        return;
    // The frame depends on the panel's home: list coordinates in the list, screen coordinates
    // under the tool bar over the grid.
    if (displayType == 1)
        displayPanel->setFrame(
            kit::Rect::make(0, 0, filesPane->bounds().size.width, displayPanelHeight()));
    else
        displayPanel->setFrame(
            kit::Rect::make(0, toolbarView->frame().maxY(), sd().screenWidth(), displayPanelHeight()));
}
