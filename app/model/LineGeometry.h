#pragma once

#include "app/model/Vector3f.h"

#include <cstdint>
#include <optional>
#include <vector>

// The two ends of a dimension line, in the canvas's GL coordinates.
struct LineEnds {
    Vector3f start;
    Vector3f end;

    bool operator==(const LineEnds&) const = default;
};

// The dimension line's geometric rules, kept apart from the object so that each can be checked on
// plain points: which way its label reads, where a duplicate or the pieces of a split go, and how a
// quarter turn of the project moves its points.
//
// Interface orientations are 1 portrait, 2 portrait upside down, 3 and 4 the two landscape ones;
// any other value reads like 1. Thread: any; no state.
class LineGeometry final {
public:
    LineGeometry() = delete;

    // Whether the label must be turned by 180° to read upright for a user holding the device in
    // `orientation`, for a line drawn from `start` to `end`.
    static bool flipText(Vector3f start, Vector3f end, std::int64_t orientation);
    // The orientation whose flip decision is the opposite one: 1 and 2 swap, 3 and 4 swap (an odd
    // value v gives v + 1, an even one v − 1).
    static std::int64_t partnerOrientation(std::int64_t orientation);

    // The line a duplicate in direction `tag` runs along: 0 before the start, 1 and 2 parallel at
    // half a length to either side, 3 beyond the end, read for the user's side when the label is
    // flipped. None for a tag outside 0 to 3.
    static std::optional<LineEnds> duplicatedLine(LineEnds line, bool flipText, std::int64_t tag);

    struct Split {
        // The new lines, from the start side on; the piece the line keeps is not among them.
        std::vector<LineEnds> pieces;
        // Where the line itself goes: the middle piece (of the two middle ones, the one nearer the
        // end), placed about `center`.
        LineEnds kept;
    };
    // `count` equal consecutive pieces; none below 1.
    static std::optional<Split> split(LineEnds line, Vector3f center, std::int64_t count);

};
