/*
 * Turns the three points of an angle into the drawn arc, its label's place and its text direction,
 * with results passed on through stored fields. The angle, radius and bisector come from the
 * points alone and can be computed in any order. updateDerivedPoints and checkTextPosition then
 * read those stored values, and checkGravity reads the snap points and the label position, so it
 * has to come last. Moving a point changes nothing else until this chain runs again.
 */
#include "app/model/ArcGeometry.h"

#include "app/model/QuarterTurn.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

float cross2(Vector3f p, Vector3f q) { return p.x * q.y - p.y * q.x; }

} // namespace

bool ArcGeometry::hasDegenerateLeg() const
{
    return lengthSquared(origin - center) == 0 || lengthSquared(end - center) == 0;
}

double ArcGeometry::getAngle()
{
    if (hasDegenerateLeg())
        return currentAngle;
    const Vector3f u = normalized(origin - center);
    const Vector3f v = normalized(end - center);
    // Rounding can carry the dot product of two unit vectors just past ±1, where arccos has no value.
    double angle = std::acos(std::clamp(dot(u, v), -1.0f, 1.0f));
    // A positive cross product means the end leg lies counter-clockwise of the origin leg, so the
    // clockwise sweep is the rest of the circle. Legs pointing up and then right give -1 and keep
    // π/2; swapped, they give +1 and 3π/2.
    if (cross2(u, v) > 0)
        angle = 2 * std::numbers::pi - angle;
    currentAngle = static_cast<float>(angle);
    return currentAngle;
}

float ArcGeometry::getRadius()
{
    if (hasDegenerateLeg())
        return currentRadius;
    currentRadius = 0.5f * std::sqrt(std::min(lengthSquared(origin - center), lengthSquared(end - center)));
    return currentRadius;
}

Vector3f ArcGeometry::getCentralRotation()
{
    if (hasDegenerateLeg())
        return centralRotation;
    const Vector3f u = normalized(origin - center);
    const Vector3f sum = u + normalized(end - center);
    if (lengthSquared(sum) == 0) {
        // Straight legs: the swept half turn runs clockwise from the origin leg, so its middle lies a
        // quarter turn clockwise of it.
        centralRotation = { u.y, -u.x, 0 };
        return centralRotation;
    }
    Vector3f bisector = normalized(sum);
    // The sum of the unit legs points into the smaller angle between them, so a sweep above π
    // needs it reversed.
    if (cross2(origin - center, end - center) > 0)
        bisector = bisector * -1;
    centralRotation = bisector;
    return centralRotation;
}

void ArcGeometry::updateDerivedPoints()
{
    arcCenter = center + centralRotation * currentRadius;
    line1Center = (center + origin) * 0.5f;
    line2Center = (center + end) * 0.5f;
}

void ArcGeometry::checkTextPosition(float labelWidth, float labelHeight, ArcLabelPosition labelPositionChoice)
{
    if (labelPositionChoice != kLabelOnArc) {
        internalLabelPosition = labelPositionChoice;
    } else {
        const double halfWidth = static_cast<double>(labelWidth) / 2;
        const double radius = currentRadius;
        const bool tooWide = halfWidth > radius;
        // Compares 1.2 label heights with the gap between the legs at the radius less half the
        // label's width. With radius 100, width 60 and a right angle the gap is 70 * 2 * 1 = 140,
        // enough for a height of 30. From π up the tangent no longer measures a gap, so only the
        // width counts.
        const bool tooTall = currentAngle < std::numbers::pi
            && static_cast<double>(1.2f) * labelHeight
                > (radius - halfWidth) * 2 * static_cast<double>(std::tan(currentAngle / 2));
        internalLabelPosition = tooWide || tooTall ? kLabelAtOriginLeg : kLabelOnArc;
    }
    placeLabel();
}

void ArcGeometry::placeLabel()
{
    switch (internalLabelPosition) {
    case kLabelOnArc:
        labelPosition = center + normalized(centralRotation) * currentRadius;
        break;
    case kLabelAtEndLeg:
        labelPosition = (center + end) * 0.5f;
        break;
    case kLabelAtOriginLeg:
        labelPosition = (center + origin) * 0.5f;
        break;
    }
}

void ArcGeometry::checkGravity(std::int64_t gravityOrientation)
{
    const Vector3f reference = internalLabelPosition == kLabelAtEndLeg ? line2Center
        : internalLabelPosition == kLabelOnArc                       ? arcCenter
                                                                     : line1Center;
    // The comparisons are strict, so text level with the centre stays unflipped.
    switch (gravityOrientation) {
    case 1:
        flipText = reference.x < center.x;
        break;
    case 2:
        flipText = reference.x > center.x;
        break;
    case 3:
        flipText = reference.y > center.y;
        break;
    case 4:
        flipText = reference.y < center.y;
        break;
    default:
        flipText = arcCenter.x < center.x;
        break;
    }
}

// Applying it twice gives back the input: 0 becomes -1 and then 0 again.
std::int64_t ArcGeometry::flippedOrientation(std::int64_t gravityOrientation)
{
    return gravityOrientation % 2 == 0 ? gravityOrientation - 1 : gravityOrientation + 1;
}

void ArcGeometry::rotateAround0(double width, double height)
{
    for (Vector3f* point : { &origin, &end, &center }) {
        *point = quarterTurnedPoint(*point, width, height);
    }
}

