// Taking documents back from the editor: first saves and note saves, the final update when the
// editor closes, a cancelled opening and a finished document file adopted into the open folder.
#include "app/cloud/CloudSynchroniser.h"
#include "app/filemanager/screen/FileManagerViewController.h"

#include "app/foundation/FMSDCont.h"
#include "kit/foundation/DateFormatter.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"

#include <algorithm>
#include <filesystem>
#include <utility>

namespace {

using fm_services::sd;

std::string now()
{
    kit::DateFormatter formatter;
    formatter.setDateFormat("yyyy-MM-dd HH:mm");
    return formatter.stringFromDate(kit::Date::now());
}

// Every value of the record, the cloud hash only when asked for (an update without it keeps the
// stored one).
CatalogueFileFields fieldsOf(const FileItem& item, bool withHash)
{
    CatalogueFileFields fields = CatalogueFileFields::of(item);
    if (!withHash)
        fields.koofrHash.reset();
    return fields;
}

// The entry of a document the editor rewrote names no cloud version any more; the version its edit
// was made from is on disk before the entry without it is. Where it could not be written, the
// catalogue's write is refused until it is: the entry on disk keeps the version, and the editor's
// note of its saves stays for the next start.
void clearCloudVersion(CloudConflicts& conflicts, FMFileView& file, int folderKey)
{
    if (file.koofrHash().empty())
        return;
    if (auto kept = conflicts.keepBaseOfHandBack(static_cast<int>(file.xmlKey()), folderKey, file.koofrHash()); !kept)
        kit::logWarning(kit::format("File manager: the version %@ was made from not stored: %@", file.filePath(),
            kept.error().message));
    file.setKoofrHash("");
}

} // namespace

int FileManagerViewController::openFolderKey() const
{
    return openFolder ? static_cast<int>(openFolder->xmlKey()) : 0;
}

std::optional<std::string> FileManagerViewController::fullPathInOpenFolder(const FMFileView& file) const
{
    return fullPathInOpenFolder(file.record());
}

std::optional<std::string> FileManagerViewController::fullPathInOpenFolder(const FileItem& file) const
{
    if (!openFolder)
        return std::nullopt;
    return library->store().paths().getFullPathOfFile(file, openFolder->record());
}

std::optional<std::string> FileManagerViewController::noteFromFile(const std::string& path) const
{
    const auto owner = delegate.lock();
    return owner ? owner->getNoteFromFile(path) : std::nullopt;
}

bool FileManagerViewController::inFilesPane(const ZEBItemView& item) const
{
    const auto& items = filesPane->items();
    return std::any_of(items.begin(), items.end(), [&](const auto& shown) { return shown.get() == &item; });
}

void FileManagerViewController::readFileSize(FMFileView& file) const
{
    std::error_code error;
    const auto path = fullPathInOpenFolder(file);
    const std::uintmax_t size = path ? std::filesystem::file_size(*path, error) : 0;
    file.setFileSize(path && !error ? size : 0);
}

bool FileManagerViewController::enterNewDocument(const std::shared_ptr<FMFileView>& file)
{
    readFileSize(*file);
    const auto key = library->enterNewDocument(openFolderKey(), fieldsOf(file->record(), true));
    if (!key) {
        kit::logWarning(kit::format("File manager: %@ not entered: %@", file->filePath(), key.error().message));
        return false;
    }
    file->setXmlKey(*key);
    // Entered first in the catalogue, so first in its order; a sorted pane puts it in its place.
    file->setKey(keyForNewTile(*file, 0));
    filesPane->insertItem(file, true);
    updateNumPages();
    updateContentSizeOfItemsView(*filesPane);
    const double width = sd().screenWidth();
    const double page = displayType == 1 ? 1 : getPageOfItem(*file);
    filesPane->scrollRectToVisible(kit::Rect::make(width * page, 0, width, 100), true);
    fileOrDirChanged();
    setCanAskForRating(true);
    return true;
}

bool FileManagerViewController::storeCatalogueEntry(FMFileView& file, const FileItem& before, bool withHash)
{
    const auto stored = library->storeCatalogueEntry(
        static_cast<int>(file.xmlKey()), openFolderKey(), fieldsOf(file.record(), withHash), fieldsOf(before, true));
    if (!stored) {
        kit::logWarning(kit::format("File manager: %@", stored.error().message));
        file.fill(before);
    }
    return stored.has_value();
}

bool FileManagerViewController::renameOpenedFile(FMFileView& file, const std::string& title)
{
    const auto newName = library->renameDocumentFile(openFolderKey(), file.filePath(), title);
    if (!newName)
        return false;
    file.setFilePath(*newName);
    file.setTitle(kit::deletingPathExtension(*newName));
    return true;
}

kit::Image FileManagerViewController::dressedThumbnail(const kit::Image& picture, int curlAngle)
{
    const auto owner = delegate.lock();
    if (owner && owner->curlThumbnail())
        if (auto curled = postProcessThumbnailFromImages(picture, std::nullopt, 1, curlAngle, {}, 1.0))
            return *curled;
    // In the background the curl is not drawn: the picture is only scaled.
    const double scale = sd().retinaDisplay() ? 2 : 1;
    const auto width = static_cast<int>(sd().fmThumbnailWidth() * scale);
    const auto height = static_cast<int>(sd().fmThumbnailHeight() * scale);
    return picture.scaled(width, height).withScaleAndOrientation(scale, kit::ImageOrientation::up);
}

void FileManagerViewController::saveOpenedThumbnail(FMFileView& file, const kit::Image& picture)
{
    if (file.curlAngle() == 0)
        file.setCurlAngle(sd().fmThumbnailCurlAngle());
    const kit::Image thumbnail = dressedThumbnail(picture.upright(), file.curlAngle());
    file.setImage(thumbnail);
    if (!file.image())
        return;
    const auto png = thumbnail.pngData();
    if (!png)
        return;
    const bool cloud = openFolder && openFolder->record().isCloud;
    if (const auto name = library->storeDocumentThumbnail(openFolderKey(), file.thumbnailPath(), *png, cloud))
        file.setThumbnailPath(*name);
}

void FileManagerViewController::dropOpenFolderThumbnail()
{
    if (openFolder)
        dropComposedPicture(*openFolder);
}

void FileManagerViewController::autosaveCurrentFile(
    const std::optional<std::string>& title, const std::optional<std::string>& note)
{
    const auto file = std::dynamic_pointer_cast<FMFileView>(opened);
    if (!file)
        return;
    const FileItem before = file->record();
    if (title)
        file->setTitle(*title);
    if (note)
        file->setNote(*note);
    if (inFilesPane(*file))
        static_cast<void>(storeCatalogueEntry(*file, before, false));
    else
        static_cast<void>(enterNewDocument(file));
}

void FileManagerViewController::updateCurrentFile(bool updated, const std::optional<kit::Image>& firstPage,
    const std::optional<kit::Image>&, std::int64_t, const std::optional<std::string>& title,
    const std::optional<std::string>& note, const std::optional<std::string>& customData)
{
    hideTapToAddButton();
    const auto file = std::dynamic_pointer_cast<FMFileView>(opened);
    if (!file) {
        opened.reset();
        return;
    }
    if (!firstPage && (title || note) && inFilesPane(*file)) {
        takeNoteRoad(*file, updated, title, note, customData);
        keepInOrder(file); // a new title
        return;
    }
    const FileItem before = file->record();
    if (firstPage && file->needsThumbnail())
        saveOpenedThumbnail(*file, *firstPage);
    if (title && *title != file->title())
        static_cast<void>(renameOpenedFile(*file, *title));
    if (note)
        file->setNote(*note);
    if (customData)
        file->setCustomData(*customData);
    file->setModifiedDate(now());
    bool entered = false;
    if (!inFilesPane(*file)) {
        entered = enterNewDocument(file);
        if (entered)
            editorsSavesHandedBack(before);
    } else {
        readFileSize(*file);
        if (updated)
            clearCloudVersion(cloudSynchroniser().conflicts, *file, openFolderKey());
        entered = storeCatalogueEntry(*file, before, true);
        if (entered)
            editorsSavesHandedBack(before);
        if (updated)
            sendRewrittenToCloud(*file, before.koofrHash);
        keepInOrder(file);
    }
    // Without a picture from the editor the thumbnail is made from the saved file later.
    if (!firstPage && entered)
        createThumbnailForFileWithKey(static_cast<int>(file->xmlKey()), openFolderKey());
    opened.reset();
    dropOpenFolderThumbnail();
    afterHandBackEngagement(file);
}

void FileManagerViewController::takeNoteRoad(FMFileView& file, bool updated, const std::optional<std::string>& title,
    const std::optional<std::string>& note, const std::optional<std::string>& customData)
{
    const FileItem before = file.record();
    if (title && *title != file.title())
        static_cast<void>(renameOpenedFile(file, *title));
    if (note)
        file.setNote(*note);
    if (customData)
        file.setCustomData(*customData);
    readFileSize(file);
    if (updated)
        clearCloudVersion(cloudSynchroniser().conflicts, file, openFolderKey());
    if (storeCatalogueEntry(file, before, true))
        editorsSavesHandedBack(before);
    opened.reset();
    if (updated)
        sendRewrittenToCloud(file, before.koofrHash);
}

void FileManagerViewController::sendRewrittenToCloud(FMFileView& file, const std::string& replacedHash)
{
    // The editor's bytes are the newest: they go up even while a transfer holds the document, and
    // replace the cloud's copy only while it is still the one the editor's document came from. Its
    // closing save is written, so the project is the editor's no more: what the cloud did to it
    // meanwhile comes first, and the upload goes where the cloud keeps the project now.
    library->writers().release();
    cloudSynchroniser().pass.handBack(static_cast<int>(file.xmlKey()), openFolderKey(), replacedHash);
}

void FileManagerViewController::editorsSavesHandedBack(const FileItem& held)
{
    if (const auto path = fullPathInOpenFolder(held))
        library->writers().handedBack(*path);
}

void FileManagerViewController::closeCurrentFileUnchanged()
{
    const auto file = std::dynamic_pointer_cast<FMFileView>(opened);
    if (file && inFilesPane(*file))
        letCloudTakeUp(*file);
}

void FileManagerViewController::letCloudTakeUp(FMFileView& file)
{
    // Nothing goes up: what the cloud did to the project while it was open, kept out until now,
    // comes now rather than with the next event.
    editorsSavesHandedBack(file.record());
    library->writers().release();
    cloudSynchroniser().pass.letGo(static_cast<int>(file.xmlKey()), openFolderKey());
}

void FileManagerViewController::openFileCanceled()
{
    // A new document's road ended before the editor took it: its name is free again.
    if (const auto path = std::exchange(newDocumentHeldPath, std::nullopt); path && library->writers().holds(*path)) {
        library->writers().handedBack(*path);
        library->writers().release();
    }
    opened.reset();
}

std::shared_ptr<FMFileView> FileManagerViewController::addNewFile(
    const std::string& path, const std::optional<kit::Image>& thumbnail, const std::string& title)
{
    auto file = createNewFileWithTitle(title, kit::pathExtension(path));
    if (!file || !openFolder)
        return nullptr;
    const auto folder = openFolder->record();
    const auto destination = library->moveFileIn(path, file->record(), folder);
    if (!destination)
        return nullptr;
    opened = file;
    const auto owner = delegate.lock();
    updateCurrentFile(true, thumbnail, std::nullopt, owner ? owner->getNumPagesFromFile(*destination) : 1,
        file->title(), std::nullopt, std::nullopt);
    opened.reset();
    if (file->xmlKey() == 0) {
        // Not entered: the file goes back where it came from.
        static_cast<void>(library->moveFileOut(file->record(), folder, path));
        return nullptr;
    }
    return file;
}

std::optional<std::string> FileManagerViewController::getCurrentFileNote() const
{
    if (!opened)
        return std::nullopt;
    return opened->note();
}
