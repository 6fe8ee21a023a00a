/*
 * Types into text fields on a test host and checks the text, the questions put to the delegate,
 * the keyboard notifications and the drawn result. The fixture shows two fields, of which only the
 * first has a delegate, the FieldLog, and event counters. Input goes through host.type(), which
 * reaches the field that is editing, so a test first taps a field or makes it first responder.
 * Keyboard notifications come from a shared centre, so the fixture registers observers when it is
 * built and removes them when it goes.
 */
#include "Finger.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/ui/Device.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Pasteboard.h"
#include "kit/ui/TextField.h"
#include "tests/kit/ui/Pixels.h"
#include "tests/support/Artefacts.h"

#include <gtest/gtest.h>

using kit::Rect;
using kit::TextField;
using kit::TextRange;

namespace {

// Writes down every question and report, and refuses what it is told to.
class FieldLog final : public kit::TextFieldDelegate {
public:
    bool textFieldShouldBeginEditing(TextField&) override
    {
        calls.push_back("shouldBegin");
        return allowBegin;
    }
    void textFieldDidBeginEditing(TextField&) override { calls.push_back("didBegin"); }
    bool textFieldShouldEndEditing(TextField&) override
    {
        calls.push_back("shouldEnd");
        return allowEnd;
    }
    void textFieldDidEndEditing(TextField&) override { calls.push_back("didEnd"); }
    // The change is written down before the answer is given, so refused ones appear in the list
    // too. Text containing a slash is refused as a whole.
    bool textFieldShouldChangeCharactersInRange(TextField&, TextRange range, const std::string& text) override
    {
        changes.push_back({ range, text });
        return text.find('/') == std::string::npos;
    }
    bool textFieldShouldClear(TextField&) override
    {
        calls.push_back("shouldClear");
        return true;
    }
    bool textFieldShouldReturn(TextField&) override
    {
        calls.push_back("shouldReturn");
        return true;
    }

    // The default comparison lets a test check a whole list of changes at once, range and text
    // together.
    struct Change {
        TextRange range;
        std::string text;
        bool operator==(const Change&) const = default;
    };
    // Changes are held in a list of their own, so the order of the other calls can be compared
    // without every typed letter in between.
    std::vector<std::string> calls;
    std::vector<Change> changes;
    bool allowBegin = true;
    bool allowEnd = true;
};

class TextFieldTest : public testing::Test {
protected:
    TextFieldTest()
    {
        host.show(root);
        root->addSubview(field);
        root->addSubview(other);
        field->setDelegate(log);
        // These count what the field reports to its targets, apart from what it asks its delegate:
        // edits for changes of the text by the user, returns for the return key.
        field->addTarget([this](kit::Control&) { ++edits; }, kit::kControlEventEditingChanged);
        field->addTarget([this](kit::Control&) { ++returns; }, kit::kControlEventEditingDidEndOnExit);
        for (const char* name : { kit::Keyboard::kWillShowNotification, kit::Keyboard::kDidShowNotification,
                 kit::Keyboard::kWillHideNotification, kit::Keyboard::kDidHideNotification })
            observers.push_back(kit::NotificationCenter::defaultCenter().addObserver(
                name, nullptr, [this](const kit::Notification& note) {
                    keyboard.push_back(note.name);
                    // Overwritten by each notification, so it holds the end frame of the latest
                    // one.
                    keyboardEnd = kit::Keyboard::endFrame(note);
                }));
    }
    // The end is forced because a test may have left the delegate refusing it. The clock then runs
    // on so that the keyboard has finished hiding while the observers and the fixture are still
    // there. The observers capture this and the centre outlives the fixture, so they have to be
    // removed here.
    ~TextFieldTest() override
    {
        kit::endEditing(*root, true);
        host.advance(1);
        for (auto id : observers)
            kit::NotificationCenter::defaultCenter().removeObserver(id);
    }

    kit::TestHost host { "iphone-8" };
    std::shared_ptr<kit::View> root = std::make_shared<kit::View>(Rect::make(0, 0, 375, 667));
    std::shared_ptr<TextField> field = std::make_shared<TextField>(Rect::make(20, 100, 300, 31));
    std::shared_ptr<TextField> other = std::make_shared<TextField>(Rect::make(20, 200, 300, 31));
    std::shared_ptr<FieldLog> log = std::make_shared<FieldLog>();
    std::vector<kit::NotificationCenter::ObserverId> observers;
    std::vector<std::string> keyboard;
    Rect keyboardEnd;
    int edits = 0;
    int returns = 0;
    test::Finger finger { host };
};

} // namespace

TEST_F(TextFieldTest, TypingBackspaceAndPasteReachTheDelegateWithRealRanges)
{
    // Inside the first field, which covers 20 to 320 across and 100 to 131 down.
    host.tap({ 100, 115 });
    ASSERT_TRUE(field->isEditing());
    host.type("a");
    host.type("b");
    host.type("\b");
    host.type("\b");
    host.type("\b"); // at position 0 of an empty field
    // A paste reaches the delegate as one change with the whole text, by the same route as typing.
    kit::Pasteboard::general().setString("one two");
    field->paste();
    // Selects "two" in "one two": position 4, length 3. What is typed next replaces it.
    field->setSelectedRange({ 4, 3 });
    host.type("/"); // refused whole
    // One letter of two bytes in UTF-8. The caret afterwards stands at 5 and not 6, so ranges
    // count it as one.
    host.type("\xC3\xA9");

    // A backspace is reported as the range it removes with an empty text. In the empty field that
    // range is { 0, 0 }: the delegate is still asked, but nothing changes and edits does not rise.
    const std::vector<FieldLog::Change> expected = {
        { { 0, 0 }, "a" },
        { { 1, 0 }, "b" },
        { { 1, 1 }, "" },
        { { 0, 1 }, "" },
        { { 0, 0 }, "" },
        { { 0, 0 }, "one two" },
        { { 4, 3 }, "/" },
        { { 4, 3 }, "\xC3\xA9" },
    };
    EXPECT_EQ(log->changes, expected);
    EXPECT_EQ(field->text(), "one \xC3\xA9");
    EXPECT_EQ(field->selectedRange(), (TextRange { 5, 0 }));
    // Changes made: a, b, two backspaces, the paste and the last letter.
    EXPECT_EQ(edits, 6);
}

TEST_F(TextFieldTest, ReturnAsksTheDelegateAndKeyboardComesAndGoes)
{
    EXPECT_TRUE(field->becomeFirstResponder());
    EXPECT_EQ(keyboard, std::vector<std::string> { kit::Keyboard::kWillShowNotification });
    // The first notification comes as soon as editing begins, the second only after the animation
    // has run its time.
    host.advance(kit::Keyboard::kAnimationDuration);
    EXPECT_EQ(keyboard.back(), kit::Keyboard::kDidShowNotification);
    // The keyboard is 216 points high and stands at the bottom of the 375 by 667 screen.
    EXPECT_EQ(keyboardEnd, Rect::make(0, 667 - 216, 375, 216));

    // Return goes to the delegate and to the exit event; no line break enters the text.
    host.type("\n");
    EXPECT_EQ(log->calls.back(), "shouldReturn");
    EXPECT_EQ(returns, 1);
    EXPECT_TRUE(field->text().empty());

    // Moving to another field keeps the keyboard up.
    keyboard.clear();
    // The first field ends its editing here, which adds shouldEnd and didEnd to its log. The
    // second has no delegate, so it adds nothing.
    EXPECT_TRUE(other->becomeFirstResponder());
    host.advance(1);
    EXPECT_TRUE(keyboard.empty());
    EXPECT_FALSE(field->isEditing());

    // Called on the root, this finds the editing field anywhere below it. With no field taking
    // over, the keyboard now hides.
    EXPECT_TRUE(kit::endEditing(*root, false));
    host.advance(1);
    EXPECT_EQ(keyboard,
        (std::vector<std::string> { kit::Keyboard::kWillHideNotification, kit::Keyboard::kDidHideNotification }));
    EXPECT_EQ(
        log->calls, (std::vector<std::string> { "shouldBegin", "didBegin", "shouldReturn", "shouldEnd", "didEnd" }));
}

TEST_F(TextFieldTest, DelegateMayRefuseBeginningAndEndingUnlessForced)
{
    log->allowBegin = false;
    EXPECT_FALSE(field->becomeFirstResponder());
    EXPECT_FALSE(field->isEditing());
    // A refused beginning must not bring up the keyboard either.
    EXPECT_TRUE(keyboard.empty());

    log->allowBegin = true;
    log->allowEnd = false;
    ASSERT_TRUE(field->becomeFirstResponder());
    // Without force the delegate's refusal stands and the field goes on editing; with force,
    // below, editing ends all the same and didEnd is still reported.
    EXPECT_FALSE(kit::endEditing(*root, false));
    EXPECT_TRUE(field->isEditing());
    EXPECT_TRUE(kit::endEditing(*root, true));
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(log->calls.back(), "didEnd");
}

TEST_F(TextFieldTest, InvisibleFieldStillTakesTyping)
{
    field->setAlpha(0);
    // The space gives the backspace something to remove once the typed letter is gone. Setting the
    // text leaves the caret behind it, so "x" goes after the space.
    field->setText(" ");
    ASSERT_TRUE(field->becomeFirstResponder());
    host.type("x");
    host.type("\b");
    host.type("\b"); // takes the leading space: a change at position 0
    EXPECT_EQ(log->changes.back(), (FieldLog::Change { { 0, 1 }, "" }));
    EXPECT_TRUE(field->text().empty());
}

TEST_F(TextFieldTest, ClearButtonEmptiesTheFieldWhenAllowed)
{
    field->setClearButtonMode(kit::TextFieldViewMode::whileEditing);
    field->setText("draft");
    EXPECT_TRUE(field->clearButtonRect().width() > 0);
    ASSERT_TRUE(field->becomeFirstResponder());
    const Rect button = field->clearButtonRect();
    // Taps are given in the host's coordinates, while the button's rect is in the field's own.
    const kit::Point tap = field->convertPointToView({ button.midX(), button.midY() }, nullptr);
    host.tap(tap);
    EXPECT_TRUE(field->text().empty());
    EXPECT_EQ(log->calls.back(), "shouldClear");
    // Only the clearing counts as an edit; setText() above sent no event.
    EXPECT_EQ(edits, 1);
    EXPECT_TRUE(field->isEditing());
}

TEST_F(TextFieldTest, ALongTextAndItsCaretKeepClearOfTheClearButton)
{
    // Rects are in points and the picture is in pixels, so every bound below is multiplied by
    // this.
    constexpr double kScale = 2;
    field->setClearButtonMode(kit::TextFieldViewMode::whileEditing);
    ASSERT_TRUE(field->becomeFirstResponder());
    host.type("a.rather.long.address.for.the.newsletter@example.com");
    const kit::Image picture = kit::Compositor::snapshot(*field, kScale);
    const auto png = picture.pngData();
    ASSERT_TRUE(png);
    // Kept ahead of the check, so the picture is there to look at even when the check fails.
    test::keepArtefact(*png, "textfield-long-text-beside-clear-button.png");
    // The 3 points left of the button, over its height, stay empty.
    const Rect button = field->clearButtonRect();
    int inked = 0;
    // Three points at scale 2 are six columns of pixels. The alpha threshold of 32 lets the
    // faintest traces pass.
    for (int y = static_cast<int>(button.minY() * kScale); y < static_cast<int>(button.maxY() * kScale); ++y)
        for (int x = static_cast<int>((button.minX() - 3) * kScale); x < static_cast<int>(button.minX() * kScale); ++x)
            inked += test::pixelAt(picture, x, y).alpha > 32;
    EXPECT_EQ(inked, 0);
}

TEST_F(TextFieldTest, SideViewsShowByTheirModesAndNarrowTheText)
{
    field->setBorderStyle(kit::TextBorderStyle::roundedRect);
    field->setLeftView(std::make_shared<kit::View>(Rect::make(0, 0, 24, 24)));
    field->setLeftViewMode(kit::TextFieldViewMode::always);
    field->setRightView(std::make_shared<kit::View>(Rect::make(0, 0, 30, 20)));
    field->setRightViewMode(kit::TextFieldViewMode::whileEditing);
    // The side views are placed and hidden during layout, so it has to run before their frames are
    // read, and again after editing starts.
    field->layoutIfNeeded();
    // Centred in the height of 31 points: (31 - 24) / 2 = 3.5.
    EXPECT_EQ(field->leftView()->frame(), Rect::make(0, 3.5, 24, 24));
    EXPECT_TRUE(field->rightView()->hidden());
    EXPECT_DOUBLE_EQ(field->textRect().minX(), 24);
    // While the right view is hidden the text stops at the border's inset of 7. Once it shows, the
    // text ends at 300 - 30 = 270, so the view takes the place of the inset and is not added to
    // it.
    EXPECT_DOUBLE_EQ(field->textRect().maxX(), 300 - 7);

    ASSERT_TRUE(field->becomeFirstResponder());
    field->layoutIfNeeded();
    EXPECT_FALSE(field->rightView()->hidden());
    EXPECT_DOUBLE_EQ(field->textRect().maxX(), 270);
}

TEST_F(TextFieldTest, ShrinkingFieldFitsALongTextDownToItsMinimumFontSize)
{
    struct Case {
        const char* name;
        const char* text;
        bool shrinks;
        double minimum;
        bool smaller; // than the field's own 17 points
        bool fits;
    };
    const Case cases[] = {
        { "short text keeps its size", "2.45 m", true, 0, false, true },
        { "long text shrinks to the width", "Kitchen wall left of the window, 2.45 m", true, 0, true, true },
        { "the minimum stops it", "Kitchen wall left of the window, above the sink, 2.45 m", true, 12, true, false },
        { "without shrinking it is cut", "Kitchen wall left of the window, 2.45 m", false, 0, false, false },
    };
    // Narrowed from 300 points so that the long texts no longer fit at the field's own size.
    field->setFrame(Rect::make(20, 100, 200, 31));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All three settings are given anew in each round, because one field serves every case and
        // would keep those of the last.
        field->setAdjustsFontSizeToFitWidth(c.shrinks);
        field->setMinimumFontSize(c.minimum);
        field->setText(c.text);
        const kit::Font shown = field->fittedFont();
        EXPECT_EQ(shown.pointSize() < 17, c.smaller) << shown.pointSize();
        EXPECT_GE(shown.pointSize(), c.minimum);
        // Where even the minimum is too wide, the size has to stop exactly there, neither above
        // nor below it.
        if (c.minimum > 0 && !c.fits) {
            EXPECT_EQ(shown.pointSize(), c.minimum);
        }
        // Measures the text in the fitted font, so the case is checked both ways: texts meant to
        // fit must fit, and the others must really be too wide.
        EXPECT_EQ(kit::TextLayout::sizeOfText(c.text, shown).width <= field->textRect().width(), c.fits);
    }
}

TEST_F(TextFieldTest, TheCaretOfAnEmptyCentredFieldStandsBeforeItsPlaceholder)
{
    field->setTextAlignment(kit::TextAlignment::center);
    field->setPlaceholder("Untitled");
    // Black keeps the placeholder's blue channel near zero, which sets it apart from the caret in
    // the pixel scan below.
    field->setPlaceholderColor(kit::Color::black());
    ASSERT_TRUE(field->becomeFirstResponder());
    const kit::Image picture = test::snapshot(*field);
    // The caret is the platform's blue; the placeholder is black ink on the clear field.
    int caretRight = -1;
    // Starts one past the last column, as caretRight starts at -1, one before the first. If either
    // keeps its start value, that mark was not found, and the assertions after the loop stop the
    // test there.
    int placeholderLeft = picture.pixelWidth();
    for (int y = 0; y < picture.pixelHeight(); ++y) {
        for (int x = 0; x < picture.pixelWidth(); ++x) {
            const test::Pixel pixel = test::pixelAt(picture, x, y);
            // Leaves out the clear background and the soft edges of the letters.
            if (pixel.alpha < 128)
                continue;
            // Strong blue with little red is taken as the caret and little blue as the
            // placeholder. Colours in between belong to neither and are passed over.
            if (pixel.blue > 200 && pixel.red < 80)
                caretRight = std::max(caretRight, x);
            else if (pixel.blue < 80)
                placeholderLeft = std::min(placeholderLeft, x);
        }
    }
    ASSERT_GE(caretRight, 0) << "the caret shows";
    ASSERT_LT(placeholderLeft, picture.pixelWidth()) << "the placeholder shows";
    // The caret's rightmost column must lie left of the placeholder's leftmost, so the two neither
    // overlap nor share a column.
    EXPECT_LT(caretRight, placeholderLeft);
}
