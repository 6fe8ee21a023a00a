#pragma once

namespace kit {

// The arithmetic of a scroll view along one axis, kept apart from views so the numbers can be
// checked on their own. Offsets are in points, velocities in points per second (positive when the
// offset grows). Thread: any (pure functions and values).
namespace scroll_physics {

    // Velocity kept per millisecond while coasting: the normal rate for free scrolling, the fast one
    // for paging and for settling back inside the content.
    constexpr double kNormalDecelerationRate = 0.998;
    constexpr double kFastDecelerationRate = 0.99;
    // Programmatic animated scrolls: a page-sized move settles in about a third of a second.
    constexpr double kAnimatedScrollRate = 0.98;
    // A lift faster than this turns the page even when less than half of it was dragged.
    constexpr double kPagingFlickVelocity = 300;
    // Beyond an edge a drag moves the content by a fraction that shrinks as it goes further.
    constexpr double kRubberBandFactor = 0.55;

    // How far a lift at `velocity` coasts at `rate` before it stops.
    double coastingDistance(double velocity, double rate);

    // Where a free (non-paging) lift comes to rest: the coasting end kept within [minimum, maximum].
    double restingOffset(double offset, double velocity, double minimum, double maximum);

    // The page a paging lift settles on, as an offset: from the page shown when the drag began, at
    // most one page on; a flick turns the page in its direction, a slow lift goes to the nearest
    // page. Kept within [0, maximum] and on a page boundary.
    double pagingTarget(double offset, double velocity, double pageLength, double dragStartOffset, double maximum);

    // The offset a drag shows for a finger that asks for `offset`: inside [minimum, maximum] it is
    // taken as is; past an edge it is damped (rubber band) when bouncing, else held at the edge.
    double draggedOffset(double offset, double minimum, double maximum, double viewLength, bool bounces);

    // The glide from `from` to `to` after a lift, on the clock: the distance left shrinks by `rate`
    // each millisecond, so it starts fast and eases out. It ends when less than half a point is left,
    // landing exactly on `to`.
    struct Deceleration {
        double from = 0;
        double to = 0;
        double rate = kNormalDecelerationRate;

        double offsetAt(double seconds) const;
        double velocityAt(double seconds) const;
        bool finishedAt(double seconds) const;
        double duration() const;
    };

} // namespace scroll_physics

} // namespace kit
