// The file manager screen's entries from outside and its part of the system search index.
#include "app/filemanager/screen/FileManagerEntries.h"

#include "app/cloud/CloudSyncScreen.h"
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/foundation/FMSDCont.h"
#include "app/foundation/NewAlertView.h"
#include "app/foundation/PopupResources.h"
#include "app/library/DocumentLibrary.h"
#include "kit/devices/SearchIndex.h"
#include "kit/foundation/DateFormatter.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/Url.h"
#include "kit/foundation/UserDefaults.h"

#include <charconv>
#include <filesystem>
#include <utility>

namespace {

// A received project opens this long after it was catalogued, once its tile has settled.
constexpr double kOpenReceivedProjectDelay = 0.75;
// The first system version whose search index takes the library's documents.
constexpr int kFirstIndexingSystem = 9;
// A received project of this type gets its tile but is not opened afterwards.
constexpr int kZipArchiveType = 5;
// Divides bytes into decimal millions: 2,500,000 bytes become 2.5.
constexpr double kBytesPerSizeUnit = 1'000'000;

using fm_services::sd;

using popup_resources::text;

// A missing key and a value that is not a string both give an empty string, so an incomplete
// catalogue record can still be indexed.
std::string field(const kit::Value& record, std::string_view key)
{
    const auto* value = record.find(key);
    return value && value->string() ? *value->string() : std::string();
}

// A missing or non-numeric value gives 0, and a fraction is cut off.
int number(const kit::Value& record, std::string_view key)
{
    const auto* value = record.find(key);
    return value && value->isNumber() ? static_cast<int>(value->numberValue()) : 0;
}

// Accepts a number only if it fills the whole text: "12" gives 12 and "-1" gives -1, while "",
// "12a" and a value too large for 64 bits give nothing.
std::optional<std::int64_t> decimal(std::string_view digits)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars stops quietly at the first character it cannot use, so the end position must be
    // checked as well as the error.
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

// The public indexing and removal methods ask this first; index() does not, and relies on its
// callers having done so.
bool indexing()
{
    return sd().mainIOSVersion() >= kFirstIndexingSystem;
}

// The host puts each received file into "Documents/Inbox" as a copy for this entry side, outside
// the document store: once used, or refused, it is not left behind there. A received file
// elsewhere is the user's own and is never removed.
void removeInboxCopy(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const auto inbox = fs::weakly_canonical(fs::path(kit::documentsFolder()) / "Inbox", error);
    // Both folders are resolved before they are compared, so links or ".." in the path do not hide
    // a match. Only files directly in the inbox qualify, not those in folders below it.
    const auto parent = fs::weakly_canonical(fs::path(path).parent_path(), error);
    if (!error && parent == inbox && fs::is_regular_file(path, error))
        fs::remove(path, error);
}

// The failed text is a format that receives the error message, while done is logged as it is. A
// bare "%@" therefore logs the message alone.
void logCompletion(const std::optional<kit::Error>& error, const char* done, const char* failed)
{
    if (error)
        kit::logWarning(kit::format(failed, error->message));
    else
        kit::logInfo(done);
}

} // namespace

// The object must be owned by a shared_ptr: ask() calls shared_from_this for its alert, and
// importProject relies on weak_from_this for the delayed opening.
FileManagerEntries::FileManagerEntries(
    FileManagerViewController& screen, DocumentLibrary& library, ParkedEntries& parked)
    : screen(screen)
    , library(library)
    , parked(parked)
{
}

bool FileManagerEntries::shadeUp() const
{
    return screen.passwordShadeView() != nullptr;
}

// Runs one parked entry per call, in the order file, search pick, shortcut, URL action; the others
// stay parked. A handler that still finds the screen not ready parks its entry again.
void FileManagerEntries::actOnFirstParked()
{
    // The value is copied on purpose. receiveFile clears the parked slot while still using its
    // argument, which would otherwise refer to the string just destroyed. The same holds for the
    // branches below.
    if (const auto url = parked.importFromUrl)
        receiveFile(*url);
    else if (const auto identifier = parked.openFromSpotlightKey)
        pickSearchItem(*identifier);
    else if (const auto type = parked.openFromShortcutKey)
        startFromShortcut(*type);
    else if (const auto action = parked.urlScheme)
        performAction(*action, parked.urlSchemeIsOwn);
}

// Looks at the shortcut alone, whatever else is parked.
void FileManagerEntries::actOnParkedShortcut()
{
    if (const auto type = parked.openFromShortcutKey)
        startFromShortcut(*type);
}

// Entries from outside are logged here; a parked one goes straight to receiveFile and is not
// logged as a new arrival.
void FileManagerEntries::importFromUrl(const std::string& url)
{
    kit::logInfo("file manager: entry importFromUrl " + url);
    receiveFile(url);
}

// Parks the file or sends it down one of three roads by extension: archive import, project import,
// or a new document made from the file. The inbox copy is removed at the end of each road, for an
// archive only after the import has reported back.
void FileManagerEntries::receiveFile(const std::string& url)
{
    // Without the file pane (the views not built yet) there is no open folder to take it.
    if (shadeUp() || !screen.folder()) {
        // A newer file replaces the waiting one, whose copy no road will take now.
        const auto replaced = std::exchange(parked.importFromUrl, url);
        // The same file handed over twice is still the one waiting, so its copy must stay.
        if (replaced && *replaced != url)
            if (const auto path = kit::filePathFromUrl(*replaced))
                removeInboxCopy(*path);
        return;
    }
    parked.importFromUrl.reset();
    const auto path = kit::filePathFromUrl(url);
    if (!path) {
        kit::logWarning("File manager: not a file to import: " + url);
        return;
    }
    const std::string extension = kit::lowercased(kit::pathExtension(*path));
    if (extension == "pelloraarchive") {
        if (screen.transferViewShown()) {
            kit::logWarning("File manager: a document archive transfer runs already; " + *path + " not imported");
            removeInboxCopy(*path);
            return;
        }
        // The copy is still needed while the import runs, so this road returns without removing
        // it. The path is stored before the start, for receivedArchiveImported to find.
        receivedArchive = *path;
        screen.startArchiveImport(*path);
        return;
    }
    if (sd().isExtensionSupported(extension))
        importProject(*path);
    else
        importOther(*path, url);
    // Reached after success and failure alike. A project that was moved into the library is no
    // longer at this path, so nothing is removed then.
    removeInboxCopy(*path);
}

void FileManagerEntries::receivedArchiveImported()
{
    // A read archive is gone already; an unreadable one is not kept either.
    if (const auto archive = std::exchange(receivedArchive, std::nullopt))
        removeInboxCopy(*archive);
}

// Moves a supported file into the open folder, enters it in the catalogue and opens it shortly
// after. The order matters: name, move, tile, catalogue entry, so that a failure at any step can
// stop with little to undo.
void FileManagerEntries::importProject(const std::string& path)
{
    auto& catalogue = library.catalogue();
    const int openKey = screen.openFolderKey();
    // A root is looked up directly, any other folder through the root above it, because the title
    // to test belongs to the root.
    const auto* root
        = screen.folder()->isRoot() ? catalogue.getFolderByKey(openKey) : catalogue.getRootForFolderWithKey(openKey);
    // Nothing can be added to the shared root itself: the project goes to the Local root.
    if (root && root->attribute("title") == "Shared")
        screen.openSearchItem(-1, catalogue.getLocalRootKey());

    // Read again, since openSearchItem above may have changed the open folder.
    const int folderKey = screen.openFolderKey();
    // The name comes from another application: the store's name rules decide what it may be.
    const auto name = catalogue.getAvailableFileNameInsideFolder(folderKey, kit::lastPathComponent(path));
    if (!name) {
        importFailed(kit::format("%@ cannot be a file name", kit::lastPathComponent(path)));
        return;
    }
    kit::DateFormatter formatter;
    formatter.setDateFormat("yyyy-MM-dd HH:mm");
    FileItem record;
    // The title loses the extension and the path keeps it: "Plan.v2.abc" gives the title "Plan.v2"
    // and the file path "Plan.v2.abc".
    record.title = kit::deletingPathExtension(*name);
    record.filePath = *name;
    record.modifiedDate = formatter.stringFromDate(kit::Date::now());
    auto file = screen.makeFileTile(record);
    file->setKey(0);
    const auto folder = screen.folder();
    if (!folder) {
        importFailed(kit::format("%@ cannot be a file name", *name));
        return;
    }
    // Moved before the tile shows: a project that cannot move in leaves neither tile nor entry.
    const auto destination = library.moveFileIn(path, file->record(), folder->record());
    if (!destination) {
        importFailed(destination.error().message);
        return;
    }
    screen.hideTapToAddButton();
    file->setNote(screen.noteFromFile(*destination).value_or(""));
    // A type without thumbnails gets its fixed picture, laid flat. The others show an empty frame
    // until the thumbnail requested further down is ready.
    if (!file->needsThumbnail()) {
        file->setImage(FMFileView::getThumbnailImageForFileType(file->fileType()));
        file->setCurlAngle(0);
    } else if (!file->image()) {
        file->setImage(sd().getFrameFileImage(false, 1.0));
    }
    if (!screen.enterNewDocument(file)) {
        // The catalogue could not take it (told already): the file goes back where it came from.
        static_cast<void>(library.moveFileOut(file->record(), folder->record(), path));
        return;
    }
    if (file->needsThumbnail())
        screen.createThumbnailForFileWithKey(static_cast<int>(file->xmlKey()), folderKey);
    if (file->fileType() == kZipArchiveType)
        return;
    // Much can happen during the delay, so nothing is kept alive for it. The project opens only if
    // the screen's entry side and the tile still exist, no other item is open and the tile is
    // still in the files pane.
    std::weak_ptr<FMFileView> weakFile = file;
    std::weak_ptr<FileManagerEntries> weakSelf = weak_from_this();
    kit::dispatchAfter(kOpenReceivedProjectDelay, [weakSelf, weakFile] {
        const auto self = weakSelf.lock();
        const auto received = weakFile.lock();
        if (self && received && !self->screen.openedItem() && self->screen.inFilesPane(*received))
            self->screen.openFile(received);
    });
}

void FileManagerEntries::importFailed(const std::string& reason)
{
    kit::logWarning(kit::format("Unable to move file: %@", reason));
    auto alert = std::make_shared<NewAlertView>(text("Error"), kit::format(text("Unable to import file %@"), reason),
        std::weak_ptr<kit::AlertViewDelegate>(), text("OK"), std::vector<std::string> {});
    alert->show();
}

// Makes a new document named after the file, "photo.png" giving the title "photo", and hands it
// the URL to read. If no document could be created it simply ends, and the caller still removes
// the inbox copy.
void FileManagerEntries::importOther(const std::string& path, const std::string& url)
{
    auto file = screen.createNewFileWithTitle(kit::deletingPathExtension(kit::lastPathComponent(path)), "qlf");
    if (!file)
        return;
    // The editor reads the picture before the hand-over returns; the host's copy of it is removed
    // by the caller, and a file elsewhere is the user's own, never removed.
    screen.openFileCreateFromImportedFile(file, url);
}

void FileManagerEntries::openFromSpotlight(const std::string& identifier)
{
    kit::logInfo("file manager: entry openFromSpotlight " + identifier);
    pickSearchItem(identifier);
}

// Opens the document behind an identifier built by searchItem as folder key, underscore, file key:
// "12_345" means file 345 in folder 12. A further underscore and what follows it are ignored.
void FileManagerEntries::pickSearchItem(const std::string& identifier)
{
    // Tested before parking: while a document is open the pick is dropped, not kept for later.
    if (screen.openedItem())
        return;
    if (shadeUp() || !screen.folder()) {
        parked.openFromSpotlightKey = identifier;
        return;
    }
    const auto split = identifier.find('_');
    if (split != std::string::npos) {
        const auto folderKey = decimal(std::string_view(identifier).substr(0, split));
        const auto rest = std::string_view(identifier).substr(split + 1);
        const auto fileKey = decimal(rest.substr(0, rest.find('_')));
        // Only the folder key must be positive. The file key may be negative, as importProject
        // itself passes -1 when it wants just the folder. An identifier that does not parse opens
        // nothing, yet the parked slot is still cleared below.
        if (folderKey && fileKey && *folderKey > 0)
            screen.openSearchItem(*fileKey, *folderKey);
    }
    parked.openFromSpotlightKey.reset();
    sd().tEvent("fileManager", "fileOpenedFromSpotlight", "");
}

void FileManagerEntries::openFromShortcut(const std::string& type)
{
    kit::logInfo("file manager: entry openFromShortcut " + type);
    startFromShortcut(type);
}

// Waits for the panes as well as for the shade, because a new document needs somewhere to go. Only
// the latest shortcut is kept.
void FileManagerEntries::startFromShortcut(const std::string& type)
{
    if (shadeUp() || !screen.panesBuilt()) {
        parked.openFromShortcutKey = type;
        return;
    }
    parked.openFromShortcutKey.reset();
    const bool camera = type == "Scan" || type == "Camera";
    // An unknown type ends here, after the slot was cleared, so it is not tried again.
    if (!camera && type != "ImportFromLibrary")
        return;
    // With a document already open no second one is created, but the event below is sent all the
    // same.
    if (!screen.openedItem()) {
        if (auto file = screen.createNewFileWithTitle(std::nullopt, "qlf")) {
            if (camera)
                screen.openFileTakePhoto(file);
            else
                screen.openFileLoadPhotoFromLibrary(file);
        }
    }
    const char* action = type == "Scan" ? "scanFromShortcut"
        : type == "Camera"              ? "startWithCamera"
                                        : "openLibraryFromShortcut";
    sd().tEvent("fileManager", action, "");
}

void FileManagerEntries::performUrlSchemeAction(const std::string& url, bool ownAction)
{
    kit::logInfo("file manager: entry performUrlSchemeAction " + url);
    performAction(url, ownAction);
}

// Only the shade makes an action wait; the panes are not asked for.
void FileManagerEntries::performAction(const std::string& url, bool ownAction)
{
    if (shadeUp()) {
        parked.urlScheme = url;
        // Parked along with the URL, since it decides later whether a rebuild runs at once or has
        // to be confirmed. Both are cleared together so that the mark cannot pass to another URL.
        parked.urlSchemeIsOwn = ownAction;
        return;
    }
    parked.urlScheme.reset();
    parked.urlSchemeIsOwn = false;
    static constexpr std::string_view kSeparator = "://";
    const auto at = url.find(kSeparator);
    if (at == std::string::npos)
        return;
    const auto rest = std::string_view(url).substr(at + kSeparator.size());
    const std::string action = kit::lowercased(rest.substr(0, rest.find(kSeparator)));
    // Outside input never starts a library export or a rebuild of the catalogue unasked; only the
    // application's own request after an update runs at once.
    if (action == "rebuildlocalstructure") {
        if (ownAction)
            screen.rebuildLocalFileStructure();
        else
            ask(kRebuildAlertTag, "_DLG_REBUILD_FROM_OUTSIDE_", "_BTN_REBUILD_");
    } else if (action == "migrate") {
        // An export is confirmed by the user whatever ownAction says.
        ask(kMigrateAlertTag, "_DLG_MIGRATE_FROM_OUTSIDE_", "_BTN_EXPORT_");
    }
}

// The tag is what tells the two questions apart when the answer arrives, as both alerts share this
// object as their delegate.
void FileManagerEntries::ask(int tag, const std::string& messageKey, const std::string& actionKey)
{
    kit::logInfo("file manager: asking before an outside action, " + messageKey);
    auto alert = std::make_shared<NewAlertView>("", text(messageKey),
        std::weak_ptr<kit::AlertViewDelegate>(shared_from_this()), text("Cancel"),
        std::vector<std::string> { text(actionKey) });
    alert->setTag(tag);
    alert->show();
}

void FileManagerEntries::alertViewDidDismissWithButtonIndex(kit::AlertView& alert, int buttonIndex)
{
    // Button 1 is the action button passed as the only extra one in ask(). Cancel and any other
    // way of closing the alert do nothing.
    if (buttonIndex != 1)
        return;
    if (alert.tag() == kMigrateAlertTag)
        screen.startArchiveExport();
    else if (alert.tag() == kRebuildAlertTag)
        screen.rebuildLocalFileStructure();
}

// Builds the chain of keys from the outermost folder down by putting each parent in front: folder
// 9 inside 4 inside 1 gives "9", "4.9", then "1.4.9". A key of 0 or less gives an empty string.
std::string FileManagerEntries::domainOf(int folderKey) const
{
    const auto& catalogue = library.catalogue();
    std::string domain;
    // A guard against a damaged catalogue whose parents go round in a circle.
    for (int key = folderKey, depth = 0; key > 0 && depth < 1000; key = catalogue.getParentKey(key), ++depth)
        domain = domain.empty() ? std::to_string(key) : std::to_string(key) + "." + domain;
    return domain;
}

kit::SearchableItem FileManagerEntries::searchItem(const std::string& title, const std::string& relativePath,
    const std::string& thumbnailPath, int fileKey, int folderKey, std::uint64_t fileSize) const
{
    kit::SearchableItem item;
    // The folder key comes first here, although the file key is the earlier parameter.
    // pickSearchItem parses this form and removeFileFromSpotlightWithKey rebuilds it, so all three
    // must change together.
    item.uniqueIdentifier = kit::format("%d_%d", folderKey, fileKey);
    item.domainIdentifier = domainOf(folderKey);
    item.contentType = kit::kContentTypeJSON;
    item.title = title;
    item.contentDescription = relativePath;
    item.fileSize = static_cast<double>(fileSize) / kBytesPerSizeUnit;
    // With the lock on, the system search shows no picture of the user's documents.
    if (!kit::UserDefaults::standard()->boolForKey("usePasswordLock") && !thumbnailPath.empty())
        item.thumbnailURL = kit::fileUrlWithPath(thumbnailPath);
    item.expiresNever = true;
    return item;
}

void FileManagerEntries::addToSpotlightItemWithTitle(const std::string& title, const std::string& relativePath,
    const std::string& thumbnailPath, int fileKey, int folderKey, std::uint64_t fileSize)
{
    if (indexing())
        index({ searchItem(title, relativePath, thumbnailPath, fileKey, folderKey, fileSize) });
}

// The outcome arrives in the callback and is only logged, so callers do not learn of a failure.
void FileManagerEntries::index(std::vector<kit::SearchableItem> items)
{
    kit::searchIndex().indexSearchableItems(std::move(items),
        [](const std::optional<kit::Error>& error) { logCompletion(error, "Search item indexed", "%@"); });
}

void FileManagerEntries::removeFileFromSpotlightWithKey(int fileKey, int folderKey)
{
    if (!indexing())
        return;
    kit::searchIndex().deleteSearchableItemsWithIdentifiers(
        { kit::format("%d_%d", folderKey, fileKey) }, [](const std::optional<kit::Error>& error) {
            logCompletion(error, "Search item removed", "delete search item error: %@");
        });
}

// Joins the parent's chain and the folder's own key, which gives the domain its files were indexed
// under: parent chain "1.4" and folder 9 give "1.4.9". The folder itself is not looked up, so only
// its parents need to be in the catalogue.
void FileManagerEntries::removeFolderFromSpotlightWithKey(int folderKey, int parentKey)
{
    if (!indexing())
        return;
    const std::string parent = domainOf(parentKey);
    const std::string domain = parent.empty() ? std::to_string(folderKey) : parent + "." + std::to_string(folderKey);
    kit::searchIndex().deleteSearchableItemsWithDomainIdentifiers(
        { domain }, [](const std::optional<kit::Error>& error) {
            logCompletion(error, "Search item removed", "delete search item error: %@");
        });
}

void FileManagerEntries::indexFilesToSpotlightForFolder(int folderKey)
{
    if (!indexing())
        return;
    const auto& catalogue = library.catalogue();
    kit::Value::Array records;
    catalogue.getListOfFilesInFolder(folderKey, CloudSyncScreen::kSearchItemAttributes,
        catalogue.getFolderPath(folderKey).value_or(""), records, library.store().folders());
    // One hand-over for the whole folder, in catalogue order: the index is rewritten once.
    std::vector<kit::SearchableItem> items;
    for (const auto& record : records) {
        const auto* size = record.find("fileSize");
        // Each item takes the folder key of its own record, not the argument, and a missing size
        // counts as 0.
        items.push_back(searchItem(field(record, "title"), field(record, "relativePath"),
            field(record, "thumbnailPath"), number(record, "fileKey"), number(record, "folderKey"),
            size && size->isNumber() ? static_cast<std::uint64_t>(size->numberValue()) : 0));
    }
    // A folder without files causes no call to the index at all.
    if (!items.empty())
        index(std::move(items));
}
