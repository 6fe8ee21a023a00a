#pragma once

#include "kit/host/FramePacer.h"
#include "kit/host/HostOptions.h"
#include "kit/ui/Application.h"

#include <functional>
#include <memory>

namespace kit {

// The part the window host and the headless host share: launch the application with its
// delegate (a document to open as a copy in the Inbox, then the URL and search pick of the
// command line), take the outside requests of later starts (OutsideRequests), run the main run
// loop with a frame every 1/60 s until stopped (SIGINT, SIGTERM, `--exit-after` or `stop`), then
// terminate the application. The frames pause while the application is idle (FramePacer).
// Thread: main.
class HostLoop final {
public:
    static constexpr double kFrameInterval = 1.0 / 60;

    // `frame` runs on every frame after the windows were laid out, is told and answers as a frame of
    // the FramePacer is; it may call `stop`. `pausing` runs when the frames pause or rest.
    static void run(std::shared_ptr<ApplicationDelegate> delegate, const HostOptions& options,
        const std::function<FramePacer::Frame(bool otherWork)>& frame, const std::function<void()>& pausing = {});
    static void stop();
};

} // namespace kit
