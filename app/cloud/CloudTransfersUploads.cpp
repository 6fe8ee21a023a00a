// The queue's uploads: a plain upload sends a document the cloud has not held; a replacing upload
// sends the new content beside the cloud's copy, removes that copy while it is still the version the
// change was made from, and renames the new one into its place, each step kept in the record. A copy
// of new content that an upload left in the cloud and could not remove yet is kept for its document
// and goes once an upload of that document is done.
#include "app/cloud/CloudTransfers.h"

#include "app/cloud/CloudJson.h"
#include "app/cloud/CloudRecordFields.h"
#include "app/cloud/CloudSynchroniser.h"
#include "app/foundation/FMSDCont.h"
#include "app/library/DocumentLibrary.h"

#include "kit/foundation/FileContents.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Md5.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/UserDefaults.h"

#include <filesystem>

namespace {

using cloud::refusalOf;

constexpr const char* kUploadImage = "fm_cloudUploadIcon.png";

// Replacing upload steps, kept in the record under "replace".
enum ReplaceStep : std::int64_t { kSendNewContent = 0, kRemoveOldCopy = 1, kRenameNewCopy = 2 };

std::string hashOf(const nlohmann::json& reply)
{
    return cloud::textFor(reply, "hash");
}

// What tells one version of a file from the next: a file whose size or time changed while it was
// sent did not go whole.
struct FileVersion {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type written {};
    bool operator==(const FileVersion&) const = default;
};

std::optional<FileVersion> versionOf(const std::string& path)
{
    std::error_code error;
    FileVersion version { std::filesystem::file_size(path, error), {} };
    if (!error)
        version.written = std::filesystem::last_write_time(path, error);
    return error ? std::nullopt : std::optional(version);
}

} // namespace

struct CloudTransfers::Upload {
    Record record;
    FileItem item;
    int folderKey = 0;
    // Where the cloud holds the document at the upload's turn in the queue: renames queued after the
    // upload, of the document or a folder above it, take the cloud's copy on to where it is here.
    std::string folderPath;
    std::string cloudName;
    std::string cloudPath() const { return folderPath + "/" + cloudName; }
    std::string diskPath;
    Progress progress;
    // A plain upload resumed from an earlier run: the content hash of the cloud file that already
    // had the document's name before the content went again.
    std::optional<std::string> earlierCopyHash;
    // The file as its content started out.
    std::optional<FileVersion> sent;
};

void CloudTransfers::uploadFileToKoofr(const std::string& filePath, const Record& record)
{
    const auto& xml = owner.store().getXMLTree();
    // The document's file is where it is now, not wherever its name at the upload's turn leads: that
    // name may be another document's by now, where two traded names.
    const auto presentPath = owner.queue.presentPathOfUpload(record);
    auto keys = presentPath ? xml.getDocumentKeysAtPath(*presentPath) : std::nullopt;
    // A file a run that ended before its catalogue landed put here, which no move stored with this
    // upload claimed when the queue was read: the upload brings it into the catalogue as it is.
    if (presentPath && !keys && owner.library().enterUnnamedFileAt(*presentPath))
        keys = xml.getDocumentKeysAtPath(*presentPath);
    if (!keys) {
        complete(record);
        return;
    }
    Upload upload;
    upload.record = record;
    upload.folderKey = keys->folderKey;
    const auto item = owner.store().paths().getFileFromXMLWithKey(keys->fileKey, upload.folderKey);
    const auto folderPath = xml.getFolderPath(upload.folderKey);
    const auto diskPath = item ? owner.store().paths().getFullPathOfFile(*item, upload.folderKey) : std::nullopt;
    if (!item || !folderPath || !diskPath) {
        complete(record);
        return;
    }
    if (owner.capture.isArriving(item->xmlKey, upload.folderKey)) {
        complete(record); // its finish queues the finished document's upload
        return;
    }
    upload.item = *item;
    const bool renamedSince = *presentPath != filePath;
    upload.folderPath = renamedSince ? kit::deletingLastPathComponent(filePath) : *folderPath;
    upload.cloudName = renamedSince ? kit::lastPathComponent(filePath) : item->filePath;
    upload.diskPath = *diskPath;
    upload.progress = { item->xmlKey, upload.folderKey, kUploadImage };
    resolveTargets(upload.progress);
    lockFileWithKey(item->xmlKey, std::nullopt, upload.folderKey);
    showCloudIndicatorButtonWithFile(*folderPath + "/" + item->filePath, true);
    // A stored step names the new copy; one whose name is no single path component starts over.
    const auto step = isSafeName(cloud::textField(record, "temporaryName")) ? cloud::integerField(record, "replace")
                                                                            : kSendNewContent;
    const bool replacing = record.contains("replace");
    if (replacing && step == kRemoveOldCopy)
        removeReplacedCopy(std::move(upload));
    else if (replacing && step == kRenameNewCopy)
        renameReplacingCopy(std::move(upload));
    else if (owner.queue.isFromEarlierRun(record))
        resumeUpload(std::move(upload));
    else
        startUpload(std::move(upload));
}

void CloudTransfers::resumeUpload(Upload upload)
{
    if (upload.record.contains("replace")) {
        // The new content may have reached the cloud before the run ended: it goes once the
        // content is in place again.
        if (const auto copy = copySentUnderItsName(upload.record, upload.folderPath, upload.cloudName, upload.diskPath))
            leftovers.remember(upload.item.xmlKey, upload.folderKey, *copy);
        startUpload(std::move(upload));
        return;
    }
    auto shared = std::make_shared<Upload>(std::move(upload));
    // The document may have reached the cloud before the run ended: what the cloud holds under its
    // name now tells a copy of this document apart from another one once the content is sent again.
    owner.koofrManager->getFileInfo(
        shared->cloudPath(),
        [this, shared](const nlohmann::json& reply) {
            const std::string hash = hashOf(reply);
            if (!hash.empty())
                shared->earlierCopyHash = hash;
            startUpload(std::move(*shared));
        },
        [this, shared](const std::optional<kit::Error>&) { startUpload(std::move(*shared)); });
}

void CloudTransfers::startUpload(Upload upload)
{
    const bool replacing = upload.record.contains("replace");
    const std::string name = replacing ? temporaryUploadName(upload.cloudName) : upload.cloudName;
    upload.sent = versionOf(upload.diskPath);
    auto shared = std::make_shared<Upload>(std::move(upload));
    owner.koofrManager->uploadFileTo(
        shared->folderPath, shared->diskPath, name,
        [this, shared](std::int64_t done, std::int64_t expected) { reportProgress(shared->progress, done, expected); },
        [this, shared](const nlohmann::json& reply) { uploadStored(*shared, reply); },
        [this, shared](const std::optional<kit::Error>&) { uploadFailed(*shared); });
}

void CloudTransfers::uploadStored(Upload upload, const nlohmann::json& reply)
{
    if (!reply.is_object() || reply.contains("error")) { // a refusal is no stored file
        uploadFailed(upload);
        return;
    }
    const std::string name = cloud::textFor(reply, "name");
    // The request took the file's length when it opened it: a file still growing or written anew
    // meanwhile went up torn. That copy never takes the document's place; it goes, and the file goes
    // again.
    if (!upload.sent || versionOf(upload.diskPath) != upload.sent) {
        dropTornCopy(std::move(upload), name, hashOf(reply));
        return;
    }
    if (!upload.record.contains("replace")) {
        const std::string hash = hashOf(reply);
        if (upload.earlierCopyHash && name != upload.cloudName && hash == *upload.earlierCopyHash)
            dropSecondCopy(std::move(upload), name, hash);
        else
            uploadDone(std::move(upload), name, hash);
        return;
    }
    if (!isSafeName(name)) {
        kit::logWarning("Upload fail: the new content was stored under an unusable name");
        uploadFailed(upload);
        return;
    }
    // From here the new content is complete in the cloud: the step is kept before the old copy goes,
    // with the version that copy must still be when the document knows it (its entry's hash, else
    // the one its edit cleared).
    Record next = upload.record;
    next["replace"] = std::int64_t(kRemoveOldCopy);
    next["temporaryName"] = name;
    if (const std::string stored = hashOf(reply); !stored.empty())
        next["temporaryHash"] = stored;
    const auto* element = owner.store().getXMLTree().getFileByKey(upload.item.xmlKey, upload.folderKey);
    if (const std::string known = element ? element->attribute("koofrHash") : ""; CloudConflicts::isCloudHash(known))
        next["koofrHash"] = known;
    upload.record = owner.queue.koofrActionChanged(upload.record, std::move(next));
    removeReplacedCopy(std::move(upload));
}

void CloudTransfers::dropSecondCopy(Upload upload, const std::string& secondName, const std::string& hash)
{
    // The same content under the document's own name is the copy an ended run sent: the one just
    // sent goes again, and the document keeps its name. Should it stay, the document follows it.
    auto shared = std::make_shared<Upload>(std::move(upload));
    owner.koofrManager->deleteItem(
        shared->folderPath + "/" + secondName, hash,
        [this, shared, secondName, hash](const std::optional<KoofrManager::Bytes>& reply) {
            const std::string name = refusalOf(reply) ? secondName : shared->cloudName;
            uploadDone(std::move(*shared), name, hash);
        },
        [this, shared, secondName, hash](
            const std::optional<kit::Error>&) { uploadDone(std::move(*shared), secondName, hash); });
}

void CloudTransfers::dropTornCopy(Upload upload, const std::string& storedName, const std::string& hash)
{
    kit::logDebug("Upload dropped: the file changed while it was sent");
    auto shared = std::make_shared<Upload>(std::move(upload));
    const auto sendAgain = [this, shared] {
        const auto& item = shared->item;
        const bool replacing = shared->record.contains("replace");
        // Until the content goes whole the change stays unsent, its cloud version kept.
        if (replacing)
            markUnsent(*shared);
        const std::string base = cloud::textField(shared->record, "koofrHash");
        releaseTargets(shared->progress);
        hideCloudIndicatorView();
        unlockFileWithKey(item.xmlKey, std::nullopt, shared->folderKey);
        // The editor's hand-back sends the project once it is done with it.
        if (!owner.conflicts.isOpenInEditor(item.xmlKey, shared->folderKey)) {
            if (replacing)
                owner.queue.koofrUpdateFile(item.xmlKey, item.filePath, shared->folderKey, true, base);
            else
                owner.queue.koofrUploadFile(item.xmlKey, shared->folderKey, true);
        }
        complete(shared->record);
    };
    if (!isSafeName(storedName)) {
        sendAgain();
        return;
    }
    const std::string storedPath = shared->folderPath + "/" + storedName;
    owner.koofrManager->deleteItem(
        storedPath, hash, [sendAgain](const std::optional<KoofrManager::Bytes>&) { sendAgain(); },
        [sendAgain](const std::optional<kit::Error>&) { sendAgain(); });
    owner.recordOwnChange({ { "action", "Delete" }, { "path", storedPath } });
}

void CloudTransfers::removeReplacedCopy(Upload upload)
{
    if (!upload.record.contains("koofrHash")) {
        // A record that came without its version (stored by an older run) takes the one the
        // document knows: its entry's, or the one a failed upload of its change kept.
        const auto* element = owner.store().getXMLTree().getFileByKey(upload.item.xmlKey, upload.folderKey);
        const std::string entry = element ? element->attribute("koofrHash") : "";
        const std::string known
            = CloudConflicts::isCloudHash(entry) ? entry : owner.conflicts.baseOf(upload.item.xmlKey, upload.folderKey);
        if (!known.empty()) {
            Record next = upload.record;
            next["koofrHash"] = known;
            upload.record = owner.queue.koofrActionChanged(upload.record, std::move(next));
        }
    }
    if (!upload.record.contains("koofrHash")) {
        // Which cloud version the change was made from is unknown: a copy of that name the cloud
        // holds may be another device's, so both versions are kept, and only where the cloud says it
        // holds none does the new copy take the name. A question left unanswered fails the step.
        auto shared = std::make_shared<Upload>(std::move(upload));
        owner.koofrManager->getFileInfo(
            shared->cloudPath(),
            [this, shared](const nlohmann::json& info) {
                if (!hashOf(info).empty())
                    keepBothVersions(std::move(*shared));
                else
                    takeNameStep(std::move(*shared));
            },
            [this, shared](const std::optional<kit::Error>&) { uploadFailed(*shared); });
        return;
    }
    removeOldCopy(std::move(upload));
}

void CloudTransfers::removeOldCopy(Upload upload)
{
    auto shared = std::make_shared<Upload>(std::move(upload));
    owner.koofrManager->deleteItem(
        shared->cloudPath(), cloud::textField(shared->record, "koofrHash"),
        [this, shared](const std::optional<KoofrManager::Bytes>& reply) {
            const auto refusal = refusalOf(reply);
            if (refusal && *refusal == "HashMismatch") {
                keepBothVersions(std::move(*shared));
                return;
            }
            if (refusal && *refusal != "NotFound") { // an old copy already gone is what this step wants
                uploadFailed(*shared);
                return;
            }
            takeNameStep(std::move(*shared));
        },
        [this, shared](const std::optional<kit::Error>&) { uploadFailed(*shared); });
    owner.recordOwnChange({ { "action", "Delete" }, { "path", shared->cloudPath() } });
}

void CloudTransfers::takeNameStep(Upload upload)
{
    Record next = upload.record;
    next["replace"] = std::int64_t(kRenameNewCopy);
    upload.record = owner.queue.koofrActionChanged(upload.record, std::move(next));
    renameReplacingCopy(std::move(upload));
}

void CloudTransfers::keepBothVersions(Upload upload)
{
    // The cloud's copy changed elsewhere since this document last matched it: the new content's
    // copy goes, and the document keeps its edit under a name of its own.
    auto shared = std::make_shared<Upload>(std::move(upload));
    removeLeftoverCopy(*shared, [this, shared] {
        kit::logDebug("Upload kept apart: the cloud's copy changed meanwhile");
        releaseTargets(shared->progress);
        hideCloudIndicatorView();
        // Unlocked first: the upload it queues under the new name locks the same document.
        unlockFileWithKey(shared->item.xmlKey, std::nullopt, shared->folderKey);
        // A document that cannot take a name of its own now keeps its change unsent, with the
        // version it was made from: its next upload meets the cloud's version again.
        if (!owner.conflicts.keepBothVersions(shared->item.xmlKey, shared->folderKey))
            markUnsent(*shared);
        complete(shared->record);
    });
}

std::optional<CloudTransfers::CloudCopy> CloudTransfers::leftoverCopy(const Upload& upload) const
{
    // Once the old copy went, the new one is the document's only complete copy in the cloud.
    if (!upload.record.contains("replace") || cloud::integerField(upload.record, "replace") == kRenameNewCopy)
        return std::nullopt;
    const std::string stored = cloud::textField(upload.record, "temporaryName");
    if (!stored.empty()) {
        const std::string hash = cloud::textField(upload.record, "temporaryHash");
        if (!isSafeName(stored) || hash.empty())
            return std::nullopt;
        return CloudCopy { upload.folderPath + "/" + stored, hash };
    }
    // The reply that would have named the copy failed: the service may have stored the content under
    // the name it was sent with. The file, while it is still the version sent, tells that content.
    if (!upload.sent || versionOf(upload.diskPath) != upload.sent)
        return std::nullopt;
    const auto bytes = kit::readFileContents(upload.diskPath);
    if (!bytes)
        return std::nullopt;
    return CloudCopy { upload.folderPath + "/" + temporaryUploadName(upload.cloudName), kit::md5Hex(*bytes) };
}

void CloudTransfers::removeLeftoverCopy(const Upload& upload, std::function<void()> then)
{
    if (const auto copy = leftoverCopy(upload))
        removeCloudCopy(upload.item.xmlKey, upload.folderKey, *copy, std::move(then));
    else
        then();
}

void CloudTransfers::removeCloudCopy(int fileKey, int folderKey, const CloudCopy& copy, std::function<void()> then)
{
    const auto unanswered = [this, fileKey, folderKey, copy, then] {
        leftovers.remember(fileKey, folderKey, copy);
        then();
    };
    owner.koofrManager->deleteItem(
        copy.path, copy.hash,
        [this, copy, then, unanswered](const std::optional<KoofrManager::Bytes>& reply) {
            // Gone, or holding other content now: either way no longer this device's to remove.
            const auto refusal = refusalOf(reply);
            if (refusal && *refusal != "NotFound" && *refusal != "HashMismatch") {
                unanswered();
                return;
            }
            leftovers.forget(copy);
            then();
        },
        [unanswered](const std::optional<kit::Error>&) { unanswered(); });
    owner.recordOwnChange({ { "action", "Delete" }, { "path", copy.path } });
}

void CloudTransfers::removeCloudCopies(
    int fileKey, int folderKey, std::vector<CloudCopy> copies, std::function<void()> then)
{
    if (copies.empty()) {
        then();
        return;
    }
    // One at a time: each answer rewrites the stored list.
    const CloudCopy copy = copies.back();
    copies.pop_back();
    removeCloudCopy(fileKey, folderKey, copy, [this, fileKey, folderKey, copies = std::move(copies), then]() mutable {
        removeCloudCopies(fileKey, folderKey, std::move(copies), std::move(then));
    });
}

void CloudTransfers::renameReplacingCopy(Upload upload)
{
    const std::string temporaryPath = upload.folderPath + "/" + cloud::textField(upload.record, "temporaryName");
    auto shared = std::make_shared<Upload>(std::move(upload));
    const auto takeHash = [this, shared] {
        owner.koofrManager->getFileInfo(
            shared->cloudPath(),
            [this, shared](const nlohmann::json& reply) {
                const std::string hash = hashOf(reply);
                const std::string sent = cloud::textField(shared->record, "temporaryHash");
                const std::string name = shared->cloudName;
                if (hash.empty())
                    uploadFailed(*shared);
                else if (!sent.empty() && hash != sent)
                    // The rename went through before a restart, and another device replaced the
                    // content since: the name holds a version this document never was.
                    keepBothVersions(std::move(*shared));
                else
                    uploadDone(std::move(*shared), name, hash);
            },
            [this, shared](const std::optional<kit::Error>&) { uploadFailed(*shared); });
    };
    owner.koofrManager->renameItem(
        temporaryPath, shared->cloudName,
        [this, shared, temporaryPath, takeHash](const std::optional<KoofrManager::Bytes>& reply) {
            if (!refusalOf(reply)) {
                takeHash();
                return;
            }
            // A rename that went through before a restart leaves no new copy behind: then it is done.
            owner.koofrManager->getFileInfo(
                temporaryPath,
                [this, shared, takeHash](const nlohmann::json& info) {
                    if (hashOf(info).empty())
                        takeHash();
                    else
                        renameFailed(*shared);
                },
                [this, shared](const std::optional<kit::Error>&) { renameFailed(*shared); });
        },
        [this, shared](const std::optional<kit::Error>&) { renameFailed(*shared); });
    owner.recordOwnChange({ { "action", "Rename" }, { "fromPath", temporaryPath }, { "toPath", shared->cloudPath() } });
}

void CloudTransfers::renameFailed(const Upload& upload)
{
    const auto& record = upload.record;
    if (const std::string name = cloud::textField(record, "temporaryName"); isSafeName(name))
        leftovers.remember(upload.item.xmlKey, upload.folderKey,
            { upload.folderPath + "/" + name, cloud::textField(record, "temporaryHash") });
    uploadFailed(upload);
}

void CloudTransfers::uploadDone(Upload upload, const std::string& cloudName, const std::string& hash)
{
    kit::logDebug("Upload ok");
    FMSDCont::shared().tEvent("Cloud", "fileUploaded", "");
    releaseTargets(upload.progress);
    hideCloudIndicatorView();
    auto& item = upload.item;
    const std::string name = cloudName.empty() ? upload.cloudName : cloudName;
    if (!isSafeName(name)) {
        kit::logWarning("Upload ok, but the cloud's name for it is unusable: the document stays as it is");
        unlockFileWithKey(item.xmlKey, std::nullopt, upload.folderKey);
        complete(upload.record);
        return;
    }
    const auto screen = owner.attachedScreen();
    // A name the cloud chose itself is the document's; the one it was sent under, renamed here since,
    // follows by the renames queued after it.
    if (name != upload.cloudName && owner.library().renameDocumentFromCloud(item.xmlKey, upload.folderKey, name)) {
        if (screen)
            screen->fileOrDirChanged();
    }
    // The upload owns the cloud hash alone: the rest of the entry may have changed while it ran (a
    // computer finished writing the document), and stays as it is now.
    auto now = owner.store().paths().getFileFromXMLWithKey(item.xmlKey, upload.folderKey);
    // A document that could not take the cloud's name is not in step with any cloud file of its own name.
    const bool inStep = now && (now->filePath == name || (name == upload.cloudName && now->filePath == item.filePath));
    if (inStep) {
        now->koofrHash = hash;
        storeFileElement(*now, upload.folderKey);
    }
    unlockFileWithKey(item.xmlKey, std::nullopt, upload.folderKey);
    if (screen && now)
        screen->fileItemChanged(*now, upload.folderKey);
    if (!inStep) {
        complete(upload.record);
        return;
    }
    removeCloudCopies(item.xmlKey, upload.folderKey, leftovers.of(item.xmlKey, upload.folderKey),
        [this, record = upload.record] { complete(record); });
}

void CloudTransfers::uploadFailed(const Upload& failed)
{
    kit::logDebug("Upload fail");
    auto upload = std::make_shared<Upload>(failed);
    releaseTargets(upload->progress);
    hideCloudIndicatorView();
    // A document the cloud held (a hash value, even an empty one), or whose replacement failed, is
    // marked so the next comparison sends it again or takes the cloud's copy.
    const auto* element = owner.store().getXMLTree().getFileByKey(upload->item.xmlKey, upload->folderKey);
    if (element && (element->hasAttribute("koofrHash") || upload->record.contains("replace")))
        markUnsent(*upload);
    unlockFileWithKey(upload->item.xmlKey, std::nullopt, upload->folderKey);
    // The next upload of the change sends its content again: the copy this one left goes first, or
    // it would stay in the cloud for good.
    removeLeftoverCopy(*upload, [this, upload] { complete(upload->record); });
}

void CloudTransfers::removeLeftoverCopies(int fileKey, int folderKey)
{
    if (!kit::UserDefaults::standard()->boolForKey(CloudSynchroniser::kLoginKey))
        return; // nothing could be queued
    for (const auto& copy : leftovers.of(fileKey, folderKey)) {
        queueCopyRemoval(copy);
        leftovers.forget(copy);
    }
}

void CloudTransfers::claimLeftoverCopies(const std::optional<std::string>& previousUser, const std::string& user)
{
    if (previousUser)
        leftovers.setAside(*previousUser);
    if (user.empty())
        return;
    for (const auto& aside : leftovers.takeSetAside(user)) {
        // A change whose version of this account's cloud is kept goes as that version's successor.
        const bool baseKept = !owner.conflicts.baseOf(aside.fileKey, aside.folderKey).empty();
        if (aside.changeUnsent && (baseKept || owner.conflicts.markUnsentAsNew(aside.fileKey, aside.folderKey)))
            leftovers.remember(aside.fileKey, aside.folderKey, aside.copy);
        else
            queueCopyRemoval(aside.copy);
    }
}

std::optional<CloudTransfers::CloudCopy> CloudTransfers::copySentUnderItsName(
    const Record& record, const std::string& folderPath, const std::string& name, const std::string& diskPath) const
{
    // A step past sending names the copy the service stored.
    if (const std::string stored = cloud::textField(record, "temporaryName");
        cloud::integerField(record, "replace") != kSendNewContent && isSafeName(stored)) {
        const std::string hash = cloud::textField(record, "temporaryHash");
        return hash.empty() ? std::nullopt : std::optional(CloudCopy { folderPath + "/" + stored, hash });
    }
    // Else it went under the name it was sent with; while the file is still that content, its hash
    // tells that copy from another device's.
    const auto bytes = kit::readFileContents(diskPath);
    if (!bytes)
        return std::nullopt;
    return CloudCopy { folderPath + "/" + temporaryUploadName(name), kit::md5Hex(*bytes) };
}

void CloudTransfers::setAsideCopyOf(const Record& record, int fileKey, int folderKey, const std::string& user)
{
    const auto item = owner.store().paths().getFileFromXMLWithKey(fileKey, folderKey);
    const auto folderPath = owner.store().getXMLTree().getFolderPath(folderKey);
    const auto diskPath = item ? owner.store().paths().getFullPathOfFile(*item, folderKey) : std::nullopt;
    if (!folderPath || !diskPath)
        return;
    if (const auto copy = copySentUnderItsName(record, *folderPath, item->filePath, *diskPath))
        leftovers.setAside(user, fileKey, folderKey, *copy);
}

void CloudTransfers::queueCopyRemoval(const CloudCopy& copy)
{
    owner.queue.addKoofrActionToQueue(
        { { "filePath", copy.path }, { "koofrHash", copy.hash } }, CloudActionQueue::kDeleteFile);
}

void CloudTransfers::markUnsent(const Upload& upload)
{
    owner.conflicts.markUnsent(upload.item.xmlKey, upload.folderKey, cloud::textField(upload.record, "koofrHash"));
}
