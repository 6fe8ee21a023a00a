/*
 * Hands the screen's file and folder operations to `library` and keeps the screen's own state in
 * step with them. Documents added or deleted one at a time change `storageTotal`, and a moved
 * file's tile takes over the record that the library has worked on. Copies and folder operations
 * return the library's result as it is. The last functions turn a failure into a message for the
 * user.
 */
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/foundation/PopupResources.h"
#include "kit/foundation/Text.h"

#include <algorithm>
#include <filesystem>

namespace {

std::optional<std::uintmax_t> sizeOfFile(const std::string& path)
{
    // With an error_code file_size reports a missing file here instead of throwing, and the
    // callers then leave the total as it is.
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
    // The total is unsigned, so it is clamped: removing 150 bytes from a total of 100 gives 0
    // instead of wrapping round to a huge number.
    storageTotal -= std::min(storageTotal, bytes);
}

bool FileManagerViewController::deleteFileWithKey(int fileKey, int folderKey)
{
    // The size has to be read before the library deletes the file. A key that leads to no path or
    // no readable size takes nothing off the total, but the deletion is still asked for.
    const auto file = library->store().paths().getFileFromXMLWithKey(fileKey, folderKey);
    const auto path = file ? library->store().paths().getFullPathOfFile(*file, folderKey) : std::nullopt;
    if (const auto size = path ? sizeOfFile(*path) : std::nullopt)
        documentBytesRemoved(*size);
    return library->deleteFileWithKey(fileKey, folderKey);
}

bool FileManagerViewController::deleteFolderWithKey(int folderKey)
{
    return library->deleteFolderWithKey(folderKey);
}

bool FileManagerViewController::moveFile(FMFileView& file, const FolderItem& fromFolder, const FolderItem& toFolder)
{
    // The library works on a copy, so a refused move leaves the tile's record untouched.
    FileItem item = file.record();
    if (!library->moveFile(item, fromFolder, toFolder))
        return false;
    file.fill(item);
    return true;
}

bool FileManagerViewController::moveFile(FMFileView& file, const FolderItem& toFolder)
{
    // The open folder is taken as the source; with none open the move fails.
    const auto fromFolder = openFolder ? std::optional(openFolder->record()) : std::nullopt;
    return fromFolder && moveFile(file, *fromFolder, toFolder);
}

int FileManagerViewController::copyFile(int fileKey, int fromFolderKey, int toFolderKey, bool ignoreSpaceLimitations)
{
    return library->copyFile(fileKey, fromFolderKey, toFolderKey, ignoreSpaceLimitations);
}

int FileManagerViewController::copyFolder(int folderKey, int toFolderKey, bool ignoreSpaceLimitations)
{
    return library->copyFolder(folderKey, toFolderKey, ignoreSpaceLimitations);
}

int FileManagerViewController::duplicateSubFolder(const FolderItem& folder)
{
    return library->copyFolder(folder.xmlKey, openFolderKey(), false);
}

std::optional<std::string> FileManagerViewController::moveSubFolder(
    const FolderItem& folder, const FolderItem& toFolder)
{
    return library->moveSubFolder(folder, toFolder);
}

std::optional<std::string> FileManagerViewController::moveSubFolder(
    const FolderItem& folder, const std::optional<FolderItem>& toFolder, int atFolderIndex)
{
    return library->moveSubFolder(folder, toFolder, atFolderIndex);
}

void FileManagerViewController::pasteFromClipboardToFolder(int folderKey)
{
    // The lambda refers to `folderKey` by reference, so it must run before whilePasting returns.
    tiles->whilePasting([&] { library->pasteFromClipboardToFolder(folderKey); });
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
