#include "app/cloud/CloudSynchroniser.h"

#include "app/library/DocumentLibrary.h"

#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"

CloudSynchroniser::CloudSynchroniser(DocumentLibrary& library)
    : captureOnFeed(library.feed().subscribe(capture))
    , documents(library)
    , events(makeEvents(*this))
{
    // What waited for an owed save goes once the settings are on disk, whoever wrote them.
    settingsWriter.owedSaveMayLand = [this] { queue.executeKoofrAction(); };
    // Before any pass brings the cloud's versions over them.
    conflicts.keepChangesLeftInPlace();
    // The library just opened: the records an earlier run stored ahead of its catalogue bring the
    // catalogue to them before any screen shows it or any change is queued.
    queue.loadQueue();
}

DocumentStore& CloudSynchroniser::store() const
{
    return documents.store();
}

CloudSynchroniser::~CloudSynchroniser()
{
    // The client goes first, and with it the answers of its exchanges: its parts go before the
    // client would, and a wait while they go (the settings writer's last save) serves the main
    // thread, where an answer would reach a part that has gone.
    koofrManager.reset();
    if (reachabilityObserver)
        kit::NotificationCenter::defaultCenter().removeObserver(*reachabilityObserver);
}

std::string CloudSynchroniser::cloudUserID() const
{
    return koofrManager ? koofrManager->userID : std::string();
}

std::optional<KoofrManager::Links> CloudSynchroniser::linksForItem(const FileItem& file, int folderKey) const
{
    return linksForPath(documents.catalogue().getFullPath(folderKey, file.filePath));
}

std::optional<KoofrManager::Links> CloudSynchroniser::linksForItem(const FolderItem& folder) const
{
    return linksForPath(documents.catalogue().getFolderPath(folder.xmlKey));
}

std::optional<KoofrManager::Links> CloudSynchroniser::linksForPath(const std::optional<std::string>& path) const
{
    if (!koofrManager || koofrManager->links.empty() || !path)
        return std::nullopt;
    const std::string wanted = kit::lowercased(*path);
    KoofrManager::Links found;
    for (const auto& link : koofrManager->links)
        if (link && kit::lowercased(link->path) == wanted)
            found.push_back(link);
    if (found.empty())
        return std::nullopt;
    return found;
}

void CloudSynchroniser::recordOwnChange(kit::Value::Dictionary change)
{
    ignoreActivities.emplace_back(std::move(change));
    storeUserList(kIgnoreActivitiesKey, kIgnoreActivitiesUserKey, ignoreActivities);
}

void CloudSynchroniser::loadIgnoreActivities()
{
    ignoreActivities = kit::UserDefaults::standard()->arrayForKey(kIgnoreActivitiesKey).value_or(kit::Value::Array {});
}

void CloudSynchroniser::storeUserList(const char* key, const char* userKey, const kit::Value::Array& list)
{
    auto defaults = kit::UserDefaults::standard();
    defaults->setObject(key, list);
    if (const std::string user = cloudUserID(); !user.empty())
        defaults->setString(userKey, user);
    // Written through at once, off the main thread: a record only in memory would be lost to a crash.
    settingsWriter.save(std::move(defaults));
}
