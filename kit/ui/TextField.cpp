/*
 * Draws an editable line of text and ties it to the first-responder role, the keyboard and a
 * delegate. Typing, deleting and pasting meet in change, which asks the delegate before it touches
 * the text buffer; the clear button takes a separate path with its own question. The editing flag,
 * set on becoming first responder and dropped on resigning, decides the caret, the truncation side
 * and which side views show. The room for text is worked out from the side views' frames, so
 * layoutSubviews has to place them before drawing can be right.
 */
#include "kit/ui/TextField.h"

#include "kit/graphics/Context.h"
#include "kit/ui/FontFitting.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Pasteboard.h"
#include "kit/ui/Touch.h"

#include <algorithm>

namespace kit {

namespace {

    constexpr double kTextMargin = 7;
    constexpr double kClearButtonSize = 19;
    constexpr double kFieldCaretWidth = 2;
    const Color kTintColor = Color::rgb255(0, 122, 255);
    // Light enough that the selected letters stay readable on the highlight.
    constexpr double kSelectionAlpha = 0.25;
    // The secure-entry dot, one per user-visible character.
    constexpr const char* kSecureDot = "\xE2\x97\x8F";

    // Set while a text input takes the first-responder role from another one, so the keyboard stays
    // up instead of going down and coming straight back.
    bool keyboardHandover = false;
    // Set while `endEditing` forces the first responder out, so the field does not ask its delegate.
    bool forcedResign = false;

} // namespace

TextField::TextField(Rect frame)
    : Control(frame)
{
    setBackgroundColor(Color::clear());
    setOpaque(false);
}

TextField::~TextField()
{
    // Destruction does not pass through this class's resignFirstResponder, so the keyboard is
    // hidden here for a field that goes away while editing.
    if (editing)
        Keyboard::shared().hide();
}

void TextField::setText(std::string text)
{
    // Text set by the program goes straight to the buffer: unlike change, this neither asks the
    // delegate nor sends the editing-changed action.
    editable.setText(std::move(text));
    setNeedsDisplay();
}

void TextField::setPlaceholder(std::string placeholder)
{
    placeholderText = std::move(placeholder);
    setNeedsDisplay();
}

void TextField::setPlaceholderColor(Color tint)
{
    placeholderTint = std::move(tint);
    setNeedsDisplay();
}

void TextField::setFont(Font font)
{
    textFont = std::move(font);
    setNeedsDisplay();
}

void TextField::setTextColor(Color textColor)
{
    color = std::move(textColor);
    setNeedsDisplay();
}

void TextField::setTextAlignment(TextAlignment textAlignment)
{
    alignment = textAlignment;
    setNeedsDisplay();
}

void TextField::setAdjustsFontSizeToFitWidth(bool adjusts)
{
    shrinks = adjusts;
    setNeedsDisplay();
}

void TextField::setMinimumFontSize(double size)
{
    // A negative size becomes 0, which fittedFont reads as no minimum set and replaces with the
    // shared smallest fitted size.
    smallestSize = std::max(0.0, size);
    setNeedsDisplay();
}

Font TextField::fittedFont() const
{
    // Measures what is drawn, so a secure field is fitted to the width of its dots and not of its
    // hidden letters.
    const std::string shown = displayedText();
    if (!shrinks || shown.empty())
        return textFont;
    const double width = TextLayout::sizeOfText(shown, textFont).width;
    const double room = textRect().width();
    if (width <= room)
        return textFont;
    // The floor cannot exceed the font's own size: a 12 point font with a minimum of 14 gets a
    // floor of 12, so fitting does not ask for larger text than was set.
    const double smallest = std::min(textFont.pointSize(), smallestSize > 0 ? smallestSize : kSmallestFittedFontSize);
    return fontFittingWidth(textFont, width, room, smallest);
}

void TextField::setSecureTextEntry(bool secureTextEntry)
{
    secure = secureTextEntry;
    setNeedsDisplay();
}

void TextField::setBorderStyle(TextBorderStyle style)
{
    border = style;
    setNeedsDisplay();
}

void TextField::setBackground(std::optional<Image> image)
{
    backgroundImage = std::move(image);
    setNeedsDisplay();
}

void TextField::setClearButtonMode(TextFieldViewMode mode)
{
    clearMode = mode;
    setNeedsLayout();
    setNeedsDisplay();
}

void TextField::setLeftView(std::shared_ptr<View> view)
{
    // The old view leaves before the new one is added, so setting the same view again takes it out
    // and puts it back.
    if (left)
        left->removeFromSuperview();
    left = std::move(view);
    if (left)
        addSubview(left);
    setNeedsLayout();
}

void TextField::setLeftViewMode(TextFieldViewMode mode)
{
    leftMode = mode;
    setNeedsLayout();
}

void TextField::setRightView(std::shared_ptr<View> view)
{
    if (right)
        right->removeFromSuperview();
    right = std::move(view);
    if (right)
        addSubview(right);
    setNeedsLayout();
}

void TextField::setRightViewMode(TextFieldViewMode mode)
{
    rightMode = mode;
    setNeedsLayout();
}

void TextField::setSelectedRange(TextRange range)
{
    editable.setSelection(range);
    setNeedsDisplay();
}

void TextField::selectAll()
{
    editable.selectAll();
    setNeedsDisplay();
}

bool TextField::showsFor(TextFieldViewMode mode) const
{
    switch (mode) {
    case TextFieldViewMode::never:
        return false;
    case TextFieldViewMode::whileEditing:
        return editing;
    case TextFieldViewMode::unlessEditing:
        return !editing;
    case TextFieldViewMode::always:
        return true;
    }
    return false;
}

bool TextField::showsClearButton() const
{
    // An empty field has nothing to clear, so the button stays away even when its mode is always.
    return !text().empty() && showsFor(clearMode);
}

Rect TextField::clearButtonRect() const
{
    const Rect box = bounds();
    // A right view that is showing pushes the button inward. Without one, a field 200 wide and 40
    // high puts the button at x = 200 - 19 - 3.5 = 177.5 and y = 20 - 9.5 = 10.5.
    const double rightEdge = (right && showsFor(rightMode)) ? right->frame().minX() : box.maxX();
    return Rect::make(rightEdge - kClearButtonSize - kTextMargin / 2, box.midY() - kClearButtonSize / 2,
        kClearButtonSize, kClearButtonSize);
}

// Starts from the bounds less the border margin and narrows them for whatever is showing. A
// bordered field 200 wide begins with 7 to 193; a clear button at 177.5 brings the right end to
// 174, leaving 167 points. A left view 30 wide would move the start from 7 to 30, since the larger
// of margin and view edge counts, not their sum. In a field too narrow for its parts the width
// stops at 0.
Rect TextField::textRect() const
{
    const Rect box = bounds();
    double minX = box.minX() + (border == TextBorderStyle::none ? 0 : kTextMargin);
    double maxX = box.maxX() - (border == TextBorderStyle::none ? 0 : kTextMargin);
    if (left && showsFor(leftMode))
        minX = std::max(minX, left->frame().maxX());
    if (right && showsFor(rightMode))
        maxX = std::min(maxX, right->frame().minX());
    // The text keeps the margin the button keeps to the edge, so its last letter and the caret
    // never touch the button.
    if (showsClearButton())
        maxX = std::min(maxX, clearButtonRect().minX() - kTextMargin / 2);
    return Rect::make(minX, box.minY(), std::max(0.0, maxX - minX), box.height());
}

void TextField::layoutSubviews()
{
    const Rect box = bounds();
    const auto place = [&](const std::shared_ptr<View>& view, TextFieldViewMode mode, bool atLeft) {
        if (!view)
            return;
        // Visibility depends on the editing flag, which is why both starting and ending editing
        // ask for a new layout.
        view->setHidden(!showsFor(mode));
        const Size size = view->frame().size;
        // The view keeps the size its owner gave it; the field sets just the position, against its
        // edge and centred vertically.
        view->setFrame(Rect::make(
            atLeft ? box.minX() : box.maxX() - size.width, box.midY() - size.height / 2, size.width, size.height));
    };
    place(left, leftMode, true);
    place(right, rightMode, false);
}

bool TextField::canBecomeFirstResponder() const
{
    return enabled();
}

bool TextField::becomeFirstResponder()
{
    // Asking again while editing succeeds at once, without a second question to the delegate or a
    // second round of notifications.
    if (editing)
        return true;
    if (!canBecomeFirstResponder())
        return false;
    // The delegate and the action targets may release the field's last owner; this reference keeps
    // it alive until the method returns.
    auto keepAlive = shared_from_this();
    if (auto listener = delegate(); listener && !listener->textFieldShouldBeginEditing(*this))
        return false;
    Responder* previous = currentFirstResponder();
    // The flag is up just around the base call, in which the previous input gives up its role. A
    // text field that resigns then leaves the keyboard up, and show below takes it over for this
    // one. It is lowered before the result is looked at, so a refusal cannot leave it set.
    keyboardHandover = previous && previous->acceptsTextInput();
    const bool became = Control::becomeFirstResponder();
    keyboardHandover = false;
    if (!became)
        return false;
    // Set after the base call has agreed, so a refused request leaves the field's state and the
    // keyboard untouched.
    editing = true;
    editable.moveCaretToEnd();
    Keyboard::shared().show(accessory, keyboard);
    setNeedsLayout();
    setNeedsDisplay();
    // The delegate is fetched anew, since the earlier question or the responder change may have
    // replaced it. It hears of the start before the action targets do.
    if (auto listener = delegate())
        listener->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(kControlEventEditingDidBegin);
    return true;
}

bool TextField::resignFirstResponder()
{
    if (!editing)
        return Control::resignFirstResponder();
    auto keepAlive = shared_from_this();
    // Force skips the question alone; the delegate is still told afterwards that editing ended.
    if (!forcedResign) {
        if (auto listener = delegate(); listener && !listener->textFieldShouldEndEditing(*this))
            return false;
    }
    // The base class can refuse as well, so the flag and the keyboard change after this point and
    // not before.
    if (!Control::resignFirstResponder())
        return false;
    editing = false;
    if (!keyboardHandover)
        Keyboard::shared().hide();
    setNeedsLayout();
    setNeedsDisplay();
    if (auto listener = delegate())
        listener->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(kControlEventEditingDidEnd);
    return true;
}

void TextField::change(TextRange range, const std::string& replacement)
{
    auto keepAlive = shared_from_this();
    // The question comes before the test for an empty change, so a backspace that yields an empty
    // range still reaches the delegate but sends no editing-changed action.
    if (auto listener = delegate();
        listener && !listener->textFieldShouldChangeCharactersInRange(*this, range, replacement))
        return;
    if (range.length == 0 && replacement.empty())
        return;
    editable.replace(range, replacement);
    setNeedsLayout();
    setNeedsDisplay();
    sendActionsForControlEvents(kControlEventEditingChanged);
}

void TextField::insertText(std::string_view typed)
{
    if (!editing || typed.empty())
        return;
    auto keepAlive = shared_from_this();
    // A newline arriving by itself is the return key. It adds no text, and a delegate that answers
    // no holds back the action; the field does not resign here. A newline inside longer text goes
    // on to change like any other character.
    if (typed == "\n") {
        const auto listener = delegate();
        if (!listener || listener->textFieldShouldReturn(*this))
            sendActionsForControlEvents(kControlEventEditingDidEndOnExit);
        return;
    }
    change(editable.rangeForInsertion(), std::string(typed));
}

void TextField::deleteBackward()
{
    if (editing)
        change(editable.rangeForBackspace(), "");
}

void TextField::paste()
{
    if (!editing)
        return;
    // The pasted text is one change, so the delegate accepts or refuses it as a whole. An empty
    // pasteboard string stops here, before any selected text could be replaced by nothing.
    if (auto pasted = Pasteboard::general().string(); pasted && !pasted->empty())
        change(editable.rangeForInsertion(), *pasted);
}

void TextField::clear()
{
    auto keepAlive = shared_from_this();
    // Clearing has its own delegate question in place of the one about changed characters, and it
    // does not require the field to be editing.
    if (auto listener = delegate(); listener && !listener->textFieldShouldClear(*this))
        return;
    editable.setText("");
    setNeedsLayout();
    setNeedsDisplay();
    sendActionsForControlEvents(kControlEventEditingChanged);
}

void TextField::touchesEnded(const TouchSet& touches, const Event& event)
{
    // Tracking state and location are read before the base handler runs, because that handler may
    // reset the tracking and its actions may change the field.
    const bool wasInside = isTracking() && isTouchInside();
    Point location;
    if (!touches.empty())
        location = touches.front()->locationInView(this);
    auto keepAlive = shared_from_this();
    Control::touchesEnded(touches, event);
    if (!wasInside || !enabled())
        return;
    // The negative inset enlarges the target by 7 points on each side, so the 19 point button
    // answers within 33 by 33. A tap there clears the text without starting editing.
    if (showsClearButton() && clearButtonRect().insetBy(-kTextMargin, -kTextMargin).contains(location)) {
        clear();
        return;
    }
    becomeFirstResponder();
}

std::string TextField::displayedText() const
{
    if (!secure)
        return text();
    // One dot stands for one character, not one byte: an é stored in two bytes gives a single dot.
    // Character positions therefore match between the real and the shown text, and drawSelection
    // can use the buffer's range on either.
    std::string dots;
    for (std::size_t i = characterCount(text()); i > 0; --i)
        dots += kSecureDot;
    return dots;
}

TextStyle TextField::style(const Color& tint, const Font& font) const
{
    TextStyle result;
    result.font = font;
    // A disabled field halves the opacity it was given, so a tint with alpha 0.8 is drawn at 0.4.
    // The placeholder fades the same way.
    result.color = enabled() ? tint : tint.withAlpha(tint.alpha * 0.5);
    result.alignment = alignment;
    // While editing, long text loses its beginning so that the end, where the caret stands, stays
    // in view; otherwise its beginning is kept.
    result.lineBreakMode = editing ? LineBreakMode::truncateHead : LineBreakMode::truncateTail;
    result.numberOfLines = 1;
    return result;
}

// Gives the left end of the text for the alignment. On a line from 10 to 110, text 40 wide starts
// at 10 when left aligned, at 40 when centred and at 70 when right aligned.
double TextField::textStartX(const Rect& line, double textWidth) const
{
    if (alignment == TextAlignment::center)
        return line.midX() - textWidth / 2;
    if (alignment == TextAlignment::right)
        return line.maxX() - textWidth;
    return line.minX();
}

void TextField::drawSelection(
    Context& context, const Rect& line, const std::string& shown, const Font& font, TextRange selection) const
{
    // The highlight tells the user that the next key replaces the whole selected run, not one letter.
    const auto widthOf = [&](std::size_t characters) {
        // Cuts off the text from the given position and measures what remains: for hello and 2
        // that is the width of he. The cut length is the full character count, enough to reach the
        // end from any position.
        const std::string prefix = replacingCharacters(shown, { characters, characterCount(shown) }, "");
        return prefix.empty() ? 0.0 : TextLayout::sizeOfText(prefix, font).width;
    };
    // Capping the width at the line's makes overlong text start at the left edge under every
    // alignment, instead of at a point outside the line.
    const double start = textStartX(line, std::min(widthOf(characterCount(shown)), line.width()));
    // Both ends are held inside the line, so the highlight cannot spill over the side views or the
    // clear button.
    const double from = std::clamp(start + widthOf(selection.location), line.minX(), line.maxX());
    const double to = std::clamp(start + widthOf(selection.end()), line.minX(), line.maxX());
    context.setFillColor(kTintColor.withAlpha(kSelectionAlpha));
    context.fillRect(Rect::make(from, line.minY(), to - from, line.height()));
}

Rect TextField::roomForCaret(const Rect& line, const std::string& shown, const Font& font) const
{
    // A text longer than the line shows its end; the caret then stands after the last letter, not
    // over it.
    const double caretRoom = kFieldCaretWidth + 1;
    if (TextLayout::sizeOfText(shown, font).width <= line.width() - caretRoom)
        return line;
    return Rect::make(line.minX(), line.minY(), std::max(0.0, line.width() - caretRoom), line.height());
}

void TextField::drawCaret(Context& context, const Rect& line, const std::string& shown, const Font& font) const
{
    // The caret stands after the text (typing always goes to the end unless a selection was made),
    // clamped inside the field. Over an empty field it stands before the placeholder, where the
    // first letter will go, never inside the placeholder's words.
    const bool placeholderShown = shown.empty() && !placeholderText.empty();
    const std::string& measured = placeholderShown ? placeholderText : shown;
    // Text wider than the line counts as just filling it, since no more than that is drawn.
    const double textWidth
        = std::min(measured.empty() ? 0 : TextLayout::sizeOfText(measured, font).width, line.width());
    double x = line.minX() + (placeholderShown ? 0 : textWidth);
    // On a line from 0 to 100, centred text 40 wide puts the caret at 50 + 20 = 70, while a
    // centred placeholder of that width puts it at 50 - 20 - 2 - 1 = 27. Right alignment gives
    // 100, which the clamp below moves to 98 so the whole caret fits.
    if (alignment == TextAlignment::center)
        x = placeholderShown ? line.midX() - textWidth / 2 - kFieldCaretWidth - 1 : line.midX() + textWidth / 2;
    else if (alignment == TextAlignment::right)
        x = line.maxX();
    context.setFillColor(kTintColor);
    context.fillRect(Rect::make(
        std::clamp(x, line.minX(), line.maxX() - kFieldCaretWidth), line.minY(), kFieldCaretWidth, line.height()));
}

void TextField::drawRect(Context& context, const Rect&)
{
    const Rect box = bounds();
    // An image takes the place of the border drawing, but the border style still sets the text
    // margin in textRect.
    if (backgroundImage) {
        context.drawImage(*backgroundImage, box);
    } else if (border == TextBorderStyle::roundedRect) {
        context.setFillColor(Color::white());
        // The half point inset keeps the 1 point stroke inside the bounds: centred on 0.5, it
        // covers 0 to 1.
        context.fillPath(Path::roundedRect(box.insetBy(0.5, 0.5), 5));
        context.setStrokeColor(Color::white(0.75));
        context.setLineWidth(1);
        context.strokePath(Path::roundedRect(box.insetBy(0.5, 0.5), 5));
    } else if (border == TextBorderStyle::line || border == TextBorderStyle::bezel) {
        context.setStrokeColor(border == TextBorderStyle::line ? Color::black() : Color::white(0.6));
        context.setLineWidth(1);
        context.strokeRect(box.insetBy(0.5, 0.5));
    }

    const Rect area = textRect();
    const std::string shown = displayedText();
    // Fitting looks at the text alone; a placeholder is drawn in the unshrunk font.
    const Font font = shown.empty() ? textFont : fittedFont();
    const double lineHeight = font.lineHeight();
    const Rect line = Rect::make(area.minX(), area.midY() - lineHeight / 2, area.width(), lineHeight);
    const TextRange selection = editable.selection();
    const bool selectionShown = editing && selection.length > 0 && !shown.empty();
    // Drawn before the text so that the letters lie on top of the highlight.
    if (selectionShown)
        drawSelection(context, line, shown, font, selection);
    // Highlight and caret exclude each other: a selection of some length shows the first, an empty
    // one the second.
    const bool caretShown = editing && !selectionShown;
    if (shown.empty() && !placeholderText.empty())
        context.drawText(placeholderText, line, style(placeholderTint, font));
    else if (!shown.empty())
        context.drawText(shown, caretShown ? roomForCaret(line, shown, font) : line, style(color, font));
    if (caretShown)
        drawCaret(context, line, shown, font);

    if (showsClearButton()) {
        const Rect button = clearButtonRect();
        context.setFillColor(Color::white(0.7));
        context.fillPath(Path::ellipse(button));
        context.setStrokeColor(Color::white());
        context.setLineWidth(1.5);
        // Insetting the 19 point circle by 6 on each side leaves a 7 point square, whose diagonals
        // form the cross.
        const Rect cross = button.insetBy(6, 6);
        context.strokeLine(cross.origin, { cross.maxX(), cross.maxY() });
        context.strokeLine({ cross.maxX(), cross.minY() }, { cross.minX(), cross.maxY() });
    }
}

// Returns true when there was nothing to end: no first responder, one that is not a view, or one
// outside root. False means the responder refused to resign, which it may do even when forced.
bool endEditing(View& root, bool force)
{
    Responder* responder = Responder::currentFirstResponder();
    auto* view = dynamic_cast<View*>(responder);
    if (!view || (view != &root && !view->isDescendantOf(root)))
        return true;
    // Raised for this one call and lowered right after it, so later resignations ask their
    // delegate again.
    forcedResign = force;
    const bool resigned = view->resignFirstResponder();
    forcedResign = false;
    return resigned;
}

} // namespace kit
