#pragma once

#include "kit/foundation/Error.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/SerialQueue.h"

#include <atomic>
#include <functional>
#include <memory>

namespace kit {
class UserDefaults;
}

// Writes the settings file on a serial queue of its own, so that the main thread never waits for
// the disk but for what must be there before a request goes out (`saveNow`). Each save writes the
// settings as they are when its turn comes, in the order the saves were asked (quick saves after
// the first find it written and cost nothing), and every save asked is written before the writer
// goes. A failed write is logged by the settings store; `saveNow` answers it too, and until one of
// its saves lands the settings in memory may hold what the catalogue relies on (`owesSave`). While
// a save is owed, any write of the settings that lands, whoever made it, is told on the main thread
// (`owedSaveMayLand`). Thread: any; the writes on the writer's queue, the telling on the main thread.
class CloudSettingsWriter final {
public:
    CloudSettingsWriter();
    ~CloudSettingsWriter();
    CloudSettingsWriter(const CloudSettingsWriter&) = delete;
    CloudSettingsWriter& operator=(const CloudSettingsWriter&) = delete;

    // `owed`: the settings in memory may hold what the catalogue relies on, so a failure of this
    // save is owed as one of `saveNow`'s is.
    void save(std::shared_ptr<kit::UserDefaults> defaults, bool owedIfFailed = false);
    // Writes the settings as they are now before it returns, on the caller's thread.
    [[nodiscard]] kit::Expected<void> saveNow(const std::shared_ptr<kit::UserDefaults>& defaults);
    // A save that what had to be on disk before a request or the catalogue relies on failed (a
    // `saveNow`, or a `save` asked as owed), and no `saveNow` landed since.
    bool owesSave() const { return owed->load(); }

    // The settings reached the disk while a save was owed: a `saveNow` now costs nothing, and what
    // waited for it may go. Set before the first save.
    std::function<void()> owedSaveMayLand;

private:
    // On the main thread: the settings reached the disk.
    void heardWrite();

    kit::SerialQueue queue { "cloud settings" };
    // Held by the writer and its saves on the queue; the observer, which may run on a writing thread
    // while the writer goes, holds it weakly, and it is gone once the writer and its saves are.
    std::shared_ptr<std::atomic<bool>> owed = std::make_shared<std::atomic<bool>>(false);
    kit::NotificationCenter::ObserverId written = 0;
};
