#pragma once

#include <cairo.h>
#include <cstdint>
#include <memory>

namespace kit {

class Image;

// One owning handle per Cairo object type, so every exit path releases them.
// Thread: whichever thread owns the Cairo objects.
struct CairoDestroy {
    void operator()(cairo_t* cairo) const { cairo_destroy(cairo); }
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
    void operator()(cairo_pattern_t* pattern) const { cairo_pattern_destroy(pattern); }
};
using Cairo = std::unique_ptr<cairo_t, CairoDestroy>;
using CairoSurface = std::unique_ptr<cairo_surface_t, CairoDestroy>;
using CairoPattern = std::unique_ptr<cairo_pattern_t, CairoDestroy>;

// An ARGB32 surface over `pixels` (width * height * 4 bytes, rows packed), which must outlive it.
CairoSurface cairoSurfaceForPixels(std::uint8_t* pixels, int width, int height);
// A surface reading the image's stored pixels without copying them; it keeps them alive. Cairo
// only reads a surface used as a source, so the image stays immutable.
CairoSurface cairoSurfaceForImage(const Image& image);
// Makes the image's pixels the source, filtered well where they are scaled, and past its edges
// padded (its border pixels are not faded by the transparent black outside it) or repeated as a tile.
void setImageSource(cairo_t* cairo, const Image& image, cairo_extend_t extend = CAIRO_EXTEND_PAD);

} // namespace kit
