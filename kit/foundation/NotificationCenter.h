#pragma once

#include "kit/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

struct Notification {
    std::string name;
    const void* object = nullptr; // the sender, compared by address only
    Value userInfo;
};

// Broadcasts named notifications to observers, synchronously on the posting thread, in the order
// the observers were added. An observer may add or remove observers (itself included) while it
// is called: one removed during a post is not called afterwards, one added is called from the
// next post on. An observer's function stays alive until its call returns even if it is removed
// meanwhile. Observers capture `std::weak_ptr`s of what they act on, or are removed before it
// goes away.
// Thread: any; locked inside (never while an observer runs).
class NotificationCenter final {
public:
    using ObserverId = std::uint64_t;
    using Observer = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // `name` empty: every name; `object` null: every sender.
    ObserverId addObserver(std::string name, const void* object, Observer observer);
    void removeObserver(ObserverId id);

    void post(const Notification& notification);
    void post(std::string name, const void* object = nullptr, Value userInfo = {})
    {
        post(Notification { std::move(name), object, std::move(userInfo) });
    }

private:
    struct Entry {
        ObserverId id = 0;
        std::string name;
        const void* object = nullptr;
        Observer observer;
    };
    bool isRegistered(ObserverId id) const;

    mutable std::mutex mutex; // guards entries and nextId
    std::vector<std::shared_ptr<const Entry>> entries;
    ObserverId nextId = 1;
};

} // namespace kit
