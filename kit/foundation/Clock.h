#pragma once

#include <atomic>

namespace kit {

// Where the main run loop's timers, delayed calls and animations read the time: seconds on a
// monotonic scale with an arbitrary origin (not a calendar date; see Date.h). The application uses
// the real clock; tests install a ManualClock on RunLoop::main() so time moves only when told.
// Thread: any.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
    // False for a clock that moves only when driven; the run loop then never waits for its timers.
    virtual bool advancesByItself() const = 0;
};

class RealClock final : public Clock {
public:
    double now() const override;
    bool advancesByItself() const override { return true; }
};

// Time that stands still until `advance`. Install it with RunLoop::main().setClock(...).
class ManualClock final : public Clock {
public:
    explicit ManualClock(double start = 0)
        : current(start)
    {
    }

    double now() const override { return current.load(); }
    bool advancesByItself() const override { return false; }

    // Thread: main. Moves time forward by `seconds`, stopping at each due timer of the main run
    // loop in fire order, so every timer and animation step sees its own fire time as `now()`
    // and a repeating timer fires once per interval passed. Posted work is not run (use
    // RunLoop::runUntil for that). The clock must be the main run loop's clock.
    void advance(double seconds);

private:
    std::atomic<double> current;
};

} // namespace kit
