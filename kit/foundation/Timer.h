#pragma once

#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Value.h"

#include <functional>
#include <memory>

namespace kit {

// A timer on the main run loop, one-shot or repeating. The run loop holds the timer until it is
// invalidated (a one-shot timer invalidates itself as it fires), so the caller may keep only a
// weak reference. A repeating timer fires on its schedule (start + n × interval), skipping the
// fire times it missed, instead of drifting by the time each handler took.
// Thread: main.
class Timer final : public std::enable_shared_from_this<Timer> {
    struct Key {
        explicit Key() = default;
    };

public:
    using Handler = std::function<void(Timer&)>;

    // Intervals of repeating timers are at least 0.1 ms, so they cannot take the loop over.
    static std::shared_ptr<Timer> scheduledTimer(double interval, bool repeats, Handler handler, Value userInfo = {});

    // Only scheduledTimer can make the key: a timer must be owned by a shared_ptr.
    Timer(Key, double interval, bool repeats, Handler handler, Value userInfo);
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Runs the handler now; a one-shot timer is then invalidated, a repeating one keeps its schedule.
    void fire();
    void invalidate();
    bool isValid() const { return valid; }

    double timeInterval() const { return interval; }
    bool repeats() const { return repeating; }
    const Value& userInfo() const { return info; }
    // The clock time of the next fire.
    double fireTime() const { return nextFireTime; }

private:
    void scheduleAt(double time);
    void fired();

    const double interval;
    const bool repeating;
    Handler handler;
    const Value info;
    bool valid = true;
    double nextFireTime = 0;
    RunLoop::TimerId scheduled = 0;
};

} // namespace kit
