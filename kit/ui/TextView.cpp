/*
 * Lays out, draws and edits the text of a scrolling view. A new text, font or inset goes through
 * `textChanged`, which measures the text again, sets the content size and asks for a redraw. The
 * drawing subview is kept exactly over the visible bounds and calls back into `drawText`, which
 * works in content coordinates. Typing, backspace and paste meet in `change`, which asks the
 * delegate before it touches the buffer. The `editing` flag, switched by the two responder
 * methods, gates that input and the caret.
 */
#include "kit/ui/TextView.h"

#include "kit/graphics/Context.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Pasteboard.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

    constexpr double kViewCaretWidth = 2;

} // namespace

// Covers the visible part of the content, so a long text keeps one screenful of backing.
class TextView::TextContent final : public View {
public:
    explicit TextContent(const TextView& owner)
        : owner(owner)
    {
        setOpaque(false);
        // Touches must pass this covering view and reach the text view, which starts editing on a
        // tap.
        setUserInteractionEnabled(false);
    }

    bool drawsContent() const override { return true; }
    void drawRect(Context& context, const Rect&) override
    {
        // The frame's origin is the scroll position, so shifting back by it gives content
        // coordinates: scrolled down by 100, content at y 130 is drawn at y 30 here.
        context.translate(-frame().origin.x, -frame().origin.y);
        owner.drawText(context);
    }

private:
    const TextView& owner; // the text view holds this view as its subview
};

TextView::TextView(Rect frame)
    : ScrollView(frame)
    , textContent(std::make_shared<TextContent>(*this))
{
    setBackgroundColor(Color::white());
    setAlwaysBounceVertical(true);
    insertSubviewAt(textContent, 0);
    placeTextContent();
}

TextView::~TextView()
{
    // Destruction while editing does not pass through this class's `resignFirstResponder`, so the
    // keyboard is taken down here.
    if (editing)
        Keyboard::shared().hide();
}

void TextView::setDelegate(std::weak_ptr<TextViewDelegate> delegate)
{
    // The same object is kept twice: typed here for the text questions, and in the base class for
    // the scrolling ones.
    textDelegate = delegate;
    ScrollView::setDelegate(std::move(delegate));
}

void TextView::setText(std::string text)
{
    buffer.setText(std::move(text));
    textChanged();
}

void TextView::setFont(Font font)
{
    textFont = std::move(font);
    textChanged();
}

void TextView::setTextColor(Color textColor)
{
    // Colour does not alter the measured size, so a redraw is enough; the same holds for alignment
    // and selection.
    color = std::move(textColor);
    textContent->setNeedsDisplay();
}

void TextView::setTextAlignment(TextAlignment textAlignment)
{
    alignment = textAlignment;
    textContent->setNeedsDisplay();
}

void TextView::setEditable(bool editableText)
{
    isEditable = editableText;
    if (!editableText && editing)
        resignFirstResponder();
}

void TextView::setTextContainerInset(const EdgeInsets& insets)
{
    containerInset = insets;
    textChanged();
}

void TextView::setSelectedRange(TextRange range)
{
    buffer.setSelection(range);
    textContent->setNeedsDisplay();
}

TextStyle TextView::style() const
{
    TextStyle result;
    result.font = textFont;
    result.color = color;
    result.alignment = alignment;
    result.lineBreakMode = LineBreakMode::wordWrap;
    result.numberOfLines = 0;
    return result;
}

void TextView::textChanged()
{
    // Clamped because insets can exceed the bounds: a width of 6 with insets of 4 and 4 would give
    // -2.
    const double width = std::max(0.0, bounds().width() - containerInset.left - containerInset.right);
    double height = 0;
    if (!text().empty()) {
        const TextLayout layout(text(), style(), { width, 0 });
        height = layout.size().height;
    }
    // An empty text has height 0, but the caret needs one line while editing. With a line height
    // of 15 and insets of 8 and 8 the content is then 31 high.
    if (editing)
        height = std::max(height, textFont.lineHeight());
    setContentSize({ bounds().width(), height + containerInset.top + containerInset.bottom });
    textContent->setNeedsDisplay();
}

void TextView::layoutSubviews()
{
    // Wrapping depends on the width. `textChanged` stores the bounds' width as the content's, so
    // later passes at the same width skip the measuring.
    if (contentSize().width != bounds().width())
        textChanged();
    placeTextContent();
    ScrollView::layoutSubviews();
}

void TextView::contentOffsetDidChange()
{
    ScrollView::contentOffsetDidChange();
    placeTextContent();
}

void TextView::placeTextContent()
{
    // Scrolling moves the bounds' origin, so the frame must follow and the newly visible part be
    // drawn. An unmoved frame needs neither.
    if (textContent->frame() == bounds())
        return;
    textContent->setFrame(bounds());
    textContent->setNeedsDisplay();
}

bool TextView::becomeFirstResponder()
{
    if (editing)
        return true;
    if (!isEditable)
        return false;
    // Delegate calls may release the last outside owner, so the view holds itself until the method
    // returns. It must therefore be owned by a `shared_ptr`.
    auto keepAlive = shared_from_this();
    auto listener = textDelegate.lock();
    if (listener && !listener->textViewShouldBeginEditing(*this))
        return false;
    if (!ScrollView::becomeFirstResponder())
        return false;
    // Set only after the delegate and the base class agree, and before `textChanged`, which
    // reserves the caret's line only while editing.
    editing = true;
    buffer.moveCaretToEnd();
    Keyboard::shared().show(nullptr);
    textChanged();
    if (listener)
        listener->textViewDidBeginEditing(*this);
    return true;
}

bool TextView::resignFirstResponder()
{
    if (!editing)
        return ScrollView::resignFirstResponder();
    auto keepAlive = shared_from_this();
    auto listener = textDelegate.lock();
    if (listener && !listener->textViewShouldEndEditing(*this))
        return false;
    // A refusal by the delegate or the base class returns before the flag and keyboard change, so
    // editing goes on.
    if (!ScrollView::resignFirstResponder())
        return false;
    editing = false;
    Keyboard::shared().hide();
    textChanged();
    if (listener)
        listener->textViewDidEndEditing(*this);
    return true;
}

void TextView::change(TextRange range, const std::string& replacement)
{
    auto keepAlive = shared_from_this();
    auto listener = textDelegate.lock();
    if (listener && !listener->textViewShouldChangeTextInRange(*this, range, replacement))
        return;
    // Tested after the question, so the delegate hears of a backspace that has nothing to delete,
    // but no change is reported.
    if (range.length == 0 && replacement.empty())
        return;
    buffer.replace(range, replacement);
    textChanged();
    if (listener)
        listener->textViewDidChange(*this);
}

void TextView::insertText(std::string_view typed)
{
    if (editing && !typed.empty())
        change(buffer.rangeForInsertion(), std::string(typed));
}

void TextView::deleteBackward()
{
    if (editing)
        change(buffer.rangeForBackspace(), "");
}

void TextView::paste()
{
    if (!editing)
        return;
    if (auto pasted = Pasteboard::general().string(); pasted && !pasted->empty())
        change(buffer.rangeForInsertion(), *pasted);
}

void TextView::touchesEnded(const TouchSet& touches, const Event& event)
{
    // The tap that asks to start editing ends here, even when the delegate refuses; other touches
    // go on to scrolling.
    if (isEditable && !editing) {
        becomeFirstResponder();
        return;
    }
    ScrollView::touchesEnded(touches, event);
}

void TextView::drawText(Context& context) const
{
    const double width = std::max(0.0, bounds().width() - containerInset.left - containerInset.right);
    const Rect area = Rect::make(containerInset.left, containerInset.top, width, contentSize().height);
    if (!text().empty())
        context.drawText(text(), area, style());
    if (!editing)
        return;
    // The caret follows the end of the last line: typing goes to the end unless a selection was
    // made.
    double caretY = area.minY();
    double caretX = area.minX();
    if (!text().empty()) {
        const TextLayout all(text(), style(), { width, 0 });
        // "ab\ncd" gives "cd"; a text ending in a line break gives an empty tail, which leaves the
        // caret at the left edge.
        const std::string tail = text().substr(text().rfind('\n') == std::string::npos ? 0 : text().rfind('\n') + 1);
        // Top of the last line: an inset of 8 and a text height of 45 with 15 per line give 8 + 45
        // - 15 = 38.
        caretY = area.minY() + all.size().height - textFont.lineHeight();
        if (!tail.empty()) {
            const TextLayout lastLine(tail, style(), { width, 0 });
            const double lines = std::max(1.0, std::round(lastLine.size().height / textFont.lineHeight()));
            caretX = area.minX() + std::min(width, lines > 1 ? width : TextLayout::sizeOfText(tail, textFont).width);
        }
    }
    context.setFillColor(Color::rgb255(0, 122, 255));
    // Keeps the caret's full width inside the area: with a right edge at 100, it starts at 98 at
    // most.
    context.fillRect(
        Rect::make(std::min(caretX, area.maxX() - kViewCaretWidth), caretY, kViewCaretWidth, textFont.lineHeight()));
}

} // namespace kit
