#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kit {

// A span of characters in a text. Characters are what the user sees as one letter (extended
// grapheme clusters, from ICU's character break iterator), so a backspace never splits an accent
// from its letter or an emoji in two.
struct TextRange {
    std::size_t location = 0;
    std::size_t length = 0;

    std::size_t end() const { return location + length; }
    bool operator==(const TextRange&) const = default;
};

// The number of user-visible characters in `text`.
std::size_t characterCount(std::string_view text);
// `text` with the characters in `range` replaced; a range past the end is cut to the text.
std::string replacingCharacters(std::string_view text, TextRange range, std::string_view replacement);

// The text and selection of an editing text field, without any view: it says which range a key,
// a backspace or a paste would replace (so the field can ask its delegate with the real range)
// and applies accepted changes. The caret is a selection of length 0. Thread: main.
class EditableText final {
public:
    const std::string& text() const { return value; }
    // Replaces the whole text and puts the caret at its end.
    void setText(std::string text);
    TextRange selection() const { return selected; }
    // Cut to the text.
    void setSelection(TextRange range);
    void moveCaretToEnd();
    void selectAll();

    // Typing or pasting replaces the selection.
    TextRange rangeForInsertion() const { return selected; }
    // A backspace removes the selection, else the character before the caret. At position 0 the
    // range is empty, and the change is still offered so that a field can see the key.
    TextRange rangeForBackspace() const;
    // Replaces `range` and leaves the caret after the replacement.
    void replace(TextRange range, std::string_view replacement);

private:
    std::string value;
    TextRange selected;
};

} // namespace kit
