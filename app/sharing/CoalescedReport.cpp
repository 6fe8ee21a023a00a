#include "app/sharing/CoalescedReport.h"

#include "kit/foundation/Dispatch.h"
#include "kit/foundation/RunLoop.h"

CoalescedReport::CoalescedReport(Deliver deliver)
    : deliver(std::move(deliver))
{
}

CoalescedReport::~CoalescedReport() = default;

void CoalescedReport::report(const std::string& text)
{
    if (!kit::isMainThread() && passedInThisInterval(text))
        return;
    deliver(text);
}

bool CoalescedReport::passedInThisInterval(const std::string& text)
{
    const double now = kit::RunLoop::main().now();
    std::lock_guard lock(interval->mutex);
    if (const std::uint64_t turns = interval->turns;
        turns != interval->beganAtTurn && now - interval->beganAt >= kInterval) {
        interval->passed.clear(); // passed on in an interval gone by
        interval->beganAtTurn = turns;
        interval->beganAt = now;
    }
    if (!interval->passed.insert(text).second)
        return true;
    if (!interval->markOnItsWay.exchange(true)) {
        // The mark runs once the main loop has come round to it. Cleared before the count moves
        // on, so a text passed on in between posts the next mark itself.
        kit::dispatchMain([weak = std::weak_ptr(interval)] {
            if (auto held = weak.lock()) {
                held->markOnItsWay = false;
                ++held->turns;
            }
        });
    }
    return false;
}
