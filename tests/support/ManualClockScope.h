#pragma once

#include "kit/foundation/Clock.h"

#include <memory>

namespace test {

// Puts a manual clock (starting at 0) under the main run loop while alive, then the real clock
// back. Advance time with `clock().advance(seconds)`.
class ManualClockScope final {
public:
    ManualClockScope();
    ~ManualClockScope();
    ManualClockScope(const ManualClockScope&) = delete;
    ManualClockScope& operator=(const ManualClockScope&) = delete;

    kit::ManualClock& clock() { return *manual; }

private:
    std::shared_ptr<kit::ManualClock> manual = std::make_shared<kit::ManualClock>();
    std::shared_ptr<kit::Clock> previous;
};

} // namespace test
