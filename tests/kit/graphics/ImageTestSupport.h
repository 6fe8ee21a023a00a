#pragma once

#include "kit/graphics/Image.h"

#include <cstdint>
#include <functional>

namespace test {

// The image error codes as callers see them, written out so that a renumbering shows.
inline constexpr int kUnknownFormat = 2;
inline constexpr int kTooLarge = 3;

struct Argb {
    std::uint8_t a, r, g, b;
    bool operator==(const Argb&) const = default;
};

// An image whose premultiplied pixel at (x, y) is fill(x, y).
kit::Image makeImage(int width, int height, const std::function<Argb(int, int)>& fill, bool opaque = true);
Argb pixelAt(const kit::Image& image, int x, int y);

} // namespace test
