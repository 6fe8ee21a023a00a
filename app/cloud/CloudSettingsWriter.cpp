#include "app/cloud/CloudSettingsWriter.h"

#include "kit/foundation/UserDefaults.h"

void CloudSettingsWriter::save(std::shared_ptr<kit::UserDefaults> defaults)
{
    queue.dispatch([defaults = std::move(defaults)] { static_cast<void>(defaults->synchronize()); });
}

kit::Expected<void> CloudSettingsWriter::saveNow(const std::shared_ptr<kit::UserDefaults>& defaults)
{
    auto saved = defaults->synchronize();
    owed = !saved;
    return saved;
}
