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

bool parseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--headless") {
            continue; // no window host exists yet, so every run is headless
        } else if (argument == "--exit-after" && i + 1 < argc) {
            options.exitAfterSeconds = kit::doubleValue(argv[++i]);
        } else {
            kit::logError(kit::format("unknown option %@ (known: --headless, --exit-after SECONDS)", argument));
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseOptions(argc, argv, options))
        return 2;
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
