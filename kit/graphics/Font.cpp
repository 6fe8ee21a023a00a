/*
 * Turns a font name and point size into a Pango description through a fixed table that gives each
 * name a family, weight and style. Font::named does the lookup, builds the description and calls
 * the private constructor; the system fonts and withSize go through it too. Ascender and descender
 * are not stored: each call measures the description through pango_measuring.
 */
#include "kit/graphics/Font.h"

#include "kit/graphics/PangoMeasuring.h"

#include <array>
#include <pango/pangocairo.h>

namespace kit {

namespace {

    struct FontFace {
        const char* name;
        const char* family;
        PangoWeight weight;
        PangoStyle style;
    };

    // Names are matched exactly and the first match wins, so a repeated name would hide the later
    // row.
    constexpr std::array kFaces = {
        FontFace { "HelveticaNeue", "Liberation Sans", PANGO_WEIGHT_NORMAL, PANGO_STYLE_NORMAL },
        // No free Helvetica twin has a light weight: a light grotesque of close widths takes its place.
        FontFace { "HelveticaNeue-Light", "Roboto", PANGO_WEIGHT_LIGHT, PANGO_STYLE_NORMAL },
        FontFace { "HelveticaNeue-Bold", "Liberation Sans", PANGO_WEIGHT_BOLD, PANGO_STYLE_NORMAL },
        FontFace { "Georgia", "DejaVu Serif", PANGO_WEIGHT_NORMAL, PANGO_STYLE_NORMAL },
        FontFace { "Georgia-Bold", "DejaVu Serif", PANGO_WEIGHT_BOLD, PANGO_STYLE_NORMAL },
        FontFace { "Georgia-Italic", "DejaVu Serif", PANGO_WEIGHT_NORMAL, PANGO_STYLE_ITALIC },
        FontFace { "Georgia-BoldItalic", "DejaVu Serif", PANGO_WEIGHT_BOLD, PANGO_STYLE_ITALIC },
        FontFace { "Verdana", "Veranda", PANGO_WEIGHT_NORMAL, PANGO_STYLE_NORMAL },
        FontFace { "Verdana-Bold", "Veranda", PANGO_WEIGHT_BOLD, PANGO_STYLE_NORMAL },
        FontFace { "Verdana-Italic", "Veranda", PANGO_WEIGHT_NORMAL, PANGO_STYLE_ITALIC },
        FontFace { "Verdana-BoldItalic", "Veranda", PANGO_WEIGHT_BOLD, PANGO_STYLE_ITALIC },
        FontFace { "CourierNewPSMT", "Liberation Mono", PANGO_WEIGHT_NORMAL, PANGO_STYLE_NORMAL },
        FontFace { "CourierNewPS-BoldMT", "Liberation Mono", PANGO_WEIGHT_BOLD, PANGO_STYLE_NORMAL },
        FontFace { "CourierNewPS-ItalicMT", "Liberation Mono", PANGO_WEIGHT_NORMAL, PANGO_STYLE_ITALIC },
        FontFace { "CourierNewPS-BoldItalicMT", "Liberation Mono", PANGO_WEIGHT_BOLD, PANGO_STYLE_ITALIC },
        // American Typewriter has no free metric twin either; a free face with a typewriter's look.
        FontFace { "AmericanTypewriter", "GNUTypewriter", PANGO_WEIGHT_NORMAL, PANGO_STYLE_NORMAL },
    };

    constexpr const char* kSystemFontName = "HelveticaNeue";
    constexpr const char* kBoldSystemFontName = "HelveticaNeue-Bold";

    std::shared_ptr<PangoFontDescription> describe(const FontFace& face, double pointSize)
    {
        PangoFontDescription* description = pango_font_description_new();
        // The static variant keeps the pointer instead of copying the string, so the family must
        // outlive the description; the literals in kFaces do.
        pango_font_description_set_family_static(description, face.family);
        pango_font_description_set_weight(description, face.weight);
        pango_font_description_set_style(description, face.style);
        // Absolute size: one point is one unit of the drawing context, whatever its resolution.
        pango_font_description_set_absolute_size(description, pointSize * PANGO_SCALE);
        // The deleter runs with the last owner, so copies of a Font share one description.
        return { description, pango_font_description_free };
    }

    const FontFace* faceNamed(const std::string& name)
    {
        for (const FontFace& face : kFaces) {
            if (name == face.name)
                return &face;
        }
        return nullptr;
    }

} // namespace

Font::Font(std::string name, double pointSize, std::shared_ptr<PangoFontDescription> description)
    : name(std::move(name))
    , size(pointSize)
    , pango(std::move(description))
{
}

std::optional<Font> Font::named(const std::string& name, double pointSize)
{
    const FontFace* face = faceNamed(name);
    if (!face)
        return std::nullopt;
    return Font(name, pointSize, describe(*face, pointSize));
}

// The unchecked dereference relies on kSystemFontName staying a row in kFaces; the bold variant
// has the same tie to its constant.
Font Font::systemFont(double pointSize) { return *named(kSystemFontName, pointSize); }

Font Font::boldSystemFont(double pointSize) { return *named(kBoldSystemFontName, pointSize); }

// The name already passed through named when this Font was made, so the lookup finds the same row
// again.
Font Font::withSize(double pointSize) const { return *named(name, pointSize); }

double Font::ascender() const
{
    // The temporary holding the metrics lives until the full expression ends, so the raw pointer
    // is valid for the call.
    return pango_units_to_double(pango_font_metrics_get_ascent(pango_measuring::metrics(pango.get()).get()));
}

double Font::descender() const
{
    // Pango reports descent as a positive distance; negating it lets lineHeight subtract, as in 11
    // - (-3) = 14.
    return -pango_units_to_double(pango_font_metrics_get_descent(pango_measuring::metrics(pango.get()).get()));
}

} // namespace kit
