#include "kit/host/HostLoop.h"

#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/Timer.h"
#include "kit/ui/Device.h"
#include "kit/ui/Window.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <csignal>

namespace kit {

Expected<HostOptions> HostOptions::parse(std::span<const std::string> arguments)
{
    HostOptions options;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == "--headless")
            options.headless = true;
        else if (argument == "--window-scale" && hasValue)
            options.windowScale = doubleValue(arguments[++i]);
        else if (argument == "--exit-after" && hasValue)
            options.exitAfterSeconds = doubleValue(arguments[++i]);
        else if (argument == "--device" && hasValue)
            ++i; // read by Device::configure
        else
            return fail("kit.host", 1, "unknown option " + argument);
    }
    if (options.windowScale <= 0)
        return fail("kit.host", 2, "the window scale must be above 0");
    if (auto device = Device::configure(arguments); !device)
        return Unexpected(device.error());
    return options;
}

void HostLoop::run(
    std::shared_ptr<ApplicationDelegate> delegate, const HostOptions& options, const std::function<void()>& frame)
{
    auto& loop = RunLoop::main();
    auto& application = Application::shared();
    application.setDelegate(std::move(delegate));
    application.launch();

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
