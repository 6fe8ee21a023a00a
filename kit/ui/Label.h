#pragma once

#include "kit/graphics/TextLayout.h"
#include "kit/ui/View.h"

#include <string>
#include <vector>

namespace kit {

// A read-only text in one font and colour, with runs that set parts of it in another font or
// colour, or underline them (attributed text). The text is centred vertically in the bounds and laid
// out by the alignment, the number of lines (0: as many as fit) and the line-break mode, which
// also says where a text too long for its lines is cut (head, middle or tail, with an ellipsis).
// With `adjustsFontSizeToFitWidth` a one-line text first shrinks its font, down to
// `minimumScaleFactor` of its size, before it is cut; a multi-line text shrinks until its lines fit
// the height. The background is clear unless set.
// Thread: main.
class Label : public View {
public:
    explicit Label(Rect frame = {});

    const std::string& text() const { return labelText; }
    // A different text drops the runs; the same text keeps them.
    void setText(std::string text);
    // The text with its runs (byte ranges of the text). Shrinking to fit scales the label's font
    // only; a run's own font keeps its size.
    const std::vector<TextRun>& textRuns() const { return runs; }
    void setAttributedText(std::string text, std::vector<TextRun> textRuns);
    const Font& font() const { return labelFont; }
    void setFont(Font font);
    const Color& textColor() const { return color; }
    void setTextColor(Color textColor);
    TextAlignment textAlignment() const { return alignment; }
    void setTextAlignment(TextAlignment textAlignment);
    int numberOfLines() const { return lines; }
    void setNumberOfLines(int numberOfLines);
    LineBreakMode lineBreakMode() const { return breakMode; }
    void setLineBreakMode(LineBreakMode mode);
    bool adjustsFontSizeToFitWidth() const { return shrinks; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    double minimumScaleFactor() const { return minimumScale; }
    void setMinimumScaleFactor(double factor);
    // A hard shadow under the text, none while the colour is clear.
    const Color& shadowColor() const { return textShadowColor; }
    void setShadowColor(Color color);
    Size shadowOffset() const { return textShadowOffset; }
    void setShadowOffset(Size offset);
    bool enabled() const { return isEnabled; }
    // A disabled label draws its text greyed.
    void setEnabled(bool enabled);

    // The smallest size that shows the text: one line, or the lines wrapped within `size`'s width
    // (0: unlimited) and limited by `numberOfLines`; rounded up to whole points.
    Size sizeThatFits(Size size) const;
    void sizeToFit();
    // The font the text is drawn in now: the label's font, or the smaller one shrinking chose.
    Font fittedFont() const;
    // Where the text lies in the bounds.
    Rect textRect() const;

    bool drawsContent() const override { return true; }
    void drawRect(Context& context, const Rect& rect) override;

private:
    TextStyle styleWith(const Font& font) const;
    bool fits(const Font& font) const;
    Size oneLineSize(const Font& font) const;
    void changed();

    std::string labelText;
    std::vector<TextRun> runs;
    Font labelFont = Font::systemFont(17);
    Color color = Color::black();
    TextAlignment alignment = TextAlignment::left;
    int lines = 1;
    LineBreakMode breakMode = LineBreakMode::truncateTail;
    bool shrinks = false;
    double minimumScale = 0;
    Color textShadowColor = Color::clear();
    Size textShadowOffset { 0, -1 };
    bool isEnabled = true;
};

} // namespace kit
