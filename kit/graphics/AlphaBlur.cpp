/*
 * Softens an 8-bit alpha plane by running three box averages over its rows and columns. boxRadii()
 * picks the three window sizes from sigma, and a row pass followed by a column pass is made for
 * each. Both passes keep running sums, so a pixel costs the same at a large radius as at a small
 * one.
 */
#include "kit/graphics/AlphaBlur.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kit {

namespace {

    // Box widths whose three passes have the variance of a Gaussian of `sigma`.
    std::array<int, 3> boxRadii(double sigma)
    {
        // For sigma 2 the ideal width is about 4.12, so lower is 3 and upper 5; m comes to 2,
        // which gives radii 1, 1 and 2.
        const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
        int lower = static_cast<int>(std::floor(ideal));
        // Widths are odd so that the window is centred on its pixel.
        if (lower % 2 == 0)
            --lower;
        const int upper = lower + 2;
        const double m = std::round((12 * sigma * sigma - 3.0 * lower * lower - 4.0 * 3 * lower - 3 * 3) / (-4.0 * lower - 4));
        std::array<int, 3> radii {};
        for (int i = 0; i < 3; ++i)
            radii[i] = ((i < m ? lower : upper) - 1) / 2;
        return radii;
    }

    // Division by the window as a multiplication: exact to within rounding for sums of 8-bit values.
    struct Divider {
        explicit Divider(int window)
            : reciprocal(((1u << kShift) + static_cast<unsigned>(window) / 2) / static_cast<unsigned>(window))
        {
        }
        std::uint8_t operator()(int sum) const
        {
            // The added half rounds to nearest: with window 3 the reciprocal is 1398101, and a sum
            // of 765 gives 255.
            return static_cast<std::uint8_t>((static_cast<unsigned>(sum) * reciprocal + (1u << (kShift - 1))) >> kShift);
        }
        static constexpr unsigned kShift = 22; // 255 * 2^22 stays within 32 bits
        unsigned reciprocal;
    };

    // One running-sum box pass along a row; pixels outside count as 0.
    void boxPassRow(std::uint8_t* row, int count, int radius, std::uint8_t* scratch)
    {
        // The row is overwritten from the left while the window still has to subtract original
        // values, so those are kept in scratch.
        std::copy(row, row + count, scratch);
        const Divider divide(2 * radius + 1);
        int sum = 0;
        // Starts with the first radius pixels; the main loop adds pixel i + radius before it
        // writes pixel i.
        for (int i = 0; i < std::min(radius, count); ++i)
            sum += scratch[i];
        for (int i = 0; i < count; ++i) {
            if (i + radius < count)
                sum += scratch[i + radius];
            if (i - radius - 1 >= 0)
                sum -= scratch[i - radius - 1];
            // The divisor stays the full window at the ends of the row, so alpha fades out there.
            row[i] = divide(sum);
        }
    }

    // The same down every column at once, walking whole rows so memory is read in order.
    void boxPassColumns(std::uint8_t* alpha, int width, int height, int stride, int radius,
        std::vector<std::uint8_t>& copy, std::vector<int>& sums)
    {
        // Copies height * stride bytes, so the last row must have its full stride too.
        copy.assign(alpha, alpha + static_cast<std::ptrdiff_t>(height) * stride);
        sums.assign(static_cast<std::size_t>(width), 0);
        const auto row = [&](int y) { return copy.data() + static_cast<std::ptrdiff_t>(y) * stride; };
        for (int y = 0; y < std::min(radius, height); ++y) {
            for (int x = 0; x < width; ++x)
                sums[x] += row(y)[x];
        }
        const Divider divide(2 * radius + 1);
        for (int y = 0; y < height; ++y) {
            if (y + radius < height) {
                const std::uint8_t* entering = row(y + radius);
                for (int x = 0; x < width; ++x)
                    sums[x] += entering[x];
            }
            if (y - radius - 1 >= 0) {
                const std::uint8_t* leaving = row(y - radius - 1);
                for (int x = 0; x < width; ++x)
                    sums[x] -= leaving[x];
            }
            std::uint8_t* out = alpha + static_cast<std::ptrdiff_t>(y) * stride;
            for (int x = 0; x < width; ++x)
                out[x] = divide(sums[x]);
        }
    }

} // namespace

void blurAlpha(std::uint8_t* alpha, int width, int height, int stride, double sigma, std::vector<std::uint8_t>& scratch)
{
    if (sigma <= 0 || width <= 0 || height <= 0)
        return;
    std::vector<int> sums;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width));
    for (int radius : boxRadii(sigma)) {
        // A radius of 0 is a window of one pixel and changes nothing; sigma 0.5 gives three of
        // them.
        if (radius <= 0)
            continue;
        for (int y = 0; y < height; ++y)
            boxPassRow(alpha + static_cast<std::ptrdiff_t>(y) * stride, width, radius, row.data());
        boxPassColumns(alpha, width, height, stride, radius, scratch, sums);
    }
}

} // namespace kit
