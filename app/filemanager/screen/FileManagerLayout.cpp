// Where the file manager screen puts its items and parts, on every screen type and orientation.
#include "app/filemanager/screen/FileManagerCloud.h"
#include "app/filemanager/screen/FileManagerCloudPanels.h"
#include "app/filemanager/screen/FileManagerPromotion.h"
#include "app/filemanager/screen/FileManagerViewController.h"

#include "app/filemanager/screen/FileManagerNotes.h"
#include "app/filemanager/screen/FileManagerRename.h"
#include "app/foundation/FMSDCont.h"
#include "kit/ui/Device.h"

#include <algorithm>
#include <cmath>

namespace {

using fm_services::sd;

// Tints the list's even rows, while the odd ones stay clear. Unlisted themes get the light grey.
kit::Color rowColor(int theme)
{
    switch (theme) {
    case 2:
    case 3:
        return kit::Color::white().withAlpha(0.05);
    case 1:
        return kit::Color::white().withAlpha(0.15);
    default:
        return kit::Color::rgb255(244, 244, 244);
    }
}

} // namespace

// Widened before the multiplication, so the product is formed in 64 bits. It must not be zero, as
// updateContentSizeOfItemsView divides by it.
std::int64_t FileManagerViewController::filesPerPage() const
{
    return static_cast<std::int64_t>(sd().numFilesInRow()) * sd().numRows();
}

// The size left for tiles, with its origin at zero rather than below the tool bar. With a screen
// height of 1000, a tool bar ending at 70, a home bar of 20 and a band of 100, the height is 810.
// Before the tool bar exists its share is 0, but the band must exist.
kit::Rect FileManagerViewController::pannelRect() const
{
    const double toolbarBottom = toolbarView ? toolbarView->frame().maxY() : 0;
    return kit::Rect::make(0, 0, sd().screenWidth(),
        sd().screenHeight() - toolbarBottom - sd().homeButtonBarHeight() - band->frame().size.height);
}

kit::Point FileManagerViewController::itemsViewCenterForKey(ZEBItemsView& container, std::int64_t key)
{
    // Keys count slots from 0, and the half puts the centre mid-slot: key 3 with a folder width of
    // 80 gives x = 280.
    if (container.type() == ZEBItemsView::kFoldersBar)
        return { sd().folderWidth() * (static_cast<double>(key) + 0.5), sd().iPad() ? 52.0 : 33.0 };
    // The delegate works out the grid positions. If it is gone or has no answer, the centre falls
    // back to the origin.
    const auto owner = delegate.lock();
    const auto center = owner
        ? owner->centerForFileAtIndex(key, pannelRect(), sd().screenType(), sd().numRows(), sd().numFilesInRow())
        : std::nullopt;
    return center.value_or(kit::Point {});
}

// Places one item by its key in one of three ways: a slot on the bar, a full-width row when
// displayType is 1, otherwise a grid cell. It may run for an item that was last shown the other
// way, so both pane branches set the background and lay out the subviews again.
void FileManagerViewController::itemsViewLayoutItem(ZEBItemsView& container, ZEBItemView& item)
{
    if (container.type() == ZEBItemsView::kFoldersBar) {
        item.setCenter(itemsViewCenterForKey(container, item.key()));
    } else if (displayType == 1) {
        const double width = sd().screenWidth();
        const double panel = displayPanelHeight();
        const double key = static_cast<double>(item.key());
        // A transformed item gets only a new centre, because a frame does not describe its
        // untransformed size. Both branches agree on the place: key 2 has its middle two and a
        // half row heights below the panel.
        if (item.transform().isIdentity())
            item.setFrame(kit::Rect::make(0, key * FMSDCont::kListRowHeight + panel, width, FMSDCont::kListRowHeight));
        else
            item.setCenter({ width / 2, key * FMSDCont::kListRowHeight + FMSDCont::kListRowHeight / 2 + panel });
        item.setBgColor(item.key() % 2 == 1 ? kit::Color::clear() : rowColor(sd().guiTheme()));
        if (sd().screenType() == 2) {
            if (auto* file = dynamic_cast<FMFileView*>(&item))
                file->showDate(true);
            else if (auto* folderTile = dynamic_cast<FMFolderView*>(&item))
                folderTile->showNumSubItems(true);
        }
        item.layoutSubviewsForList();
    } else {
        const kit::Point center = itemsViewCenterForKey(container, item.key());
        if (item.transform().isIdentity()) {
            const double w = sd().fmFileWidth();
            const double h = sd().fmFileHeight();
            item.setFrame(kit::Rect::make(center.x - w / 2, center.y - h / 2, w, h));
        } else {
            item.setCenter(center);
        }
        // Removes the row tint that the list may have left on the tile.
        item.setBgColor(kit::Color::clear());
        item.layoutSubviewsForGrid();
    }
    // The marker's place comes from the open folder's key, so it has to follow whenever that tile
    // is laid out.
    if (openFolder && &item == openFolder.get())
        layoutFolderIndicatorAnimated(true);
}

void FileManagerViewController::itemsViewDidLayoutItems(ZEBItemsView& container)
{
    if (&container == filesPane.get())
        placeHints();
}

// Fixed slots in whole numbers; the integer divisions pick row and page. On the phone a page has 2
// columns and 3 rows, 320 apart: key 7 is slot 1 of page 1, so x = 152 + 320 + 404 = 876 and y =
// 75.
void FileManagerViewController::itemsViewLayoutItemForSubfolderIcon(ZEBItemsView& container, ZEBItemView& item)
{
    if (container.type() != ZEBItemsView::kFilesView)
        return;
    const auto k = item.key();
    std::int64_t x = 0;
    std::int64_t y = 0;
    if (!sd().iPad()) {
        x = (k % 2) * 152 + (k / 6) * 320 + 404;
        y = ((k % 6) / 2) * 115 + 75;
    } else if (sd().landscape()) {
        // Keys 2 and 3 move to the start of the second row, so the first four form a two by two
        // block. Key 2 becomes 5, which gives x = 1194 and y = 130 + 140 = 270.
        const auto m = k == 2 ? 5 : k == 3 ? 6 : k;
        x = (m % 5) * 170 + (m / 15) * 1024 + 1194;
        y = ((m % 15) / 5) * 130 + 140;
    } else {
        // The same block with four columns: key 2 becomes 4, giving x = 896 and y = 126 + 144 =
        // 270.
        const auto m = k == 2 ? 4 : k == 3 ? 5 : k;
        x = (m % 4) * 166 + (m / 16) * 768 + 896;
        y = ((m % 16) / 4) * 126 + 144;
    }
    item.setCenter({ static_cast<double>(x), static_cast<double>(y) });
}

// Moves the marker to the open folder's slot and slides the band along with it. Without an open
// folder the marker goes to slot 0.
void FileManagerViewController::layoutFolderIndicatorAnimated(bool animated)
{
    if (!folderMarker || !band || !foldersBar)
        return;
    const double key = openFolder ? static_cast<double>(openFolder->key()) : 0;
    const double width = folderMarker->frame().size.width;
    const kit::Point markerCenter { width / 2 + sd().folderWidth() * key, sd().iPad() ? 27.0 : 20.5 };
    const double d = sd().iPad() ? -1024 : -480;
    const auto move = [&] {
        folderMarker->setCenter(markerCenter);
        const double left = markerCenter.x - width / 2;
        kit::Rect strip = band->frame();
        // Keeps the band's left edge between d and 0. On the phone, a marker at 160 with the bar
        // unscrolled gives 160 - 480 = -320; at 600 the sum is 120 and is held at 0; scrolling the
        // bar by 700 with the marker at 160 gives -1020, held at -480.
        strip.origin.x = std::min(0.0, std::max(left + d - foldersBar->contentOffset().x, d));
        band->setFrame(strip);
    };
    if (animated)
        kit::View::animate(0.2, move, [band = band](bool) { band->setNeedsDisplay(); });
    else
        move();
}

// Fixed items take no slot, so they are left out of the count. The result depends on the
// container's current bounds, so its frame must be set first.
void FileManagerViewController::updateContentSizeOfItemsView(ZEBItemsView& container)
{
    const kit::Size size = container.bounds().size;
    const double n = static_cast<double>(std::count_if(
        container.items().begin(), container.items().end(), [](const auto& item) { return !item->isFixed(); }));
    if (container.type() == ZEBItemsView::kFoldersBar) {
        const double perPage = sd().numFoldersPerPage();
        // Rounds n + 1 up to whole pages, so there is room for one slot beyond the last folder.
        // With 6 a page, 5 folders fit on one page and 6 need two.
        container.setContentSize({ size.width * std::floor((n + 1 + perPage - 1) / perPage), size.height });
        return;
    }
    // The list scrolls inside its own vertical view, so the pane stays two screens wide however
    // many rows there are. The height is at least one point more than the view plus the panel,
    // which lets even a short list scroll the panel out of sight.
    if (displayType == 1) {
        const double panel = displayPanelHeight();
        container.setContentSize({ size.width * 2, size.height });
        auto& list = container.verticalScrollView();
        list.setContentSize(
            { size.width, std::max(n * FMSDCont::kListRowHeight + 23 + panel, size.height + panel + 1) });
        if (pageDots)
            updateNumPages();
        return;
    }
    // An empty folder still has one page. The extra page is the one before the tiles: 13 items at
    // 12 a page need 2 pages and a width of three screens.
    const double pages = std::max(1.0, std::ceil(n / static_cast<double>(filesPerPage())));
    container.setContentSize({ size.width * (pages + 1), size.height });
    container.verticalScrollView().setContentSize({});
    if (pageDots) {
        updateNumPages();
        pageDots->setCurrentPage(container.page());
    }
}

void FileManagerViewController::viewDidLayoutSubviews()
{
    if (!filesPane)
        return;
    layoutWholeScreen();
    if (auto owner = delegate.lock())
        owner->viewDidLayoutSubviews();
}

// Does little on most passes: only the page dots and the tutorial are placed until the orientation
// differs from the one remembered in landscape. A turn then works downwards in order, as each step
// reads frames set by earlier ones: tool bar, pane, bar, items, content sizes, scroll offsets,
// overlays.
void FileManagerViewController::layoutWholeScreen()
{
    // Read before the frames and content sizes change, so that the same page can be shown again
    // after the turn.
    const std::int64_t page = filesPane->page();
    const double w = sd().screenWidth();
    const double h = sd().screenHeight();
    const double bandH = band->frame().size.height;
    // Every pass, turned or not, also keeps a shown tutorial over the whole screen.
    const auto placeDots = [&] {
        pageDots->setFrame(kit::Rect::make(10, h - bandH - (sd().iPad() ? 22 : 19), w - 20, 10));
        if (connectionTutorials)
            connectionTutorials->setFrame(sd().screenRect());
    };
    placeDots();
    const std::int64_t nowLandscape = sd().landscape() ? 1 : 0;
    if (nowLandscape == landscape)
        return;
    landscape = nowLandscape;

    toolbarView->setFrame(kit::Rect::make(0, sd().statusBarHeight(), w, sd().iPad() ? 54 : 50));
    const double barH = sd().iPad() ? 100 : 69;
    const double top = toolbarView->frame().maxY();
    // Over the grid the shown display panel lies between the tool bar and the pane.
    const double panelShift = displayType == 0 && displayPanel && displayPanel->isShown() ? displayPanelHeight() : 0;
    filesPane->setFrame(kit::Rect::make(0, top + panelShift, w, h - top - panelShift - bandH));
    const double barY = h - barH - sd().homeButtonBarHeight();
    kit::Rect strip = band->frame();
    strip.origin.y = barY;
    band->setFrame(strip);
    foldersBar->setFrame(kit::Rect::make(0, barY, w, barH));
    // A dragged item keeps its place; laying it out would pull it away from the drag.
    for (const auto& item : filesPane->items())
        if (!item->dragging())
            itemsViewLayoutItem(*filesPane, *item);
    placeDots();
    if (whatsNewView)
        whatsNewView->setFrame(view()->bounds());
    updateContentSizeOfItemsView(*filesPane);
    updateContentSizeOfItemsView(*foldersBar);
    // Relies on the content size just updated. A turn can leave fewer pages, so the old page is
    // limited to the last one: with three screens of content, page 4 becomes page 2.
    const std::int64_t pages = static_cast<std::int64_t>(filesPane->contentSize().width / std::max(1.0, w));
    const std::int64_t shown = std::min(page, std::max<std::int64_t>(pages - 1, 0));
    filesPane->setContentOffset({ w * static_cast<double>(shown), filesPane->contentOffset().y });
    filesPane->setPage(shown);
    // Scrolls the bar to the page holding the open folder, by integer division: index 13 is on
    // page 1 with 8 a page and on page 2 with 6. A folder that is not on the bar counts as index
    // 0.
    if (sd().iPad() && openFolder) {
        const auto& items = foldersBar->items();
        const auto found = std::find(items.begin(), items.end(), openFolder);
        const auto index = found == items.end() ? 0 : found - items.begin();
        foldersBar->setContentOffset({ w * static_cast<double>(index / (sd().landscape() ? 8 : 6)), 0 });
    }
    placeOverlays();
    layoutEngagement();
    cloud->placeNotes();
}

// Needs the pane's and the tool bar's new frames, so it follows them in layoutWholeScreen. Parts
// created on demand are skipped while they do not exist.
void FileManagerViewController::placeOverlays()
{
    const kit::Rect pane = filesPane->frame();
    const double searchPageHeight = pane.size.height - (sd().iPad() ? 23 : 29);
    searchFilesView->setFrame(kit::Rect::make(0, 0, sd().screenWidth(), searchPageHeight));
    searchShade->setFrame(kit::Rect::make(0, 0, 2 * sd().screenWidth(), searchPageHeight + 30));
    activityIndicator->setCenter(sd().screenCenter());
    if (transferView)
        transferView->setFrame(sd().screenRect());
    if (koofrLoginView)
        koofrLoginView->setFrame(sd().screenRect());
    if (koofrUserSettings)
        koofrUserSettings->setFrame(sd().screenRect());
    if (renaming)
        renaming->layout();
    if (panels)
        panels->place();
    // A settings screen on its way out (the tool bar has left its state) goes on sliding away.
    if (settingsView && toolbarView->state() == FMToolbar::kSettings) {
        const double toolbarBottom = toolbarView->frame().maxY();
        settingsView->setFrame(
            kit::Rect::make(0, toolbarBottom, sd().screenWidth(), sd().screenHeight() - toolbarBottom));
    }
    notes->layout();
    // The list sits one screen to the right inside the pane, at page 1, where loadFiles scrolls
    // to.
    if (displayType == 1)
        filesPane->verticalScrollView().setFrame(
            kit::Rect::make(sd().screenWidth(), 0, pane.size.width, pane.size.height));
    placeDisplayPanel();
    promotionSide->layout();
}

// A phone stays upright except while the connection tutorial exists, which may turn every way.
unsigned FileManagerViewController::supportedInterfaceOrientations() const
{
    return sd().iPad() || connectionTutorials
        ? kit::kInterfaceOrientationMaskAll
        : kit::kInterfaceOrientationMaskPortrait | kit::kInterfaceOrientationMaskPortraitUpsideDown;
}

void FileManagerViewController::willRotateToInterfaceOrientation(int orientation, double)
{
    sd().setLastOrientation(orientation);
}
