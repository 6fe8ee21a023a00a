/*
 * Lays out a text with Pango and measures or draws it line by line. Both constructors hand their
 * new layout to configure, which sets text, style and width and notes the line and height limits.
 * size and show ask keptLineCount how many lines those limits leave and walk the lines up to that
 * count, so both work on the same lines. After construction no method changes the layout's
 * settings.
 */
#include "kit/graphics/TextLayout.h"

#include "kit/graphics/PangoMeasuring.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <pango/pangocairo.h>

namespace kit {

namespace {

    constexpr double kUnlimited = 1e6;

    // Zero, negative values and 1e6 or more all mean no limit. Anything below 1e6 also fits
    // Pango's int units of 1/1024 point: 1e6 * 1024 is about 1.02e9.
    bool limits(double extent) { return extent > 0 && extent < kUnlimited; }

    PangoAlignment pangoAlignment(TextAlignment alignment)
    {
        switch (alignment) {
        case TextAlignment::center:
            return PANGO_ALIGN_CENTER;
        case TextAlignment::right:
            return PANGO_ALIGN_RIGHT;
        case TextAlignment::left:
        case TextAlignment::justified:
        case TextAlignment::natural:
            break;
        }
        return PANGO_ALIGN_LEFT;
    }

    PangoEllipsizeMode ellipsizeMode(LineBreakMode mode)
    {
        switch (mode) {
        case LineBreakMode::truncateHead:
            return PANGO_ELLIPSIZE_START;
        case LineBreakMode::truncateTail:
            return PANGO_ELLIPSIZE_END;
        case LineBreakMode::truncateMiddle:
            return PANGO_ELLIPSIZE_MIDDLE;
        case LineBreakMode::wordWrap:
        case LineBreakMode::charWrap:
        case LineBreakMode::clip:
            break;
        }
        return PANGO_ELLIPSIZE_NONE;
    }

    // Line tops and bottoms in points, from the layout's top.
    struct LineBand {
        double top = 0;
        double bottom = 0;
        double width = 0;
    };

    // Walks the lines from the top until visit returns false. The iterator belongs to this
    // function and is freed after the loop, so visit may use it only during its call.
    template <typename Visit> void forEachLine(PangoLayout* layout, Visit&& visit)
    {
        PangoLayoutIter* iter = pango_layout_get_iter(layout);
        int index = 0;
        do {
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(iter, nullptr, &logical);
            const LineBand band { pango_units_to_double(logical.y), pango_units_to_double(logical.y + logical.height),
                pango_units_to_double(logical.width) };
            if (!visit(index++, band, iter))
                break;
        } while (pango_layout_iter_next_line(iter));
        pango_layout_iter_free(iter);
    }

} // namespace

void TextLayout::Unref::operator()(PangoLayout* layout) const { g_object_unref(layout); }

TextLayout::TextLayout(const std::string& text, const TextStyle& style, Size box)
    : layout(pango_layout_new(pango_measuring::contextFor(style.font.description())))
{
    configure(text, style, box);
}

TextLayout::TextLayout(cairo_t* cairo, const std::string& text, const TextStyle& style, Size box)
{
    PangoContext* context = pango_measuring::createDrawingContext(cairo, style.font.description());
    layout.reset(pango_layout_new(context));
    g_object_unref(context); // the layout holds it
    configure(text, style, box);
}

namespace {

    guint16 pangoChannel(double value)
    {
        // Without the clamp a value outside 0 to 1 could wrap around in 16 bits. 0.5 becomes
        // lround(32767.5) = 32768.
        return static_cast<guint16>(std::lround(std::clamp(value, 0.0, 1.0) * 65535));
    }

    // The runs as Pango attributes; a run reaching past the text is cut at its end.
    void applyRuns(PangoLayout* layout, std::size_t textLength, const std::vector<TextRun>& runs)
    {
        if (runs.empty()) {
            pango_layout_set_attributes(layout, nullptr);
            return;
        }
        PangoAttrList* list = pango_attr_list_new();
        const auto add = [&](PangoAttribute* attribute, const TextRun& run) {
            // With 10 bytes of text, a run at 8 of length 5 ends at 10, not 13.
            const std::size_t end = std::min(textLength, run.start + run.length);
            attribute->start_index = static_cast<guint>(std::min<std::size_t>(run.start, INT_MAX));
            attribute->end_index = static_cast<guint>(std::min<std::size_t>(end, INT_MAX));
            pango_attr_list_insert(list, attribute);
        };
        for (const TextRun& run : runs) {
            // A run that starts past the text must be skipped, since cutting its end would put the
            // end before the start.
            if (run.start >= textLength || run.length == 0)
                continue;
            if (run.font)
                add(pango_attr_font_desc_new(run.font->description()), run);
            if (run.color && !run.color->isPattern()) {
                const Color& color = *run.color;
                add(pango_attr_foreground_new(
                        pangoChannel(color.red), pangoChannel(color.green), pangoChannel(color.blue)),
                    run);
                add(pango_attr_foreground_alpha_new(pangoChannel(color.alpha)), run);
            }
            if (run.underline)
                add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), run);
        }
        pango_layout_set_attributes(layout, list);
        pango_attr_list_unref(list);
    }

} // namespace

void TextLayout::configure(const std::string& text, const TextStyle& style, Size box)
{
    PangoLayout* l = layout.get();
    // Remembered because Pango still gives an empty text one line of the font's height, while size
    // and show treat it as nothing.
    empty = text.empty();
    pango_layout_set_text(l, text.data(), static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX)));
    pango_layout_set_font_description(l, style.font.description());
    applyRuns(l, text.size(), style.runs);
    pango_layout_set_alignment(l, pangoAlignment(style.alignment));
    pango_layout_set_justify(l, style.alignment == TextAlignment::justified);
    // Word wrapping still breaks a word longer than the line, as the platform does.
    pango_layout_set_wrap(l, style.lineBreakMode == LineBreakMode::charWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    if (limits(box.width))
        pango_layout_set_width(l, pango_units_from_double(box.width));
    const PangoEllipsizeMode ellipsize = ellipsizeMode(style.lineBreakMode);
    pango_layout_set_ellipsize(l, ellipsize);
    lineLimit = std::max(0, style.numberOfLines);
    boxHeight = limits(box.height) ? box.height : 0;
    // Pango applies a line count to each paragraph, so a text with several may still lay out more
    // lines than the limit; keptLineCount cuts those. If no limit is set, Pango's default height
    // of -1 remains, which means one line per paragraph.
    if (ellipsize != PANGO_ELLIPSIZE_NONE) {
        // Pango ellipsizes the last line that the height admits: a negative height counts lines.
        if (lineLimit > 0)
            pango_layout_set_height(l, -lineLimit);
        else if (boxHeight > 0)
            pango_layout_set_height(l, pango_units_from_double(boxHeight));
    }
}

int TextLayout::keptLineCount() const
{
    int kept = 0;
    forEachLine(layout.get(), [&](int index, const LineBand& band, PangoLayoutIter*) {
        if (lineLimit > 0 && index >= lineLimit)
            return false;
        if (boxHeight > 0 && index > 0 && band.bottom > boxHeight)
            return false;
        ++kept;
        return true;
    });
    return kept;
}

Size TextLayout::size() const
{
    if (empty)
        return {};
    const int kept = keptLineCount();
    Size result;
    forEachLine(layout.get(), [&](int index, const LineBand& band, PangoLayoutIter*) {
        if (index >= kept)
            return false;
        result.width = std::max(result.width, band.width);
        // The last kept line sets the height: widths 80 and 55 with bottoms 20 and 40 give 80 ×
        // 40.
        result.height = band.bottom;
        return true;
    });
    return result;
}

// Draws line by line, because showing the whole layout would also draw lines beyond the limits.
// Text without a run colour takes Cairo's current source, so the caller has to set that first.
void TextLayout::show(cairo_t* cairo, Point origin) const
{
    if (empty)
        return;
    const int kept = keptLineCount();
    forEachLine(layout.get(), [&](int index, const LineBand&, PangoLayoutIter* iter) {
        if (index >= kept)
            return false;
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        const double baseline = pango_units_to_double(pango_layout_iter_get_baseline(iter));
        // Pango draws a line from its baseline, so y is the baseline's and not the line's top;
        // logical.x carries the shift that centre or right alignment gives.
        cairo_move_to(cairo, origin.x + pango_units_to_double(logical.x), origin.y + baseline);
        pango_cairo_show_layout_line(cairo, pango_layout_iter_get_line_readonly(iter));
        return true;
    });
}

Size TextLayout::sizeOfText(const std::string& text, const Font& font)
{
    TextStyle style;
    style.font = font;
    // The empty box sets no limits, so only breaks in the text itself start new lines. A size of
    // 40.2 by 20.1 is returned as 41 by 21.
    const Size size = TextLayout(text, style, {}).size();
    return { std::ceil(size.width), std::ceil(size.height) };
}

Rect TextLayout::boundingRect(const std::string& text, const Font& font, Size maxSize)
{
    TextStyle style;
    style.font = font;
    // The default style has no line count, so only maxSize limits the lines.
    return Rect { {}, TextLayout(text, style, maxSize).size() };
}

} // namespace kit
