// Catalogue keys turned into item records: the tile on screen when there is one, else the catalogue.
// The records come from the live catalogue, which lives on the library's thread (main): work on
// another thread posts its question there and gets the record posted back.
#include "app/filemanager/screen/FileManagerViewController.h"

#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"

std::shared_ptr<FMFolderView> FileManagerViewController::getLoadedFolderWithKey(int key)
{
    if (!kit::isMainThread())
        return nullptr;
    if (openFolder && openFolder->xmlKey() == key)
        return openFolder;
    // The folders bar first, then the folder tiles (never the documents) of the file pane.
    const auto folderTile = [key](const ItemViews& items) -> std::shared_ptr<FMFolderView> {
        for (const auto& item : items)
            if (auto tile = std::dynamic_pointer_cast<FMFolderView>(item); tile && tile->xmlKey() == key)
                return tile;
        return nullptr;
    };
    if (foldersBar)
        if (auto tile = folderTile(foldersBar->items()))
            return tile;
    return filesPane ? folderTile(filesPane->items()) : nullptr;
}

std::optional<FolderItem> FileManagerViewController::getFolderWithKey(int key)
{
    KIT_ASSERT(kit::isMainThread());
    if (auto tile = getLoadedFolderWithKey(key))
        return tile->record();
    return library->store().paths().getFolderFromXMLWithKey(key);
}

std::shared_ptr<FMFileView> FileManagerViewController::getLoadedFileWithKey(int fileKey, int folderKey)
{
    if (!kit::isMainThread() || !openFolder || openFolder->xmlKey() != folderKey || !filesPane)
        return nullptr;
    for (const auto& item : filesPane->items())
        if (auto tile = std::dynamic_pointer_cast<FMFileView>(item); tile && tile->xmlKey() == fileKey)
            return tile;
    return nullptr;
}

std::optional<FileItem> FileManagerViewController::getFileWithKey(int fileKey, int folderKey)
{
    KIT_ASSERT(kit::isMainThread());
    if (auto tile = getLoadedFileWithKey(fileKey, folderKey))
        return tile->record();
    return library->store().paths().getFileFromXMLWithKey(fileKey, folderKey);
}

std::optional<kit::Image> FileManagerViewController::getThumbanilForFile(int fileKey, int folderKey)
{
    const auto file = getFileWithKey(fileKey, folderKey);
    if (!file)
        return std::nullopt;
    const auto path = library->store().paths().getFullThumbnailPathOfFile(*file, folderKey);
    if (!path || file->thumbnailPath.empty())
        return std::nullopt;
    auto image = kit::Image::decodeFile(*path);
    if (!image)
        return std::nullopt;
    const double scale = library->store().folders().retinaDisplay() ? 2 : 1;
    return image->withScaleAndOrientation(scale, image->orientation());
}
