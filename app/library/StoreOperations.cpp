/*
 * Deletes, moves, copies and pastes documents and folders, keeping the "Documents" and
 * "Thumbnails" directories, the catalogue tree and the listener in step. These calls open a
 * UserOperation; nested ones share it, and the outermost reports the first failure as it ends.
 * Names and paths are worked out first, then the listener is asked where something moves or goes,
 * then the disk changes, then the catalogue; a copy or move the catalogue refuses is undone on
 * disk. Paste runs the clipboard records through the copy and remove steps and then saves the
 * catalogue, which the other operations here do not do.
 */
#include "app/library/StoreOperations.h"

#include "app/library/StoreNames.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <set>
#include <sys/statvfs.h>
#include <utility>
#include <vector>

namespace {

// The position of `element` among its parent's children; 0 when it has none.
int indexIn(const CatalogueElement* element)
{
    const auto* parent = element ? element->parent() : nullptr;
    const auto index = parent ? parent->indexOfChild(*element) : std::nullopt;
    return index ? static_cast<int>(*index) : 0;
}

// Gives 0 for a field that is missing or not a number, which the callers treat as no key.
int keyOf(const kit::Value& record, std::string_view name)
{
    const auto* value = record.find(name);
    return value && value->isNumber() ? static_cast<int>(value->numberValue()) : 0;
}

} // namespace

// Marks the span of one user action. Operations call each other, so the depth counts how many
// spans are open, and what must be told once per action waits for the last of them to close.
StoreOperations::UserOperation::UserOperation(StoreOperations& operations)
    : operations(operations)
{
    ++operations.operationDepth;
}

StoreOperations::UserOperation::~UserOperation()
{
    // An inner span ends here; the grant, the recorded failure and the disk-change flag stay for
    // the span around it.
    if (--operations.operationDepth > 0)
        return;
    // A listener's consent covers the action it was given for, so the next action has to ask
    // again.
    operations.grantedMoves.reset();
    const auto owner = operations.listener();
    // The exchange comes first in the condition, so the flag is cleared even when the listener is
    // gone. The end is told after a refusal too, since asking is what sets the flag.
    if (std::exchange(operations.diskChangeAsked, false) && owner)
        owner->diskChangeEnded();
    if (!operations.failedTitle)
        return;
    // Copied and cleared before the listener hears of it, so an operation the listener starts from
    // within that call records its own failure from a clean state.
    const std::string title = *operations.failedTitle;
    operations.failedTitle.reset();
    if (owner)
        owner->operationFailed(title);
}

StoreOperations::StoreOperations(DocumentStore& store, std::weak_ptr<StoreOperationsDelegate> delegate)
    : store(store)
    , delegate(std::move(delegate))
{
}

// Builds a clipboard record in the shape planMove and pasteRecord read: the presence of "file"
// tells the kind, and "folderXmlKey" is the folder that holds the document.
kit::Value StoreOperations::fileRecord(int fileKey, int folderKey)
{
    return kit::Value::Dictionary { { "file", "File" }, { "fileXmlKey", fileKey }, { "folderXmlKey", folderKey } };
}

// In a folder's record "folderXmlKey" is the folder itself, unlike in a document's record, where
// it is the folder around it.
kit::Value StoreOperations::folderRecord(int folderKey, int parentKey)
{
    return kit::Value::Dictionary { { "folder", "Folder" }, { "folderXmlKey", folderKey },
        { "parentFolderXmlKey", parentKey } };
}

// Keeps the first title of the action and drops later ones, so a nested failure that has already
// named its own item is not replaced when the folder around it fails in turn.
void StoreOperations::failed(const std::string& title)
{
    if (!failedTitle)
        failedTitle = title;
}

std::string StoreOperations::copyWord() const
{
    return kit::Bundle::main().localizedString("copy", {}, "FileManager");
}

// Builds the path of an item below `base`, from the folder's place in the catalogue as it is now,
// so it must be called before the tree changes if the old place is wanted. An empty name gives the
// folder's own directory. Callers with a picture name that may be empty therefore test it before
// deleting, or they would hand over the whole directory.
std::optional<std::string> StoreOperations::relative(const char* base, int folderKey, std::string_view name) const
{
    // An empty or unsafe name would name the folder itself, or something outside it.
    if (!name.empty() && !isSafeDiskName(name))
        return std::nullopt;
    const auto folderPath = store.getXMLTree().getFolderPath(folderKey);
    if (!folderPath)
        return std::nullopt;
    const auto directory = kit::appendPathComponent(base, *folderPath);
    return name.empty() ? directory : kit::appendPathComponent(directory, name);
}

// Tells the listener where each document went, new keys before old ones. Callers do this after the
// new entry exists and before the old one is removed, so both can still be looked up.
void StoreOperations::tellMoving(std::span<const Relocation> moved)
{
    if (const auto owner = listener())
        for (const auto& document : moved)
            owner->fileMoving(document.newKey, document.newFolderKey, document.key, document.folderKey);
}

void StoreOperations::clearComposedThumbnails(std::initializer_list<int> changedFolders)
{
    // A folder's picture shows its subfolders' documents too: each folder above a change shows it.
    // Once a folder is reached again, the folders above it are cleared already.
    std::set<int> cleared;
    // With folder 5 and folder 7 both in 2, and 2 in 1, a change in 5 and 7 clears 5, 2 and 1,
    // then 7, and stops on meeting 2 again. Key 0 ends the climb.
    for (const int changed : changedFolders)
        for (int key = changed; key != 0 && cleared.insert(key).second; key = store.getXMLTree().getParentKey(key)) {
            const auto folder = store.paths().getFolderFromXMLWithKey(key);
            if (!folder || folder->thumbnailPath.empty())
                continue;
            // A folder's picture lies in the thumbnail directory of its parent, not in its own,
            // hence the parent's key. The catalogue keeps the picture's name; just the file goes.
            if (const auto path = relative("Thumbnails", store.getXMLTree().getParentKey(key), folder->thumbnailPath))
                store.fileManager().deleteThumbnail(*path, folder->isCloud);
            if (const auto owner = listener())
                owner->folderThumbnailCleared(key);
        }
}

namespace {

// Whether the listeners' answer lets a move or delete change the disk.
bool letsTheDiskChange(const kit::Expected<void>& storable)
{
    if (!storable)
        kit::logWarning("A move or delete refused before the disk changed: " + storable.error().message);
    return storable.has_value();
}

} // namespace

// Asks the listener whether these moves may go ahead. With no listener the answer is yes, and
// moves agreed to earlier in the same action are let through without a second question.
bool StoreOperations::moveMayChangeTheDisk(
    std::span<const PlannedMove> documents, std::span<const PlannedFolderMove> folders)
{
    const auto owner = listener();
    // Set before the answer is known, and for granted moves too, so that the end of the outermost
    // operation tells the listener that the disk changes are over.
    diskChangeAsked = diskChangeAsked || owner;
    return !owner || granted(documents, folders) || letsTheDiskChange(owner->moveWillChangeTheDisk(documents, folders));
}

bool StoreOperations::folderRenameMayChangeTheDisk(const PlannedFolderMove& renamed)
{
    return moveMayChangeTheDisk({}, std::array { renamed });
}

// A removal has no destination, so it is asked with empty lists. The title is recorded here on a
// refusal, because the caller then stops before the remove step that would record one.
bool StoreOperations::removalMayChangeTheDisk(const std::string& title)
{
    if (moveMayChangeTheDisk({}))
        return true;
    failed(title);
    return false;
}

// Compares all fields of a move, so a changed name counts as a new move: with document 7 from
// folder 1 to 3 as "Plan.pdf" agreed, the same move as "Plan 1.pdf" is asked again. Empty lists
// pass under any grant, and without a grant nothing passes.
bool StoreOperations::granted(std::span<const PlannedMove> documents, std::span<const PlannedFolderMove> folders) const
{
    const auto allIn = [](const auto& asked, const auto& planned) {
        return std::ranges::all_of(asked, [&](const auto& move) { return std::ranges::count(planned, move) > 0; });
    };
    return grantedMoves && allIn(documents, grantedMoves->documents) && allIn(folders, grantedMoves->folders);
}

// Planned with copy names, because a cut's paste puts its documents in place through copyFileInto
// and removes the originals afterwards.
bool StoreOperations::cutMayChangeTheDisk(const kit::Value::Array& records, int folderKey)
{
    return selectionMayChangeTheDisk(records, folderKey, Landing::copy);
}

bool StoreOperations::selectionMayMove(const kit::Value::Array& records, int folderKey)
{
    // The grant is dropped when the outermost operation ends, so one must be open around both this
    // question and the moves it covers.
    KIT_ASSERT(operationDepth > 0);
    return selectionMayChangeTheDisk(records, folderKey, Landing::move);
}

// Works out the whole selection's moves first and asks about them in a single question, so a
// refusal comes before any item has moved. On consent the plan is kept as the grant that
// moveMayChangeTheDisk checks the single moves against.
bool StoreOperations::selectionMayChangeTheDisk(const kit::Value::Array& records, int folderKey, Landing landing)
{
    PlannedMoves plan;
    std::vector<std::string> namesTaken;
    std::optional<std::string> firstTitle;
    // Walked as the paste walks them, so that the first title is the one a refusal is told of.
    for (auto record = records.rbegin(); record != records.rend(); ++record) {
        const auto title = planMove(*record, folderKey, landing, plan, namesTaken);
        if (!firstTitle)
            firstTitle = title;
    }
    // No record would change anything: the items are gone or already in the folder. The listener
    // is not asked and no grant is stored.
    if (!firstTitle)
        return true;
    if (!moveMayChangeTheDisk(plan.documents, plan.folders)) {
        failed(*firstTitle);
        return false;
    }
    grantedMoves = std::move(plan);
    return true;
}

// Adds the move of one record to `plan` and returns the item's title, or nothing when the item is
// gone or already lies in the target folder. An item with no free name still returns its title but
// adds no move. Names given out earlier in the walk are in `namesTaken`, so two documents called
// "Plan.pdf" from different folders are not both planned under that name.
std::optional<std::string> StoreOperations::planMove(const kit::Value& record, int folderKey, Landing landing,
    PlannedMoves& plan, std::vector<std::string>& namesTaken) const
{
    const auto paths = store.paths();
    // For a folder's record this is the folder itself, for a document's record the folder it lies
    // in.
    const int key = keyOf(record, "folderXmlKey");
    if (record.find("folder")) {
        const auto folder = paths.getFolderFromXMLWithKey(key);
        if (!folder || store.getXMLTree().getParentKey(key) == folderKey)
            return std::nullopt;
        // A cut's copy takes the name a move would: asked as that move, the folder's record is stored
        // before its copy is made, so that a process end within the cut leaves it for the next start.
        if (const auto title = freeFolderName(*folder, folderKey, namesTaken)) {
            namesTaken.push_back(*title);
            plan.folders.push_back({ key, folderKey, *title });
        }
        return folder->title;
    }
    const auto file
        = record.find("file") ? paths.getFileFromXMLWithKey(keyOf(record, "fileXmlKey"), key) : std::nullopt;
    if (!file || key == folderKey)
        return std::nullopt;
    // Must choose the name the same way as the later step does, since a grant matches on the name:
    // copies are named from the title, moves from the stored file name.
    const auto name = landing == Landing::copy ? freeCopyName(*file, file->title, folderKey, namesTaken)
                                               : freeMoveName(*file, folderKey, namesTaken);
    if (name) {
        namesTaken.push_back(*name);
        plan.documents.push_back({ file->xmlKey, key, folderKey, *name });
    }
    return file->title;
}

// Forms the wished name from the title and the extension of the stored file, then lets the
// catalogue find a free one. The title "Budget" with the stored file "a1.pdf" asks for
// "Budget.pdf"; a file without an extension asks for the title alone.
std::optional<std::string> StoreOperations::freeCopyName(
    const FileItem& source, const std::string& title, int toFolderKey, std::span<const std::string> planned) const
{
    const auto extension = kit::pathExtension(source.filePath);
    return store.getXMLTree().getAvailableFileNameInsideFolder(
        toFolderKey, extension.empty() ? title : kit::format("%@.%@", title, extension), planned);
}

std::optional<std::string> StoreOperations::freeMoveName(
    const FileItem& item, int toFolderKey, std::span<const std::string> planned) const
{
    return store.getXMLTree().getAvailableFileNameInsideFolder(toFolderKey, item.filePath, planned);
}

std::optional<std::string> StoreOperations::freeFolderName(
    const FolderItem& folder, int toFolderKey, std::span<const std::string> planned) const
{
    const auto& tree = store.getXMLTree();
    // A folder cannot go into itself or into one of its own subfolders, so there is no name to
    // give. Callers treat this like any other missing name and refuse the move.
    if (toFolderKey == folder.xmlKey || tree.itemWithKeyHasParentWithKey(toFolderKey, folder.xmlKey))
        return std::nullopt;
    return tree.getAvailableFolderNameInsideFolder(toFolderKey, folder.title, planned);
}

bool StoreOperations::deleteFileWithKey(int fileKey, int folderKey)
{
    UserOperation operation(*this);
    const auto file = store.paths().getFileFromXMLWithKey(fileKey, folderKey);
    // A document that is not in the catalogue raises no question; removeFile then logs it and
    // answers false.
    return (!file || removalMayChangeTheDisk(file->title)) && removeFile(fileKey, folderKey);
}

// Removes a document from disk, then from the catalogue, without asking the listener; callers have
// done that. `moved` is filled when the removal completes a cut, so the listener learns of the new
// place before the old entry goes.
bool StoreOperations::removeFile(int fileKey, int folderKey, std::span<const Relocation> moved)
{
    const auto paths = store.paths();
    const auto file = paths.getFileFromXMLWithKey(fileKey, folderKey);
    const auto folder = paths.getFolderFromXMLWithKey(folderKey);
    if (!file || !folder) {
        kit::logWarning(kit::format("Nothing to delete: document %d of folder %d", fileKey, folderKey));
        return false;
    }
    auto& files = store.fileManager();
    // An entry without a file name has nothing on disk, so just the entry is removed. Otherwise a
    // failed delete ends here with the entry still in place, and the document stays reachable.
    if (!file->filePath.empty()) {
        const auto path = relative("Documents", folderKey, file->filePath);
        if (!path || !files.deleteFile(*path, folder->isCloud)) {
            failed(file->title);
            return false;
        }
    }
    tellMoving(moved);
    store.getXMLTree().removeFileWithKey(fileKey, folderKey);
    // The picture is extra: failing to delete it does not fail the removal.
    if (const auto thumbnail = relative("Thumbnails", folderKey, file->thumbnailPath);
        thumbnail && !file->thumbnailPath.empty())
        files.deleteThumbnail(*thumbnail, folder->isCloud);
    clearComposedThumbnails({ folderKey });
    if (const auto owner = listener()) {
        owner->fileRemoved(fileKey, folderKey);
        owner->fileOrDirChanged();
    }
    return true;
}

bool StoreOperations::deleteFolderWithKey(int folderKey)
{
    UserOperation operation(*this);
    const auto folder = store.paths().getFolderFromXMLWithKey(folderKey);
    return (!folder || removalMayChangeTheDisk(folder->title)) && removeFolder(folderKey);
}

// Removes a folder with all it holds. The document directory goes first, and if that fails the
// catalogue and the pictures are left as they were. `moved` lists the documents a cut has already
// copied elsewhere.
bool StoreOperations::removeFolder(int folderKey, std::span<const Relocation> moved)
{
    auto& tree = store.getXMLTree();
    const auto folder = store.paths().getFolderFromXMLWithKey(folderKey);
    const auto* element = tree.getFolderByKey(folderKey);
    // The root, and a folder whose parent is not itself a folder, are refused without a recorded
    // failure.
    if (!folder || !element || folder->isRoot || !element->parent() || !element->parent()->isFolder())
        return false;
    // Read now, because the tree can no longer tell the parent once the entry is removed, and the
    // pictures above have to be cleared afterwards. The thumbnail paths below depend on the entry
    // in the same way.
    const int parentKey = tree.getParentKey(folderKey);
    auto& files = store.fileManager();
    const auto documents = relative("Documents", folderKey, {});
    // Taken out whole or not at all, so a folder that cannot be removed keeps every document.
    if (!documents || !files.deleteDirectory(*documents, folder->isCloud)) {
        failed(folder->title);
        return false;
    }
    tellMoving(moved);
    if (const auto thumbnails = relative("Thumbnails", folderKey, {}))
        files.deleteDirectory(*thumbnails, folder->isCloud);
    if (const auto picture = relative("Thumbnails", parentKey, folder->thumbnailPath);
        picture && !folder->thumbnailPath.empty())
        files.deleteThumbnail(*picture, folder->isCloud);
    tree.removeFolderWithKey(folderKey);
    clearComposedThumbnails({ parentKey });
    if (const auto owner = listener()) {
        owner->folderRemoved(folderKey);
        owner->fileOrDirChanged();
    }
    return true;
}

// Takes the open folder as the source. When that folder is no longer in the catalogue the answer
// is false and no failure is recorded.
bool StoreOperations::moveFile(FileItem& item, const FolderItem& toFolder)
{
    const auto openFolder = store.paths().getFolderFromXMLWithKey(openFolderKey);
    if (!openFolder)
        return false;
    return moveFile(item, *openFolder, toFolder);
}

// Moves the file, then its picture, then the catalogue entry. On success `item` is changed to the
// new key, file name and title; on failure it is left as it was.
bool StoreOperations::moveFile(FileItem& item, const FolderItem& fromFolder, const FolderItem& toFolder)
{
    UserOperation operation(*this);
    auto& tree = store.getXMLTree();
    auto& files = store.fileManager();
    const auto freeName = freeMoveName(item, toFolder.xmlKey);
    const auto from = relative("Documents", fromFolder.xmlKey, item.filePath);
    const auto to = freeName ? relative("Documents", toFolder.xmlKey, *freeName) : std::nullopt;
    const auto* element = tree.getFileByKey(item.xmlKey, fromFolder.xmlKey);
    // The order of these tests matters: the listener is asked once the names, the paths and the
    // entry are known to be good, and the disk is touched after it agrees.
    if (item.filePath.empty() || !element || !from || !to
        || !moveMayChangeTheDisk(
            std::array { PlannedMove { item.xmlKey, fromFolder.xmlKey, toFolder.xmlKey, *freeName } })
        || !files.moveFile(*from, fromFolder.isCloud, *to, toFolder.isCloud)) {
        failed(item.title);
        return false;
    }
    FileItem moved = movedAs(item, *freeName);
    // The picture gets a new name made for the target folder. If it cannot be moved the document
    // still moves, and with its picture name empty moveEntry asks for a new picture.
    if (!item.thumbnailPath.empty()) {
        const auto name = tree.getThumbnailFileName(toFolder.xmlKey);
        const auto oldThumbnail = relative("Thumbnails", fromFolder.xmlKey, item.thumbnailPath);
        const auto newThumbnail = relative("Thumbnails", toFolder.xmlKey, name);
        if (oldThumbnail && newThumbnail
            && files.moveThumbnail(*oldThumbnail, fromFolder.isCloud, *newThumbnail, toFolder.isCloud))
            moved.thumbnailPath = name;
    }
    if (!moveEntry(item, fromFolder.xmlKey, toFolder.xmlKey, moved)) {
        // The catalogue refused the entry: the document and its picture go back where they were.
        files.moveFile(*to, toFolder.isCloud, *from, fromFolder.isCloud);
        const auto oldThumbnail = relative("Thumbnails", fromFolder.xmlKey, item.thumbnailPath);
        const auto newThumbnail = relative("Thumbnails", toFolder.xmlKey, moved.thumbnailPath);
        // The name is set just when the picture did move, so one that stayed behind is not moved
        // back.
        if (oldThumbnail && newThumbnail && !moved.thumbnailPath.empty())
            files.moveThumbnail(*newThumbnail, toFolder.isCloud, *oldThumbnail, fromFolder.isCloud);
        failed(item.title);
        return false;
    }
    return true;
}

// Changes the catalogue alone, for a file that already lies in the target folder under `fileName`.
bool StoreOperations::enterMovedFile(
    FileItem& item, const FolderItem& fromFolder, const FolderItem& toFolder, const std::string& fileName)
{
    // Where the run that moved the file put its picture is not known: it is drawn again.
    return moveEntry(item, fromFolder.xmlKey, toFolder.xmlKey, movedAs(item, fileName));
}

// Gives the item as it will stand after the move. The title follows the file name, so a document
// that had to become "Plan 1.pdf" is shown as "Plan 1". The key is still the old one until
// moveEntry has a new one.
FileItem StoreOperations::movedAs(const FileItem& item, const std::string& fileName)
{
    FileItem moved = item;
    moved.filePath = fileName;
    moved.title = kit::deletingPathExtension(fileName);
    // The cloud holds no copy at the new place until the move's upload put one there.
    moved.koofrHash.clear();
    moved.thumbnailPath.clear();
    return moved;
}

bool StoreOperations::moveEntry(FileItem& item, int fromFolderKey, int toFolderKey, FileItem moved)
{
    auto& tree = store.getXMLTree();
    // The new entry comes before the old one goes: whatever the old one's removal sets off (its
    // cloud copy's delete) finds the document in the catalogue at its new place.
    const int key = tree.insertFileToFolder(toFolderKey, CatalogueFileFields::of(moved), 0);
    // Nothing has changed in the catalogue at this point, so moveFile can put the files back and
    // leave the old entry valid.
    if (key == 0)
        return false;
    const Relocation moves[] = { { item.xmlKey, fromFolderKey, key, toFolderKey } };
    tellMoving(moves);
    tree.removeFileWithKey(item.xmlKey, fromFolderKey);
    clearComposedThumbnails({ fromFolderKey, toFolderKey });
    // Worked out before `item` is overwritten below, as its old picture name is needed for the
    // comparison.
    const bool thumbnailLost = !item.thumbnailPath.empty() && moved.thumbnailPath.empty();
    moved.xmlKey = key;
    item = moved;
    if (const auto owner = listener()) {
        if (thumbnailLost)
            owner->thumbnailNeededForFile(key, toFolderKey);
        owner->fileOrDirChanged();
    }
    return true;
}

// Lists the titles shown in a folder, for choosing the title of a copy; an unknown folder gives an
// empty list.
std::vector<std::string> StoreOperations::titlesIn(int folderKey, bool foldersOnly) const
{
    std::vector<std::string> titles;
    if (const auto* folder = store.getXMLTree().getFolderByKey(folderKey))
        for (std::size_t index = 0; index < folder->childCount(); ++index)
            if (!foldersOnly || folder->child(index).isFolder())
                titles.push_back(folder->child(index).attribute("title"));
    return titles;
}

int StoreOperations::copyFile(int fileKey, int fromFolderKey, int toFolderKey, bool /*ignoreSpaceLimitations*/)
{
    // Copies are never held to an allowance here: the disk's own limit is the one that counts.
    UserOperation operation(*this);
    return copyFileInto(fileKey, fromFolderKey, toFolderKey);
}

// Copies one document and returns the key of its new entry, or 0. It opens no operation of its
// own: paste and folder copies call it many times inside theirs, so that a failure is reported
// once. A missing source or folder gives 0 with no recorded failure.
int StoreOperations::copyFileInto(int fileKey, int fromFolderKey, int toFolderKey)
{
    const auto paths = store.paths();
    auto& tree = store.getXMLTree();
    auto& files = store.fileManager();
    const auto source = paths.getFileFromXMLWithKey(fileKey, fromFolderKey);
    const auto from = paths.getFolderFromXMLWithKey(fromFolderKey);
    const auto to = paths.getFolderFromXMLWithKey(toFolderKey);
    if (!source || !from || !to)
        return 0;
    const bool duplicate = fromFolderKey == toFolderKey;
    FileItem copy = *source;
    copy.koofrHash.clear();
    copy.thumbnailPath.clear();
    // Just a copy beside its original gets the copy marker; in another folder the title stays,
    // unless the name is taken there.
    if (duplicate)
        copy.title = titleForCopyOf(source->title, false, titlesIn(toFolderKey, false), copyWord());
    const auto freeName = freeCopyName(*source, copy.title, toFolderKey);
    const auto sourcePath = relative("Documents", fromFolderKey, source->filePath);
    const auto copyPath = freeName ? relative("Documents", toFolderKey, *freeName) : std::nullopt;
    if (source->filePath.empty() || !sourcePath || !copyPath
        || !files.copyFile(*sourcePath, from->isCloud, *copyPath, to->isCloud)) {
        failed(source->title);
        return 0;
    }
    copy.filePath = *freeName;
    // Taken back from the name that was free, so the shown title and the file on disk agree.
    copy.title = kit::deletingPathExtension(*freeName);
    if (!source->thumbnailPath.empty()) {
        const auto name = tree.getThumbnailFileName(toFolderKey);
        const auto oldThumbnail = relative("Thumbnails", fromFolderKey, source->thumbnailPath);
        const auto newThumbnail = relative("Thumbnails", toFolderKey, name);
        if (oldThumbnail && newThumbnail
            && files.copyThumbnail(*oldThumbnail, from->isCloud, *newThumbnail, to->isCloud))
            copy.thumbnailPath = name;
    }
    // A duplicate goes right behind its original, so one at position 2 gives 3. A copy into
    // another folder goes first, which copyChildren and paste rely on to keep the order.
    const int index = duplicate ? indexIn(tree.getFileByKey(fileKey, fromFolderKey)) + 1 : 0;
    const int key = tree.insertFileToFolder(toFolderKey, CatalogueFileFields::of(copy), index);
    // The catalogue took no entry, so the copied file and picture are deleted again; otherwise
    // they would stay on disk with nothing pointing to them.
    if (key == 0) {
        files.deleteFile(*copyPath, to->isCloud);
        if (const auto thumbnail = relative("Thumbnails", toFolderKey, copy.thumbnailPath);
            thumbnail && !copy.thumbnailPath.empty())
            files.deleteThumbnail(*thumbnail, to->isCloud);
        failed(source->title);
        return 0;
    }
    clearComposedThumbnails({ toFolderKey });
    if (const auto owner = listener()) {
        owner->fileAdded(key, toFolderKey, fileKey, fromFolderKey);
        if (!source->thumbnailPath.empty() && copy.thumbnailPath.empty())
            owner->thumbnailNeededForFile(key, toFolderKey);
        owner->fileOrDirChanged();
    }
    return key;
}

int StoreOperations::copyFolder(int folderKey, int toFolderKey, bool /*ignoreSpaceLimitations*/)
{
    UserOperation operation(*this);
    // Filled by the copying but not used here, since the originals stay and no document has moved.
    std::vector<Relocation> copies;
    return copyFolderInto(folderKey, toFolderKey, copies);
}

// Copies into the open folder; the copy gets the copy marker when the folder lies there itself.
int StoreOperations::duplicateSubFolder(const FolderItem& folder)
{
    return copyFolder(folder.xmlKey, openFolderKey, false);
}

// Copies a folder with its contents, calling itself through copyChildren for subfolders. It
// returns the new key, or 0 after undoing what it made. `copies` collects old and new keys of the
// documents at all depths, which a cut passes on to removeFolder.
int StoreOperations::copyFolderInto(int folderKey, int toFolderKey, std::vector<Relocation>& copies)
{
    const auto paths = store.paths();
    auto& tree = store.getXMLTree();
    auto& files = store.fileManager();
    const auto folder = paths.getFolderFromXMLWithKey(folderKey);
    const auto destination = paths.getFolderFromXMLWithKey(toFolderKey);
    if (!folder || !destination)
        return 0;
    // A folder copied into itself would copy its own copy, without end.
    if (toFolderKey == folderKey || tree.itemWithKeyHasParentWithKey(toFolderKey, folderKey)) {
        failed(folder->title);
        return 0;
    }
    const int parentKey = tree.getParentKey(folderKey);
    const bool duplicate = parentKey == toFolderKey;
    // A package keeps its extension behind the marker, and just the folders' titles are compared,
    // not those of documents.
    const auto title = duplicate
        ? titleForCopyOf(folder->title, isPackageFromName(folder->title), titlesIn(toFolderKey, true), copyWord())
        : folder->title;
    FolderItem copy = *folder;
    const auto freeName = tree.getAvailableFolderNameInsideFolder(toFolderKey, title);
    const auto documents = freeName ? relative("Documents", toFolderKey, *freeName) : std::nullopt;
    if (!documents || !files.createDirectory(*documents, copy.isCloud)) {
        failed(folder->title);
        return 0;
    }
    copy.title = *freeName;
    copy.permissions = 0;
    copy.thumbnailPath.clear();
    // A missing thumbnail directory does not stop the copy, unlike a missing document directory.
    const auto thumbnails = relative("Thumbnails", toFolderKey, *freeName);
    if (thumbnails)
        files.createDirectory(*thumbnails, copy.isCloud);
    if (!folder->thumbnailPath.empty()) {
        const auto name = tree.getThumbnailFileName(toFolderKey);
        const auto oldPicture = relative("Thumbnails", parentKey, folder->thumbnailPath);
        const auto newPicture = relative("Thumbnails", toFolderKey, name);
        if (oldPicture && newPicture && files.copyThumbnail(*oldPicture, folder->isCloud, *newPicture, copy.isCloud))
            copy.thumbnailPath = name;
    }
    const int index = duplicate ? indexIn(tree.getFolderByKey(folderKey)) + 1 : 0;
    // The copy keeps its own passcode: the open folder's would lock it with another one.
    copy.xmlKey = tree.insertFolderToFolder(toFolderKey,
        { copy.title, copy.titleBGColor, copy.thumbnailPath, copy.isCloud, copy.password, copy.passwordType, 0 },
        index);
    // The entry has to exist before the children are copied, because their copying looks up the
    // target folder by its key. One child that fails undoes the whole copy, so no partly filled
    // folder is left as a result.
    if (copy.xmlKey == 0 || !copyChildren(*folder, copy, copies)) {
        undoFolderCopy(copy, toFolderKey);
        failed(folder->title);
        return 0;
    }
    clearComposedThumbnails({ parentKey });
    if (const auto owner = listener()) {
        // Asked even if the picture was copied: each document copied into the folder clears the
        // pictures of the folders above it, and this one is the nearest.
        owner->thumbnailNeededForFolder(copy.xmlKey);
        owner->folderAdded(copy.xmlKey, folderKey);
        owner->fileOrDirChanged();
    }
    return copy.xmlKey;
}

bool StoreOperations::copyChildren(const FolderItem& source, const FolderItem& copy, std::vector<Relocation>& copies)
{
    struct Child {
        bool isFolder;
        int key;
    };
    // The keys are collected before any copying, since copying inserts entries into the same tree.
    std::vector<Child> children;
    if (const auto* element = store.getXMLTree().getFolderByKey(source.xmlKey))
        for (std::size_t index = 0; index < element->childCount(); ++index)
            children.push_back({ element->child(index).isFolder(), element->child(index).intAttribute("key") });
    // From the last to the first, each put first, so the copy keeps the order.
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        const int made = child->isFolder ? copyFolderInto(child->key, copy.xmlKey, copies)
                                         : copyFileInto(child->key, source.xmlKey, copy.xmlKey);
        if (made == 0)
            return false;
        // Documents in subfolders were added by the nested copyFolderInto, so just this level's
        // own are added here.
        if (!child->isFolder)
            copies.push_back({ child->key, source.xmlKey, made, copy.xmlKey });
    }
    return true;
}

// Takes back a folder copy that failed part way, also when it never got an entry (key 0). The
// paths are therefore built from the parent and the title, not looked up by the copy's key.
void StoreOperations::undoFolderCopy(const FolderItem& copy, int parentKey)
{
    auto& files = store.fileManager();
    const auto documents = relative("Documents", parentKey, copy.title);
    // The entry goes only with its documents, so no document is left on disk without one.
    if (!documents || !files.deleteDirectory(*documents, copy.isCloud))
        return;
    if (const auto thumbnails = relative("Thumbnails", parentKey, copy.title))
        files.deleteDirectory(*thumbnails, copy.isCloud);
    if (const auto picture = relative("Thumbnails", parentKey, copy.thumbnailPath);
        picture && !copy.thumbnailPath.empty())
        files.deleteThumbnail(*picture, copy.isCloud);
    if (copy.xmlKey != 0)
        store.getXMLTree().removeFolderWithKey(copy.xmlKey);
}

// Puts the folder first in the target and takes its picture along.
std::optional<std::string> StoreOperations::moveSubFolder(const FolderItem& folder, const FolderItem& toFolder)
{
    return moveFolderOnDisk(folder, toFolder.xmlKey, 0, true);
}

// Puts the folder at a chosen position and leaves its picture file where it is; no target folder
// means key 0.
std::optional<std::string> StoreOperations::moveSubFolder(
    const FolderItem& folder, const std::optional<FolderItem>& toFolder, int atFolderIndex)
{
    return moveFolderOnDisk(folder, toFolder ? toFolder->xmlKey : 0, atFolderIndex, false);
}

// Moves a folder's documents, thumbnails and, if asked, its picture, then its catalogue entry, and
// returns the name it took. The tree is changed last, so until then the old paths can be worked
// out from it and a refusal by the catalogue can be answered by moving the directories back.
std::optional<std::string> StoreOperations::moveFolderOnDisk(
    const FolderItem& folder, int toFolderKey, int atFolderIndex, bool movePicture)
{
    UserOperation operation(*this);
    auto& tree = store.getXMLTree();
    auto& files = store.fileManager();
    const bool cloud = store.folders().iCloud();
    const auto freeName = freeFolderName(folder, toFolderKey);
    const auto documents = relative("Documents", folder.xmlKey, {});
    const auto movedDocuments = freeName ? relative("Documents", toFolderKey, *freeName) : std::nullopt;
    if (!tree.getFolderByKey(folder.xmlKey) || !documents || !movedDocuments
        || !moveMayChangeTheDisk({}, std::array { PlannedFolderMove { folder.xmlKey, toFolderKey, *freeName } })
        || !files.moveFolder(*documents, cloud, *movedDocuments, cloud)) {
        failed(folder.title);
        return std::nullopt;
    }
    const auto thumbnails = relative("Thumbnails", folder.xmlKey, {});
    const auto movedThumbnails = relative("Thumbnails", toFolderKey, *freeName);
    // Thumbnails left behind are drawn again when the folder is shown.
    const bool thumbnailsMoved
        = thumbnails && movedThumbnails && files.moveFolder(*thumbnails, cloud, *movedThumbnails, cloud);
    // Read before the tree moves the folder; afterwards the same call would give the new parent.
    const int parentKey = tree.getParentKey(folder.xmlKey);
    // The name the catalogue holds: a tile's record lacks a picture composed again under its name.
    const auto catalogued = store.paths().getFolderFromXMLWithKey(folder.xmlKey);
    const std::string pictureName = catalogued ? catalogued->thumbnailPath : std::string();
    const auto picture = relative("Thumbnails", parentKey, pictureName);
    const auto movedPicture = relative("Thumbnails", toFolderKey, pictureName);
    const bool pictureMoves = movePicture && !pictureName.empty() && picture && movedPicture;
    // No other item names it (names are unique in the catalogue): a file under it where the folder
    // goes is what an earlier move of the folder left there.
    if (pictureMoves)
        files.deleteThumbnail(*movedPicture, cloud);
    const bool pictureMoved = pictureMoves && files.moveThumbnail(*picture, cloud, *movedPicture, cloud);
    if (!tree.moveFolder(folder.xmlKey, toFolderKey, atFolderIndex, *freeName)) {
        files.moveFolder(*movedDocuments, cloud, *documents, cloud);
        // Just what was really moved is moved back.
        if (thumbnailsMoved)
            files.moveFolder(*movedThumbnails, cloud, *thumbnails, cloud);
        if (pictureMoved)
            files.moveThumbnail(*movedPicture, cloud, *picture, cloud);
        failed(folder.title);
        return std::nullopt;
    }
    // Both ends are cleared: the old parent has lost the folder's documents and the new one shows
    // them.
    clearComposedThumbnails({ parentKey, toFolderKey });
    if (const auto owner = listener())
        owner->fileOrDirChanged();
    return freeName;
}

// Pastes the clipboard into a folder. A copy leaves the clipboard as it is; a cut copies each
// item, removes its original and then turns the clipboard into a copy of the items at their new
// place.
void StoreOperations::pasteFromClipboardToFolder(int folderKey)
{
    if (clipboardRecords.empty())
        return;
    UserOperation operation(*this);
    const bool cutting = state == kClipboardCut;
    // The walk runs over its own copy of the records, so it does not depend on the clipboard
    // staying unchanged while listeners are called.
    const kit::Value::Array records = clipboardRecords;
    // Asked once for the whole cut, before any item of it changes on disk: refused, nothing moves.
    if (cutting && !cutMayChangeTheDisk(records, folderKey))
        return;
    kit::Value::Array pasted;
    for (auto record = records.rbegin(); record != records.rend(); ++record)
        pasteRecord(*record, folderKey, cutting, pasted);
    // Saved once after all records, also when some of them failed, so what did succeed reaches the
    // disk.
    if (!store.writeXmlFile())
        if (const auto owner = listener())
            owner->catalogueNotSaved();
    // After document 7 of folder 1 was cut into folder 3 as 12, the clipboard names 12 in folder
    // 3, and pasting again copies it from there. If no item was moved, the cut stays on the
    // clipboard unchanged.
    if (cutting && !pasted.empty()) {
        clipboardRecords = std::move(pasted);
        state = kClipboardCopy;
    }
}

// Pastes one record. For a cut, a new record is added to `pasted` when both the copy and the
// removal of the original worked; an item that is gone, or that a cut would leave in its own
// folder, is passed over.
void StoreOperations::pasteRecord(const kit::Value& record, int folderKey, bool cutting, kit::Value::Array& pasted)
{
    auto& tree = store.getXMLTree();
    const int key = keyOf(record, "folderXmlKey");
    // Records are walked from the last, so each copy's record goes first: the new records keep the
    // clipboard's order and a second paste lays the items out alike.
    if (record.find("file")) {
        const int fileKey = keyOf(record, "fileXmlKey");
        if (cutting && key == folderKey)
            return;
        const auto file = store.paths().getFileFromXMLWithKey(fileKey, key);
        if (!file || key == 0) {
            kit::logWarning(kit::format("Paste: document %d of folder %d is gone", fileKey, key));
            return;
        }
        const int copy = copyFileInto(fileKey, key, folderKey);
        // A plain copy is finished here, and after a failed copy the original must stay.
        if (copy == 0 || !cutting)
            return;
        // A cut and paste moves the document once its original is gone from the disk, so what the
        // listeners keep for it follows it to its copy; an original the disk keeps leaves a copy.
        const Relocation moved[] = { { fileKey, key, copy, folderKey } };
        if (removeFile(fileKey, key, moved))
            pasted.insert(pasted.begin(), fileRecord(copy, folderKey));
        return;
    }
    if (!record.find("folder"))
        return;
    const auto folder = store.paths().getFolderFromXMLWithKey(key);
    if (!folder) {
        kit::logWarning(kit::format("Paste: folder %d is gone", key));
        return;
    }
    if (cutting && tree.getParentKey(key) == folderKey)
        return;
    // Tested before copyFolderInto, which would refuse this too but record a failed operation;
    // here the listener gets its own message that the folder cannot be pasted.
    if (folderKey == key || tree.itemWithKeyHasParentWithKey(folderKey, key)) {
        if (const auto owner = listener())
            owner->unableToPaste(folder->title);
        return;
    }
    // Each document in the folder moves with it, as a cut document does.
    std::vector<Relocation> copies;
    const int copy = copyFolderInto(key, folderKey, copies);
    // The original goes after the whole folder was copied. Should its removal fail, both folders
    // remain and the new one is not recorded as moved.
    if (copy != 0 && cutting && removeFolder(key, copies))
        pasted.insert(pasted.begin(), folderRecord(copy, folderKey));
}

namespace {

std::optional<struct statvfs> fileSystemOf(const std::string& path)
{
    struct statvfs info { };
    if (::statvfs(path.c_str(), &info) != 0)
        return std::nullopt;
    return info;
}

} // namespace

// Bytes free to ordinary processes on the file system that holds the user's data, or 0 when it
// cannot be asked. The count is widened before multiplying: 2,000,000 blocks of 4096 bytes are
// 8,192,000,000, more than 32 bits hold.
std::uint64_t StoreOperations::getRealAvailableStorageSpace() const
{
    const auto info = fileSystemOf(store.folders().userDataFolder());
    return info ? static_cast<std::uint64_t>(info->f_bavail) * info->f_frsize : 0;
}

// Size of the whole file system, used space included; 0 here too means that it could not be asked.
std::uint64_t StoreOperations::getTotalStorageSpace() const
{
    const auto info = fileSystemOf(store.folders().userDataFolder());
    return info ? static_cast<std::uint64_t>(info->f_blocks) * info->f_frsize : 0;
}
