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
    if (const std::uint64_t current = turn->number; current != turn->passedTurn) {
        turn->passed.clear(); // passed on in a turn gone by
        turn->passedTurn = current;
    }
    if (!turn->passed.insert(text).second)
        return true;
    if (!turn->markOnItsWay.exchange(true)) {
        // The mark runs once the main loop has come round to it, which begins a new turn. Cleared
        // before the count moves on, so a text passed on in between posts the next mark itself.
        kit::dispatchMain([weak = std::weak_ptr(turn)] {
            if (auto held = weak.lock()) {
                held->markOnItsWay = false;
                ++held->number;
            }
        });
    }
    return false;
}
