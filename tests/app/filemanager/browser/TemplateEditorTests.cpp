/*
 * Checks what taps and keys do to the template being edited, and how the text cursor blinks. The
 * first test plays short lists of steps on a freshly started editor, then compares the answer, the
 * piece that holds the keyboard and the tags left in the bar. The second follows the cursor's
 * animation on the manual clock and ends editing with the return key. Both begin with `start` and
 * `open`, as a template can only be read back once the page has been opened.
 */
#include "app/filemanager/browser/FMFileTemplateView.h"
#include "app/foundation/FMSDCont.h"
#include "app/foundation/FileNameTemplate.h"
#include "app/library/DocumentStore.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/host/TestHost.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Keyboard.h"
#include "tests/app/filemanager/browser/TemplateEditorTestSupport.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using Array = kit::Value::Array;

// What the user does, one step at a time.
struct Step {
    enum Kind { tapTag, tapPiece, type, preset, clear, last } kind;
    int value = 0; // tag code, piece index or preset number
    const char* text = "";
};

Step tagTap(int code)
{
    return { Step::tapTag, code };
}
Step pieceTap(int index)
{
    return { Step::tapPiece, index };
}
Step typed(const char* text)
{
    return { Step::type, 0, text };
}
Step presetTap(int number)
{
    return { Step::preset, number };
}

// Plays a `Step` through the host, as touches or keys on the real views, and settles after each
// one, so the next step finds its target in place.
class TemplateEditorEditing : public TemplateEditorTest {
protected:
    void perform(const Step& step)
    {
        switch (step.kind) {
        case Step::tapTag: {
            // The user swipes the bar until the tag shows, then taps it.
            auto tag = editor->getTagButtonForType(step.value);
            // A tag already used in the template sits in the band and not in the bar. It is then
            // tapped where it is, without scrolling the bar, which is what the case of a tap on
            // tag 40 needs.
            if (tag->superview() == &editor->keyboardToolbar().scrollView())
                editor->keyboardToolbar().scrollView().scrollRectToVisible(tag->frame(), false);
            tapView(*tag);
            break;
        }
        case Step::tapPiece:
            // `at` throws on an index past the last piece, so a wrong step fails there instead of
            // reading beyond the vector.
            tapView(*editor->components().at(static_cast<std::size_t>(step.value)));
            break;
        case Step::type:
            host->type(step.text);
            settle();
            break;
        case Step::preset:
            tapView(step.value == 1   ? editor->template1()
                    : step.value == 2 ? editor->template2()
                                      : editor->template3());
            break;
        case Step::clear:
            tapView(editor->clearButton());
            break;
        case Step::last:
            // The last button can't be seen, so the tap is aimed by its frame, 10 points in from
            // its left edge in the band's content.
            tapBandAt(editor->lastButton().frame().origin.x + 10);
            break;
        }
    }
};

} // namespace

// Each row starts again from one tag, 40, between two empty texts, and open() leaves the keyboard
// in the last piece, index 2. A row that means to edit elsewhere taps its piece first.
TEST_F(TemplateEditorEditing, KeysAndTapsLeaveTheTemplateAsTheRulesSay)
{
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Array expected;
        int keyboardPiece; // index of the piece left with the keyboard
    };
    // Expected templates begin and end with a text and have texts around each tag, so the keyboard
    // index is even in these rows. For example, tapping piece 0 and then tag 70 turns "", 40, ""
    // into "", 70, "", 40, "": the new empty text after 70 takes the keyboard, at index 2. A
    // backspace there removes 70 with that text and gives the keyboard back to index 0.
    const Case cases[] = {
        { "the stored default", {}, { "", 40, "" }, 2 },
        { "year inserted after the active first piece", { pieceTap(0), tagTap(70) }, { "", 70, "", 40, "" }, 2 },
        { "a tag appended after the active last piece", { tagTap(110) }, { "", 40, "", 110, "" }, 4 },
        { "typing into the last piece", { typed("Plan 2") }, { "", 40, "Plan 2" }, 2 },
        { "typing and backspace within a piece", { typed("ab\b") }, { "", 40, "a" }, 2 },
        { "backspace in the empty first piece removes nothing", { pieceTap(0), typed("\b\b") }, { "", 40, "" }, 0 },
        { "backspace after a tag removes tag and piece", { pieceTap(0), tagTap(70), typed("\b") }, { "", 40, "" }, 0 },
        { "backspace in the empty last piece", { typed("\b") }, { "" }, 0 },
        { "a tap on a tag in the band does nothing", { tagTap(40) }, { "", 40, "" }, 2 },
        { "preset 1", { presetTap(1) }, { "", 30, " ", 50, ", ", 60, "" }, 6 },
        { "preset 2", { presetTap(2) }, { "", 70, "-", 80, "-", 90, "" }, 6 },
        { "preset 3 with the keyboard down", { pieceTap(0), typed("\n"), presetTap(3) }, { "", 40, "" }, 2 },
        { "clear", { presetTap(1), { Step::clear } }, { "" }, 0 },
        { "the invisible last button", { pieceTap(0), { Step::last } }, { "", 40, "" }, 2 },
        { "literal pieces take every character", { typed("a/b ..") }, { "", 40, "a/b .." }, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start("iphone-se", 3, Array { "", 40, "" });
        open();
        for (const auto& step : c.steps)
            perform(step);
        EXPECT_EQ(editor->getFileNameTemplate(), c.expected);
        const auto& pieces = editor->components();
        // Checked with ASSERT because the index is used on the vector just below.
        ASSERT_LT(static_cast<std::size_t>(c.keyboardPiece), pieces.size());
        const auto* literal = dynamic_cast<FileTemplateTextFieldButton*>(pieces[c.keyboardPiece].get());
        // The cast gives null when the piece at this index is a tag and not a text, which would
        // mean that the keyboard index or the template is off.
        ASSERT_NE(literal, nullptr);
        EXPECT_TRUE(literal->textField()->isFirstResponder());
        EXPECT_EQ(editor->activeTextField().get(), literal);
        EXPECT_TRUE(kit::Keyboard::shared().isVisible());
        // The bar offers exactly the tags the band lacks, in code order.
        std::vector<int> offered;
        for (const auto& button : editor->keyboardToolbar().tagButtons())
            offered.push_back(button->tag());
        std::vector<int> expectedOffer;
        // Walking the codes in their own order makes the comparison cover order as well as
        // content. After preset 1 the template holds 30, 50 and 60, so those three are missing
        // from the bar and 40 has to be back in it.
        for (int code : FMFileTemplateView::kTagCodes)
            if (std::find(c.expected.begin(), c.expected.end(), kit::Value(code)) == c.expected.end())
                expectedOffer.push_back(code);
        EXPECT_EQ(offered, expectedOffer);
        for (const auto& button : editor->keyboardToolbar().tagButtons())
            EXPECT_EQ(button->superview(), &editor->keyboardToolbar().scrollView());
    }
}

TEST_F(TemplateEditorEditing, ReturnEndsEditingAndStopsTheCursor)
{
    start("iphone-se", 3, Array { "", 40, "" });
    open();
    // The last piece has the keyboard after `open`, so its cursor is the one that blinks.
    auto* piece = dynamic_cast<FileTemplateTextFieldButton*>(editor->components().back().get());
    ASSERT_NE(piece, nullptr);
    auto& cursor = piece->cursor()->layer();
    const auto group = std::dynamic_pointer_cast<kit::AnimationGroup>(
        cursor.animationForKey(FileTemplateTextFieldButton::kCursorAnimationKey));
    ASSERT_NE(group, nullptr);
    EXPECT_DOUBLE_EQ(group->duration, 1.2);
    EXPECT_EQ(group->repeatCount, kit::Animation::kRepeatForever);
    // The blink as seen at moments of its cycle: fading in over 0.3 s, held, fading out from 0.5 s
    // to 0.9 s, dark until the group repeats at 1.2 s. `open` let 0.5 s pass since it was added.
    const double added = host->clock().now() - 0.5;
    struct Sample {
        double at;
        double opacity;
    };
    // 0.15 is halfway through the fade in and 0.7 halfway through the fade out, hence 0.5 for
    // both. The last sample returns to 0.15, a cycle later, to show that the blink repeats.
    const Sample samples[] = { { 0.15, 0.5 }, { 0.4, 1 }, { 0.7, 0.5 }, { 1.05, 0 }, { 0.15, 0.5 } };
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.at);
        const double phase = std::fmod(host->clock().now() - added, 1.2);
        // The clock only goes forward, so a moment already passed is reached in the next cycle. At
        // phase 0.5 the sample 0.15 needs 0.15 - 0.5 + 1.2 = 0.85 s. From there 0.4 gives 1.45,
        // which the remainder cuts to 0.25 s. Adding 1.2 keeps the value from going negative.
        host->advance(std::fmod(sample.at - phase + 1.2, 1.2));
        EXPECT_NEAR(cursor.presentation().opacity, sample.opacity, 0.02);
    }
    host->type("\n");
    // The test runs posted work but does not advance the clock here, so the cursor has to be gone
    // before the keyboard has had its time to slide away.
    host->runPostedWork();
    EXPECT_FALSE(piece->textField()->isFirstResponder());
    EXPECT_EQ(cursor.animationForKey(FileTemplateTextFieldButton::kCursorAnimationKey), nullptr);
    EXPECT_EQ(piece->cursor()->alpha(), 0);
    host->advance(kit::Keyboard::kAnimationDuration);
    EXPECT_FALSE(kit::Keyboard::shared().isVisible());
}
