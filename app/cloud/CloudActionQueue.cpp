#include "app/cloud/CloudActionQueue.h"

#include "app/cloud/CloudFolderRemoval.h"
#include "app/cloud/CloudRecordFields.h"
#include "app/cloud/CloudSynchroniser.h"
#include "app/library/DocumentLibrary.h"
#include "app/library/DocumentStore.h"

#include "kit/foundation/FileContents.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Md5.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"

#include <algorithm>
#include <filesystem>
#include <map>

using cloud::integerField;
using cloud::textField;

namespace {

// "Local/Plan.qlf" with its last component replaced: "Local/Old.qlf".
std::string withLastComponent(const std::string& path, const std::string& name)
{
    const auto slash = path.rfind('/');
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + name;
}

struct CloudChange {
    const char* ok;
    const char* fail;
};

// The log lines of codes 2 to 7, by code.
constexpr CloudChange kCloudChanges[] = {
    { "File delete ok", "File delete fail" },
    { "File rename ok", "File rename fail" },
    { "Folder create ok", "Folder create fail" },
    { "Folder rename ok", "Folder rename fail" },
    { "Folder delete ok", "Folder delete fail" },
    { "Folder move ok", "Folder move fail" },
};

// How far past the running records the executor looks for one that may start.
constexpr std::size_t kLookAhead = 256;

// Whether two catalogue paths name one item or one holds the other; an empty path holds all.
bool overlaps(std::string_view one, std::string_view other)
{
    if (one.size() > other.size())
        std::swap(one, other);
    return one.empty() || (other.starts_with(one) && (other.size() == one.size() || other[one.size()] == '/'));
}

bool overlapsAny(const std::vector<std::string>& paths, const std::vector<std::string>& taken)
{
    return std::any_of(paths.begin(), paths.end(), [&](const std::string& path) {
        return std::any_of(taken.begin(), taken.end(), [&](const std::string& other) { return overlaps(path, other); });
    });
}

// The fields of a move's upload naming the entry its document moved from.
constexpr const char* kMovedFromKey = "movedFromKey";
constexpr const char* kMovedFromFolderKey = "movedFromFolderKey";
// The fields of the upload of a document moved on from a place an earlier move gave it, naming the
// entry that first move left: the one a catalogue written before the moves holds, which the places
// in between, their names and keys taken again by later changes, never were.
constexpr const char* kFirstMovedFromKey = "firstMovedFromKey";
constexpr const char* kFirstMovedFromFolderKey = "firstMovedFromFolderKey";

std::optional<CatalogueTree::DocumentKeys> keysNamedBy(
    const kit::Value::Dictionary& upload, const char* keyField, const char* folderKeyField)
{
    if (!upload.contains(keyField))
        return std::nullopt;
    return CatalogueTree::DocumentKeys { static_cast<int>(integerField(upload, keyField)),
        static_cast<int>(integerField(upload, folderKeyField)) };
}

// Whether the upload names `entry` as the one its document moved from, or first moved from.
bool namesAsOrigin(const kit::Value::Dictionary& upload, const CatalogueTree::DocumentKeys& entry)
{
    const auto same = [&](const std::optional<CatalogueTree::DocumentKeys>& named) {
        return named && named->fileKey == entry.fileKey && named->folderKey == entry.folderKey;
    };
    return same(keysNamedBy(upload, kMovedFromKey, kMovedFromFolderKey))
        || same(keysNamedBy(upload, kFirstMovedFromKey, kFirstMovedFromFolderKey));
}

// Whether the upload, stored by a build that names the entry a move left, names another entry than
// `named`, the one the delete is for.
bool namesAnotherEntry(const kit::Value::Dictionary& upload, const CatalogueTree::DocumentKeys& named)
{
    return upload.contains(kMovedFromKey)
        && (integerField(upload, kMovedFromKey) != named.fileKey
            || integerField(upload, kMovedFromFolderKey) != named.folderKey);
}

// Whether a stored upload and delete stored by the build before, without the entry a move left, are
// told apart by the file at the upload's place, `edited` since the version the delete guards: a move
// keeps its document's content, or its name when an edit followed the move.
bool guessedApart(const kit::Value::Dictionary& upload, const kit::Value::Dictionary& remove, bool edited)
{
    const auto name
        = [](const kit::Value::Dictionary& record) { return kit::lastPathComponent(textField(record, "filePath")); };
    return !upload.contains(kMovedFromKey) && edited && name(upload) != name(remove);
}

} // namespace

CloudActionQueue::CloudActionQueue(CloudSynchroniser& owner)
    : owner(owner)
{
}

CloudActionQueue::~CloudActionQueue()
{
    writeBatchNow();
    endBackgroundTask();
}

std::optional<std::string> CloudActionQueue::folderPath(int folderKey) const
{
    return owner.store().getXMLTree().getFolderPath(folderKey);
}

std::optional<CatalogueTree::DocumentKeys> CloudActionQueue::documentDeletedBy(const Record& remove) const
{
    const auto keys = owner.store().getXMLTree().getDocumentKeysAtPath(textField(remove, "filePath"));
    // Another document of the same content may have taken the place since: a delete that names its
    // document's key is about that one alone.
    const bool keyed = remove.contains("fileKey");
    if (!keys || (keyed && integerField(remove, "fileKey") != keys->fileKey))
        return std::nullopt;
    const auto file = owner.store().paths().getFileFromXMLWithKey(keys->fileKey, keys->folderKey);
    if (!file)
        return std::nullopt;
    const std::string guarded = textField(remove, "koofrHash");
    if (file->koofrHash == guarded)
        return keys;
    // A key is used again once its entry left its folder: an entry naming no cloud version is the
    // one the delete names only while it holds that version or an unsent change made from it.
    if (!keyed || CloudConflicts::isCloudHash(file->koofrHash))
        return std::nullopt;
    const std::string path = textField(remove, "filePath");
    if (owner.capture.cloudVersionSeen(keys->fileKey, keys->folderKey, path, file->koofrHash) == guarded)
        return keys;
    const auto diskPath = owner.store().paths().getFullPathOfFile(*file, keys->folderKey);
    const auto bytes = diskPath ? kit::readFileContents(*diskPath) : std::nullopt;
    return bytes && kit::md5Hex(*bytes) == guarded ? keys : std::nullopt;
}

bool CloudActionQueue::completeMovesAheadOfCatalogue()
{
    auto records = earlierRunAfterItsFolderChanges();
    // Stored by the build before, an upload names the entry its document's last move left alone: the
    // moves before it are read back through the places they gave.
    for (std::size_t index = 0; index < records.size(); ++index) {
        if (records[index].contains(kFirstMovedFromKey))
            continue;
        if (const auto first = earlierMoveOfTheSameDocument(records, index))
            nameMovedFrom(records[index], static_cast<int>(integerField(records[*first], kMovedFromKey)),
                static_cast<int>(integerField(records[*first], kMovedFromFolderKey)));
    }
    bool changed = false;
    for (std::size_t index = 0; index < records.size(); ++index) {
        switch (integerField(records[index], "action")) {
        case kUpload:
            if (const auto place = placeAfterRenames(records, index); !place.left) {
                Record upload = records[index];
                upload["filePath"] = place.path;
                changed |= completeMoveFromWhereItBegan(upload, records, index);
            }
            break;
        case kRenameFile:
            changed |= completeRenameAheadOfCatalogue(records[index],
                placeTakenByARename(std::span(records).subspan(index + 1), textField(records[index], "oldFilePath")));
            break;
        default:
            break;
        }
    }
    return dropDocumentsDeletedAheadOfCatalogue() || changed;
}

bool CloudActionQueue::dropDocumentsDeletedAheadOfCatalogue()
{
    bool changed = false;
    for (std::size_t index = 0; index < earlierRun.size(); ++index)
        if (const auto* record = earlierRun[index].dictionary();
            record && integerField(*record, "action") == kDeleteFile)
            changed |= dropDocumentDeletedAheadOfCatalogue(*record, index);
    return changed;
}

bool CloudActionQueue::dropDocumentDeletedAheadOfCatalogue(const Record& remove, std::size_t index)
{
    const auto path = placeOfDeletedDocument(remove, index);
    const auto keys = path ? owner.store().getXMLTree().getDocumentKeysAtPath(*path) : std::nullopt;
    if (!keys)
        return false;
    // An entry that names the version the delete guards makes the delete a stale one instead, its
    // file coming down again (see `dropStaleDelete`).
    const auto file = owner.store().paths().getFileFromXMLWithKey(keys->fileKey, keys->folderKey);
    return file && file->koofrHash != textField(remove, "koofrHash") && owner.library().dropDocumentGoneAt(*path);
}

std::optional<std::string> CloudActionQueue::placeOfDeletedDocument(const Record& remove, std::size_t index) const
{
    if (!remove.contains("fileKey"))
        return std::nullopt;
    const auto named = [&](const std::string& path) {
        const auto keys = owner.store().getXMLTree().getDocumentKeysAtPath(path);
        return keys && keys->fileKey == integerField(remove, "fileKey");
    };
    std::string path = textField(remove, "filePath");
    if (named(path))
        return path;
    // A catalogue written before the renames of that run names the document by a name it had before.
    for (std::size_t earlier = index; earlier-- > 0;) {
        const auto* rename = earlierRun[earlier].dictionary();
        if (!rename || !renamesInto(*rename, path))
            continue;
        path = textField(*rename, "oldFilePath");
        if (named(path))
            return path;
    }
    return std::nullopt;
}

std::vector<CloudActionQueue::Record> CloudActionQueue::earlierRunAfterItsFolderChanges() const
{
    std::vector<Record> records;
    for (std::size_t index = 0; index < earlierRun.size(); ++index) {
        const auto* record = earlierRun[index].dictionary();
        if (!record)
            continue;
        Record carried = *record;
        for (const char* field : { "filePath", "oldFilePath", "newFilePath" })
            if (carried.contains(field))
                carried[field] = carriedThroughFolderChanges(textField(carried, field), index + 1);
        records.push_back(std::move(carried));
    }
    return records;
}

std::string CloudActionQueue::carriedThroughFolderChanges(std::string path, std::size_t from) const
{
    for (std::size_t index = from; index < earlierRun.size(); ++index)
        if (const auto* record = earlierRun[index].dictionary())
            path = pathAfterFolderChange(*record, std::move(path));
    return path;
}

std::string CloudActionQueue::pathAfterFolderChange(const Record& record, std::string path)
{
    const auto action = integerField(record, "action");
    if (action != kRenameFolder && action != kMoveFolder)
        return path;
    const std::string oldPath = textField(record, "oldFolderPath");
    if (path.starts_with(oldPath + "/"))
        path = textField(record, "newFolderPath") + path.substr(oldPath.size());
    return path;
}

CloudActionQueue::UploadPlace CloudActionQueue::placeAfterRenames(const std::vector<Record>& records, std::size_t index)
{
    UploadPlace place { textField(records[index], "filePath"), false };
    for (std::size_t later = index + 1; later < records.size(); ++later) {
        const auto& record = records[later];
        const auto action = integerField(record, "action");
        if (action == kRenameFile && textField(record, "oldFilePath") == place.path)
            place.path = textField(record, "newFilePath");
        // Another document's upload there: the file at that place, and any rename of it, is that one's.
        else if (action == kUpload && !record.contains("replace") && textField(record, "filePath") == place.path)
            return { place.path, true };
    }
    return place;
}

std::optional<std::size_t> CloudActionQueue::earlierMoveOfTheSameDocument(
    const std::vector<Record>& records, std::size_t index) const
{
    const auto& upload = records[index];
    if (integerField(upload, "action") != kUpload || !upload.contains(kMovedFromKey))
        return std::nullopt;
    const int folderKey = static_cast<int>(integerField(upload, kMovedFromFolderKey));
    const auto folder = folderPath(folderKey);
    const auto& tree = owner.store().getXMLTree();
    if (!folder || tree.getFileByKey(static_cast<int>(integerField(upload, kMovedFromKey)), folderKey))
        return std::nullopt;
    // The entry it left was made in that folder by an earlier move of that run, under the name it
    // keeps (read through the renames after it), and the document left that place again: another
    // document's upload took it later, or neither a file nor an entry is there. Of several, the last.
    const std::string name = kit::lastPathComponent(textField(upload, "filePath"));
    for (std::size_t earlier = index; earlier-- > 0;) {
        if (integerField(records[earlier], "action") != kUpload || !records[earlier].contains(kMovedFromKey))
            continue;
        const auto place = placeAfterRenames(records, earlier);
        if (place.path == *folder + "/" + name
            && (place.left || (!tree.getDocumentKeysAtPath(place.path) && !owner.library().unnamedFileAt(place.path))))
            return earlier;
    }
    return std::nullopt;
}

bool CloudActionQueue::placeTakenByARename(std::span<const Record> later, const std::string& path)
{
    return std::any_of(later.begin(), later.end(), [&](const Record& record) { return renamesInto(record, path); });
}

bool CloudActionQueue::renamesInto(const Record& record, const std::string& path)
{
    return integerField(record, "action") == kRenameFile && textField(record, "newFilePath") == path;
}

std::optional<CatalogueTree::DocumentKeys> CloudActionQueue::documentOfStaleDelete(const Record& remove) const
{
    // Only a record of an earlier run can have reached the disk ahead of its catalogue: one queued in
    // this run follows its entry's removal. Where a rename queued after it took its place, the entry
    // there is the renamed document's, whatever its content (a delete stored by the build before
    // names no key to tell them apart).
    if (!isFromEarlierRun(remove) || placeTakenByARenameQueuedAfter(remove, textField(remove, "filePath")))
        return std::nullopt;
    return documentDeletedBy(remove);
}

bool CloudActionQueue::placeTakenByARenameQueuedAfter(const Record& record, const std::string& path) const
{
    const auto at = std::find(koofrQueue->begin(), koofrQueue->end(), kit::Value(record));
    return at != koofrQueue->end() && std::any_of(std::next(at), koofrQueue->end(), [&](const kit::Value& value) {
        const auto* later = value.dictionary();
        return later && renamesInto(*later, path);
    });
}

bool CloudActionQueue::completeMoveFromWhereItBegan(
    const Record& upload, const std::vector<Record>& records, std::size_t index)
{
    // The catalogue on disk holds the entry the first move left, unless it was written after that
    // move: then it holds the one the last move left.
    if (const auto first = keysNamedBy(upload, kFirstMovedFromKey, kFirstMovedFromFolderKey)) {
        Record fromFirst = upload;
        nameMovedFrom(fromFirst, first->fileKey, first->folderKey);
        if (completeMoveAheadOfCatalogue(fromFirst, records, index))
            return true;
    }
    return completeMoveAheadOfCatalogue(upload, records, index);
}

bool CloudActionQueue::completeMoveAheadOfCatalogue(
    const Record& upload, const std::vector<Record>& records, std::size_t index)
{
    // A replacing upload sends an edit in place, never a move.
    if (upload.contains("replace") || owner.store().getXMLTree().getDocumentKeysAtPath(textField(upload, "filePath")))
        return false;
    return std::any_of(records.begin(), records.end(), [&](const Record& other) {
        return integerField(other, "action") == kDeleteFile
            && (cutCopyDropped(upload, other) || movedBy(upload, other));
    }) || movedByItsKeysAlone(upload, std::span(records).subspan(index + 1));
}

bool CloudActionQueue::movedByItsKeysAlone(const Record& upload, std::span<const Record> later)
{
    const auto left = keysNamedBy(upload, kMovedFromKey, kMovedFromFolderKey);
    if (!left)
        return false;
    // No delete guards the entry: only one whose file left its place is shown to have moved, a file
    // still there being the document itself, whose move never happened, unless it is another's.
    return owner.library().enterMovedFileAt(*left, textField(upload, "filePath"), placeTakenByAnother(*left, later));
}

bool CloudActionQueue::placeTakenByAnother(
    const CatalogueTree::DocumentKeys& entry, std::span<const Record> later) const
{
    const auto& tree = owner.store().getXMLTree();
    const auto* file = tree.getFileByKey(entry.fileKey, entry.folderKey);
    const auto place = file ? tree.getFullPath(entry.folderKey, file->attribute("file")) : std::nullopt;
    return place
        && (placeTakenByARename(later, *place) || std::any_of(later.begin(), later.end(), [&](const Record& record) {
               return integerField(record, "action") == kUpload && !record.contains("replace")
                   && textField(record, "filePath") == *place && !namesAsOrigin(record, entry);
           }));
}

bool CloudActionQueue::cutCopyDropped(const Record& upload, const Record& remove)
{
    const auto named = documentDeletedBy(remove);
    return named && upload.contains(kMovedFromKey) && !namesAnotherEntry(upload, *named)
        && owner.library().dropCutCopyAt(*named, textField(upload, "filePath"));
}

bool CloudActionQueue::completeFolderChangesAheadOfCatalogue()
{
    dropFolderChangesNeverMade();
    bool changed = false;
    for (const auto& value : earlierRun)
        if (const auto* record = value.dictionary())
            changed |= completeFolderChangeAheadOfCatalogue(*record);
    return changed;
}

void CloudActionQueue::dropFolderChangesNeverMade()
{
    kit::Value::Array made;
    for (std::size_t index = 0; index < earlierRun.size(); ++index) {
        const auto* record = earlierRun[index].dictionary();
        if (!record || !folderChangeNeverMade(*record, index)) {
            made.push_back(earlierRun[index]);
            continue;
        }
        kit::logInfo("Cloud queue: a folder change the last run never made is dropped: "
            + textField(*record, "oldFolderPath") + " to " + textField(*record, "newFolderPath"));
        // Its own copy in the queue, after those of the equal records kept before it (a folder renamed
        // there, back, and there again).
        auto kept = std::count(made.begin(), made.end(), earlierRun[index]);
        const auto queued = std::find_if(koofrQueue->begin(), koofrQueue->end(),
            [&](const kit::Value& record) { return record == earlierRun[index] && kept-- == 0; });
        if (queued != koofrQueue->end())
            koofrQueue->erase(queued);
        storeQueue();
    }
    earlierRun = std::move(made);
}

bool CloudActionQueue::folderChangeNeverMade(const Record& record, std::size_t index)
{
    const auto action = integerField(record, "action");
    if (action != kRenameFolder && action != kMoveFolder)
        return false;
    const std::string oldPath = textField(record, "oldFolderPath");
    // A folder at the old place may be one a later change of that run took or made there, once
    // this one had moved its own away.
    for (std::size_t later = index + 1; later < earlierRun.size(); ++later)
        if (const auto* other = earlierRun[later].dictionary();
            other && (textField(*other, "newFolderPath") == oldPath || textField(*other, "folderPath") == oldPath))
            return false;
    const std::string newPath = textField(record, "newFolderPath");
    // A folder's cut is stored as the move it amounts to: the copy it left beside its original is no
    // move made.
    return owner.library().folderStayedAt(oldPath, newPath) || owner.library().dropCutFolderCopyAt(oldPath, newPath);
}

bool CloudActionQueue::completeFolderChangeAheadOfCatalogue(const Record& record)
{
    switch (integerField(record, "action")) {
    case kRenameFolder:
    case kMoveFolder:
        return owner.library().enterMovedFolderAt(
            textField(record, "oldFolderPath"), textField(record, "newFolderPath"));
    case kDeleteFolder: {
        // The record names the folder by its parent, which stays where it was.
        const auto parent = folderPath(static_cast<int>(integerField(record, "folderKey")));
        return parent && owner.library().dropFolderGoneAt(*parent + "/" + textField(record, "folderName"));
    }
    default:
        return false;
    }
}

bool CloudActionQueue::movedBy(const Record& upload, const Record& remove)
{
    const std::string hash = textField(remove, "koofrHash");
    const std::string newPath = textField(upload, "filePath");
    const auto named = documentDeletedBy(remove);
    // The keys before the file: each stored upload is tried against each stored delete, and reading
    // and digesting the file is what costs.
    if (!named || namesAnotherEntry(upload, *named))
        return false;
    const auto file = owner.library().unnamedFileAt(newPath);
    const auto bytes = file ? kit::readFileContents(*file) : std::nullopt;
    if (!bytes)
        return false;
    // The cloud names a content by its MD5 digest.
    const bool edited = kit::md5Hex(*bytes) != hash;
    if (guessedApart(upload, remove, edited)
        || !owner.library().enterMovedFileAt(*named, newPath, upload.contains(kMovedFromKey)))
        return false;
    // The edit was made from the version the delete guards: it goes as that version's successor.
    const auto moved = edited ? owner.store().getXMLTree().getDocumentKeysAtPath(newPath) : std::nullopt;
    if (moved)
        owner.conflicts.markUnsent(moved->fileKey, moved->folderKey, hash);
    return true;
}

bool CloudActionQueue::completeRenameAheadOfCatalogue(const Record& rename, bool placeTaken)
{
    const std::string newPath = textField(rename, "newFilePath");
    const auto& xml = owner.store().getXMLTree();
    const auto named = xml.getDocumentKeysAtPath(textField(rename, "oldFilePath"));
    const auto item
        = named ? owner.store().paths().getFileFromXMLWithKey(named->fileKey, named->folderKey) : std::nullopt;
    if (!item || xml.getDocumentKeysAtPath(newPath))
        return false;
    // The rename takes the cloud's copy along: the entry keeps the version it names, or the mark of
    // its unsent change with the version that change was made from.
    const std::string base = owner.conflicts.baseOf(named->fileKey, named->folderKey);
    if (!owner.library().enterMovedFileAt(*named, newPath, placeTaken))
        return false;
    const auto renamed = xml.getDocumentKeysAtPath(newPath);
    const auto now
        = renamed ? owner.store().paths().getFileFromXMLWithKey(renamed->fileKey, renamed->folderKey) : std::nullopt;
    if (now)
        owner.conflicts.keepCloudVersion(*now, renamed->folderKey, item->koofrHash, base);
    return true;
}

void CloudActionQueue::dropStaleDelete(const Record& record, const CatalogueTree::DocumentKeys& named)
{
    // The change that queued the delete never reached the catalogue on disk before the last run
    // ended: the catalogue still holds the document here.
    kit::logInfo("Cloud queue: a stale delete of " + textField(record, "filePath") + " is dropped");
    const auto file = owner.store().paths().getFileFromXMLWithKey(named.fileKey, named.folderKey);
    const auto diskPath = file ? owner.store().paths().getFullPathOfFile(*file, named.folderKey) : std::nullopt;
    std::error_code error;
    // Its file may have left with that change: the cloud's copy brings it back. Its entry names that
    // copy as still to come, no longer as a version it holds, so that a download that fails leaves
    // it for the next comparison to fetch again.
    if (file && (!diskPath || !std::filesystem::is_regular_file(*diskPath, error))) {
        FileItem coming = *file;
        coming.koofrHash = CloudTransfers::kDownloading;
        owner.transfers.storeFileElement(coming, named.folderKey);
        koofrDownloadFile(file->filePath, named.fileKey, named.folderKey);
    }
    koofrActionComplete(record);
}

void CloudActionQueue::koofrUploadFile(int fileKey, int folderKey, bool ignoreDuplicateActionCheck)
{
    const auto file = owner.store().paths().getFileFromXMLWithKey(fileKey, folderKey);
    const auto path = file ? owner.store().getXMLTree().getFullPath(folderKey, file->filePath) : std::nullopt;
    if (!path)
        return;
    Record record { { "filePath", *path } };
    if (ignoreDuplicateActionCheck)
        record["ignoreDuplicateCheck"] = "ignoreDuplicateCheck";
    addKoofrActionToQueue(std::move(record), kUpload);
}

void CloudActionQueue::koofrUpdateFile(
    int fileKey, const std::string& fileName, int folderKey, bool ignoreLock, const std::string& replacedHash)
{
    if (!ignoreLock && owner.transfers.isFileWithKeyLocked(fileKey, fileName, folderKey))
        return;
    const auto path = owner.store().getXMLTree().getFullPath(folderKey, fileName);
    const auto* file = owner.store().getXMLTree().getFileByKey(fileKey, folderKey);
    if (!path || !file)
        return;
    Record record { { "filePath", *path }, { "replace", std::int64_t(0) } };
    // The cloud version this content was made from: the entry's, the one its edit cleared, or the
    // one an earlier failed upload of the change kept.
    const std::string hash = file->attribute("koofrHash");
    if (CloudConflicts::isCloudHash(hash))
        record["koofrHash"] = hash;
    else if (CloudConflicts::isCloudHash(replacedHash))
        record["koofrHash"] = replacedHash;
    else if (const std::string base = owner.conflicts.baseOf(fileKey, folderKey); !base.empty())
        record["koofrHash"] = base;
    if (!kit::UserDefaults::standard()->boolForKey(CloudSynchroniser::kLoginKey)) {
        // Signed out, nothing is queued: the change waits as an unsent one for its account's
        // return, still the successor of the version it was made from.
        if (record.contains("koofrHash"))
            owner.conflicts.markUnsent(fileKey, folderKey, textField(record, "koofrHash"));
        return;
    }
    if (ignoreLock)
        record["ignoreDuplicateCheck"] = "ignoreDuplicateCheck";
    addKoofrActionToQueue(std::move(record), kUpload);
}

void CloudActionQueue::koofrDownloadFile(const std::string& koofrFileName, int fileKey, int folderKey)
{
    addKoofrActionToQueue({ { "koofrFileName", koofrFileName }, { "fileKey", std::int64_t(fileKey) },
                              { "folderKey", std::int64_t(folderKey) } },
        kDownload);
}

void CloudActionQueue::koofrDeleteFile(
    const std::string& fileName, const std::string& koofrHash, int fileKey, int folderKey)
{
    if (const auto path = owner.store().getXMLTree().getFullPath(folderKey, fileName))
        addKoofrActionToQueue(fileDelete(*path, koofrHash, fileKey), kDeleteFile);
}

CloudActionQueue::Record CloudActionQueue::fileDelete(
    const std::string& filePath, const std::string& koofrHash, int fileKey)
{
    Record record { { "filePath", filePath }, { "fileKey", std::int64_t(fileKey) } };
    if (!koofrHash.empty())
        record["koofrHash"] = koofrHash;
    return record;
}

std::vector<CloudActionQueue::Record> CloudActionQueue::recordsOfMove(const PlannedMove& move, const std::string& seen)
{
    const auto& tree = owner.store().getXMLTree();
    const auto* file = tree.getFileByKey(move.fileKey, move.folderKey);
    const auto from = file ? tree.getFullPath(move.folderKey, file->attribute("file")) : std::nullopt;
    const auto to = tree.getFullPath(move.toFolderKey, move.fileName);
    if (!from || !to)
        return {};
    // As the adders queue them once the move is made, so that those match these on disk.
    Record upload { { "filePath", *to }, { "action", std::int64_t(kUpload) } };
    nameMovedFrom(upload, move.fileKey, move.folderKey);
    nameWhereItsMovesBegan(upload, *from);
    std::vector<Record> records { std::move(upload) };
    if (CloudConflicts::isCloudHash(seen)) {
        records.push_back(fileDelete(*from, seen, move.fileKey));
        records.back()["action"] = std::int64_t(kDeleteFile);
    }
    return records;
}

std::vector<CloudActionQueue::Record> CloudActionQueue::recordsOfFolderMove(const PlannedFolderMove& folder) const
{
    const auto from = folderPath(folder.folderKey);
    const auto toParent = folderPath(folder.toParentKey);
    if (!from || !toParent)
        return {};
    // As `koofrRenameFolder` and `koofrMoveFolder` queue it once made, so that it matches this on disk.
    return { { { "oldFolderPath", *from }, { "newFolderPath", *toParent + "/" + folder.title },
        { "action", std::int64_t(folder.rename ? kRenameFolder : kMoveFolder) } } };
}

void CloudActionQueue::nameMovedFrom(Record& upload, int fileKey, int folderKey)
{
    upload[kMovedFromKey] = std::int64_t(fileKey);
    upload[kMovedFromFolderKey] = std::int64_t(folderKey);
}

void CloudActionQueue::nameWhereItsMovesBegan(Record& upload, const std::string& oldPath)
{
    const auto waiting = queuedUploadAt(oldPath, UploadSought::plain);
    const auto* before = waiting == koofrQueue->end() ? nullptr : waiting->dictionary();
    auto first = before ? keysNamedBy(*before, kFirstMovedFromKey, kFirstMovedFromFolderKey) : std::nullopt;
    if (before && !first)
        first = keysNamedBy(*before, kMovedFromKey, kMovedFromFolderKey);
    // The waiting upload named may be the one of another document that held its place before.
    upload.erase(kFirstMovedFromKey);
    upload.erase(kFirstMovedFromFolderKey);
    if (!first)
        return;
    upload[kFirstMovedFromKey] = std::int64_t(first->fileKey);
    upload[kFirstMovedFromFolderKey] = std::int64_t(first->folderKey);
}

void CloudActionQueue::koofrRenameFile(int fileKey, int folderKey, const std::string& oldFileName)
{
    const auto file = owner.store().paths().getFileFromXMLWithKey(fileKey, folderKey);
    const auto path = file ? owner.store().getXMLTree().getFullPath(folderKey, file->filePath) : std::nullopt;
    if (!path)
        return;
    const std::string oldPath = withLastComponent(*path, oldFileName);
    if (!kit::UserDefaults::standard()->boolForKey(CloudSynchroniser::kLoginKey)) {
        setAsideUploadsLeftAt(oldPath, { fileKey, folderKey });
        return;
    }
    addKoofrActionToQueue({ { "oldFilePath", oldPath }, { "newFilePath", *path } }, kRenameFile);
}

void CloudActionQueue::setAsideUploadsLeftAt(const std::string& oldPath, const CatalogueTree::DocumentKeys& document)
{
    loadQueue();
    std::vector<Record> leaving;
    for (const auto& value : *koofrQueue)
        if (const auto* record = value.dictionary();
            record && integerField(*record, "action") == kUpload && presentPathOfUpload(*record) == oldPath)
            leaving.push_back(*record);
    if (leaving.empty())
        return;
    const std::string user = kit::UserDefaults::standard()->stringForKey(kQueueUserKey).value_or("");
    for (const auto& record : leaving) {
        keepUploadOf(record, document, user);
        koofrQueue->erase(std::find(koofrQueue->begin(), koofrQueue->end(), kit::Value(record)));
    }
    storeQueue();
}

void CloudActionQueue::koofrCreateFolder(int folderKey)
{
    if (const auto path = folderPath(folderKey))
        addKoofrActionToQueue({ { "folderPath", *path } }, kCreateFolder);
}

void CloudActionQueue::koofrRenameFolder(int folderKey, const std::string& oldFolderName)
{
    if (const auto path = folderPath(folderKey))
        addKoofrActionToQueue(
            { { "oldFolderPath", withLastComponent(*path, oldFolderName) }, { "newFolderPath", *path } },
            kRenameFolder);
}

void CloudActionQueue::koofrDeleteFolder(int parentKey, const std::string& folderName, kit::Value::Array knownFiles)
{
    addKoofrActionToQueue(folderDelete(parentKey, folderName, std::move(knownFiles)), kDeleteFolder);
}

CloudActionQueue::Record CloudActionQueue::folderDelete(
    int parentKey, const std::string& folderName, kit::Value::Array knownFiles)
{
    return { { "folderKey", std::int64_t(parentKey) }, { "folderName", folderName },
        { "knownFiles", std::move(knownFiles) }, { "asideName", CloudFolderRemoval::asideName(folderName) } };
}

void CloudActionQueue::koofrMoveFolder(int folderKey, int originFolder, const std::string& oldFolderName)
{
    const auto path = folderPath(folderKey);
    const auto origin = folderPath(originFolder);
    if (!path || !origin)
        return;
    addKoofrActionToQueue(
        { { "oldFolderPath", *origin + "/" + oldFolderName }, { "newFolderPath", *path } }, kMoveFolder);
}

void CloudActionQueue::koofrSynchFolder(int folderKey, bool recursive)
{
    addKoofrActionToQueue({ { "folderKey", std::int64_t(folderKey) }, { "recursive", recursive } }, kSynchFolder);
}

void CloudActionQueue::loadQueue()
{
    if (koofrQueue)
        return;
    koofrQueue = kit::UserDefaults::standard()->arrayForKey(kQueueKey).value_or(kit::Value::Array {});
    earlierRun = *koofrQueue;
    if (earlierRun.empty())
        return;
    const bool foldersChanged = completeFolderChangesAheadOfCatalogue();
    // One write for the whole step, once every entry that followed its file keeps its cloud version:
    // a process end before it leaves the catalogue as the earlier run did, its records still ahead.
    // Records that changed no entry leave the catalogue on disk as it is.
    if (completeMovesAheadOfCatalogue() || foldersChanged) {
        catalogueDirty = true;
        writeBatchNow();
    }
}

std::vector<std::string> CloudActionQueue::queuedUploadPaths()
{
    loadQueue();
    std::vector<std::string> paths;
    for (const auto& value : *koofrQueue)
        if (const auto* record = value.dictionary(); record && integerField(*record, "action") == kUpload)
            paths.push_back(kit::lowercased(textField(*record, "filePath")));
    return paths;
}

kit::Value::Array::iterator CloudActionQueue::queuedUploadAt(const std::string& filePath, UploadSought sought)
{
    loadQueue();
    return std::find_if(koofrQueue->begin(), koofrQueue->end(), [&](const kit::Value& value) {
        const auto* record = value.dictionary();
        if (!record || integerField(*record, "action") != kUpload || textField(*record, "filePath") != filePath)
            return false;
        switch (sought) {
        case UploadSought::plain:
            return !record->contains("replace");
        case UploadSought::waiting:
            return !isRunning(*record);
        }
        return false;
    });
}

bool CloudActionQueue::isRunning(const Record& record) const
{
    return std::find(running.begin(), running.end(), record) != running.end();
}

std::string CloudActionQueue::versionReplacedAt(const std::string& filePath)
{
    loadQueue();
    // The upload names its document by the path it had when queued: one renamed since is at
    // `filePath` only through the renames queued after it.
    for (auto upload = koofrQueue->cbegin(); upload != koofrQueue->cend(); ++upload)
        if (const auto* record = upload->dictionary(); record && integerField(*record, "action") == kUpload
            && record->contains("replace") && presentPathOfQueuedUpload(upload) == filePath)
            return textField(*record, "koofrHash");
    return {};
}

void CloudActionQueue::dropWaitingUploads(const std::string& filePath)
{
    auto upload = queuedUploadAt(filePath, UploadSought::waiting);
    if (upload == koofrQueue->end())
        return;
    while (upload != koofrQueue->end()) {
        koofrQueue->erase(upload);
        upload = queuedUploadAt(filePath, UploadSought::waiting);
    }
    storeQueue();
}

void CloudActionQueue::keepLeftAside(const Record& record)
{
    auto left = kit::UserDefaults::standard()->arrayForKey(kLeftAsideKey).value_or(kit::Value::Array {});
    left.emplace_back(record);
    owner.storeUserList(kLeftAsideKey, kLeftAsideUserKey, left);
}

void CloudActionQueue::retryRemovalsLeftAside()
{
    const auto left = kit::UserDefaults::standard()->arrayForKey(kLeftAsideKey);
    if (!left || left->empty())
        return;
    for (const auto& value : *left)
        if (const auto* record = value.dictionary())
            addKoofrActionToQueue(*record, kDeleteFolder);
    // The records are stored before the note goes, both written by the same later saves: a process
    // end at any point leaves one of them on disk.
    writeBatchNow();
    owner.storeUserList(kLeftAsideKey, kLeftAsideUserKey, {});
}

bool CloudActionQueue::isFromEarlierRun(const Record& record) const
{
    return std::find(earlierRun.begin(), earlierRun.end(), kit::Value(record)) != earlierRun.end();
}

std::optional<std::string> CloudActionQueue::presentPathOfUpload(const Record& upload)
{
    loadQueue();
    const auto at = std::find(koofrQueue->cbegin(), koofrQueue->cend(), kit::Value(upload));
    return at == koofrQueue->cend() ? textField(upload, "filePath") : presentPathOfQueuedUpload(at);
}

std::optional<std::string> CloudActionQueue::presentPathOfQueuedUpload(kit::Value::Array::const_iterator upload) const
{
    std::string path = textField(*upload->dictionary(), "filePath");
    for (auto later = std::next(upload); later != koofrQueue->cend(); ++later) {
        const auto* record = later->dictionary();
        const auto action = record ? integerField(*record, "action") : -1;
        if (action == kRenameFile && textField(*record, "oldFilePath") == path)
            path = textField(*record, "newFilePath");
        else if (action == kRenameFile && textField(*record, "newFilePath") == path)
            return std::nullopt;
        else if (record)
            path = pathAfterFolderChange(*record, std::move(path));
    }
    return path;
}

void CloudActionQueue::dropForAnotherAccount(const std::string& previousUser)
{
    loadQueue();
    // Kept while they are still queued: an upload's document is found through the records after it.
    const kit::Value::Array records = *koofrQueue;
    addToSetAside(records,
        [&](const Record& record, kit::Value::Array& setAside) { keepForAccount(record, previousUser, setAside); });
    koofrQueue->clear();
    owner.storeUserList(kQueueKey, kQueueUserKey, *koofrQueue);
}

void CloudActionQueue::keepForAccount(
    const Record& record, const std::string& previousUser, kit::Value::Array& setAside)
{
    switch (integerField(record, "action")) {
    case kUpload:
        keepUploadForAccount(record, previousUser);
        return;
    case kRenameFile:
        setAsideFor(previousUser, withDocumentKeys(record), setAside);
        return;
    case kDeleteFile:
    case kRenameFolder:
    case kDeleteFolder:
    case kMoveFolder:
        setAsideFor(previousUser, record, setAside);
        return;
    default:
        return; // the account's next pass finds them again
    }
}

void CloudActionQueue::setAsideFor(const std::string& user, Record record, kit::Value::Array& setAside)
{
    if (user.empty())
        return; // no account's return would take it back
    record["userID"] = user;
    setAside.emplace_back(std::move(record));
}

CloudActionQueue::Record CloudActionQueue::withDocumentKeys(Record rename) const
{
    if (const auto keys = owner.store().getXMLTree().getDocumentKeysAtPath(textField(rename, "newFilePath"))) {
        rename["fileKey"] = std::int64_t(keys->fileKey);
        rename["folderKey"] = std::int64_t(keys->folderKey);
    }
    return rename;
}

std::vector<CloudActionQueue::Record> CloudActionQueue::toPresentPlace(Record rename) const
{
    if (!rename.contains("fileKey"))
        return { rename }; // its document was not in the catalogue when set aside
    const int fileKey = static_cast<int>(integerField(rename, "fileKey"));
    const int folderKey = static_cast<int>(integerField(rename, "folderKey"));
    rename.erase("fileKey");
    rename.erase("folderKey");
    const auto& xml = owner.store().getXMLTree();
    const auto* file = xml.getFileByKey(fileKey, folderKey);
    const auto path = file ? xml.getFullPath(folderKey, file->attribute("file")) : std::nullopt;
    if (!path)
        return { rename }; // gone since: the cloud's copy keeps the name this device gave it last
    const std::string from = textField(rename, "oldFilePath");
    const std::string named = withLastComponent(from, kit::lastPathComponent(*path));
    std::vector<Record> steps;
    const auto step = [&](const std::string& stepFrom, const std::string& stepTo) {
        if (stepFrom == stepTo)
            return;
        Record record = rename;
        record["oldFilePath"] = stepFrom;
        record["newFilePath"] = stepTo;
        steps.push_back(std::move(record));
    };
    step(from, named);
    step(named, *path);
    return steps;
}

void CloudActionQueue::followMovedDocument(int fileKey, int folderKey, int newKey, int newFolderKey)
{
    uploadMovedFrom(fileKey, folderKey, newKey, newFolderKey);
    auto setAside = storedSetAside();
    bool followed = false;
    for (auto& value : setAside) {
        auto* record = value.dictionary();
        if (!record || integerField(*record, "action") != kRenameFile || !record->contains("fileKey")
            || integerField(*record, "fileKey") != fileKey || integerField(*record, "folderKey") != folderKey)
            continue;
        (*record)["fileKey"] = std::int64_t(newKey);
        (*record)["folderKey"] = std::int64_t(newFolderKey);
        followed = true;
    }
    if (followed)
        kit::UserDefaults::standard()->setObject(kSetAsideKey, setAside);
}

void CloudActionQueue::uploadMovedFrom(int fileKey, int folderKey, int newKey, int newFolderKey)
{
    const auto& tree = owner.store().getXMLTree();
    const auto* left = tree.getFileByKey(fileKey, folderKey);
    const auto oldPath = left ? tree.getFullPath(folderKey, left->attribute("file")) : std::nullopt;
    const auto file = owner.store().paths().getFileFromXMLWithKey(newKey, newFolderKey);
    const auto path = file ? tree.getFullPath(newFolderKey, file->filePath) : std::nullopt;
    if (!path || !oldPath)
        return;
    const auto upload = queuedUploadAt(*path, UploadSought::plain);
    // One on its way is past a start's reading; its copy among the running ones must stay equal.
    if (upload == koofrQueue->end() || isRunning(*upload->dictionary()))
        return;
    auto& named = *upload->dictionary();
    nameMovedFrom(named, fileKey, folderKey);
    nameWhereItsMovesBegan(named, *oldPath);
    queuedSinceAhead = true;
    storeQueue();
}

void CloudActionQueue::setAsideDeleteFile(
    const std::string& user, const std::string& filePath, const std::string& koofrHash)
{
    const Record remove { { "action", std::int64_t(kDeleteFile) }, { "filePath", filePath },
        { "koofrHash", koofrHash } };
    addToSetAside({ kit::Value(remove) },
        [&](const Record& record, kit::Value::Array& setAside) { setAsideFor(user, record, setAside); });
}

std::set<std::string> CloudActionQueue::setAsideFolderDelete(
    int parentKey, const std::string& folderName, const std::map<std::string, std::string>& documents)
{
    const auto parent = folderPath(parentKey);
    if (!parent)
        return {};
    const std::string prefix = *parent + "/" + folderName + "/";
    auto setAside = storedSetAside();
    std::map<std::string, std::map<std::string, std::string>> knownBy; // account: path inside, version
    const auto gathered = std::erase_if(setAside, [&](const kit::Value& value) {
        const auto* record = value.dictionary();
        const std::string path = record ? textField(*record, "filePath") : std::string();
        if (!record || integerField(*record, "action") != kDeleteFile || !path.starts_with(prefix)
            || !documents.contains(path.substr(prefix.size())))
            return false;
        knownBy[textField(*record, "userID")][path.substr(prefix.size())] = textField(*record, "koofrHash");
        return true;
    });
    if (gathered == 0)
        return {};
    std::set<std::string> accounts;
    for (auto& [user, known] : knownBy) {
        // The folder's other documents are guarded by the versions their entries name: content
        // hashes, the same in every cloud, so the ones that account saw unless a change came since.
        kit::Value::Array guarded;
        for (const auto& [path, hash] : documents)
            if (const auto named = known.find(path); named != known.end() || !hash.empty())
                guarded.emplace_back(kit::Value::Dictionary {
                    { "path", path }, { "koofrHash", named != known.end() ? named->second : hash } });
        Record remove = folderDelete(parentKey, folderName, std::move(guarded));
        remove["action"] = std::int64_t(kDeleteFolder);
        setAsideFor(user, std::move(remove), setAside);
        accounts.insert(user);
    }
    kit::UserDefaults::standard()->setObject(kSetAsideKey, setAside);
    return accounts;
}

kit::Value::Array CloudActionQueue::storedSetAside()
{
    return kit::UserDefaults::standard()->arrayForKey(kSetAsideKey).value_or(kit::Value::Array {});
}

void CloudActionQueue::addToSetAside(const kit::Value::Array& records, const SetAside& keep)
{
    auto setAside = storedSetAside();
    for (const auto& value : records)
        if (const auto* record = value.dictionary())
            keep(*record, setAside);
    kit::UserDefaults::standard()->setObject(kSetAsideKey, setAside);
}

void CloudActionQueue::setAsideRemovalsLeftAside(const std::string& previousUser)
{
    addToSetAside(kit::UserDefaults::standard()->arrayForKey(kLeftAsideKey).value_or(kit::Value::Array {}),
        [&](const Record& record, kit::Value::Array& setAside) { setAsideFor(previousUser, record, setAside); });
    owner.storeUserList(kLeftAsideKey, kLeftAsideUserKey, {});
}

void CloudActionQueue::keepUploadForAccount(const Record& record, const std::string& previousUser)
{
    // Its document may have been renamed since, and another renamed into the place it left.
    const auto path = presentPathOfUpload(record);
    if (const auto keys = path ? owner.store().getXMLTree().getDocumentKeysAtPath(*path) : std::nullopt)
        keepUploadOf(record, *keys, previousUser);
}

void CloudActionQueue::keepUploadOf(
    const Record& record, const CatalogueTree::DocumentKeys& document, const std::string& previousUser)
{
    const auto [fileKey, folderKey] = document;
    if (!record.contains("replace")) {
        // Another account's session may send it to its own cloud and take its entry in step there.
        owner.conflicts.rememberNewDocument(fileKey, folderKey);
        return;
    }
    owner.conflicts.markUnsent(fileKey, folderKey, textField(record, "koofrHash"));
    // One that may have started may have left its new content in that account's cloud.
    if (isFromEarlierRun(record))
        owner.transfers.setAsideCopyOf(record, fileKey, folderKey, previousUser);
}

void CloudActionQueue::takeBackSetAside(const std::string& user)
{
    if (user.empty())
        return;
    auto setAside = storedSetAside();
    const auto users = std::stable_partition(setAside.begin(), setAside.end(), [&](const kit::Value& value) {
        const auto* record = value.dictionary();
        return !record || textField(*record, "userID") != user;
    });
    if (users == setAside.end())
        return;
    for (auto taken = users; taken != setAside.end(); ++taken) {
        Record queued = *taken->dictionary();
        queued.erase("userID");
        const auto action = static_cast<int>(integerField(queued, "action"));
        if (action != kRenameFile)
            addKoofrActionToQueue(std::move(queued), action);
        else
            for (auto& step : toPresentPlace(std::move(queued)))
                addKoofrActionToQueue(std::move(step), action);
    }
    setAside.erase(users, setAside.end());
    writeBatchNow();
    kit::UserDefaults::standard()->setObject(kSetAsideKey, setAside);
    owner.settingsWriter.save(kit::UserDefaults::standard());
}

void CloudActionQueue::clientGone()
{
    for (const auto& record : running)
        earlierRun.emplace_back(record);
    running.clear();
    koofrActionExecuting = false;
    writeBatchNow();
    endBackgroundTask();
}

void CloudActionQueue::storeQueue()
{
    queueChanged = true;
}

void CloudActionQueue::catalogueChanged()
{
    catalogueDirty = true;
    scheduleBatch();
}

void CloudActionQueue::scheduleBatch()
{
    if (batchPending || (!catalogueDirty && !queueChanged))
        return;
    batchPending = true;
    batch = kit::dispatchAfter(kBatchSeconds, [this] { writeBatch(); });
}

std::optional<CloudActionQueue::Snapshot> CloudActionQueue::takeBatch()
{
    batch.cancel();
    batchPending = false;
    std::optional<Snapshot> records;
    if (queueChanged && koofrQueue) {
        queueChanged = false;
        records = Snapshot { ++snapshotsTaken, *koofrQueue };
    }
    return records;
}

void CloudActionQueue::storeSnapshot(const Snapshot& records)
{
    // A snapshot whose catalogue landed after a newer one was stored is stale.
    if (records.number <= snapshotStored)
        return;
    snapshotStored = records.number;
    owner.storeUserList(kQueueKey, kQueueUserKey, records.queue);
}

kit::Expected<void> CloudActionQueue::catalogueWillBeWritten()
{
    const auto stored = storeAheadOfCatalogue();
    if (!stored)
        return kit::Unexpected(stored.error());
    if (*stored)
        scheduleBatch();
    return {};
}

kit::Expected<void> CloudActionQueue::recordsCanBeStored(std::span<const Record> coming)
{
    if (!kit::UserDefaults::standard()->boolForKey(CloudSynchroniser::kLoginKey))
        return {};
    // The records as they are go to disk now, and show whether the disk takes the settings: the
    // save writes them even when nothing else changed.
    loadQueue();
    addRecordsAhead(coming);
    storedForTheChange.insert(storedForTheChange.end(), coming.begin(), coming.end());
    diskChanging = true;
    return owner.settingsWriter.saveNow(kit::UserDefaults::standard());
}

void CloudActionQueue::diskChangeEnded()
{
    diskChanging = false;
    takeBackRecordsNeverQueued();
    scheduleBatch();
}

void CloudActionQueue::takeBackRecordsNeverQueued()
{
    const auto stored = std::exchange(storedForTheChange, {});
    if (stored.empty() || !koofrQueue)
        return;
    // A change that failed once its records were stored (the disk refusing to move a directory)
    // queued none of them: left on disk, the next start would send a change never made.
    auto ahead = kit::UserDefaults::standard()->arrayForKey(kQueueKey).value_or(kit::Value::Array {});
    bool takenBack = false;
    for (const auto& record : stored) {
        const kit::Value value(record);
        if (std::find(koofrQueue->begin(), koofrQueue->end(), value) != koofrQueue->end())
            continue;
        if (const auto found = std::find(ahead.begin(), ahead.end(), value); found != ahead.end()) {
            ahead.erase(found);
            takenBack = true;
        }
    }
    if (takenBack)
        storeSnapshot({ ++snapshotsTaken, std::move(ahead) });
}

kit::Expected<bool> CloudActionQueue::storeAheadOfCatalogue()
{
    const bool records = queuedSinceAhead && koofrQueue;
    // A failed save may have left out more than records: a version kept for a hand-back, whose
    // entry without it must not reach the disk first.
    if (!records && !owner.settingsWriter.owesSave())
        return false;
    if (records) {
        queuedSinceAhead = false;
        addRecordsAhead();
    }
    if (auto saved = owner.settingsWriter.saveNow(kit::UserDefaults::standard()); !saved) {
        if (records)
            queuedSinceAhead = true; // not on disk: the next write of the catalogue stores them again
        return kit::Unexpected(saved.error());
    }
    return true;
}

void CloudActionQueue::addRecordsAhead(std::span<const Record> coming)
{
    // The records on disk stay: one that completed since may have its result only in the catalogue
    // as it is in memory, and runs again if the process ends before that catalogue is written.
    auto ahead = kit::UserDefaults::standard()->arrayForKey(kQueueKey).value_or(kit::Value::Array {});
    const std::size_t stored = ahead.size();
    std::vector<bool> matched(stored, false);
    // Both lists keep the queue's order: each search goes on from the last match, round once.
    std::size_t from = 0;
    for (const auto& record : *koofrQueue) {
        bool found = false;
        for (std::size_t step = 0; step < stored && !found; ++step) {
            const std::size_t index = (from + step) % stored;
            found = !matched[index] && ahead[index] == record;
            if (found) {
                matched[index] = true;
                from = index + 1;
            }
        }
        if (!found)
            ahead.push_back(record);
    }
    // Queued later in memory as they are here: the batch that stores the queue puts them in its order.
    // One equal to a record still queued is another change all the same (a folder renamed there,
    // back, and there again): only a stored record the queue no longer holds stands for it.
    for (const auto& record : coming) {
        std::size_t index = 0;
        while (index < stored && (matched[index] || ahead[index] != record))
            ++index;
        if (index < stored)
            matched[index] = true;
        else
            ahead.emplace_back(record);
    }
    storeSnapshot({ ++snapshotsTaken, std::move(ahead) });
    queueChanged = true;
}

void CloudActionQueue::writeBatch()
{
    if (diskChanging) {
        batch.cancel();
        batchPending = false; // scheduled again as the change ends
        return;
    }
    // Stored ahead before the batch is taken, so that the batch's own records are not stale. A
    // failure is met again by the catalogue's write, which it holds back.
    if (catalogueDirty)
        static_cast<void>(storeAheadOfCatalogue());
    auto records = takeBatch();
    if (!catalogueDirty) {
        if (records)
            storeSnapshot(*records);
        return;
    }
    catalogueDirty = false;
    // The catalogue goes first: a stored queue never forgets a record whose result is not kept.
    // A failure is logged by the catalogue; the queue is stored all the same.
    ++batchesWriting;
    owner.store().getXMLTree().writeXmlFileLater(
        [this, alive = std::weak_ptr(lifetime), records = std::move(records)](const kit::Expected<void>& written) {
            if (!alive.lock())
                return; // the queue wrote everything as it went
            --batchesWriting;
            if (!written)
                catalogueNotWritten(records.has_value());
            else if (records)
                storeSnapshot(*records);
        });
}

void CloudActionQueue::writeBatchNow()
{
    // A batch still on its way is overtaken: its catalogue and records are written again, now.
    if (batchesWriting > 0)
        catalogueDirty = queueChanged = true;
    if (catalogueDirty)
        static_cast<void>(storeAheadOfCatalogue()); // as in `writeBatch`
    const auto records = takeBatch();
    if (catalogueDirty) {
        catalogueDirty = false;
        if (!owner.store().writeXmlFile()) { // a failure is logged there
            catalogueNotWritten(records.has_value());
            return;
        }
    }
    if (records)
        storeSnapshot(*records);
}

void CloudActionQueue::catalogueNotWritten(bool recordsTaken)
{
    catalogueDirty = true;
    queueChanged = queueChanged || recordsTaken;
}

void CloudActionQueue::addKoofrActionToQueue(Record record, int action)
{
    if (!kit::UserDefaults::standard()->boolForKey(CloudSynchroniser::kLoginKey))
        return;
    loadQueue();
    const bool checked = action == kUpload || action == kDownload || action == kSynchFolder;
    const bool duplicate
        = checked && !record.contains("ignoreDuplicateCheck") && isKoofrActionAlreadyInQueue(record, action);
    if (!duplicate) {
        record["action"] = std::int64_t(action);
        koofrQueue->emplace_back(std::move(record));
        queuedSinceStored = queuedSinceAhead = true;
        storeQueue();
    }
    // Even a dropped duplicate tries the queue: after a restart the stored records wait for an
    // add, and the first ones a pass makes are often the very records stored before.
    executeKoofrAction();
}

bool CloudActionQueue::settingsWritten()
{
    return !owner.settingsWriter.owesSave() || owner.settingsWriter.saveNow(kit::UserDefaults::standard());
}

bool CloudActionQueue::isKoofrActionAlreadyInQueue(const Record& record, int action)
{
    loadQueue();
    auto& queued = *koofrQueue;
    for (auto it = queued.begin(); it != queued.end(); ++it) {
        const auto* other = it->dictionary();
        if (!other || integerField(*other, "action") != action)
            continue;
        switch (action) {
        case kUpload:
            // A replacing upload and a plain one of the same path are different work.
            if (textField(*other, "filePath") == textField(record, "filePath")
                && other->contains("replace") == record.contains("replace")) {
                std::rotate(it, it + 1, queued.end());
                return true;
            }
            break;
        case kDownload:
            if (integerField(*other, "folderKey") == integerField(record, "folderKey")
                && textField(*other, "koofrFileName") == textField(record, "koofrFileName"))
                return true;
            break;
        case kSynchFolder:
            if (integerField(*other, "folderKey") == integerField(record, "folderKey")
                && cloud::boolField(*other, "recursive") == cloud::boolField(record, "recursive"))
                return true;
            break;
        default:
            return false;
        }
    }
    return false;
}

void CloudActionQueue::executeKoofrAction()
{
    if (starting)
        return; // the loop below goes on once the record that ended at once returns
    if (owner.internetReachable && owner.koofrManager && owner.koofrLogin && koofrQueue && settingsWritten()) {
        starting = true;
        // A change held back for the settings stops the starts: what follows it waits as well.
        while (static_cast<int>(running.size()) < maxRunning && !owner.settingsWriter.owesSave()) {
            const auto record = nextStartable();
            if (!record)
                break;
            running.push_back(*record);
            koofrActionExecuting = true;
            if (bgKoofrTask == kit::kInvalidBackgroundTask)
                bgKoofrTask = kit::Application::shared().beginBackgroundTask([this] { endBackgroundTask(); });
            run(*record);
        }
        starting = false;
    }
    koofrActionExecuting = !running.empty();
    if (koofrActionExecuting) {
        scheduleBatch();
        return;
    }
    writeBatch();
    if (!koofrQueue || koofrQueue->empty())
        endBackgroundTask();
}

std::optional<CloudActionQueue::Record> CloudActionQueue::nextStartable()
{
    std::vector<std::string> taken;
    for (const auto& record : running) {
        const auto paths = itemPaths(record);
        taken.insert(taken.end(), paths.begin(), paths.end());
    }
    auto started = running; // each matches one queued record
    auto& queued = *koofrQueue;
    for (std::size_t index = 0; index < queued.size() && index < kLookAhead;) {
        const auto* record = queued[index].dictionary();
        if (!record) {
            // Not a record at all (a damaged settings file): it cannot be run nor completed by equality.
            kit::logWarning("A stored cloud action that is no record dropped");
            queued.erase(queued.begin() + static_cast<std::ptrdiff_t>(index));
            storeQueue();
            continue;
        }
        const auto paths = itemPaths(*record);
        if (const auto found = std::find(started.begin(), started.end(), *record); found != started.end())
            started.erase(found);
        else if (!overlapsAny(paths, taken))
            return *record;
        // Whatever waits behind an older record of its item waits for that one.
        taken.insert(taken.end(), paths.begin(), paths.end());
        ++index;
    }
    return std::nullopt;
}

std::vector<std::string> CloudActionQueue::itemPaths(const Record& record) const
{
    const auto under = [&](const char* keyField, const std::string& name) {
        const auto folder = folderPath(static_cast<int>(integerField(record, keyField)));
        return folder ? *folder + "/" + name : std::string();
    };
    std::vector<std::string> paths;
    switch (integerField(record, "action")) {
    case kUpload:
    case kDeleteFile:
        paths = { textField(record, "filePath") };
        break;
    case kDownload:
        paths = { under("folderKey", textField(record, "koofrFileName")) };
        break;
    case kRenameFile:
        paths = { textField(record, "oldFilePath"), textField(record, "newFilePath") };
        break;
    case kCreateFolder:
        paths = { textField(record, "folderPath") };
        break;
    case kRenameFolder:
    case kMoveFolder:
        paths = { textField(record, "oldFolderPath"), textField(record, "newFolderPath") };
        break;
    case kDeleteFolder:
        paths = { under("folderKey", textField(record, "folderName")) };
        break;
    case kSynchFolder: {
        // The catalogue's top (key 0) holds every item.
        const int key = static_cast<int>(integerField(record, "folderKey"));
        paths = { key == 0 ? std::string() : folderPath(key).value_or("") };
        break;
    }
    default:
        paths = { std::string() };
    }
    // Cloud names match without regard to letter case.
    for (auto& path : paths)
        path = kit::lowercased(path);
    return paths;
}

void CloudActionQueue::run(const Record& record)
{
    const auto action = integerField(record, "action");
    switch (action) {
    case kUpload:
        owner.transfers.uploadFileToKoofr(textField(record, "filePath"), record);
        return;
    case kDownload:
        owner.transfers.downloadFileFromKoofr(textField(record, "koofrFileName"),
            static_cast<int>(integerField(record, "fileKey")), static_cast<int>(integerField(record, "folderKey")),
            record);
        return;
    case kSynchFolder:
        owner.comparison.syncFolderWithKoofr(
            static_cast<int>(integerField(record, "folderKey")), cloud::boolField(record, "recursive"));
        koofrActionComplete(record);
        return;
    default:
        if (action >= kDeleteFile && action <= kMoveFolder) {
            runCloudChange(record, static_cast<int>(action));
            return;
        }
        // Never written by this system: dropped, so it cannot hold up the records behind it.
        kit::logWarning("Unknown cloud action " + std::to_string(action) + " dropped");
        koofrActionComplete(record);
    }
}

void CloudActionQueue::runCloudChange(const Record& record, int action)
{
    const auto& client = owner.koofrManager;
    const CloudChange lines = kCloudChanges[action - kDeleteFile];
    const auto done = [this, record, lines] {
        kit::logDebug(lines.ok);
        koofrActionComplete(record);
    };
    const auto failed = [this, record, lines](const std::optional<kit::Error>&) {
        kit::logDebug(lines.fail);
        koofrActionComplete(record);
    };
    const auto answered = [done](const std::optional<KoofrManager::Bytes>&) { done(); };
    const std::string from = textField(record, action == kRenameFile ? "oldFilePath" : "oldFolderPath");
    const std::string to = textField(record, action == kRenameFile ? "newFilePath" : "newFolderPath");
    Record ownChange;
    switch (action) {
    case kDeleteFile: {
        const std::string path = textField(record, "filePath");
        const std::string hash = textField(record, "koofrHash");
        if (hash.empty()) {
            // Stored by an older run without the version this device saw: whatever the cloud holds
            // under that name may be another device's, so it stays (and comes down again).
            kit::logDebug(lines.fail);
            koofrActionComplete(record);
            return;
        }
        if (const auto named = documentOfStaleDelete(record)) {
            dropStaleDelete(record, *named);
            return;
        }
        // A document moved here goes as this delete and an upload: the delete must not reach the
        // cloud while the catalogue on disk still holds the document where it was. So must a
        // folder's move below.
        if (!storedBeforeSending(record, record))
            return;
        client->deleteItem(path, hash, answered, failed);
        ownChange = { { "action", "Delete" }, { "path", path } };
        break;
    }
    case kRenameFile:
    case kRenameFolder:
        // A process end must not leave the catalogue on disk with the old name the cloud no
        // longer holds.
        if (!storedBeforeSending(record, record))
            return;
        if (kit::deletingLastPathComponent(from) != kit::deletingLastPathComponent(to)) {
            // A rename kept for its account's return, whose document moved meanwhile.
            client->moveItem(from, to, done, failed);
            ownChange = { { "action", "Move" }, { "fromPath", from }, { "toPath", to } };
            break;
        }
        client->renameItem(from, kit::lastPathComponent(to), answered, failed);
        ownChange = { { "action", "Rename" }, { "fromPath", from }, { "toPath", to } };
        break;
    case kCreateFolder:
        client->createFolder(textField(record, "folderPath"), answered, failed);
        break;
    case kDeleteFolder: {
        // The parent's path as it is now: the folder may have moved since the delete was queued.
        const auto parent = folderPath(static_cast<int>(integerField(record, "folderKey")));
        if (!parent) {
            kit::logDebug(lines.fail);
            koofrActionComplete(record);
            return;
        }
        // A record stored by an older run names no documents (the folder then goes only empty).
        const auto aside = storedBeforeRenameAside(record);
        if (!aside)
            return;
        const Record& stored = *aside;
        const auto* known = stored.contains("knownFiles") ? stored.at("knownFiles").array() : nullptr;
        CloudFolderRemoval::run(owner, *parent + "/" + textField(stored, "folderName"), textField(stored, "asideName"),
            known ? *known : kit::Value::Array {}, [this, stored, lines](CloudFolderRemoval::Outcome outcome) {
                if (outcome == CloudFolderRemoval::Outcome::leftAside)
                    keepLeftAside(stored);
                kit::logDebug(outcome == CloudFolderRemoval::Outcome::done ? lines.ok : lines.fail);
                koofrActionComplete(stored);
            });
        return;
    }
    case kMoveFolder:
        if (!storedBeforeSending(record, record))
            return;
        client->moveItem(from, to, done, failed);
        ownChange = { { "action", "Move" }, { "fromPath", from }, { "toPath", to } };
        break;
    default:
        break;
    }
    if (!ownChange.empty())
        owner.recordOwnChange(std::move(ownChange));
}

std::optional<CloudActionQueue::Record> CloudActionQueue::storedBeforeRenameAside(const Record& record)
{
    Record named = record;
    // A record stored by an older run names no aside name.
    if (!CloudFolderRemoval::isAsideName(textField(record, "asideName")))
        named["asideName"] = CloudFolderRemoval::asideName(textField(record, "folderName"));
    return storedBeforeSending(record, std::move(named));
}

std::optional<CloudActionQueue::Record> CloudActionQueue::storedBeforeSending(const Record& record, Record changed)
{
    // Every record queued before the last such write is on disk with the catalogue after its local
    // change: the records queued together, a bulk delete's, go out after one write.
    if (changed == record && !queuedSinceStored)
        return changed;
    // The catalogue goes first, as it is now: the local change the record stands for is in it.
    catalogueDirty = true;
    changed = koofrActionChanged(record, std::move(changed));
    if (auto saved = owner.settingsWriter.saveNow(kit::UserDefaults::standard()); !saved) {
        // Not sent: it waits in the queue until the settings can be written, as for the network.
        kit::logWarning("Cloud: a change waits for the settings to be written: " + saved.error().message);
        if (const auto found = std::find(running.begin(), running.end(), changed); found != running.end())
            running.erase(found);
        return std::nullopt;
    }
    queuedSinceStored = false;
    return changed;
}

void CloudActionQueue::koofrActionComplete(const Record& record)
{
    loadQueue();
    auto& queued = *koofrQueue;
    if (const auto found = std::find(queued.begin(), queued.end(), kit::Value(record)); found != queued.end())
        queued.erase(found);
    if (const auto found = std::find(running.begin(), running.end(), record); found != running.end())
        running.erase(found);
    startNext();
}

void CloudActionQueue::startNext()
{
    storeQueue();
    executeKoofrAction();
}

CloudActionQueue::Record CloudActionQueue::koofrActionChanged(const Record& record, Record changed)
{
    loadQueue();
    if (const auto found = std::find(running.begin(), running.end(), record); found != running.end())
        *found = changed;
    const auto found = std::find(koofrQueue->begin(), koofrQueue->end(), kit::Value(record));
    if (found != koofrQueue->end()) {
        *found = changed;
        storeQueue();
        writeBatchNow();
    }
    return changed;
}

void CloudActionQueue::endBackgroundTask()
{
    if (bgKoofrTask == kit::kInvalidBackgroundTask)
        return;
    kit::Application::shared().endBackgroundTask(bgKoofrTask);
    bgKoofrTask = kit::kInvalidBackgroundTask;
}
