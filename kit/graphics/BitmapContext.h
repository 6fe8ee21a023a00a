#pragma once

#include "kit/graphics/Context.h"
#include "kit/graphics/Geometry.h"
#include "kit/graphics/Image.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kit {

// An off-screen bitmap of a size in points at a scale (pixels per point), drawn through its
// Context and turned into an Image. It starts transparent, or opaque black when opaque. The
// pixels are the Image format, so handing them over copies nothing when the context is finished.
// Thread: the thread that made it.
class BitmapContext final {
public:
    // The pixel size is the point size times the scale, rounded up; a scale of 0 or less is 1.
    BitmapContext(Size size, bool opaque, double scale);
    // Draws on over `reused`, the pixels of an earlier bitmap of the same size and scale (a frame
    // taken back from its image), which stay as they were: a caller that redraws only a part keeps
    // the rest, and memory already mapped spares the page faults of a new buffer.
    BitmapContext(Size size, bool opaque, double scale, std::vector<std::uint8_t> reused);
    BitmapContext(const BitmapContext&) = delete;
    BitmapContext& operator=(const BitmapContext&) = delete;

    Context& context();
    int pixelWidth() const { return width; }
    int pixelHeight() const { return height; }
    double scale() const { return pixelScale; }

    // A copy of the pixels so far; drawing may go on.
    Image makeImage() const;
    // The pixels themselves; the context is finished and must not be drawn into again.
    Image finishImage();

private:
    // Wraps the pixels, which hold the bitmap's size, in the surface and its drawing context.
    void startDrawing(Size size);
    void flush() const;

    int width = 0;
    int height = 0;
    double pixelScale = 1;
    bool opaque = false;
    std::vector<std::uint8_t> pixels;
    CairoSurface surface;
    std::unique_ptr<Context> drawing;
};

} // namespace kit
