#include "kit/host/HostLoop.h"

#include "kit/devices/LaserMeterControl.h"
#include "kit/host/OutsideRequests.h"

#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Timer.h"
#include "kit/ui/Window.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <csignal>
#include <cstdio>
#include <optional>
#include <unistd.h>

namespace kit {

void HostLoop::run(std::shared_ptr<ApplicationDelegate> delegate, const HostOptions& options,
    const std::function<FramePacer::Frame(bool otherWork)>& frame, const std::function<void()>& pausing)
{
    auto& loop = RunLoop::main();
    auto& application = Application::shared();
    std::unique_ptr<LaserMeterControl> laserMeter;
    if (options.laserMeter) {
        auto made
            = LaserMeterControl::create(temporaryFolder() + "/laser-meter-" + std::to_string(::getpid()) + ".sock");
        if (made) {
            laserMeter = std::move(*made);
            std::printf("laser meter \"%s\" in range; control socket: %s\n", LaserMeterControl::kMeterName,
                laserMeter->path().c_str());
            std::fflush(stdout);
        } else {
            logWarning(made.error().message);
        }
    }
    application.setDelegate(std::move(delegate));
    // Taken before the launch, which may already show the user's files: a signal during it ends
    // the process through its orderly teardown, once the loop runs, instead of killing it.
    boost::asio::signal_set signals(loop.ioContext(), SIGINT, SIGTERM);
    signals.async_wait([](const boost::system::error_code& error, int) {
        if (!error)
            stop();
    });
    // The application is handed a copy of a received file, never the user's own.
    HostOptions launching = options;
    if (!options.openFile.empty()) {
        auto copy = OutsideRequests::copyIntoInbox(options.openFile);
        if (!copy)
            logWarning(copy.error().message);
        launching.openFile = copy ? *copy : std::string();
    }
    application.launch(launching.launchOptions());
    // Later starts in this home hand their requests over to this process.
    OutsideRequestListener listener;
    static_cast<void>(listener.start());
    // A URL and a search pick reach a launched application, as the system hands them over.
    for (const auto& request : OutsideRequests::fromOptions(options))
        if (request.kind == OutsideRequest::Kind::url || request.kind == OutsideRequest::Kind::searchItem)
            OutsideRequests::deliver(request);

    std::shared_ptr<Timer> exitTimer;
    if (options.exitAfterSeconds >= 0)
        exitTimer = Timer::scheduledTimer(options.exitAfterSeconds, false, [](Timer&) { stop(); });
    std::optional<FramePacer> frames;
    frames.emplace(
        kFrameInterval,
        [&](bool otherWork) {
            for (const auto& window : application.windows())
                window->layoutIfNeeded();
            return frame ? frame(otherWork) : FramePacer::Frame {};
        },
        pausing);
    loop.run();
    frames.reset();
    if (exitTimer)
        exitTimer->invalidate();
    signals.cancel();
    application.terminate();
}

void HostLoop::stop()
{
    RunLoop::main().stop();
}

} // namespace kit
