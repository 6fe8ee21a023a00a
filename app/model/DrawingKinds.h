#pragma once

#include <cstdint>
#include <type_traits>

// The small integers dimension lines and angle arcs store in one byte each, with the byte values
// the project file holds. A stored byte is read through the `...FromStored` functions, which give
// every value a kind: an unknown shape or position is read as the kind it draws like, never cast
// into a value no enumerator names, and never a reason to refuse the object.

// A dimension line's ends; other stored values draw no line, only the label (`labelOnly`).
enum class LineShape : std::uint8_t {
    normal = 0,
    flippedArrows = 1,
    lineArrows = 2,
    plusArrows = 3,
    vector = 4,
    segmented = 5,
    segmentedArrows = 6,
    labelOnly = 7,
};

// Where a line's label sits; other stored values sit like `center`.
enum class LineLabelPosition : std::uint8_t { center = 0, up = 1, down = 2 };

// How an arc is drawn; other stored values draw like `arrows`.
enum class ArcShape : std::uint8_t { normal = 0, arrows = 1, arrowsTransperent = 2 };

// Where an arc's label sits: on the arc, at the middle of the end leg, at the middle of the origin
// leg. Other stored values are read as `onArc`, with a log line.
enum class ArcLabelPosition : std::uint8_t { onArc = 0, endLeg = 1, originLeg = 2 };

LineShape lineShapeFromStored(std::int64_t value);
LineLabelPosition lineLabelPositionFromStored(std::int64_t value);
ArcShape arcShapeFromStored(std::int64_t value);
ArcLabelPosition arcLabelPositionFromStored(std::int64_t value);

// The byte a kind is stored as.
template <typename Kind> constexpr std::uint8_t storedByte(Kind kind)
{
    static_assert(std::is_enum_v<Kind>);
    return static_cast<std::uint8_t>(kind);
}
