#include "kit/host/HeadlessHost.h"

namespace kit {

int HeadlessHost::run(std::shared_ptr<ApplicationDelegate> delegate, const HostOptions& options)
{
    // The application learns it has no window as if "--headless" were one of its own options,
    // also when a window was asked for but no display could be opened.
    HostOptions withoutWindow = options;
    withoutWindow.applicationOptions["--headless"] = true;
    HostLoop::run(std::move(delegate), withoutWindow, {});
    return 0;
}

} // namespace kit
