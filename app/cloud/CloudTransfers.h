#pragma once

#include "app/cloud/CloudActionQueue.h"
#include "app/cloud/CloudLeftoverCopies.h"
#include "app/library/CatalogueItems.h"
#include "app/library/DocumentWriters.h"

#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Error.h"
#include "kit/foundation/ThreadPool.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CloudSynchroniser;

// The queue's two transfers, downloads (code 1) and uploads (code 0, plain or replacing), several
// at once, with the lock that holds each one's document, their progress on the document, on the
// visible subfolder that holds it and on the tool bar's cloud button, and the button's timing:
// hidden 0.5 s after the last running transfer ended unless another starts. A transfer's
// catalogue change is written with the queue's batch. Each transfer ends in exactly one completion of its
// record. Disk and catalogue stay whole on every failure: a download lands in a file of the
// download folder and replaces the document by one rename only when complete, off the main thread,
// and the transfer completes once the document is in place; a name from the cloud that is not one
// safe path component touches nothing. Thread: main.
class CloudTransfers final {
public:
    using Record = CloudActionQueue::Record;

    static constexpr const char* kDownloading = "Downloading";
    static constexpr const char* kUpdateRequired = "updateRequired";

    explicit CloudTransfers(CloudSynchroniser& owner);
    ~CloudTransfers();
    CloudTransfers(const CloudTransfers&) = delete;
    CloudTransfers& operator=(const CloudTransfers&) = delete;

    // Where downloads arrive before they replace a document; emptied when a synchroniser starts.
    static std::string downloadFolder();
    // Where finished downloads are flushed to disk and renamed into place, off the main thread, as
    // many at once as transfers run: the disk takes several flushes in one journal commit, so the
    // landings of side-by-side downloads do not queue behind one another. One for the process, so
    // a synchroniser that goes away never waits for it.
    static constexpr std::size_t kLandingThreads = CloudActionQueue::kDefaultMaxRunning;
    static kit::ThreadPool& landingPool();
    // The cloud name a replacing upload sends its content under, beside the copy it replaces;
    // folder comparisons pass over such names.
    static std::string temporaryUploadName(std::string_view name);
    static bool isTemporaryUploadName(std::string_view name);
    // The document's catalogue entry takes the values of `item` as the cloud's change, written with
    // the queue's next batch.
    void storeFileElement(const FileItem& item, int folderKey) const;

    // The document left: each copy of new content kept for its next upload is removed by a guarded
    // delete of its own, queued, while signed in; signed out, they stay kept.
    void removeLeftoverCopies(int fileKey, int folderKey);
    // `user` signed in after `previousUser` (none: the same): the copies kept for the previous
    // account's documents are set aside for it, and those set aside for `user` go, each by a
    // guarded delete of its own, queued. A copy whose document's change was unsent when `user` left
    // may be the change's only complete copy in `user`'s cloud: the change is sent again first, as
    // the successor of the version of `user`'s cloud kept for it, else as one that names no cloud
    // version, and the copy goes once it is in place.
    void claimLeftoverCopies(const std::optional<std::string>& previousUser, const std::string& user);
    // `record`, a replacing upload of the document that `user`'s queue held, goes without running to
    // its end, as another account signed in: the copy of new content it may have stored beside the
    // document in `user`'s cloud is set aside for `user`.
    void setAsideCopyOf(const Record& record, int fileKey, int folderKey, const std::string& user);

    void downloadFileFromKoofr(const std::string& koofrFileName, int fileKey, int folderKey, const Record& record);
    void uploadFileToKoofr(const std::string& filePath, const Record& record);

    // Each running transfer locks its document: a key (downloads of a new document: key 0 and the
    // cloud name). The `locked…` fields name the last lock taken or released.
    void lockFileWithKey(int fileKey, const std::optional<std::string>& name, int folderKey);
    void unlockFileWithKey(int fileKey, const std::optional<std::string>& name, int folderKey);
    bool isFileWithKeyLocked(int fileKey, const std::optional<std::string>& name, int folderKey) const;
    // Signed out: the transfers waiting for the client's answers end without them; their documents
    // are locked no more and the indicator closes.
    void clientGone();

    // The tool bar's cloud button: shown for each transfer (a pending close is cancelled), closed
    // 0.5 s after the `hideCloudIndicatorView` of the last transfer still shown.
    void showCloudIndicatorButtonWithFile(const std::string& path, bool upload);
    void hideCloudIndicatorView();
    void closeCloudIndicatorView();

    int lockedFileKey = 0; // -1 after an unlock
    int lockedFolderKey = 0;
    std::optional<std::string> lockedFileName;
    std::string currentCloudFile;

private:
    // Where a transfer shows its progress; re-resolved on every report, since the user may open
    // another folder meanwhile.
    struct Progress {
        int fileKey = 0;
        int folderKey = 0;
        std::string image;
        bool onFile = false;
        std::optional<int> onFolder;
    };
    struct Upload;
    struct Lock {
        int fileKey = 0;
        int folderKey = 0;
        std::optional<std::string> fileName;
    };

    // A name from the cloud becomes a disk name: it must be one path component.
    static bool isSafeName(std::string_view name);
    // Where the screen shows the transfer's progress now.
    void findTargets(Progress& progress) const;
    // The same, showing the progress where it is not shown yet.
    void resolveTargets(Progress& progress) const;
    void reportProgress(Progress& progress, std::int64_t done, std::int64_t expected) const;
    void releaseTargets(Progress& progress) const;
    // Moves the finished download `temporary` into the document's place, as its entry names it now,
    // on the landing queue, then calls `landed` on the main thread with that place and the cloud's
    // hash of the bytes moved there. The landing is a writer of the document in the library's register
    // from here until its file is in place; a document another writer has (the editor, a computer) is
    // not landed over. Once the transfers are gone nothing lands and `landed` is not called. On
    // failure `temporary` is removed and the document stays as it was; a document that left its place
    // while the file landed fails too, and what landed is removed unless another entry took that name.
    void landDownload(const std::string& temporary, const FileItem& item, int folderKey,
        std::function<void(const kit::Expected<std::string>& landed, const std::string& contentHash)> landed);
    // The disk path of the document as its entry names it now; none when the entry is gone.
    std::optional<std::string> currentPlace(int fileKey, int folderKey) const;
    void finishDownload(const std::string& destination, const std::string& contentHash, const FileItem& item,
        Progress progress, const Record& record);
    // What a landed download tells of the document's content.
    struct Landed {
        std::uintmax_t fileSize = 0;
        std::optional<std::string> note;
        // The cloud's hash of the bytes the download brought.
        std::string contentHash;
    };
    // The landed content's values, written onto the entry as it is now.
    void takeLandedContent(int fileKey, int folderKey, const Landed& landed, const Record& record);
    // A record an earlier run may have been carrying out when it ended.
    void resumeUpload(Upload upload);
    void startUpload(Upload upload);
    void uploadStored(Upload upload, const nlohmann::json& reply);
    void dropSecondCopy(Upload upload, const std::string& secondName, const std::string& hash);
    // A copy whose file changed while it was sent is removed from the cloud, and the document queued
    // again unless the editor has it open (its hand-back sends it).
    void dropTornCopy(Upload upload, const std::string& storedName, const std::string& hash);
    // Guarded by the cloud version the change was made from; with none known, first asks whether
    // the cloud holds a copy of that name, and keeps both versions when it does.
    void removeReplacedCopy(Upload upload);
    void removeOldCopy(Upload upload);
    // The old copy is gone, or there was none: the new copy takes the document's name.
    void takeNameStep(Upload upload);
    void keepBothVersions(Upload upload);
    using CloudCopy = CloudLeftoverCopies::Copy;
    // The copy of new content a replacing upload that started may have stored beside the document:
    // the one its stored step names, else the document's file (at `diskPath`) as it is now sent under
    // `name`, the name the upload sends it with, in the cloud's `folderPath`.
    std::optional<CloudCopy> copySentUnderItsName(const Record& record, const std::string& folderPath,
        const std::string& name, const std::string& diskPath) const;
    // The copy of the new content a replacing upload stored, or may have stored, beside the
    // document's: none when the upload replaces nothing, when the old copy is gone already (the
    // new one is then the only complete copy), or when no content hash shows which copy is its own.
    std::optional<CloudCopy> leftoverCopy(const Upload& upload) const;
    // Removes that copy while it still holds that content, then calls `then`, whatever the answer.
    void removeLeftoverCopy(const Upload& upload, std::function<void()> then);
    void queueCopyRemoval(const CloudCopy& copy);
    // Removes `copy` of the document while it still holds its content, then calls `then`, whatever
    // the answer; a copy the service gave no answer for is kept for the document's next upload.
    void removeCloudCopy(int fileKey, int folderKey, const CloudCopy& copy, std::function<void()> then);
    // Removes each of `copies` in turn as above, then calls `then`.
    void removeCloudCopies(int fileKey, int folderKey, std::vector<CloudCopy> copies, std::function<void()> then);
    void renameReplacingCopy(Upload upload);
    // The new copy did not take the document's name after the old copy went: it is the document's
    // only complete cloud copy, kept until the next upload of the document has put its content in
    // place under the document's name.
    void renameFailed(const Upload& upload);
    // The upload gives up; the next comparison sends the change again. A copy of the new content
    // it left in the cloud goes first.
    void uploadFailed(const Upload& upload);
    // The document's entry takes the failure's mark, and the cloud version its change was made from
    // is kept for its next upload.
    void markUnsent(const Upload& upload);
    // Once the document's content is in place under its own name, the copies kept for it go.
    void uploadDone(Upload upload, const std::string& cloudName, const std::string& hash);
    void complete(const Record& record) const;

    // Lets go of the landing's hold in the register.
    void landingEnded(const DocumentWriters::FileIdentity& file);

    CloudSynchroniser& owner;
    CloudLeftoverCopies leftovers { owner };
    std::vector<Lock> locks;
    // The files the landings under way hold in the register; let go when the transfers go.
    std::vector<DocumentWriters::FileIdentity> landings;
    int shownTransfers = 0;
    kit::DispatchToken closeIndicator;
    // Held weakly by landings posted back to the main thread, so that none runs once the transfers are gone.
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);
};
