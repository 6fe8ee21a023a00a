/*
 * Keeps the observers in one list in order of registration. A post copies the matching entries
 * under the lock and calls them after releasing it, so an observer can post, add or remove without
 * deadlock, and the shared entries keep each function alive through its call.
 */
#include "kit/foundation/NotificationCenter.h"

#include <algorithm>

namespace kit {

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::ObserverId NotificationCenter::addObserver(std::string name, const void* object, Observer observer)
{
    std::lock_guard lock(mutex);
    const ObserverId id = nextId++;
    entries.push_back(std::make_shared<const Entry>(Entry { id, std::move(name), object, std::move(observer) }));
    return id;
}

void NotificationCenter::removeObserver(ObserverId id)
{
    // Has to stay declared before the lock: locals are destroyed in reverse order, so the mutex is
    // released first.
    std::shared_ptr<const Entry> removed; // released outside the lock: it may own anything
    std::lock_guard lock(mutex);
    const auto found
        = std::find_if(entries.begin(), entries.end(), [id](const auto& entry) { return entry->id == id; });
    if (found == entries.end())
        return;
    removed = *found;
    entries.erase(found);
}

bool NotificationCenter::isRegistered(ObserverId id) const
{
    std::lock_guard lock(mutex);
    return std::any_of(entries.begin(), entries.end(), [id](const auto& entry) { return entry->id == id; });
}

void NotificationCenter::post(const Notification& notification)
{
    std::vector<std::shared_ptr<const Entry>> matching;
    {
        std::lock_guard lock(mutex);
        for (const auto& entry : entries) {
            if ((entry->name.empty() || entry->name == notification.name)
                && (!entry->object || entry->object == notification.object))
                matching.push_back(entry);
        }
    }
    for (const auto& entry : matching) {
        // Asked again before each call, because an earlier observer of this same post may have
        // removed this one.
        if (isRegistered(entry->id))
            entry->observer(notification);
    }
}

} // namespace kit
