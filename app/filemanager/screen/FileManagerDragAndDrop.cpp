// The screen's side of dragging tiles: edit mode as a drag starts, the slot under the finger (also
// over the folders bar while dragging in the file pane), the hover look, drops into folders and
// the catalogue order after a reordering.
#include "app/filemanager/screen/FileManagerViewController.h"

#include "app/foundation/FMSDCont.h"

#include <algorithm>
#include <cmath>

namespace {

using fm_services::sd;

// A tile over a drop target shows at half its size; its own transform waits in `oldTransform`.
void shrink(ZEBItemView& tile)
{
    // An identity in oldTransform means the tile is not shrunk. Without this test a second hover
    // call would take it from half to a quarter of its size and lose its true transform.
    if (!tile.oldTransform().isIdentity())
        return;
    tile.setOldTransform(tile.transform());
    const kit::AffineTransform smaller = tile.transform().scaled(0.5, 0.5);
    kit::View::animate(FMSDCont::kDefaultAnimation, [&] { tile.setTransform(smaller); });
}

void restore(ZEBItemView& tile)
{
    // Nothing was put aside, so the tile already has its own transform.
    if (tile.oldTransform().isIdentity())
        return;
    const kit::AffineTransform before = tile.oldTransform();
    kit::View::animate(FMSDCont::kDefaultAnimation, [&] { tile.setTransform(before); });
    // The identity marks the tile as full size again, so that the next shrink works.
    tile.setOldTransform(kit::AffineTransform::identity());
}

// Gives the whole dragged stack one target. A folder shrinks the tiles over it, null clears the
// target and restores them; itemsViewStoppedDraggingItems later reads the target from the first
// tile.
void hoverOver(const ItemViews& stack, const std::shared_ptr<ZEBItemView>& folder)
{
    for (const auto& tile : stack) {
        tile->setMoveToSubFolder(folder);
        if (folder)
            shrink(*tile);
        else
            restore(*tile);
    }
}

// Cuts toward zero: 2.9 gives 2, and -0.4 gives 0, so a finger slightly left of the first slot
// still counts as slot 0.
std::int64_t truncated(double value)
{
    return static_cast<std::int64_t>(std::trunc(value));
}

} // namespace

void FileManagerViewController::itemsViewDidBeginDraggingItems(ZEBItemsView&)
{
    // A tile dragged up or down would otherwise also count as a swipe and show or hide the panel.
    for (const auto& swipe : { swipeDown, swipeUp })
        if (swipe)
            swipe->setEnabled(false);
}

void FileManagerViewController::itemsViewDidEndDraggingItems(ZEBItemsView&)
{
    for (const auto& swipe : { swipeDown, swipeUp })
        if (swipe)
            swipe->setEnabled(true);
}

void FileManagerViewController::itemsViewBeganDraggingItems(ZEBItemsView& container)
{
    const bool list = displayType == 1 && &container == filesPane.get();
    // The panel heading the list scrolls with the tiles that stay.
    if (list && displayPanel)
        container.draggingVerticalScrollView().addSubview(displayPanel);
    // The screen is already in edit mode, so frames and mode need no change.
    if (toolbarView->state() == FMToolbar::kEdit)
        return;
    if (list) {
        const double top = toolbarView->frame().maxY();
        const double height = sd().screenHeight() - top - bandHeight();
        filesPane->setFrame(kit::Rect::make(0, top, sd().screenWidth(), height));
        filesPane->setContentSize({ filesPane->contentSize().width, height });
    }
    enterEditMode();
}

bool FileManagerViewController::canMoveItems(ZEBItemsView& container)
{
    // The pane keeps its user's order only while it shows it.
    return &container != filesPane.get() || sortOrder == 0;
}

// Turns the finger's position into a slot. A result of zero or more is a slot in the container, a
// negative one a tile of the folders bar reached from the pane; itemsViewWillChangeKey and
// itemsViewStoppedDraggingItems decode it.
std::int64_t FileManagerViewController::itemsViewGetCenterKey(ZEBItemsView& container, kit::Point point)
{
    const double folderWidth = sd().folderWidth();
    const auto clamp = [&](std::int64_t key) {
        // The last slot a stack can take, counting neither fixed nor dragged tiles. With 10 items,
        // 1 fixed, 2 dragged and a dragging index of 0 it is 7; a dragging index of 1 makes it 8.
        const auto last = static_cast<std::int64_t>(
                              container.items().size() - container.fixedItems() - container.draggingItems().size())
            + container.draggingIndex();
        return std::min(key, last);
    };
    if (&container == foldersBar.get())
        return clamp(truncated(point.x / folderWidth));

    const auto barTiles = static_cast<std::int64_t>(foldersBar->items().size() - foldersBar->fixedItems());
    // Below the pane the finger is over the folders bar: −(i + 1) for its tile i.
    const auto overBar = [&](const kit::View& from) -> std::optional<std::int64_t> {
        const kit::Point inBar = from.convertPointToView(point, foldersBar.get());
        const std::int64_t i = truncated(inBar.x / folderWidth);
        // One place past the last tile still counts as the bar. The methods that decode the key
        // find no folder there, so a drop on it has no target.
        if (i <= barTiles)
            return -(i + 1);
        return std::nullopt;
    };
    const double paneHeight = container.bounds().size.height;
    double y = point.y;
    if (displayType == 1) {
        auto& list = container.verticalScrollView();
        // The point is in the list's content coordinates, so the lower edge in view includes the
        // scrolled distance.
        if (y > list.contentOffset().y + list.bounds().size.height) {
            if (const auto barKey = overBar(list))
                return *barKey;
            y = paneHeight;
        }
        // The panel and half a row are taken off before dividing, so a point 2.6 rows below the
        // panel gives row 2.
        return truncated((y - displayPanelHeight() - FMSDCont::kListRowHeight / 2) / FMSDCont::kListRowHeight);
    }
    if (y > paneHeight) {
        if (const auto barKey = overBar(container))
            return *barKey;
        y = paneHeight;
    }
    const std::int64_t columns = sd().numFilesInRow();
    const std::int64_t rows = sd().numRows();
    const double w = container.bounds().size.width;
    const double x = point.x - sd().screenWidth(); // page 0 is the search page
    // The column width is cut to whole points: 375 across 4 columns gives 93.
    const std::int64_t column = truncated(x / static_cast<double>(truncated(w / static_cast<double>(columns))));
    const std::int64_t row
        = std::min(columns * truncated(y / paneHeight * static_cast<double>(rows)), columns * (rows - 1));
    const std::int64_t page = truncated(x / w);
    // The column runs on across pages and so already holds one row for each page passed; the
    // remaining rows are added here. With 4 columns, 5 rows and a width of 400, x = 650 at half
    // height gives column 6, row offset 8 and page 1: 6 + 8 + 16 = 30, which is page start 20 plus
    // row 2, column 2.
    return clamp(column + row + page * columns * (rows - 1));
}

// Updates the look of the drag as the slot changes. There are three cases: dragging within the
// bar, dragging in the pane, and a pane drag that has reached the bar, recognised by its negative
// key.
void FileManagerViewController::itemsViewWillChangeKey(
    ZEBItemsView& container, ZEBItemView&, std::int64_t key, ZEBItemView* overSubFolder, kit::Point)
{
    const ItemViews& stack = container.draggingItems();
    const auto sharedFolder = [&](ZEBItemView* tile) -> std::shared_ptr<ZEBItemView> {
        return tile ? std::static_pointer_cast<ZEBItemView>(tile->shared_from_this()) : nullptr;
    };
    const auto closeBarTiles = [&] {
        // The open folder's tile is left alone, as its open look shows what the pane holds and not
        // a drop target.
        for (const auto& tile : foldersBar->items())
            if (auto* barFolder = dynamic_cast<FMFolderView*>(tile.get()); barFolder && tile != openFolder)
                barFolder->close();
    };
    if (&container == foldersBar.get()) {
        const auto* folder = dynamic_cast<FMFolderView*>(overSubFolder);
        // A folder that may not be edited takes no drops, so over it the stack looks as it does
        // over free space.
        hoverOver(stack, folder && !folder->notEditable() ? sharedFolder(overSubFolder) : nullptr);
        return;
    }
    // Back over the pane: whatever the bar showed for a possible drop is undone first.
    if (key >= 0) {
        foldersBar->removeAllDummyItemsAnimated(true);
        kit::View::animate(FMSDCont::kDefaultAnimation, [this] { foldersBar->layoutItemsIfNeeded(false); });
        closeBarTiles();
        // Over a tile that is not a folder the stack keeps its present look; free space, given as
        // null, restores it.
        if (!overSubFolder || dynamic_cast<FMFolderView*>(overSubFolder))
            hoverOver(stack, sharedFolder(overSubFolder));
        return;
    }
    closeBarTiles();
    // Undoes -(i + 1): key -1 is tile 0, key -3 is tile 2.
    const auto i = static_cast<std::size_t>(-key - 1);
    const auto barTiles = foldersBar->items().size() - foldersBar->fixedItems();
    auto* target = i < barTiles ? dynamic_cast<FMFolderView*>(foldersBar->items()[i].get()) : nullptr;
    if (!target || target == openFolder.get() || target->notEditable()) {
        hoverOver(stack, nullptr);
        return;
    }
    // The bar folder is not written into the tiles as a target; the drop finds it again from the
    // key.
    target->open(); // the drop target
    for (const auto& tile : stack)
        shrink(*tile);
}

// True means the screen has taken the drop over and finishes it after the animation; false means
// there is no target here and the tiles are left to the container.
bool FileManagerViewController::itemsViewStoppedDraggingItems(
    ZEBItemsView& container, const ItemViews& items, std::int64_t key)
{
    raiseBars();
    if (displayType == 1 && displayPanel && &container == filesPane.get())
        filesPane->verticalScrollView().addSubview(displayPanel);
    // The first tile speaks for the stack, since hoverOver gives the same target to each tile.
    const auto target = items.empty() ? nullptr : items.front()->moveToSubFolder().lock();
    const auto barTiles = static_cast<std::int64_t>(foldersBar->items().size() - foldersBar->fixedItems());
    const bool overBar = &container == filesPane.get() && key < 0;
    std::shared_ptr<ZEBItemView> barTarget;
    if (overBar) {
        const std::int64_t i = -key - 1;
        if (!target && i > barTiles)
            return false;
        barTarget = i < barTiles ? foldersBar->items()[static_cast<std::size_t>(i)] : nullptr;
        const auto* barFolder = dynamic_cast<const FMFolderView*>(barTarget.get());
        // The same folders are refused as during the hover: the open one, where the tiles already
        // are, and those that may not be edited.
        if (!barFolder || barTarget == openFolder || barFolder->notEditable()) {
            kit::View::animate(FMSDCont::kDefaultAnimation, [this] { foldersBar->layoutItemsIfNeeded(false); });
            return false;
        }
    } else if (!target) {
        return false;
    }
    kit::Point to;
    if (target) {
        // A centre is in the coordinates of the tile's own parent, so it is converted before the
        // dragged tiles fly to it.
        const kit::View* holder = target->superview();
        to = holder ? holder->convertPointToView(target->center(), &container) : target->center();
    } else {
        to = foldersBar->convertPointToView(barTarget->center(), &container);
    }
    kit::View::animate(FMSDCont::kDefaultAnimation, [&] {
        for (const auto& tile : items) {
            // dropFilesToFolderAnimationDidStop works out the bar folder from this key, so it must
            // be set before the delayed call runs.
            tile->setKey(key);
            tile->setCenter({ to.x, to.y - 25 });
            tile->setTransform(kit::AffineTransform::makeScale(0.01, 0.01));
        }
    });
    const std::weak_ptr<FileManagerViewController> weakSelf = self();
    const bool intoSubFolder = target != nullptr;
    // The list of tiles is copied into the call, so they live until the animation is over; the
    // screen is held weakly and may be gone by then.
    kit::dispatchAfter(FMSDCont::kDefaultAnimation, [weakSelf, items, intoSubFolder] {
        if (auto screen = weakSelf.lock()) {
            if (intoSubFolder)
                screen->dropFilesToSubFolderAnimationDidStop(items);
            else
                screen->dropFilesToFolderAnimationDidStop(items);
        }
    });
    return true;
}

namespace {

// Moves each dropped tile into the folder, last first, and takes the moved ones off the screen;
// the tiles the store refused are returned in stack order.
template <typename MoveFile, typename MoveFolder>
ItemViews moveDropped(const ItemViews& dropped, MoveFile moveFile, MoveFolder moveFolder)
{
    ItemViews unmoved;
    for (auto tile = dropped.rbegin(); tile != dropped.rend(); ++tile) {
        // A tile that is neither file nor folder stays false and is returned as unmoved.
        bool moved = false;
        if (auto* file = dynamic_cast<FMFileView*>(tile->get()))
            moved = moveFile(*file);
        else if (auto* folder = dynamic_cast<FMFolderView*>(tile->get()))
            moved = moveFolder(*folder);
        if (moved)
            (*tile)->removeFromSuperview();
        else
            unmoved.insert(unmoved.begin(), *tile);
    }
    return unmoved;
}

} // namespace

void FileManagerViewController::dropFilesToFolderAnimationDidStop(const ItemViews& dropped)
{
    if (dropped.empty())
        return;
    // The key was set at the drop: -2 gives bar tile 1. The range is tested again because the bar
    // may have changed during the animation; without a target the whole stack goes back.
    const auto i = -dropped.front()->key() - 1;
    const auto& bar = foldersBar->items();
    const auto target = i >= 0 && static_cast<std::size_t>(i) < bar.size()
        ? std::dynamic_pointer_cast<FMFolderView>(bar[static_cast<std::size_t>(i)])
        : nullptr;
    ItemViews unmoved = dropped;
    if (target) {
        unmoved = moveDroppedInto(dropped, target->record(), [](FMFolderView&) {});
        target->close();
    }
    // Fewer tiles back than dropped means something moved; otherwise the composed pictures are
    // still right and stay.
    const bool anyMoved = unmoved.size() < dropped.size();
    putBackUnmoved(*filesPane, unmoved);
    updateContentSizeOfItemsView(*filesPane);
    kit::View::animate(FMSDCont::kDefaultAnimation, [this] {
        foldersBar->layoutItemsIfNeeded(false);
        filesPane->layoutItemsIfNeeded(false);
    });
    if (anyMoved) {
        // Both composed pictures show contents that changed.
        if (target)
            dropComposedPicture(*target);
        if (openFolder)
            dropComposedPicture(*openFolder);
    }
    updateToolbarTitle();
}

void FileManagerViewController::dropFilesToSubFolderAnimationDidStop(const ItemViews& dropped)
{
    if (dropped.empty())
        return;
    const auto target = std::dynamic_pointer_cast<FMFolderView>(dropped.front()->moveToSubFolder().lock());
    const auto& barItems = foldersBar->items();
    // The target may be a tile of the bar or a subfolder in the pane; a bar target also needs the
    // bar laid out again.
    const bool inBar = target && std::find(barItems.begin(), barItems.end(), target) != barItems.end();
    // The tiles come from the folders bar or the pane (its list included).
    ZEBItemsView& container = dropped.front()->superview() == foldersBar.get() ? *foldersBar : *filesPane;
    // Set when the open folder itself was dropped into another one. Its tile has then left the
    // bar, and the target is opened in its place.
    bool openFolderMoved = false;
    ItemViews unmoved = dropped;
    if (target)
        unmoved = moveDroppedInto(dropped, target->record(),
            [&](FMFolderView& folder) { openFolderMoved = openFolderMoved || &folder == openFolder.get(); });
    const bool anyMoved = unmoved.size() < dropped.size();
    putBackUnmoved(container, unmoved);
    updateContentSizeOfItemsView(*foldersBar);
    updateContentSizeOfItemsView(*filesPane);
    kit::View::animate(FMSDCont::kDefaultAnimation, [this] { filesPane->layoutItemsIfNeeded(false); });
    if (target && anyMoved)
        createThumbnailForFolder(target->record(), 1.0, false, true);
    if (inBar) {
        kit::View::animate(FMSDCont::kDefaultAnimation, [this] { foldersBar->layoutItemsIfNeeded(false); });
        if (openFolderMoved)
            itemsViewOpenItem(*foldersBar, *target);
    }
    // The tiles went into the folder on show, so the pane is loaded again to include them.
    if (target && target == openFolder && anyMoved)
        loadFiles(static_cast<int>(target->xmlKey()));
    updateToolbarTitle();
}

ItemViews FileManagerViewController::moveDroppedInto(
    const ItemViews& dropped, const FolderItem& destination, const std::function<void(FMFolderView&)>& folderMoved)
{
    // One ask and one alert for the whole drop, however many tiles the store refused.
    ItemViews unmoved = dropped;
    kit::Value::Array selection;
    for (const auto& tile : dropped)
        selection.push_back(clipboardRecord(*tile, openFolderKey()));
    library->moveSelectionAsOneUserOperation(selection, destination.xmlKey, [&] {
        unmoved = moveDropped(
            dropped, [&](FMFileView& file) { return moveFile(file, destination); },
            [&](FMFolderView& folder) {
                // The store answers with the title the folder has after the move, which the tile
                // takes over; no title means it was refused.
                const auto title = moveSubFolder(folder.record(), destination);
                if (!title)
                    return false;
                folder.setTitle(*title);
                folderMoved(folder);
                return true;
            });
    });
    return unmoved;
}

void FileManagerViewController::putBackUnmoved(ZEBItemsView& container, ItemViews unmoved)
{
    // Tiles the store could not move keep their entries; they go back where they came from.
    std::stable_sort(unmoved.begin(), unmoved.end(),
        [](const auto& a, const auto& b) { return a->originalKey() < b->originalKey(); });
    for (const auto& tile : unmoved) {
        // Target and stored transform are cleared, or the next drag would start with an old target
        // and a tile believed to be shrunk.
        tile->setMoveToSubFolder({});
        tile->setOldTransform(kit::AffineTransform::identity());
        tile->beforeStopDragging();
        tile->stopDragging();
        // Replaces the drop key, which may be the negative number of a bar tile, before the tile
        // is inserted.
        tile->setKey(tile->originalKey());
        container.insertItem(tile, false);
    }
}

void FileManagerViewController::itemsViewMoveItem(
    ZEBItemsView& container, ZEBItemView&, std::int64_t fromIndex, std::int64_t toIndex)
{
    // The folders bar's order is not kept in the catalogue.
    if (&container != filesPane.get() || !openFolder)
        return;
    library->moveFileFromIndex(static_cast<int>(fromIndex), static_cast<int>(toIndex), openFolderKey());
    // The folder's composed picture shows its first documents, which may have changed.
    dropComposedPicture(*openFolder);
}

void FileManagerViewController::dropComposedPicture(FMFolderView& folder)
{
    // An empty path means no composed picture is stored, so there is nothing to drop.
    if (folder.thumbnailPath().empty())
        return;
    // The record is read while the tile still has its path, which is cleared afterwards.
    library->dropFolderPicture(folder.record());
    folder.setThumbnailPath("");
}
