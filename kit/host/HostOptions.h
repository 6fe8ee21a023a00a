#pragma once

#include "kit/foundation/Error.h"

#include <span>
#include <string>
#include <string_view>

namespace kit {

// What every host takes from the command line. Thread: main.
struct HostOptions {
    bool help = false; // --help or -h: print `usage` and start nothing
    bool headless = false; // --headless
    double windowScale = 1; // --window-scale S: window pixels per point
    double exitAfterSeconds = -1; // --exit-after S; negative: run until closed or signalled

    // Also chooses the device profile (--device NAME or QUILLON_DEVICE). An unknown option or a
    // missing value fails with a message that points to --help.
    [[nodiscard]] static Expected<HostOptions> parse(std::span<const std::string> arguments);
    // The options and the device profiles, for `program --help`.
    static std::string usage(std::string_view program);
};

} // namespace kit
