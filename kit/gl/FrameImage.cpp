#include "kit/gl/FrameImage.h"

#include <algorithm>
#include <utility>

namespace kit::gl {

namespace {

    // One row of R, G, B, A bytes as the little-endian words A R G B, that is B, G, R, A in memory.
    // Each pixel is read whole before it is written, so `target` may be `source`.
    void copyRowInImageOrder(const std::uint8_t* source, std::uint8_t* target, std::size_t rowBytes)
    {
        for (std::size_t x = 0; x < rowBytes; x += 4) {
            const std::uint8_t red = source[x];
            const std::uint8_t green = source[x + 1];
            const std::uint8_t blue = source[x + 2];
            const std::uint8_t alpha = source[x + 3];
            target[x] = blue;
            target[x + 1] = green;
            target[x + 2] = red;
            target[x + 3] = alpha;
        }
    }

} // namespace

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
        copyRowInImageOrder(source, argb.data() + static_cast<std::size_t>(row) * rowBytes, rowBytes);
    }
    return Image::fromPixels(width, height, std::move(argb), scale);
}

Image imageFromFrame(FrameImage&& frame, double scale)
{
    const auto rowBytes = static_cast<std::size_t>(frame.width) * 4;
    std::vector<std::uint8_t> row(rowBytes);
    auto rowAt = [&](int index) { return frame.pixels.data() + static_cast<std::size_t>(index) * rowBytes; };
    // Rows swap pairwise from the outside in; the middle row of an odd height stays where it is.
    for (int top = 0, bottom = frame.height - 1; top <= bottom; ++top, --bottom) {
        std::copy_n(rowAt(top), rowBytes, row.data());
        copyRowInImageOrder(rowAt(bottom), rowAt(top), rowBytes);
        copyRowInImageOrder(row.data(), rowAt(bottom), rowBytes);
    }
    return Image::fromPixels(frame.width, frame.height, std::exchange(frame.pixels, {}), scale);
}

} // namespace kit::gl
