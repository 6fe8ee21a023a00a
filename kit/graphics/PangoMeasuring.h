#pragma once

#include <memory>
#include <pango/pangocairo.h>

// The Pango context for measuring text outside any drawing, and the font options shared with
// drawing: unhinted metrics, so sizes do not depend on the device scale.
// Thread: per thread (each thread gets its own context, as Pango keeps one font map per thread).
namespace kit::pango_measuring {

PangoContext* context();
// Applies the shared font options to a context made for drawing.
void configure(PangoContext* context);

struct MetricsUnref {
    void operator()(PangoFontMetrics* metrics) const { pango_font_metrics_unref(metrics); }
};
std::unique_ptr<PangoFontMetrics, MetricsUnref> metrics(const PangoFontDescription* description);

} // namespace kit::pango_measuring
