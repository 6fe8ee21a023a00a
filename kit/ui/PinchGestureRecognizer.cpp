/*
 * Turns the distance between two touches into a scale. The second touch fixes the starting
 * distance, moves divide the present distance by it, and setScale replaces both factor and
 * starting distance so that later moves continue from the given value.
 */
#include "kit/ui/PinchGestureRecognizer.h"

#include <cmath>

namespace kit {

namespace {
    constexpr double kHysteresis = 5;
}

// Reads two touches unconditionally, so callers check the count first.
double PinchGestureRecognizer::distance() const
{
    const auto& touches = activeTouches();
    const Point a = touches[0]->windowLocation();
    const Point b = touches[1]->windowLocation();
    return std::hypot(a.x - b.x, a.y - b.y);
}

void PinchGestureRecognizer::setScale(double scale)
{
    scaleFactor = scale;
    currentScale = scale;
    if (activeTouches().size() >= 2)
        startDistance = distance();
}

void PinchGestureRecognizer::touchesBegan(const TouchSet&, const Event& event)
{
    const size_t count = activeTouches().size();
    if (count > 2) {
        if (state() == State::possible)
            setState(State::failed);
        return;
    }
    if (count == 2) {
        startDistance = distance();
        lastTime = event.timestamp();
    }
}

void PinchGestureRecognizer::touchesMoved(const TouchSet&, const Event& event)
{
    // Two fingers landing on one point give a starting distance of 0, which must not become the
    // divisor below.
    if (activeTouches().size() != 2 || startDistance <= 0)
        return;
    const double d = distance();
    // From 100 points apart to 150 the scale is 1.5; after setScale(1) there, 180 points give 1.2.
    const double scale = scaleFactor * d / startDistance;
    const double dt = event.timestamp() - lastTime;
    if (dt > 0)
        scaleVelocity = (scale - currentScale) / dt;
    currentScale = scale;
    lastTime = event.timestamp();
    if (isActive())
        setState(State::changed);
    else if (std::abs(d - startDistance) > kHysteresis)
        setState(State::began);
}

void PinchGestureRecognizer::touchesEnded(const TouchSet&, const Event&)
{
    if (isActive())
        setState(State::ended);
}

void PinchGestureRecognizer::reset()
{
    GestureRecognizer::reset();
    startDistance = 0;
    scaleFactor = currentScale = 1;
    scaleVelocity = 0;
    lastTime = 0;
}

} // namespace kit
