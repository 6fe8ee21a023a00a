/*
 * Computes label flips, duplicate positions and split pieces from plain end points. Both placement
 * methods work from the vector that runs from the end towards the start, so moving towards the end
 * means subtracting.
 */
#include "app/model/LineGeometry.h"

bool LineGeometry::flipText(Vector3f start, Vector3f end, std::int64_t orientation)
{
    switch (orientation) {
    case 2:
        return end.x > start.x;
    case 3:
        return end.y > start.y;
    case 4:
        return end.y < start.y;
    default:
        return end.x < start.x;
    }
}

std::int64_t LineGeometry::partnerOrientation(std::int64_t orientation)
{
    return orientation % 2 != 0 ? orientation + 1 : orientation - 1;
}

std::optional<LineEnds> LineGeometry::duplicatedLine(LineEnds line, bool flipText, std::int64_t tag)
{
    if (tag < 0 || tag > 3)
        return std::nullopt;
    // A flipped label swaps 0 with 3 and 1 with 2.
    const std::int64_t direction = flipText ? 3 - tag : tag;
    // With start (4, 0) and end (0, 0) this is (4, 0): direction 0 gives (8, 0) to (4, 0),
    // direction 3 gives (-4, 0) to (0, 0).
    const Vector3f along = line.start - line.end;
    const Vector3f across = cross(along, kPlaneNormal) * 0.5f;
    switch (direction) {
    case 0:
        return LineEnds { line.start + along, line.start };
    case 1:
        return LineEnds { line.start + across, line.end + across };
    case 2:
        return LineEnds { line.start - across, line.end - across };
    default:
        return LineEnds { line.end - along, line.end };
    }
}

std::optional<LineGeometry::Split> LineGeometry::split(LineEnds line, Vector3f center, std::int64_t count)
{
    if (count < 1)
        return std::nullopt;
    const Vector3f step = (line.start - line.end) / static_cast<float>(count);
    // Of 5 pieces, index 2 is the exact middle. Of 4, index 2 begins at the midpoint, which is why
    // an even count starts the kept piece at `center` below. A count of 1 keeps index 0 and yields
    // no new lines.
    const std::int64_t keptIndex = count / 2;
    Split split;
    split.pieces.reserve(static_cast<std::size_t>(count - 1));
    for (std::int64_t i = 0; i < count; ++i) {
        if (i == keptIndex)
            continue;
        split.pieces.push_back({ line.start - step * static_cast<float>(i),
            line.start - step * static_cast<float>(i + 1) });
    }
    if (count % 2 != 0)
        split.kept = { center + step * 0.5f, center - step * 0.5f };
    else
        split.kept = { center, center - step };
    return split;
}

