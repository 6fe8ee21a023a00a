/*
 * Stores a touch's position in the root view's coordinates, converts it when a caller asks for
 * another view's, and picks out an event's touches by hit view or gesture recognizer.
 */
#include "kit/ui/Touch.h"

#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/View.h"

#include <algorithm>

namespace kit {

Touch::Touch(std::shared_ptr<View> root, std::shared_ptr<View> view, Point where, double timestamp, int tapCount)
    : rootView(root)
    , hitView(view)
    , location(where)
    , previousLocation(where)
    , time(timestamp)
    , taps(tapCount)
{
}

Point Touch::locationInView(const View* view) const
{
    return convert(location, view);
}

Point Touch::previousLocationInView(const View* view) const
{
    return convert(previousLocation, view);
}

Point Touch::convert(Point windowPoint, const View* view) const
{
    auto root = rootView.lock();
    // Without a target view, or once the root is gone, the point comes back unconverted.
    if (!view || !root)
        return windowPoint;
    return view->convertPointFromView(windowPoint, root.get());
}

void Touch::update(TouchPhase phase, Point where, double timestamp)
{
    touchPhase = phase;
    // Must run before `location` is overwritten: moving from x 10 to x 14 leaves 10 here, a step
    // of 4.
    previousLocation = location;
    location = where;
    time = timestamp;
}

TouchSet Event::touchesForView(const View& view) const
{
    TouchSet result;
    // Matches by identity, so a touch that hit a subview is not counted for its parent.
    std::copy_if(touches.begin(), touches.end(), std::back_inserter(result),
        [&](const auto& touch) { return touch->view().get() == &view; });
    return result;
}

TouchSet Event::touchesForGestureRecognizer(const GestureRecognizer& recognizer) const
{
    TouchSet result;
    std::copy_if(touches.begin(), touches.end(), std::back_inserter(result), [&](const auto& touch) {
        const auto& list = touch->gestureRecognizers();
        // A recognizer that no longer exists locks to null and matches nothing.
        return std::any_of(list.begin(), list.end(), [&](const auto& r) { return r.lock().get() == &recognizer; });
    });
    return result;
}

} // namespace kit
