/*
 * Tracks the centroid of the fingers and reports its travel as a translation and a velocity. The
 * translation is `carried` plus the distance from `start` to `last`: moves advance `last`, while a
 * change of fingers goes through rebase, which banks the travel so far and starts measuring from
 * the new centroid. All of this is kept in window coordinates and converted to a view's directions
 * only when asked for.
 */
#include "kit/ui/PanGestureRecognizer.h"

#include "kit/ui/View.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {
    constexpr double kHysteresis = 10;

    // Window-coordinate vectors to a view's coordinate directions, and back.
    Point vectorToView(Point vector, const View* view)
    {
        if (!view)
            return vector;
        // Subtracting the converted origin removes the view's position, so only its effect on
        // direction and scale remains.
        const Point origin = view->convertPointFromView({}, nullptr);
        const Point tip = view->convertPointFromView(vector, nullptr);
        return { tip.x - origin.x, tip.y - origin.y };
    }

    Point vectorFromView(Point vector, const View* view)
    {
        if (!view)
            return vector;
        const Point origin = view->convertPointToView({}, nullptr);
        const Point tip = view->convertPointToView(vector, nullptr);
        return { tip.x - origin.x, tip.y - origin.y };
    }
}

Point PanGestureRecognizer::centroid(const TouchSet& leaving) const
{
    Point sum;
    double n = 0;
    for (const auto& touch : activeTouches()) {
        if (std::find(leaving.begin(), leaving.end(), touch) != leaving.end())
            continue;
        sum.x += touch->windowLocation().x;
        sum.y += touch->windowLocation().y;
        ++n;
    }
    // With no finger left to average, the last known centroid stands in, which also avoids
    // dividing by zero.
    return n > 0 ? Point { sum.x / n, sum.y / n } : last;
}

void PanGestureRecognizer::rebase(Point newCentroid)
{
    // Must use the old `start` and `last` before they are replaced. If a finger moved from x = 0
    // to 30 and a second one shifts the centroid to 80, `carried` becomes 30 and both points 80,
    // so the translation still reads 30.
    carried = { carried.x + last.x - start.x, carried.y + last.y - start.y };
    start = newCentroid;
    last = newCentroid;
}

Point PanGestureRecognizer::translationInView(const View* view) const
{
    return vectorToView({ carried.x + last.x - start.x, carried.y + last.y - start.y }, view);
}

void PanGestureRecognizer::setTranslation(Point translation, const View* view)
{
    carried = vectorFromView(translation, view);
    // Drops the travel already measured, so later moves add to the value just set.
    start = last;
}

Point PanGestureRecognizer::velocityInView(const View* view) const
{
    return vectorToView(velocity, view);
}

void PanGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event)
{
    if (activeTouches().size() > maximumTouches) {
        if (state() == State::possible)
            setState(State::failed);
        return;
    }
    // True when every active touch has just landed, so a new translation starts from zero;
    // otherwise fingers joined others already down.
    if (activeTouches().size() == touches.size() && state() == State::possible) {
        start = last = centroid();
        carried = {};
    } else {
        rebase(centroid());
    }
    lastTime = event.timestamp();
}

void PanGestureRecognizer::touchesMoved(const TouchSet&, const Event& event)
{
    const Point now = centroid();
    const double dt = event.timestamp() - lastTime;
    // Events with the same timestamp keep the previous velocity instead of dividing by zero.
    // Moving 5 points in 0.01 s gives 500 points per second.
    if (dt > 0)
        velocity = { (now.x - last.x) / dt, (now.y - last.y) / dt };
    last = now;
    lastTime = event.timestamp();
    if (isActive()) {
        setState(State::changed);
        return;
    }
    const Point t = translationInView(nullptr);
    const size_t count = activeTouches().size();
    if (count >= minimumTouches && count <= maximumTouches && std::hypot(t.x, t.y) > kHysteresis)
        setState(State::began);
}

void PanGestureRecognizer::touchesEnded(const TouchSet& touches, const Event& event)
{
    // Counts on the lifted touches still being among the active ones, which is also why centroid
    // is told to leave them out below.
    const size_t remaining = activeTouches().size() - touches.size();
    if (remaining < minimumTouches) {
        if (isActive())
            setState(State::ended);
        return;
    }
    rebase(centroid(touches));
    lastTime = event.timestamp();
}

void PanGestureRecognizer::reset()
{
    GestureRecognizer::reset();
    start = carried = last = velocity = {};
    lastTime = 0;
}

} // namespace kit
