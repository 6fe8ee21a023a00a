#pragma once

#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/TextField.h"

#include <memory>
#include <string>

class FileTemplateTextFieldButton;

// What a literal piece of the file-name template tells the editor. Thread: main.
class FileTemplateTextFieldButtonDelegate {
public:
    virtual ~FileTemplateTextFieldButtonDelegate() = default;
    // The piece's text changed (and with it its width).
    virtual void textFiledButtonDidChange(FileTemplateTextFieldButton& piece) = 0;
    // The user pressed backspace in the empty piece.
    virtual void textFieldButtonDelete(FileTemplateTextFieldButton& piece) = 0;
    // The piece took the keyboard.
    virtual void textFieldButtonDidBecomeActive(FileTemplateTextFieldButton& piece) = 0;
};

// One literal text piece of the file-name template band. The typing goes into a hidden text field
// whose text is always one space followed by the visible text: the caret stands at the end, so the
// only change that reaches position 0 is a backspace in the empty piece, which the piece refuses and
// reports as a delete. The visible label and a blinking cursor stand in for the field's own look.
// A tap on the piece gives it the keyboard, with the tag bar riding above it.
// Thread: main.
class FileTemplateTextFieldButton final : public kit::Button, public kit::TextFieldDelegate {
public:
    static constexpr const char* kCursorAnimationKey = "blink";

    static std::shared_ptr<FileTemplateTextFieldButton> create(
        std::shared_ptr<kit::View> keyboardToolbar, std::weak_ptr<FileTemplateTextFieldButtonDelegate> delegate);
    FileTemplateTextFieldButton();

    // The visible text, "" when there is none.
    std::string text() const;
    // Replaces the visible text, then sizes the piece and tells the delegate as after typing.
    void setText(const std::string& text);
    // Gives the hidden field the keyboard and tells the delegate.
    void activate();
    void animateCursor();
    void stopAnimatingCursor();

    void layoutSubviews() override;

    bool textFieldShouldChangeCharactersInRange(
        kit::TextField& field, kit::TextRange range, const std::string& replacement) override;
    bool textFieldShouldReturn(kit::TextField& field) override;
    void textFieldDidBeginEditing(kit::TextField& field) override;
    void textFieldDidEndEditing(kit::TextField& field) override;

    const std::shared_ptr<kit::TextField>& textField() const { return field; }
    const std::shared_ptr<kit::Label>& label() const { return visibleText; }
    const std::shared_ptr<kit::View>& cursor() const { return cursorBar; }

private:
    void build(std::shared_ptr<kit::View> keyboardToolbar);
    void textDidChange();
    void placeCursor();

    std::weak_ptr<FileTemplateTextFieldButtonDelegate> delegate;
    std::shared_ptr<kit::TextField> field;
    std::shared_ptr<kit::Label> visibleText;
    std::shared_ptr<kit::View> cursorBar;
};
