#include "kit/host/HostLoop.h"

#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Timer.h"
#include "kit/ui/Window.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <csignal>

namespace kit {

void HostLoop::run(
    std::shared_ptr<ApplicationDelegate> delegate, const HostOptions& options, const std::function<void()>& frame)
{
    auto& loop = RunLoop::main();
    auto& application = Application::shared();
    application.setDelegate(std::move(delegate));
    application.launch(options.launchOptions());

    boost::asio::signal_set signals(loop.ioContext(), SIGINT, SIGTERM);
    signals.async_wait([](const boost::system::error_code& error, int) {
        if (!error)
            stop();
    });
    std::shared_ptr<Timer> exitTimer;
    if (options.exitAfterSeconds >= 0)
        exitTimer = Timer::scheduledTimer(options.exitAfterSeconds, false, [](Timer&) { stop(); });
    auto frames = Timer::scheduledTimer(kFrameInterval, true, [&](Timer&) {
        for (const auto& window : application.windows())
            window->layoutIfNeeded();
        if (frame)
            frame();
    });
    loop.run();
    frames->invalidate();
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
