#include "kit/host/HeadlessHost.h"

namespace kit {

int HeadlessHost::run(std::shared_ptr<ApplicationDelegate> delegate, const HostOptions& options)
{
    HostLoop::run(std::move(delegate), options, {});
    return 0;
}

} // namespace kit
