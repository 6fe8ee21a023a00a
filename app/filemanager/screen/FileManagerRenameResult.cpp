// Carrying out the rename panel's result: a document's or a folder's new name on disk and in the
// catalogue, its colour tag and a folder's passcode.
#include "app/filemanager/screen/FileManagerRename.h"

#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/foundation/FMSDCont.h"
#include "app/foundation/PopupResources.h"
#include "app/library/DocumentLibrary.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"

namespace {

using fm_services::sd;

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

void FileManagerRename::fmRenameItemViewDidRenameItem(FMRenameItemView& panel, ZEBItemView& item,
    const std::string& name, int color, const std::optional<std::string>& password, std::int64_t passwordType)
{
    // A new folder left without a name takes the name its empty field showed, "Untitled"; a rename
    // left empty keeps the name the item had.
    const std::string wanted = usableName(
        name, panel.type() == FMRenameItemView::kCreate ? popup_resources::text("Untitled") : item.title());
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
    // A new name may sort elsewhere: the tile takes its place in the order shown, as a reload shows it.
    screen.keepInOrder(std::static_pointer_cast<ZEBItemView>(item.shared_from_this()));
}

void FileManagerRename::renameDocument(FMFileView& file, const std::string& name, const FileItem& before)
{
    // The part after the last point of the typed name is dropped: the disk name keeps its extension.
    const std::string title = usableName(kit::deletingPathExtension(name), before.title);
    if (title != before.title) {
        sd().tEvent("fileManager", "fileRenamed", "");
        if (!screen.renameOpenedFile(file, title)) {
            file.fill(before);
            screen.itemsViewLayoutItem(screen.filesView(), file);
            screen.operationFailed(before.title);
            return;
        }
    }
    // The entry keeps its date; a refused update or write puts the tile and the file back as they were.
    const bool stored = screen.storeCatalogueEntry(file, before, false);
    screen.itemsViewLayoutItem(screen.filesView(), file);
    if (!stored)
        return;
    screen.dropOpenFolderThumbnail();
    screen.fileOrDirChanged();
}

void FileManagerRename::renameFolder(FMFolderView& folder, const std::string& name, const FolderItem& before)
{
    const auto title = library.renameFolder(before.xmlKey, name, CatalogueFolderFields::of(folder.record()));
    if (!title) {
        restoreFolderTile(folder, before);
        return;
    }
    folder.setTitle(*title);
    const bool moving = *title != before.title;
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
