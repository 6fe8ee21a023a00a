#pragma once

#include "kit/foundation/Error.h"
#include "kit/foundation/SerialQueue.h"

#include <atomic>
#include <memory>

namespace kit {
class UserDefaults;
}

// Writes the settings file on a serial queue of its own, so that the main thread never waits for
// the disk but for what must be there before a request goes out (`saveNow`). Each save writes the
// settings as they are when its turn comes, in the order the saves were asked (quick saves after
// the first find it written and cost nothing), and every save asked is written before the writer
// goes. A failed write is logged by the settings store; `saveNow` answers it too, and until one of
// its saves lands the settings in memory may hold what the catalogue relies on (`owesSave`).
// Thread: any; the writes on the writer's queue.
class CloudSettingsWriter final {
public:
    void save(std::shared_ptr<kit::UserDefaults> defaults);
    // Writes the settings as they are now before it returns, on the caller's thread.
    [[nodiscard]] kit::Expected<void> saveNow(const std::shared_ptr<kit::UserDefaults>& defaults);
    // The last `saveNow` failed: what had to be on disk before a request or the catalogue may not be.
    bool owesSave() const { return owed; }

private:
    kit::SerialQueue queue { "cloud settings" };
    std::atomic<bool> owed = false;
};
