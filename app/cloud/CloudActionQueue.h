#pragma once

#include "app/library/CatalogueTree.h"
#include "app/library/PlannedMove.h"

#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Error.h"
#include "kit/foundation/Value.h"
#include "kit/ui/Application.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

class CloudSynchroniser;

// The synchroniser's persistent queue of cloud actions. Every local change the cloud must learn
// of, and every transfer or folder comparison a synchronisation decides on, becomes one record
// (a dictionary with its code under "action") appended to `koofrQueue`; the list is kept whole in
// the settings under "koofrQueue", beside the id of the cloud user it belongs to, so records
// survive a restart. While the network is reachable and the account is signed in, up to
// `maxRunning` records run at once, oldest first, but a record never starts while an older record
// (running or waiting) touches the same item, an item inside it or a folder holding it: the records
// of one item keep their order, and an upload never overlaps the deletion or move of its document
// or folder. Every outcome completes its record and starts the next, so a failure never stalls the
// queue. The synchroniser's catalogue changes and the queue's own changes are written together as
// one batch, catalogue first: at once when nothing runs any more, else at most `kBatchSeconds`
// later, the catalogue on its own queue and the records as they were when the batch was taken
// once it landed; a replacing upload's step, a hand-back's upload, and a batch still due when the
// queue goes, are written at once, and before a delete, rename or move goes out the catalogue and
// its record are on disk (a folder delete's record with its aside name). Whoever writes the
// catalogue, the records queued since the last such write are on disk before it: a process end at
// any point leaves a local change (a delete, a rename, a move) out of the catalogue on disk or its
// record among the stored ones. A delete stored by an earlier run whose document (by its key) the
// catalogue still holds, as the version the delete guards, is such a record gone ahead of its catalogue: it
// goes nowhere, and a document whose file left with that change comes down again. But when the
// stored records are read, before any of them runs or is set aside for another account, the
// catalogue is brought to what the disk and those records say: where a record's old place names a
// document whose file is gone and its new place holds a file no entry names (an upload with the
// delete of the entry it names as moved from, whatever file took the old place since, or, stored
// without it, a delete of that version, of the same content or name; or a rename), the entry follows
// its file there, and the records go as the change's would have. So does a folder's entry follow its
// directory to the place a rename or move stored by that run names, and a folder deleted by it
// whose directory is gone leaves the catalogue before its delete goes; a rename or move stored
// before its directory was to move, which never moved, goes without a request. A folder's cut is
// stored as the move it amounts to: once its original went, the entry follows its copy; before, the
// copy goes, and so does the record.
// While records run, a grant of background time is held. The executor records the cloud changes it requests
// (`CloudSynchroniser::ignoreActivities`) so the activity feed does not echo them back.
// Thread: main.
class CloudActionQueue final {
public:
    using Record = kit::Value::Dictionary;

    enum Action : int {
        kUpload = 0,
        kDownload = 1,
        kDeleteFile = 2,
        kRenameFile = 3,
        kCreateFolder = 4,
        kRenameFolder = 5,
        kDeleteFolder = 6,
        kMoveFolder = 7,
        kSynchFolder = 8,
    };

    static constexpr const char* kQueueKey = "koofrQueue";
    static constexpr const char* kQueueUserKey = "koofrQueueUserID";
    // The folder deletes that left their folder under its aside name (see `CloudFolderRemoval`),
    // kept with the settings until the next pass runs them again.
    static constexpr const char* kLeftAsideKey = "koofrRemovalsLeftAside";
    static constexpr const char* kLeftAsideUserKey = "koofrRemovalsLeftAsideUserID";
    // The cloud changes queued for accounts signed out since another signed in, each beside its
    // account's id under "userID", kept for that account's return.
    static constexpr const char* kSetAsideKey = "koofrQueueOfOtherAccounts";
    // As many transfers as the service serves side by side without slowing each.
    static constexpr int kDefaultMaxRunning = 4;
    static constexpr double kBatchSeconds = 0.5;

    explicit CloudActionQueue(CloudSynchroniser& owner);
    // Writes a batch still waiting and ends a grant still held: its expiry handler must not
    // outlive the queue.
    ~CloudActionQueue();
    CloudActionQueue(const CloudActionQueue&) = delete;
    CloudActionQueue& operator=(const CloudActionQueue&) = delete;

    // Adders: each builds one record from the catalogue as it is now. A document or folder the
    // catalogue lacks queues nothing.
    void koofrUploadFile(int fileKey, int folderKey, bool ignoreDuplicateActionCheck);
    // The new content of a document the cloud already holds, unless a transfer holds it and the
    // lock is respected: one replacing upload (the new content goes up beside the old copy, which
    // is then removed and replaced by it), so the cloud always keeps one complete copy.
    // The record keeps the content hash of the cloud copy to replace (under "koofrHash"): the
    // document's own, `replacedHash` when the document's was cleared with its edit, else the one a
    // failed upload of the change kept. The replacement happens only while the cloud still holds
    // that copy; with none known, only while the cloud holds no copy of that name.
    void koofrUpdateFile(
        int fileKey, const std::string& fileName, int folderKey, bool ignoreLock, const std::string& replacedHash = {});
    // `fileKey` 0: a new document.
    void koofrDownloadFile(const std::string& koofrFileName, int fileKey, int folderKey);
    // `koofrHash`: the cloud version this device last saw; the cloud's copy goes only while it is
    // still that version. `fileKey`: the document that left, kept with the record to tell it from
    // another of the same content that takes its place.
    void koofrDeleteFile(const std::string& fileName, const std::string& koofrHash, int fileKey, int folderKey);
    // Signed out, nothing is queued, and the uploads waiting for the document at its old place would
    // find nothing there at its account's return: they leave the queue as another account's sign-in
    // takes them, its change left unsent with the version it was made from, which the comparison
    // meets under the new name.
    void koofrRenameFile(int fileKey, int folderKey, const std::string& oldFileName);
    void koofrCreateFolder(int folderKey);
    void koofrRenameFolder(int folderKey, const std::string& oldFolderName);
    // `parentKey`: the folder the deleted one was in; its path is worked out when the record runs.
    // `knownFiles`: the documents this device knew in it (see `CloudFolderRemoval`); only those go.
    void koofrDeleteFolder(int parentKey, const std::string& folderName, kit::Value::Array knownFiles);
    void koofrMoveFolder(int folderKey, int originFolder, const std::string& oldFolderName);
    void koofrSynchFolder(int folderKey, bool recursive);

    // Appends the record with its code, unless the user is signed out ("loginToKoofr" off) or, for
    // uploads, downloads and folder synchronisation without "ignoreDuplicateCheck", an equal action
    // is queued already. Starts the head record when nothing runs, also after a dropped duplicate.
    void addKoofrActionToQueue(Record record, int action);
    // Uploads of one path, downloads of one cloud name into one folder and synchronisations of one
    // folder with one depth are duplicates; a queued duplicate upload moves to the end.
    bool isKoofrActionAlreadyInQueue(const Record& record, int action);
    // Starts the records that may start, oldest first, while fewer than `maxRunning` run and the
    // network, the client and the sign-in allow.
    void executeKoofrAction();
    // Removes the first record equal to `record` and starts the next; ends the grant after the last.
    void koofrActionComplete(const Record& record);
    // A running record that moved on a step (a replacing upload): the stored copy follows at once,
    // so a restart resumes from there. Answers the record as now queued.
    Record koofrActionChanged(const Record& record, Record changed);
    // The synchroniser changed the catalogue: it is written with the queue's next batch.
    void catalogueChanged();
    // The catalogue as it is now is about to be written, by whomever: when records were queued
    // since the last such store, the records on disk and those are stored and written before this
    // returns, and the queue as it is goes with the next batch. When the settings could not be
    // written the failure is answered, for the catalogue not to go ahead of its records; the next
    // write of the catalogue stores them again.
    [[nodiscard]] kit::Expected<void> catalogueWillBeWritten();
    // Whether records queued now could be stored: while an account is signed in (none is queued
    // otherwise) the records as they are are stored and the settings written, the failure answered.
    // `coming`: the records a change about to be made queues once made, stored with them now, so
    // that a process end once its disk part began leaves them for the next start to bring the
    // catalogue to (see `loadQueue`); one that never began leaves records that move nothing.
    // Until `diskChangeEnded`, no batch is written: the change is made in steps, and a batch between
    // them would store the records queued so far in place of those stored for the whole change.
    [[nodiscard]] kit::Expected<void> recordsCanBeStored(std::span<const Record> coming = {});
    // The change whose records were stored ahead by `recordsCanBeStored` ended: the records it queued
    // go with the next batch, and those it never queued leave the disk.
    void diskChangeEnded();
    // The records the move of a document queues once made: the upload of its new place naming the
    // entry it leaves (and where its moves began, see `uploadMovedFrom`), and, where `seen` is a
    // cloud version, the delete of its old place guarded by it.
    std::vector<Record> recordsOfMove(const PlannedMove& move, const std::string& seen);
    // The record the move or rename of a folder queues once made.
    std::vector<Record> recordsOfFolderMove(const PlannedFolderMove& folder) const;
    // Writes the batch due now: the catalogue, then the records, into the settings, their save on
    // its way (`CloudSettingsWriter::saveNow` ends it). A catalogue whose write is refused stays due
    // with the records, for the next write.
    void writeBatchNow();
    // The paths of the uploads queued or running, lower-cased: content the cloud has not seen yet.
    std::vector<std::string> queuedUploadPaths();
    // The cloud version that the replacing upload queued or running for the document at `filePath`
    // (see `presentPathOfUpload`) replaces: the version the document's unsent change was made from
    // once its hand-back left it to that record. Empty when none is queued.
    std::string versionReplacedAt(const std::string& filePath);
    // The uploads of `filePath` that have not started leave the queue: the document they were
    // for left that path.
    void dropWaitingUploads(const std::string& filePath);
    // Queues again the folder deletes that left their folder aside: until they ran to the end, what
    // another device put into the folder is out of sight of every comparison. Their records are
    // stored before the note of them goes.
    void retryRemovalsLeftAside();
    // Whether `record` was stored by an earlier run of the application: it may have been on its
    // way when that run ended, so a transfer resumes it with care for what already reached the cloud.
    bool isFromEarlierRun(const Record& record) const;
    // Where the document `upload` sends is in the catalogue now: its "filePath" read through the
    // renames and folder moves queued after it, which reach the cloud after it. None where the
    // document left the place it came to, which another document's rename took: what is there then
    // is that one's to send.
    std::optional<std::string> presentPathOfUpload(const Record& upload);
    // Another account signed in after `previousUser`: the records go. The changes their replacing
    // uploads carried stay unsent, made from the versions the records named, for that account's
    // return, and the copies of new content those that started may have left in its cloud are set
    // aside for it; the documents their plain uploads carried are kept as new to its cloud. The
    // deletes, renames and moves, which no comparison finds again, are set aside for it whole.
    void dropForAnotherAccount(const std::string& previousUser);
    // Another account signed in after `previousUser`: the folder deletes it left aside are set aside
    // for its return; until they ran to the end, what its other devices put into those folders is
    // out of sight there.
    void setAsideRemovalsLeftAside(const std::string& previousUser);
    // `user` signed in: the changes set aside for it are queued again, in their order, ahead of
    // the comparisons of its first pass. They are stored before they leave the set-aside list. A
    // document's rename acts on the document where and as it is now: it may have been renamed or
    // moved again while another account was signed in, which that account's cloud alone learnt.
    void takeBackSetAside(const std::string& user);
    // The document moved to another folder under a new key: the renames set aside for it follow it,
    // and its upload waiting in the queue names the entry it moved from (see `uploadMovedFrom`).
    void followMovedDocument(int fileKey, int folderKey, int newKey, int newFolderKey);
    // A document of `user`'s cloud, signed out, left `filePath` here: its delete, guarded by
    // `koofrHash`, the version of that cloud this device last saw, waits for that account's return.
    static void setAsideDeleteFile(const std::string& user, const std::string& filePath, const std::string& koofrHash);
    // The folder `folderName` of `parentKey` left the catalogue holding `documents` (paths inside it,
    // "Note.qlf", "Deep/Plan.qlf", each with the cloud version its entry names, or empty). The deletes
    // set aside for accounts signed out of those documents (their moves out of the folder, followed
    // for those clouds) become, for each account, one delete of the folder guarded by the versions
    // they named and, for the folder's other documents, by their entries' versions, as a folder
    // removed here goes: at its return the folder leaves its cloud with all it held of them, instead
    // of staying there to come down again. Answers those accounts.
    std::set<std::string> setAsideFolderDelete(
        int parentKey, const std::string& folderName, const std::map<std::string, std::string>& documents);
    // Signed out: the client went, and with it the answers the running records waited for. They
    // stay queued and stored for their account's return, and then run as records of an earlier run.
    void clientGone();
    // Reads the stored records, once, and brings the catalogue to the folder changes and the document
    // changes among them that went ahead of it. The synchroniser does so as it is made, on the library
    // just opened, signed in or not: before anything shows the catalogue or queues a change, so that
    // neither a screen nor a user's change ever meets the catalogue the kill left.
    void loadQueue();

    // The stored records of another session, read as the synchroniser is made.
    std::optional<kit::Value::Array> koofrQueue;
    // Some record runs.
    bool koofrActionExecuting = false;
    // Batches whose catalogue is on its way to the disk.
    int batchesWriting = 0;
    // 0 holds every record in the queue.
    int maxRunning = kDefaultMaxRunning;
    kit::BackgroundTaskIdentifier bgKoofrTask = kit::kInvalidBackgroundTask;

private:
    // The records an earlier run stored may have gone ahead of a catalogue that never landed: the
    // catalogue is brought to them before any of them runs or is set aside for another account,
    // which would otherwise judge them by a catalogue the change never reached.
    // Whether an entry changed.
    bool completeMovesAheadOfCatalogue();
    // A plain upload stored by an earlier run whose place no entry names may be the new place of a
    // document's move whose records that run stored ahead of its catalogue: when a delete stored
    // with it names a document the catalogue still holds, as the version the delete guards, without
    // its file, the entry follows its file to the upload's place (see `movedBy`).
    // `records`: that run's, read as `earlierRunAfterItsFolderChanges` reads them; the first delete
    // among them that is the move's other half completes it.
    // Whether the entry followed its file.
    // When no delete is its other half (the cloud never had the entry the move left, or a rename
    // stored before the move named that entry elsewhere), the entry the upload names by its keys
    // follows its file there (see `movedByItsKeysAlone`).
    bool completeMoveAheadOfCatalogue(const Record& upload, const std::vector<Record>& records, std::size_t index);
    // The same for an upload naming the entry its document's moves began from, that entry first.
    bool completeMoveFromWhereItBegan(const Record& upload, const std::vector<Record>& records, std::size_t index);
    // Whether one of the `later` records renamed another document into `path`: the file there is then
    // that one's, and whatever entry names that place left it.
    static bool placeTakenByARename(std::span<const Record> later, const std::string& path);
    static bool renamesInto(const Record& record, const std::string& path);
    // The same for the records queued after `record` now.
    bool placeTakenByARenameQueuedAfter(const Record& record, const std::string& path) const;
    // The document a delete stored by an earlier run is stale for: the catalogue still holds it at
    // the delete's place, the change that queued the delete never having reached the catalogue on
    // disk (see `documentDeletedBy`).
    std::optional<CatalogueTree::DocumentKeys> documentOfStaleDelete(const Record& remove) const;
    // Where the document of the upload at `index` among `records` is after the document renames
    // stored after it (a document moved, then renamed, is at its new name), and whether it `left`
    // that place: another document's upload stored later took it, so the file there is that one's.
    struct UploadPlace {
        std::string path;
        bool left = false;
    };
    static UploadPlace placeAfterRenames(const std::vector<Record>& records, std::size_t index);
    // Of a document moved more than once in that run, its records stored by the build before, which
    // named no entry its moves began from: for the move's upload at `index`, which names an entry the
    // catalogue on disk never held, the earlier move's upload that made that entry, whose origin is
    // where the document left the catalogue on disk.
    std::optional<std::size_t> earlierMoveOfTheSameDocument(
        const std::vector<Record>& records, std::size_t index) const;
    // Whether the entry a move's upload names by its keys, whose file left its place, followed its
    // file to the upload's place, where no entry names it. `later`: the records stored after it.
    bool movedByItsKeysAlone(const Record& upload, std::span<const Record> later);
    // Whether the file at the place of `entry` is another document's: one of the `later` records is
    // a plain upload there naming no move from `entry`, or a rename into it, so its document took the
    // place once this one left it.
    bool placeTakenByAnother(const CatalogueTree::DocumentKeys& entry, std::span<const Record> later) const;
    // The records an earlier run stored, each document place in them carried through the folder
    // renames and moves stored after it: the folder changes are brought into the catalogue first,
    // and a document's place is read in the folders as that run left them.
    std::vector<Record> earlierRunAfterItsFolderChanges() const;
    // `path` after the folder renames and moves among the earlier run's records from `from` on.
    std::string carriedThroughFolderChanges(std::string path, std::size_t from) const;
    // `path` as the folder rename or move `record` leaves it; as it is for any other record.
    static std::string pathAfterFolderChange(const Record& record, std::string path);
    // A delete stored by an earlier run whose document the catalogue still holds at its place, or
    // under a name that run renamed it from, with an unsent change and without its file: its entry
    // leaves, as the change that queued the delete took it, so that the delete goes with its guard
    // and no entry names a file that is gone. Run once the moves are complete: a move's entry
    // follows its file rather than leaving. Whether an entry left.
    bool dropDocumentsDeletedAheadOfCatalogue();
    bool dropDocumentDeletedAheadOfCatalogue(const Record& remove, std::size_t index);
    // Where the catalogue names the document that the delete `remove`, the earlier run's record at
    // `index`, names by its key: at the delete's place, or, renamed in that run before it went, at a
    // name it had before, read back through the renames stored before the delete. None where no
    // entry of that key is at one of them.
    std::optional<std::string> placeOfDeletedDocument(const Record& remove, std::size_t index) const;
    // A rename stored by an earlier run whose old place names a document without its file, and whose
    // new place holds a file no entry names: the entry follows its file, keeping the cloud version
    // it names, since the rename takes the cloud's copy along; or whose old place another document
    // was renamed into later (`placeTaken`), holding that one's file. Whether it did.
    bool completeRenameAheadOfCatalogue(const Record& rename, bool placeTaken);
    // The folder changes among the records an earlier run stored, brought into the catalogue where
    // they went ahead of it, before the document moves: a move's places are read in the folders as
    // that run left them. Whether an entry changed.
    bool completeFolderChangesAheadOfCatalogue();
    // The folder renames and moves an earlier run stored before their directories were to move, and
    // ended before they did, leave its records: they send nothing, and no document's place is
    // carried through them.
    void dropFolderChangesNeverMade();
    // Whether the folder rename or move, the earlier run's record at `index`, never happened: its
    // folder is at its old place, with its directory (see `DocumentLibrary::folderStayedAt`), and
    // nothing or the copy of a cut that never removed it at the new place; that copy goes (see
    // `DocumentLibrary::dropCutFolderCopyAt`).
    bool folderChangeNeverMade(const Record& record, std::size_t index);
    // A folder's rename or move stored by an earlier run whose directory is already at the new place,
    // where no entry names one, while the catalogue names the folder at the old place without its
    // directory: the entry follows its directory with what it holds, each document keeping the
    // version its deletes and uploads are guarded by. A folder's delete whose directory is gone while
    // the catalogue still names the folder: the entry goes with what it holds. The record then runs
    // as the change's would have, the delete with the documents it guards. Whether the entry changed.
    bool completeFolderChangeAheadOfCatalogue(const Record& record);
    // The queue changed: stored with the next batch.
    void storeQueue();
    // The records as they are now, numbered in the order taken.
    struct Snapshot {
        std::uint64_t number = 0;
        kit::Value::Array queue;
    };
    // Ends the batch due: the records to store when they changed.
    std::optional<Snapshot> takeBatch();
    void storeSnapshot(const Snapshot& records);
    void takeBackRecordsNeverQueued();
    // When records were queued since it last ran, stores the records on disk and those queued
    // since, and writes the settings before it returns, as it does when their last save failed:
    // the next batch stores the queue as it is after the catalogue. A batch taken before and still
    // on its way is not stored any more.
    // Whether it stored, or the failure of the settings' write.
    [[nodiscard]] kit::Expected<bool> storeAheadOfCatalogue();
    // The records on disk and those queued since they were, then those of `coming` not among
    // them, into the settings.
    void addRecordsAhead(std::span<const Record> coming = {});
    // Writes the catalogue when it changed, then the queue when it changed: the catalogue on its
    // own queue and the records once it landed, or both at once.
    void writeBatch();
    // The catalogue's write was refused or failed: the records that left the queue since the last
    // one landed may stand for changes only the catalogue in memory holds, so the stored ones stay
    // until the next write of the catalogue, which is tried again, lands.
    void catalogueNotWritten(bool recordsTaken);
    // Writes them `kBatchSeconds` from now, unless a batch is already due.
    void scheduleBatch();
    // After a record left the queue: starts the next records, or ends the grant; the batch is
    // written at once when nothing runs any more.
    void startNext();
    // The oldest record that may start now, or none; records that are no record are dropped.
    std::optional<Record> nextStartable();
    // The catalogue paths a record touches ("Local/Plan.qlf", "Local/Walls"); an empty path, for
    // a record whose place is unknown or the whole catalogue, stands for every item.
    std::vector<std::string> itemPaths(const Record& record) const;
    void run(const Record& record);
    void endBackgroundTask();
    // Codes 2 to 7: one request, its own-change record, its log lines.
    void runCloudChange(const Record& record, int action);
    // A folder delete that left its folder under its aside name runs again later.
    void keepLeftAside(const Record& record);
    // The running folder delete `record` with its aside name, stored after the catalogue and on
    // disk before this returns: only the stored record leads the next start to the folder under
    // that name, so it must be there before the rename aside goes out. Answers the record as now
    // queued, or none as `storedBeforeSending` does.
    std::optional<Record> storedBeforeRenameAside(const Record& record);
    // The running `record` as `changed`, stored after the catalogue as it is now, both on disk
    // before this returns: a change of the catalogue sent after this is never undone, nor its
    // document lost, by a process end. Nothing is written for an unchanged record when no record
    // was queued since the last such write. Answers the record as now queued; none when the
    // settings could not be written: the record then waits in the queue, not running, and no record
    // starts until they can be.
    std::optional<Record> storedBeforeSending(const Record& record, Record changed);
    // True unless the last save of the settings failed and another fails now.
    bool settingsWritten();
    std::optional<std::string> folderPath(int folderKey) const;
    // The document the delete `remove` was queued for, if the catalogue still holds it at the
    // delete's place as the cloud version the delete guards: the delete is then stale, whatever the
    // cloud holds. A delete naming its document's key is about that entry also while it names no
    // cloud version but holds that one or an unsent change made from it (the catalogue on disk was
    // written before the version was seen, or the edit cleared it).
    std::optional<CatalogueTree::DocumentKeys> documentDeletedBy(const Record& remove) const;
    // Whether the upload and the delete are the halves of one such move: the upload names the entry
    // the delete is for, or, stored by the build before without it, the file holds the version the
    // delete guards, or the document's name with an edit made after the move. If so, the entry
    // followed its file, an edit marked unsent as that version's successor.
    bool movedBy(const Record& upload, const Record& remove);
    // Whether the upload and the delete are the records of a cut of the entry the upload names,
    // stored before its copy was made, whose original the run never removed: the copy goes (see
    // `DocumentLibrary::dropCutCopyAt`), and the records move nothing.
    bool cutCopyDropped(const Record& upload, const Record& remove);
    // Completes the stale delete of `named` without a request; a document whose file is gone
    // comes down again.
    void dropStaleDelete(const Record& record, const CatalogueTree::DocumentKeys& named);
    // What a record queued for `previousUser` leaves when another account signs in.
    void keepForAccount(const Record& record, const std::string& previousUser, kit::Value::Array& setAside);
    void keepUploadForAccount(const Record& record, const std::string& previousUser);
    // The same for the upload of `document`, wherever its record names it.
    void keepUploadOf(
        const Record& record, const CatalogueTree::DocumentKeys& document, const std::string& previousUser);
    // Signed out, `document` left `oldPath`, where the uploads queued for it, read through the records
    // after them, would find nothing: they leave the queue, kept for the queue's account (see
    // `keepUploadOf`).
    void setAsideUploadsLeftAt(const std::string& oldPath, const CatalogueTree::DocumentKeys& document);
    static void setAsideFor(const std::string& user, Record record, kit::Value::Array& setAside);
    // A document delete's record, without its code (see `koofrDeleteFile`).
    static Record fileDelete(const std::string& filePath, const std::string& koofrHash, int fileKey);
    // The upload names the entry its document moved from (see `uploadMovedFrom`).
    static void nameMovedFrom(Record& upload, int fileKey, int folderKey);
    // The upload of a document moving from `oldPath` names where its moves began, as the plain upload
    // waiting there names it, or the entry that one moved from; nothing when none is waiting there.
    void nameWhereItsMovesBegan(Record& upload, const std::string& oldPath);
    // A folder delete's record, without its code (see `koofrDeleteFolder`).
    static Record folderDelete(int parentKey, const std::string& folderName, kit::Value::Array knownFiles);
    // A rename set aside names its document by its keys as well: taken back, it acts on the
    // document as it is then.
    Record withDocumentKeys(Record rename) const;
    // The rename taken back, to the document's present name, then a move of the same record's code
    // to its present folder where it moved meanwhile (the other devices' passes move a document
    // and rename it as two changes); none where the rename left it already.
    std::vector<Record> toPresentPlace(Record rename) const;
    static kit::Value::Array storedSetAside();
    // The document `newKey` of `newFolderKey` moved there from `fileKey` of `folderKey`: its plain
    // upload waiting in the queue names that entry, so that a start after a process end pairs it
    // with the delete of that very entry, whatever its content or name. Moved on from a place an
    // earlier move gave it, it names the entry that move left too: the one the catalogue on disk
    // holds until written again, whatever names and keys the places in between were given since.
    // Not once it started.
    void uploadMovedFrom(int fileKey, int folderKey, int newKey, int newFolderKey);
    // Which of the uploads queued for one path a lookup takes.
    enum class UploadSought {
        plain, // a plain upload, running or waiting
        waiting, // either kind, not started
    };
    // The upload of `filePath` queued first among those `sought`; the queue's end when none is.
    kit::Value::Array::iterator queuedUploadAt(const std::string& filePath, UploadSought sought);
    bool isRunning(const Record& record) const;
    // `presentPathOfUpload` of the queued `upload`.
    std::optional<std::string> presentPathOfQueuedUpload(kit::Value::Array::const_iterator upload) const;
    // Stores the set-aside list with what `keep` adds to it for each of `records`.
    using SetAside = std::function<void(const Record& record, kit::Value::Array& setAside)>;
    static void addToSetAside(const kit::Value::Array& records, const SetAside& keep);

    CloudSynchroniser& owner;
    // The records as stored when the queue was read at the first add.
    kit::Value::Array earlierRun;
    // Copies of the records started and not completed.
    std::vector<Record> running;
    // Guards against starting records from within a record that ends at once.
    bool starting = false;
    bool queueChanged = false;
    bool catalogueDirty = false;
    // A record was queued since `storedBeforeSending` last wrote the catalogue and the queue.
    bool queuedSinceStored = true;
    // A record was queued since `storeAheadOfCatalogue` last wrote the records.
    bool queuedSinceAhead = false;
    kit::DispatchToken batch;
    bool batchPending = false;
    // A user's change, whose records `recordsCanBeStored` stored ahead of it, is being made.
    bool diskChanging = false;
    // The records stored ahead of that change, taken back at its end where it never queued them.
    std::vector<Record> storedForTheChange;
    std::uint64_t snapshotsTaken = 0;
    std::uint64_t snapshotStored = 0;
    // Held weakly by the catalogue writes posted back to the main thread.
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);
};
