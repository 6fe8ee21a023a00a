#pragma once

#include "kit/graphics/Color.h"

#include <vector>

namespace kit {

// Colour stops of a linear gradient, locations from 0 (start point) to 1 (end point).
// Thread: any (value).
struct Gradient {
    struct Stop {
        double location = 0;
        Color color;
        bool operator==(const Stop&) const = default;
    };
    std::vector<Stop> stops;

    bool operator==(const Gradient&) const = default;
};

} // namespace kit
