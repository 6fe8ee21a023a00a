#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/foundation/PopupResources.h"
#include "kit/foundation/Text.h"

#include <algorithm>
#include <filesystem>

StoreOperations& FileManagerViewController::storeOperations()
{
    library->operations().setOpenFolderKey(openFolder ? static_cast<int>(openFolder->xmlKey()) : 0);
    return library->operations();
}

namespace {

std::optional<std::uintmax_t> sizeOfFile(const std::string& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? std::nullopt : std::optional(size);
}

} // namespace

void FileManagerViewController::fileAddedToDocumentsFolder(const std::string& path)
{
    if (const auto size = sizeOfFile(path))
        storageTotal += *size;
}

void FileManagerViewController::documentBytesRemoved(std::uint64_t bytes)
{
    storageTotal -= std::min(storageTotal, bytes);
}

bool FileManagerViewController::deleteFileWithKey(int fileKey, int folderKey)
{
    const auto file = library->store().paths().getFileFromXMLWithKey(fileKey, folderKey);
    const auto path = file ? library->store().paths().getFullPathOfFile(*file, folderKey) : std::nullopt;
    if (const auto size = path ? sizeOfFile(*path) : std::nullopt)
        documentBytesRemoved(*size);
    return storeOperations().deleteFileWithKey(fileKey, folderKey);
}

bool FileManagerViewController::deleteFolderWithKey(int folderKey)
{
    return storeOperations().deleteFolderWithKey(folderKey);
}

bool FileManagerViewController::moveFile(FMFileView& file, const FolderItem& fromFolder, const FolderItem& toFolder)
{
    FileItem item = file.record();
    if (!storeOperations().moveFile(item, fromFolder, toFolder))
        return false;
    file.fill(item);
    return true;
}

bool FileManagerViewController::moveFile(FMFileView& file, const FolderItem& toFolder)
{
    const auto fromFolder = openFolder ? std::optional(openFolder->record()) : std::nullopt;
    return fromFolder && moveFile(file, *fromFolder, toFolder);
}

int FileManagerViewController::copyFile(int fileKey, int fromFolderKey, int toFolderKey, bool ignoreSpaceLimitations)
{
    return storeOperations().copyFile(fileKey, fromFolderKey, toFolderKey, ignoreSpaceLimitations);
}

int FileManagerViewController::copyFolder(int folderKey, int toFolderKey, bool ignoreSpaceLimitations)
{
    return storeOperations().copyFolder(folderKey, toFolderKey, ignoreSpaceLimitations);
}

int FileManagerViewController::duplicateSubFolder(const FolderItem& folder)
{
    return storeOperations().duplicateSubFolder(folder);
}

std::optional<std::string> FileManagerViewController::moveSubFolder(
    const FolderItem& folder, const FolderItem& toFolder)
{
    return storeOperations().moveSubFolder(folder, toFolder);
}

std::optional<std::string> FileManagerViewController::moveSubFolder(
    const FolderItem& folder, const std::optional<FolderItem>& toFolder, int atFolderIndex)
{
    return storeOperations().moveSubFolder(folder, toFolder, atFolderIndex);
}

void FileManagerViewController::pasteFromClipboardToFolder(int folderKey)
{
    pasting = true;
    storeOperations().pasteFromClipboardToFolder(folderKey);
    pasting = false;
}

void FileManagerViewController::operationFailed(const std::string& title)
{
    tellUserText(kit::format(popup_resources::text("_DLG_OPERATION_FAILED_"), title));
}

void FileManagerViewController::unableToPaste(const std::string& title)
{
    tellUserText(kit::format(popup_resources::text("_DLG_UNABLE_TO_PASTE_"), title));
}

void FileManagerViewController::catalogueNotSaved()
{
    tellUser("_DLG_CATALOGUE_NOT_SAVED_");
}

void FileManagerViewController::fileAdded(int fileKey, int folderKey, int sourceKey, int sourceFolderKey)
{
    if (!openFolder || openFolder->xmlKey() != folderKey || !filesPane)
        return;
    const auto item = library->store().paths().getFileFromXMLWithKey(fileKey, folderKey);
    if (!item)
        return;
    // A duplicate goes right after its source; anything else first.
    const auto source = sourceFolderKey == folderKey ? getLoadedFileWithKey(sourceKey, folderKey) : nullptr;
    auto tile = makeFileTile(*item);
    tile->setKey(source ? source->key() + 1 : 0);
    setFileThumbnail(*tile, *item, folderKey);
    filesPane->insertItem(tile, true);
    updateContentSizeOfItemsView(*filesPane);
}

void FileManagerViewController::folderAdded(int folderKey, int sourceKey)
{
    auto& tree = library->catalogue();
    const auto* element = tree.getFolderByKey(folderKey);
    if (!openFolder || !filesPane || !element || tree.getParentKey(folderKey) != openFolder->xmlKey())
        return;
    std::shared_ptr<ZEBItemView> source;
    for (const auto& item : filesPane->items())
        if (std::dynamic_pointer_cast<FMFolderView>(item) && item->xmlKey() == sourceKey)
            source = item;
    auto tile = makeSubFolderTile(*element, 0);
    tile->setKey(source ? source->key() + 1 : 0);
    filesPane->insertItem(tile, true);
    updateContentSizeOfItemsView(*filesPane);
}

void FileManagerViewController::fileRemoved(int fileKey, int folderKey)
{
    // Elsewhere the pane that asked for the delete takes the tile out itself.
    if (!pasting)
        return;
    if (auto tile = getLoadedFileWithKey(fileKey, folderKey))
        filesPane->removeItem(tile, true);
}

void FileManagerViewController::folderRemoved(int folderKey)
{
    if (!pasting)
        return;
    for (auto* pane : { filesPane.get(), foldersBar.get() }) {
        if (!pane)
            continue;
        std::shared_ptr<ZEBItemView> tile;
        for (const auto& item : pane->items())
            if (std::dynamic_pointer_cast<FMFolderView>(item) && item->xmlKey() == folderKey)
                tile = item;
        if (tile)
            pane->removeItem(tile, true);
    }
}

void FileManagerViewController::folderThumbnailCleared(int folderKey)
{
    if (auto tile = getLoadedFolderWithKey(folderKey))
        tile->setThumbnailPath("");
}

void FileManagerViewController::thumbnailNeededForFolder(int folderKey)
{
    createThumbnailForFolderWithKey(folderKey, 4, 3, true);
}
