#include "kit/gl/FrameImage.h"

namespace kit::gl {

Image imageFromFrame(const FrameImage& frame, double scale)
{
    const auto rowBytes = static_cast<std::size_t>(frame.width) * 4;
    std::vector<std::uint8_t> argb(rowBytes * static_cast<std::size_t>(frame.height));
    for (int row = 0; row < frame.height; ++row) {
        const auto* source = frame.pixels.data() + static_cast<std::size_t>(frame.height - 1 - row) * rowBytes;
        auto* target = argb.data() + static_cast<std::size_t>(row) * rowBytes;
        // R, G, B, A bytes become the little-endian word A R G B, that is B, G, R, A in memory.
        for (std::size_t x = 0; x < rowBytes; x += 4) {
            target[x] = source[x + 2];
            target[x + 1] = source[x + 1];
            target[x + 2] = source[x];
            target[x + 3] = source[x + 3];
        }
    }
    return Image::fromPixels(frame.width, frame.height, std::move(argb), scale);
}

} // namespace kit::gl
