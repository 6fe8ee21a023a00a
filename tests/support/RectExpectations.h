#pragma once

#include "kit/graphics/Geometry.h"

#include <gtest/gtest.h>

namespace test {

// Expects each edge of the rectangle within 1e-9 of the expected one: rotations and conversions
// through transforms leave rounding that an exact comparison would trip over.
inline void expectRectNear(const kit::Rect& actual, const kit::Rect& expected)
{
    EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-9);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-9);
    EXPECT_NEAR(actual.size.width, expected.size.width, 1e-9);
    EXPECT_NEAR(actual.size.height, expected.size.height, 1e-9);
}

} // namespace test
