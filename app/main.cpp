#include "app/shell/AppDelegate.h"
#include "app/shell/ApplicationOptions.h"
#include "kit/devices/SearchIndex.h"
#include "kit/foundation/FreedMemory.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/host/HeadlessHost.h"
#include "kit/host/OutsideRequests.h"
#include "kit/host/SdlHost.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Before any thread: a thread that has allocated keeps a heap of its own.
    kit::shareHeapAcrossThreads();
    const std::vector<std::string> arguments(argv, argv + argc);
    auto options = kit::HostOptions::parse(arguments, applicationOptions());
    if (!options) {
        kit::logError(options.error().message);
        return 2;
    }
    if (options->help) {
        std::printf("%s\n%s",
            kit::HostOptions::usage(
                kit::lastPathComponent(arguments.empty() ? "quillon" : arguments.front()), applicationOptions())
                .c_str(),
            std::string(kit::SdlHost::controls()).c_str());
        return 0;
    }
    if (!options->searchText.empty()) {
        // In place of the system search, from which the user would pick an item.
        for (const auto& item : kit::searchIndex().search(options->searchText))
            std::printf("%s\t%s\n", item.uniqueIdentifier.c_str(), item.title.c_str());
        return 0;
    }
    if (!kit::createHomeFolders()) {
        kit::logError("cannot create the home folder " + kit::homeFolder());
        return 1;
    }
    // A Quillon running in this home takes the request; this start ends there.
    if (const auto requests = kit::OutsideRequests::fromOptions(*options); !requests.empty()) {
        switch (kit::OutsideRequests::deliverToRunning(requests)) {
        case kit::OutsideRequests::Handover::taken:
            return 0;
        case kit::OutsideRequests::Handover::refused:
            // A second Quillon in the same home would write the same catalogue as the first.
            kit::logError("the Quillon running in " + kit::homeFolder() + " did not take the request");
            return 1;
        case kit::OutsideRequests::Handover::noneRunning:
            break;
        }
    }
    std::printf("Quillon home: %s\n", kit::homeFolder().c_str());
    std::fflush(stdout);

    auto delegate = std::make_shared<AppDelegate>();
    if (!options->headless) {
        auto shown = kit::SdlHost::run(delegate, *options);
        if (shown)
            return *shown;
        kit::logWarning(shown.error().message + "; running without a window");
    }
    return kit::HeadlessHost::run(delegate, *options);
}
