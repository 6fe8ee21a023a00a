#include "kit/ui/BlurView.h"

#include "kit/graphics/CairoHandles.h"
#include "kit/graphics/Context.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kit {

namespace {

    // The veils over the blur: strong enough that the blurred shapes are only a hint of colour and
    // the glass keeps its style's tone over any backdrop.
    constexpr double kLightVeil = 0.86;
    constexpr double kDarkVeil = 0.86;
    // Smoothing passes over the shrunken copy, so its enlarged pixels show no grid.
    constexpr int kSmoothingPasses = 2;

    // One pass of a three-tap box blur along rows (`step` 4) or columns (`step` the row stride),
    // over premultiplied pixels; the edge pixels are repeated.
    void boxPass(std::uint8_t* pixels, int lines, int length, int lineStride, int step)
    {
        std::vector<std::uint8_t> line(static_cast<std::size_t>(length) * 4);
        for (int l = 0; l < lines; ++l) {
            std::uint8_t* start = pixels + static_cast<std::ptrdiff_t>(l) * lineStride;
            for (int i = 0; i < length; ++i)
                std::copy_n(start + static_cast<std::ptrdiff_t>(i) * step, 4, line.begin() + i * 4);
            for (int i = 0; i < length; ++i) {
                const int before = std::max(i - 1, 0) * 4;
                const int after = std::min(i + 1, length - 1) * 4;
                std::uint8_t* out = start + static_cast<std::ptrdiff_t>(i) * step;
                for (int c = 0; c < 4; ++c)
                    out[c] = static_cast<std::uint8_t>((line[before + c] + line[i * 4 + c] + line[after + c] + 1) / 3);
            }
        }
    }

    void smooth(cairo_surface_t* surface)
    {
        cairo_surface_flush(surface);
        std::uint8_t* pixels = cairo_image_surface_get_data(surface);
        const int width = cairo_image_surface_get_width(surface);
        const int height = cairo_image_surface_get_height(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int pass = 0; pass < kSmoothingPasses; ++pass) {
            boxPass(pixels, height, width, stride, 4);
            boxPass(pixels, width, height, 4, stride);
        }
        cairo_surface_mark_dirty(surface);
    }

    // The device-pixel box the rectangle covers under the context's transform.
    Rect deviceBox(cairo_t* cairo, const Rect& rect)
    {
        Rect box = Rect::null();
        for (Point corner : { rect.origin, Point { rect.maxX(), rect.minY() }, Point { rect.maxX(), rect.maxY() },
                 Point { rect.minX(), rect.maxY() } }) {
            cairo_user_to_device(cairo, &corner.x, &corner.y);
            box = box.unite(Rect { corner, {} });
        }
        return box.integral();
    }

} // namespace

BlurView::BlurView(Rect frame, Style style)
    : View(frame)
    , blurStyle(style)
{
    setBackgroundColor(
        style == Style::dark ? Color::black().withAlpha(kDarkVeil) : Color::white().withAlpha(kLightVeil));
}

void BlurView::drawBackdrop(Context& context, double opacity)
{
    cairo_t* cairo = context.cairo();
    const Rect box = deviceBox(cairo, bounds());
    if (box.isEmpty())
        return;
    // Shrinking averages blocks of pixels; the smoothing and the enlargement spread them further.
    const double shrink = std::max(1.0, kBlurRadius * context.baseScale() / 2);
    const int width = static_cast<int>(std::ceil(box.width() / shrink));
    const int height = static_cast<int>(std::ceil(box.height() / shrink));
    CairoSurface small(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(small.get()) != CAIRO_STATUS_SUCCESS)
        return;
    {
        Cairo shrinking(cairo_create(small.get()));
        cairo_scale(shrinking.get(), 1 / shrink, 1 / shrink);
        cairo_set_source_surface(shrinking.get(), cairo_get_group_target(cairo), -box.minX(), -box.minY());
        cairo_pattern_set_filter(cairo_get_source(shrinking.get()), CAIRO_FILTER_GOOD);
        cairo_pattern_set_extend(cairo_get_source(shrinking.get()), CAIRO_EXTEND_PAD);
        cairo_set_operator(shrinking.get(), CAIRO_OPERATOR_SOURCE);
        cairo_paint(shrinking.get());
    }
    smooth(small.get());

    cairo_save(cairo);
    cairo_rectangle(cairo, bounds().minX(), bounds().minY(), bounds().width(), bounds().height());
    cairo_clip(cairo);
    cairo_identity_matrix(cairo);
    cairo_translate(cairo, box.minX(), box.minY());
    cairo_scale(cairo, shrink, shrink);
    cairo_set_source_surface(cairo, small.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cairo), CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend(cairo_get_source(cairo), CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(cairo, opacity);
    cairo_restore(cairo);
}

} // namespace kit
