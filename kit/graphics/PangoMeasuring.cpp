#include "kit/graphics/PangoMeasuring.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangofc-fontmap.h>

#include <mutex>

#include <unordered_set>

// LeakSanitizer's switches, present only in sanitizer builds.
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

namespace kit::pango_measuring {

namespace {

    // fontconfig parses its configuration once per process and keeps a few hundred bytes of it
    // unreferenced. Loading it here, before a font map starts Pango's own loading thread, with leak
    // checking paused on this thread keeps that one-time loss out of leak reports, so no
    // suppression has to cover fontconfig as a whole.
    void loadFontConfigurationOnce()
    {
        static std::once_flag once;
        std::call_once(once, [] {
            if (__lsan_disable)
                __lsan_disable();
            FcInit();
            if (__lsan_enable)
                __lsan_enable();
        });
    }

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

    // This thread's font map, its measuring context and the descriptions served since the last
    // clearing of the map's caches.
    class ThreadFonts final {
    public:
        ThreadFonts()
            : map((loadFontConfigurationOnce(), pango_cairo_font_map_new()))
            , measuring(pango_font_map_create_context(map.get()))
        {
            configure(measuring.get());
        }

        PangoFontMap* mapFor(const PangoFontDescription* description)
        {
            const auto hash = pango_font_description_hash(description);
            if (served.contains(hash))
                return map.get();
            if (served.size() >= kMostDescriptionsBetweenClears) {
                // Drops the patterns, fontsets and fonts of every size; contexts and layouts
                // made from the map stay valid and load what they need again.
                pango_fc_font_map_cache_clear(PANGO_FC_FONT_MAP(map.get()));
                served.clear();
                ++clears;
            }
            served.insert(hash);
            return map.get();
        }

        PangoContext* measuringContext() const { return measuring.get(); }
        std::size_t cacheClears() const { return clears; }

    private:
        // Held here rather than as Pango's per-thread default, so that what the map caches stays
        // reachable from this thread for leak checking.
        const std::unique_ptr<PangoFontMap, ObjectUnref> map;
        const std::unique_ptr<PangoContext, ObjectUnref> measuring;
        std::unordered_set<guint> served; // hashes of the descriptions asked of the map
        std::size_t clears = 0;
    };

    ThreadFonts& threadFonts()
    {
        thread_local ThreadFonts fonts;
        return fonts;
    }

} // namespace

void configure(PangoContext* context)
{
    pango_cairo_context_set_font_options(context, sharedOptions());
    // Whole-pixel glyph positions would make widths depend on the scale a text is drawn at.
    pango_context_set_round_glyph_positions(context, FALSE);
}

PangoContext* contextFor(const PangoFontDescription* description)
{
    auto& fonts = threadFonts();
    fonts.mapFor(description);
    return fonts.measuringContext();
}

PangoContext* createDrawingContext(cairo_t* cairo, const PangoFontDescription* description)
{
    PangoContext* context = pango_font_map_create_context(threadFonts().mapFor(description));
    pango_cairo_update_context(cairo, context);
    configure(context);
    return context;
}

std::size_t fontCacheClears()
{
    return threadFonts().cacheClears();
}

std::unique_ptr<PangoFontMetrics, MetricsUnref> metrics(const PangoFontDescription* description)
{
    return std::unique_ptr<PangoFontMetrics, MetricsUnref>(
        pango_context_get_metrics(contextFor(description), description, nullptr));
}

} // namespace kit::pango_measuring
