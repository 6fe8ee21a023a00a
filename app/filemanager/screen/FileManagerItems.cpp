// The containers' item actions: what a tap opens, deleting and duplicating tiles, the editing lock.
#include "app/filemanager/screen/FileManagerCloud.h"
#include "app/filemanager/screen/FileManagerViewController.h"

#include "app/cloud/RefreshTokenStore.h"
#include "app/foundation/FMSDCont.h"
#include "kit/foundation/Text.h"

namespace {

using fm_services::sd;

// Shares ownership with whoever already holds the item, and gives null when the item is of another
// type. The item must already belong to a shared_ptr, as shared_from_this needs one.
template <typename Tile> std::shared_ptr<Tile> held(ZEBItemView& item)
{
    return std::dynamic_pointer_cast<Tile>(item.shared_from_this());
}

} // namespace

// The container decides what a tap means: the pane opens a document, a package folder or a
// sub-folder, while the bar switches the open folder. A locked item ignores taps in both.
void FileManagerViewController::itemsViewOpenItem(ZEBItemsView& container, ZEBItemView& item)
{
    if (item.locked())
        return;
    if (&container == filesPane.get()) {
        if (auto document = held<FMFileView>(item))
            openFile(document);
        else if (auto folderTile = held<FMFolderView>(item); folderTile && folderTile->isPackage())
            openPackageFolder(folderTile);
        else if (folderTile)
            zoomIntoSubFolder(folderTile);
        return;
    }
    if (&container != foldersBar.get() || item.isFixed())
        return;
    // Without a stored sign-in there is nothing shared to show: "Shared" invites to sign in instead.
    if (item.isRoot() && item.title() == "Shared" && !RefreshTokenStore::read()) {
        showKoofrLogin(false);
        return;
    }
    // A tap on the tile of the folder already open reloads nothing. In the search state it slides
    // the pane to one screen width, the offset loadFiles gives page 1.
    if (&item == openFolder.get()) {
        if (toolbarView->state() == FMToolbar::kSearch) {
            const double w = sd().screenWidth();
            kit::View::animate(0.2, [&] { filesPane->setContentOffset({ w, 0 }); });
        }
        return;
    }
    if (auto folderTile = held<FMFolderView>(item))
        openBarFolder(folderTile);
}

// Root folders are never deleted here, and without an open folder nothing is. The result is
// whatever the store's deletion reports, except for the cases refused here, which give false.
bool FileManagerViewController::itemsViewDeleteItem(ZEBItemsView& container, ZEBItemView& item)
{
    if (item.isRoot() || !openFolder)
        return false;
    const int key = static_cast<int>(item.xmlKey());
    if (&container == filesPane.get()) {
        // A document is addressed by its own key together with its folder's key; a folder needs
        // just its own.
        if (dynamic_cast<FMFileView*>(&item))
            return deleteFileWithKey(key, static_cast<int>(openFolder->xmlKey()));
        return deleteFolderWithKey(key);
    }
    if (&container != foldersBar.get())
        return false;
    if (&item != openFolder.get())
        return deleteFolderWithKey(key);
    return deleteOpenFolderFromBar(item);
}

bool FileManagerViewController::deleteOpenFolderFromBar(ZEBItemView& tile)
{
    // closeFolder and the deletion can each drop a reference to the tile, yet its key and its
    // place on the bar are still read afterwards.
    const auto keepAlive = tile.shared_from_this();
    closeFolder();
    const bool deleted = deleteFolderWithKey(static_cast<int>(tile.xmlKey()));
    // Runs whether or not the deletion succeeded, since closeFolder has already left the screen
    // with no open folder.
    openNeighbourInBar(tile);
    return deleted;
}

// Tiles selected on the bar are passed over. With tiles 0 to 4, tile 2 leaving and tile 1
// selected, the backward search settles on tile 0 and the forward one does not run.
void FileManagerViewController::openNeighbourInBar(ZEBItemView& tile)
{
    // The nearest tile before it that the user keeps, else the nearest after it.
    const ItemViews items = foldersBar->items();
    const auto at = std::find_if(items.begin(), items.end(), [&](const auto& held) { return held.get() == &tile; });
    const auto index = at - items.begin();
    std::shared_ptr<ZEBItemView> neighbour;
    // The index is signed, so it can fall to -1 and end the loop. If the tile has already left the
    // bar, index equals the item count and this search starts at the last tile.
    for (auto i = index - 1; i >= 0 && !neighbour; --i)
        if (!items[static_cast<std::size_t>(i)]->selected())
            neighbour = items[static_cast<std::size_t>(i)];
    for (auto i = index + 1; i < static_cast<std::ptrdiff_t>(items.size()) && !neighbour; ++i)
        if (!items[static_cast<std::size_t>(i)]->selected())
            neighbour = items[static_cast<std::size_t>(i)];
    // Opening goes through the tap handler, so a locked neighbour stays shut and "Shared" without
    // a sign-in leads to the login. A fixed neighbour opens nothing.
    if (neighbour && !neighbour->isFixed())
        itemsViewOpenItem(*foldersBar, *neighbour);
}

// Source and destination are the same open folder. The result is false even when a copy was
// started.
bool FileManagerViewController::itemsViewDuplicateItem(ZEBItemsView& container, ZEBItemView& item)
{
    if (&container != filesPane.get() || !openFolder)
        return false;
    const int folderKey = static_cast<int>(openFolder->xmlKey());
    if (dynamic_cast<FMFileView*>(&item))
        static_cast<void>(copyFile(static_cast<int>(item.xmlKey()), folderKey, folderKey, false));
    else if (auto* folderTile = dynamic_cast<FMFolderView*>(&item))
        static_cast<void>(duplicateSubFolder(folderTile->record()));
    // The copy reaches the pane through the store's report.
    return false;
}

void FileManagerViewController::itemsViewInsertItemAnimationDidStop(ZEBItemsView& container, ZEBItemView&)
{
    updateContentSizeOfItemsView(container);
}

void FileManagerViewController::itemsViewDeleteSelectedItemsAnimationDidStop(ZEBItemsView& container, const ItemViews&)
{
    updateContentSizeOfItemsView(container);
    if (&container == foldersBar.get())
        layoutFolderIndicatorAnimated(true);
    if (filesPane->items().empty())
        showTapToAddButton();
    else
        hideTapToAddButton();
    cloud->showOrHideNoSharedFoldersLabelForFolder(openFolder.get());
}

// Any of three sources locks the folder: the tile's own flag, either of the two lowest bits of its
// permissions, or the lowest bit in the catalogue. A value of 2 therefore locks when it stands on
// the tile, but not when it comes from the catalogue alone.
bool FileManagerViewController::isEditingLocked()
{
    if (!openFolder)
        return false;
    const int key = static_cast<int>(openFolder->xmlKey());
    return openFolder->notEditable() || (openFolder->permissions() & 3) != 0
        || (library->catalogue().getPermissionsForFolderWithKey(key) & 1) != 0;
}

bool FileManagerViewController::isEditingLockedFor(ZEBItemsView& container)
{
    if (isEditingLocked())
        return true;
    if (&container != foldersBar.get() || !openFolder)
        return false;
    // A mounted shared folder right under "Shared" keeps its place on the bar.
    auto& tree = library->catalogue();
    // The parent may be missing from the catalogue, which counts as unlocked. The title is
    // compared in lower case, so "SHARED" matches too.
    const auto* parent = tree.getFolderByKey(tree.getParentKey(static_cast<int>(openFolder->xmlKey())));
    return parent && kit::lowercased(parent->attribute("title")) == "shared";
}

// Acts for the bar alone, and what it opens is the settings screen; the pane's call is ignored.
void FileManagerViewController::searchItems(ZEBItemsView& container)
{
    if (&container != foldersBar.get())
        return;
    sd().tEvent("fileManager", "showSettings", "");
    sd().tPage("settings");
    openSettings();
    hideTapToAddButton();
}
