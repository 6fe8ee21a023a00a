#pragma once

#include <memory>
#include <pango/pangocairo.h>

// The Pango font map and context text is measured and laid out with, and the font options shared
// with drawing: unhinted metrics, so sizes do not depend on the device scale.
//
// A font map keeps every font pattern it has resolved (one per family, style and size) until its
// caches are cleared, so a thread that asks for ever new sizes (a label fitted point by point,
// sizes read from files) would grow without end. Each thread therefore counts the distinct font
// descriptions its map has served and clears the map's caches once `kMostDescriptionsBetweenClears`
// were asked for; what is still in use is loaded again on demand.
// Thread: per thread (each thread has its own map and context, as Pango's maps are not shared).
namespace kit::pango_measuring {

inline constexpr std::size_t kMostDescriptionsBetweenClears = 256;

// The measuring context of this thread's current font map, noting `description` as served by it.
PangoContext* contextFor(const PangoFontDescription* description);
// A new context for drawing with `cairo`, from the same font map as `contextFor`; the caller owns it.
PangoContext* createDrawingContext(cairo_t* cairo, const PangoFontDescription* description);
// How often this thread's map has had its caches cleared, for tests of the bound.
std::size_t fontCacheClears();

// Applies the shared font options to a context made for drawing.
void configure(PangoContext* context);

struct MetricsUnref {
    void operator()(PangoFontMetrics* metrics) const { pango_font_metrics_unref(metrics); }
};
std::unique_ptr<PangoFontMetrics, MetricsUnref> metrics(const PangoFontDescription* description);

} // namespace kit::pango_measuring
