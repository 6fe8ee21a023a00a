/*
 * Runs a handler on the main run loop, once or repeatedly, until the timer is invalidated. The
 * closure handed to the loop owns the timer, and each firing of a repeating timer books the next
 * one. Invalidating cancels the booking and drops the handler.
 */
#include "kit/foundation/Timer.h"

#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

    constexpr double kMinimumRepeatInterval = 0.0001;

} // namespace

std::shared_ptr<Timer> Timer::scheduledTimer(double interval, bool repeats, Handler handler, Value userInfo)
{
    auto timer = std::make_shared<Timer>(Key(), interval, repeats, std::move(handler), std::move(userInfo));
    timer->scheduleAt(RunLoop::main().now() + timer->interval);
    return timer;
}

Timer::Timer(Key, double interval, bool repeats, Handler handler, Value userInfo)
    : interval(repeats ? std::max(interval, kMinimumRepeatInterval) : std::max(interval, 0.0))
    , repeating(repeats)
    , handler(std::move(handler))
    , info(std::move(userInfo))
{
}

void Timer::scheduleAt(double time)
{
    KIT_ASSERT(isMainThread());
    nextFireTime = time;
    scheduled = RunLoop::main().scheduleAt(time, [self = shared_from_this()] { self->fired(); });
}

void Timer::fired()
{
    scheduled = 0;
    if (repeating) {
        const double now = RunLoop::main().now();
        // A fire time after `now` means the loop's clock was swapped since it was set.
        double next = std::min(nextFireTime, now) + interval;
        // Skips missed times: with interval 1, a fire time of 10 and `now` at 13, `next` is 11 and
        // grows by ceil(2 + 1e-9) = 3 to 14, strictly after `now`.
        if (next <= now)
            next += std::ceil((now - next) / interval + 1e-9) * interval;
        // Booked before the handler runs, so a handler that invalidates the timer also cancels
        // this next fire.
        scheduleAt(next);
    }
    fire();
}

void Timer::fire()
{
    KIT_ASSERT(isMainThread());
    if (!valid)
        return;
    auto keepAlive = shared_from_this(); // the handler may drop the last outside reference
    handler(*this);
    if (!repeating)
        invalidate();
}

void Timer::invalidate()
{
    KIT_ASSERT(isMainThread());
    if (!valid)
        return;
    valid = false;
    if (scheduled != 0)
        RunLoop::main().cancel(scheduled);
    scheduled = 0;
    handler = nullptr;
}

} // namespace kit
