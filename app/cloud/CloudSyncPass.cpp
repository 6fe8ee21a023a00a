#include "app/cloud/CloudSyncPass.h"

#include "app/cloud/CloudFolderRemoval.h"
#include "app/cloud/CloudSynchroniser.h"
#include "app/foundation/HelperFunctions.h"
#include "app/library/DocumentLibrary.h"

#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"

#include <algorithm>
#include <utility>

namespace {

constexpr const char* kSharedRoot = "Shared";
// The kind of a waiting entry made here: the cloud's copy of a document takes the name it was given
// here while changes made elsewhere waited for it.
constexpr const char* kNamedHere = "namedHere";

std::string comparable(std::string_view path)
{
    return kit::lowercased(HelperFunctions::clipFirstAndLastSlashFromPath(path));
}

std::string timestampText(const kit::Value& timestamp)
{
    if (const auto* whole = timestamp.integer())
        return std::to_string(*whole);
    if (const auto* text = timestamp.string())
        return *text;
    return kit::format("%.0f", timestamp.numberValue());
}

double timestampNumber(const kit::Value& timestamp)
{
    if (const auto* text = timestamp.string())
        return std::strtod(text->c_str(), nullptr);
    return timestamp.numberValue();
}

// The new last component of a feed entry; none (logged) when it cannot name a folder or document.
std::optional<std::string> newName(const std::string& newPath)
{
    const std::string name = kit::lastPathComponent(HelperFunctions::clipFirstAndLastSlashFromPath(newPath));
    if (FMXml::refusesName(name, true, "cloud name"))
        return std::nullopt;
    return name;
}

// The document of `folder` that the cloud's `name` names: the cloud's names match in any letter case
// and either Unicode form of a letter.
const CatalogueElement* documentNamed(const CatalogueElement& folder, std::string_view name)
{
    const auto* child = CatalogueTree::getChildNamed(folder, name, CatalogueTree::NameMatch::anyCase);
    return child && !child->isFolder() ? child : nullptr;
}

// Whether the catalogue path `path` is `place` or lies inside it, in any letter case.
bool isAtOrInside(const std::string& path, const std::string& place)
{
    return !place.empty() && kit::lowercased(path).starts_with(kit::lowercased(place))
        && (path.size() == place.size() || path[place.size()] == '/');
}

bool isAsideFolder(const std::string& path)
{
    return CloudFolderRemoval::isAsideName(
        kit::lastPathComponent(HelperFunctions::clipFirstAndLastSlashFromPath(path)));
}

// A waiting feed entry as the settings keep it, and back.
kit::Value storedEntry(const kActivity& entry)
{
    return kit::Value::Dictionary { { "type", std::int64_t { entry.type } }, { "typeString", entry.typeString },
        { "id", entry.id }, { "path", entry.path }, { "pathNew", entry.pathNew } };
}

std::optional<kActivity> entryOf(const kit::Value& stored)
{
    const auto text = [&](const char* key) {
        const auto* value = stored.find(key);
        return value && value->string() ? *value->string() : std::string();
    };
    const auto* type = stored.find("type");
    if (!type || !type->integer())
        return std::nullopt;
    kActivity entry;
    entry.type = static_cast<std::int32_t>(*type->integer());
    entry.typeString = text("typeString");
    entry.id = text("id");
    entry.path = text("path");
    entry.pathNew = text("pathNew");
    return entry;
}

// The folder holding a document element; none at the top.
std::optional<FolderItem> folderOf(const CatalogueElement& item)
{
    return item.parent() ? getFolderFromXMLElement(*item.parent()) : std::nullopt;
}

} // namespace

CloudSyncPass::CloudSyncPass(CloudSynchroniser& owner)
    : owner(owner)
{
    loadWaiting();
}

void CloudSyncPass::loadWaiting()
{
    const auto stored = kit::UserDefaults::standard()->arrayForKey(kWaitingActivitiesKey);
    for (const auto& value : stored.value_or(kit::Value::Array {}))
        if (auto entry = entryOf(value))
            waitingForHandBack.push_back(std::move(*entry));
}

void CloudSyncPass::storeWaiting() const
{
    kit::Value::Array stored;
    for (const auto& entry : waitingForHandBack)
        stored.push_back(storedEntry(entry));
    if (kit::UserDefaults::standard()->arrayForKey(kWaitingActivitiesKey).value_or(kit::Value::Array {}) == stored)
        return;
    owner.storeUserList(kWaitingActivitiesKey, kWaitingActivitiesUserKey, stored);
}

void CloudSyncPass::syncKoofrMountsAndActivities(bool recursive, bool fromRoots)
{
    if (!owner.internetReachable || !owner.koofrLogin || fetchingMounts || !owner.koofrManager)
        return;
    fetchingMounts = true;
    owner.koofrMounts = false;
    owner.koofrManager->getMountsWithSuccess(
        [this, recursive, fromRoots](const KoofrManager::Mounts& mounts) {
            kit::logDebug("get mount OK");
            owner.koofrMounts = true;
            mountsReloaded(mounts);
            syncKoofrActivities(recursive, fromRoots);
            if (refreshCloudLinks)
                refreshLinks();
            fetchingMounts = false;
        },
        [this](const std::optional<kit::Error>&) {
            kit::logDebug("get mount fail");
            fetchingMounts = false;
        });
}

void CloudSyncPass::mountsReloaded(const std::vector<std::shared_ptr<kMount>>& mounts)
{
    const auto& xml = owner.store().getXMLTree();
    const auto screen = owner.attachedScreen();
    std::vector<std::string> shareNames;
    bool rootAdded = false;
    for (const auto& mount : mounts) {
        if (!mount)
            continue;
        const auto root = owner.koofrManager->getLocalRootNameForMount(*mount);
        if (root && !xml.getRootByTitle(*root) && owner.library().addRootFromCloud(*root))
            rootAdded = true;
        std::optional<std::string> path;
        if (mount->device == "import") {
            if (const auto share = owner.koofrManager->getLocalSharedMountNameForMount(*mount)) {
                shareNames.push_back(*share);
                path = std::string(kSharedRoot) + "/" + *share;
            }
        } else if (!root && mount->device == "export" && !mount->path.empty()) {
            // The mount keeps the root path without its outer slashes: "Quillon/Projects" is
            // "Local/Projects" here.
            const auto inside = HelperFunctions::removeFirstPathComponent(mount->path);
            if (!inside.empty())
                path = "Local/" + inside;
        }
        const auto* item = path ? xml.getItemAtPath(*path) : nullptr;
        if (screen && item && item->isFolder())
            screen->setFolderSharedByMe(item->intAttribute("key"), mount->hasUsers);
    }
    if (rootAdded && screen)
        screen->reloadSubFolders();
    removeStaleShares(shareNames);
}

void CloudSyncPass::removeStaleShares(const std::vector<std::string>& shareNames)
{
    const auto* shared = owner.store().getXMLTree().getRootByTitle(kSharedRoot);
    if (!shared)
        return;
    std::vector<int> stale;
    for (std::size_t index = 0; index < shared->childCount(); ++index) {
        const auto& child = shared->child(index);
        if (child.isFolder()
            && std::find(shareNames.begin(), shareNames.end(), child.attribute("title")) == shareNames.end())
            stale.push_back(child.intAttribute("key"));
    }
    if (stale.empty())
        return;
    // A share of an account signed out of may hold edits that never reached it: they stay.
    for (const int key : stale)
        owner.conflicts.removeFolderKeepingUnsent(key);
    if (const auto screen = owner.attachedScreen())
        screen->reloadSubFolders();
}

void CloudSyncPass::refreshLinks()
{
    refreshCloudLinks = false;
    owner.koofrManager->getLinksWithSuccess(
        [this](const KoofrManager::Links& links) {
            const auto screen = owner.attachedScreen();
            if (!screen)
                return;
            const auto& xml = owner.store().getXMLTree();
            for (const auto& link : links) {
                const auto* item = link ? xml.getItemAtPath(link->path) : nullptr;
                if (item && item->isFolder()) {
                    screen->setFolderHasLink(item->intAttribute("key"), true);
                    continue;
                }
                const auto folder = item && !item->isFolder() ? folderOf(*item) : std::nullopt;
                if (folder && screen->isFileLoaded(item->intAttribute("key"), folder->xmlKey))
                    screen->setFileHasLink(item->intAttribute("key"), folder->xmlKey, true);
            }
        },
        [](const std::optional<kit::Error>&) { kit::logDebug("links fail"); });
}

void CloudSyncPass::syncKoofrActivities(bool recursive, bool fromRoots)
{
    if (!owner.internetReachable || !owner.koofrLogin || !owner.koofrMounts || !owner.koofrManager)
        return;
    if (fetchingActivities) {
        // The read under way was asked before this pass began and may lack what the pass was
        // started for: this pass reads the feed once that read is done.
        waitingRead = { waitingRead.recursive || recursive, waitingRead.fromRoots || fromRoots, true };
        return;
    }
    fetchingActivities = true;
    const auto since = kit::UserDefaults::standard()->stringForKey(kLastActivityTimeKey).value_or("");
    owner.koofrManager->getActivities(
        since,
        [this, recursive, fromRoots](
            const std::vector<kActivity>& reply) { activitiesRead(reply, recursive, fromRoots); },
        [this](const std::optional<kit::Error>&) {
            kit::logDebug("get activity fail");
            fetchingActivities = false;
            readWaitingFeed();
        });
}

void CloudSyncPass::readWaitingFeed()
{
    const auto waiting = std::exchange(waitingRead, {});
    if (waiting.wanted)
        syncKoofrActivities(waiting.recursive, waiting.fromRoots);
}

void CloudSyncPass::activitiesRead(const std::vector<kActivity>& reply, bool recursive, bool fromRoots)
{
    kit::logDebug("get activity OK");
    // The entries a project closed without a hand-back kept waiting go before the newer ones.
    std::string noPath;
    bool renamed = applyWaiting(noPath);
    for (const auto& entry : unseenEntries(reply)) {
        kit::logDebug(kit::format("activity - %@", entry.typeString));
        renamed = apply(entry) || renamed;
    }
    // Stored before the feed position past them is.
    storeWaiting();
    if (renamed)
        if (const auto screen = owner.attachedScreen())
            screen->fileOrDirChanged();
    if (!reply.empty()) {
        storeCursor(reply.front());
        owner.ignoreActivities.clear();
        const auto defaults = kit::UserDefaults::standard();
        defaults->removeObjectForKey(CloudSynchroniser::kIgnoreActivitiesKey);
        // The cursor and the emptied records go out together, off the main thread, after what the
        // entries changed in the catalogue was written.
        owner.settingsWriter.save(defaults);
    }
    fetchingActivities = false;
    // Before the comparisons: a folder this device left aside is back or gone when they list it.
    owner.queue.retryRemovalsLeftAside();
    queueFolderSynchronisation(recursive, fromRoots);
    readWaitingFeed();
}

std::vector<kActivity> CloudSyncPass::unseenEntries(const std::vector<kActivity>& reply) const
{
    const auto defaults = kit::UserDefaults::standard();
    const auto storedID = defaults->stringForKey(kLastActivityIDKey);
    const auto storedUser = defaults->stringForKey(kLastActivityUserKey);
    // Another user's cursor says nothing about this account's feed.
    if (!storedID || (storedUser && *storedUser != owner.cloudUserID()))
        return {};
    const auto storedTime = defaults->stringForKey(kLastActivityTimeKey);
    return newEntries(reply, *storedID, storedTime ? std::strtod(storedTime->c_str(), nullptr) : 0);
}

std::vector<kActivity> CloudSyncPass::newEntries(
    const std::vector<kActivity>& reply, const std::string& storedID, double storedTime)
{
    std::vector<kActivity> entries;
    for (const auto& entry : reply) {
        if (entry.id == storedID || timestampNumber(entry.timestamp) < storedTime)
            break;
        entries.insert(entries.begin(), entry);
    }
    return entries;
}

void CloudSyncPass::storeCursor(const kActivity& newest)
{
    const auto defaults = kit::UserDefaults::standard();
    defaults->setString(kLastActivityIDKey, newest.id);
    defaults->setString(kLastActivityTimeKey, timestampText(newest.timestamp));
    defaults->setString(kLastActivityUserKey, owner.cloudUserID());
}

bool CloudSyncPass::isOwnChange(const kActivity& entry)
{
    const char* kinds[] = { nullptr, nullptr, "Rename", "Delete", nullptr, "Move" };
    const char* kind = entry.type >= 0 && entry.type < 6 ? kinds[entry.type] : nullptr;
    if (!kind)
        return false;
    const auto path = comparable(entry.path);
    const auto newPath = comparable(entry.pathNew);
    auto& records = owner.ignoreActivities;
    const auto text = [](const kit::Value::Dictionary& record, const char* key) {
        const auto found = record.find(key);
        const auto* value = found == record.end() ? nullptr : found->second.string();
        return value ? comparable(*value) : std::string();
    };
    const auto match = std::find_if(records.begin(), records.end(), [&](const kit::Value& value) {
        const auto* record = value.dictionary();
        if (!record || text(*record, "action") != kit::lowercased(kind))
            return false;
        if (entry.type == 3)
            return text(*record, "path") == path;
        return text(*record, "fromPath") == path && text(*record, "toPath") == newPath;
    });
    if (match == records.end())
        return false;
    records.erase(match);
    return true;
}

bool CloudSyncPass::apply(const kActivity& reported)
{
    if ((reported.type != 2 && reported.type != 3 && reported.type != 5) || isOwnChange(reported))
        return false;
    // Another device's folder delete renames the folder aside, and back when it keeps something
    // there: here the folder keeps its name meanwhile, and what that delete removes goes by it.
    if (reported.type == 2 && (isAsideFolder(reported.path) || isAsideFolder(reported.pathNew)))
        return false;
    kActivity entry = reported;
    entry.path = CloudFolderRemoval::withOwnNames(entry.path);
    entry.pathNew = CloudFolderRemoval::withOwnNames(entry.pathNew);
    if (followsWaitingChange(entry)) {
        // Its item is where a waiting change puts it, which this device has not done yet: the two
        // are one chain, applied together at the hand-back.
        kit::logDebug("A cloud change following one that waits for the hand-back waits with it");
        waitingForHandBack.push_back(entry);
        return false;
    }
    const auto* item
        = owner.store().getXMLTree().getItemAtPath(HelperFunctions::clipFirstAndLastSlashFromPath(entry.path));
    if (!item)
        return false;
    if (touchesDocumentInUse(*item) || takesNameOfBusyDocument(entry)) {
        kit::logDebug("A cloud change of a document in use waits for its hand-back");
        waitingForHandBack.push_back(entry);
        return false;
    }
    if (entry.typeString == kNamedHere) {
        sendNameGivenHere(*item, HelperFunctions::clipFirstAndLastSlashFromPath(entry.pathNew));
        return false;
    }
    switch (entry.type) {
    case 2:
        return applyRename(*item, entry.pathNew);
    case 3:
        applyDeletion(*item);
        return false;
    default:
        applyMove(*item, entry.pathNew);
        return false;
    }
}

bool CloudSyncPass::followsWaitingChange(const kActivity& entry) const
{
    const std::string path = HelperFunctions::clipFirstAndLastSlashFromPath(entry.path);
    const std::string newPath = entry.type != 3 ? HelperFunctions::clipFirstAndLastSlashFromPath(entry.pathNew) : "";
    return std::any_of(waitingForHandBack.begin(), waitingForHandBack.end(), [&](const kActivity& waiting) {
        const bool takesWhatItPut
            = waiting.type != 3 && isAtOrInside(path, HelperFunctions::clipFirstAndLastSlashFromPath(waiting.pathNew));
        // Until the waiting entry applies, its item still holds that name here.
        const bool takesItsPlace
            = !newPath.empty() && isAtOrInside(newPath, HelperFunctions::clipFirstAndLastSlashFromPath(waiting.path));
        return takesWhatItPut || takesItsPlace;
    });
}

bool CloudSyncPass::touchesDocumentInUse(const CatalogueElement& item) const
{
    if (const auto folder = getFolderFromXMLElement(item))
        return owner.conflicts.holdsDocumentInUse(folder->xmlKey);
    const auto folder = folderOf(item);
    return folder && owner.conflicts.isInUse(item.intAttribute("key"), folder->xmlKey);
}

bool CloudSyncPass::takesNameOfBusyDocument(const kActivity& entry) const
{
    if (entry.type == 3)
        return false;
    const std::string newPath = HelperFunctions::clipFirstAndLastSlashFromPath(entry.pathNew);
    const auto* place = owner.store().getXMLTree().getItemAtPath(kit::deletingLastPathComponent(newPath));
    const auto* holder = place && place->isFolder() ? documentNamed(*place, kit::lastPathComponent(newPath)) : nullptr;
    const auto folder = holder ? folderOf(*holder) : std::nullopt;
    if (!folder)
        return false;
    const int key = holder->intAttribute("key");
    // An upload in flight may still land under a name the cloud picks, which the document then
    // takes: sent as new now, it would reach the cloud twice.
    return owner.conflicts.isInUse(key, folder->xmlKey)
        || owner.transfers.isFileWithKeyLocked(key, std::nullopt, folder->xmlKey);
}

bool CloudSyncPass::applyWaiting(std::string& path)
{
    bool renamed = false;
    for (const auto& entry : std::exchange(waitingForHandBack, {})) {
        // An entry that still touches the open project goes back on the list instead of applying.
        const std::size_t waiting = waitingForHandBack.size();
        renamed = apply(entry) || renamed;
        const std::string from = HelperFunctions::clipFirstAndLastSlashFromPath(entry.path);
        const bool applied = waitingForHandBack.size() == waiting;
        if (applied && entry.type != 3 && entry.typeString != kNamedHere && isAtOrInside(path, from))
            path = HelperFunctions::clipFirstAndLastSlashFromPath(entry.pathNew) + path.substr(from.size());
    }
    return renamed;
}

bool CloudSyncPass::renamedWhileChangesWait(int fileKey, int folderKey, const std::string& oldFileName)
{
    const auto& xml = owner.store().getXMLTree();
    const auto* file = xml.getFileByKey(fileKey, folderKey);
    const auto newPath = file ? xml.getFullPath(folderKey, file->attribute("file")) : std::nullopt;
    const auto oldPath = xml.getFullPath(folderKey, oldFileName);
    if (!newPath || !oldPath)
        return false;
    const std::string name = kit::lastPathComponent(*newPath);
    const auto here
        = [&](const std::string& cloudPath) { return kit::deletingLastPathComponent(cloudPath) + "/" + name; };
    // Where the waiting changes put the cloud's copy; the document is in the same folder, by its new name.
    std::string cloudPath = *oldPath;
    bool taken = false;
    bool deleted = false;
    std::vector<kActivity> waiting;
    for (auto entry : std::exchange(waitingForHandBack, {})) {
        const std::string from = HelperFunctions::clipFirstAndLastSlashFromPath(entry.path);
        const std::string to = HelperFunctions::clipFirstAndLastSlashFromPath(entry.pathNew);
        if (deleted || !isAtOrInside(cloudPath, from)) {
            waiting.push_back(std::move(entry));
            continue;
        }
        taken = true;
        const bool ofDocument = comparable(from) == comparable(cloudPath);
        if (entry.type == 3) {
            deleted = true;
        } else if (ofDocument && entry.type == 2) {
            cloudPath = to; // the document keeps the name given here
            continue;
        } else {
            cloudPath = to + cloudPath.substr(from.size());
        }
        if (ofDocument) {
            entry.path = here(from);
            if (entry.type != 3)
                entry.pathNew = here(to);
        }
        waiting.push_back(std::move(entry));
    }
    if (taken && !deleted && kit::lastPathComponent(cloudPath) != name) {
        kActivity named;
        named.type = 2;
        named.typeString = kNamedHere;
        named.path = here(cloudPath);
        named.pathNew = cloudPath;
        waiting.push_back(std::move(named));
    }
    waitingForHandBack = std::move(waiting);
    storeWaiting();
    return taken;
}

void CloudSyncPass::sendNameGivenHere(const CatalogueElement& item, const std::string& cloudPath)
{
    const auto folder = folderOf(item);
    if (folder && !item.isFolder())
        owner.queue.koofrRenameFile(item.intAttribute("key"), folder->xmlKey, kit::lastPathComponent(cloudPath));
}

void CloudSyncPass::forgetWaitingChanges()
{
    waitingForHandBack.clear();
    storeWaiting();
}

bool CloudSyncPass::awaitsHandBack(const std::string& path) const
{
    return std::any_of(waitingForHandBack.begin(), waitingForHandBack.end(), [&](const kActivity& entry) {
        return isAtOrInside(path, HelperFunctions::clipFirstAndLastSlashFromPath(entry.path))
            || (entry.type != 3 && isAtOrInside(path, HelperFunctions::clipFirstAndLastSlashFromPath(entry.pathNew)));
    });
}

void CloudSyncPass::handBack(int fileKey, int folderKey, const std::string& replacedHash)
{
    const auto* now = applyWaitingFor(fileKey, folderKey);
    const auto folder = now ? folderOf(*now) : std::nullopt;
    if (!folder)
        return;
    owner.queue.koofrUpdateFile(now->intAttribute("key"), now->attribute("file"), folder->xmlKey, true, replacedHash);
    // Signed out, the version stays kept for the change left unsent.
    if (!CloudConflicts::isCloudHash(replacedHash)
        || !kit::UserDefaults::standard()->boolForKey(CloudSynchroniser::kLoginKey))
        return;
    // Not stored, the catalogue waits for the settings: the next write of it stores both.
    if (auto left = owner.conflicts.leaveBaseToQueue(fileKey, folderKey); !left)
        kit::logWarning("Cloud: a hand-back's upload not stored: " + left.error().message);
}

void CloudSyncPass::letGo(int fileKey, int folderKey)
{
    const auto* now = applyWaitingFor(fileKey, folderKey);
    // Where the document is now, else where it was: the cloud's copy of a document the waiting
    // entries removed (a replacement made elsewhere reads as a removal) comes back under its name.
    const auto folder = now ? folderOf(*now) : std::nullopt;
    owner.queue.koofrSynchFolder(folder ? folder->xmlKey : folderKey, false);
}

const CatalogueElement* CloudSyncPass::applyWaitingFor(int fileKey, int folderKey)
{
    const auto& xml = owner.store().getXMLTree();
    const auto* file = xml.getFileByKey(fileKey, folderKey);
    const auto oldPath = file ? xml.getFullPath(folderKey, file->attribute("file")) : std::nullopt;
    if (!oldPath)
        return nullptr;
    if (!kit::UserDefaults::standard()->boolForKey(CloudSynchroniser::kLoginKey))
        return file; // signed out: they wait for their account
    std::string path = *oldPath;
    if (applyWaiting(path))
        if (const auto screen = owner.attachedScreen())
            screen->fileOrDirChanged();
    storeWaiting();
    // A document still in its folder keeps its key, renamed or not, whatever the cloud's changes
    // said (another may have taken its old name): only once it left its folder does it go where
    // they took it.
    const auto* now = xml.getFileByKey(fileKey, folderKey);
    if (!now)
        now = xml.getItemAtPath(path);
    return now && !now->isFolder() ? now : nullptr;
}

void CloudSyncPass::applyMove(const CatalogueElement& item, const std::string& newPath)
{
    const auto name = newName(newPath);
    if (!name)
        return;
    // The feed tells no folder made elsewhere: a move into one this home has not compared yet makes
    // it first, or the item would stay here and its folder's comparison bring it down a second time.
    const auto toFolder = owner.comparison.folderMadeAsInCloud(
        kit::deletingLastPathComponent(HelperFunctions::clipFirstAndLastSlashFromPath(newPath)));
    if (!toFolder)
        return;
    auto& library = owner.library();
    const auto& xml = owner.store().getXMLTree();
    const auto screen = owner.attachedScreen();
    const auto fromFolder = folderOf(item);
    const int fromKey = fromFolder ? fromFolder->xmlKey : 0;
    // A move in the cloud may give its item another name in the same step; the item takes it once
    // it is in its new folder, or the next change to it here would go by a name the cloud no longer has.
    // A document holding that name unsent gives it up only then: a move that fails here leaves it as
    // it was, its change still to go up under its own name.
    if (const auto folder = getFolderFromXMLElement(item)) {
        const auto title = library.moveSubFolder(*folder, *toFolder, ChangeOrigin::cloud);
        writeCatalogue();
        if (!title)
            return;
        if (screen)
            screen->folderMoved(folder->xmlKey, fromKey, toFolder->xmlKey);
        if (*title == *name)
            return;
        if (const auto* moved = xml.getFolderByKey(folder->xmlKey))
            freeNameHeldUnsent(toFolder->xmlKey, *name, *moved);
        renameFolder(folder->xmlKey, *name);
    } else if (auto file = getFileFromXMLElement(item); file && fromFolder) {
        const int oldKey = file->xmlKey;
        const std::string hash = file->koofrHash;
        const std::string base = owner.conflicts.baseOf(oldKey, fromFolder->xmlKey);
        const bool moved = library.moveFile(*file, *fromFolder, *toFolder, ChangeOrigin::cloud);
        if (moved)
            owner.conflicts.keepCloudVersion(*file, toFolder->xmlKey, hash, base);
        writeCatalogue();
        if (!moved)
            return;
        if (screen)
            screen->fileMoved(oldKey, fromKey, file->xmlKey, toFolder->xmlKey);
        if (file->filePath == *name)
            return;
        if (const auto* moved = xml.getFileByKey(file->xmlKey, toFolder->xmlKey))
            freeNameHeldUnsent(toFolder->xmlKey, *name, *moved);
        renameDocument(file->xmlKey, toFolder->xmlKey, *name);
    }
}

void CloudSyncPass::applyDeletion(const CatalogueElement& item)
{
    // An edit the cloud has not seen outlives a deletion made elsewhere: it goes up as it is.
    if (const auto folder = getFolderFromXMLElement(item)) {
        if (!folder->isRoot)
            owner.conflicts.removeFolderKeepingUnsent(folder->xmlKey);
    } else if (const auto fromFolder = folderOf(item)) {
        const int key = item.intAttribute("key");
        if (owner.conflicts.hasUnsentChange(key, fromFolder->xmlKey)) {
            kit::logDebug("A document deleted in the cloud stays: it holds changes not sent yet");
            return;
        }
        owner.library().deleteFileWithKey(key, fromFolder->xmlKey, ChangeOrigin::cloud);
        writeCatalogue();
    }
}

bool CloudSyncPass::applyRename(const CatalogueElement& item, const std::string& newPath)
{
    const auto name = newName(newPath);
    if (!name)
        return false;
    if (const auto folder = getFolderFromXMLElement(item))
        return renameFolder(folder->xmlKey, *name);
    const auto folder = folderOf(item);
    if (!folder)
        return false;
    freeNameHeldUnsent(folder->xmlKey, *name, item);
    return renameDocument(item.intAttribute("key"), folder->xmlKey, *name);
}

void CloudSyncPass::freeNameHeldUnsent(int folderKey, const std::string& name, const CatalogueElement& item)
{
    const auto& xml = owner.store().getXMLTree();
    const auto* folder = xml.getFolderByKey(folderKey);
    const auto* holder = folder ? documentNamed(*folder, name) : nullptr;
    if (!holder || holder == &item)
        return;
    const int key = holder->intAttribute("key");
    auto& conflicts = owner.conflicts;
    if (!conflicts.hasUnsentChange(key, folderKey) || conflicts.isInUse(key, folderKey))
        return;
    // Free beside its own name: the cloud's may differ from it only in letter case.
    const auto free = xml.getAvailableFileNameInsideFolder(folderKey, holder->attribute("file"));
    const auto renamed = free ? conflicts.sendAsNew(key, folderKey, *free) : std::nullopt;
    if (const auto screen = owner.attachedScreen(); screen && renamed)
        screen->fileItemChanged(*renamed, folderKey);
}

bool CloudSyncPass::renameFolder(int folderKey, const std::string& newName)
{
    if (!owner.library().renameFolderFromCloud(folderKey, newName))
        return false;
    if (const auto screen = owner.attachedScreen())
        if (const auto renamed = owner.store().paths().getFolderFromXMLWithKey(folderKey))
            screen->folderItemChanged(*renamed);
    return true;
}

bool CloudSyncPass::renameDocument(int fileKey, int folderKey, const std::string& newName)
{
    if (!owner.library().renameDocumentFromCloud(fileKey, folderKey, newName))
        return false;
    if (const auto screen = owner.attachedScreen())
        if (const auto renamed = owner.store().paths().getFileFromXMLWithKey(fileKey, folderKey))
            screen->fileItemChanged(*renamed, folderKey);
    return true;
}

void CloudSyncPass::queueFolderSynchronisation(bool recursive, bool fromRoots)
{
    if (!fromRoots) {
        const auto screen = owner.attachedScreen();
        if (const auto open = screen ? screen->openFolderKey() : std::nullopt)
            owner.queue.koofrSynchFolder(*open, recursive);
        return;
    }
    for (const auto* root : owner.store().getXMLTree().getRootNodes())
        owner.queue.koofrSynchFolder(root->intAttribute("key"), recursive);
}

void CloudSyncPass::writeCatalogue() const
{
    static_cast<void>(owner.library().writeCatalogue()); // a failure is told on the library's feed
}
