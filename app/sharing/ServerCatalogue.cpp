#include "app/sharing/ServerCatalogue.h"

#include "app/foundation/FMSDCont.h"
#include "app/library/DocumentLibrary.h"
#include "app/library/StoreNames.h"
#include "app/sharing/volume/VolumeMapBuilder.h"
#include "kit/foundation/DateFormatter.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/ThreadPool.h"
#include "kit/foundation/UserDefaults.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>

namespace {

using fm_services::sd;

// The copies still arriving, each by its file (see `DocumentWriters::arrivalsRecord`).
constexpr const char* kArrivingKey = "fileServerArrivingDocuments";

// Whether an item of the folder shows to computers as `name`.
bool holdsName(const CatalogueElement* folder, const std::string& name)
{
    for (std::size_t index = 0; folder && index < folder->childCount(); ++index)
        if (mapDisplayName(folder->child(index)) == name)
            return true;
    return false;
}

// Whether a full path names `file`, wherever it is.
std::function<bool(const std::string&)> isFile(const DocumentWriters::FileIdentity& file)
{
    return [file](const std::string& path) { return DocumentWriters::FileIdentity::of(path) == file; };
}

std::string nowText()
{
    kit::DateFormatter formatter;
    formatter.setDateFormat("yyyy-MM-dd HH:mm");
    return formatter.stringFromDate(kit::Date::now());
}

} // namespace

std::shared_ptr<ServerCatalogue> ServerCatalogue::create(DocumentLibrary& library, NoteReader readNote)
{
    return std::make_shared<ServerCatalogue>(Token {}, library, std::move(readNote));
}

ServerCatalogue::ServerCatalogue(Token, DocumentLibrary& library, NoteReader readNote)
    : library(library)
    , readNote(std::move(readNote))
{
}

ServerCatalogue::~ServerCatalogue() = default;

void ServerCatalogue::serversStopping()
{
    KIT_ASSERT(kit::isMainThread());
    // Every session ended before this, and what they asked was answered: a copy still arriving is
    // one cut off. A close finished its copy.
    for (const auto& arrival : library.writers().arrivals()) {
        if (const auto keys = keysOfFile(arrival.path, arrival.file))
            tell([keys = *keys](ServerCatalogue& self) { self.takeOutCutOff(keys); });
        else
            library.writers().forgetArrival(arrival.file);
    }
    rememberArriving();
    refusing = true;
}

void ServerCatalogue::serversStarting()
{
    KIT_ASSERT(kit::isMainThread());
    refusing = false;
    takeOutLeftArriving();
}

void ServerCatalogue::rememberArriving() const
{
    auto defaults = kit::UserDefaults::standard();
    defaults->setObject(kArrivingKey, library.writers().arrivalsRecord());
    if (const auto written = defaults->synchronize(); !written)
        kit::logError("Sharing: the documents arriving were not noted: " + written.error().message);
}

void ServerCatalogue::takeOutLeftArriving()
{
    const auto left = kit::UserDefaults::standard()->objectForKey(kArrivingKey);
    if (!left || !library.writers().arrivingPaths().empty())
        return;
    // Only the very file left arriving goes: one that took its path or key since (imported, saved
    // by the editor, copied in again) is another file and stays. A file whose folder was renamed or
    // moved since it was recorded is found where the catalogue names it now.
    const auto locate = [this](const DocumentWriters::FileIdentity& file) {
        const auto keys = keysWhere(isFile(file));
        return keys ? fullPathOf(keys->second, keys->first) : std::nullopt;
    };
    for (const auto& fullPath : DocumentWriters::stillArriving(*left, locate)) {
        if (library.writers().isOpen(fullPath))
            continue; // a writer has it open since (the editor, a download): it is that writer's
        const auto keys = keysOf(fullPath);
        std::error_code error;
        if (keys && library.deleteFileWithKey(keys->second, keys->first, ChangeOrigin::networkArriving)) {
            if (auto screen = watcher())
                screen->networkFileRemoved(keys->second, keys->first);
            tellTakenOut(*keys);
        } else if (keys || !std::filesystem::remove(fullPath, error)) {
            continue; // its entry or, where the catalogue never wrote one, its file would not go
        }
        kit::logInfo("Sharing: took out " + kit::lastPathComponent(fullPath) + ", left arriving by an earlier run");
    }
    saveCatalogue();
    rememberArriving();
}

std::optional<std::string> ServerCatalogue::fullPathOf(int fileKey, int folderKey) const
{
    const auto paths = library.store().paths();
    const auto item = paths.getFileFromXMLWithKey(fileKey, folderKey);
    return item ? paths.getFullPathOfFile(*item, folderKey) : std::nullopt;
}

std::optional<std::pair<int, int>> ServerCatalogue::keysOf(const std::string& fullPath) const
{
    const auto wanted = std::filesystem::path(fullPath).lexically_normal();
    return keysWhere([&](const std::string& path) { return std::filesystem::path(path).lexically_normal() == wanted; });
}

std::optional<std::pair<int, int>> ServerCatalogue::keysOfFile(
    const std::string& fullPath, const DocumentWriters::FileIdentity& file) const
{
    return DocumentWriters::FileIdentity::of(fullPath) == file ? keysOf(fullPath) : keysWhere(isFile(file));
}

std::optional<std::pair<int, int>> ServerCatalogue::keysWhere(
    const std::function<bool(const std::string&)>& isWanted) const
{
    const auto paths = library.store().paths();
    const std::function<std::optional<std::pair<int, int>>(const CatalogueElement&)> search
        = [&](const CatalogueElement& folder) -> std::optional<std::pair<int, int>> {
        const int folderKey = folder.intAttribute("key");
        for (std::size_t index = 0; index < folder.childCount(); ++index) {
            const auto& child = folder.child(index);
            if (child.isFolder()) {
                if (auto found = search(child))
                    return found;
            } else if (const auto item = getFileFromXMLElement(child)) {
                const auto path = paths.getFullPathOfFile(*item, folderKey);
                if (path && isWanted(*path))
                    return std::pair { folderKey, item->xmlKey };
            }
        }
        return std::nullopt;
    };
    return search(library.catalogue().xmlDocument());
}

std::optional<FileServerCatalogue::DocumentKeys> ServerCatalogue::documentOfFile(
    const std::optional<DocumentWriters::FileIdentity>& file, std::optional<DocumentKeys> named)
{
    KIT_ASSERT(kit::isMainThread());
    if (!file)
        return named;
    // Mostly the file is still where the computer opened it: the whole catalogue is searched only
    // once it was moved.
    const auto namedPath = named ? fullPathOf(named->fileKey, folderOrLocalRoot(named->folderKey)) : std::nullopt;
    if (namedPath && DocumentWriters::FileIdentity::of(*namedPath) == file)
        return named;
    const auto found = keysWhere(isFile(*file));
    return found ? std::optional(sharedKeys(*found)) : std::nullopt;
}

FileServerCatalogue::DocumentKeys ServerCatalogue::sharedKeys(std::pair<int, int> keys) const
{
    return { keys.second, keys.first == library.catalogue().getLocalRootKey() ? 0 : keys.first };
}

void ServerCatalogue::onCatalogueThread(std::function<void()> work)
{
    if (kit::isMainThread())
        return work();
    post(std::move(work));
}

void ServerCatalogue::post(std::function<void()> work)
{
    posted->add(std::move(work));
    kit::dispatchMain([posted = posted] { posted->runAll(); });
}

void ServerCatalogue::answerPostedQuestions()
{
    KIT_ASSERT(kit::isMainThread());
    posted->runAll();
}

void ServerCatalogue::PostedQuestions::add(std::function<void()> question)
{
    std::lock_guard lock(mutex);
    waiting.push_back(std::move(question));
}

void ServerCatalogue::PostedQuestions::runAll()
{
    // One at a time, the lock let go while each runs: a question may post the next.
    for (;;) {
        std::function<void()> next;
        {
            std::lock_guard lock(mutex);
            if (waiting.empty())
                return;
            next = std::move(waiting.front());
            waiting.pop_front();
        }
        next();
    }
}

template <typename Result> Result ServerCatalogue::ask(std::function<Result(ServerCatalogue&)> work, Result refused)
{
    KIT_ASSERT(kit::isMainThread()); // a server thread's question comes through `onCatalogueThread`
    if (refusing)
        return refused;
    std::optional<Result> result;
    // What a computer changes is the network's change: the cloud gets it as it gets the user's.
    library.feed().changeAs(ChangeOrigin::network, [&] { result = work(*this); });
    return std::move(*result);
}

void ServerCatalogue::tell(std::function<void(ServerCatalogue&)> work)
{
    static_cast<void>(ask<bool>(
        [work = std::move(work)](ServerCatalogue& self) {
            work(self);
            return true;
        },
        false));
}

int ServerCatalogue::folderOrLocalRoot(int folderKey) const
{
    return folderKey == 0 ? library.catalogue().getLocalRootKey() : folderKey;
}

bool ServerCatalogue::isCloudFolder(int folderKey) const
{
    const auto folder = library.store().paths().getFolderFromXMLWithKey(folderKey);
    return folder && folder->isCloud;
}

void ServerCatalogue::saveCatalogue()
{
    if (library.store().writeXmlFile())
        return;
    if (auto screen = watcher())
        screen->catalogueNotSaved();
}

// The figures come from the file system, not the catalogue: any thread reads them without waiting.
std::uint64_t ServerCatalogue::getRealAvailableStorageSpace()
{
    return library.getRealAvailableStorageSpace();
}

std::uint64_t ServerCatalogue::getTotalStorageSpace()
{
    return library.getTotalStorageSpace();
}

bool ServerCatalogue::canCreateFile(const std::string& path)
{
    return sd().isExtensionSupported(kit::pathExtension(path));
}

bool ServerCatalogue::canMoveFile(const std::string&, const std::string& toPath)
{
    return sd().isExtensionSupported(kit::pathExtension(toPath));
}

int ServerCatalogue::fileServerCreateFileStart(
    const std::string& fileName, int folderKey, std::string& systemName, FileDescriptor* opened)
{
    auto created = ask<NewItem>(
        [fileName, folderKey](ServerCatalogue& self) { return self.createFile(fileName, folderKey); }, {});
    systemName = created.name;
    if (opened)
        *opened = std::move(created.file);
    return created.key;
}

void ServerCatalogue::fileServerCreateFileComplete(int fileKey, int folderKey)
{
    tell([fileKey, folderKey](ServerCatalogue& self) { self.completeFile(fileKey, folderKey); });
}

int ServerCatalogue::fileServerRemoveFile(int fileKey, int folderKey)
{
    return ask<int>(
        [fileKey, folderKey](ServerCatalogue& self) { return self.removeFile(fileKey, folderKey, false); }, EACCES);
}

int ServerCatalogue::fileServerRemoveWrittenFile(int fileKey, int folderKey)
{
    return ask<int>(
        [fileKey, folderKey](ServerCatalogue& self) { return self.removeFile(fileKey, folderKey, true); }, EACCES);
}

int ServerCatalogue::fileServerCreateFolderStart(const std::string& folderName, int parentKey, std::string& systemName)
{
    const auto created = ask<NewItem>(
        [folderName, parentKey](ServerCatalogue& self) { return self.createFolder(folderName, parentKey); }, {});
    systemName = created.name;
    return created.key;
}

int ServerCatalogue::fileServerRemoveFolder(int folderKey)
{
    return ask<int>([folderKey](ServerCatalogue& self) { return self.removeFolder(folderKey); }, EACCES);
}

int ServerCatalogue::fileServerMoveFile(int fileKey, int fromFolderKey, int toFolderKey, const std::string& newFileName)
{
    return ask<int>(
        [=](ServerCatalogue& self) { return self.moveFile(fileKey, fromFolderKey, toFolderKey, newFileName); }, 0);
}

int ServerCatalogue::fileServerMoveFolder(
    int folderKey, int fromFolderKey, int toFolderKey, const std::string& newFolderName)
{
    return ask<int>(
        [=](ServerCatalogue& self) { return self.moveFolder(folderKey, fromFolderKey, toFolderKey, newFolderName); },
        0);
}

bool ServerCatalogue::isDocumentInUse(const std::string& documentPath)
{
    return library.writers().isOpen(documentPath);
}

std::optional<FileServerCatalogue::WritingGuard> ServerCatalogue::computerStartsWritingFile(
    const DocumentWriters::FileIdentity& file)
{
    return writingGuard(library.writers().startsWriting(file));
}

std::optional<FileServerCatalogue::WritingGuard> ServerCatalogue::writingGuard(
    std::optional<DocumentWriters::FileIdentity> file)
{
    if (!file)
        return std::nullopt;
    // Let go on whichever server thread the writing ends; the library outlives the catalogue, and
    // the catalogue is gone only once the servers it serves stopped.
    return std::make_shared<WritingHold>([weak = weak_from_this(), file = *file](bool changed) {
        auto self = weak.lock();
        if (!self || !self->library.writers().stopsWriting(file, changed))
            return;
        // The last writer a cut-off copy waited for went without changing it: it is still the half
        // copy left, and goes as the clean-up that waited for this writer would have taken it.
        self->post([weak, file] {
            if (auto self = weak.lock())
                self->takeOutForsaken(file);
        });
    });
}

void ServerCatalogue::takeOutForsaken(const DocumentWriters::FileIdentity& file)
{
    const auto keys = keysWhere(isFile(file));
    const auto fullPath = keys ? fullPathOf(keys->second, keys->first) : std::nullopt;
    // Another writer may have opened or changed it since: then it waits for that one.
    if (fullPath && library.writers().isForsaken(*fullPath))
        tell([keys = *keys](ServerCatalogue& self) { self.takeOutCutOff(keys); });
}

void ServerCatalogue::takeOutCutOff(std::pair<int, int> keys)
{
    if (abandonFile(keys.second, keys.first))
        tellTakenOut(keys);
}

void ServerCatalogue::tellTakenOut(std::pair<int, int> keys) const
{
    if (takenOut)
        takenOut(sharedKeys(keys));
}

bool ServerCatalogue::isOpenInEditor(int fileKey, int folderKey) const
{
    const auto item = library.store().paths().getFileFromXMLWithKey(fileKey, folderKey);
    return item && editorHoldsName(item->filePath, folderKey);
}

bool ServerCatalogue::editorHoldsName(const std::string& systemName, int folderKey) const
{
    const auto fullPath = library.store().paths().getFullPathOfFile(FileItem { .filePath = systemName }, folderKey);
    return fullPath && library.writers().holds(*fullPath);
}

bool ServerCatalogue::holdsEditorsDocument(int folderKey) const
{
    const auto fullPath = library.store().paths().getFullFolderPathWithKey(folderKey);
    return fullPath && library.writers().holdsWithin(*fullPath);
}

bool ServerCatalogue::fileServerAbandonFile(int fileKey, int folderKey)
{
    return ask<bool>(
        [fileKey, folderKey](ServerCatalogue& self) { return self.abandonFile(fileKey, folderKey); }, false);
}

bool ServerCatalogue::fileServerAbandonUnwrittenFile(int fileKey, int folderKey)
{
    return ask<bool>(
        [fileKey, folderKey](ServerCatalogue& self) { return self.abandonUnwrittenFile(fileKey, folderKey); }, false);
}

ServerCatalogue::NewItem ServerCatalogue::createFile(const std::string& fileName, int folderKey)
{
    auto& xml = library.catalogue();
    folderKey = folderOrLocalRoot(folderKey);
    // Another computer's create of the name may have landed since this one looked for it.
    if (holdsName(xml.getFolderByKey(folderKey), fileName))
        return { "", -EEXIST };
    const auto systemName = xml.getAvailableFileNameInsideFolder(folderKey, fileName);
    const auto diskPath = systemName ? xml.getFullPath("Documents", folderKey, *systemName) : std::nullopt;
    if (systemName && editorHoldsName(*systemName, folderKey))
        return { "", -ETXTBSY };
    const bool cloud = isCloudFolder(folderKey);
    // The empty document is on disk before the catalogue names it, both in this one step, so that
    // the entry never outlives a computer that goes before its answer came back.
    auto& files = library.store().fileManager();
    if (!diskPath || !files.createFile(*diskPath, cloud))
        return {};
    // Opened in the step that made it, before any other request can move it or take its name.
    const auto fullPath = library.store().paths().getFullPathOfFile(FileItem { .filePath = *systemName }, folderKey);
    FileDescriptor file(fullPath ? ::open(fullPath->c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC) : -1);
    if (!file.valid()) {
        static_cast<void>(files.deleteFile(*diskPath, cloud));
        return {};
    }
    // The first new file goes to the top; while one is still arriving the next goes there too.
    const int index = std::max(0, static_cast<int>(library.writers().arrivingPaths().size()) - 1);
    FileItem item { 0, kit::deletingPathExtension(fileName), 0, *systemName, nowText(), std::uint64_t { 0 }, "", "",
        sd().fmThumbnailCurlAngle() };
    // The cloud hears of the document once the computer finished it, not of the empty file.
    library.feed().changeAs(ChangeOrigin::networkArriving,
        [&] { item.xmlKey = xml.insertFileToFolder(folderKey, CatalogueFileFields::of(item), index); });
    if (item.xmlKey < 1) {
        static_cast<void>(files.deleteFile(*diskPath, cloud));
        return {};
    }
    library.writers().copyArriving(*fullPath);
    rememberArriving();
    if (auto screen = watcher())
        screen->networkFileArriving(item, folderKey, index);
    return { *systemName, item.xmlKey, std::move(file) };
}

void ServerCatalogue::completeFile(int fileKey, int folderKey)
{
    folderKey = folderOrLocalRoot(folderKey);
    const auto paths = library.store().paths();
    auto item = paths.getFileFromXMLWithKey(fileKey, folderKey);
    const auto fullPath = item ? paths.getFullPathOfFile(*item, folderKey) : std::nullopt;
    if (!item || !fullPath)
        return;
    const bool made = library.writers().finish(*fullPath);
    if (made)
        rememberArriving();
    std::error_code error;
    const auto size = std::filesystem::file_size(*fullPath, error);
    item->fileSize = error ? 0 : size;
    // A document made anew keeps the time it arrived; one written over is as new as its last write.
    if (!made)
        item->modifiedDate = nowText();
    if (!library.finishNetworkDocument(*item, folderKey, made))
        return;
    saveCatalogue();
    // The catalogue holds the change now, and the cloud's stored queue its upload (signed out, the
    // version it was made from is kept): a process end no longer loses it.
    library.writers().handedBack(*fullPath);
    if (auto screen = watcher(); screen && made)
        screen->networkFileArrived(*item, folderKey);
    else if (screen)
        screen->networkFileRewritten(*item, folderKey);
    readNoteAside(*item, folderKey, *fullPath);
}

void ServerCatalogue::readNoteAside(const FileItem& item, int folderKey, const std::string& fullPath)
{
    if (!readNote)
        return;
    // Reading a note may walk a whole file that is no project: never on the catalogue's thread,
    // which the computers' other requests wait for.
    kit::globalQueue().dispatch([weak = weak_from_this(), readNote = readNote, item, folderKey, fullPath] {
        // A file without a note has none: one written over a project takes the old one's note away.
        auto note = readNote(fullPath).value_or("");
        kit::dispatchMain([weak, item, folderKey, note = std::move(note)] {
            auto self = weak.lock();
            if (self)
                self->takeNote(item, folderKey, note);
        });
    });
}

void ServerCatalogue::takeNote(const FileItem& item, int folderKey, const std::string& note)
{
    // The entry may have been renamed, moved or written again meanwhile: then the note read is not its own.
    const auto now = library.store().paths().getFileFromXMLWithKey(item.xmlKey, folderKey);
    if (!now || now->filePath != item.filePath || now->fileSize != item.fileSize || now->note == note)
        return;
    if (!library.storeNote(item.xmlKey, folderKey, CatalogueFileFields::of(*now), note))
        return;
    if (auto screen = watcher())
        screen->networkFileNoteRead(item.xmlKey, folderKey, note);
}

bool ServerCatalogue::abandonFile(int fileKey, int folderKey)
{
    folderKey = folderOrLocalRoot(folderKey);
    const auto fullPath = fullPathOf(fileKey, folderKey);
    auto& writers = library.writers();
    // Another writer opened the copy meanwhile (a computer replacing or writing it): it is that
    // writer's now, still arriving, and its close finishes it. Taken out, its bytes would go to a
    // file no longer there while the writer is told they landed. Should every such writer go without
    // changing it, it is still this half copy, and goes then (see `takeOutForsaken`).
    if (fullPath && writers.isArriving(*fullPath) && writers.isOpen(*fullPath)) {
        writers.cutOff(*fullPath);
        return false;
    }
    const bool arriving = fullPath && writers.finish(*fullPath);
    if (arriving)
        rememberArriving();
    // A computer that began writing before the editor opened the project failed against the editor's
    // hold: the project is the editor's now, not a partial copy.
    if (isOpenInEditor(fileKey, folderKey))
        return false;
    // Bytes written into a document that was one before the write are the only copy of it there is:
    // its old version is gone from the disk, so what the computer wrote stays and is handed back.
    if (!arriving) {
        completeFile(fileKey, folderKey);
        return false;
    }
    // The partial copy goes as it came: the cloud never hears of it, and a document the cloud holds
    // comes back from there with the next comparison.
    const bool removed = library.deleteFileWithKey(fileKey, folderKey, ChangeOrigin::networkArriving);
    saveCatalogue();
    if (auto screen = watcher(); screen && removed)
        screen->networkFileRemoved(fileKey, folderKey);
    return removed;
}

bool ServerCatalogue::abandonUnwrittenFile(int fileKey, int folderKey)
{
    folderKey = folderOrLocalRoot(folderKey);
    const auto fullPath = fullPathOf(fileKey, folderKey);
    if (!fullPath || !library.writers().isUnwrittenArrival(*fullPath))
        return false;
    return abandonFile(fileKey, folderKey);
}

int ServerCatalogue::removeFile(int fileKey, int folderKey, bool askerWrites)
{
    folderKey = folderOrLocalRoot(folderKey);
    const auto fullPath = fullPathOf(fileKey, folderKey);
    const auto& writers = library.writers();
    if (fullPath && (askerWrites ? writers.isOpenToOthers(*fullPath) : writers.isOpen(*fullPath)))
        return ETXTBSY;
    const bool arriving = fullPath && library.writers().finish(*fullPath);
    const bool removed = library.deleteFileWithKey(fileKey, folderKey, ChangeOrigin::network);
    if (arriving)
        rememberArriving();
    saveCatalogue();
    if (auto screen = watcher(); screen && removed)
        screen->networkFileRemoved(fileKey, folderKey);
    return 0;
}

ServerCatalogue::NewItem ServerCatalogue::createFolder(const std::string& folderName, int parentKey)
{
    auto& xml = library.catalogue();
    parentKey = folderOrLocalRoot(parentKey);
    const auto title = xml.getAvailableFolderNameInsideFolder(parentKey, kit::lastPathComponent(folderName));
    if (!title)
        return {};
    // A folder standing where the editor's new project will be saved would take its first save.
    if (editorHoldsName(*title, parentKey))
        return { "", -ETXTBSY };
    CatalogueFolderFields fields { *title, 0, "", sd().iCloud(), "", 0, 0 };
    const int key = xml.insertFolderToFolder(parentKey, fields, 0);
    const auto path = xml.getFolderPath(key);
    if (key < 1 || !path)
        return {};
    auto& files = library.store().fileManager();
    static_cast<void>(files.createDirectory(kit::format("Documents/%@", *path), fields.iCloud));
    static_cast<void>(files.createDirectory(kit::format("Thumbnails/%@", *path), fields.iCloud));
    saveCatalogue();
    if (auto screen = watcher())
        screen->networkFolderAdded(key, parentKey);
    return { *title, key };
}

int ServerCatalogue::removeFolder(int folderKey)
{
    auto& xml = library.catalogue();
    const auto* element = xml.getFolderByKey(folderKey);
    if (!element)
        return ENOENT;
    if (!element->parent() || element->parent()->name() != "Folder")
        return EACCES; // a root, which a computer never removes
    // Asked here, where the creates into the folder land, rather than by the asking session, which
    // may not see a create of another computer yet: a folder's removal never takes documents with it.
    if (holdsEditorsDocument(folderKey))
        return ETXTBSY;
    if (element->childCount() > 0)
        return ENOTEMPTY;
    const int parentKey = xml.getParentKey(folderKey);
    const bool removed = library.deleteFolderWithKey(folderKey, ChangeOrigin::network);
    saveCatalogue();
    if (auto screen = watcher(); screen && removed)
        screen->networkFolderRemoved(folderKey, parentKey);
    return 0;
}

int ServerCatalogue::moveFile(int fileKey, int fromFolderKey, int toFolderKey, const std::string& newFileName)
{
    auto& xml = library.catalogue();
    auto& files = library.store().fileManager();
    const int source = folderOrLocalRoot(fromFolderKey);
    const int dest = folderOrLocalRoot(toFolderKey);
    // The editor's saves would go on under the old name, which no entry names any more, or land over
    // the document moved onto the name they write.
    if (isOpenInEditor(fileKey, source) || editorHoldsName(newFileName, dest))
        return -ETXTBSY;
    const auto* element = xml.getFileByKey(fileKey, source);
    auto item = element ? getFileFromXMLElement(*element) : std::nullopt;
    if (item) {
        // The disk first: a refusal changes nothing.
        const auto fromDisk = xml.getFullPath("Documents", source, item->filePath);
        const auto toDisk
            = isSafeDiskName(newFileName) ? xml.getFullPath("Documents", dest, newFileName) : std::nullopt;
        if (!fromDisk || !toDisk || !files.renameItem(*fromDisk, *toDisk, isCloudFolder(dest)))
            return 0;
        xml.removeFileWithKey(fileKey, source);
        if (!item->thumbnailPath.empty()) {
            const std::string thumbnail = xml.getThumbnailFileName(dest);
            const auto from = xml.getFullPath("Thumbnails", source, item->thumbnailPath);
            const auto to = xml.getFullPath("Thumbnails", dest, thumbnail);
            if (from && to && files.moveThumbnail(*from, sd().iCloud(), *to, sd().iCloud()))
                item->thumbnailPath = thumbnail;
        }
        item->title = kit::deletingPathExtension(newFileName);
        item->filePath = newFileName;
        item->xmlKey = xml.insertFileToFolder(dest, CatalogueFileFields::of(*item), 0);
        // The file is the same after its rename: a copy arriving still is, now by its new path.
        if (const auto moved = fullPathOf(item->xmlKey, dest); moved && library.writers().isArriving(*moved)) {
            library.writers().arrivalMoved(*moved);
            rememberArriving();
        }
    }
    saveCatalogue();
    if (auto screen = watcher())
        screen->networkFileMoved(fileKey, source, item, dest);
    return item ? item->xmlKey : 0;
}

int ServerCatalogue::moveFolder(int folderKey, int fromFolderKey, int toFolderKey, const std::string& newFolderName)
{
    auto& xml = library.catalogue();
    auto& files = library.store().fileManager();
    const int source = folderOrLocalRoot(fromFolderKey);
    const int dest = folderOrLocalRoot(toFolderKey);
    // The editor's saves would go on to the old place, which no folder names any more, or land on a
    // folder moved onto the name its new project's first save takes.
    if (holdsEditorsDocument(folderKey) || editorHoldsName(newFolderName, dest))
        return -ETXTBSY;
    const auto paths = library.store().paths();
    const auto item = paths.getFolderFromXMLWithKey(folderKey);
    if (item) {
        // The documents directory first: a refusal changes nothing.
        const auto fromPath = xml.getFolderPath(folderKey);
        const auto fromDisk = fromPath ? std::optional("Documents/" + *fromPath) : std::nullopt;
        const auto toDisk
            = isSafeDiskName(newFolderName) ? xml.getFullPath("Documents", dest, newFolderName) : std::nullopt;
        if (!fromDisk || !toDisk || (*toDisk != *fromDisk && !files.renameItem(*fromDisk, *toDisk, item->isCloud)))
            return 0;
        const auto oldFolder = paths.getFullFolderPathWithKey(folderKey);
        const auto oldThumbnailFolder = paths.getFullFolderThumbnailPathWithKey(folderKey);
        const auto oldThumbnail
            = item->thumbnailPath.empty() ? std::nullopt : xml.getFullPath("Thumbnails", source, item->thumbnailPath);
        const bool moved = source != dest;
        if (moved)
            xml.moveFolder(folderKey, dest, 0, newFolderName);
        CatalogueFolderFields fields { newFolderName, item->titleBGColor, item->thumbnailPath, item->isCloud,
            item->password, item->passwordType, item->permissions };
        if (moved && oldThumbnail) {
            // The folder's picture follows it into the destination's thumbnail folder.
            const std::string thumbnail = xml.getThumbnailFileName(dest);
            if (const auto to = xml.getFullPath("Thumbnails", dest, thumbnail);
                to && files.moveThumbnail(*oldThumbnail, sd().iCloud(), *to, sd().iCloud()))
                fields.thumbnail = thumbnail;
        }
        xml.updateFolderWithKey(folderKey, fields);
        moveFolderThumbnails(folderKey, oldThumbnailFolder);
        // The copies arriving in it moved with it: a start after a crash finds them where they are.
        const auto newFolder = library.store().paths().getFullFolderPathWithKey(folderKey);
        if (oldFolder && newFolder && library.writers().folderMoved(*oldFolder, *newFolder))
            rememberArriving();
    }
    saveCatalogue();
    if (auto screen = watcher())
        screen->networkFolderMoved(folderKey, source, dest, item, newFolderName);
    return item ? 1 : 0;
}

void ServerCatalogue::moveFolderThumbnails(int folderKey, const std::optional<std::string>& oldThumbnailFolder)
{
    const auto newThumbnailFolder = library.store().paths().getFullFolderThumbnailPathWithKey(folderKey);
    if (!oldThumbnailFolder || !newThumbnailFolder || *oldThumbnailFolder == *newThumbnailFolder)
        return;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(*newThumbnailFolder).parent_path(), error);
    std::filesystem::rename(*oldThumbnailFolder, *newThumbnailFolder, error);
    if (error)
        kit::logError("Sharing: folder thumbnails not moved: " + error.message());
}
