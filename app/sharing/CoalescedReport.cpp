#include "app/sharing/CoalescedReport.h"

#include "kit/foundation/Dispatch.h"

CoalescedReport::CoalescedReport(Deliver deliver)
    : deliver(std::move(deliver))
{
}

CoalescedReport::~CoalescedReport() = default;

void CoalescedReport::report(const std::string& text)
{
    if (!kit::isMainThread() && passedOnThisTurn(text))
        return;
    deliver(text);
}

bool CoalescedReport::passedOnThisTurn(const std::string& text)
{
    std::lock_guard lock(turn->mutex);
    const bool firstThisTurn = turn->passed.empty();
    if (!turn->passed.insert(text).second)
        return true;
    if (firstThisTurn) {
        // The mark runs once the main loop has come round to it, which begins a new turn.
        kit::dispatchMain([weak = std::weak_ptr(turn)] {
            if (auto held = weak.lock()) {
                std::lock_guard lock(held->mutex);
                held->passed.clear();
            }
        });
    }
    return false;
}
