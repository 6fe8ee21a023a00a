#pragma once

#include <cstdint>

// What a handle does, by the number handles have always been typed with: its `type`, and the
// picture a framed object draws for it (turn, side move and resize have pictures).
enum class HandleKind : std::int32_t {
    plain = 0, // grips nothing
    vectorMove = 1, // one point
    sideMove = 2, // a side, across itself
    move = 3, // the whole object, or the shape-edit tap along a segment
    rotate = 4,
    sizeChange = 5,
    edit = 6, // the tap that opens editing
};
