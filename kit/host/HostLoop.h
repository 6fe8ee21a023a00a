#pragma once

#include "kit/foundation/Error.h"
#include "kit/ui/Application.h"

#include <functional>
#include <memory>
#include <span>
#include <string>

namespace kit {

// An option of the application itself: the host accepts it and hands it to the application in the
// launch options (kLaunchOptionsApplicationOptionsKey).
struct ApplicationOption {
    std::string name; // "--smb-port"
    std::string valueName; // "N"; empty for a switch
    std::string help;
};

// What every host takes from the command line.
struct HostOptions {
    bool headless = false; // --headless
    double windowScale = 1; // --window-scale S: window pixels per point
    double exitAfterSeconds = -1; // --exit-after S; negative: run until closed or signalled
    std::string openFile; // --open FILE: a document to start with, as another application would hand it
    std::string shortcut; // --shortcut NAME: the home-screen shortcut the user started from
    Value::Dictionary applicationOptions; // given application options: a switch true, else its value text

    // Also chooses the device profile (--device NAME or QUILLON_DEVICE). Unknown options, a missing
    // value and a document that is no existing file fail.
    [[nodiscard]] static Expected<HostOptions> parse(
        std::span<const std::string> arguments, std::span<const ApplicationOption> known = {});
    // The launch options of Application::launch: the document as an absolute "file://" URL, the
    // shortcut, the application options.
    Value launchOptions() const;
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
