#include "kit/graphics/BitmapContext.h"

#include "kit/foundation/Log.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

    // Cairo cannot make an image surface wider or taller than this.
    constexpr double kMaxPixelSide = 32767;

    int pixelsFor(double points, double scale)
    {
        const double pixels = std::ceil(points * scale - 1e-9);
        return pixels > 0 && std::isfinite(pixels) ? static_cast<int>(std::min(pixels, kMaxPixelSide)) : 0;
    }

    // The scale along one axis: the requested one, or less where the side was capped, so a very
    // long view (a row line across a thousand items) is drawn whole at a lower resolution along
    // its length instead of failing.
    double axisScale(int pixels, double points, double scale)
    {
        return pixels < kMaxPixelSide || !(points > 0) ? scale : pixels / points;
    }

} // namespace

BitmapContext::BitmapContext(Size size, bool opaque, double scale)
    : pixelScale(scale > 0 ? scale : 1)
    , opaque(opaque)
{
    width = pixelsFor(size.width, pixelScale);
    height = pixelsFor(size.height, pixelScale);
    pixels.resize(std::size_t(width) * std::size_t(height) * 4);
    if (opaque) {
        for (std::size_t i = 3; i < pixels.size(); i += 4)
            pixels[i] = 255;
    }
    startDrawing(size);
}

BitmapContext::BitmapContext(Size size, bool opaque, double scale, std::vector<std::uint8_t> reused)
    : pixelScale(scale > 0 ? scale : 1)
    , opaque(opaque)
    , pixels(std::move(reused))
{
    width = pixelsFor(size.width, pixelScale);
    height = pixelsFor(size.height, pixelScale);
    KIT_ASSERT(pixels.size() == std::size_t(width) * std::size_t(height) * 4);
    startDrawing(size);
}

void BitmapContext::startDrawing(Size size)
{
    surface = cairoSurfaceForPixels(pixels.data(), width, height);
    Cairo cairo(cairo_create(surface.get()));
    cairo_scale(cairo.get(), axisScale(width, size.width, pixelScale), axisScale(height, size.height, pixelScale));
    drawing = std::make_unique<Context>(std::move(cairo), pixelScale);
}

Context& BitmapContext::context()
{
    KIT_ASSERT(drawing);
    return *drawing;
}

void BitmapContext::flush() const { cairo_surface_flush(surface.get()); }

Image BitmapContext::makeImage() const
{
    KIT_ASSERT(drawing);
    flush();
    return Image::fromPixels(width, height, pixels, pixelScale, ImageOrientation::up, opaque);
}

Image BitmapContext::finishImage()
{
    KIT_ASSERT(drawing);
    flush();
    drawing.reset();
    surface.reset();
    return Image::fromPixels(width, height, std::move(pixels), pixelScale, ImageOrientation::up, opaque);
}

} // namespace kit
