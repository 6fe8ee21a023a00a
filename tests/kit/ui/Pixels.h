#pragma once

#include "kit/graphics/Image.h"
#include "kit/ui/Compositor.h"
#include "kit/ui/View.h"

#include <cstdint>
#include <cstdlib>

namespace test {

// One pixel of a snapshot, un-premultiplied to 0..255.
struct Pixel {
    int red = 0;
    int green = 0;
    int blue = 0;
    int alpha = 0;
};

inline Pixel pixelAt(const kit::Image& image, int x, int y)
{
    const auto bytes = image.pixels();
    const std::size_t at
        = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.pixelWidth()) + static_cast<std::size_t>(x))
        * 4;
    const int alpha = bytes[at + 3];
    const auto straight = [alpha](int value) { return alpha == 0 ? 0 : value * 255 / alpha; };
    return { straight(bytes[at + 2]), straight(bytes[at + 1]), straight(bytes[at]), alpha };
}

// The share of pixels in the column band [fromX, toX) whose alpha shows ink.
inline double inkShare(const kit::Image& image, int fromX, int toX)
{
    int inked = 0;
    int total = 0;
    for (int y = 0; y < image.pixelHeight(); ++y) {
        for (int x = fromX; x < toX; ++x) {
            ++total;
            if (pixelAt(image, x, y).alpha > 64)
                ++inked;
        }
    }
    return total == 0 ? 0 : static_cast<double>(inked) / total;
}

// The mean difference per channel of two pictures of one size.
inline double meanDifference(const kit::Image& a, const kit::Image& b)
{
    double sum = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x) {
            const auto p = pixelAt(a, x, y);
            const auto q = pixelAt(b, x, y);
            sum += std::abs(p.red - q.red) + std::abs(p.green - q.green) + std::abs(p.blue - q.blue);
        }
    return sum / (3.0 * a.pixelWidth() * a.pixelHeight());
}

inline kit::Image snapshot(kit::View& view)
{
    return kit::Compositor::snapshot(view, 1);
}

} // namespace test
