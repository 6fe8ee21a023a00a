#include "kit/host/HostLoop.h"

#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/Timer.h"
#include "kit/foundation/Url.h"
#include "kit/ui/Device.h"
#include "kit/ui/Window.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <algorithm>
#include <csignal>
#include <filesystem>

namespace kit {

namespace {

    // A document to open must be an existing file; it is handed over by its absolute path.
    Expected<std::string> documentPath(const std::string& given)
    {
        std::error_code error;
        const auto path = std::filesystem::absolute(given, error);
        if (error || !std::filesystem::is_regular_file(path, error))
            return fail("kit.host", 3, "--open: no such file " + given);
        return path.lexically_normal().string();
    }

} // namespace

Expected<HostOptions> HostOptions::parse(
    std::span<const std::string> arguments, std::span<const ApplicationOption> known)
{
    HostOptions options;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        const auto applicationOption = std::find_if(
            known.begin(), known.end(), [&](const ApplicationOption& option) { return option.name == argument; });
        if (argument == "--headless") {
            options.headless = true;
        } else if (argument == "--window-scale" && hasValue) {
            options.windowScale = doubleValue(arguments[++i]);
        } else if (argument == "--exit-after" && hasValue) {
            options.exitAfterSeconds = doubleValue(arguments[++i]);
        } else if (argument == "--device" && hasValue) {
            ++i; // read by Device::configure
        } else if (argument == "--open" && hasValue) {
            auto path = documentPath(arguments[++i]);
            if (!path)
                return Unexpected(path.error());
            options.openFile = std::move(*path);
        } else if (argument == "--shortcut" && hasValue) {
            options.shortcut = arguments[++i];
        } else if (applicationOption != known.end() && applicationOption->valueName.empty()) {
            options.applicationOptions[argument] = true;
        } else if (applicationOption != known.end() && hasValue) {
            options.applicationOptions[argument] = arguments[++i];
        } else {
            return fail("kit.host", 1, "unknown option " + argument);
        }
    }
    if (options.windowScale <= 0)
        return fail("kit.host", 2, "the window scale must be above 0");
    if (auto device = Device::configure(arguments); !device)
        return Unexpected(device.error());
    return options;
}

Value HostOptions::launchOptions() const
{
    Value::Dictionary launch;
    if (!openFile.empty())
        launch[kLaunchOptionsURLKey] = fileUrlWithPath(openFile);
    if (!shortcut.empty())
        launch[kLaunchOptionsShortcutItemKey] = shortcut;
    if (!applicationOptions.empty())
        launch[kLaunchOptionsApplicationOptionsKey] = applicationOptions;
    return launch;
}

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
