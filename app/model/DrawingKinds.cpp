/*
 * Maps stored numbers to enumerators, with a fallback for numbers outside the known ones. Each
 * test runs on the full 64-bit value before the cast, so 256 takes the fallback and does not wrap
 * to 0.
 */
#include "app/model/DrawingKinds.h"

#include "kit/foundation/Log.h"

#include <string>

LineShape lineShapeFromStored(std::int64_t value)
{
    return value >= 0 && value <= storedByte(LineShape::segmentedArrows) ? static_cast<LineShape>(value)
                                                                         : LineShape::labelOnly;
}

LineLabelPosition lineLabelPositionFromStored(std::int64_t value)
{
    return value == storedByte(LineLabelPosition::up) || value == storedByte(LineLabelPosition::down)
        ? static_cast<LineLabelPosition>(value)
        : LineLabelPosition::center;
}

// A stored 1 also reaches its kind, arrows, through the fallback branch, so changing the fallback
// would change it too.
ArcShape arcShapeFromStored(std::int64_t value)
{
    return value == storedByte(ArcShape::normal) || value == storedByte(ArcShape::arrowsTransperent)
        ? static_cast<ArcShape>(value)
        : ArcShape::arrows;
}

ArcLabelPosition arcLabelPositionFromStored(std::int64_t value)
{
    if (value >= 0 && value <= storedByte(ArcLabelPosition::originLeg))
        return static_cast<ArcLabelPosition>(value);
    kit::logWarning("arc label position " + std::to_string(value) + " unknown; the label sits on the arc");
    return ArcLabelPosition::onArc;
}
