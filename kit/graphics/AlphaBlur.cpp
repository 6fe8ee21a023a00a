#include "kit/graphics/AlphaBlur.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kit {

namespace {

    // Box widths whose three passes have the variance of a Gaussian of `sigma`.
    std::array<int, 3> boxRadii(double sigma)
    {
        const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
        int lower = static_cast<int>(std::floor(ideal));
        if (lower % 2 == 0)
            --lower;
        const int upper = lower + 2;
        const double m = std::round((12 * sigma * sigma - 3.0 * lower * lower - 4.0 * 3 * lower - 3 * 3) / (-4.0 * lower - 4));
        std::array<int, 3> radii {};
        for (int i = 0; i < 3; ++i)
            radii[i] = ((i < m ? lower : upper) - 1) / 2;
        return radii;
    }

    // One running-sum box pass over `count` samples `step` apart; pixels outside count as 0.
    void boxPass(std::uint8_t* line, int count, int step, int radius, std::uint8_t* scratch)
    {
        for (int i = 0; i < count; ++i)
            scratch[i] = line[i * step];
        const int window = 2 * radius + 1;
        int sum = 0;
        for (int i = 0; i < std::min(radius, count); ++i)
            sum += scratch[i];
        for (int i = 0; i < count; ++i) {
            if (i + radius < count)
                sum += scratch[i + radius];
            if (i - radius - 1 >= 0)
                sum -= scratch[i - radius - 1];
            line[i * step] = static_cast<std::uint8_t>((sum + window / 2) / window);
        }
    }

} // namespace

void blurAlpha(std::uint8_t* alpha, int width, int height, int stride, double sigma, std::vector<std::uint8_t>& scratch)
{
    if (sigma <= 0 || width <= 0 || height <= 0)
        return;
    scratch.resize(static_cast<std::size_t>(std::max(width, height)));
    for (int radius : boxRadii(sigma)) {
        if (radius <= 0)
            continue;
        for (int y = 0; y < height; ++y)
            boxPass(alpha + static_cast<std::ptrdiff_t>(y) * stride, width, 1, radius, scratch.data());
        for (int x = 0; x < width; ++x)
            boxPass(alpha + x, height, stride, radius, scratch.data());
    }
}

} // namespace kit
