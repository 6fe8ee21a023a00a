#pragma once

#include "kit/graphics/Image.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class DrawObject;

namespace test {

class ModelTestCanvas;

using Pixel = std::array<std::uint8_t, 4>;
inline constexpr Pixel kRed { 255, 0, 0, 255 };
inline constexpr Pixel kBlue { 0, 0, 255, 255 };

// An opaque image of one colour (R, G, B).
kit::Image solidImage(int width, int height, Pixel colour);

// One frame of `object` drawn over blue on the canvas's draw thread, canvas units mapped straight
// onto clip space, blended as the canvas blends (source alpha over); read back bottom row first.
struct RenderedFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    // x from the left, y from the bottom.
    Pixel pixel(int x, int y) const;
    // The frame upright as a PNG, for a person to look at.
    std::vector<std::uint8_t> png() const;
};
RenderedFrame renderObject(ModelTestCanvas& canvas, DrawObject& object);

// Red, green and blue each within `tolerance` (alpha is what blending left, not what shows).
bool nearColour(Pixel actual, Pixel expected, int tolerance = 3);

} // namespace test
