/*
 * Computes where a scroll comes to rest and how it gets there, using one exponential decay. The
 * target functions choose an end offset from the lift; Deceleration then gives position and speed
 * at any time from its two ends and rate, keeping no running state.
 */
#include "kit/ui/ScrollPhysics.h"

#include <algorithm>
#include <cmath>

namespace kit::scroll_physics {

namespace {

    constexpr double kSettledDistance = 0.5;

    // The exponential's decay per second: the distance left is multiplied by exp(-k t).
    double decayPerSecond(double rate)
    {
        // Converts a per-millisecond factor to a per-second exponent: 0.998 gives about 2.002.
        return -1000.0 * std::log(rate);
    }

} // namespace

double coastingDistance(double velocity, double rate)
{
    // The integral of the decaying velocity: 1000 points per second at 0.998 coasts about 499.5
    // points.
    return velocity / decayPerSecond(rate);
}

double restingOffset(double offset, double velocity, double minimum, double maximum)
{
    // The inner max keeps the bounds ordered, as std::clamp requires.
    return std::clamp(
        offset + coastingDistance(velocity, kNormalDecelerationRate), minimum, std::max(minimum, maximum));
}

double pagingTarget(double offset, double velocity, double pageLength, double dragStartOffset, double maximum)
{
    if (pageLength <= 0)
        return 0;
    const double startPage = std::round(dragStartOffset / pageLength);
    const double position = offset / pageLength;
    double page = std::round(position);
    if (velocity > kPagingFlickVelocity)
        page = std::ceil(position);
    else if (velocity < -kPagingFlickVelocity)
        page = std::floor(position);
    // With 300-point pages, a drag from 0 to 90 lifted at 400 goes to page 1; lifted slowly it
    // returns to 0.
    page = std::clamp(page, startPage - 1, startPage + 1);
    // The small addend keeps a quotient just under a whole number from losing the last page.
    const double lastPage = std::max(0.0, std::floor(maximum / pageLength + 1e-9));
    return std::clamp(page, 0.0, lastPage) * pageLength;
}

double draggedOffset(double offset, double minimum, double maximum, double viewLength, bool bounces)
{
    maximum = std::max(minimum, maximum);
    if (offset >= minimum && offset <= maximum)
        return offset;
    const double edge = offset < minimum ? minimum : maximum;
    if (!bounces || viewLength <= 0)
        return edge;
    const double beyond = std::abs(offset - edge);
    // Nears viewLength but never reaches it: 100 points beyond in a 500-point view show as about
    // 49.5.
    const double damped = (1.0 - 1.0 / (beyond * kRubberBandFactor / viewLength + 1.0)) * viewLength;
    return offset < minimum ? edge - damped : edge + damped;
}

double Deceleration::offsetAt(double seconds) const
{
    if (finishedAt(seconds))
        return to;
    return to - (to - from) * std::exp(-decayPerSecond(rate) * seconds);
}

double Deceleration::velocityAt(double seconds) const
{
    if (finishedAt(seconds))
        return 0;
    return (to - from) * decayPerSecond(rate) * std::exp(-decayPerSecond(rate) * seconds);
}

bool Deceleration::finishedAt(double seconds) const
{
    return seconds >= duration();
}

double Deceleration::duration() const
{
    const double distance = std::abs(to - from);
    if (distance <= kSettledDistance)
        return 0;
    // Solves the decay for the settled distance: 100 points at 0.998 take about 2.65 seconds.
    return std::log(distance / kSettledDistance) / decayPerSecond(rate);
}

} // namespace kit::scroll_physics
