/*
 * Turns reports about the catalogue into edits of tiles already on screen, or passes them on to
 * the screen. Tiles are found by key, and a report about an item without a loaded tile changes no
 * tile. Additions touch just the folder that is open, while removals act only inside whilePasting.
 * That function and folderThumbnailCleared share two pieces of state: the `pasting` flag, and the
 * set of folder keys whose pictures are composed once the paste returns.
 */
#include "app/filemanager/screen/LibraryTiles.h"

#include "app/filemanager/screen/FileManagerViewController.h"

#include <utility>

LibraryTiles::LibraryTiles(FileManagerViewController& screen)
    : screen(screen)
{
}

void LibraryTiles::folderWithKeyChangedChildCound(ChangeOrigin, int folderKey, int count)
{
    if (auto tile = screen.getLoadedFolderWithKey(folderKey))
        tile->setNumSubItems(count);
}

void LibraryTiles::documentFileArrived(ChangeOrigin, int fileKey, int folderKey, const std::string& documentPath)
{
    screen.fileAddedToDocumentsFolder(documentPath);
    screen.createThumbnailForFileWithKey(fileKey, folderKey);
}

void LibraryTiles::operationFailed(ChangeOrigin, const std::string& title)
{
    screen.operationFailed(title);
}

void LibraryTiles::unableToPaste(ChangeOrigin, const std::string& title)
{
    screen.unableToPaste(title);
}

void LibraryTiles::catalogueNotSaved(ChangeOrigin)
{
    screen.catalogueNotSaved();
}

void LibraryTiles::fileAdded(ChangeOrigin, int fileKey, int folderKey, int sourceKey, int sourceFolderKey)
{
    // A tile is made only when the file landed in the folder being shown and the panes exist to
    // hold it.
    const auto& open = screen.folder();
    if (!open || open->xmlKey() != folderKey || !screen.panesBuilt())
        return;
    // The record is read back by key, so the catalogue must already hold the file when this report
    // comes; otherwise no tile is made.
    const auto item = screen.documentStore().paths().getFileFromXMLWithKey(fileKey, folderKey);
    if (!item)
        return;
    // In the catalogue's order a duplicate goes right after its source, anything else first.
    const auto source = sourceFolderKey == folderKey ? screen.getLoadedFileWithKey(sourceKey, folderKey) : nullptr;
    // The tile is made first because keyForNewTile needs it. A source with key 4 asks for place 5;
    // no source asks for 0. A copy from another folder counts as having no source, since that
    // tile's key says nothing about the order here.
    auto tile = screen.makeFileTile(*item);
    tile->setKey(screen.keyForNewTile(*tile, source ? source->key() + 1 : 0));
    screen.setFileThumbnail(*tile, *item, folderKey);
    screen.filesView().insertItem(tile, true);
    screen.updateContentSizeOfItemsView(screen.filesView());
}

void LibraryTiles::folderAdded(ChangeOrigin, int folderKey, int sourceKey)
{
    const auto& open = screen.folder();
    auto& tree = screen.getXMLTree();
    // The element may be null for an unknown key, so it is tested before the parent is looked up
    // and before it is dereferenced below.
    const auto* element = tree.getFolderByKey(folderKey);
    if (!open || !screen.panesBuilt() || !element || tree.getParentKey(folderKey) != open->xmlKey())
        return;
    auto& pane = screen.filesView();
    std::shared_ptr<ZEBItemView> source;
    // The pane mixes file and folder tiles, so xmlKey counts as a match only on a folder tile.
    for (const auto& item : pane.items())
        if (std::dynamic_pointer_cast<FMFolderView>(item) && item->xmlKey() == sourceKey)
            source = item;
    // The 0 is provisional: setKey replaces it before the tile enters the pane.
    auto tile = screen.makeSubFolderTile(*element, 0);
    tile->setKey(screen.keyForNewTile(*tile, source ? source->key() + 1 : 0));
    pane.insertItem(tile, true);
    screen.updateContentSizeOfItemsView(pane);
}

void LibraryTiles::fileRemoved(ChangeOrigin, int fileKey, int folderKey)
{
    if (!pasting)
        return;
    if (auto tile = screen.getLoadedFileWithKey(fileKey, folderKey))
        screen.filesView().removeItem(tile, true);
}

void LibraryTiles::folderRemoved(ChangeOrigin, int folderKey)
{
    if (!pasting || !screen.panesBuilt())
        return;
    // A folder can have a tile in both panes. The match is kept and removed after the inner loop,
    // because removing it inside would change the list being walked.
    for (auto* pane : { &screen.filesView(), &screen.foldersView() }) {
        std::shared_ptr<ZEBItemView> tile;
        for (const auto& item : pane->items())
            if (std::dynamic_pointer_cast<FMFolderView>(item) && item->xmlKey() == folderKey)
                tile = item;
        if (tile)
            pane->removeItem(tile, true);
    }
}

void LibraryTiles::folderThumbnailCleared(ChangeOrigin, int folderKey)
{
    if (auto tile = screen.getLoadedFolderWithKey(folderKey))
        tile->setThumbnailPath("");
    // Being a set, it holds a folder once however often the paste clears its picture, so one
    // composition follows.
    if (pasting && shownSubFolder(folderKey))
        picturesToCompose.insert(folderKey);
}

std::shared_ptr<FMFolderView> LibraryTiles::shownSubFolder(int folderKey) const
{
    auto tile = screen.getLoadedFolderWithKey(folderKey);
    return tile && tile->isSubfolder() ? tile : nullptr;
}

void LibraryTiles::thumbnailNeededForFile(ChangeOrigin, int fileKey, int folderKey)
{
    screen.createThumbnailForFileWithKey(fileKey, folderKey);
}

void LibraryTiles::thumbnailNeededForFolder(ChangeOrigin, int folderKey)
{
    screen.createThumbnailForFolderWithKey(folderKey, 4, 3, true);
}

void LibraryTiles::fileOrDirChanged(ChangeOrigin)
{
    screen.fileOrDirChanged();
}

void LibraryTiles::whilePasting(const std::function<void()>& paste)
{
    // Cleared by a destructor so that `pasting` also drops if `paste` throws; otherwise later
    // deletes would be handled here as well as by their pane. It stays set until the compositions
    // below have been requested.
    struct Flag {
        bool& pasting;
        ~Flag() { pasting = false; }
    } flag { pasting };
    pasting = true;
    paste();
    // A tile in the pane keeps its picture until it is composed again: left alone, it would show
    // what the paste took out of the folder until the folder is loaded again. Composed once the
    // paste is whole, not from the catalogue halfway through it.
    for (const int folderKey : std::exchange(picturesToCompose, {}))
        if (shownSubFolder(folderKey))
            screen.createThumbnailForFolderWithKey(folderKey, 4, 0, true);
}
