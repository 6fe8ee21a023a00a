/*
 * Recognizes a quick, straight swipe from the average position of the fingers. touchesBegan stores
 * a start point and time, touchesMoved measures each move against them and waits, fails or ends
 * the gesture, and reset clears them for the next one.
 */
#include "kit/ui/SwipeGestureRecognizer.h"

#include <cmath>

namespace kit {

namespace {
    constexpr double kMinimumDistance = 50;
    constexpr double kMaximumDuration = 0.5;
    constexpr double kMaximumDrift = 0.5; // sideways movement per point along the swipe

    struct Axis {
        SwipeDirection direction;
        Point unit;
    };
    // Y grows downwards, so up is the negative direction.
    constexpr Axis kAxes[] = {
        { kSwipeDirectionRight, { 1, 0 } },
        { kSwipeDirectionLeft, { -1, 0 } },
        { kSwipeDirectionUp, { 0, -1 } },
        { kSwipeDirectionDown, { 0, 1 } },
    };
}

Point SwipeGestureRecognizer::centroid() const
{
    // Needs at least one active touch, as the sum is divided by their number.
    Point sum;
    for (const auto& touch : activeTouches()) {
        sum.x += touch->windowLocation().x;
        sum.y += touch->windowLocation().y;
    }
    const double n = static_cast<double>(activeTouches().size());
    return { sum.x / n, sum.y / n };
}

void SwipeGestureRecognizer::touchesBegan(const TouchSet&, const Event& event)
{
    const size_t count = activeTouches().size();
    if (count > static_cast<size_t>(touchesRequired)) {
        setState(State::failed);
        return;
    }
    // Timing and distance count from the moment all the fingers are down.
    start = centroid();
    startTime = event.timestamp();
}

void SwipeGestureRecognizer::touchesMoved(const TouchSet&, const Event& event)
{
    // With too few fingers down, moves are ignored and do not fail the gesture.
    if (activeTouches().size() != static_cast<size_t>(touchesRequired))
        return;
    if (event.timestamp() - startTime > kMaximumDuration) {
        setState(State::failed);
        return;
    }
    const Point now = centroid();
    const Point moved { now.x - start.x, now.y - start.y };
    // Under 25 points the direction is not judged yet, so a crooked first few points do not fail
    // the swipe.
    if (std::hypot(moved.x, moved.y) < kMinimumDistance / 2)
        return;
    // Judge by the axis the fingers moved furthest along.
    const Axis* best = &kAxes[0];
    double along = -1;
    for (const auto& axis : kAxes) {
        const double a = moved.x * axis.unit.x + moved.y * axis.unit.y;
        if (a > along) {
            along = a;
            best = &axis;
        }
    }
    // The distance at right angles to the chosen axis. A move of (60, 20) runs 60 right and 20
    // across, within the limit of 30, while (60, 40) fails.
    const double across = std::abs(moved.x * best->unit.y - moved.y * best->unit.x);
    if (across > along * kMaximumDrift)
        setState(State::failed);
    else if (along >= kMinimumDistance)
        setState((directions & best->direction) ? State::ended : State::failed);
}

void SwipeGestureRecognizer::reset()
{
    GestureRecognizer::reset();
    start = {};
    startTime = 0;
}

} // namespace kit
