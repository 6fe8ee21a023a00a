/*
 * Keeps track of which cloud version each local change was made from, and uses that to keep unsent
 * work when the cloud brings a change. The shared state is one array in the user defaults, with a
 * record per document and account holding a content hash, or no hash where the document is new to
 * that account's cloud. It works together with the hash attribute of the catalogue entry, which
 * holds a real hash, a marker or nothing. Edits load the whole array, change it in memory and
 * write it back, and the version is stored before the entry that depends on it is marked. Folder
 * removal and the two-version rename read both to decide what may go, what stays and what is
 * queued.
 */
#include "app/cloud/CloudConflicts.h"

#include "app/cloud/CloudRecordFields.h"
#include "app/cloud/CloudSyncPass.h"
#include "app/cloud/CloudSynchroniser.h"
#include "app/foundation/PopupResources.h"
#include "app/library/DocumentLibrary.h"

#include "kit/foundation/Date.h"
#include "kit/foundation/DateFormatter.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"

#include <algorithm>
#include <vector>

namespace {

// The account whose cloud holds a kept version.
constexpr const char* kAccountField = "userID";

// A missing array reads as an empty one. Callers edit the returned array and must pass it to
// `storeBases` for the change to last.
kit::Value::Array storedBases()
{
    return kit::UserDefaults::standard()->arrayForKey(CloudConflicts::kBaseHashesKey).value_or(kit::Value::Array {});
}

// One that names no account (kept by an older run, or before any account was known) is the one
// the list is kept for; the next sign-in of another account names it. No `account`: any.
const kit::Value::Dictionary* keptIn(const kit::Value& stored, int folderKey, const std::optional<std::string>& account)
{
    // An empty `account` is not the same as none. None matches a record of any account, while an
    // empty string, the answer before any sign-in, matches just the records that name no account.
    const auto* record = stored.dictionary();
    return record && cloud::integerField(*record, "folderKey") == folderKey
            && (!account || !record->contains(kAccountField) || cloud::textField(*record, kAccountField) == *account)
        ? record
        : nullptr;
}

bool isBaseOf(const kit::Value& stored, int fileKey, int folderKey, const std::optional<std::string>& account)
{
    const auto* record = keptIn(stored, folderKey, account);
    return record && cloud::integerField(*record, "fileKey") == fileKey;
}

} // namespace

CloudConflicts::CloudConflicts(CloudSynchroniser& owner)
    : owner(owner)
{
}

bool CloudConflicts::isCloudHash(const std::string& hash)
{
    // The markers live in the same attribute as real hashes, so a hash has to pass here before it
    // is kept as a version or compared as one.
    return !hash.empty() && hash != CloudTransfers::kDownloading && hash != CloudTransfers::kUpdateRequired;
}

std::string CloudConflicts::conflictName(const std::string& fileName)
{
    // The date carries no time, so a second conflict on the same day gives the same name again;
    // `keepBothVersions` asks the catalogue for a free variant of it. A name without an extension
    // gets no trailing dot: "Plan" becomes "Plan (conflict 2026-12-15)".
    kit::DateFormatter formatter;
    formatter.setDateFormat("yyyy-MM-dd");
    const std::string extension = kit::pathExtension(fileName);
    return kit::deletingPathExtension(fileName) + " (conflict " + formatter.stringFromDate(kit::Date::now()) + ")"
        + (extension.empty() ? "" : "." + extension);
}

bool CloudConflicts::hasUnsentChange(int fileKey, int folderKey) const
{
    const auto& xml = owner.store().getXMLTree();
    const auto* file = xml.getFileByKey(fileKey, folderKey);
    if (!file)
        return false;
    // A document being downloaded is not unsent by its marker alone; it counts only if an upload
    // is queued or a writer holds it. An entry that is gone counts as having nothing to lose.
    const std::string hash = file->attribute("koofrHash");
    return hash.empty() || hash == CloudTransfers::kUpdateRequired || isUploadQueued(fileKey, folderKey)
        || isInUse(fileKey, folderKey);
}

std::optional<std::string> CloudConflicts::fullPathOf(int fileKey, int folderKey) const
{
    const auto paths = owner.store().paths();
    const auto file = paths.getFileFromXMLWithKey(fileKey, folderKey);
    return file ? paths.getFullPathOfFile(*file, folderKey) : std::nullopt;
}

bool CloudConflicts::isOpenInEditor(int fileKey, int folderKey) const
{
    const auto fullPath = fullPathOf(fileKey, folderKey);
    return fullPath && owner.library().writers().holds(*fullPath);
}

bool CloudConflicts::isInUse(int fileKey, int folderKey) const
{
    const auto fullPath = fullPathOf(fileKey, folderKey);
    // A document whose path can't be resolved counts as not in use, so callers go on to their own
    // check that the entry exists.
    return fullPath && !owner.library().writers().mayReplace(*fullPath);
}

std::string CloudConflicts::account()
{
    // The settings key wins as soon as `claimBases` has written it. The result is empty when
    // neither key is set, and `keepBase` then leaves the account out of the record.
    const auto defaults = kit::UserDefaults::standard();
    if (auto keeper = defaults->stringForKey(kBaseHashesUserKey))
        return *keeper;
    // An older run kept versions while signed out without naming the account: they are of the one
    // whose activity feed this device read last.
    return defaults->stringForKey(CloudSyncPass::kLastActivityUserKey).value_or("");
}

void CloudConflicts::storeBases(const kit::Value::Array& bases) const
{
    auto defaults = kit::UserDefaults::standard();
    defaults->setObject(kBaseHashesKey, bases);
    // Owed when it fails: an entry marked unsent names the version its change was made from only
    // here, so the catalogue holding that entry must not reach the disk ahead of it.
    owner.settingsWriter.save(std::move(defaults), true);
}

void CloudConflicts::rememberBase(int fileKey, int folderKey, const std::string& hash)
{
    // Markers and empty hashes are ignored, so a second failed upload, whose entry already carries
    // the mark, doesn't wipe out the version kept at the first failure. An equal hash is skipped
    // to spare a write of the settings.
    if (isCloudHash(hash) && baseOf(fileKey, folderKey) != hash)
        keepBase(fileKey, folderKey, hash);
}

void CloudConflicts::rememberNewDocument(int fileKey, int folderKey)
{
    // `baseOf` is empty both when nothing is kept and when a record without a hash is kept. In the
    // second case an equal record simply takes the place of the old one.
    if (baseOf(fileKey, folderKey).empty())
        keepBase(fileKey, folderKey, std::nullopt);
}

void CloudConflicts::keepBase(int fileKey, int folderKey, const std::optional<std::string>& hash)
{
    const std::string keeper = account();
    auto bases = storedBases();
    // This also removes a record that names no account, since it counts as the current account's.
    // Records naming other accounts stay: with one for A and one for B, and B current, only B's is
    // replaced.
    std::erase_if(bases, [&](const kit::Value& stored) { return isBaseOf(stored, fileKey, folderKey, keeper); });
    kit::Value::Dictionary base { { "fileKey", std::int64_t(fileKey) }, { "folderKey", std::int64_t(folderKey) } };
    if (hash)
        base["koofrHash"] = *hash;
    // Without a known account the record stays unnamed, and `claimBases` gives it an owner at the
    // next sign-in.
    if (!keeper.empty())
        base[kAccountField] = keeper;
    bases.emplace_back(std::move(base));
    storeBases(bases);
}

std::string CloudConflicts::baseOf(int fileKey, int folderKey) const
{
    const std::string keeper = account();
    for (const auto& stored : storedBases())
        if (isBaseOf(stored, fileKey, folderKey, keeper))
            return cloud::textField(*stored.dictionary(), "koofrHash");
    return {};
}

std::map<int, std::string> CloudConflicts::basesIn(int folderKey) const
{
    const std::string keeper = account();
    // Documents kept as new appear here with an empty hash, so a reader must not take the presence
    // of a key for a known version. For duplicate records `emplace` keeps the first, which agrees
    // with `baseOf`.
    std::map<int, std::string> bases;
    for (const auto& stored : storedBases())
        if (const auto* record = keptIn(stored, folderKey, keeper))
            bases.emplace(
                static_cast<int>(cloud::integerField(*record, "fileKey")), cloud::textField(*record, "koofrHash"));
    return bases;
}

void CloudConflicts::forgetBase(int fileKey, int folderKey)
{
    forgetBases(fileKey, folderKey, account());
}

kit::Expected<void> CloudConflicts::keepBaseOfHandBack(int fileKey, int folderKey, const std::string& hash)
{
    if (!isCloudHash(hash))
        return {};
    rememberBase(fileKey, folderKey, hash);
    // The save runs even when `rememberBase` found the same hash already kept, because the earlier
    // save of it may still be owed.
    return owner.settingsWriter.saveNow(kit::UserDefaults::standard());
}

kit::Expected<void> CloudConflicts::leaveBaseToQueue(int fileKey, int folderKey)
{
    // The records reach the settings before the version leaves them: a save between the two
    // writes both, never neither.
    owner.queue.writeBatchNow();
    // Only the current account's record goes. Those of signed-out accounts stay, as the queued
    // upload does nothing for their clouds.
    forgetBase(fileKey, folderKey);
    return owner.settingsWriter.saveNow(kit::UserDefaults::standard());
}

void CloudConflicts::forgetDocument(int fileKey, int folderKey)
{
    forgetBases(fileKey, folderKey, std::nullopt);
}

std::set<std::string> CloudConflicts::signedOutKeepersOf(const kit::Value::Array& bases, int fileKey, int folderKey)
{
    const std::string keeper = account();
    std::set<std::string> keepers;
    // Records without an account are passed over: they belong to the current account, whose own
    // session sends the change.
    for (const auto& stored : bases)
        if (isBaseOf(stored, fileKey, folderKey, std::nullopt) && stored.dictionary()->contains(kAccountField)
            && cloud::textField(*stored.dictionary(), kAccountField) != keeper)
            keepers.insert(cloud::textField(*stored.dictionary(), kAccountField));
    return keepers;
}

void CloudConflicts::followCopiedDocument(int fileKey, int folderKey, int copyKey, int copyFolderKey)
{
    keepAsNewTo(signedOutKeepersOf(storedBases(), fileKey, folderKey), copyKey, copyFolderKey);
}

void CloudConflicts::keepAsNewTo(const std::set<std::string>& accounts, int fileKey, int folderKey)
{
    // The records are gathered in memory and saved once at the end. With accounts A and B and a
    // version already kept for A, only a record for B is added, so A's known version is not lost.
    auto bases = storedBases();
    bool kept = false;
    for (const auto& keeper : accounts) {
        if (std::any_of(bases.begin(), bases.end(),
                [&](const kit::Value& stored) { return isBaseOf(stored, fileKey, folderKey, keeper); }))
            continue;
        bases.emplace_back(kit::Value::Dictionary { { "fileKey", std::int64_t(fileKey) },
            { "folderKey", std::int64_t(folderKey) }, { kAccountField, keeper } });
        kept = true;
    }
    if (kept)
        storeBases(bases);
}

void CloudConflicts::followMovedDocument(int fileKey, int folderKey, int newKey, int newFolderKey)
{
    const std::string keeper = account();
    const auto& xml = owner.store().getXMLTree();
    const auto* file = xml.getFileByKey(fileKey, folderKey);
    // The old path can be read only while the old entry is in the catalogue, so this has to run
    // before that entry is removed. Without a path the records still move, but no delete is set
    // aside.
    const auto oldPath = file ? xml.getFullPath(folderKey, file->attribute("file")) : std::nullopt;
    auto bases = storedBases();
    // A cut is a copy before it is a move: what the copy kept for an account gives way to what the
    // document kept for it.
    for (const auto& moving : signedOutKeepersOf(bases, fileKey, folderKey))
        std::erase_if(bases, [&](const kit::Value& stored) { return isBaseOf(stored, newKey, newFolderKey, moving); });
    bool followed = false;
    for (auto& stored : bases) {
        // The pointer may be null for a malformed record; `isBaseOf` in the next test rejects that
        // case before the pointer is used.
        auto* record = stored.dictionary();
        if (!isBaseOf(stored, fileKey, folderKey, std::nullopt) || !record->contains(kAccountField)
            || cloud::textField(*record, kAccountField) == keeper)
            continue;
        // A record with a hash means that account's cloud has a copy at the old place. For
        // example, file 7 in folder 2 with hash h1 for A, moved to key 9 in folder 4, sets aside a
        // delete for A guarded by h1, and the record becomes 9 in folder 4 without a hash. A
        // record that had no hash has nothing to delete and just changes keys.
        if (const std::string base = cloud::textField(*record, "koofrHash"); !base.empty() && oldPath)
            CloudActionQueue::setAsideDeleteFile(cloud::textField(*record, kAccountField), *oldPath, base);
        (*record)["fileKey"] = std::int64_t(newKey);
        (*record)["folderKey"] = std::int64_t(newFolderKey);
        record->erase("koofrHash");
        followed = true;
    }
    if (followed)
        storeBases(bases);
}

void CloudConflicts::forgetBases(int fileKey, int folderKey, const std::optional<std::string>& keeper) const
{
    auto bases = storedBases();
    // The settings are written only when a record was really removed.
    if (std::erase_if(bases, [&](const kit::Value& stored) { return isBaseOf(stored, fileKey, folderKey, keeper); })
        > 0)
        storeBases(bases);
}

void CloudConflicts::claimBases(const std::string& user)
{
    // Read before the key is changed below, since `account` answers the new user from then on.
    // Unnamed records go to this previous account, or to `user` when there was none.
    const std::string previous = account();
    if (user.empty() || previous == user)
        return;
    auto bases = storedBases();
    for (auto& stored : bases)
        if (auto* record = stored.dictionary(); record && !record->contains(kAccountField))
            (*record)[kAccountField] = previous.empty() ? user : previous;
    // Set before the loop below, because `forgetBase` and the marking methods act on whatever
    // `account` answers, which must be `user` by then.
    kit::UserDefaults::standard()->setString(kBaseHashesUserKey, user);
    storeBases(bases);
    // Kept for this account while another one's session took the entry in step with its own cloud.
    const auto& xml = owner.store().getXMLTree();
    // The loop runs over the local array while the calls inside it rewrite the stored one, so
    // removing a record there does not disturb the iteration.
    for (const auto& stored : bases) {
        const auto* record = stored.dictionary();
        if (!record || cloud::textField(*record, kAccountField) != user)
            continue;
        const int fileKey = static_cast<int>(cloud::integerField(*record, "fileKey"));
        const int folderKey = static_cast<int>(cloud::integerField(*record, "folderKey"));
        const auto* file = xml.getFileByKey(fileKey, folderKey);
        const std::string base = cloud::textField(*record, "koofrHash");
        // An entry with a real hash was brought in step by another account's session, so it needs
        // marking again. With an empty hash or a marker the entry is still to be sent, and a kept
        // hash stays as it is for that upload.
        if (!file || !isCloudHash(file->attribute("koofrHash"))) {
            if (base.empty())
                forgetBase(fileKey, folderKey); // gone, or its entry still names no cloud's version
        } else if (base.empty()) {
            markUnsentAsNew(fileKey, folderKey);
        } else {
            markUnsent(fileKey, folderKey, base);
        }
    }
}

void CloudConflicts::markUnsent(int fileKey, int folderKey, const std::string& base)
{
    // An unusable `base` is passed on as unknown, not as empty: unknown falls back to the hash in
    // the entry, while empty means the document is new and drops the kept record.
    markUnsentWithBase(fileKey, folderKey, isCloudHash(base) ? std::optional(base) : std::nullopt);
}

bool CloudConflicts::markUnsentAsNew(int fileKey, int folderKey)
{
    return markUnsentWithBase(fileKey, folderKey, std::string());
}

bool CloudConflicts::markUnsentWithBase(int fileKey, int folderKey, const std::optional<std::string>& base)
{
    auto item = owner.store().paths().getFileFromXMLWithKey(fileKey, folderKey);
    if (!item)
        return false;
    // This has to come before the entry's hash is overwritten with the marker below, since that
    // hash may be the only trace of the version the change was made from.
    if (base && base->empty())
        forgetBase(fileKey, folderKey);
    else
        rememberBase(fileKey, folderKey, base.value_or(item->koofrHash));
    item->koofrHash = CloudTransfers::kUpdateRequired;
    owner.transfers.storeFileElement(*item, folderKey);
    // The tile shows the entry as it is now, as a whole redraw of the pane would.
    if (const auto screen = owner.attachedScreen())
        screen->fileItemChanged(*item, folderKey);
    return true;
}

void CloudConflicts::keepCloudVersion(FileItem moved, int folderKey, const std::string& hash, const std::string& base)
{
    // A hand-back clears the hash before it marks its change unsent, the version the change was made
    // from kept first: a process ended between the two leaves that version to follow the document.
    const bool unsent = hash == CloudTransfers::kUpdateRequired || (hash.empty() && isCloudHash(base));
    // An empty hash with no known version, or the downloading marker, leaves the entry as the move
    // made it.
    if (!unsent && !isCloudHash(hash))
        return;
    // After an interrupted hand-back this stores an empty hash again. The version kept under the
    // new key then makes the folder comparison send an update instead of a new upload.
    moved.koofrHash = hash;
    owner.transfers.storeFileElement(moved, folderKey);
    if (unsent)
        rememberBase(moved.xmlKey, folderKey, base);
}

void CloudConflicts::keepChangesLeftInPlace()
{
    auto& library = owner.library();
    const auto left = library.documentsLeftWrittenInPlace();
    for (auto [changed, folderKey] : left) {
        // Taken before the marker replaces it. If it is empty or a marker, `rememberBase` ignores
        // it and whatever was kept earlier stays.
        const std::string base = changed.koofrHash;
        // One that named no cloud version is unsent already, and goes as such.
        if (isCloudHash(base))
            changed.koofrHash = CloudTransfers::kUpdateRequired;
        owner.transfers.storeFileElement(changed, folderKey);
        rememberBase(changed.xmlKey, folderKey, base);
    }
    if (!left.empty() && !library.writeCatalogue())
        return; // noted still: the next start keeps them
    library.writers().forgetWritesLeftInPlace();
}

bool CloudConflicts::isUploadQueued(int fileKey, int folderKey) const
{
    const auto& xml = owner.store().getXMLTree();
    const auto* file = xml.getFileByKey(fileKey, folderKey);
    const auto path = file ? xml.getFullPath(folderKey, file->attribute("file")) : std::nullopt;
    const auto uploads = owner.queue.queuedUploadPaths();
    // The path is lowercased before the search because it is matched against the queue's paths
    // exactly.
    return path && std::find(uploads.begin(), uploads.end(), kit::lowercased(*path)) != uploads.end();
}

bool CloudConflicts::holdsUnsentContent(int folderKey) const
{
    return holdsDocument(folderKey, [this](int fileKey, int inFolder) { return hasUnsentChange(fileKey, inFolder); });
}

bool CloudConflicts::holdsDocumentInUse(int folderKey) const
{
    return holdsDocument(folderKey, [this](int fileKey, int inFolder) { return isInUse(fileKey, inFolder); });
}

bool CloudConflicts::holdsDocument(int folderKey, const std::function<bool(int fileKey, int folderKey)>& test) const
{
    const auto* folder = owner.store().getXMLTree().getFolderByKey(folderKey);
    if (!folder)
        return false;
    for (std::size_t index = 0; index < folder->childCount(); ++index) {
        const auto& child = folder->child(index);
        const int key = child.intAttribute("key");
        // A subfolder is searched with its own key as the parent of its documents. The search ends
        // at the first match, so the test may not run for every document.
        if (child.isFolder() ? holdsDocument(key, test) : test(key, folderKey))
            return true;
    }
    return false;
}

void CloudConflicts::removeFolderKeepingUnsent(int folderKey)
{
    // Documents held by a writer count as unsent too, so a folder with a project open in it is
    // kept even if its content matches the cloud.
    if (holdsUnsentContent(folderKey)) {
        kit::logDebug("A folder removed in the cloud stays: it holds changes not sent yet");
        removeInStepContent(folderKey);
    } else {
        owner.library().deleteFolderWithKey(folderKey, ChangeOrigin::cloud);
    }
    static_cast<void>(owner.library().writeCatalogue()); // a failure is told on the library's feed
}

void CloudConflicts::removeInStepContent(int folderKey)
{
    const auto* folder = owner.store().getXMLTree().getFolderByKey(folderKey);
    if (!folder)
        return;
    std::vector<std::pair<int, bool>> children; // key, is a folder: the removals change the element
    for (std::size_t index = 0; index < folder->childCount(); ++index)
        children.emplace_back(folder->child(index).intAttribute("key"), folder->child(index).isFolder());
    auto& library = owner.library();
    for (const auto& [key, isFolder] : children) {
        // A subfolder holding unsent work stays and is thinned out from within. For a folder with
        // an unsent document, one in step and a subfolder in step, the last two go and the unsent
        // document stays in its folder.
        if (isFolder && holdsUnsentContent(key))
            removeInStepContent(key);
        else if (isFolder)
            library.deleteFolderWithKey(key, ChangeOrigin::cloud);
        else if (!hasUnsentChange(key, folderKey))
            library.deleteFileWithKey(key, folderKey, ChangeOrigin::cloud);
    }
}

std::optional<FileItem> CloudConflicts::sendAsNew(int fileKey, int folderKey, const std::string& name)
{
    const auto file = owner.store().paths().getFileFromXMLWithKey(fileKey, folderKey);
    // Read before the rename, because afterwards the entry gives only the new path, and the
    // waiting uploads are found by the old one.
    const auto oldPath = file ? owner.store().getXMLTree().getFullPath(folderKey, file->filePath) : std::nullopt;
    if (!oldPath || !owner.library().renameDocumentFromCloud(fileKey, folderKey, name))
        return std::nullopt;
    // Under its new name the document never reached the cloud: it goes up as a new one.
    auto renamed = owner.store().paths().getFileFromXMLWithKey(fileKey, folderKey);
    if (!renamed)
        return std::nullopt;
    renamed->koofrHash.clear();
    owner.transfers.storeFileElement(*renamed, folderKey);
    // An empty hash with a version still kept is what the folder comparison reads as an
    // interrupted hand-back, and it would queue an update of that version instead of a new upload.
    forgetBase(fileKey, folderKey);
    owner.queue.dropWaitingUploads(*oldPath);
    owner.queue.koofrUploadFile(fileKey, folderKey, false);
    return renamed;
}

bool CloudConflicts::keepBothVersions(int fileKey, int folderKey)
{
    if (isInUse(fileKey, folderKey)) {
        // The writer writes to the document's path until its hand-back, whose upload meets the
        // cloud's version again.
        kit::logDebug("A document changed here and in the cloud keeps its name while a writer holds it");
        return false;
    }
    // This copy of the entry is from before the rename, so its name is still the one the cloud's
    // file has. The download and the message below depend on that.
    const auto file = owner.store().paths().getFileFromXMLWithKey(fileKey, folderKey);
    const auto name = file
        ? owner.store().getXMLTree().getAvailableFileNameInsideFolder(folderKey, conflictName(file->filePath))
        : std::nullopt;
    const auto renamed = name ? sendAsNew(fileKey, folderKey, *name) : std::nullopt;
    if (!renamed) {
        kit::logWarning("A document changed here and in the cloud could not take a name of its own");
        return false;
    }
    // Key 0 stands for no local document, as in the folder comparison's downloads: the old name is
    // free now, and the cloud's version arrives under an entry of its own.
    owner.queue.koofrDownloadFile(file->filePath, 0, folderKey);
    // With no screen attached the message is skipped, but the rename and both transfers are
    // already under way.
    if (const auto screen = owner.attachedScreen()) {
        screen->fileItemChanged(*renamed, folderKey);
        screen->fileOrDirChanged();
        screen->showAlert("", kit::format(popup_resources::text("_CLOUD_TWO_VERSIONS_"), file->title, renamed->title),
            popup_resources::text("OK"));
    }
    return true;
}
