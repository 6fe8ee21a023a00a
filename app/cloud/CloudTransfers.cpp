/*
 * Brings a document's cloud version into the library. downloadFileFromKoofr finds or makes the
 * catalogue entry, locks it and starts the transfer; landDownload moves the finished file into
 * place on a pool thread and returns to the main thread, where finishDownload and
 * takeLandedContent write hash, size and note into the entry, unlock it and complete the record.
 * The entry is looked up again by its key after the waits, since the document may be renamed,
 * edited or removed meanwhile. Concurrent transfers share the lock list, the landings held in the
 * library's register and the count behind the cloud button, so whatever a transfer takes there has
 * to be given back when it ends.
 */
#include "app/cloud/CloudTransfers.h"

#include "app/cloud/CloudJson.h"
#include "app/cloud/CloudRecordFields.h"
#include "app/cloud/CloudSynchroniser.h"
#include "app/foundation/FMSDCont.h"
#include "app/library/DocumentLibrary.h"

#include "kit/foundation/AtomicFile.h"
#include "kit/foundation/Date.h"
#include "kit/foundation/DateFormatter.h"
#include "kit/foundation/FileContents.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Md5.h"
#include "kit/foundation/Paths.h"

#include <algorithm>
#include <filesystem>
#include <random>

namespace {

constexpr double kIndicatorCloseDelay = 0.5;
constexpr const char* kDownloadImage = "fm_cloudDownloadIcon.png";
// After the document's own name, so the extension is one no folder comparison takes up.
constexpr std::string_view kUploadSuffix = ".upload";
// Compared with the length in bytes, so a UTF-8 name with accented or non-Latin letters reaches it
// with fewer than 255 characters.
constexpr std::size_t kMaxNameBytes = 255;

std::string stem(const std::string& name)
{
    return kit::deletingPathExtension(name);
}

// "Plan_004211.qlf" in the download folder.
std::string temporaryDownloadPath(const std::string& name)
{
    // One generator for the process, seeded on first use. It has no lock of its own, so this
    // function must stay on one thread.
    static std::mt19937 random { std::random_device {}() };
    char number[8];
    // The remainder runs from 0 to 999998, so the text is always six digits; with the terminator
    // it takes 7 of the 8 bytes.
    std::snprintf(number, sizeof number, "%06u", static_cast<unsigned>(random() % 999999));
    // A name without an extension gets no trailing dot: "README" becomes "README_004211".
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

} // namespace

// Whatever an earlier run left half downloaded is dropped here. Errors are ignored, so a folder
// that cannot be emptied or made shows up only later, as a failing download.
CloudTransfers::CloudTransfers(CloudSynchroniser& owner)
    : owner(owner)
{
    std::error_code ignored;
    std::filesystem::remove_all(downloadFolder(), ignored);
    std::filesystem::create_directories(downloadFolder(), ignored);
}

// The pending close captures `this` and must not fire after this point. The landings are handed
// back here because the main-thread half of landDownload returns before landingEnded once
// `lifetime` is gone; without this the register would go on holding their documents.
CloudTransfers::~CloudTransfers()
{
    closeIndicator.cancel();
    for (const auto& file : landings)
        owner.library().writers().landed(file);
}

std::string CloudTransfers::downloadFolder()
{
    return kit::appendPathComponent(kit::temporaryFolder(), "CloudDownloads");
}

std::string CloudTransfers::temporaryUploadName(std::string_view name)
{
    return std::string(name) + std::string(kUploadSuffix);
}

// The strict size comparison leaves out a name that is nothing but the suffix: ".upload" is an
// ordinary file, "Plan.qlf.upload" a temporary one.
bool CloudTransfers::isTemporaryUploadName(std::string_view name)
{
    return name.size() > kUploadSuffix.size() && name.ends_with(kUploadSuffix);
}

// "../Plan.qlf" fails by its slash and ".." by the direct comparison, so a joined path cannot
// climb out of its folder. A zero byte is refused because C file functions would end the path
// there.
bool CloudTransfers::isSafeName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.size() <= kMaxNameBytes
        && name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

void CloudTransfers::complete(const Record& record) const
{
    owner.queue.koofrActionComplete(record);
}

// When the library does not take the entry, neither the queue nor the conflict record hears of it.
// An entry marked kUpdateRequired keeps its base version, which the next upload still needs.
void CloudTransfers::storeFileElement(const FileItem& item, int folderKey) const
{
    if (!owner.library().storeDocumentFromCloud(item, folderKey))
        return;
    owner.queue.catalogueChanged();
    // A version of the cloud, or a document new to it: no earlier failure's version guards it now.
    if (item.koofrHash != kUpdateRequired)
        owner.conflicts.forgetBase(item.xmlKey, folderKey);
}

// Progress targets.

void CloudTransfers::findTargets(Progress& progress) const
{
    const auto screen = owner.attachedScreen();
    // The document itself can show progress only while its folder is the open one and its item is
    // loaded; the subfolder target is looked up independently of that.
    progress.onFile = screen && screen->openFolderKey() == progress.folderKey
        && screen->isFileLoaded(progress.fileKey, progress.folderKey);
    progress.onFolder = screen ? screen->subfolderItemHolding(progress.folderKey) : std::nullopt;
}

void CloudTransfers::resolveTargets(Progress& progress) const
{
    // The previous targets are kept for comparison so that a progress display is opened only where
    // one newly appears. If the user opens another folder and the subfolder item changes from 3 to
    // 5, the display opens on 5; a report that finds 5 again opens nothing.
    const Progress before = progress;
    findTargets(progress);
    const auto screen = owner.attachedScreen();
    if (!screen)
        return;
    if (progress.onFile && !before.onFile)
        screen->showFileProgress(progress.fileKey, progress.folderKey, progress.image);
    if (progress.onFolder && progress.onFolder != before.onFolder)
        screen->showFolderProgress(*progress.onFolder, progress.image);
}

void CloudTransfers::reportProgress(Progress& progress, std::int64_t done, std::int64_t expected) const
{
    resolveTargets(progress);
    const auto screen = owner.attachedScreen();
    if (!screen)
        return;
    // An unknown or zero total gives 0 instead of a division by zero; 512 of 2048 bytes gives 25.
    const double percent = expected > 0 ? static_cast<double>(done) / static_cast<double>(expected) * 100.0 : 0.0;
    if (progress.onFile)
        screen->setFileProgress(progress.fileKey, progress.folderKey, percent);
    if (progress.onFolder)
        screen->setFolderProgress(*progress.onFolder, percent);
    // The button has a single value for all transfers, so with several running it shows whichever
    // reported last.
    screen->setCloudProgress(percent);
}

// Hides progress where it was last resolved, not where the screen would show it now. The targets
// are cleared even without a screen, so a second call hides nothing.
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
    // Key 0 stands for a document new to this library. Any other key must have an entry, or the
    // download is refused below.
    std::optional<FileItem> item
        = fileKey != 0 ? owner.store().paths().getFileFromXMLWithKey(fileKey, folderKey) : std::nullopt;
    // A new document's record run again after a restart finds the entry its first run made, when
    // the catalogue was written meanwhile: the download fills that one rather than a second.
    if (fileKey == 0 && folderPath && isSafeName(koofrFileName)) {
        const auto* placeholder = xml.getItemAtPath(*folderPath + "/" + koofrFileName);
        auto left = placeholder && !placeholder->isFolder() ? getFileFromXMLElement(*placeholder) : std::nullopt;
        // The kDownloading mark is what tells an unfinished entry from a finished document of the
        // same name. takeLandedContent replaces the mark with a content hash, so a finished
        // document is not taken over and the download gets an available name instead.
        if (left && left->filePath == koofrFileName && left->koofrHash == kDownloading)
            item = std::move(left);
    }
    // A refused record is still completed, as on the other early exits, so the queue does not keep
    // waiting for it. Nothing has been locked or shown yet, so there is nothing to undo.
    if (!isSafeName(koofrFileName) || !folderPath || (fileKey != 0 && !item)) {
        kit::logWarning("Download file fail: no place for \"" + koofrFileName + "\"");
        complete(record);
        return;
    }
    if (item && fileKey != 0 && owner.conflicts.isInUse(fileKey, folderKey)) {
        // The editor or a computer writes it now: the next comparison after them meets the cloud's
        // version again.
        kit::logDebug("Download file kept out: the document is in use");
        complete(record);
        return;
    }
    const auto screen = owner.attachedScreen();
    if (item) {
        if (screen)
            screen->setFileIsCopying(fileKey, folderKey, true);
    } else {
        // The entry is made before any byte arrives, so the document has a key to lock and a place
        // to show progress. The available name may differ from the cloud's name, which is why both
        // are kept apart from here on.
        const auto name = xml.getAvailableFileNameInsideFolder(folderKey, koofrFileName);
        CatalogueFileFields fields;
        fields.title = name ? stem(*name) : "";
        fields.file = name;
        fields.modifiedDate = modifiedNow();
        fields.koofrHash = kDownloading;
        const auto key = name ? owner.library().enterDocumentFromCloud(folderKey, fields) : std::nullopt;
        item = key ? owner.store().paths().getFileFromXMLWithKey(*key, folderKey) : std::nullopt;
        // Catches three failures at once: no available name, an entry the library did not take,
        // and an entry that cannot be read back.
        if (!item) {
            kit::logWarning("Download file fail: no free name for \"" + koofrFileName + "\"");
            complete(record);
            return;
        }
        if (screen && screen->openFolderKey() == folderKey)
            screen->insertArrivingFile(*item, folderKey);
    }
    // The lock pairs the entry's real key with the cloud's name, so isFileWithKeyLocked can find a
    // new document by either.
    lockFileWithKey(item->xmlKey, koofrFileName, folderKey);
    // Shared by the progress, success and failure callbacks: the targets the last report resolved
    // are the ones hidden at the end. Separate copies would leave a display open after the user
    // changed folder.
    auto progress = std::make_shared<Progress>(Progress { item->xmlKey, folderKey, kDownloadImage });
    resolveTargets(*progress);
    // Built from the cloud's name, not from the entry's file name, which may have been altered to
    // be free in the folder.
    const std::string cloudPath = *folderPath + "/" + koofrFileName;
    const std::string temporary = temporaryDownloadPath(koofrFileName);
    showCloudIndicatorButtonWithFile(KoofrManager::removeFirstPathComponent(cloudPath), false);
    // The one way out for a transfer that has started and does not land. It undoes the lock, the
    // copying mark, the progress and the indicator count before completing the record. Its
    // captures are copies, since it runs after this method has returned.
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
        [this, temporary, item = *item, progress, record, failed] {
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
                [this, item, progress, record, failed](
                    const kit::Expected<std::string>& landed, const std::string& contentHash) {
                    if (!landed) {
                        kit::logWarning("Download file not stored: " + landed.error().message);
                        failed(std::nullopt);
                        return;
                    }
                    finishDownload(*landed, contentHash, item, *progress, record);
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
    std::function<void(const kit::Expected<std::string>& landed, const std::string& contentHash)> landed)
{
    // The entry as it is now names the place: a computer may have renamed the document meanwhile.
    const auto destination = currentPlace(item.xmlKey, folderKey);
    if (!destination) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        landed(kit::fail("cloud", 0, "no destination"), "");
        return;
    }
    // The last check: a computer that opened the document to write it in place, or the editor that
    // took it, keeps it; from here neither takes it until the downloaded file is in place.
    const auto landing = owner.library().writers().startsLanding(*destination);
    if (!landing) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        landed(kit::fail("cloud", 0, "a writer has the document"), "");
        return;
    }
    // Remembered so that the hold can be released by landingEnded or, if the transfers go first,
    // by the destructor.
    landings.push_back(*landing);
    // Flushing the file and then its folder to disk may take the disk tens of milliseconds.
    landingPool().dispatch([this, temporary, destination = *destination, fileKey = item.xmlKey, folderKey,
                               file = *landing, alive = std::weak_ptr(lifetime), landed] {
        std::error_code ignored;
        if (alive.expired()) { // the synchroniser closed: the record runs again at its next start
            std::filesystem::remove(temporary, ignored);
            return;
        }
        // The cloud names a content by its MD5 digest: the bytes brought tell their own version, and
        // no later question to the cloud, which may go unanswered or see a newer version, has to.
        const auto bytes = kit::readFileContents(temporary);
        const std::string hash = bytes ? kit::md5Hex(*bytes) : std::string();
        std::filesystem::create_directories(kit::deletingLastPathComponent(destination), ignored);
        auto replaced = bytes ? kit::replaceFileAtomically(destination, temporary) // removes `temporary` on failure
                              : kit::Expected<void>(kit::fail("cloud", 0, "the download cannot be read"));
        // Only the unreadable case needs this, because a failed replacement has already removed
        // the file.
        if (!bytes)
            std::filesystem::remove(temporary, ignored);
        kit::dispatchMain(
            [this, destination, fileKey, folderKey, file, alive, landed, hash, replaced = std::move(replaced)] {
                // This second check is the one that protects `this`: the transfers may have gone
                // after the pool thread looked. Creation, destruction and this block all belong to
                // the main thread, so they cannot go while it runs.
                if (!alive.lock())
                    return;
                // Released before the outcome is looked at, so that success and both failures
                // below let go of the document alike.
                landingEnded(file);
                if (!replaced) {
                    landed(kit::Unexpected(replaced.error()), "");
                    return;
                }
                // True for a renamed or moved document and also for a removed one, as an empty
                // optional differs from any path. If "Plan.qlf" became "Plan B.qlf" during the
                // landing, the new bytes sit under the old name and are deleted unless an entry
                // now uses it.
                if (currentPlace(fileKey, folderKey) != destination) {
                    // The document left this place while the file landed: what landed there is no
                    // document, unless another one took the name meanwhile.
                    const auto& xml = owner.store().getXMLTree();
                    const auto folderPath = xml.getFolderPath(folderKey);
                    std::error_code ignored;
                    if (!folderPath || !xml.getItemAtPath(*folderPath + "/" + kit::lastPathComponent(destination)))
                        std::filesystem::remove(destination, ignored);
                    landed(kit::fail("cloud", 0, "the document left its place while its download landed"), "");
                    return;
                }
                landed(destination, hash);
            });
    });
}

// The search makes a repeated call harmless: the register is told only when the hold was still in
// the list.
void CloudTransfers::landingEnded(const DocumentWriters::FileIdentity& file)
{
    if (const auto found = std::find(landings.begin(), landings.end(), file); found != landings.end()) {
        landings.erase(found);
        owner.library().writers().landed(file);
    }
}

std::optional<std::string> CloudTransfers::currentPlace(int fileKey, int folderKey) const
{
    const auto paths = owner.store().paths();
    const auto now = paths.getFileFromXMLWithKey(fileKey, folderKey);
    return now ? paths.getFullPathOfFile(*now, folderKey) : std::nullopt;
}

void CloudTransfers::finishDownload(const std::string& destination, const std::string& contentHash,
    const FileItem& item, Progress progress, const Record& record)
{
    kit::logDebug("Download file OK");
    FMSDCont::shared().tEvent("Cloud", "fileDownloaded", "");
    releaseTargets(progress);
    hideCloudIndicatorView();
    const int folderKey = progress.folderKey;
    Landed landed;
    landed.contentHash = contentHash;
    std::error_code unknown;
    const auto size = std::filesystem::file_size(destination, unknown);
    // An unreadable size is stored as 0; the download still counts as landed.
    landed.fileSize = unknown ? 0 : size;
    landed.note = owner.library().noteOfDocument(destination);
    if (const auto screen = owner.attachedScreen()) {
        screen->fileOrDirChanged();
        screen->setFileIsCopying(item.xmlKey, folderKey, false);
    }
    auto& feed = owner.library().feed();
    // Announced before takeLandedContent reads the entry, so a change made to the entry in
    // response is kept, not overwritten by an older copy.
    feed.changeAs(ChangeOrigin::cloud, [&] { feed.documentFileArrived(item.xmlKey, folderKey, destination); });
    takeLandedContent(item.xmlKey, folderKey, landed, record);
}

// The entry may be gone or may carry a newer edit by now. Either way no hash is written, but the
// lock is still released and the record completed. Writing the hash over an unsent edit would make
// the entry look equal to the cloud's version.
void CloudTransfers::takeLandedContent(int fileKey, int folderKey, const Landed& landed, const Record& record)
{
    // The download owns the content's values alone; the rest of the entry stays as it is now.
    auto item = owner.store().paths().getFileFromXMLWithKey(fileKey, folderKey);
    // An edit handed back since the landing is not in step with this hash.
    if (item && !owner.conflicts.hasUnsentChange(fileKey, folderKey)) {
        item->koofrHash = landed.contentHash;
        item->fileSize = landed.fileSize;
        // A document that yields no note leaves the entry's present note alone.
        if (landed.note)
            item->note = *landed.note;
        storeFileElement(*item, folderKey);
    }
    unlockFileWithKey(fileKey, std::nullopt, folderKey);
    if (const auto screen = owner.attachedScreen(); screen && item) {
        screen->fileItemChanged(*item, folderKey);
        if (owner.linksForItem(*item, folderKey))
            screen->setFileHasLink(fileKey, folderKey, true);
    }
    complete(record);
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

// Locks are matched by the two keys and the name is ignored. With several transfers running, the
// `locked…` fields are reset even if other locks remain, so only `locks` tells what is still held.
void CloudTransfers::unlockFileWithKey(int fileKey, const std::optional<std::string>&, int folderKey)
{
    lockedFileKey = -1;
    lockedFolderKey = -1;
    lockedFileName.reset();
    std::erase_if(locks, [&](const Lock& lock) { return lock.fileKey == fileKey && lock.folderKey == folderKey; });
    if (const auto screen = owner.attachedScreen())
        screen->setFileLocked(fileKey, folderKey, false);
}

// With a key, the name plays no part. With key 0 the cloud name decides: a lock { 12, 7,
// "Plan.qlf" } answers true for key 0, "Plan.qlf" and folder 7. Key 0 with a missing or empty name
// matches nothing.
bool CloudTransfers::isFileWithKeyLocked(int fileKey, const std::optional<std::string>& name, int folderKey) const
{
    return std::any_of(locks.begin(), locks.end(), [&](const Lock& lock) {
        if (fileKey != 0)
            return fileKey == lock.fileKey && folderKey == lock.folderKey;
        return name && !name->empty() && folderKey == lock.folderKey && name == lock.fileName;
    });
}

void CloudTransfers::clientGone()
{
    // Each running transfer holds one lock, and shows its progress where the screen shows it now.
    for (const auto& lock : std::exchange(locks, {})) {
        Progress shown { lock.fileKey, lock.folderKey };
        findTargets(shown);
        releaseTargets(shown);
        unlockFileWithKey(lock.fileKey, lock.fileName, lock.folderKey);
    }
    // Set to zero directly, as the transfers' own hide calls are not awaited; the button then
    // closes at once, without the usual delay.
    shownTransfers = 0;
    closeIndicator.cancel();
    closeCloudIndicatorView();
}

// The transfer indicator.

void CloudTransfers::showCloudIndicatorButtonWithFile(const std::string& path, bool upload)
{
    // Each call must be paired with one hideCloudIndicatorView, or the button stays enabled.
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
    // Two shows and one hide leave 1, so the button stays; the second hide reaches 0 and starts
    // the delay. The floor keeps a hide that comes after clientGone from making the count
    // negative, which would let the next transfer's count start too low.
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
