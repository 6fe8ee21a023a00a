#pragma once

#include "kit/graphics/TextLayout.h"
#include "kit/ui/Control.h"
#include "kit/ui/EditableText.h"
#include "kit/ui/Keyboard.h"

#include <memory>
#include <optional>
#include <string>

namespace kit {

class TextField;

enum class TextBorderStyle { none = 0, line = 1, bezel = 2, roundedRect = 3 };
// When the clear button or a side view shows.
enum class TextFieldViewMode { never = 0, whileEditing = 1, unlessEditing = 2, always = 3 };
enum class ReturnKeyType {
    standard = 0,
    go = 1,
    google = 2,
    join = 3,
    next = 4,
    route = 5,
    search = 6,
    send = 7,
    yahoo = 8,
    done = 9
};
enum class TextAutocapitalizationType { none = 0, words = 1, sentences = 2, allCharacters = 3 };
enum class TextAutocorrectionType { standard = 0, no = 1, yes = 2 };

// A field's questions and reports; each default gives the platform's answer without a delegate.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) { }
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) { }
    // Every change before it is made: typing, backspace (also at position 0, with an empty range),
    // a paste as one replacement, the clear button. Ranges count user-visible characters.
    virtual bool textFieldShouldChangeCharactersInRange(TextField&, TextRange, const std::string& /*replacement*/)
    {
        return true;
    }
    virtual bool textFieldShouldClear(TextField&) { return true; }
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

// A one-line editable text. A tap makes it first responder (when its delegate agrees), which
// brings up the keyboard with the field's accessory view; typed text, backspace, paste and Return
// come from the host through the responder. Each accepted change sends the editing-changed event.
// A field keeps taking input while it is first responder whatever its alpha, so a hidden field can
// carry the typing for a custom display. Resigning (or `endEditing` on an ancestor) ends editing.
// Thread: main.
class TextField : public Control {
public:
    explicit TextField(Rect frame = {});
    ~TextField() override;

    const std::string& text() const { return editable.text(); }
    // Puts the caret at the end; no delegate question, no event.
    void setText(std::string text);
    const std::string& placeholder() const { return placeholderText; }
    void setPlaceholder(std::string placeholder);
    const Color& placeholderColor() const { return placeholderTint; }
    void setPlaceholderColor(Color color);
    const Font& font() const { return textFont; }
    void setFont(Font font);
    const Color& textColor() const { return color; }
    void setTextColor(Color textColor);
    TextAlignment textAlignment() const { return alignment; }
    void setTextAlignment(TextAlignment textAlignment);
    // A text too wide for the field shrinks its font to fill the width, down to `minimumFontSize`
    // (0: the platform's floor), before it is cut.
    bool adjustsFontSizeToFitWidth() const { return shrinks; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    double minimumFontSize() const { return smallestSize; }
    void setMinimumFontSize(double size);
    // The font the text is drawn in now: the field's font, or the smaller one shrinking chose.
    Font fittedFont() const;
    bool secureTextEntry() const { return secure; }
    void setSecureTextEntry(bool secureTextEntry);
    TextBorderStyle borderStyle() const { return border; }
    void setBorderStyle(TextBorderStyle style);
    const std::optional<Image>& background() const { return backgroundImage; }
    void setBackground(std::optional<Image> image);
    KeyboardType keyboardType() const { return keyboard; }
    void setKeyboardType(KeyboardType type) { keyboard = type; }
    ReturnKeyType returnKeyType() const { return returnKey; }
    void setReturnKeyType(ReturnKeyType type) { returnKey = type; }
    TextAutocapitalizationType autocapitalizationType() const { return capitalization; }
    void setAutocapitalizationType(TextAutocapitalizationType type) { capitalization = type; }
    TextAutocorrectionType autocorrectionType() const { return correction; }
    void setAutocorrectionType(TextAutocorrectionType type) { correction = type; }
    TextFieldViewMode clearButtonMode() const { return clearMode; }
    void setClearButtonMode(TextFieldViewMode mode);
    const std::shared_ptr<View>& leftView() const { return left; }
    void setLeftView(std::shared_ptr<View> view);
    TextFieldViewMode leftViewMode() const { return leftMode; }
    void setLeftViewMode(TextFieldViewMode mode);
    const std::shared_ptr<View>& rightView() const { return right; }
    void setRightView(std::shared_ptr<View> view);
    TextFieldViewMode rightViewMode() const { return rightMode; }
    void setRightViewMode(TextFieldViewMode mode);
    // Rides on top of the keyboard while this field edits; its height adds to the keyboard's.
    const std::shared_ptr<View>& inputAccessoryView() const { return accessory; }
    void setInputAccessoryView(std::shared_ptr<View> view) { accessory = std::move(view); }
    void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { fieldDelegate = std::move(delegate); }
    std::shared_ptr<TextFieldDelegate> delegate() const { return fieldDelegate.lock(); }

    bool isEditing() const { return editing; }
    TextRange selectedRange() const { return editable.selection(); }
    void setSelectedRange(TextRange range);
    void selectAll();
    // Pastes the general pasteboard's text as one change.
    void paste();

    // Where the parts lie, in the bounds.
    Rect clearButtonRect() const;
    Rect textRect() const;

    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool acceptsTextInput() const override { return true; }
    // "\n" is the Return key; other text is typed as one change.
    void insertText(std::string_view text) override;
    void deleteBackward() override;

    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void layoutSubviews() override;
    bool drawsContent() const override { return true; }
    void drawRect(Context& context, const Rect& rect) override;

private:
    bool showsFor(TextFieldViewMode mode) const;
    bool showsClearButton() const;
    // Offers the change to the delegate and makes it when allowed.
    void change(TextRange range, const std::string& replacement);
    void clear();
    std::string displayedText() const;
    TextStyle style(const Color& tint, const Font& font) const;
    // Where a text of `textWidth` begins on `line` with the field's alignment.
    double textStartX(const Rect& line, double textWidth) const;
    void drawSelection(
        Context& context, const Rect& line, const std::string& shown, const Font& font, TextRange selection) const;
    void drawCaret(Context& context, const Rect& line, const std::string& shown, const Font& font) const;
    // The part of the line the text is laid in while the caret shows.
    Rect roomForCaret(const Rect& line, const std::string& shown, const Font& font) const;

    EditableText editable;
    std::string placeholderText;
    Color placeholderTint = Color::white(0.7);
    Font textFont = Font::systemFont(17);
    Color color = Color::black();
    TextAlignment alignment = TextAlignment::left;
    bool shrinks = false;
    double smallestSize = 0;
    bool secure = false;
    TextBorderStyle border = TextBorderStyle::none;
    std::optional<Image> backgroundImage;
    KeyboardType keyboard = KeyboardType::standard;
    ReturnKeyType returnKey = ReturnKeyType::standard;
    TextAutocapitalizationType capitalization = TextAutocapitalizationType::sentences;
    TextAutocorrectionType correction = TextAutocorrectionType::standard;
    TextFieldViewMode clearMode = TextFieldViewMode::never;
    std::shared_ptr<View> left;
    TextFieldViewMode leftMode = TextFieldViewMode::never;
    std::shared_ptr<View> right;
    TextFieldViewMode rightMode = TextFieldViewMode::never;
    std::shared_ptr<View> accessory;
    std::weak_ptr<TextFieldDelegate> fieldDelegate;
    bool editing = false;
};

// Makes the first responder give up its role when it is `root` or lies inside it. With `force`
// the responder's own say is not asked. Answers whether no responder inside `root` is left editing.
bool endEditing(View& root, bool force);

} // namespace kit
