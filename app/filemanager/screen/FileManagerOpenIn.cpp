// Offering a project file itself to the other applications through the open-in menu.
#include "app/filemanager/screen/FileManagerViewController.h"

#include "app/foundation/ExportFiles.h"
#include "app/foundation/FMSDCont.h"

namespace {

const kit::Rect kOpenInAnchor = kit::Rect::make(35, 32, 5, 5);

} // namespace

void FileManagerViewController::openProjectIn()
{
    std::shared_ptr<ZEBItemView> first;
    for (const auto& item : filesPane->items())
        if (item->selected()) {
            first = item;
            break;
        }
    if (!first)
        return;
    auto* file = dynamic_cast<FMFileView*>(first.get());
    // The title may hold anything, so the copy takes a safe name in the private export folder.
    const auto copy = ExportFiles::exportPath(first->title(), ".Quillon");
    if (!file || !openFolder || !copy || !library->copyDocumentOut(file->record(), openFolder->record(), *copy)) {
        operationFailed(first->title());
        return;
    }
    closeOpenInMenu();
    openInMenu = kit::OpenInMenu::create(*copy);
    openInMenu->setDelegate(std::weak_ptr<kit::DocumentInteractionDelegate>(self()));
    if (!openInMenu->presentOpenInMenuFromRect(kOpenInAnchor, *view(), true))
        closeOpenInMenu();
}

void FileManagerViewController::closeOpenInMenu()
{
    if (!openInMenu)
        return;
    auto menu = std::move(openInMenu);
    if (menu->isPresented())
        menu->dismissMenu(false);
    // A copy handed to the menu is removed when the menu is done with it.
    DocumentLibrary::dropCopy(menu->path());
}

void FileManagerViewController::documentInteractionControllerWillBeginSendingToApplication(
    kit::OpenInMenu&, const std::string& application)
{
    FMSDCont::shared().tEvent("fileManager", "openIn", application);
}

void FileManagerViewController::documentInteractionControllerDidEndSendingToApplication(
    kit::OpenInMenu&, const std::string&)
{
    closeOpenInMenu();
}

void FileManagerViewController::documentInteractionControllerDidDismissOpenInMenu(kit::OpenInMenu&)
{
    closeOpenInMenu();
}
