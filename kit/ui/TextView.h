#pragma once

#include "kit/graphics/TextLayout.h"
#include "kit/ui/EditableText.h"
#include "kit/ui/ScrollView.h"

#include <memory>
#include <string>

namespace kit {

class TextView;

// A text view's questions and reports; each default gives the platform's answer.
class TextViewDelegate : public ScrollViewDelegate {
public:
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) { }
    virtual bool textViewShouldEndEditing(TextView&) { return true; }
    virtual void textViewDidEndEditing(TextView&) { }
    // Every change before it is made; ranges count user-visible characters.
    virtual bool textViewShouldChangeTextInRange(TextView&, TextRange, const std::string& /*replacement*/)
    {
        return true;
    }
    virtual void textViewDidChange(TextView&) { }
};

// Multi-line text, word-wrapped to the width inside `textContainerInset`, scrolling when taller
// than the view. Read-only it is a label that scrolls; editable, a tap makes it first responder,
// the keyboard comes up and typed text (Return makes a new line), backspace and paste go through
// the delegate as in a text field. The text is drawn by the view's first subview, so subviews
// inserted below it (the ruled lines of a notepad) lie behind the text and scroll with it.
// Thread: main.
class TextView : public ScrollView {
public:
    explicit TextView(Rect frame = {});
    ~TextView() override;

    const std::string& text() const { return buffer.text(); }
    void setText(std::string text);
    const Font& font() const { return textFont; }
    void setFont(Font font);
    const Color& textColor() const { return color; }
    void setTextColor(Color textColor);
    TextAlignment textAlignment() const { return alignment; }
    void setTextAlignment(TextAlignment textAlignment);
    bool editable() const { return isEditable; }
    void setEditable(bool editable);
    const EdgeInsets& textContainerInset() const { return containerInset; }
    void setTextContainerInset(const EdgeInsets& insets);
    void setDelegate(std::weak_ptr<TextViewDelegate> delegate);

    bool isEditing() const { return editing; }
    TextRange selectedRange() const { return buffer.selection(); }
    void setSelectedRange(TextRange range);
    void paste();

    bool canBecomeFirstResponder() const override { return isEditable; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool acceptsTextInput() const override { return isEditable; }
    void insertText(std::string_view text) override;
    void deleteBackward() override;

    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void layoutSubviews() override;

protected:
    void contentOffsetDidChange() override;

private:
    class TextContent;

    // The text and the caret, in content coordinates.
    void drawText(Context& context) const;
    void placeTextContent();
    TextStyle style() const;
    void textChanged();
    void change(TextRange range, const std::string& replacement);

    EditableText buffer;
    Font textFont = Font::systemFont(12);
    Color color = Color::black();
    TextAlignment alignment = TextAlignment::left;
    bool isEditable = true;
    bool editing = false;
    EdgeInsets containerInset { 8, 4, 8, 4 };
    std::weak_ptr<TextViewDelegate> textDelegate;
    std::shared_ptr<View> textContent;
};

} // namespace kit
