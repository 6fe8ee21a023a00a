#pragma once

#include "kit/foundation/Error.h"
#include "kit/foundation/Value.h"

#include <span>
#include <string>
#include <string_view>

namespace kit {

// An option of the application itself: the host accepts it, lists it in `usage` and hands it to
// the application in the launch options (kLaunchOptionsApplicationOptionsKey).
struct ApplicationOption {
    std::string name; // "--smb-port"
    std::string valueName; // "N"; empty for a switch
    std::string help;
};

// What every host takes from the command line. Thread: main.
struct HostOptions {
    bool help = false; // --help or -h: print `usage` and start nothing
    bool headless = false; // --headless
    double windowScale = 1; // --window-scale S: window pixels per point
    double exitAfterSeconds = -1; // --exit-after S; negative: run until closed or signalled
    std::string openFile; // --open FILE: a document to start with, by its absolute path
    std::string shortcut; // --shortcut NAME: the home-screen shortcut the user started from
    bool laserMeter = false; // --laser-meter: a simulated laser meter in range, measured through a socket
    std::string url; // --url URL: an action of the application's own scheme ("quillon:")
    std::string searchItem; // --search-item ID: the item picked from the system search
    std::string searchText; // --search TEXT: print the system search's matches and start nothing
    Value::Dictionary applicationOptions; // given application options: a switch true, else its value text

    // Also chooses the device profile (--device NAME or QUILLON_DEVICE). An unknown option, a
    // missing value, a document that is no existing file or a URL of another scheme fails with a
    // message that points to --help.
    [[nodiscard]] static Expected<HostOptions> parse(
        std::span<const std::string> arguments, std::span<const ApplicationOption> known = {});
    // The host's options, the application's and the device profiles, for `program --help`.
    static std::string usage(std::string_view program, std::span<const ApplicationOption> known = {});
    // The launch options of Application::launch: the document as a "file://" URL, the shortcut
    // and the application options.
    Value launchOptions() const;
};

} // namespace kit
