// Catalogue keys turned into item records: the tile on screen when there is one, else the catalogue.
#include "app/filemanager/screen/FileManagerViewController.h"

#include "app/library/CatalogueElement.h"
#include "kit/foundation/Dispatch.h"

std::shared_ptr<const CatalogueTree> FileManagerViewController::catalogueSnapshot()
{
    // The copy is taken where the live tree lives: copying it while the main thread changes it
    // would read a tree being rebuilt. A main loop that has ended (the process is going) drops the
    // question unanswered: an empty catalogue answers instead, in which every lookup finds nothing.
    std::shared_ptr<const CatalogueTree> snapshot;
    kit::dispatchMainSync([&] { snapshot = library->catalogue().snapshot(); });
    if (!snapshot)
        snapshot = std::make_shared<const CatalogueTree>(std::make_unique<CatalogueElement>("XML"));
    return snapshot;
}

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
    if (!kit::isMainThread()) {
        const auto snapshot = catalogueSnapshot();
        return StorePaths(library->store().folders(), *snapshot).getFolderFromXMLWithKey(key);
    }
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
    if (!kit::isMainThread()) {
        const auto snapshot = catalogueSnapshot();
        return StorePaths(library->store().folders(), *snapshot).getFileFromXMLWithKey(fileKey, folderKey);
    }
    if (auto tile = getLoadedFileWithKey(fileKey, folderKey))
        return tile->record();
    return library->store().paths().getFileFromXMLWithKey(fileKey, folderKey);
}

std::optional<kit::Image> FileManagerViewController::getThumbanilForFile(int fileKey, int folderKey)
{
    const auto file = getFileWithKey(fileKey, folderKey);
    if (!file)
        return std::nullopt;
    std::optional<std::string> path;
    if (kit::isMainThread()) {
        path = library->store().paths().getFullThumbnailPathOfFile(*file, folderKey);
    } else {
        const auto snapshot = catalogueSnapshot();
        path = StorePaths(library->store().folders(), *snapshot).getFullThumbnailPathOfFile(*file, folderKey);
    }
    if (!path || file->thumbnailPath.empty())
        return std::nullopt;
    auto image = kit::Image::decodeFile(*path);
    if (!image)
        return std::nullopt;
    const double scale = library->store().folders().retinaDisplay() ? 2 : 1;
    return image->withScaleAndOrientation(scale, image->orientation());
}
