/*
 * Holds a text with its settings and turns them into a TextStyle whenever the text is measured or
 * drawn. No measurement is cached: drawing picks the fitted font, which may lay the text out
 * several times while it shrinks, and then centres the result. Setters ask only for a redraw, so a
 * label that should follow its text needs sizeToFit or a new frame from its user.
 */
#include "kit/ui/Label.h"

#include "kit/ui/FontFitting.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

    // Shrinking steps down by this much of a point until the text fits or the minimum is reached.
    constexpr double kShrinkStep = 0.5;

} // namespace

Label::Label(Rect frame)
    : View(frame)
{
    setBackgroundColor(Color::clear());
    setOpaque(false);
    setUserInteractionEnabled(false);
}

void Label::changed()
{
    setNeedsDisplay();
}

void Label::setText(std::string text)
{
    if (text == labelText)
        return;
    labelText = std::move(text);
    // Runs are byte ranges of the old text and would mark the wrong characters in the new one.
    runs.clear();
    changed();
}

void Label::setAttributedText(std::string text, std::vector<TextRun> textRuns)
{
    if (text == labelText && textRuns == runs)
        return;
    labelText = std::move(text);
    runs = std::move(textRuns);
    changed();
}

void Label::setFont(Font font)
{
    labelFont = std::move(font);
    changed();
}

void Label::setTextColor(Color textColor)
{
    color = std::move(textColor);
    changed();
}

void Label::setTextAlignment(TextAlignment textAlignment)
{
    alignment = textAlignment;
    changed();
}

void Label::setNumberOfLines(int numberOfLines)
{
    // A negative count becomes 0, which means no limit.
    lines = std::max(0, numberOfLines);
    changed();
}

void Label::setLineBreakMode(LineBreakMode mode)
{
    breakMode = mode;
    changed();
}

void Label::setAdjustsFontSizeToFitWidth(bool adjusts)
{
    shrinks = adjusts;
    changed();
}

void Label::setMinimumScaleFactor(double factor)
{
    minimumScale = std::clamp(factor, 0.0, 1.0);
    changed();
}

void Label::setShadowColor(Color shadowColor)
{
    textShadowColor = std::move(shadowColor);
    changed();
}

void Label::setShadowOffset(Size offset)
{
    textShadowOffset = offset;
    changed();
}

void Label::setEnabled(bool enabled)
{
    isEnabled = enabled;
    changed();
}

// Takes the font as a parameter so that fits can try smaller sizes without changing the label.
TextStyle Label::styleWith(const Font& font) const
{
    TextStyle style;
    style.font = font;
    style.color = isEnabled ? color : Color::white(0.56);
    style.alignment = alignment;
    style.lineBreakMode = breakMode;
    // Wrapping modes break lines; the others keep the text on its lines and cut it.
    style.numberOfLines = lines;
    // A pattern colour casts a shadow whatever its alpha says.
    if (textShadowColor.alpha > 0 || textShadowColor.isPattern())
        style.shadow = Shadow { textShadowOffset, 0, textShadowColor };
    style.runs = runs;
    return style;
}

Size Label::sizeThatFits(Size size) const
{
    if (labelText.empty())
        return {};
    if (lines == 1)
        return oneLineSize(labelFont);
    TextStyle style = styleWith(labelFont);
    // Wraps even when the label's own mode cuts, so that the height covers all the lines the limit
    // allows.
    style.lineBreakMode = LineBreakMode::wordWrap;
    const TextLayout layout(labelText, style, { size.width, 0 });
    const Size laidOut = layout.size();
    return { std::ceil(laidOut.width), std::ceil(laidOut.height) };
}

void Label::sizeToFit()
{
    Rect frame = this->frame();
    // The empty size means unlimited width, so a multi-line text is not wrapped to the present
    // frame. The origin stays where it is.
    frame.size = sizeThatFits({});
    setFrame(frame);
}

Size Label::oneLineSize(const Font& font) const
{
    if (runs.empty())
        return TextLayout::sizeOfText(labelText, font);
    // Runs may bring their own fonts, so the text needs a full layout; clipping keeps an ellipsis
    // out of the measurement.
    TextStyle style = styleWith(font);
    style.numberOfLines = 1;
    style.lineBreakMode = LineBreakMode::clip;
    const Size laidOut = TextLayout(labelText, style, {}).size();
    return { std::ceil(laidOut.width), std::ceil(laidOut.height) };
}

bool Label::fits(const Font& font) const
{
    const Size box = bounds().size;
    // For one line only the width counts; a box that is too low does not shrink the font.
    if (lines == 1)
        return oneLineSize(font).width <= box.width;
    TextStyle style = styleWith(font);
    style.lineBreakMode = LineBreakMode::wordWrap;
    // Lays out every line, so that a text with too many shows up as too high. With two lines of 20
    // points the limit is 40.5, and the half point absorbs rounding.
    style.numberOfLines = 0;
    const TextLayout all(labelText, style, { box.width, 0 });
    const double height = all.size().height;
    if (lines > 0 && height > lines * font.lineHeight() + 0.5)
        return false;
    return height <= box.height;
}

Font Label::fittedFont() const
{
    if (!shrinks || labelText.empty() || fits(labelFont))
        return labelFont;
    // Without a scale factor the common minimum applies, but never one above the label's own size.
    const double smallest = minimumScale > 0 ? labelFont.pointSize() * minimumScale
                                             : std::min(kSmallestFittedFontSize, labelFont.pointSize());
    if (lines == 1) // one line shrinks in proportion to its width, so it fills the width exactly
        return fontFittingWidth(labelFont, oneLineSize(labelFont).width, bounds().width(), smallest);
    double size = labelFont.pointSize();
    // From 17 points with a smallest of 16.2 this tries 16.5 and stops, since 16 would be too
    // small.
    while (size - kShrinkStep >= smallest) {
        size -= kShrinkStep;
        if (fits(labelFont.withSize(size)))
            return labelFont.withSize(size);
    }
    // Returned without a test: the text may still be too long, and the line-break mode then cuts
    // it.
    return labelFont.withSize(smallest);
}

Rect Label::textRect() const
{
    const Rect box = bounds();
    if (labelText.empty())
        return { { box.origin.x, box.midY() }, { box.width(), 0 } };
    const TextLayout layout(labelText, styleWith(fittedFont()), box.size);
    // Capped at the box, so the offset below is never negative: a 20 point text in a 40 point box
    // starts 10 down, one that is too high starts at the top.
    const double height = std::min(layout.size().height, box.height());
    return Rect::make(box.origin.x, box.origin.y + (box.height() - height) / 2, box.width(), height);
}

void Label::drawRect(Context& context, const Rect&)
{
    if (labelText.empty())
        return;
    context.drawText(labelText, textRect(), styleWith(fittedFont()));
}

} // namespace kit
