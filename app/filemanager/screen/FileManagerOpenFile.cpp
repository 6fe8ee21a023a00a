// Handing documents to the editor: taps on documents and packages, the new-document roads and the
// spinner over the document while the editor loads it.
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/filemanager/screen/FileManagerPromotion.h"

#include "app/foundation/FMSDCont.h"
#include "app/foundation/NewAlertView.h"
#include "app/foundation/PopupResources.h"
#include "kit/foundation/DateFormatter.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"

namespace {

using fm_services::sd;
using popup_resources::text;

// Whether the tile still shows the bare frame a document has before its thumbnail arrives.
bool showsBareFrame(const std::optional<kit::Image>& shown)
{
    // A tile without a picture does not count as showing the frame; openFile turns it away by its
    // own test of the full image.
    if (!shown)
        return false;
    // The frame comes in two variants, and a match with either one counts.
    for (const bool iCloud : { false, true })
        if (const auto frame = sd().getFrameFileImage(iCloud, 1.0); frame && *frame == *shown)
            return true;
    return false;
}

// A computer is still copying the document in: the editor's saves would replace its copy.
void tellStillCopying(FMFileView& file)
{
    auto alert = std::make_shared<NewAlertView>("", kit::format(text("_DLG_FILE_STILL_COPYING_"), file.title()),
        std::weak_ptr<kit::AlertViewDelegate>(), text("OK"), std::vector<std::string> {});
    alert->show();
}

} // namespace

std::shared_ptr<FMFileView> FileManagerViewController::createNewFileWithTitle(
    const std::optional<std::string>& title, const std::string& extension)
{
    // With no folder open, at the root or in an untitled folder, the default name is asked for
    // with an empty folder title. The order matters: openFolder is read only once it is known to
    // be set.
    const bool atRoot = !openFolder || openFolder->isRoot() || openFolder->title().empty();
    const std::string defaultTitle = sd().defaultFileName(atRoot ? "" : openFolder->title());
    const std::string wanted = title && !title->empty() ? *title : defaultTitle;
    auto& catalogue = library->catalogue();
    // A title that cannot be a file name (a "/" in it, "..") gives the folder's default name instead.
    auto name = catalogue.getAvailableFileNameInsideFolder(openFolderKey(), kit::format("%@.%@", wanted, extension));
    // The second try keeps the extension and changes only the title, so "a/b" with "jpg" becomes
    // the default title with "jpg".
    if (!name)
        name = catalogue.getAvailableFileNameInsideFolder(
            openFolderKey(), kit::format("%@.%@", defaultTitle, extension));
    if (!name) {
        kit::logWarning("File manager: no free name for a new document");
        return nullptr;
    }
    kit::DateFormatter formatter;
    formatter.setDateFormat("yyyy-MM-dd HH:mm");
    FileItem record;
    // The title comes from the name the catalogue returned, not from the one asked for, so tile
    // and file agree: "Plan.jpg" gives "Plan".
    record.title = kit::deletingPathExtension(*name);
    record.filePath = *name;
    record.modifiedDate = formatter.stringFromDate(kit::Date::now());
    auto file = FMFileView::create(filesPane);
    file->fill(record);
    // The tile is only prepared here: it gets key 0, and this method neither writes a file nor
    // adds the document to the catalogue.
    file->setKey(0);
    // This is one of the frames showsBareFrame looks for, so openFile will not open the tile until
    // a real thumbnail has replaced it.
    if (file->needsThumbnail() && !file->image())
        file->setImage(sd().getFrameFileImage(false, 1.0));
    return file;
}

void FileManagerViewController::openFile(const std::shared_ptr<FMFileView>& file)
{
    const auto owner = delegate.lock();
    if (!file || !owner || !owner->canCreateThumbnail())
        return;
    const auto path = fullPathInOpenFolder(*file);
    // Either sign is enough: the tile's own flag or the writers' record for its path. It is tested
    // before the thumbnail checks below, which return silently, so that the user is told why
    // nothing opens.
    if (file->copying() || (path && library->writers().writtenByComputer(*path)))
        return tellStillCopying(*file);
    if (!path || showsBareFrame(file->image()) || !file->fullImage())
        return;
    promotionSide->resetButtonForEditor();
    // Set before the editor is called, because the spinner methods work on `opened` and the editor
    // may ask for them while it loads.
    opened = file;
    static_cast<void>(owner->OpenFile(*path, file->title(), file->customData(), isEditingLocked()));
    sd().tEvent("fileManager", "openFile", kit::lowercased(kit::pathExtension(file->filePath())));
}

void FileManagerViewController::openPackageFolder(const std::shared_ptr<FMFolderView>& folder)
{
    const auto owner = delegate.lock();
    // A null folder gives no path and ends in the return below. A package is opened by its folder
    // path with empty custom data, and without the copying and thumbnail checks of openFile.
    const auto path = folder ? library->store().paths().getFullFolderPath(folder->record()) : std::nullopt;
    if (!owner || !path)
        return;
    opened = folder;
    static_cast<void>(owner->OpenFile(*path, folder->title(), "", isEditingLocked()));
}

// Common path of the new-document methods below. `road` starts one way of making the document and
// returns false when it could not start, which is handled as a cancel.
void FileManagerViewController::startNewDocument(const std::shared_ptr<FMFileView>& file,
    const std::function<bool(const std::string& path, const std::string& title)>& road)
{
    promotionSide->resetButtonForEditor();
    // Cleared first, so that a missing file or path does not leave the previous document marked as
    // opened.
    opened.reset();
    const auto path = file ? fullPathInOpenFolder(*file) : std::nullopt;
    if (!path)
        return;
    // Set before the road starts: the editor may hand back before the road returns.
    opened = file;
    // The hold is taken and its path noted before the road runs, so both are in place if the
    // editor hands back at once.
    library->writers().hold(*path);
    newDocumentHeldPath = *path;
    if (!road(*path, file->title()))
        openFileCanceled();
}

void FileManagerViewController::openFileTakePhoto(const std::shared_ptr<FMFileView>& file)
{
    const auto owner = delegate.lock();
    // The road is called before startNewDocument returns, so capturing locals by reference is
    // sound here and in the methods below. A delegate that is gone yields false and so takes the
    // cancel path.
    startNewDocument(file, [&](const std::string& path, const std::string& title) {
        return owner && owner->createFileTakePhoto(path, title);
    });
}

void FileManagerViewController::openFileRecordVideo(const std::shared_ptr<FMFileView>& file)
{
    const auto owner = delegate.lock();
    startNewDocument(file, [&](const std::string& path, const std::string& title) {
        return owner && owner->createFileRecordVideo(path, title);
    });
}

void FileManagerViewController::openFileLoadPhotoFromLibrary(const std::shared_ptr<FMFileView>& file)
{
    const auto owner = delegate.lock();
    startNewDocument(file, [&](const std::string& path, const std::string& title) {
        return owner && owner->createFileLoadPhotoFromLibrary(path, title);
    });
}

void FileManagerViewController::openFileGetLastPhoto(const std::shared_ptr<FMFileView>& file)
{
    const auto owner = delegate.lock();
    startNewDocument(file, [&](const std::string& path, const std::string& title) {
        return owner && owner->createFileGetLastPhoto(path, title);
    });
}

void FileManagerViewController::openFileCreateFromImportedFile(
    const std::shared_ptr<FMFileView>& file, const std::string& importedFileUrl)
{
    const auto owner = delegate.lock();
    // The road's signature has no room for the import's address, so the closure carries it in.
    startNewDocument(file, [&](const std::string& path, const std::string& title) {
        return owner && owner->createFileFromImportedFile(path, title, importedFileUrl);
    });
}

void FileManagerViewController::startActiviyIndicatorOnCurrentFile()
{
    if (!opened)
        return;
    // Built on first use and kept until it is stopped; a second start reuses the same spinner.
    if (!openFileSpinner) {
        openFileSpinner = std::make_shared<kit::ActivityIndicatorView>();
        openFileSpinner->setHidesWhenStopped(true);
    }
    opened->addSubview(openFileSpinner);
    openFileSpinner->startAnimating();
    // The picture's centre is in the tile's coordinates, which fit the spinner because it has just
    // been made a subview of that tile.
    openFileSpinner->setCenter(opened->pictureView().center());
}

void FileManagerViewController::stopActiviyIndicatorOnCurrentFile()
{
    // Stopping without a start, or twice, does nothing, since the spinner is released at the end.
    if (!openFileSpinner)
        return;
    openFileSpinner->stopAnimating();
    openFileSpinner->removeFromSuperview();
    openFileSpinner.reset();
}
