#include "kit/graphics/CairoHandles.h"

#include "kit/foundation/Log.h"
#include "kit/graphics/Image.h"

#include <memory>

namespace kit {

namespace {

    cairo_user_data_key_t kImageKey;

} // namespace

CairoSurface cairoSurfaceForPixels(std::uint8_t* pixels, int width, int height)
{
    KIT_ASSERT(cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width) == width * 4);
    return CairoSurface(cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, width * 4));
}

void setImageSource(cairo_t* cairo, const Image& image, cairo_extend_t extend)
{
    const CairoSurface surface = cairoSurfaceForImage(image);
    cairo_set_source_surface(cairo, surface.get(), 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cairo), extend);
    cairo_pattern_set_filter(cairo_get_source(cairo), CAIRO_FILTER_GOOD);
}

CairoSurface cairoSurfaceForImage(const Image& image)
{
    auto* data = const_cast<std::uint8_t*>(image.pixels().data());
    CairoSurface surface = cairoSurfaceForPixels(data, image.pixelWidth(), image.pixelHeight());
    // The surface may outlive the caller's Image (Cairo keeps sources in patterns and PDF output),
    // so it holds its own copy of the Image, which shares the pixels.
    auto held = std::make_unique<Image>(image);
    cairo_surface_set_user_data(surface.get(), &kImageKey, held.release(),
        [](void* released) { std::unique_ptr<Image>(static_cast<Image*>(released)).reset(); });
    return surface;
}

} // namespace kit
