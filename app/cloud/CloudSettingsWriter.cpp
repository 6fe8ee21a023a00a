#include "app/cloud/CloudSettingsWriter.h"

#include "kit/foundation/Dispatch.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/foundation/UserDefaultsWritten.h"

CloudSettingsWriter::CloudSettingsWriter()
{
    // On the writing thread, which may be the writer's own while it goes: only the shared flag is
    // read there. Always posted: a `saveNow` that landed tells this before it clears what it owed.
    const auto heard = [this, alive = std::weak_ptr(owed)](const kit::Notification& notification) {
        if (const auto state = alive.lock(); !state || !state->load())
            return;
        kit::dispatchMain([this, alive, store = notification.object] {
            // Only the store the writer saves counts: another home's write says nothing of it.
            if (alive.lock() && store == kit::UserDefaults::standard().get())
                heardWrite();
        });
    };
    written
        = kit::NotificationCenter::defaultCenter().addObserver(kit::kUserDefaultsWrittenNotification, nullptr, heard);
}

CloudSettingsWriter::~CloudSettingsWriter()
{
    kit::NotificationCenter::defaultCenter().removeObserver(written);
}

void CloudSettingsWriter::save(std::shared_ptr<kit::UserDefaults> defaults, bool owedIfFailed)
{
    queue.dispatch([defaults = std::move(defaults), owedIfFailed, owed = owed] {
        if (!defaults->synchronize() && owedIfFailed)
            owed->store(true);
    });
}

kit::Expected<void> CloudSettingsWriter::saveNow(const std::shared_ptr<kit::UserDefaults>& defaults)
{
    auto saved = defaults->synchronize();
    owed->store(!saved);
    return saved;
}

void CloudSettingsWriter::heardWrite()
{
    if (owed->load() && owedSaveMayLand)
        owedSaveMayLand();
}
