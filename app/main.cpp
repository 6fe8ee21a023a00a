#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Text.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <csignal>
#include <cstdio>
#include <string_view>

namespace {

struct Options {
    double exitAfterSeconds = -1; // negative: run until a signal
};

// Options of hosts that do not exist yet (a window, a device profile) are warned about and
// ignored, so scripts written for the full application already run.
Options parseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--exit-after" && i + 1 < argc)
            options.exitAfterSeconds = kit::doubleValue(argv[++i]);
        else if (argument != "--headless") // no window host exists yet: every run is headless
            kit::logWarning(kit::format("ignoring option %@", argument));
    }
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = parseOptions(argc, argv);
    if (!kit::createHomeFolders()) {
        kit::logError("cannot create the home folder " + kit::homeFolder());
        return 1;
    }
    std::printf("Quillon home: %s\n", kit::homeFolder().c_str());
    std::fflush(stdout);

    auto& loop = kit::RunLoop::main();
    boost::asio::signal_set signals(loop.ioContext(), SIGINT, SIGTERM);
    signals.async_wait([&loop](const boost::system::error_code& error, int) {
        if (!error)
            loop.stop();
    });
    if (options.exitAfterSeconds >= 0)
        kit::dispatchAfter(options.exitAfterSeconds, [&loop] { loop.stop(); });
    loop.run();
    return 0;
}
