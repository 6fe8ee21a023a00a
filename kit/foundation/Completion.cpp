#include "kit/foundation/Completion.h"

#include "kit/foundation/Dispatch.h"
#include "kit/foundation/RunLoop.h"

#include <chrono>

namespace kit {

void Completion::signal()
{
    {
        // Notify under the lock: the waiter may destroy this object as soon as it may lock it.
        std::lock_guard lock(mutex);
        signalled = true;
        raised.notify_all();
    }
    RunLoop::main().wakeUp();
}

bool Completion::isSignalled() const
{
    std::lock_guard lock(mutex);
    return signalled;
}

void Completion::wait()
{
    if (isMainThread()) {
        RunLoop::main().runUntil([this] { return isSignalled(); });
        return;
    }
    std::unique_lock lock(mutex);
    raised.wait(lock, [this] { return signalled; });
}

bool Completion::waitFor(double seconds)
{
    if (isMainThread())
        return RunLoop::main().runUntil([this] { return isSignalled(); }, seconds);
    std::unique_lock lock(mutex);
    return raised.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return signalled; });
}

} // namespace kit
