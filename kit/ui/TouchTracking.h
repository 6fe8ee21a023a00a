#pragma once

#include "kit/graphics/Geometry.h"

namespace kit {

// The touch events one finger produces on a control, without the view: a finger counts as inside
// while it stays within the control's bounds grown by the platform's slop, so a press that wanders
// a little off a small button still ends as a touch up inside. Each call answers the events to
// send (a `ControlEvent` mask). Thread: main.
class TouchTracking final {
public:
    static constexpr double kSlop = 70;

    static bool withinSlop(const Rect& bounds, Point point);

    unsigned began(bool repeated);
    unsigned moved(bool inside);
    unsigned ended(bool inside);
    unsigned cancelled();

    bool isTracking() const { return tracking; }
    bool isInside() const { return inside; }

private:
    bool tracking = false;
    bool inside = false;
};

} // namespace kit
