// The panes follow what computers changed in the library; the settings reach the sharing side.
#include "app/filemanager/screen/FileManagerSharing.h"

#include "app/cloud/CloudSynchroniser.h"
#include "app/filemanager/screen/FileManagerCloudLogin.h"
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/foundation/FMSDCont.h"
#include "app/library/DocumentLibrary.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"

#include <algorithm>
#include <array>

namespace {

using fm_services::sd;

// Finds a tile by type as well as by key, so a tile of another type with an equal key is passed
// over. A null pane gives null, which lets callers pass foldersBar() unchecked.
template <typename Tile> std::shared_ptr<Tile> tileWithKey(ZEBItemsView* pane, int key)
{
    if (!pane)
        return nullptr;
    for (const auto& item : pane->items()) {
        if (auto tile = std::dynamic_pointer_cast<Tile>(item); tile && tile->xmlKey() == key)
            return tile;
    }
    return nullptr;
}

} // namespace

ZEBItemsView* FileManagerSharing::foldersBar() const
{
    return screen.panesBuilt() ? &screen.foldersView() : nullptr;
}

// Tells whether the folder's tiles are on screen now. The first two tests guard the third and also
// the callers, which use filesView() only after a true result.
bool FileManagerSharing::isShown(int folderKey) const
{
    return screen.folder() && screen.panesBuilt() && screen.folder()->xmlKey() == folderKey;
}

// The tile must come from the open folder, so the panes are built by then. Removing the last tile
// brings back the button for adding files.
void FileManagerSharing::removeTileFromOpenFolder(const std::shared_ptr<ZEBItemView>& tile)
{
    screen.filesView().removeItem(tile, true);
    screen.filesView().layoutItemsIfNeeded(true);
    if (screen.filesView().items().empty())
        screen.showTapToAddButton();
}

void FileManagerSharing::catalogueNotSaved()
{
    screen.catalogueNotSaved();
}

void FileManagerSharing::networkFileArriving(const FileItem& file, int folderKey, int index)
{
    if (!isShown(folderKey))
        return;
    auto tile = screen.makeFileTile(file);
    tile->setImage(sd().imageNamedCached("fm_frameCopy.png"));
    // The key is set before the insert, which is given no position of its own.
    tile->setKey(screen.keyForNewTile(*tile, index));
    screen.filesView().insertItem(tile, true);
    tile->setIsCopying(true);
    screen.updateContentSizeOfItemsView(screen.filesView());
    screen.hideTapToAddButton();
}

void FileManagerSharing::networkFileArrived(const FileItem& file, int folderKey)
{
    // Null if the folder is not shown or has no such tile. The file then still goes to the
    // thumbnail worker, since there is no tile to tell whether it needs a thumbnail.
    auto tile = isShown(folderKey) ? screen.getLoadedFileWithKey(file.xmlKey, folderKey) : nullptr;
    if (tile) {
        tile->setIsCopying(false);
        tile->setFileSize(file.fileSize.value_or(0));
        tile->setNote(file.note);
        // A type without a thumbnail of its own gets the picture for its file type here, replacing
        // the copying frame; the worker is not called for it.
        if (!tile->needsThumbnail())
            tile->setImage(FMFileView::getThumbnailImageForFileType(tile->fileType()));
    }
    // The thumbnail worker renders the document and updates the tile on the main thread.
    if (!tile || tile->needsThumbnail())
        screen.createThumbnailForFileWithKey(file.xmlKey, folderKey);
}

void FileManagerSharing::networkFileNoteRead(int fileKey, int folderKey, const std::string& note)
{
    if (auto tile = isShown(folderKey) ? screen.getLoadedFileWithKey(fileKey, folderKey) : nullptr)
        tile->setNote(note);
}

void FileManagerSharing::networkFileRewritten(const FileItem& file, int folderKey)
{
    if (auto tile = isShown(folderKey) ? screen.getLoadedFileWithKey(file.xmlKey, folderKey) : nullptr) {
        tile->setFileSize(file.fileSize.value_or(0));
        tile->setModifiedDate(file.modifiedDate);
        // Comes after the new size and date are set, so that the tile is placed by its new values.
        screen.keepInOrder(tile);
    }
    screen.createThumbnailForFileWithKey(file.xmlKey, folderKey);
}

void FileManagerSharing::networkFileRemoved(int fileKey, int folderKey)
{
    if (auto tile = isShown(folderKey) ? screen.getLoadedFileWithKey(fileKey, folderKey) : nullptr)
        removeTileFromOpenFolder(tile);
    // Done whether or not the folder is shown, because the folder's own picture may have to change
    // with its contents.
    screen.createThumbnailForFolderWithKey(folderKey, 0, 0, true);
}

void FileManagerSharing::networkFolderAdded(int folderKey, int parentKey)
{
    const bool shown = isShown(parentKey);
    if (shown) {
        // The folder must be in the catalogue before this report, because the tile is built from
        // its entry there. If it is missing, no tile is added, but the parent's thumbnail is still
        // renewed.
        if (const auto* element = library.catalogue().getFolderByKey(folderKey)) {
            auto tile = screen.makeSubFolderTile(*element, 0);
            tile->setKey(screen.keyForNewTile(*tile, 0));
            screen.filesView().insertItem(tile, true);
            screen.updateContentSizeOfItemsView(screen.filesView());
        }
    }
    screen.createThumbnailForFolderWithKey(parentKey, 4, 0, true);
    if (shown)
        screen.hideTapToAddButton();
}

void FileManagerSharing::networkFolderRemoved(int folderKey, int parentKey)
{
    // A folder the screen has open is closed first, so nothing shows what is gone.
    if (screen.folder() && screen.folder()->xmlKey() == folderKey)
        screen.closeFolder();
    // A folder found in the folders bar ends the work here. Otherwise its tile is looked for among
    // the parent's contents. Whether the parent is shown is asked only after closeFolder, which
    // can change the open folder.
    if (auto tile = tileWithKey<FMFolderView>(foldersBar(), folderKey)) {
        screen.foldersView().removeItem(tile, true);
        return;
    }
    if (auto tile = isShown(parentKey) ? tileWithKey<FMFolderView>(&screen.filesView(), folderKey) : nullptr)
        removeTileFromOpenFolder(tile);
    screen.createThumbnailForFolderWithKey(parentKey, 0, 0, true);
}

// Handles renames and moves alike, by which folder is open. Going from folder 5 to folder 8, the
// tile is removed if 5 is open and a new one is added if 8 is open. From 5 to 5 with 5 open, the
// existing tile is refilled. Without a file entry only the two folder thumbnails are renewed.
void FileManagerSharing::networkFileMoved(
    int oldKey, int sourceFolderKey, const std::optional<FileItem>& file, int destFolderKey)
{
    const bool destShown = isShown(destFolderKey);
    if (destShown)
        screen.hideTapToAddButton();
    if (file) {
        // Looked up by the old key, since the file's entry may carry a new one.
        auto tile = isShown(sourceFolderKey) ? screen.getLoadedFileWithKey(oldKey, sourceFolderKey) : nullptr;
        // One folder is open at a time, so a tile in the source and a shown destination mean that
        // both are the same folder.
        if (tile && destShown) {
            // A rename in the open folder: the tile keeps its place.
            tile->fill(*file);
            tile->setTitleBGColor(file->titleBGColor);
            screen.keepInOrder(tile);
        } else if (tile) {
            removeTileFromOpenFolder(tile);
        } else if (destShown) {
            auto added = screen.makeFileTile(*file);
            screen.setFileThumbnail(*added, *file, destFolderKey);
            added->setKey(screen.keyForNewTile(*added, 0));
            screen.filesView().insertItem(added, true);
            screen.updateContentSizeOfItemsView(screen.filesView());
        }
    }
    screen.createThumbnailForFolderWithKey(sourceFolderKey, 4, 0, true);
    screen.createThumbnailForFolderWithKey(destFolderKey, 4, 0, true);
}

void FileManagerSharing::networkFolderMoved(int folderKey, int sourceFolderKey, int destFolderKey,
    const std::optional<FolderItem>& folder, const std::string& newName)
{
    if (isShown(destFolderKey))
        screen.hideTapToAddButton();
    // Equal source and destination mean a rename, so the tile is changed in place. The other
    // branch removes the tile from the open source or builds one for the open destination.
    if (folder && sourceFolderKey == destFolderKey) {
        if (auto tile = screen.getLoadedFolderWithKey(folderKey)) {
            tile->setTitle(newName);
            tile->setTitleBGColor(folder->titleBGColor);
            screen.keepInOrder(tile);
        }
    } else if (folder) {
        if (auto tile = isShown(sourceFolderKey) ? tileWithKey<FMFolderView>(&screen.filesView(), folderKey) : nullptr)
            removeTileFromOpenFolder(tile);
        // Read from the catalogue under the same key, so the library must have made the move
        // before this report.
        if (const auto* element = library.catalogue().getFolderByKey(folderKey); element && isShown(destFolderKey)) {
            auto tile = screen.makeSubFolderTile(*element, 0);
            tile->setKey(screen.keyForNewTile(*tile, 0));
            screen.filesView().insertItem(tile, true);
            screen.updateContentSizeOfItemsView(screen.filesView());
            // A folder that brings a thumbnail along keeps it; one is made only if the path is
            // empty.
            if (tile->thumbnailPath().empty())
                screen.createThumbnailForFolderWithKey(folderKey, 4, 0, false);
        }
    }
    // The moved or renamed folder may itself be the open one, and its subfolders are then loaded
    // again.
    if (folder && screen.folder() && screen.folder()->xmlKey() == folderKey)
        screen.loadSubFolders(screen.folder());
    screen.createThumbnailForFolderWithKey(sourceFolderKey, 4, 0, true);
    screen.createThumbnailForFolderWithKey(destFolderKey, 4, 0, true);
}

void FileManagerViewController::startServer()
{
    sharing->startServer();
}

void FileManagerViewController::stopServer()
{
    sharing->stopServer();
}

// May be called before the sharing side exists, as fileServer() may. The calls that start or stop
// the server need it to be there.
void FileManagerViewController::fileOrDirChanged()
{
    if (sharing)
        sharing->fileOrDirChanged();
}

// Passes one changed setting to each part that may care. Sharing ignores names it does not know,
// so the name goes on without a filter.
void FileManagerViewController::settingChanged(const std::string& name, const kit::Value& customData)
{
    if (name == "showPathExtensions")
        showPathExtensionsChanged();
    static constexpr std::array kTutorials { "connectToMacTutorial", "connectToWindowsTutorial",
        "introductionTutorial" };
    // The position in the array is the number passed on: "introductionTutorial" gives 2.
    // Reordering the names would open the wrong tutorial.
    if (const auto* found = std::find(kTutorials.begin(), kTutorials.end(), name); found != kTutorials.end())
        showConnectionTutorial(static_cast<int>(found - kTutorials.begin()));
    sharing->settingChanged(name);
    const auto* data = customData.dictionary();
    // Custom data that is not a dictionary reaches the synchroniser as no data at all.
    cloudSynchroniser().settingChanged(name, data ? std::optional(*data) : std::nullopt);
    cloudLoginSide().settingChanged(name);
}

FileServer* FileManagerViewController::fileServer() const
{
    return sharing ? sharing->fileServer() : nullptr;
}

void FileManagerViewController::onToolbarCopyIndicator(kit::Button& button)
{
    sharing->onToolbarCopyIndicator(button);
}
