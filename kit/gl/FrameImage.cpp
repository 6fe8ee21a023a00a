#include "kit/gl/FrameImage.h"

namespace kit::gl {

Image imageFromFrame(const FrameImage& frame, double scale, std::vector<std::uint8_t> reused)
{
    return imageFromFrame(frame, scale, Rect::make(0, 0, frame.width, frame.height), std::move(reused));
}

Image imageFromFrame(const FrameImage& frame, double scale, const Rect& pixelRect, std::vector<std::uint8_t> reused)
{
    const auto left = static_cast<std::size_t>(pixelRect.minX());
    const auto top = static_cast<int>(pixelRect.minY());
    const auto width = static_cast<int>(pixelRect.width());
    const auto height = static_cast<int>(pixelRect.height());
    const auto sourceRowBytes = static_cast<std::size_t>(frame.width) * 4;
    const auto rowBytes = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> argb = std::move(reused);
    argb.resize(rowBytes * static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row) {
        const auto* source = frame.pixels.data()
            + static_cast<std::size_t>(frame.height - 1 - (top + row)) * sourceRowBytes + left * 4;
        auto* target = argb.data() + static_cast<std::size_t>(row) * rowBytes;
        // R, G, B, A bytes become the little-endian word A R G B, that is B, G, R, A in memory.
        for (std::size_t x = 0; x < rowBytes; x += 4) {
            target[x] = source[x + 2];
            target[x + 1] = source[x + 1];
            target[x + 2] = source[x];
            target[x + 3] = source[x + 3];
        }
    }
    return Image::fromPixels(width, height, std::move(argb), scale);
}

} // namespace kit::gl
