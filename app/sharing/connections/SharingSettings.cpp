/*
 * Produces the settings the file servers start from: built-in defaults, launch options laid over a
 * copy of them, and one process-wide value copied in and out under a mutex. Applying options does
 * not store the result; that takes a separate call to setCurrent.
 */
#include "app/sharing/connections/SharingSettings.h"

#include <charconv>
#include <mutex>
#include <unistd.h>

namespace {

std::mutex settingsMutex; // guards processSettings
std::optional<SharingSettings> processSettings;

kit::Expected<std::uint16_t> portOption(const std::string& name, const std::string& text, unsigned lowest)
{
    // Parsing into an unsigned rejects a minus sign, and the end check rejects trailing text such
    // as "445x". "70000" parses but fails the range check, so the cast below cannot cut a value
    // short.
    unsigned port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc() || end != text.data() + text.size() || port < lowest || port > 65535)
        return kit::fail("SharingSettings", 1, name + " takes a port number, not \"" + text + "\"");
    return static_cast<std::uint16_t>(port);
}

} // namespace

std::string SharingSettings::defaultDeviceName()
{
    // Offering one byte less than the zeroed buffer keeps a terminating zero even when the host
    // name is cut.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "Quillon";
    return name;
}

kit::Expected<SharingSettings> SharingSettings::applyingApplicationOptions(const kit::Value& applicationOptions) const
{
    SharingSettings settings = *this;
    if (const kit::Value* noSharing = applicationOptions.find("--no-sharing"); noSharing && noSharing->boolean())
        settings.sharingEnabled = !*noSharing->boolean();
    struct PortOption {
        const char* name;
        std::uint16_t SharingSettings::*field;
        unsigned lowest;
    };
    for (const PortOption option : { PortOption { "--smb-port", &SharingSettings::smbPort, 1 },
             PortOption { "--afp-port", &SharingSettings::afpPort, 0 },
             PortOption { "--netbios-name-port", &SharingSettings::netbiosNamePort, 1 },
             PortOption { "--netbios-datagram-port", &SharingSettings::netbiosDatagramPort, 1 } }) {
        const kit::Value* value = applicationOptions.find(option.name);
        // An option that is absent or does not hold text leaves its field unchanged.
        if (!value || !value->string())
            continue;
        auto port = portOption(option.name, *value->string(), option.lowest);
        if (!port)
            return kit::Unexpected(port.error());
        settings.*option.field = *port;
    }
    return settings;
}

SharingSettings SharingSettings::current()
{
    std::lock_guard lock(settingsMutex);
    // Until setCurrent has run, each call builds fresh defaults, host name lookup included.
    return processSettings ? *processSettings : SharingSettings();
}

void SharingSettings::setCurrent(SharingSettings settings)
{
    std::lock_guard lock(settingsMutex);
    processSettings = std::move(settings);
}
