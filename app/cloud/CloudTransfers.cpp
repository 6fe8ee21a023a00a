#include "app/cloud/CloudTransfers.h"

#include "app/cloud/CloudJson.h"
#include "app/cloud/CloudRecordFields.h"
#include "app/cloud/CloudSynchroniser.h"
#include "app/foundation/FMSDCont.h"
#include "app/library/DocumentLibrary.h"

#include "kit/foundation/AtomicFile.h"
#include "kit/foundation/Date.h"
#include "kit/foundation/DateFormatter.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"

#include <algorithm>
#include <filesystem>
#include <random>

namespace {

constexpr double kIndicatorCloseDelay = 0.5;
constexpr const char* kDownloadImage = "fm_cloudDownloadIcon.png";
constexpr const char* kUploadImage = "fm_cloudUploadIcon.png";
// After the document's own name, so the extension is one no folder comparison takes up.
constexpr std::string_view kUploadSuffix = ".upload";
constexpr std::size_t kMaxNameBytes = 255;

// Replacing upload steps, kept in the record under "replace".
enum ReplaceStep : std::int64_t { kSendNewContent = 0, kRemoveOldCopy = 1, kRenameNewCopy = 2 };

// A name from the cloud becomes a disk name: it must be one path component.
bool isSafeName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.size() <= kMaxNameBytes
        && name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::string stem(const std::string& name)
{
    return kit::deletingPathExtension(name);
}

// "Plan_004211.qlf" in the download folder.
std::string temporaryDownloadPath(const std::string& name)
{
    static std::mt19937 random { std::random_device {}() };
    char number[8];
    std::snprintf(number, sizeof number, "%06u", static_cast<unsigned>(random() % 999999));
    const std::string extension = kit::pathExtension(name);
    return kit::appendPathComponent(
        CloudTransfers::downloadFolder(), stem(name) + "_" + number + (extension.empty() ? "" : "." + extension));
}

std::string modifiedNow()
{
    kit::DateFormatter formatter;
    formatter.setDateFormat("yyyy-MM-dd HH:mm");
    return formatter.stringFromDate(kit::Date::now());
}

// The service's refusal in a reply that should be empty: its error code, or "error"; none for yes.
std::optional<std::string> refusalOf(const std::optional<KoofrManager::Bytes>& reply)
{
    if (cloud::isEmptyReply(reply))
        return std::nullopt;
    const auto answer = cloud::parsed(reply);
    if (answer.is_object() && answer.contains("error")) {
        const auto& error = answer["error"];
        return error.is_object() && error.contains("code") && error["code"].is_string()
            ? error["code"].get<std::string>()
            : std::string("error");
    }
    return std::nullopt;
}

std::string hashOf(const nlohmann::json& reply)
{
    return reply.is_object() ? cloud::textFor(reply, "hash") : std::string();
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
    std::string folderPath; // local
    std::string localPath; // folder path + "/" + disk name
    std::string diskPath;
    Progress progress;
    // A plain upload resumed from an earlier run: the content hash of the cloud file that already
    // had the document's name before the content went again.
    std::optional<std::string> earlierCopyHash;
    // The file as its content started out, and whether it changed before the cloud stored it.
    std::optional<FileVersion> sent;
    bool changedWhileSent = false;
};

CloudTransfers::CloudTransfers(CloudSynchroniser& owner)
    : owner(owner)
{
    std::error_code ignored;
    std::filesystem::remove_all(downloadFolder(), ignored);
    std::filesystem::create_directories(downloadFolder(), ignored);
}

CloudTransfers::~CloudTransfers()
{
    closeIndicator.cancel();
}

std::string CloudTransfers::downloadFolder()
{
    return kit::appendPathComponent(kit::temporaryFolder(), "CloudDownloads");
}

std::string CloudTransfers::temporaryUploadName(std::string_view name)
{
    return std::string(name) + std::string(kUploadSuffix);
}

bool CloudTransfers::isTemporaryUploadName(std::string_view name)
{
    return name.size() > kUploadSuffix.size() && name.ends_with(kUploadSuffix);
}

void CloudTransfers::complete(const Record& record) const
{
    owner.queue.koofrActionComplete(record);
}

void CloudTransfers::storeFileElement(const FileItem& item, int folderKey) const
{
    if (owner.library().storeDocumentFromCloud(item, folderKey))
        owner.queue.catalogueChanged();
}

// Progress targets.

void CloudTransfers::resolveTargets(Progress& progress) const
{
    const auto screen = owner.attachedScreen();
    if (!screen) {
        progress.onFile = false;
        progress.onFolder.reset();
        return;
    }
    const bool onFile
        = screen->openFolderKey() == progress.folderKey && screen->isFileLoaded(progress.fileKey, progress.folderKey);
    if (onFile && !progress.onFile)
        screen->showFileProgress(progress.fileKey, progress.folderKey, progress.image);
    progress.onFile = onFile;
    const auto onFolder = screen->subfolderItemHolding(progress.folderKey);
    if (onFolder && onFolder != progress.onFolder)
        screen->showFolderProgress(*onFolder, progress.image);
    progress.onFolder = onFolder;
}

void CloudTransfers::reportProgress(Progress& progress, std::int64_t done, std::int64_t expected) const
{
    resolveTargets(progress);
    const auto screen = owner.attachedScreen();
    if (!screen)
        return;
    const double percent = expected > 0 ? static_cast<double>(done) / static_cast<double>(expected) * 100.0 : 0.0;
    if (progress.onFile)
        screen->setFileProgress(progress.fileKey, progress.folderKey, percent);
    if (progress.onFolder)
        screen->setFolderProgress(*progress.onFolder, percent);
    screen->setCloudProgress(percent);
}

void CloudTransfers::releaseTargets(Progress& progress) const
{
    if (const auto screen = owner.attachedScreen()) {
        if (progress.onFile)
            screen->hideFileProgress(progress.fileKey, progress.folderKey);
        if (progress.onFolder)
            screen->hideFolderProgress(*progress.onFolder);
    }
    progress.onFile = false;
    progress.onFolder.reset();
}

// Downloads.

void CloudTransfers::downloadFileFromKoofr(
    const std::string& koofrFileName, int fileKey, int folderKey, const Record& record)
{
    const auto& xml = owner.store().getXMLTree();
    const auto folderPath = xml.getFolderPath(folderKey);
    std::optional<FileItem> item
        = fileKey != 0 ? owner.store().paths().getFileFromXMLWithKey(fileKey, folderKey) : std::nullopt;
    // A new document's record run again after a restart finds the entry its first run made, when
    // the catalogue was written meanwhile: the download fills that one rather than a second.
    if (fileKey == 0 && folderPath && isSafeName(koofrFileName)) {
        const auto* placeholder = xml.getItemAtPath(*folderPath + "/" + koofrFileName);
        auto left = placeholder && !placeholder->isFolder() ? getFileFromXMLElement(*placeholder) : std::nullopt;
        if (left && left->filePath == koofrFileName && left->koofrHash == kDownloading)
            item = std::move(left);
    }
    if (!isSafeName(koofrFileName) || !folderPath || (fileKey != 0 && !item)) {
        kit::logWarning("Download file fail: no place for \"" + koofrFileName + "\"");
        complete(record);
        return;
    }
    const auto screen = owner.attachedScreen();
    if (item) {
        if (screen)
            screen->setFileIsCopying(fileKey, folderKey, true);
    } else {
        const auto name = xml.getAvailableFileNameInsideFolder(folderKey, koofrFileName);
        CatalogueFileFields fields;
        fields.title = name ? stem(*name) : "";
        fields.file = name;
        fields.modifiedDate = modifiedNow();
        fields.koofrHash = kDownloading;
        const auto key = name ? owner.library().enterDocumentFromCloud(folderKey, fields) : std::nullopt;
        item = key ? owner.store().paths().getFileFromXMLWithKey(*key, folderKey) : std::nullopt;
        if (!item) {
            kit::logWarning("Download file fail: no free name for \"" + koofrFileName + "\"");
            complete(record);
            return;
        }
        if (screen && screen->openFolderKey() == folderKey)
            screen->insertArrivingFile(*item, folderKey);
    }
    lockFileWithKey(item->xmlKey, koofrFileName, folderKey);
    auto progress = std::make_shared<Progress>(Progress { item->xmlKey, folderKey, kDownloadImage });
    resolveTargets(*progress);
    const std::string cloudPath = *folderPath + "/" + koofrFileName;
    const std::string temporary = temporaryDownloadPath(koofrFileName);
    showCloudIndicatorButtonWithFile(KoofrManager::removeFirstPathComponent(cloudPath), false);
    const auto failed = [this, item = *item, folderKey, progress, record](const std::optional<kit::Error>&) {
        releaseTargets(*progress);
        hideCloudIndicatorView();
        if (const auto screen = owner.attachedScreen())
            screen->setFileIsCopying(item.xmlKey, folderKey, false);
        unlockFileWithKey(item.xmlKey, std::nullopt, folderKey);
        kit::logDebug("Download file fail");
        complete(record);
    };
    owner.koofrManager->downloadFileFrom(
        cloudPath, temporary,
        [this, progress](std::int64_t done, std::int64_t expected) { reportProgress(*progress, done, expected); },
        [this, temporary, item = *item, progress, record, cloudPath, failed] {
            if (owner.conflicts.hasUnsentChange(item.xmlKey, progress->folderKey)) {
                // Edited here while the cloud's version came down: the edit is newer and stays; its
                // upload meets the cloud's version.
                std::error_code ignored;
                std::filesystem::remove(temporary, ignored);
                kit::logDebug("Download file kept out: the document changed here meanwhile");
                failed(std::nullopt);
                return;
            }
            landDownload(temporary, item, progress->folderKey,
                [this, item, progress, record, cloudPath, failed](const kit::Expected<std::string>& landed) {
                    if (!landed) {
                        kit::logWarning("Download file not stored: " + landed.error().message);
                        failed(std::nullopt);
                        return;
                    }
                    finishDownload(*landed, item, *progress, record, cloudPath);
                });
        },
        failed);
}

kit::ThreadPool& CloudTransfers::landingPool()
{
    static kit::ThreadPool pool("cloudLanding", kLandingThreads);
    return pool;
}

void CloudTransfers::landDownload(const std::string& temporary, const FileItem& item, int folderKey,
    std::function<void(const kit::Expected<std::string>& landed)> landed) const
{
    const auto destination = owner.store().paths().getFullPathOfFile(item, folderKey);
    if (!destination) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        landed(kit::fail("cloud", 0, "no destination"));
        return;
    }
    // Flushing the file and then its folder to disk may take the disk tens of milliseconds.
    landingPool().dispatch([temporary, destination = *destination, alive = std::weak_ptr(lifetime), landed] {
        std::error_code ignored;
        if (alive.expired()) { // the synchroniser closed: the record runs again at its next start
            std::filesystem::remove(temporary, ignored);
            return;
        }
        std::filesystem::create_directories(kit::deletingLastPathComponent(destination), ignored);
        auto replaced = kit::replaceFileAtomically(destination, temporary); // removes `temporary` on failure
        kit::dispatchMain([destination, alive, landed, replaced = std::move(replaced)] {
            if (!alive.lock())
                return;
            if (replaced)
                landed(destination);
            else
                landed(kit::Unexpected(replaced.error()));
        });
    });
}

void CloudTransfers::finishDownload(const std::string& destination, FileItem item, Progress progress,
    const Record& record, const std::string& cloudPath)
{
    kit::logDebug("Download file OK");
    FMSDCont::shared().tEvent("Cloud", "fileDownloaded", "");
    releaseTargets(progress);
    hideCloudIndicatorView();
    const int folderKey = progress.folderKey;
    std::error_code unknown;
    const auto size = std::filesystem::file_size(destination, unknown);
    item.fileSize = unknown ? 0 : size;
    if (const auto note = owner.library().noteOfDocument(destination))
        item.note = *note;
    if (const auto screen = owner.attachedScreen()) {
        screen->fileOrDirChanged();
        screen->setFileIsCopying(item.xmlKey, folderKey, false);
    }
    auto& feed = owner.library().feed();
    feed.changeAs(ChangeOrigin::cloud, [&] { feed.documentFileArrived(item.xmlKey, folderKey, destination); });
    takeFileInformation(cloudPath, std::move(item), folderKey, record);
}

void CloudTransfers::takeFileInformation(
    const std::string& cloudPath, FileItem item, int folderKey, const Record& record)
{
    owner.koofrManager->getFileInfo(
        cloudPath,
        [this, item, folderKey, record](const nlohmann::json& reply) mutable {
            kit::logDebug("File info ok");
            item.koofrHash = hashOf(reply);
            // An edit handed back since the landing is not in step with this hash.
            if (!owner.conflicts.hasUnsentChange(item.xmlKey, folderKey))
                storeFileElement(item, folderKey);
            unlockFileWithKey(item.xmlKey, std::nullopt, folderKey);
            if (const auto screen = owner.attachedScreen()) {
                screen->fileItemChanged(item, folderKey);
                if (owner.linksForItem(item, folderKey))
                    screen->setFileHasLink(item.xmlKey, folderKey, true);
            }
            complete(record);
        },
        [this, item, folderKey, record](const std::optional<kit::Error>&) {
            kit::logDebug("File info fail");
            unlockFileWithKey(item.xmlKey, std::nullopt, folderKey);
            complete(record);
        });
}

// Uploads.

void CloudTransfers::uploadFileToKoofr(const std::string& filePath, const Record& record)
{
    const auto& xml = owner.store().getXMLTree();
    const auto* file = xml.getItemAtPath(filePath);
    const auto* folder = xml.getItemAtPath(kit::deletingLastPathComponent(filePath));
    if (!file || !folder || file->isFolder() || !folder->isFolder()) {
        complete(record);
        return;
    }
    Upload upload;
    upload.record = record;
    upload.folderKey = folder->intAttribute("key");
    const auto item = owner.store().paths().getFileFromXMLWithKey(file->intAttribute("key"), upload.folderKey);
    const auto folderPath = xml.getFolderPath(upload.folderKey);
    const auto diskPath = item ? owner.store().paths().getFullPathOfFile(*item, upload.folderKey) : std::nullopt;
    if (!item || !folderPath || !diskPath) {
        complete(record);
        return;
    }
    upload.item = *item;
    upload.folderPath = *folderPath;
    upload.localPath = *folderPath + "/" + item->filePath;
    upload.diskPath = *diskPath;
    upload.progress = { item->xmlKey, upload.folderKey, kUploadImage };
    resolveTargets(upload.progress);
    lockFileWithKey(item->xmlKey, std::nullopt, upload.folderKey);
    showCloudIndicatorButtonWithFile(upload.localPath, true);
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
    auto shared = std::make_shared<Upload>(std::move(upload));
    if (shared->record.contains("replace")) {
        // The new content may have reached the cloud before the run ended: that copy goes first,
        // or the next one would land beside it under a free name and it would stay for good.
        owner.koofrManager->deleteItem(
            shared->folderPath + "/" + temporaryUploadName(shared->item.filePath), "",
            [this, shared](const std::optional<KoofrManager::Bytes>&) { startUpload(std::move(*shared)); },
            [this, shared](const std::optional<kit::Error>&) { startUpload(std::move(*shared)); });
        return;
    }
    // The document may have reached the cloud before the run ended: what the cloud holds under its
    // name now tells a copy of this document apart from another one once the content is sent again.
    owner.koofrManager->getFileInfo(
        shared->localPath,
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
    const std::string name = replacing ? temporaryUploadName(upload.item.filePath) : upload.item.filePath;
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
    // The request took the file's length when it opened it: a file still growing or written anew
    // meanwhile went up torn, and goes again once this upload ends.
    upload.changedWhileSent = !upload.sent || versionOf(upload.diskPath) != upload.sent;
    const std::string name = cloud::textFor(reply, "name");
    if (!upload.record.contains("replace")) {
        const std::string hash = hashOf(reply);
        if (upload.earlierCopyHash && name != upload.item.filePath && hash == *upload.earlierCopyHash)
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
            const std::string name = refusalOf(reply) ? secondName : shared->item.filePath;
            uploadDone(std::move(*shared), name, hash);
        },
        [this, shared, secondName, hash](
            const std::optional<kit::Error>&) { uploadDone(std::move(*shared), secondName, hash); });
}

void CloudTransfers::removeReplacedCopy(Upload upload)
{
    auto shared = std::make_shared<Upload>(std::move(upload));
    owner.koofrManager->deleteItem(
        shared->localPath, cloud::textField(shared->record, "koofrHash"),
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
            Record next = shared->record;
            next["replace"] = std::int64_t(kRenameNewCopy);
            shared->record = owner.queue.koofrActionChanged(shared->record, std::move(next));
            renameReplacingCopy(std::move(*shared));
        },
        [this, shared](const std::optional<kit::Error>&) { uploadFailed(*shared); });
    owner.recordOwnChange({ { "action", "Delete" }, { "path", shared->localPath } });
}

void CloudTransfers::keepBothVersions(Upload upload)
{
    // The cloud's copy changed elsewhere since this document last matched it: the new content's
    // copy goes, and the document keeps its edit under a name of its own.
    const std::string temporaryPath = upload.folderPath + "/" + cloud::textField(upload.record, "temporaryName");
    auto shared = std::make_shared<Upload>(std::move(upload));
    const auto keepBoth = [this, shared] {
        kit::logDebug("Upload kept apart: the cloud's copy changed meanwhile");
        releaseTargets(shared->progress);
        hideCloudIndicatorView();
        // Unlocked first: the upload it queues under the new name locks the same document.
        unlockFileWithKey(shared->item.xmlKey, std::nullopt, shared->folderKey);
        owner.conflicts.keepBothVersions(shared->item.xmlKey, shared->folderKey);
        complete(shared->record);
    };
    owner.koofrManager->deleteItem(
        temporaryPath, "", [keepBoth](const std::optional<KoofrManager::Bytes>&) { keepBoth(); },
        [keepBoth](const std::optional<kit::Error>&) { keepBoth(); });
    owner.recordOwnChange({ { "action", "Delete" }, { "path", temporaryPath } });
}

void CloudTransfers::renameReplacingCopy(Upload upload)
{
    const std::string temporaryPath = upload.folderPath + "/" + cloud::textField(upload.record, "temporaryName");
    auto shared = std::make_shared<Upload>(std::move(upload));
    const auto takeHash = [this, shared] {
        owner.koofrManager->getFileInfo(
            shared->localPath,
            [this, shared](const nlohmann::json& reply) {
                const std::string hash = hashOf(reply);
                const std::string name = shared->item.filePath;
                if (hash.empty())
                    uploadFailed(*shared);
                else
                    uploadDone(std::move(*shared), name, hash);
            },
            [this, shared](const std::optional<kit::Error>&) { uploadFailed(*shared); });
    };
    owner.koofrManager->renameItem(
        temporaryPath, shared->item.filePath,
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
                        uploadFailed(*shared);
                },
                [this, shared](const std::optional<kit::Error>&) { uploadFailed(*shared); });
        },
        [this, shared](const std::optional<kit::Error>&) { uploadFailed(*shared); });
    owner.recordOwnChange({ { "action", "Rename" }, { "fromPath", temporaryPath }, { "toPath", shared->localPath } });
}

void CloudTransfers::uploadDone(Upload upload, const std::string& cloudName, const std::string& hash)
{
    kit::logDebug("Upload ok");
    FMSDCont::shared().tEvent("Cloud", "fileUploaded", "");
    releaseTargets(upload.progress);
    hideCloudIndicatorView();
    auto& item = upload.item;
    const std::string name = cloudName.empty() ? item.filePath : cloudName;
    if (!isSafeName(name)) {
        kit::logWarning("Upload ok, but the cloud's name for it is unusable: the document stays as it is");
        unlockFileWithKey(item.xmlKey, std::nullopt, upload.folderKey);
        complete(upload.record);
        return;
    }
    const auto screen = owner.attachedScreen();
    if (name != item.filePath && owner.library().renameDocumentFromCloud(item.xmlKey, upload.folderKey, name)) {
        if (screen)
            screen->fileOrDirChanged();
    }
    // The upload owns the cloud hash alone: the rest of the entry may have changed while it ran (a
    // computer finished writing the document), and stays as it is now.
    auto now = owner.store().paths().getFileFromXMLWithKey(item.xmlKey, upload.folderKey);
    // A document that could not take the cloud's name is not in step with any cloud file of its own name.
    if (now && now->filePath == name) {
        now->koofrHash = hash;
        storeFileElement(*now, upload.folderKey);
        if (upload.changedWhileSent)
            owner.queue.koofrUpdateFile(now->xmlKey, now->filePath, upload.folderKey, true);
    }
    unlockFileWithKey(item.xmlKey, std::nullopt, upload.folderKey);
    if (screen && now)
        screen->fileItemChanged(*now, upload.folderKey);
    complete(upload.record);
}

void CloudTransfers::uploadFailed(const Upload& failed)
{
    kit::logDebug("Upload fail");
    Upload upload = failed;
    releaseTargets(upload.progress);
    hideCloudIndicatorView();
    // A document the cloud held (a hash value, even an empty one), or whose replacement failed, is
    // marked so the next comparison sends it again or takes the cloud's copy.
    const auto* element = owner.store().getXMLTree().getFileByKey(upload.item.xmlKey, upload.folderKey);
    if (element && (element->hasAttribute("koofrHash") || upload.record.contains("replace"))) {
        if (auto item = owner.store().paths().getFileFromXMLWithKey(upload.item.xmlKey, upload.folderKey)) {
            item->koofrHash = kUpdateRequired;
            storeFileElement(*item, upload.folderKey);
        }
    }
    unlockFileWithKey(upload.item.xmlKey, std::nullopt, upload.folderKey);
    complete(upload.record);
}

// Locks.

void CloudTransfers::lockFileWithKey(int fileKey, const std::optional<std::string>& name, int folderKey)
{
    lockedFileKey = fileKey;
    lockedFolderKey = folderKey;
    lockedFileName = name;
    locks.push_back({ fileKey, folderKey, name });
    if (const auto screen = owner.attachedScreen())
        screen->setFileLocked(fileKey, folderKey, true);
}

void CloudTransfers::unlockFileWithKey(int fileKey, const std::optional<std::string>&, int folderKey)
{
    lockedFileKey = -1;
    lockedFolderKey = -1;
    lockedFileName.reset();
    std::erase_if(locks, [&](const Lock& lock) { return lock.fileKey == fileKey && lock.folderKey == folderKey; });
    if (const auto screen = owner.attachedScreen())
        screen->setFileLocked(fileKey, folderKey, false);
}

bool CloudTransfers::isFileWithKeyLocked(int fileKey, const std::optional<std::string>& name, int folderKey) const
{
    return std::any_of(locks.begin(), locks.end(), [&](const Lock& lock) {
        if (fileKey != 0)
            return fileKey == lock.fileKey && folderKey == lock.folderKey;
        return name && !name->empty() && folderKey == lock.folderKey && name == lock.fileName;
    });
}

// The transfer indicator.

void CloudTransfers::showCloudIndicatorButtonWithFile(const std::string& path, bool upload)
{
    ++shownTransfers;
    closeIndicator.cancel();
    currentCloudFile = path;
    if (const auto screen = owner.attachedScreen()) {
        screen->enableCloudButton(true);
        screen->updateCloudActivityPopup(upload, path);
    }
}

void CloudTransfers::hideCloudIndicatorView()
{
    shownTransfers = std::max(shownTransfers - 1, 0);
    if (shownTransfers > 0)
        return; // another transfer still shows itself
    closeIndicator.cancel();
    closeIndicator = kit::dispatchAfter(kIndicatorCloseDelay, [this] { closeCloudIndicatorView(); });
}

void CloudTransfers::closeCloudIndicatorView()
{
    if (const auto screen = owner.attachedScreen()) {
        screen->enableCloudButton(false);
        screen->closeCloudActivityPopup();
    }
}
