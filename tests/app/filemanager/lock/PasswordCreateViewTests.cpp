/*
 * Drives the password sheet through its keypad, pattern and button callbacks and checks what it
 * reports to its delegate, what the boxes show and which page is in view. The tests open a sheet
 * through the fixture, feed it input and advance the host's clock past slides, blinks and blocks
 * before they look again. Mode 0 sets a new password and reports its digest; mode 1 asks for the
 * current one and reports no password once it matches. Type 0 stands for digits and type 1 for a
 * pattern.
 */
#include "app/filemanager/lock/PasswordCreateView.h"
#include "app/filemanager/lock/PasswordDigest.h"
#include "tests/app/filemanager/lock/LockTestSupport.h"

namespace {

// Keeps the reports in order, so that a test can tell a missing report from a single or a repeated
// one.
class Panel final : public PasswordCreateViewDelegate {
public:
    void passwordSetTo(const std::optional<std::string>& password, int type) override
    {
        results.push_back({ password, type });
    }
    void createPasswordCanceled() override { }
    void passwordMatches() override { }

    struct Result {
        std::optional<std::string> password;
        int type = 0;
    };
    std::vector<Result> results;
};

// Each dot adds three characters, so these four dots give twelve. Two dots give "r7TbQ3", which
// the sheet refuses as too short.
const std::string kDigits = "r7TbQ3m9eLp8"; // dots 1, 2, 3, 6

class PasscodeSheet : public LockTest {
protected:
    void open(int mode, const std::string& stored = {}, int type = 0)
    {
        // A test may open several sheets in turn, and the earlier one leaves the root first. The
        // panel is shared by them, so its results carry over from sheet to sheet.
        if (sheet)
            sheet->removeFromSuperview();
        sheet = PasswordCreateView::create(kit::Rect::make(0, 0, 320, 568), panel, mode, stored, type);
        root->addSubview(sheet);
        host->runPostedWork();
    }
    void press(const std::string& keys)
    {
        // A '<' stands for the delete key and any other character for one key press. The calls go
        // straight to the sheet's keypad callbacks, without a touch.
        for (char key : keys) {
            if (key == '<')
                sheet->passwordKeypadDeleteLastInput(*sheet->passwordKeypad());
            else
                sheet->passwordKeypadValuePressed(*sheet->passwordKeypad(), std::string(1, key));
        }
        host->runPostedWork();
    }
    // The digits in the eight boxes, "." for an empty one.
    std::string boxes() const
    {
        std::string shown;
        // Boxes 1 to 4 hold the first entry and 5 to 8 the repeated one, so "12341235" is 1234
        // followed by 1235.
        for (int box = 1; box <= 8; ++box)
            shown += sheet->fieldValue(box).value_or(".");
        return shown;
    }
    // Calls the sheet as the pattern input does at the end of a stroke; nullopt stands for a
    // stroke that took no dots.
    void drawn(PasswordPattern& input, const std::optional<std::string>& pattern)
    {
        sheet->passwordPatternPatternSetTo(input, pattern);
        host->runPostedWork();
    }
    // A page is 320 points wide, so 0 is the first page and 320 the second.
    double pageOf(const kit::ScrollView& scroll) const { return scroll.contentOffset().x; }

    std::shared_ptr<Panel> panel = std::make_shared<Panel>();
    std::shared_ptr<PasswordCreateView> sheet;
};

} // namespace

TEST_F(PasscodeSheet, NewDigitsReportOnlyOnceTypedTwiceAlike)
{
    open(0);
    press("1234");
    EXPECT_TRUE(panel->results.empty());
    // The slide to the second entry moves with the clock, which has not been advanced yet.
    EXPECT_EQ(pageOf(sheet->passcodeScrollView()), 0);
    host->advance(1);
    EXPECT_EQ(pageOf(sheet->passcodeScrollView()), 320);
    press("123");
    EXPECT_TRUE(panel->results.empty());
    press("4");
    ASSERT_EQ(panel->results.size(), 1u);
    ASSERT_TRUE(panel->results[0].password);
    // The digest is salted, so it can't be compared with a fixed string; matches derives it again
    // from the typed digits.
    EXPECT_TRUE(PasswordDigest::matches(*panel->results[0].password, "1234"));
    EXPECT_EQ(panel->results[0].type, 0);
    // A key pressed after the report must not bring a second one.
    press("5");
    EXPECT_EQ(panel->results.size(), 1u);
}

TEST_F(PasscodeSheet, MismatchShowsTheMessageClearsAndSlidesBack)
{
    open(0);
    press("1234");
    host->advance(0.5);
    // Only the last digit differs. The message shows at once, the boxes still hold both entries
    // until the clock moves, and the first page is back after a further 0.15 and 0.6 seconds.
    press("1235");
    EXPECT_TRUE(panel->results.empty());
    EXPECT_EQ(sheet->passcodeMatchErrorLabel().alpha(), 1);
    press("9"); // a ninth digit is ignored
    EXPECT_EQ(boxes(), "12341235");
    host->advance(0.15);
    EXPECT_EQ(boxes(), "........");
    host->advance(0.6);
    EXPECT_EQ(pageOf(sheet->passcodeScrollView()), 0);
}

TEST_F(PasscodeSheet, BackspaceEmptiesTheLastBoxButNeverACompleteFirstEntry)
{
    struct Case {
        const char* keys;
        const char* boxes;
    };
    // Once four digits are in, the first entry is fixed and delete stops at the fifth box: in
    // "123456<<<" the first two deletes remove 6 and 5, and the third changes nothing.
    const Case cases[] = {
        { "12<", "1......." },
        { "1<<", "........" },
        { "1234<", "1234...." },
        { "12345<", "1234...." },
        { "123456<<<", "1234...." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        open(0);
        press(c.keys);
        EXPECT_EQ(boxes(), c.boxes);
    }
}

TEST_F(PasscodeSheet, WrongCurrentPasscodeKeepsTheMessageWhileTheBoxesEmpty)
{
    const std::string stored = PasswordDigest::make("2580");
    open(1, stored, 0);
    EXPECT_EQ(sheet->enterPasscodeLabel().text(), "Enter your passcode");
    press("1111");
    EXPECT_EQ(sheet->passcodeMatchErrorLabel().alpha(), 1);
    EXPECT_EQ(boxes(), "1111....");
    host->advance(0.25);
    EXPECT_EQ(boxes(), "........");
    EXPECT_EQ(sheet->passcodeMatchErrorLabel().alpha(), 1);
    EXPECT_TRUE(panel->results.empty());
    press("2580");
    // The wrong try reported nothing, so this single result belongs to the right passcode.
    ASSERT_EQ(panel->results.size(), 1u);
    EXPECT_FALSE(panel->results[0].password);
    EXPECT_EQ(panel->results[0].type, 0);
}

// The stored value may also be a bare MD5 digest, without a salt or an iteration count, and its
// passcode still opens the lock.
TEST_F(PasscodeSheet, LegacyPasscodeStillClears)
{
    open(1, "81dc9bdb52d04dc20036dbd8313ed055", 0); // the MD5 digest of "1234"
    press("1234");
    ASSERT_EQ(panel->results.size(), 1u);
    EXPECT_FALSE(panel->results[0].password);
}

TEST_F(PasscodeSheet, RepeatedWrongPasscodesBlockEntryForTheStoredPasscode)
{
    const std::string stored = PasswordDigest::make("2580");
    open(1, stored, 0);
    // The check comes before each try, so four failures leave entry open and the fifth blocks it.
    // The quarter second lets the boxes empty, so that the next four digits count as a new try.
    for (int attempt = 1; attempt <= 5; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_FALSE(sheet->attempts().blocked());
        press("1111");
        host->advance(0.25);
    }
    EXPECT_EQ(sheet->enterPasscodeLabel().text(), "Try again in 2 s");
    // Keys are dropped during a block, so even the right passcode leaves no digit in the boxes.
    press("2580");
    EXPECT_EQ(boxes(), "........");
    open(1, stored, 0); // a new sheet for the same folder is still blocked
    EXPECT_EQ(sheet->enterPasscodeLabel().text(), "Try again in 2 s");
    // With the 0.25 seconds that followed the fifth failure this makes 2.25, by which time the
    // block is over and the usual prompt is back.
    host->advance(2);
    EXPECT_EQ(sheet->enterPasscodeLabel().text(), "Enter your passcode");
    press("2580");
    ASSERT_EQ(panel->results.size(), 1u);
    EXPECT_EQ(sheet->attempts().failures(), 0);
}

TEST_F(PasscodeSheet, PatternsAreCheckedForLengthAndAgreement)
{
    open(0);
    auto& first = *sheet->passwordPattern1();
    auto& second = *sheet->passwordPattern2();
    // For a new password, no dots and two dots are both too short, and neither moves on to the
    // second page.
    drawn(first, std::nullopt);
    EXPECT_EQ(sheet->patternToShortErrorLabel().alpha(), 1);
    drawn(first, "r7TbQ3");
    EXPECT_EQ(sheet->patternToShortErrorLabel().alpha(), 1);
    host->advance(0.5);
    EXPECT_EQ(pageOf(sheet->patternScrollView()), 0);

    drawn(first, kDigits);
    host->advance(1);
    EXPECT_EQ(pageOf(sheet->patternScrollView()), 320);
    // Three of the four dots are long enough, so the message is the one for a mismatch and not the
    // one for length.
    drawn(second, "r7TbQ3m9e");
    EXPECT_TRUE(panel->results.empty());
    EXPECT_EQ(sheet->patternMatchErrorLabel().alpha(), 1);
    EXPECT_EQ(sheet->patternToShortErrorLabel().alpha(), 0);
    // A mismatch leads back to the first page, where the pattern has to be drawn again from the
    // start.
    host->advance(1.5);
    EXPECT_EQ(pageOf(sheet->patternScrollView()), 0);

    drawn(first, kDigits);
    host->advance(0.5);
    drawn(second, kDigits);
    ASSERT_EQ(panel->results.size(), 1u);
    ASSERT_TRUE(panel->results[0].password);
    EXPECT_TRUE(PasswordDigest::matches(*panel->results[0].password, kDigits));
    EXPECT_EQ(panel->results[0].type, 1);
}

TEST_F(PasscodeSheet, CurrentPatternClearsAndAShortOneIsJustWrong)
{
    open(1, PasswordDigest::make(kDigits), 1);
    // One dot would be too short for a new pattern. Against a stored one only the match counts, so
    // it is a wrong try and adds a failure.
    drawn(*sheet->passwordPattern1(), "r7T");
    EXPECT_EQ(sheet->patternToShortErrorLabel().alpha(), 0);
    EXPECT_EQ(sheet->patternMatchErrorLabel().alpha(), 1);
    EXPECT_EQ(sheet->attempts().failures(), 1);
    host->advance(0.5);
    drawn(*sheet->passwordPattern1(), kDigits);
    ASSERT_EQ(panel->results.size(), 1u);
    EXPECT_FALSE(panel->results[0].password);
    EXPECT_EQ(panel->results[0].type, 1);
}

TEST_F(PasscodeSheet, SwitchingKindsClearsTheOtherKind)
{
    open(0);
    press("12");
    sheet->dotButtonAction();
    host->advance(0.5);
    EXPECT_EQ(pageOf(sheet->mainScrollView()), 320);
    EXPECT_EQ(sheet->keypadButton().alpha(), 1);
    EXPECT_EQ(sheet->dotButton().alpha(), 0);
    // The keypad slides down by 216 points, from 297 (568 - 55 - 216) to 513 (568 - 55).
    EXPECT_EQ(sheet->passwordKeypad()->frame().origin.y, 568 - 55);
    EXPECT_EQ(boxes(), "........");

    // Raises the length message, so that switching back has something to hide.
    drawn(*sheet->passwordPattern1(), "r7T");
    EXPECT_EQ(sheet->patternToShortErrorLabel().alpha(), 1);
    sheet->keypadButtonAction();
    host->advance(0.5);
    EXPECT_EQ(pageOf(sheet->mainScrollView()), 0);
    EXPECT_EQ(sheet->patternToShortErrorLabel().alpha(), 0);
    EXPECT_EQ(sheet->passwordKeypad()->frame().origin.y, 568 - 55 - 216);
    EXPECT_EQ(sheet->keypadButton().alpha(), 0);
    EXPECT_EQ(sheet->dotButton().alpha(), 1);
}

TEST_F(PasscodeSheet, ClearingHidesBothSwitchesAndOpensTheStoredKind)
{
    struct Case {
        int type;
        double page;
        double keypadTop;
    };
    // Both cases store the same digest, so it is the type argument alone that picks the page and
    // the keypad's place.
    const Case cases[] = { { 0, 0, 568 - 55 - 216 }, { 1, 320, 568 - 55 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        open(1, PasswordDigest::make("2580"), c.type);
        EXPECT_TRUE(sheet->keypadButton().hidden());
        EXPECT_TRUE(sheet->dotButton().hidden());
        EXPECT_EQ(pageOf(sheet->mainScrollView()), c.page);
        EXPECT_EQ(sheet->passwordKeypad()->frame().origin.y, c.keypadTop);
    }
}

TEST_F(PasscodeSheet, PagesWithDigitsADrawnPatternAndTheRedBlink)
{
    // This makes a new host and root for theme 3, so it has to come before the sheet is opened.
    start("iphone-se", 3);
    open(0);
    press("12");
    host->advance(0.5);
    keepScreenshot("passcode-sheet-digits.png");

    sheet->dotButtonAction();
    host->advance(1);
    // Dots 1, 5, 9, then 6, drawn by a finger.
    const kit::Point origin = sheet->passwordPattern1()->convertPointToView({ 0, 0 }, nullptr);
    // Touches are given in window coordinates, so points of the input are shifted by its place in
    // the window.
    const auto at = [&](double x, double y) { return kit::Point { origin.x + x, origin.y + y }; };
    host->touch({ { 1, kit::TouchPhase::began, at(58, 58) } });
    // The last point is about 51 points from the centre of dot 6, too far to take another dot, so
    // the picture shows the line that follows the finger.
    for (const auto& point : { at(110, 110), at(160, 160), at(210, 210), at(262, 262), at(262, 160), at(230, 120) }) {
        host->advance(1.0 / 60);
        host->touch({ { 1, kit::TouchPhase::moved, point } });
    }
    host->advance(0.5); // the taken dots light up
    keepScreenshot("passcode-sheet-pattern-drawing.png");
    host->touch({ { 1, kit::TouchPhase::ended, at(230, 120) } });
    host->advance(1);
    ASSERT_EQ(pageOf(sheet->patternScrollView()), 320) << "the pattern was long enough";

    // A different second pattern blinks red.
    const kit::Point second = sheet->passwordPattern2()->convertPointToView({ 0, 0 }, nullptr);
    // This stroke runs along the bottom row, through dots 7, 8 and 9.
    host->touch({ { 1, kit::TouchPhase::began, { second.x + 58, second.y + 262 } } });
    for (double x : { 110.0, 160.0, 210.0, 262.0 }) {
        host->advance(1.0 / 60);
        host->touch({ { 1, kit::TouchPhase::moved, { second.x + x, second.y + 262 } } });
    }
    host->advance(0.5);
    host->touch({ { 1, kit::TouchPhase::ended, { second.x + 262, second.y + 262 } } });
    host->advance(0.15);
    // The sheet's dots count from 0, so this is dot 7, where the stroke began, seen in the middle
    // of the blink.
    EXPECT_TRUE(sheet->passwordPattern2()->dot(6)->showRed());
    keepScreenshot("passcode-sheet-pattern-wrong.png");
    EXPECT_EQ(sheet->patternMatchErrorLabel().alpha(), 1);
}
