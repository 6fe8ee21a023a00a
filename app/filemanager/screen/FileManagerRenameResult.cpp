// Carrying out the rename panel's result: a document's or a folder's new name on disk and in the
// catalogue, its colour tag and a folder's passcode.
#include "app/filemanager/screen/FileManagerRename.h"

#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/foundation/FMSDCont.h"
#include "app/library/DocumentLibrary.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"

#include <filesystem>

namespace {

FMSDCont& sd()
{
    return FMSDCont::shared();
}

// The tile shows the record's name, colour and passcode again.
void restoreFolderTile(FMFolderView& folder, const FolderItem& before)
{
    folder.setTitle(before.title);
    folder.setTitleBGColor(before.titleBGColor);
    folder.setPassword(before.password);
    folder.setPasswordType(before.passwordType);
}

} // namespace

std::string FileManagerRename::usableName(const std::string& typed, const std::string& current)
{
    return typed.find_first_not_of(" \t\r\n.") == std::string::npos ? current : typed;
}

void FileManagerRename::fmRenameItemViewDidRenameItem(FMRenameItemView&, ZEBItemView& item, const std::string& name,
    int color, const std::optional<std::string>& password, std::int64_t passwordType)
{
    const std::string wanted = usableName(name, item.title());
    if (color != item.titleBGColor())
        sd().tEvent("fileManager", "itemColorTagChanged", kit::format("%d", color));
    if (auto* file = dynamic_cast<FMFileView*>(&item)) {
        const FileItem before = file->record();
        file->setTitleBGColor(color);
        renameDocument(*file, wanted, before);
    } else if (auto* folder = dynamic_cast<FMFolderView*>(&item)) {
        const FolderItem before = folder->record();
        folder->setTitleBGColor(color);
        folder->setPassword(password.value_or(""));
        folder->setPasswordType(passwordType);
        renameFolder(*folder, wanted, before);
    }
}

void FileManagerRename::renameDocument(FMFileView& file, const std::string& name, const FileItem& before)
{
    // The part after the last point of the typed name is dropped: the disk name keeps its extension.
    const std::string title = usableName(kit::deletingPathExtension(name), before.title);
    bool renamed = false;
    if (title != before.title) {
        sd().tEvent("fileManager", "fileRenamed", "");
        if (!screen.renameOpenedFile(file, title)) {
            file.fill(before);
            screen.itemsViewLayoutItem(screen.filesView(), file);
            screen.operationFailed(before.title);
            return;
        }
        renamed = true;
    }
    const std::string newName = file.filePath();
    // The entry keeps its date; a refused update or write puts the tile back as it was.
    const bool stored = screen.storeCatalogueEntry(file, before, false);
    if (!stored && renamed)
        static_cast<void>(screen.moveInOpenFolder(newName, before.filePath));
    screen.itemsViewLayoutItem(screen.filesView(), file);
    if (!stored)
        return;
    screen.dropOpenFolderThumbnail();
    screen.fileOrDirChanged();
}

bool FileManagerRename::moveFolderDirectories(const std::string& oldPath, const std::string& newPath)
{
    auto& store = library.store();
    auto& files = store.fileManager();
    const bool cloud = store.folders().iCloud();
    const auto exists = [&](const std::string& relative) {
        const auto absolute = store.folders().resolve(cloud, relative);
        std::error_code error;
        return absolute && std::filesystem::exists(std::filesystem::symlink_status(*absolute, error));
    };
    // A directory that is not there has nothing to move; one that is there must move.
    const std::string thumbnails = "Thumbnails/" + oldPath;
    const std::string movedThumbnails = "Thumbnails/" + newPath;
    const bool thumbnailsThere = exists(thumbnails);
    if (thumbnailsThere && !files.moveFolder(thumbnails, cloud, movedThumbnails, cloud))
        return false;
    const std::string documents = "Documents/" + oldPath;
    if (!exists(documents) || files.moveFolder(documents, cloud, "Documents/" + newPath, cloud))
        return true;
    if (thumbnailsThere && !files.moveFolder(movedThumbnails, cloud, thumbnails, cloud))
        kit::logError(kit::format("File manager: %@ could not be moved back to %@", movedThumbnails, thumbnails));
    return false;
}

void FileManagerRename::renameFolder(FMFolderView& folder, const std::string& name, const FolderItem& before)
{
    auto& catalogue = library.catalogue();
    const int key = before.xmlKey;
    const int parentKey = catalogue.getParentKey(key);
    const auto oldPath = catalogue.getFolderPath(key);
    const auto parentPath = catalogue.getFolderPath(parentKey);
    std::optional<std::string> title = before.title;
    // A root keeps its title: the screen and the cloud know the roots by it.
    if (name != before.title && !before.isRoot)
        title = catalogue.getAvailableFolderNameInsideFolder(parentKey, name);
    const std::string newPath = !title || !parentPath ? std::string()
        : parentPath->empty()                         ? *title
                                                      : *parentPath + "/" + *title;
    const bool moving = oldPath && newPath != *oldPath;
    if (!title || !oldPath || !parentPath || (moving && !moveFolderDirectories(*oldPath, newPath))) {
        restoreFolderTile(folder, before);
        screen.operationFailed(before.title);
        return;
    }
    folder.setTitle(*title);
    if (!catalogue.updateFolderWithKey(key, CatalogueFolderFields::of(folder.record()))) {
        if (moving)
            static_cast<void>(moveFolderDirectories(newPath, *oldPath));
        restoreFolderTile(folder, before);
        screen.operationFailed(before.title);
        return;
    }
    if (!screen.saveXmlFile()) {
        // Told by the write; the catalogue and the disk go back to what "Files.xml" still holds.
        static_cast<void>(catalogue.updateFolderWithKey(key, CatalogueFolderFields::of(before)));
        if (moving)
            static_cast<void>(moveFolderDirectories(newPath, *oldPath));
        restoreFolderTile(folder, before);
        return;
    }
    if (moving)
        sd().tEvent("fileManager", "folderRenamed", "");
    folder.updateIcon();
    if (folder.isSubfolder())
        screen.itemsViewLayoutItem(screen.filesView(), folder);
    if (screen.getDisplayType() == 0 && screen.isLoggedInToKoofr()) {
        std::weak_ptr<FileManagerRename> weakSelf = shared_from_this();
        auto shown = std::static_pointer_cast<ZEBItemView>(folder.shared_from_this());
        kit::dispatchAfter(kShareHintDelay, [weakSelf, shown] {
            if (const auto self = weakSelf.lock())
                self->screen.showShareHintForFile(shown);
        });
    }
    screen.dropOpenFolderThumbnail();
    screen.fileOrDirChanged();
}
