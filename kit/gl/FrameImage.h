#pragma once

#include "kit/graphics/Geometry.h"
#include "kit/graphics/Image.h"

#include <array>
#include <cstdint>
#include <vector>

namespace kit::gl {

// One finished frame as read back from a framebuffer: RGBA, 8 bits per channel, premultiplied
// alpha, rows packed (4 × width bytes each) and stored bottom row first, as GL reads them; whoever
// copies it into a top-down image flips the rows in that same copy. The buffer is reused from frame
// to frame, so a receiver that keeps the pixels copies them.
// Thread: any (a value); the surface writes it on the draw thread and hands it to the main thread,
// writing that buffer again only once the main thread no longer reads it.
struct FrameImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    // The pixel at (x, y) counted from the top-left corner; {0, 0, 0, 0} outside the frame.
    std::array<std::uint8_t, 4> pixel(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return {};
        const auto offset = (static_cast<std::size_t>(height - 1 - y) * width + x) * 4;
        return { pixels[offset], pixels[offset + 1], pixels[offset + 2], pixels[offset + 3] };
    }

    bool operator==(const FrameImage&) const = default;
};

// The frame as an image for a layer's contents, turning the rows top-down and the pixels into the
// image's native ARGB words. `scale` is pixels per point. `reused`, the buffer of an image no longer
// shown, is written over instead of a new one.
Image imageFromFrame(const FrameImage& frame, double scale, std::vector<std::uint8_t> reused = {});
// The same, turned in place in the frame's own buffer, which the image then holds: a presented frame
// needs no second buffer of its size beside the one it was read into.
Image imageFromFrame(FrameImage&& frame, double scale);
// The part `pixelRect` of the frame (whole pixels from the top-left corner, inside the frame) as an
// image, in the same one copy: a read-back that keeps only part of a large frame copies no more.
Image imageFromFrame(
    const FrameImage& frame, double scale, const Rect& pixelRect, std::vector<std::uint8_t> reused = {});

} // namespace kit::gl
