#pragma once

#include "kit/foundation/Value.h"
#include "kit/ui/Application.h"

#include <optional>
#include <string>

class CloudSynchroniser;

// The synchroniser's persistent queue of cloud actions. Every local change the cloud must learn
// of, and every transfer or folder comparison a synchronisation decides on, becomes one record
// (a dictionary with its code under "action") appended to `koofrQueue`; the list is kept whole in
// the settings under "koofrQueue", beside the id of the cloud user it belongs to, and rewritten
// after every add and completion, so records survive a restart. Records run strictly one at a
// time, oldest first, while the network is reachable and the account is signed in; every outcome
// completes its record and starts the next, so a failure never stalls the queue. While records
// run, a grant of background time is held. The executor records the cloud changes it requests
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

    explicit CloudActionQueue(CloudSynchroniser& owner);
    // Ends a grant still held: its expiry handler must not outlive the queue.
    ~CloudActionQueue();
    CloudActionQueue(const CloudActionQueue&) = delete;
    CloudActionQueue& operator=(const CloudActionQueue&) = delete;

    // Adders: each builds one record from the catalogue as it is now. A document or folder the
    // catalogue lacks queues nothing.
    void koofrUploadFile(int fileKey, int folderKey, bool ignoreDuplicateActionCheck);
    // The new content of a document the cloud already holds, unless a transfer holds it and the
    // lock is respected: one replacing upload (the new content goes up beside the old copy, which
    // is then removed and replaced by it), so the cloud always keeps one complete copy.
    void koofrUpdateFile(int fileKey, const std::string& fileName, int folderKey, bool ignoreLock);
    // `fileKey` 0: a new document.
    void koofrDownloadFile(const std::string& koofrFileName, int fileKey, int folderKey);
    // `koofrHash` empty: removed whatever its content.
    void koofrDeleteFile(const std::string& fileName, const std::string& koofrHash, int folderKey);
    void koofrRenameFile(int fileKey, int folderKey, const std::string& oldFileName);
    void koofrCreateFolder(int folderKey);
    void koofrRenameFolder(int folderKey, const std::string& oldFolderName);
    // `parentKey`: the folder the deleted one was in; its path is worked out when the record runs.
    void koofrDeleteFolder(int parentKey, const std::string& folderName);
    void koofrMoveFolder(int folderKey, int originFolder, const std::string& oldFolderName);
    void koofrSynchFolder(int folderKey, bool recursive);

    // Appends the record with its code, unless the user is signed out ("loginToKoofr" off) or, for
    // uploads, downloads and folder synchronisation without "ignoreDuplicateCheck", an equal action
    // is queued already. Starts the head record when nothing runs, also after a dropped duplicate.
    void addKoofrActionToQueue(Record record, int action);
    // Uploads of one path, downloads of one cloud name into one folder and synchronisations of one
    // folder with one depth are duplicates; a queued duplicate upload moves to the end.
    bool isKoofrActionAlreadyInQueue(const Record& record, int action);
    // Starts the head record when the network, the client and the sign-in allow.
    void executeKoofrAction();
    // Removes the first record equal to `record` and starts the next; ends the grant after the last.
    void koofrActionComplete(const Record& record);
    // A running record that moved on a step (a replacing upload): the stored copy follows, so a
    // restart resumes from there. Answers the record as now queued.
    Record koofrActionChanged(const Record& record, Record changed);
    // Whether `record` was stored by an earlier run of the application: it may have been on its
    // way when that run ended, so a transfer resumes it with care for what already reached the cloud.
    bool isFromEarlierRun(const Record& record) const;

    // The stored records of another session, read at the first add.
    std::optional<kit::Value::Array> koofrQueue;
    bool koofrActionExecuting = false;
    kit::BackgroundTaskIdentifier bgKoofrTask = kit::kInvalidBackgroundTask;

private:
    void loadQueue();
    void storeQueue();
    // After a record left the queue: stores the list and starts the next record, or ends the grant.
    void startNext();
    void endBackgroundTask();
    // Codes 2 to 7: one request, its own-change record, its log lines.
    void runCloudChange(const Record& record, int action);
    std::optional<std::string> folderPath(int folderKey) const;

    CloudSynchroniser& owner;
    // The records as stored when the queue was read at the first add.
    kit::Value::Array earlierRun;
};
