/*
 * Counts a password block down in a label: start keeps the label and its own text and makes the
 * first tick, and tick rewrites the number and schedules itself until, with no time left, it
 * restores the text and calls `opened`.
 */
#include "app/filemanager/lock/RetryCountdown.h"

#include "app/foundation/PopupResources.h"
#include "kit/foundation/Text.h"
#include "kit/ui/Label.h"

#include <cmath>

RetryCountdown::RetryCountdown(std::function<double()> remainingSeconds, std::function<void()> opened)
    : remaining(std::move(remainingSeconds))
    , opened(std::move(opened))
{
}

RetryCountdown::~RetryCountdown()
{
    next.cancel();
}

std::string RetryCountdown::text(int seconds)
{
    return kit::format(popup_resources::text("_TRY_AGAIN_IN_"), seconds);
}

bool RetryCountdown::start(const std::shared_ptr<kit::Label>& label, std::string text)
{
    if (remaining() <= 0)
        return false;
    // A repeated start while counting keeps the first text.
    if (!running())
        ownText = std::move(text);
    heading = label;
    tick();
    return true;
}

void RetryCountdown::tick()
{
    next.cancel();
    auto label = heading.lock();
    if (!label)
        return;
    const double left = remaining();
    if (left <= 0) {
        label->setText(ownText);
        heading.reset();
        if (opened)
            opened();
        return;
    }
    label->setText(text(static_cast<int>(std::ceil(left))));
    // Wake when the shown number changes, or when the block ends.
    const double untilChange = left - std::floor(left);
    // With 12.3 s left the label shows 13 and the next tick comes after 0.3 s.
    next = kit::dispatchAfter(untilChange > 0 ? untilChange : 1.0, [this] { tick(); });
}
