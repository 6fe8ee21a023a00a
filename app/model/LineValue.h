#pragma once

#include "app/model/TypedLength.h"

#include <string>

// What a dimension line says about itself: its typed length (value parts and unit) between a prefix
// ("~" for estimated lengths) and a suffix. The value never follows the line's geometry: it stays
// what was typed or set. Thread: that of its owner.
struct LineValue {
    // The label text: prefix, value, unit and suffix. A line without a value yet ("?") shows its
    // prefix and suffix alone, or "?" when both are empty; an empty value text shows no unit.
    std::string fullText() const;

    std::string prefixText;
    std::string sufixText;
    TypedLength length;
};
