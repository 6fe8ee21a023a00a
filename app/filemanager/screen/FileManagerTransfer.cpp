// The file manager screen's part in the document archive: one transfer view over the screen.
#include "app/filemanager/screen/FileManagerViewController.h"

#include "app/filemanager/screen/FileManagerEntries.h"

#include "kit/foundation/Log.h"

// A non-null transferView marks a transfer as running, so an export and an import exclude each
// other; the completion methods below clear it.
void FileManagerViewController::startArchiveExport()
{
    if (transferView) {
        kit::logWarning("File manager: a document archive transfer runs already; export refused");
        return;
    }
    // The screen owns the view through transferView, so the view gets a weak reference back; a
    // strong one could keep both alive.
    transferView = FMTransferView::create(std::weak_ptr<FMTransferViewDelegate>(self()));
    addSubview(transferView);
    transferView->createArchive();
}

void FileManagerViewController::startArchiveImport(const std::string& path)
{
    if (transferView) {
        kit::logWarning("File manager: a document archive transfer runs already; import of " + path + " refused");
        return;
    }
    transferView = FMTransferView::create(std::weak_ptr<FMTransferViewDelegate>(self()));
    addSubview(transferView);
    transferView->extractArchive(path);
}

void FileManagerViewController::createArchiveComplete()
{
    // The member is emptied before the view is removed, so a repeated completion call finds null
    // and does nothing.
    if (auto ended = std::exchange(transferView, nullptr))
        ended->removeFromSuperview();
}

void FileManagerViewController::extractArchiveComplete()
{
    if (auto ended = std::exchange(transferView, nullptr))
        ended->removeFromSuperview();
    entries->receivedArchiveImported();
    // With a subfolder open, or no folder, nothing is reloaded here.
    if (openFolder && openFolder->isRoot())
        loadFiles(static_cast<int>(openFolder->xmlKey()));
}
