// What computers change, applied on the main thread to the catalogue, the disk and the panes.
#include "app/filemanager/screen/FileManagerSharing.h"

#include "app/filemanager/screen/FileManagerCloudLogin.h"
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/filemanager/cloud/CloudSynchroniser.h"
#include "app/foundation/FMSDCont.h"
#include "kit/foundation/DateFormatter.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"

#include <algorithm>
#include <array>
#include <filesystem>

namespace {

FMSDCont& sd()
{
    return FMSDCont::shared();
}

std::string newFileKey(int folderKey, int fileKey)
{
    return "folder" + std::to_string(folderKey) + ",file" + std::to_string(fileKey);
}

std::string nowText()
{
    kit::DateFormatter formatter;
    formatter.setDateFormat("yyyy-MM-dd HH:mm");
    return formatter.stringFromDate(kit::Date::now());
}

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

int FileManagerSharing::folderOrLocalRoot(int folderKey) const
{
    return folderKey == 0 ? screen.getXMLTree().getLocalRootKey() : folderKey;
}

bool FileManagerSharing::isShown(int folderKey) const
{
    return screen.openFolder && screen.filesPane && screen.openFolder->xmlKey() == folderKey;
}

void FileManagerSharing::saveCatalogue()
{
    static_cast<void>(screen.saveXmlFile());
}

void FileManagerSharing::fileServerCreateFileStart(CreateFile& request)
{
    auto& xml = screen.getXMLTree();
    const int folderKey = folderOrLocalRoot(request.folderKey);
    const auto systemName = xml.getAvailableFileNameInsideFolder(folderKey, request.name);
    if (!systemName)
        return;
    const std::string modified = nowText();
    const std::string title = kit::deletingPathExtension(request.name);
    // The first new file goes to the top; while one is still arriving the next goes there too.
    const int index = std::max(0, static_cast<int>(newFiles.size()) - 1);
    CatalogueFileFields fields { title, 0, *systemName, modified, 0, "", "", sd().fmThumbnailCurlAngle() };
    const int key = xml.insertFileToFolder(folderKey, fields, index);
    if (key < 1)
        return;
    if (isShown(folderKey)) {
        FileItem item { key, title, 0, *systemName, modified, std::uint64_t { 0 }, "", "", fields.curlAngle };
        auto tile = screen.makeFileTile(item);
        tile->setImage(sd().imageNamedCached("fm_frameCopy.png"));
        // In a sorted pane the new document goes where the order puts it.
        tile->setKey(screen.sortOrder != 0 ? screen.getSortedItemPosition(*tile) : index);
        screen.filesPane->insertItem(tile, true);
        tile->setIsCopying(true);
        screen.updateContentSizeOfItemsView(*screen.filesPane);
        screen.hideTapToAddButton();
    }
    newFiles.insert(newFileKey(folderKey, key));
    request.systemName = *systemName;
    request.resultKey = key;
}

void FileManagerSharing::fileServerCreateFileComplete(const FileInFolder& request)
{
    const int folderKey = folderOrLocalRoot(request.folderKey);
    auto tile = isShown(folderKey) ? screen.getLoadedFileWithKey(request.fileKey, folderKey) : nullptr;
    auto item = tile ? std::optional(tile->record()) : screen.getFileWithKey(request.fileKey, folderKey);
    newFiles.erase(newFileKey(folderKey, request.fileKey));
    if (!item)
        return;
    const auto fullPath = screen.library->store().paths().getFullPathOfFile(*item, folderKey);
    std::error_code error;
    const auto size = fullPath ? std::filesystem::file_size(*fullPath, error) : 0;
    item->fileSize = error ? 0 : size;
    if (auto owner = screen.delegate.lock(); owner && fullPath) {
        if (auto note = owner->getNoteFromFile(*fullPath))
            item->note = *note;
    }
    if (tile) {
        tile->setIsCopying(false);
        tile->setFileSize(*item->fileSize);
        tile->setNote(item->note);
        if (!tile->needsThumbnail())
            tile->setImage(FMFileView::getThumbnailImageForFileType(tile->fileType()));
    }
    // The thumbnail worker renders the document and updates the tile on the main thread.
    if (!tile || tile->needsThumbnail())
        screen.createThumbnailForFileWithKey(request.fileKey, folderKey);
    static_cast<void>(screen.getXMLTree().updateFileWithKey(request.fileKey, folderKey, CatalogueFileFields::of(*item)));
    saveCatalogue();
}

void FileManagerSharing::fileServerUpdateThumbnailForFile(int fileKey, int folderKey)
{
    std::weak_ptr<FileManagerSharing> weakSelf = shared_from_this();
    kit::dispatchMain([weakSelf, fileKey, folderKey] {
        if (auto self = weakSelf.lock())
            self->screen.createThumbnailForFileWithKey(fileKey, self->folderOrLocalRoot(folderKey));
    });
}

void FileManagerSharing::fileServerRemoveFile(const FileInFolder& request)
{
    const int folderKey = folderOrLocalRoot(request.folderKey);
    if (auto tile = isShown(folderKey) ? screen.getLoadedFileWithKey(request.fileKey, folderKey) : nullptr)
        screen.filesPane->deleteItem(tile); // exactly as a delete made on the device
    else
        screen.deleteFileWithKey(request.fileKey, folderKey);
    newFiles.erase(newFileKey(folderKey, request.fileKey));
    screen.createThumbnailForFolderWithKey(folderKey, 0, 0, true);
    saveCatalogue();
}

void FileManagerSharing::fileServerCreateFolderStart(CreateFolder& request)
{
    auto& xml = screen.getXMLTree();
    const int parentKey = folderOrLocalRoot(request.folderKey);
    const auto title = xml.getAvailableFolderNameInsideFolder(parentKey, kit::lastPathComponent(request.name));
    if (!title)
        return;
    CatalogueFolderFields fields { *title, 0, "", sd().iCloud(), "", 0, 0 };
    const int key = xml.insertFolderToFolder(parentKey, fields, 0);
    const auto path = xml.getFolderPath(key);
    if (key < 1 || !path)
        return;
    auto& files = screen.library->store().fileManager();
    static_cast<void>(files.createDirectory(kit::format("Documents/%@", *path), fields.iCloud));
    static_cast<void>(files.createDirectory(kit::format("Thumbnails/%@", *path), fields.iCloud));
    const bool shown = isShown(parentKey);
    if (shown) {
        if (const auto* element = xml.getFolderByKey(key)) {
            auto tile = screen.makeSubFolderTile(*element, 0);
            tile->setKey(0);
            screen.filesPane->insertItem(tile, true);
            screen.updateContentSizeOfItemsView(*screen.filesPane);
        }
    }
    saveCatalogue();
    screen.createThumbnailForFolderWithKey(parentKey, 4, 0, true);
    if (shown)
        screen.hideTapToAddButton();
    request.title = *title;
    request.returnKey = key;
}

void FileManagerSharing::fileServerRemoveFolderOnMain(int folderKey)
{
    auto& xml = screen.getXMLTree();
    const auto* element = xml.getFolderByKey(folderKey);
    if (!element || !element->parent() || element->parent()->name() != "Folder")
        return; // unknown, or a root, which a computer never removes
    const int parentKey = xml.getParentKey(folderKey);
    if (auto tile = tileWithKey<FMFolderView>(screen.foldersBar.get(), folderKey)) {
        screen.foldersBar->deleteItem(tile);
        saveCatalogue();
        return;
    }
    if (auto tile = tileWithKey<FMFolderView>(screen.filesPane.get(), folderKey))
        screen.filesPane->deleteItem(tile);
    else
        screen.deleteFolderWithKey(folderKey);
    screen.createThumbnailForFolderWithKey(parentKey, 0, 0, true);
    saveCatalogue();
}

void FileManagerSharing::fileServerMoveFile(MoveFile& request)
{
    auto& xml = screen.getXMLTree();
    auto& files = screen.library->store().fileManager();
    const int source = folderOrLocalRoot(request.sourceFolderKey);
    const int dest = folderOrLocalRoot(request.destFolderKey);
    const bool sourceShown = isShown(source);
    const bool destShown = isShown(dest);
    if (destShown)
        screen.hideTapToAddButton();
    const auto* element = xml.getFileByKey(request.itemKey, source);
    auto item = element ? getFileFromXMLElement(*element) : std::nullopt;
    if (item) {
        xml.removeFileWithKey(request.itemKey, source);
        if (!item->thumbnailPath.empty()) {
            const std::string thumbnail = xml.getThumbnailFileName(dest);
            const auto from = xml.getFullPath("Thumbnails", source, item->thumbnailPath);
            const auto to = xml.getFullPath("Thumbnails", dest, thumbnail);
            if (from && to && files.moveThumbnail(*from, sd().iCloud(), *to, sd().iCloud()))
                item->thumbnailPath = thumbnail;
        }
        item->title = kit::deletingPathExtension(request.newFileName);
        item->filePath = request.newFileName;
        item->xmlKey = xml.insertFileToFolder(dest, CatalogueFileFields::of(*item), 0);
        request.returnKey = item->xmlKey;
        auto tile = sourceShown ? screen.getLoadedFileWithKey(request.itemKey, source) : nullptr;
        if (tile && destShown) {
            // A rename in the open folder: the tile keeps its place.
            tile->fill(*item);
            tile->setTitleBGColor(item->titleBGColor);
        } else if (tile) {
            screen.filesPane->removeItem(tile, true);
            if (screen.filesPane->items().empty())
                screen.showTapToAddButton();
            screen.filesPane->layoutItemsIfNeeded(true);
        } else if (destShown) {
            auto added = screen.makeFileTile(*item);
            screen.setFileThumbnail(*added, *item, dest);
            added->setKey(0);
            screen.filesPane->insertItem(added, true);
            screen.updateContentSizeOfItemsView(*screen.filesPane);
        }
    }
    screen.createThumbnailForFolderWithKey(source, 4, 0, true);
    screen.createThumbnailForFolderWithKey(dest, 4, 0, true);
    saveCatalogue();
    if (item && newFiles.erase(newFileKey(source, request.itemKey)) > 0)
        newFiles.insert(newFileKey(dest, request.returnKey));
}

void FileManagerSharing::fileServerMoveFolder(const MoveFolder& request)
{
    auto& xml = screen.getXMLTree();
    auto& files = screen.library->store().fileManager();
    const int source = folderOrLocalRoot(request.sourceFolderKey);
    const int dest = folderOrLocalRoot(request.destFolderKey);
    if (isShown(dest))
        screen.hideTapToAddButton();
    const auto paths = screen.library->store().paths();
    auto item = paths.getFolderFromXMLWithKey(request.folderKey);
    const auto oldThumbnailFolder = paths.getFullFolderThumbnailPathWithKey(request.folderKey);
    const auto oldThumbnail = item && !item->thumbnailPath.empty()
        ? xml.getFullPath("Thumbnails", source, item->thumbnailPath)
        : std::nullopt;
    if (!item) {
        screen.createThumbnailForFolderWithKey(source, 4, 0, true);
        screen.createThumbnailForFolderWithKey(dest, 4, 0, true);
        saveCatalogue();
        return;
    }
    const bool moved = source != dest;
    if (moved)
        xml.moveFolder(request.folderKey, dest, 0, request.newFolderName);
    CatalogueFolderFields fields { request.newFolderName, item->titleBGColor, item->thumbnailPath, item->isCloud,
        item->password, item->passwordType, item->permissions };
    if (moved && oldThumbnail) {
        // The folder's picture follows it into the destination's thumbnail folder.
        const std::string thumbnail = xml.getThumbnailFileName(dest);
        if (const auto to = xml.getFullPath("Thumbnails", dest, thumbnail);
            to && files.moveThumbnail(*oldThumbnail, sd().iCloud(), *to, sd().iCloud()))
            fields.thumbnail = thumbnail;
    }
    xml.updateFolderWithKey(request.folderKey, fields);
    // The computer moves the documents directory; the thumbnails directory is ours to move.
    if (const auto newThumbnailFolder = paths.getFullFolderThumbnailPathWithKey(request.folderKey);
        oldThumbnailFolder && newThumbnailFolder && *oldThumbnailFolder != *newThumbnailFolder) {
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(*newThumbnailFolder).parent_path(), error);
        std::filesystem::rename(*oldThumbnailFolder, *newThumbnailFolder, error);
        if (error)
            kit::logError("Sharing: folder thumbnails not moved: " + error.message());
    }
    if (!moved) {
        if (auto tile = screen.getLoadedFolderWithKey(request.folderKey)) {
            tile->setTitle(request.newFolderName);
            tile->setTitleBGColor(item->titleBGColor);
        }
    } else {
        if (auto tile
            = isShown(source) ? tileWithKey<FMFolderView>(screen.filesPane.get(), request.folderKey) : nullptr) {
            screen.filesPane->removeItem(tile, true);
            screen.filesPane->layoutItemsIfNeeded(true);
            if (screen.filesPane->items().empty())
                screen.showTapToAddButton();
        }
        if (const auto* element = xml.getFolderByKey(request.folderKey); element && isShown(dest)) {
            auto tile = screen.makeSubFolderTile(*element, 0);
            tile->setKey(0);
            screen.filesPane->insertItem(tile, true);
            screen.updateContentSizeOfItemsView(*screen.filesPane);
            if (tile->thumbnailPath().empty())
                screen.createThumbnailForFolderWithKey(request.folderKey, 4, 0, false);
        }
    }
    if (screen.openFolder && screen.openFolder->xmlKey() == request.folderKey)
        screen.loadSubFolders(screen.openFolder);
    screen.createThumbnailForFolderWithKey(source, 4, 0, true);
    screen.createThumbnailForFolderWithKey(dest, 4, 0, true);
    saveCatalogue();
}

void FileManagerViewController::startServer()
{
    sharing->startServer();
}

void FileManagerViewController::stopServer()
{
    sharing->stopServer();
}

void FileManagerViewController::fileOrDirChanged()
{
    if (sharing)
        sharing->fileOrDirChanged();
}

void FileManagerViewController::settingChanged(const std::string& name, const kit::Value& customData)
{
    if (name == "showPathExtensions")
        showPathExtensionsChanged();
    static constexpr std::array kTutorials { "connectToMacTutorial", "connectToWindowsTutorial", "introductionTutorial" };
    if (const auto* found = std::find(kTutorials.begin(), kTutorials.end(), name); found != kTutorials.end())
        showConnectionTutorial(static_cast<int>(found - kTutorials.begin()));
    sharing->settingChanged(name);
    const auto* data = customData.dictionary();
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
