/*
 * Checks text editing in which positions and lengths count characters as the user sees them, not
 * bytes or code points. An edit asks for a range, for backspace or for insertion, and hands it to
 * replace, which changes the text and leaves an empty selection behind the inserted part.
 */
#include "kit/ui/EditableText.h"

#include <gtest/gtest.h>

using kit::EditableText;
using kit::TextRange;

TEST(EditableText, CountsWhatTheUserSeesAsOneCharacter)
{
    struct Case {
        const char* name;
        const char* text;
        std::size_t count;
    };
    const Case cases[] = {
        { "empty", "", 0 },
        { "ascii", "abc", 3 },
        { "two-byte letters", "\xC3\xA4\xC3\xB6", 2 },
        { "e with combining accent", "e\xCC\x81", 1 },
        { "flag emoji (two code points)", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kit::characterCount(c.text), c.count);
    }
}

TEST(EditableText, BackspaceRangeCoversOneCharacterSelectionOrNothingAtStart)
{
    struct Case {
        const char* name;
        const char* text;
        TextRange selection;
        TextRange expected;
        const char* after;
    };
    // The accented row holds four bytes but two characters, so a caret at 2 is at the end, and the
    // range { 1, 1 } takes the letter together with its accent.
    const Case cases[] = {
        { "caret at end", "abc", { 3, 0 }, { 2, 1 }, "ab" },
        { "caret in middle", "abc", { 1, 0 }, { 0, 1 }, "bc" },
        { "caret at 0 of text", "abc", { 0, 0 }, { 0, 0 }, "abc" },
        { "empty field", "", { 0, 0 }, { 0, 0 }, "" },
        { "selection removed whole", "abcd", { 1, 2 }, { 1, 2 }, "ad" },
        { "accented letter goes at once", "xe\xCC\x81", { 2, 0 }, { 1, 1 }, "x" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditableText text;
        text.setText(c.text);
        text.setSelection(c.selection);
        const TextRange range = text.rangeForBackspace();
        EXPECT_EQ(range, c.expected);
        text.replace(range, "");
        EXPECT_EQ(text.text(), c.after);
        // Nothing was inserted, so the caret lands where the removed range began: removing { 1, 2
        // } from "abcd" leaves it at 1.
        EXPECT_EQ(text.selection(), (TextRange { c.expected.location, 0 }));
    }
}

TEST(EditableText, PasteReplacesSelectionAndLeavesCaretAfterIt)
{
    EditableText text;
    text.setText("Hello world");
    text.setSelection({ 6, 5 });
    text.replace(text.rangeForInsertion(), "th\xC3\xA9re!");
    EXPECT_EQ(text.text(), "Hello th\xC3\xA9re!");
    // The six characters before the selection plus six pasted ones give 12; the accented letter is
    // two bytes but counts once.
    EXPECT_EQ(text.selection(), (TextRange { 12, 0 }));

    text.selectAll();
    EXPECT_EQ(text.selection(), (TextRange { 0, 12 }));
    text.replace(text.rangeForInsertion(), "x");
    EXPECT_EQ(text.text(), "x");
}

TEST(EditableText, SelectionAndRangesAreCutToTheText)
{
    EditableText text;
    text.setText("abc");
    text.setSelection({ 10, 4 });
    EXPECT_EQ(text.selection(), (TextRange { 3, 0 }));
    text.setSelection({ 1, 10 });
    EXPECT_EQ(text.selection(), (TextRange { 1, 2 }));
    // Two characters stay and the length is cut to one, so "c" is replaced. A location of 9 is cut
    // to 3, which appends.
    EXPECT_EQ(kit::replacingCharacters("abc", { 2, 10 }, "Z"), "abZ");
    EXPECT_EQ(kit::replacingCharacters("abc", { 9, 1 }, "Z"), "abcZ");
}
