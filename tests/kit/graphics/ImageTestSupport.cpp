/*
 * Turns a colour function into an image and reads single pixels back, both swapping between Argb
 * order and the blue, green, red, alpha bytes of tightly packed rows.
 */
#include "tests/kit/graphics/ImageTestSupport.h"

#include <vector>

namespace test {

kit::Image makeImage(int width, int height, const std::function<Argb(int, int)>& fill, bool opaque)
{
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Argb p = fill(x, y);
            std::uint8_t* q = pixels.data() + (std::size_t(y) * width + x) * 4;
            q[0] = p.b;
            q[1] = p.g;
            q[2] = p.r;
            q[3] = p.a;
        }
    }
    return kit::Image::fromPixels(width, height, std::move(pixels), 1, kit::ImageOrientation::up, opaque);
}

// Nothing checks the range: x and y must lie inside the image.
Argb pixelAt(const kit::Image& image, int x, int y)
{
    const std::uint8_t* q = image.pixels().data() + (std::size_t(y) * image.pixelWidth() + x) * 4;
    return { q[3], q[2], q[1], q[0] };
}

} // namespace test
