#include "kit/graphics/PangoMeasuring.h"

namespace kit::pango_measuring {

namespace {

    struct ObjectUnref {
        void operator()(void* object) const { g_object_unref(object); }
    };
    struct FontOptionsDestroy {
        void operator()(cairo_font_options_t* options) const { cairo_font_options_destroy(options); }
    };

    const cairo_font_options_t* sharedOptions()
    {
        static const std::unique_ptr<cairo_font_options_t, FontOptionsDestroy> options = [] {
            std::unique_ptr<cairo_font_options_t, FontOptionsDestroy> made(cairo_font_options_create());
            cairo_font_options_set_hint_metrics(made.get(), CAIRO_HINT_METRICS_OFF);
            cairo_font_options_set_hint_style(made.get(), CAIRO_HINT_STYLE_NONE);
            cairo_font_options_set_antialias(made.get(), CAIRO_ANTIALIAS_GRAY);
            return made;
        }();
        return options.get();
    }

} // namespace

void configure(PangoContext* context)
{
    pango_cairo_context_set_font_options(context, sharedOptions());
    // Whole-pixel glyph positions would make widths depend on the scale a text is drawn at.
    pango_context_set_round_glyph_positions(context, FALSE);
}

PangoContext* context()
{
    thread_local const std::unique_ptr<PangoContext, ObjectUnref> measuring = [] {
        std::unique_ptr<PangoContext, ObjectUnref> made(pango_font_map_create_context(pango_cairo_font_map_get_default()));
        configure(made.get());
        return made;
    }();
    return measuring.get();
}

std::unique_ptr<PangoFontMetrics, MetricsUnref> metrics(const PangoFontDescription* description)
{
    return std::unique_ptr<PangoFontMetrics, MetricsUnref>(pango_context_get_metrics(context(), description, nullptr));
}

} // namespace kit::pango_measuring
