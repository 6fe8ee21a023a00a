#include "kit/devices/RecordedCalls.h"

#include "kit/foundation/Log.h"

namespace kit {

RecordedCalls::RecordedCalls(std::string service)
    : service(std::move(service))
{
}

void RecordedCalls::add(std::string call)
{
    // Logged first, since the call is moved into the list below.
    logInfo(service + ": " + call);
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
}

std::vector<std::string> RecordedCalls::list() const
{
    std::lock_guard lock(mutex);
    return calls;
}

void RecordedCalls::clear()
{
    std::lock_guard lock(mutex);
    calls.clear();
}

} // namespace kit
