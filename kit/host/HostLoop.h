#pragma once

#include "kit/foundation/Error.h"
#include "kit/ui/Application.h"

#include <functional>
#include <memory>
#include <span>
#include <string>

namespace kit {

// What every host takes from the command line.
struct HostOptions {
    bool headless = false; // --headless
    double windowScale = 1; // --window-scale S: window pixels per point
    double exitAfterSeconds = -1; // --exit-after S; negative: run until closed or signalled

    // Also chooses the device profile (--device NAME or QUILLON_DEVICE). Unknown options fail.
    [[nodiscard]] static Expected<HostOptions> parse(std::span<const std::string> arguments);
};

// The part the window host and the headless host share: launch the application with its
// delegate, run the main run loop with a frame every 1/60 s until stopped (SIGINT, SIGTERM,
// `--exit-after` or `stop`), then terminate the application.
// Thread: main.
class HostLoop final {
public:
    static constexpr double kFrameInterval = 1.0 / 60;

    // `frame` runs on every frame after the windows were laid out; it may call `stop`.
    static void run(
        std::shared_ptr<ApplicationDelegate> delegate, const HostOptions& options, const std::function<void()>& frame);
    static void stop();
};

} // namespace kit
