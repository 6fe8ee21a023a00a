/*
 * Changes the catalogue and the store's files together and tells the change feed on whose behalf
 * it happens. The helpers as and asUser set the ChangeOrigin for the operation passed to them, and
 * the work itself goes to StoreOperations, the catalogue tree or the file manager. Where disk and
 * catalogue must agree, one is changed before the other and put back if a later step fails. A
 * group of methods catches up with an earlier run that ended midway, by comparing the disk with
 * the catalogue. Several methods change the tree and leave writing it to their caller.
 */
#include "app/library/DocumentLibrary.h"

#include "app/library/CatalogueElement.h"
#include "app/library/CatalogueItems.h"
#include "app/library/DocumentArchive.h"
#include "app/library/StoreOperations.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/DateFormatter.h"
#include "kit/foundation/FileContents.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Md5.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// A file's time as the catalogue writes its dates.
std::string catalogueDate(std::int64_t seconds)
{
    // The text ends at the minute, so two writes within the same minute give the same date.
    kit::DateFormatter formatter;
    formatter.setDateFormat("yyyy-MM-dd HH:mm");
    return formatter.stringFromDate(kit::Date { static_cast<double>(seconds) });
}

// Moves `from` to the free path `to`, across file systems by a copy and a removal: whole or not at
// all.
kit::Expected<void> moveAcross(const std::string& from, const std::string& to)
{
    std::error_code error;
    // On POSIX systems rename replaces a file at its target, so the place is checked first.
    // symlink_status looks at the link itself, which makes a link with a missing target count as
    // taken too.
    if (std::filesystem::exists(std::filesystem::symlink_status(to, error))) {
        kit::logWarning(kit::format("Document library: %@ is taken", to));
        return kit::fail(
            DocumentLibrary::kErrorDomain, EEXIST, kit::format("%@ exists already", kit::lastPathComponent(to)));
    }
    std::filesystem::rename(from, to, error);
    // rename cannot move a file between file systems and reports this error, for which a copy and
    // a removal stand in. Another error is passed on as it is.
    if (error == std::errc::cross_device_link) {
        error.clear();
        std::filesystem::copy_file(from, to, error);
        if (!error)
            std::filesystem::remove(from, error);
        // Two copies would be a move half done: the one made goes again and the original stays.
        std::error_code ignored;
        if (error)
            std::filesystem::remove(to, ignored);
    }
    if (!error)
        return {};
    kit::logWarning(kit::format("Document library: %@ not moved to %@: %@", from, to, error.message()));
    return kit::fail(DocumentLibrary::kErrorDomain, error.value(), error.message());
}

// The folders below the root that hold the document at `relative` ("Local/Outer/Inner/Plan.qlf")
// and that the catalogue lacks, as the repair finds directories: each before what it holds.
std::vector<CatalogueRepair::Addition> foldersLacked(const CatalogueTree& catalogue, const std::filesystem::path& relative)
{
    // For Local/Outer/Inner/Plan.qlf the loop looks at Outer and Inner, leaving out the root and
    // the document. If Inner alone is unknown, the result is one addition with the parent
    // Local/Outer and the name Inner. The path must have at least one part, since the first is
    // read unchecked.
    const std::vector<std::filesystem::path> parts(relative.begin(), relative.end());
    std::vector<CatalogueRepair::Addition> lacked;
    auto folder = parts.front(); // the root
    for (std::size_t index = 1; index + 1 < parts.size(); ++index) {
        const auto parent = folder.generic_string();
        folder /= parts[index];
        if (!catalogue.getItemAtPath(folder.generic_string()))
            lacked.push_back({ .isFolder = true, .parentPath = parent, .name = parts[index].string() });
    }
    return lacked;
}

// Whether every item of the tree at `copy` stands at its place in the tree at `original`, each file
// holding its original's bytes or the start of them (a copy a process end cut short): removing the
// copy loses nothing.
bool onlyCopiesOf(const std::filesystem::path& copy, const std::filesystem::path& original)
{
    namespace fs = std::filesystem;
    std::error_code error;
    for (fs::recursive_directory_iterator it(copy, error), end; !error && it != end; it.increment(error)) {
        // The place below the copy is carried over to the original: A/Plan.qlf beneath one is
        // compared with A/Plan.qlf beneath the other.
        const auto counterpart = original / fs::relative(it->path(), copy, error);
        const auto status = it->symlink_status(error);
        const auto originalStatus = fs::symlink_status(counterpart, error);
        // Links are not followed on either side, so a link in the copy fails both this test and
        // the file test below and ends the walk with false.
        if (fs::is_directory(status) && fs::is_directory(originalStatus))
            continue;
        const bool files = fs::is_regular_file(status) && fs::is_regular_file(originalStatus);
        const auto bytes = files ? kit::readFileContents(it->path().string()) : std::nullopt;
        const auto kept = bytes ? kit::readFileContents(counterpart.string()) : std::nullopt;
        // An original of 100 bytes is matched by a copy that holds its first 40, or none, but not
        // by one of 101. A file that cannot be read counts as different.
        if (!kept || !kept->starts_with(*bytes))
            return false;
    }
    // An error still standing when the walk ends, such as a directory that cannot be opened, gives
    // false, and the caller then keeps the copy.
    return !error;
}

} // namespace

// The store operations are built from the store and the feed, so those two members have to be
// initialised ahead of them. Files an editor left behind are settled here, before a caller can
// hold the library.
DocumentLibrary::DocumentLibrary(Token, std::shared_ptr<CatalogueFeed> feed, std::unique_ptr<DocumentStore> store)
    : changes(std::move(feed))
    , documents(std::move(store))
    , storeOperations(std::make_unique<StoreOperations>(*documents, changes))
{
    takeBackEditorsFilesLeft();
}

void DocumentLibrary::takeBackEditorsFilesLeft()
{
    // A note whose rename target the catalogue already names needs nothing more, as that rename
    // went through. If the file cannot be moved back to its old path, the note is passed over and
    // no entry is made for it.
    for (const auto& [path, renamedTo] : documentWriters.editorsNotesLeft()) {
        // The editor's hand-back renames the file before its entry takes the new title. An earlier
        // run that ended between the two left the entry naming the old path: the file goes back
        // there, as it does when the entry's store fails, and its saves are handed back under the
        // old title.
        if (!renamedTo.empty() && (isDocumentFile(renamedTo) || !moveAcross(renamedTo, path)))
            continue;
        // A new project's first save makes its file before its entry: one left without it is entered.
        if (!isDocumentFile(path))
            enterFileLeft(path);
    }
}

bool DocumentLibrary::isDocumentFile(const std::string& fullPath) const
{
    // Files are compared by identity and not by path text, so two spellings of one path lead to
    // the same document. A path without an identity gives false, which is why enterFileLeft still
    // asks the disk whether there is a file.
    const auto file = DocumentWriters::FileIdentity::of(fullPath);
    return file && !documentsOfFiles({ *file }).empty();
}

void DocumentLibrary::enterFileLeft(const std::string& fullPath)
{
    const auto documentsFolder
        = std::filesystem::path(documents->folders().userDataFolder()) / DocumentFolders::kDocumentsFolderName;
    // This works on the text of the paths alone. A path outside the documents folder comes back
    // starting with two dots and one that cannot be related comes back empty; neither is entered.
    const auto relative = std::filesystem::path(fullPath).lexically_relative(documentsFolder);
    struct stat info { };
    if (relative.empty() || *relative.begin() == ".." || ::stat(fullPath.c_str(), &info) != 0)
        return;
    // Its folders may have left the catalogue meanwhile, their directories staying with the file.
    CatalogueRepair::Survey found { .additions = foldersLacked(catalogue(), relative) };
    // The document is added behind its missing folders, which keeps parents ahead of what they
    // hold in the list. Its size and date come from the file, as there is no entry to take them
    // from.
    found.additions.push_back({ .isFolder = false,
        .parentPath = relative.parent_path().generic_string(),
        .name = relative.filename().string(),
        .modified = catalogueDate(info.st_mtim.tv_sec),
        .size = static_cast<std::uint64_t>(info.st_size) });
    // The result is not used, because a repair may have changed something without entering this
    // file. Whether the path now names an item decides what is logged.
    static_cast<void>(applyRepair(found));
    if (catalogue().getItemAtPath(relative.generic_string()))
        kit::logInfo(
            kit::format("Document library: a file left by the last run without its entry is entered: %@", fullPath));
    else
        kit::logError(kit::format(
            "Document library: a file left by the last run without its entry could not be entered: %@", fullPath));
}

std::optional<std::string> DocumentLibrary::unnamedFileAt(const std::string& cataloguePath) const
{
    // Gives a path just for a regular file below the user-data root that no entry names. The
    // callers that enter, move or delete such a file depend on this to leave the files of
    // catalogued documents alone.
    const auto fullPath
        = documents->folders().resolve(false, std::string(DocumentFolders::kDocumentsFolderName) + "/" + cataloguePath);
    std::error_code error;
    if (!fullPath || !std::filesystem::is_regular_file(*fullPath, error) || isDocumentFile(*fullPath))
        return std::nullopt;
    return fullPath;
}

bool DocumentLibrary::enterUnnamedFileAt(const std::string& cataloguePath)
{
    const auto fullPath = unnamedFileAt(cataloguePath);
    if (!fullPath)
        return false;
    enterFileLeft(*fullPath);
    // enterFileLeft returns nothing, so the tree is asked whether a document now stands at the
    // path.
    return documents->getXMLTree().getDocumentKeysAtPath(cataloguePath).has_value();
}

DocumentLibrary::~DocumentLibrary() = default;

kit::Expected<std::shared_ptr<DocumentLibrary>> DocumentLibrary::create(DocumentFolders folders)
{
    // The feed is made first because the store reports to it. The store gets it as a weak pointer
    // and does not keep it alive; the library holds the shared one.
    auto feed = std::make_shared<CatalogueFeed>();
    auto store = DocumentStore::create(std::move(folders), std::weak_ptr<FMXmlDelegate>(feed));
    if (!store)
        return kit::Unexpected(store.error());
    return std::make_shared<DocumentLibrary>(Token {}, std::move(feed), std::move(*store));
}

std::shared_ptr<DocumentLibrary> DocumentLibrary::openInHome(bool retinaDisplay)
{
    auto folders = DocumentFolders::inHome();
    folders.setRetinaDisplay(retinaDisplay);
    auto created = create(folders);
    if (!created) {
        kit::logError("Document library: " + created.error().message);
        // If the home's store cannot be opened, the library works in the temporary folder with the
        // same display setting. This function cannot return an error, so a failure there is left
        // to the assertion.
        DocumentFolders temporary(kit::temporaryFolder());
        temporary.setRetinaDisplay(retinaDisplay);
        created = create(std::move(temporary));
        KIT_ASSERT(created);
    }
    return std::move(*created);
}

std::optional<std::string> DocumentLibrary::noteOfDocument(const std::string& documentPath) const
{
    return noteReader ? noteReader(documentPath) : std::nullopt;
}

// The return type of both templates is deduced from the body, so their definitions have to stay
// above the methods that call them.
template <typename Operation> auto DocumentLibrary::as(ChangeOrigin origin, Operation&& operation)
{
    using Result = decltype(operation());
    if constexpr (std::is_void_v<Result>) {
        changes->changeAs(origin, operation);
    } else {
        // changeAs returns nothing that could carry a value, so the result leaves the callback
        // through this local. The result type must therefore have a default constructor and allow
        // assignment.
        Result result {};
        changes->changeAs(origin, [&] { result = operation(); });
        return result;
    }
}

template <typename Operation> auto DocumentLibrary::asUser(Operation&& operation)
{
    return as(ChangeOrigin::user, std::forward<Operation>(operation));
}

kit::Value::Array& DocumentLibrary::clipboard()
{
    return storeOperations->clipboard();
}

int DocumentLibrary::clipboardState() const
{
    return storeOperations->clipboardState();
}

void DocumentLibrary::setClipboardState(int state)
{
    storeOperations->setClipboardState(state);
}

std::uint64_t DocumentLibrary::getRealAvailableStorageSpace() const
{
    return storeOperations->getRealAvailableStorageSpace();
}

std::uint64_t DocumentLibrary::getTotalStorageSpace() const
{
    return storeOperations->getTotalStorageSpace();
}

// Deletions and the move of a document take their origin from the caller, because the user, the
// network and the cloud can each cause them. The origin decides whether the synchroniser sends the
// change on. Copying and pasting below have no such parameter and count as the user's.
bool DocumentLibrary::deleteFileWithKey(int fileKey, int folderKey, ChangeOrigin origin)
{
    return as(origin, [&] { return storeOperations->deleteFileWithKey(fileKey, folderKey); });
}

bool DocumentLibrary::deleteFolderWithKey(int folderKey, ChangeOrigin origin)
{
    return as(origin, [&] { return storeOperations->deleteFolderWithKey(folderKey); });
}

bool DocumentLibrary::moveFile(
    FileItem& item, const FolderItem& fromFolder, const FolderItem& toFolder, ChangeOrigin origin)
{
    return as(origin, [&] { return storeOperations->moveFile(item, fromFolder, toFolder); });
}

int DocumentLibrary::copyFile(int fileKey, int fromFolderKey, int toFolderKey, bool ignoreSpaceLimitations)
{
    return asUser(
        [&] { return storeOperations->copyFile(fileKey, fromFolderKey, toFolderKey, ignoreSpaceLimitations); });
}

int DocumentLibrary::copyFolder(int folderKey, int toFolderKey, bool ignoreSpaceLimitations)
{
    return asUser([&] { return storeOperations->copyFolder(folderKey, toFolderKey, ignoreSpaceLimitations); });
}

std::optional<std::string> DocumentLibrary::moveSubFolder(
    const FolderItem& folder, const FolderItem& toFolder, ChangeOrigin origin)
{
    return as(origin, [&] { return storeOperations->moveSubFolder(folder, toFolder); });
}

std::optional<std::string> DocumentLibrary::moveSubFolder(
    const FolderItem& folder, const std::optional<FolderItem>& toFolder, int atFolderIndex)
{
    return asUser([&] { return storeOperations->moveSubFolder(folder, toFolder, atFolderIndex); });
}

void DocumentLibrary::pasteFromClipboardToFolder(int folderKey)
{
    asUser([&] { storeOperations->pasteFromClipboardToFolder(folderKey); });
}

void DocumentLibrary::asOneUserOperation(const std::function<void()>& operations)
{
    {
        // The braces end the operation before the catalogue is written, so that one write covers
        // the whole group.
        StoreOperations::UserOperation operation(*storeOperations);
        asUser(operations);
    }
    // The result can be dropped because writeCatalogue has already told the feed of a failure.
    static_cast<void>(writeCatalogue());
}

bool DocumentLibrary::moveSelectionAsOneUserOperation(
    const kit::Value::Array& selection, int toFolderKey, const std::function<void()>& moves)
{
    // The question and the moves share one user operation. Without permission the callback is not
    // called and false is returned, though the catalogue is written all the same.
    bool granted = false;
    asOneUserOperation([&] {
        granted = storeOperations->selectionMayMove(selection, toFolderKey);
        if (granted)
            moves();
    });
    return granted;
}

kit::Expected<void> DocumentLibrary::writeCatalogue()
{
    // Methods of this class write through here and not through the store directly, so that a
    // failed write reaches the feed as well as the caller.
    auto written = documents->writeXmlFile();
    if (!written)
        changes->catalogueNotSaved();
    return written;
}

kit::Expected<int> DocumentLibrary::enterNewDocument(int folderKey, const CatalogueFileFields& fields)
{
    return asUser([&]() -> kit::Expected<int> {
        auto& tree = catalogue();
        // Position 0 puts the new document in front of the folder's other items. A key of 0 means
        // that nothing was entered, so there is nothing to take back.
        const int key = tree.insertFileToFolder(folderKey, fields, 0);
        if (key == 0)
            return kit::fail(kErrorDomain, 1, kit::format("%@ not entered in the catalogue", fields.file.value_or("")));
        if (auto written = writeCatalogue(); !written) {
            // The catalogue on disk lacks the document: so does the tree.
            static_cast<void>(tree.removeFileWithKey(key, folderKey));
            return kit::Unexpected(written.error());
        }
        return key;
    });
}

kit::Expected<void> DocumentLibrary::storeCatalogueEntry(
    int fileKey, int folderKey, const CatalogueFileFields& fields, const CatalogueFileFields& before)
{
    return asUser([&] { return writeEntry(fileKey, folderKey, fields, before); });
}

// Kept free of an origin of its own, because it runs as the user's change from storeCatalogueEntry
// and as the cloud's from renameDocumentFromCloud. The caller renames the file first and passes in
// before the values the entry had until then, which are needed for going back.
kit::Expected<void> DocumentLibrary::writeEntry(
    int fileKey, int folderKey, const CatalogueFileFields& fields, const CatalogueFileFields& before)
{
    auto& tree = catalogue();
    // A renamed file goes back to the name the entry keeps.
    const auto undoRename = [&] {
        // When this runs, the file already bears the new name. With Sketch.qlf in fields and
        // Plan.qlf in before it is moved back to Plan.qlf; equal names, or one that is absent,
        // mean there was no rename to undo.
        if (fields.file && before.file && *fields.file != *before.file)
            static_cast<void>(moveDocumentFile(folderKey, *fields.file, *before.file));
    };
    if (!tree.updateFileWithKey(fileKey, folderKey, fields)) {
        undoRename();
        return kit::fail(
            kErrorDomain, 2, kit::format("the catalogue entry of %@ was not updated", before.file.value_or("")));
    }
    if (auto written = writeCatalogue(); !written) {
        // Back to what the catalogue on disk still holds.
        static_cast<void>(tree.updateFileWithKey(fileKey, folderKey, before));
        undoRename();
        return kit::Unexpected(written.error());
    }
    return {};
}

bool DocumentLibrary::moveDocumentFile(int folderKey, const std::string& from, const std::string& to)
{
    // Both names lie in the same folder, so the same cloud flag goes to source and target. If
    // either path cannot be built, the answer is false and the disk is not touched.
    auto& tree = catalogue();
    const auto folder = documents->paths().getFolderFromXMLWithKey(folderKey);
    const auto fromPath = tree.getFullPath("Documents", folderKey, from);
    const auto toPath = tree.getFullPath("Documents", folderKey, to);
    const bool cloud = folder && folder->isCloud;
    return fromPath && toPath && documents->fileManager().moveFile(*fromPath, cloud, *toPath, cloud);
}

std::optional<std::string> DocumentLibrary::renameDocumentFile(
    int folderKey, const std::string& fileName, const std::string& title)
{
    // The extension stays and the title is replaced: Plan.qlf with the title Sketch asks for
    // Sketch.qlf. If that name is taken, the one used differs from the title wanted.
    const auto newName = catalogue().getAvailableFileNameInsideFolder(
        folderKey, kit::format("%@.%@", title, kit::pathExtension(fileName)));
    const auto folder = documents->paths().getFolderFromXMLWithKey(folderKey);
    const auto from = folder ? documents->paths().getFullFilePathWithFileName(fileName, *folder) : std::nullopt;
    const auto to
        = folder && newName ? documents->paths().getFullFilePathWithFileName(*newName, *folder) : std::nullopt;
    // Noted before the file moves. If the run ends after the move but before the entry is stored,
    // takeBackEditorsFilesLeft finds both paths in the note and can move the file back.
    if (from && to)
        documentWriters.renamingEdited(*from, *to);
    if (!newName || !moveDocumentFile(folderKey, fileName, *newName)) {
        kit::logWarning(kit::format("Document library: %@ not renamed to %@", fileName, title));
        return std::nullopt;
    }
    // The entry still names the old file at this point. The caller has to store the returned name,
    // through storeCatalogueEntry for instance, which also moves the file back on failure.
    return newName;
}

std::optional<int> DocumentLibrary::enterSampleDocument(int folderKey, const std::string& sourcePath,
    CatalogueFileFields fields, std::span<const std::uint8_t> thumbnailPng, const FileMade& madeFile)
{
    return asUser([&]() -> std::optional<int> {
        auto& tree = catalogue();
        auto& files = documents->fileManager();
        const std::string name = fields.file.value_or("");
        const auto folderPath = tree.getFolderPath(folderKey);
        const auto folder = documents->paths().getFolderFromXMLWithKey(folderKey);
        const auto destination = folder ? documents->paths().getFullFilePathWithFileName(name, *folder) : std::nullopt;
        if (folderPath) {
            static_cast<void>(files.createDirectory("Documents/" + *folderPath, false));
            static_cast<void>(files.createDirectory("Thumbnails/" + *folderPath, false));
        }
        std::error_code error;
        // A file already at the destination ends the attempt and is not overwritten. The clean-up
        // at the end can therefore remove the destination knowing that it was made here.
        if (!destination || std::filesystem::exists(*destination, error)
            || !std::filesystem::copy_file(sourcePath, *destination, error)) {
            kit::logWarning(kit::format("Document library: sample %@ not copied", name));
            return std::nullopt;
        }
        // The callback hears the document's absolute path as soon as the file exists, and the
        // picture's after that, both before the catalogue is written. It is called without a
        // check, so it must hold a function.
        madeFile(*destination);
        const auto thumbnailName = tree.getThumbnailFileName(folderKey);
        const auto thumbnail = tree.getFullPath("Thumbnails", folderKey, thumbnailName);
        const auto written
            = thumbnail && !thumbnailPng.empty() ? files.saveThumbnail(thumbnailPng, *thumbnail, false) : std::nullopt;
        if (written)
            madeFile(*written);
        // The size is taken from the finished copy and replaces the caller's value. Without a
        // stored picture the thumbnail name is empty, and the feed is asked for one once the entry
        // has been written.
        fields.fileSize = std::filesystem::file_size(*destination, error);
        fields.thumbnail = written ? thumbnailName : "";
        const int key = tree.addFileToFolder(folderKey, fields);
        if (key != 0 && writeCatalogue()) {
            if (!written)
                changes->thumbnailNeededForFile(key, folderKey);
            return key;
        }
        // Nothing of a sample the catalogue does not hold stays on disk.
        if (key != 0)
            static_cast<void>(tree.removeFileWithKey(key, folderKey));
        std::filesystem::remove(*destination, error);
        if (written)
            files.deleteThumbnail(*thumbnail, false);
        kit::logWarning(kit::format("Document library: sample %@ not entered", name));
        return std::nullopt;
    });
}

kit::Expected<void> DocumentLibrary::storeFolderEntry(
    int folderKey, const CatalogueFolderFields& fields, const CatalogueFolderFields& before, ChangeOrigin origin)
{
    return as(origin, [&]() -> kit::Expected<void> {
        // No directory is moved here, so this suits changes that leave the title alone; a new
        // title has to go through retitleFolder.
        auto& tree = catalogue();
        if (!tree.updateFolderWithKey(folderKey, fields))
            return kit::fail(
                kErrorDomain, 3, kit::format("the catalogue entry of %@ was not updated", before.title.value_or("")));
        if (auto written = writeCatalogue(); !written) {
            // Back to what the catalogue on disk still holds.
            static_cast<void>(tree.updateFolderWithKey(folderKey, before));
            return kit::Unexpected(written.error());
        }
        return {};
    });
}

bool DocumentLibrary::emptyFolder(int folderKey)
{
    auto& tree = catalogue();
    auto& files = documents->fileManager();
    const auto path = tree.getFolderPath(folderKey);
    const auto folder = documents->paths().getFolderFromXMLWithKey(folderKey);
    const auto* element = tree.getFolderByKey(folderKey);
    // The documents go whole or not at all, from the root the folder lives in, and the catalogue
    // follows the disk.
    if (!path || !folder || !element || !files.deleteDirectory("Documents/" + *path, folder->isCloud)) {
        kit::logWarning(kit::format("Document library: folder %d not emptied", folderKey));
        return false;
    }
    // Emptied rather than removed: the folder stays, and documents arrive there again once its
    // synchronisation is back on.
    static_cast<void>(files.createDirectory("Documents/" + *path, folder->isCloud));
    // Thumbnails left behind are drawn again.
    static_cast<void>(files.deleteDirectory("Thumbnails/" + *path, folder->isCloud));
    static_cast<void>(files.createDirectory("Thumbnails/" + *path, folder->isCloud));
    // The keys are collected before the first removal, because removing a child shifts the ones
    // behind it and a walk by index would then skip some. The flag is kept along with the key, as
    // folders and documents are removed by different calls.
    std::vector<std::pair<int, bool>> children; // key, folder
    for (std::size_t index = 0; index < element->childCount(); ++index)
        children.emplace_back(element->child(index).intAttribute("key"), element->child(index).isFolder());
    // Made as the cloud's change, so that the synchroniser does not take the removals for the
    // user's deletions and send them on.
    changes->changeAs(ChangeOrigin::cloud, [&] {
        for (const auto& [child, isFolder] : children)
            static_cast<void>(isFolder ? tree.removeFolderWithKey(child) : tree.removeFileWithKey(child, folderKey));
        if (folder->thumbnailPath.empty())
            return;
        dropFolderPicture(*folder);
        auto fields = CatalogueFolderFields::of(*folder);
        fields.thumbnail = "";
        static_cast<void>(tree.updateFolderWithKey(folderKey, fields));
    });
    // A failed write does not change the result, since the documents have already left the disk
    // and cannot be brought back here.
    static_cast<void>(writeCatalogue());
    return true;
}

void DocumentLibrary::dropFolderPicture(const FolderItem& folder)
{
    auto& tree = catalogue();
    // A folder's picture is kept in the thumbnail directory of its parent, not in its own, so the
    // parent's key is needed for the path as well as for the composed pictures above.
    const int parentKey = tree.getParentKey(folder.xmlKey);
    const auto picture
        = folder.thumbnailPath.empty() ? std::nullopt : tree.getFullPath("Thumbnails", parentKey, folder.thumbnailPath);
    if (picture)
        documents->fileManager().deleteThumbnail(*picture, folder.isCloud);
    // The folders above show its documents too, whether or not it had a picture of its own.
    storeOperations->clearComposedThumbnails({ parentKey });
}

bool DocumentLibrary::makeFolderDirectories(int folderKey)
{
    const auto path = catalogue().getFolderPath(folderKey);
    const auto folder = documents->paths().getFolderFromXMLWithKey(folderKey);
    if (!path || !folder)
        return false;
    auto& files = documents->fileManager();
    const std::string documentsPath = "Documents/" + *path;
    const auto absolute = documents->folders().resolve(folder->isCloud, documentsPath);
    std::error_code error;
    // Noted before anything is made. If the thumbnail directory then fails, the documents'
    // directory is removed again if it was not there before; one that was there may hold documents
    // and stays.
    const bool documentsThere = absolute && std::filesystem::is_directory(*absolute, error);
    if (!files.createDirectory(documentsPath, folder->isCloud))
        return false;
    if (makeThumbnailDirectory(*path, folder->isCloud))
        return true;
    if (!documentsThere)
        static_cast<void>(files.deleteDirectory(documentsPath, folder->isCloud));
    return false;
}

bool DocumentLibrary::makeThumbnailDirectory(const std::string& folderPath, bool iCloud) const
{
    return documents->fileManager().createDirectory("Thumbnails/" + folderPath, iCloud);
}

std::optional<std::string> DocumentLibrary::storeDocumentThumbnail(
    int folderKey, std::string name, std::span<const std::uint8_t> png, bool iCloud)
{
    auto& tree = catalogue();
    // An empty name asks for a new one within the folder, while a given name is written under
    // again. The entry is not changed here: the caller has to store the name returned, for which
    // nameDocumentThumbnail serves.
    if (name.empty())
        name = tree.getThumbnailFileName(folderKey);
    const auto relative = tree.getFullPath("Thumbnails", folderKey, name);
    if (!relative || !storeThumbnail(png, *relative, iCloud))
        return std::nullopt;
    // The picture of the other resolution is older than the one just written.
    DocumentFolders otherScreen = documents->folders();
    // The flag is turned round on a copy, which leaves the store's own setting alone. For the
    // stored name a.png a retina screen deletes the plain a.png, and another screen deletes
    // a_2x.png.
    otherScreen.setRetinaDisplay(!otherScreen.retinaDisplay());
    static_cast<void>(documents->fileManager().deleteFile(otherScreen.thumbnailForScreen(*relative), iCloud));
    return name;
}

bool DocumentLibrary::storeThumbnail(std::span<const std::uint8_t> png, const std::string& relative, bool iCloud) const
{
    return documents->fileManager().saveThumbnail(png, relative, iCloud).has_value();
}

kit::Expected<void> DocumentLibrary::copyDocumentOut(
    const FileItem& file, const FolderItem& folder, const std::string& to) const
{
    const auto source = documents->paths().getFullPathOfFile(file, folder);
    std::error_code error;
    // copy_file without options fails when its target exists, so an earlier file there has to go
    // first. This happens even when the document's own path cannot be built.
    std::filesystem::remove(to, error);
    if (!source)
        error = std::make_error_code(std::errc::no_such_file_or_directory);
    else
        std::filesystem::copy_file(*source, to, error);
    if (!error)
        return {};
    // A copy that broke off may have left part of the document behind.
    dropCopy(to);
    kit::logWarning(kit::format("Document library: %@ not copied out: %@", file.filePath, error.message()));
    return kit::fail(kErrorDomain, error.value(), error.message());
}

kit::Expected<std::string> DocumentLibrary::moveFileIn(
    const std::string& from, const FileItem& file, const FolderItem& folder) const
{
    const auto place = documents->paths().getFullPathOfFile(file, folder);
    if (!place)
        return kit::fail(kErrorDomain, EINVAL, kit::format("%@ cannot be a file name", file.filePath));
    // A file already standing under the document's name is refused by moveAcross and not replaced.
    // The catalogue is left as it is, and the absolute path goes back to the caller.
    if (auto moved = moveAcross(from, *place); !moved)
        return kit::Unexpected(moved.error());
    return *place;
}

kit::Expected<void> DocumentLibrary::moveFileOut(
    const FileItem& file, const FolderItem& folder, const std::string& to) const
{
    const auto place = documents->paths().getFullPathOfFile(file, folder);
    if (!place)
        return kit::fail(kErrorDomain, EINVAL, kit::format("%@ cannot be a file name", file.filePath));
    return moveAcross(*place, to);
}

void DocumentLibrary::dropCopy(const std::string& path)
{
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

bool DocumentLibrary::moveFileFromIndex(int fromIndex, int toIndex, int folderKey)
{
    return asUser([&] { return catalogue().moveFileFromIndex(fromIndex, toIndex, folderKey); });
}

bool DocumentLibrary::finishNetworkDocument(const FileItem& item, int folderKey, bool made)
{
    // The entry changes before the cloud hears of it, so that the upload it queues names the
    // finished document.
    const auto fields = CatalogueFileFields::of(item);
    if (!as(ChangeOrigin::networkArriving,
            [&] { return catalogue().updateFileWithKey(item.xmlKey, folderKey, fields); })) {
        kit::logError(kit::format("the finished copy of \"%@\" has no entry any more", item.title));
        return false;
    }
    // These calls tell the feed directly, because the update above ran under networkArriving,
    // which the cloud does not hear of. A new document is announced as added and one written over
    // as rewritten, both under the origin that the synchroniser sends on.
    changes->changeAs(ChangeOrigin::network, [&] {
        if (made)
            changes->xmlFileWithKeyAddedToFolderWithKey(catalogue(), item.xmlKey, folderKey);
        else
            changes->documentRewritten(item.xmlKey, folderKey);
    });
    return true;
}

std::vector<DocumentLibrary::LeftWrittenInPlace> DocumentLibrary::documentsLeftWrittenInPlace() const
{
    std::vector<LeftWrittenInPlace> changed;
    const auto left = documentWriters.writesLeftInPlace();
    if (left.empty())
        return changed;
    const auto paths = store().paths();
    for (const auto& [file, keys] : documentsOfFiles(left)) {
        const auto [folderKey, fileKey] = keys;
        auto item = paths.getFileFromXMLWithKey(fileKey, folderKey);
        const auto fullPath = item ? paths.getFullPathOfFile(*item, folderKey) : std::nullopt;
        // The whole file is read because the comparison below needs its MD5 digest. An entry that
        // has no cloud hash matches no digest, so its document counts as changed.
        const auto bytes = fullPath ? kit::readFileContents(*fullPath) : std::nullopt;
        struct stat info { };
        // Opened to write and left as it was: the version the entry names is still on the disk.
        if (!bytes || kit::md5Hex(*bytes) == item->koofrHash || ::stat(fullPath->c_str(), &info) != 0)
            continue;
        kit::logInfo(kit::format("Document library: \"%@\" was written until the last run ended", item->title));
        // The new size and time go into the item that is returned. The catalogue keeps its old
        // values until the caller stores them.
        item->fileSize = bytes->size();
        item->modifiedDate = catalogueDate(info.st_mtim.tv_sec);
        changed.push_back({ std::move(*item), folderKey });
    }
    return changed;
}

std::map<DocumentWriters::FileIdentity, std::pair<int, int>> DocumentLibrary::documentsOfFiles(
    const std::vector<DocumentWriters::FileIdentity>& files) const
{
    // The pair holds the folder's key first and the document's second, and
    // documentsLeftWrittenInPlace unpacks it in that order.
    std::map<DocumentWriters::FileIdentity, std::pair<int, int>> found;
    const auto paths = store().paths();
    const std::function<void(const CatalogueElement&)> search = [&](const CatalogueElement& folder) {
        const int folderKey = folder.intAttribute("key");
        // The count in the condition stops the loops on all levels once as many files are found as
        // were asked for. With one file wanted, the first match ends the search, and with an empty
        // list no child is looked at.
        for (std::size_t index = 0; index < folder.childCount() && found.size() < files.size(); ++index) {
            const auto& child = folder.child(index);
            if (child.isFolder()) {
                search(child);
                continue;
            }
            const auto item = getFileFromXMLElement(child);
            const auto path = item ? paths.getFullPathOfFile(*item, folderKey) : std::nullopt;
            const auto file = path ? DocumentWriters::FileIdentity::of(*path) : std::nullopt;
            // If two entries lead to the same file, try_emplace keeps the first one met in
            // catalogue order.
            if (file && std::find(files.begin(), files.end(), *file) != files.end())
                found.try_emplace(*file, folderKey, item->xmlKey);
        }
    };
    search(documents->getXMLTree().xmlDocument());
    return found;
}

bool DocumentLibrary::storeNote(int fileKey, int folderKey, CatalogueFileFields fields, const std::string& note)
{
    // A field without a value is left as it is by the update. Adding a note therefore keeps the
    // document's date and its cloud hash, which describe the file and not the entry.
    fields.modifiedDate.reset();
    fields.koofrHash.reset();
    fields.note = note;
    return asUser([&] {
        if (!catalogue().updateFileWithKey(fileKey, folderKey, fields)) {
            kit::logError(
                kit::format("the note of \"%@\" could not be stored in the catalogue", fields.title.value_or("")));
            return false;
        }
        // A failed write still counts as stored here: the tree holds the note, and the feed has
        // been told that the catalogue was not saved.
        static_cast<void>(writeCatalogue());
        return true;
    });
}

bool DocumentLibrary::nameDocumentThumbnail(int fileKey, int folderKey, const std::string& name, int curlAngle)
{
    const auto live = documents->paths().getFileFromXMLWithKey(fileKey, folderKey);
    if (!live)
        return false;
    // Title, colour, file name and size are taken from the live entry and not from the caller, so
    // a rename made while the picture was being drawn is not undone. Note and date get no value
    // here. The catalogue is not written by this method.
    CatalogueFileFields fields;
    fields.title = live->title;
    fields.color = live->titleBGColor;
    fields.file = live->filePath;
    fields.fileSize = live->fileSize.value_or(0);
    fields.thumbnail = name;
    fields.curlAngle = curlAngle;
    return asUser([&] { return catalogue().updateFileWithKey(fileKey, folderKey, fields); });
}

bool DocumentLibrary::nameFolderPicture(const FolderItem& folder)
{
    // Unlike nameDocumentThumbnail, this stores the fields of the item it is given, so the caller
    // needs a current one; an older copy would bring back an older title or colour.
    return asUser([&] { return catalogue().updateFolderWithKey(folder.xmlKey, CatalogueFolderFields::of(folder)); });
}

bool DocumentLibrary::applyRepair(const CatalogueRepair::Survey& survey)
{
    // Upkeep, not the user's edit: what it drops or adds locally is no deletion or new document for
    // the cloud, whose copies stay as they are.
    bool changed = false;
    changes->changeAs(ChangeOrigin::maintenance, [&] {
        changed = CatalogueRepair::apply(survey, catalogue(), documents->fileManager());
        // Written just when the repair changed something. The true returned speaks of the tree and
        // does not promise that the write succeeded.
        if (changed)
            static_cast<void>(writeCatalogue());
    });
    return changed;
}

bool DocumentLibrary::enterMovedFileAt(
    const CatalogueTree::DocumentKeys& moved, const std::string& cataloguePath, bool namedByItsKeys)
{
    const auto& tree = documents->getXMLTree();
    const auto paths = documents->paths();
    auto item = paths.getFileFromXMLWithKey(moved.fileKey, moved.folderKey);
    const auto oldPlace = item ? paths.getFullPathOfFile(*item, moved.folderKey) : std::nullopt;
    // The new folder is read off the path: for Local/B/Plan.qlf it is Local/B. It must already be
    // a folder in the catalogue, as none is made here.
    const auto* toFolder = tree.getItemAtPath(kit::deletingLastPathComponent(cataloguePath));
    const auto fromFolder = paths.getFolderFromXMLWithKey(moved.folderKey);
    const auto folder = toFolder && toFolder->isFolder() ? paths.getFolderFromXMLWithKey(toFolder->intAttribute("key"))
                                                         : std::nullopt;
    std::error_code error;
    // Without the keys, only a document whose file left its place can be shown to have moved.
    const bool leftItsPlace = namedByItsKeys || (oldPlace && !std::filesystem::exists(*oldPlace, error));
    if (!item || !oldPlace || !leftItsPlace || !fromFolder || !folder || !unnamedFileAt(cataloguePath))
        return false;
    kit::logInfo(
        kit::format("Document library: a document moved by the last run follows its file to %@", cataloguePath));
    // Upkeep: the cloud learns of the move from the records that run queued for it.
    return as(ChangeOrigin::maintenance, [&] {
        // The file already stands at its new place, so the entry is what remains to be moved. Its
        // file name comes from the path, because the move may have given it another one.
        return storeOperations->enterMovedFile(*item, *fromFolder, *folder, kit::lastPathComponent(cataloguePath));
    });
}

bool DocumentLibrary::dropCutCopyAt(const CatalogueTree::DocumentKeys& original, const std::string& cataloguePath)
{
    const auto paths = documents->paths();
    const auto item = paths.getFileFromXMLWithKey(original.fileKey, original.folderKey);
    const auto originalPlace = item ? paths.getFullPathOfFile(*item, original.folderKey) : std::nullopt;
    const auto copy = unnamedFileAt(cataloguePath);
    const auto bytes = originalPlace ? kit::readFileContents(*originalPlace) : std::nullopt;
    std::error_code error;
    // The unnamed file goes when its bytes equal those of the original, which must itself have
    // been readable. Unlike onlyCopiesOf, this accepts no shortened copy. The removal stands last
    // in the condition, so it happens after the other tests have passed.
    if (!copy || !bytes || kit::readFileContents(*copy) != bytes || !std::filesystem::remove(*copy, error))
        return false;
    kit::logInfo(kit::format("Document library: a cut the last run left unfinished leaves no copy at %@", cataloguePath));
    return true;
}

bool DocumentLibrary::enterMovedFolderAt(const std::string& oldPath, const std::string& newPath)
{
    auto& tree = catalogue();
    const bool iCloud = documents->folders().iCloud();
    const auto* element = tree.getItemAtPath(oldPath);
    const auto* toParent = tree.getItemAtPath(kit::deletingLastPathComponent(newPath));
    const auto folder = element && element->isFolder()
        ? documents->paths().getFolderFromXMLWithKey(element->intAttribute("key"))
        : std::nullopt;
    // Only a folder whose directory left its place for one no entry names can have moved.
    if (!folder || folder->isRoot || !toParent || !toParent->isFolder() || tree.getItemAtPath(newPath)
        || directoryThere("Documents/" + oldPath, iCloud) || !directoryThere("Documents/" + newPath, iCloud))
        return false;
    kit::logInfo(kit::format("Document library: a folder moved by the last run follows its directory to %@", newPath));
    // Key and name are taken out before the tree changes, so that the lambda uses no pointer into
    // the tree it is altering.
    const int parentKey = toParent->intAttribute("key");
    const std::string name = kit::lastPathComponent(newPath);
    // Upkeep: the cloud learns of the move from the record that run queued for it.
    return as(ChangeOrigin::maintenance, [&] {
        // From Local/A to Local/B/A the parent differs and the entry moves to the front of
        // Local/B. From Local/A to Local/C the parent is the same and the title alone changes.
        if (tree.getParentKey(folder->xmlKey) != parentKey)
            return tree.moveFolder(folder->xmlKey, parentKey, 0, name);
        // A rename keeps the folder's place among its siblings.
        auto fields = CatalogueFolderFields::of(*folder);
        fields.title = name;
        return tree.updateFolderWithKey(folder->xmlKey, fields);
    });
}

bool DocumentLibrary::folderStayedAt(const std::string& oldPath, const std::string& newPath)
{
    const auto& tree = catalogue();
    const bool iCloud = documents->folders().iCloud();
    const auto* element = tree.getItemAtPath(oldPath);
    // The counterpart of enterMovedFolderAt: true when the move did not reach the disk, so that
    // entry and directory both stand at the old path and neither exists at the new one. Nothing is
    // changed here.
    return element && element->isFolder() && !tree.getItemAtPath(newPath)
        && directoryThere("Documents/" + oldPath, iCloud) && !directoryThere("Documents/" + newPath, iCloud);
}

bool DocumentLibrary::dropCutFolderCopyAt(const std::string& originalPath, const std::string& copyPath)
{
    const auto& tree = catalogue();
    const bool iCloud = documents->folders().iCloud();
    const auto* original = tree.getItemAtPath(originalPath);
    const auto originalDirectory = documents->folders().resolve(iCloud, "Documents/" + originalPath);
    const auto copy = documents->folders().resolve(iCloud, "Documents/" + copyPath);
    // The comparison of contents stands last because it reads both trees in full. By then the
    // tests before it have made sure that both paths could be resolved, which the dereferences
    // rely on.
    if (!original || !original->isFolder() || tree.getItemAtPath(copyPath) || !originalDirectory || !copy
        || !directoryThere("Documents/" + originalPath, iCloud) || !directoryThere("Documents/" + copyPath, iCloud)
        || !onlyCopiesOf(*copy, *originalDirectory))
        return false;
    auto& files = documents->fileManager();
    if (!files.deleteDirectory("Documents/" + copyPath, iCloud))
        return false;
    // Its pictures' directory would stand in the way of a folder made there later.
    static_cast<void>(files.deleteDirectory("Thumbnails/" + copyPath, iCloud));
    kit::logInfo(
        kit::format("Document library: a folder's cut the last run left unfinished leaves no copy at %@", copyPath));
    return true;
}

bool DocumentLibrary::dropFolderGoneAt(const std::string& cataloguePath)
{
    auto& tree = catalogue();
    const auto* element = tree.getItemAtPath(cataloguePath);
    const auto* parent = element ? element->parent() : nullptr;
    // A root stands below no folder: its directory is not the user's to remove.
    if (!element || !element->isFolder() || !parent || !parent->isFolder()
        || directoryThere("Documents/" + cataloguePath, documents->folders().iCloud()))
        return false;
    kit::logInfo(kit::format("Document library: a folder removed by the last run leaves: %@", cataloguePath));
    const int key = element->intAttribute("key");
    // Upkeep: the cloud learns of the removal from the record that run queued for it.
    return as(ChangeOrigin::maintenance, [&] { return tree.removeFolderWithKey(key); });
}

bool DocumentLibrary::dropDocumentGoneAt(const std::string& cataloguePath)
{
    const auto paths = documents->paths();
    const auto keys = catalogue().getDocumentKeysAtPath(cataloguePath);
    const auto item = keys ? paths.getFileFromXMLWithKey(keys->fileKey, keys->folderKey) : std::nullopt;
    const auto diskPath = item ? paths.getFullPathOfFile(*item, keys->folderKey) : std::nullopt;
    std::error_code error;
    // The entry stays when its path cannot be built or when something stands there. A link whose
    // target is missing counts as something, because symlink_status does not follow it.
    if (!diskPath || std::filesystem::exists(std::filesystem::symlink_status(*diskPath, error)))
        return false;
    kit::logInfo(kit::format("Document library: a document removed by the last run leaves: %@", cataloguePath));
    // Upkeep: the cloud learns of the removal from the record that run queued for it.
    return as(ChangeOrigin::maintenance, [&] { return catalogue().removeFileWithKey(keys->fileKey, keys->folderKey); });
}

kit::Expected<int> DocumentLibrary::importArchive(const std::string& extractedFolder)
{
    return asUser([&] {
        auto added = DocumentArchive::importExtracted(extractedFolder, catalogue(), documents->fileManager());
        // importExtracted changes the tree without saving it, so one write follows for the whole
        // archive. If that write fails, the feed is told, and the number of documents added is
        // returned all the same.
        if (added)
            static_cast<void>(writeCatalogue());
        return added;
    });
}

std::optional<int> DocumentLibrary::makeFolder(int parentKey, const CatalogueFolderFields& fields)
{
    auto& tree = catalogue();
    const bool iCloud = fields.iCloud;
    // The entry comes first because the directory paths are derived from its key. It has to be
    // taken out again if one of the later steps fails.
    const int key = tree.insertFolderToFolder(parentKey, fields, 0);
    auto& files = documents->fileManager();
    const auto path = key ? tree.getFolderPath(key) : std::nullopt;
    const auto documentsPath = path ? std::optional("Documents/" + *path) : std::nullopt;
    const auto thumbnails = path ? std::optional("Thumbnails/" + *path) : std::nullopt;
    // A directory of that name left on the disk, outside the catalogue, is the user's: it is used,
    // and never removed when the folder cannot be made.
    const bool documentsThere = documentsPath && directoryThere(*documentsPath, iCloud);
    const bool thumbnailsThere = thumbnails && directoryThere(*thumbnails, iCloud);
    // The catalogue is written last, so that the file on disk does not name a folder before its
    // two directories exist. The chain stops at the first failure, and the clean-up below copes
    // with either directory missing.
    const bool made = documentsPath && thumbnails && files.createDirectory(*documentsPath, iCloud)
        && files.createDirectory(*thumbnails, iCloud) && writeCatalogue();
    if (made)
        return key;
    // Nothing of a folder that cannot be used stays behind.
    if (documentsPath && !documentsThere)
        static_cast<void>(files.deleteDirectory(*documentsPath, iCloud));
    if (thumbnails && !thumbnailsThere)
        static_cast<void>(files.deleteDirectory(*thumbnails, iCloud));
    // The tree loses the folder again and is written once more, so that the stored catalogue
    // follows it whichever step had failed.
    if (key) {
        static_cast<void>(tree.removeFolderWithKey(key));
        static_cast<void>(writeCatalogue());
    }
    return std::nullopt;
}

bool DocumentLibrary::directoryThere(const std::string& relative, bool iCloud) const
{
    // A link to a directory counts as a directory here. A path that cannot be resolved gives
    // false, the same as one with nothing there.
    const auto absolute = documents->folders().resolve(iCloud, relative);
    std::error_code ignored;
    return absolute && std::filesystem::is_directory(*absolute, ignored);
}

std::optional<int> DocumentLibrary::enterNewFolder(int parentKey, bool iCloud)
{
    return asUser([&]() -> std::optional<int> {
        const auto title = catalogue().getAvailableFolderNameInsideFolder(parentKey, std::nullopt);
        CatalogueFolderFields fields;
        fields.title = title;
        fields.iCloud = iCloud;
        fields.password = "";
        fields.permissions = 0;
        const auto key = title ? makeFolder(parentKey, fields) : std::nullopt;
        // The listeners hear of the failure under the title that was tried, or under the localised
        // New Folder when no free title could be found.
        if (!key)
            changes->operationFailed(
                title.value_or(kit::Bundle::main().localizedString("New Folder", {}, "FileManager")));
        return key;
    });
}

std::optional<int> DocumentLibrary::enterFolderFromCloud(int parentKey, const std::string& title, int permissions)
{
    return as(ChangeOrigin::cloud, [&] {
        // The cloud's title is used as given, without a search for a free one as in
        // enterNewFolder. A failure is logged and not announced through operationFailed.
        CatalogueFolderFields fields;
        fields.title = title;
        fields.password = "";
        fields.passwordType = 0;
        fields.permissions = permissions;
        const auto key = makeFolder(parentKey, fields);
        if (!key)
            kit::logWarning(kit::format("Document library: the cloud's folder %@ not entered", title));
        return key;
    });
}

bool DocumentLibrary::addRootFromCloud(const std::string& title)
{
    return as(ChangeOrigin::cloud, [&] {
        auto& tree = catalogue();
        const int key = tree.addRoot(title);
        // The root gets an entry and no directories here. If the write fails, the entry leaves the
        // tree again; with a key of 0 there is nothing to take back.
        if (key != 0 && writeCatalogue())
            return true;
        if (key != 0)
            static_cast<void>(tree.removeFolderWithKey(key));
        kit::logWarning(kit::format("Document library: the cloud's root %@ not entered", title));
        return false;
    });
}

std::optional<int> DocumentLibrary::enterDocumentFromCloud(int folderKey, const CatalogueFileFields& fields)
{
    return as(ChangeOrigin::cloud, [&]() -> std::optional<int> {
        // Neither this method nor storeDocumentFromCloud writes the catalogue, so the caller has
        // to do so once its changes are in.
        const int key = catalogue().insertFileToFolder(folderKey, fields, 0);
        return key != 0 ? std::optional(key) : std::nullopt;
    });
}

bool DocumentLibrary::storeDocumentFromCloud(const FileItem& item, int folderKey)
{
    auto fields = CatalogueFileFields::of(item);
    // Without a value the date in the entry stays as it is. The cloud hash is not cleared as it is
    // in storeNote, so the item's hash is part of the update.
    fields.modifiedDate.reset();
    return as(ChangeOrigin::cloud, [&] { return catalogue().updateFileWithKey(item.xmlKey, folderKey, fields); });
}

bool DocumentLibrary::moveFolderDirectories(const std::string& oldPath, const std::string& newPath)
{
    auto& files = documents->fileManager();
    const bool cloud = documents->folders().iCloud();
    const auto exists = [&](const std::string& relative) {
        const auto absolute = documents->folders().resolve(cloud, relative);
        std::error_code error;
        return absolute && std::filesystem::exists(std::filesystem::symlink_status(*absolute, error));
    };
    // Thumbnails move before documents. If the documents then fail to move, the thumbnails go
    // back, so that both stay under the same path. A directory that does not exist is skipped, and
    // a folder with neither counts as moved.
    const std::string thumbnails = "Thumbnails/" + oldPath;
    const std::string movedThumbnails = "Thumbnails/" + newPath;
    const bool thumbnailsThere = exists(thumbnails);
    if (thumbnailsThere && !files.moveFolder(thumbnails, cloud, movedThumbnails, cloud))
        return false;
    const std::string documentsPath = "Documents/" + oldPath;
    if (!exists(documentsPath) || files.moveFolder(documentsPath, cloud, "Documents/" + newPath, cloud))
        return true;
    if (thumbnailsThere && !files.moveFolder(movedThumbnails, cloud, thumbnails, cloud))
        kit::logError(kit::format("Document library: %@ could not be moved back to %@", movedThumbnails, thumbnails));
    return false;
}

bool DocumentLibrary::folderMayMove(const FolderItem& folder, const std::string& newPath)
{
    // A rename leaves the folder where it is, so the present parent's key is given and just the
    // last component of the new path is used. The question is asked before the disk changes.
    return storeOperations->folderRenameMayChangeTheDisk(
        { folder.xmlKey, catalogue().getParentKey(folder.xmlKey), kit::lastPathComponent(newPath), true });
}

DocumentLibrary::Retitled DocumentLibrary::retitleFolder(const FolderItem& before, const std::string& oldPath,
    const std::string& newPath, const CatalogueFolderFields& fields)
{
    // The steps run in a fixed order: asking, moving the directories, changing the tree, writing
    // the catalogue. A step that fails takes back the earlier ones in reverse, so tree and
    // directories return to the old title together.
    auto& tree = catalogue();
    // Equal paths mean that the title stays and other fields change, such as the colour. No
    // question is then asked and no directory is moved.
    const bool moving = newPath != oldPath;
    // Its end tells the listeners asked that the change they stored ahead of is over, done or not.
    const StoreOperations::UserOperation operation(*storeOperations);
    if (moving && (!folderMayMove(before, newPath) || !moveFolderDirectories(oldPath, newPath)))
        return Retitled::refused;
    if (!tree.updateFolderWithKey(before.xmlKey, fields)) {
        if (moving)
            static_cast<void>(moveFolderDirectories(newPath, oldPath));
        return Retitled::refused;
    }
    if (!writeCatalogue()) {
        // Told by the write; the catalogue and the disk go back to what "Files.xml" still holds.
        static_cast<void>(tree.updateFolderWithKey(before.xmlKey, CatalogueFolderFields::of(before)));
        if (moving)
            static_cast<void>(moveFolderDirectories(newPath, oldPath));
        // Kept apart from refused because writeCatalogue has already told the feed of this
        // failure. After refused nothing has been told, and the caller reports it.
        return Retitled::notWritten;
    }
    return Retitled::done;
}

std::optional<std::string> DocumentLibrary::renameFolder(
    int folderKey, const std::string& wanted, CatalogueFolderFields fields)
{
    return asUser([&]() -> std::optional<std::string> {
        auto& tree = catalogue();
        const auto before = documents->paths().getFolderFromXMLWithKey(folderKey);
        const int parentKey = tree.getParentKey(folderKey);
        const auto oldPath = tree.getFolderPath(folderKey);
        const auto parentPath = tree.getFolderPath(parentKey);
        if (!before || !oldPath || !parentPath) {
            changes->operationFailed(before ? before->title : fields.title.value_or(wanted));
            return std::nullopt;
        }
        // An unchanged title is kept without asking for a free one, since the search would find it
        // taken by the folder itself. A root keeps its title whatever is wanted, though its other
        // fields can still change.
        const auto title = wanted == before->title || before->isRoot
            ? std::optional(before->title)
            : tree.getAvailableFolderNameInsideFolder(parentKey, wanted);
        if (!title) {
            changes->operationFailed(before->title);
            return std::nullopt;
        }
        fields.title = title;
        // Kitchen below Local gives Local/Kitchen. An empty parent path leaves the title on its
        // own, without a leading slash, so that it can equal the old path.
        const std::string newPath = parentPath->empty() ? *title : *parentPath + "/" + *title;
        switch (retitleFolder(*before, *oldPath, newPath, fields)) {
        case Retitled::done:
            return title;
        case Retitled::refused:
            changes->operationFailed(before->title);
            return std::nullopt;
        // No operationFailed here, as the listeners would then hear of the same failure twice.
        case Retitled::notWritten:
            return std::nullopt;
        }
        return std::nullopt;
    });
}

bool DocumentLibrary::renameFolderFromCloud(int folderKey, const std::string& name)
{
    return as(ChangeOrigin::cloud, [&] {
        auto& tree = catalogue();
        const auto before = documents->paths().getFolderFromXMLWithKey(folderKey);
        const auto oldPath = tree.getFolderPath(folderKey);
        const auto* element = tree.getFolderByKey(folderKey);
        const auto* parent = element ? element->parent() : nullptr;
        // The cloud's name is taken exactly or not at all: where renameFolder looks for a free
        // variant, this method refuses. A root or a folder without a parent element is refused as
        // well.
        if (!before || !oldPath || before->isRoot || !parent) {
            kit::logWarning(kit::format("Document library: folder %d not renamed to %@", folderKey, name));
            return false;
        }
        // A title taken in the parent would make two folders share one directory.
        for (std::size_t index = 0; index < parent->childCount(); ++index)
            if (parent->child(index).isFolder() && parent->child(index).attribute("title") == name) {
                kit::logWarning(kit::format("Document library: %@ not renamed to %@, a name taken", *oldPath, name));
                return false;
            }
        // The parent's path is the old one without its last part, so Local/Old with the name New
        // leads to Local/New.
        const std::string parentPath = kit::deletingLastPathComponent(*oldPath);
        auto fields = CatalogueFolderFields::of(*before);
        fields.title = name;
        return retitleFolder(*before, *oldPath, parentPath.empty() ? name : parentPath + "/" + name, fields)
            == Retitled::done;
    });
}

bool DocumentLibrary::renameDocumentFromCloud(int fileKey, int folderKey, const std::string& name)
{
    return as(ChangeOrigin::cloud, [&] {
        const auto paths = documents->paths();
        const auto file = paths.getFileFromXMLWithKey(fileKey, folderKey);
        const auto folder = paths.getFolderFromXMLWithKey(folderKey);
        const auto target = folder ? paths.getFullFilePathWithFileName(name, *folder) : std::nullopt;
        std::error_code error;
        // An error from the existence test leaves open whether the name is taken, so it counts as
        // a refusal; a target that is simply absent sets none. The move stands last in the
        // condition, after the other tests have passed.
        if (!file || !target || std::filesystem::exists(*target, error) || error
            || !moveDocumentFile(folderKey, file->filePath, name)) {
            kit::logWarning(kit::format("Document library: document %d not renamed to %@", fileKey, name));
            return false;
        }
        // The entry keeps its values, its date and cloud hash among them: only its names change.
        const auto before = CatalogueFileFields::of(*file);
        auto fields = before;
        fields.title = kit::deletingPathExtension(name);
        fields.file = name;
        fields.koofrHash.reset();
        // The file bears its new name by now. If the entry cannot be updated or written,
        // writeEntry sees that the two file names differ and moves the file back.
        return writeEntry(fileKey, folderKey, fields, before).has_value();
    });
}
