#pragma once

#include "kit/graphics/Color.h"
#include "kit/graphics/Context.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/Geometry.h"

#include <cairo.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using PangoLayout = struct _PangoLayout;

namespace kit {

// The platform's codes, as stored in settings and passed by callers.
enum class TextAlignment { left = 0, center = 1, right = 2, justified = 3, natural = 4 };
enum class LineBreakMode {
    wordWrap = 0,
    charWrap = 1,
    clip = 2,
    truncateHead = 3,
    truncateTail = 4,
    truncateMiddle = 5,
};

// A stretch of a text in a look of its own: `start` and `length` count bytes of the UTF-8 text;
// what the run leaves unset comes from the text's style.
struct TextRun {
    std::size_t start = 0;
    std::size_t length = 0;
    std::optional<Font> font;
    std::optional<Color> color; // a plain colour; patterns are not drawn in runs
    bool underline = false;

    bool operator==(const TextRun&) const = default;
};

struct TextStyle {
    Font font = Font::systemFont(17);
    Color color = Color::black();
    TextAlignment alignment = TextAlignment::left;
    LineBreakMode lineBreakMode = LineBreakMode::wordWrap;
    // 0 for as many as the box holds.
    int numberOfLines = 0;
    std::optional<Shadow> shadow;
    // Runs that change the look of parts of the text; later runs win where they overlap.
    std::vector<TextRun> runs;
};

// One text laid out by Pango in one style within a box. Measuring and drawing use the same
// unhinted metrics, so a measured size is what a drawing fills at any scale.
// Thread: the thread that made it (Pango keeps one font map per thread).
class TextLayout final {
public:
    // For measuring; `box` width limits lines (wrapping or truncating by the style), its height the
    // number of lines kept. A width or height of 0 or above 1e6 is unlimited.
    TextLayout(const std::string& text, const TextStyle& style, Size box);
    // For drawing into `cairo`.
    TextLayout(cairo_t* cairo, const std::string& text, const TextStyle& style, Size box);
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    // The size of one line, width and height each rounded up to whole points; zero for no text.
    static Size sizeOfText(const std::string& text, const Font& font);
    // The lines word-wrapped within the maximum width and cut to the lines that fit the maximum
    // height (one at least); origin (0, 0), not rounded; zero for no text.
    static Rect boundingRect(const std::string& text, const Font& font, Size maxSize);

    // The laid-out lines kept by the box and the style.
    Size size() const;
    // Draws the kept lines with their top-left corner of the box at `origin`.
    void show(cairo_t* cairo, Point origin) const;

private:
    void configure(const std::string& text, const TextStyle& style, Size box);
    int keptLineCount() const;

    struct Unref {
        void operator()(PangoLayout* layout) const;
    };
    std::unique_ptr<PangoLayout, Unref> layout;
    int lineLimit = 0; // 0: all
    double boxHeight = 0; // 0: unlimited
    bool empty = false;
};

} // namespace kit
