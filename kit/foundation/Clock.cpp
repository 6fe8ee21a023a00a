/*
 * Reads the steady clock for real time, and moves manual time by stepping from one due timer of
 * the main run loop to the next.
 */
#include "kit/foundation/Clock.h"

#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"

#include <chrono>

namespace kit {

double RealClock::now() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void ManualClock::advance(double seconds)
{
    KIT_ASSERT(isMainThread());
    auto& loop = RunLoop::main();
    KIT_ASSERT(loop.clock().get() == this);
    const double target = now() + seconds;
    for (auto next = loop.nextFireTime(); next && *next <= target; next = loop.nextFireTime()) {
        // A timer already overdue fires at the present time, so the clock never steps back.
        if (*next > now())
            current = *next;
        loop.fireDueTimers();
    }
    current = target;
}

} // namespace kit
