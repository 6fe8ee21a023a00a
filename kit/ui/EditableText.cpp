/*
 * Edits UTF-8 text by user-visible characters while storing bytes. `characterBoundaries` finds the
 * byte offsets between characters, and counting and replacing go through it, scanning the text
 * again at each call. `EditableText` holds its selection in characters, so each change of `value`
 * is followed by a new selection measured against the new text.
 */
#include "kit/ui/EditableText.h"

#include <algorithm>
#include <memory>
#include <unicode/ubrk.h>
#include <unicode/utext.h>
#include <vector>

namespace kit {

namespace {

    // Byte offsets of every character boundary of `text`, from 0 to its size.
    std::vector<std::size_t> characterBoundaries(std::string_view text)
    {
        // Holds 0 even for empty text, so callers can take `size() - 1` as the count. An e with a
        // combining accent (3 bytes) followed by a plain a gives { 0, 3, 4 }: two characters.
        std::vector<std::size_t> boundaries { 0 };
        if (text.empty())
            return boundaries;
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UText, decltype(&utext_close)> utext(
            utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status), &utext_close);
        std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> breaks(
            ubrk_open(UBRK_CHARACTER, nullptr, nullptr, 0, &status), &ubrk_close);
        if (U_SUCCESS(status))
            ubrk_setUText(breaks.get(), utext.get(), &status);
        if (U_FAILURE(status)) {
            // No break data: fall back to one character per byte rather than lose the text.
            for (std::size_t i = 1; i <= text.size(); ++i)
                boundaries.push_back(i);
            return boundaries;
        }
        for (int32_t next = ubrk_next(breaks.get()); next != UBRK_DONE; next = ubrk_next(breaks.get()))
            boundaries.push_back(static_cast<std::size_t>(next));
        return boundaries;
    }

} // namespace

std::size_t characterCount(std::string_view text)
{
    return characterBoundaries(text).size() - 1;
}

std::string replacingCharacters(std::string_view text, TextRange range, std::string_view replacement)
{
    const auto boundaries = characterBoundaries(text);
    const std::size_t count = boundaries.size() - 1;
    const std::size_t start = boundaries[std::min(range.location, count)];
    const std::size_t end = boundaries[std::min(range.end(), count)];
    std::string result(text.substr(0, start));
    result += replacement;
    result += text.substr(end);
    return result;
}

void EditableText::setText(std::string text)
{
    value = std::move(text);
    moveCaretToEnd();
}

void EditableText::setSelection(TextRange range)
{
    const std::size_t count = characterCount(value);
    // The location is cut first so that `count - range.location` cannot wrap: { 3, 10 } in five
    // characters becomes { 3, 2 }.
    range.location = std::min(range.location, count);
    range.length = std::min(range.length, count - range.location);
    selected = range;
}

void EditableText::moveCaretToEnd()
{
    selected = { characterCount(value), 0 };
}

void EditableText::selectAll()
{
    selected = { 0, characterCount(value) };
}

TextRange EditableText::rangeForBackspace() const
{
    if (selected.length > 0 || selected.location == 0)
        return selected;
    return { selected.location - 1, 1 };
}

void EditableText::replace(TextRange range, std::string_view replacement)
{
    value = replacingCharacters(value, range, replacement);
    const std::size_t caret = std::min(range.location, characterCount(value)) + characterCount(replacement);
    // Counts do not add up when characters merge: a combining accent inserted after a lone e gives
    // 1 + 1 = 2 in a text of one character, so the caret is cut to 1.
    selected = { std::min(caret, characterCount(value)), 0 };
}

} // namespace kit
