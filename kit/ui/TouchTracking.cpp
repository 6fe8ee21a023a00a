/*
 * Turns the stages of one touch into control event masks, remembering only whether a touch is
 * tracked and whether it was last inside. Tracking starts with `began`; without it the other calls
 * answer 0 and change nothing.
 */
#include "kit/ui/TouchTracking.h"

#include "kit/ui/ControlEvents.h"

namespace kit {

bool TouchTracking::withinSlop(const Rect& bounds, Point point)
{
    // The edges count as inside: bounds running from 0 to 100 accept x from -70 to 170.
    const Rect grown = bounds.standardized().insetBy(-kSlop, -kSlop);
    return point.x >= grown.minX() && point.x <= grown.maxX() && point.y >= grown.minY() && point.y <= grown.maxY();
}

unsigned TouchTracking::began(bool repeated)
{
    tracking = true;
    inside = true;
    return kControlEventTouchDown | (repeated ? kControlEventTouchDownRepeat : 0u);
}

unsigned TouchTracking::moved(bool nowInside)
{
    if (!tracking)
        return 0;
    unsigned events = nowInside ? kControlEventTouchDragInside : kControlEventTouchDragOutside;
    if (nowInside != inside)
        events |= nowInside ? kControlEventTouchDragEnter : kControlEventTouchDragExit;
    inside = nowInside;
    return events;
}

unsigned TouchTracking::ended(bool nowInside)
{
    if (!tracking)
        return 0;
    tracking = false;
    inside = false;
    return nowInside ? kControlEventTouchUpInside : kControlEventTouchUpOutside;
}

unsigned TouchTracking::cancelled()
{
    if (!tracking)
        return 0;
    tracking = false;
    inside = false;
    return kControlEventTouchCancel;
}

} // namespace kit
