/*
 * Tests a password screen that checks the text while it is typed, tells its owner when it matches
 * and slows down repeated failures. The fixture opens a screen on a stored digest, types through
 * the host and waits until the check has answered before anything is compared. Failure counts and
 * the retry time live in the user defaults, which is how a later screen takes them over from an
 * earlier one. Time is moved by the host, so the blocks run out without real waiting.
 */
#include "app/filemanager/lock/FMPassword.h"
#include "app/filemanager/lock/PasswordDigest.h"
#include "kit/devices/Analytics.h"
#include "kit/foundation/Md5.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/KeyboardKeys.h"
#include "tests/app/filemanager/lock/LockTestSupport.h"
#include "tests/support/Stage.h"

namespace {

// Counts calls instead of setting a flag, so that a second report of the same unlock would show.
class Owner final : public FMPasswordDelegate {
public:
    void fmPasswordValidated() override { ++validations; }
    int validations = 0;
};

class UnlockScreen : public LockTest {
protected:
    // A second call replaces the screen but keeps the owner and the stored defaults, which stands
    // for a new activation of the app. Validations therefore add up across screens.
    void open(const std::string& stored)
    {
        if (screen)
            screen->removeFromSuperview();
        screen = FMPassword::create(root->bounds(), stored, owner);
        root->addSubview(screen);
        host->runPostedWork();
    }
    // Types keys (each checked as it lands) and waits for every check to answer.
    void type(const std::string& keys)
    {
        host->type(keys);
        EXPECT_TRUE(test::waitFor([this] { return !screen->isChecking(); }));
        host->runPostedWork();
    }
    // A whole guess confirmed with Return.
    void guess(const std::string& text)
    {
        // The text is placed in one go, so Return is the only key typed. The alert a wrong guess
        // brings up is closed here, leaving the screen ready for the next guess.
        screen->passwordField()->setText(text);
        type("\n");
        if (auto alert = test::shownAlert())
            alert->dismissWithClickedButtonIndex(0, false);
        host->runPostedWork();
    }
    // Adds up the truth of the comparison, one for a matching hit and zero for another.
    int unlockEvents() const
    {
        int count = 0;
        for (const auto& hit : kit::analytics().recordedHits())
            count += hit.category == "fileManager" && hit.action == "unlockedPassword" && hit.label == "password";
        return count;
    }
    std::string heading() const { return screen->passwordLabel()->text(); }

    std::shared_ptr<Owner> owner = std::make_shared<Owner>();
    std::shared_ptr<FMPassword> screen;
};

} // namespace

// The match is found while typing, with no Return needed, and the two-byte "ü" must go through
// keyboard and digest unharmed. Return after the unlock must not report or log it a second time.
TEST_F(UnlockScreen, RightTextUnlocksOnItsLastKeystrokeOnce)
{
    kit::analytics().clearRecordedHits();
    open(PasswordDigest::make("Tür7"));
    EXPECT_TRUE(screen->passwordField()->isFirstResponder());
    type("Tür");
    EXPECT_EQ(owner->validations, 0);
    type("7");
    EXPECT_EQ(owner->validations, 1);
    EXPECT_EQ(unlockEvents(), 1);
    type("\n");
    EXPECT_EQ(owner->validations, 1);
    EXPECT_EQ(unlockEvents(), 1);
    EXPECT_EQ(test::shownAlert(), nullptr);
}

TEST_F(UnlockScreen, WrongReturnAlertsAndEmptiesWhileClearButtonOnlyEmpties)
{
    open(PasswordDigest::make("right"));
    type("wrong\n");
    auto alert = test::shownAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Incorrect password");
    EXPECT_EQ(alert->message(), "");
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
    EXPECT_EQ(screen->passwordField()->text(), "");
    EXPECT_TRUE(screen->passwordField()->isFirstResponder());
    alert->dismissWithClickedButtonIndex(0, false);
    host->runPostedWork();

    // The field holds the right password when it is cleared. Clearing must neither unlock nor
    // raise the alert that a wrong Return does.
    screen->passwordField()->setText("right");
    screen->clearPasswordFieldButtonAction();
    EXPECT_TRUE(test::waitFor([this] { return !screen->isChecking(); }));
    host->runPostedWork();
    EXPECT_EQ(screen->passwordField()->text(), "");
    EXPECT_EQ(owner->validations, 0);
    EXPECT_EQ(test::shownAlert(), nullptr);
}

TEST_F(UnlockScreen, LegacyDigestIsStoredAgainInTheNewFormAndStillUnlocks)
{
    auto defaults = kit::UserDefaults::standard();
    defaults->setString("appPassword", kit::md5Hex("old one"));
    // The screen is given the old digest as text, yet on success it writes the new form under the
    // same defaults key.
    open(*defaults->stringForKey("appPassword"));
    type("old one");
    ASSERT_EQ(owner->validations, 1);
    const auto upgraded = kit::UserDefaults::standard()->stringForKey("appPassword");
    ASSERT_TRUE(upgraded);
    EXPECT_FALSE(PasswordDigest::isLegacy(*upgraded));
    EXPECT_TRUE(PasswordDigest::matches(*upgraded, "old one"));
    // Written to the file, not only to memory.
    kit::UserDefaults reread(kit::UserDefaults::standard()->path());
    // A separate object reads the same path, so it can only see what has reached the file.
    EXPECT_EQ(reread.stringForKey("appPassword"), upgraded);

    // The new digest has to open a fresh screen as well; the shared owner's count goes from 1 to
    // 2.
    open(*upgraded);
    type("old one");
    EXPECT_EQ(owner->validations, 2);
}

TEST_F(UnlockScreen, FailuresFromTheFifthOnBlockEntryForLongerEachTime)
{
    open(PasswordDigest::make("right"));
    struct Step {
        int failures;
        double block;
        const char* heading;
    };
    // The block starts at 2 s with the fifth failure and doubles with the next two: 2, 4, 8.
    const Step steps[] = {
        { 4, 0, "Enter Password" },
        { 5, 2, "Try again in 2 s" },
        { 6, 4, "Try again in 4 s" },
        { 7, 8, "Try again in 8 s" },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.failures);
        // Four guesses are needed for the first step and one for each later step. Keys refused
        // during a block must not count as failures, or the next step would find its number
        // reached without a new block.
        while (screen->attempts().failures() < step.failures)
            guess("wrong");
        EXPECT_EQ(screen->attempts().failures(), step.failures);
        EXPECT_EQ(heading(), step.heading);
        if (step.block == 0)
            continue;
        // Refused while blocked: no text, no check, no alert.
        type("right\n");
        EXPECT_EQ(screen->passwordField()->text(), "");
        EXPECT_EQ(owner->validations, 0);
        EXPECT_EQ(test::shownAlert(), nullptr);
        // Stops one second before the end: for the 4 s block that is 3 s, and the heading must
        // have counted down to 1 s.
        host->advance(step.block - 1);
        EXPECT_EQ(heading(), "Try again in 1 s");
        EXPECT_TRUE(screen->attempts().blocked());
        host->advance(1);
        EXPECT_EQ(heading(), "Enter Password");
        EXPECT_FALSE(screen->attempts().blocked());
    }
}

TEST_F(UnlockScreen, BlockSurvivesARestartAndASuccessClearsIt)
{
    const std::string stored = PasswordDigest::make("right");
    open(stored);
    for (int i = 0; i < 5; ++i)
        guess("wrong");
    ASSERT_TRUE(screen->attempts().blocked());
    host->advance(0.5);

    open(stored); // the next activation makes a new screen
    EXPECT_EQ(screen->attempts().failures(), 5);
    // Half a second has passed, so 1.5 s remain; the heading rounds up to 2. The further 1.5 s
    // below then end the block, which shows that the new screen did not start it afresh.
    EXPECT_EQ(heading(), "Try again in 2 s");
    type("right");
    EXPECT_EQ(owner->validations, 0);
    host->advance(1.5);
    type("right");
    EXPECT_EQ(owner->validations, 1);
    auto defaults = kit::UserDefaults::standard();
    EXPECT_FALSE(defaults->hasKey("appPasswordFailures"));
    EXPECT_FALSE(defaults->hasKey("appPasswordRetryDate"));
}

// A text that was checked and found wrong counts as one failure when deleting begins, however many
// characters go. Typing "x" starts a new run, so the next delete counts again, and clearing the
// field after "abc" brings the total to 3.
TEST_F(UnlockScreen, AbandonedCheckedGuessesCountOncePerRunOfTyping)
{
    open(PasswordDigest::make("right"));
    struct Step {
        const char* keys;
        int failures;
    };
    const Step steps[] = {
        { "wrong", 0 },
        { "\b", 1 }, // the checked "wrong" given up
        { "\b\b", 1 }, // still the same run of deleting
        { "x", 1 },
        { "\b", 2 },
        { "abc", 2 },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.keys);
        type(step.keys);
        EXPECT_EQ(screen->attempts().failures(), step.failures);
    }
    screen->clearPasswordFieldButtonAction();
    EXPECT_EQ(screen->attempts().failures(), 3);
    EXPECT_EQ(kit::UserDefaults::standard()->integerForKey("appPasswordFailures"), 3);
}

TEST_F(UnlockScreen, ScreensInLightAndDarkThemes)
{
    for (int theme : { 0, 3 }) {
        SCOPED_TRACE(theme);
        // Starts again with the new theme for each pass; open() then builds the screen in that
        // host.
        start("iphone-se", theme);
        open(PasswordDigest::make("right"));
        type("abc");
        keepScreenshot("unlock-iphone-se-theme" + std::to_string(theme) + ".png");
        const auto field = screen->passwordField()->frame();
        EXPECT_EQ(field.origin.y, 130 + 30 + 40);
        EXPECT_EQ(field.size.width, 260);
    }
}

TEST_F(UnlockScreen, TheOnScreenKeysTypeThePassword)
{
    open(PasswordDigest::make("Key 7"));
    // Lets the keyboard finish sliding in, so that its keys are in place when they are tapped.
    host->advance(kit::Keyboard::kAnimationDuration + 0.05);
    for (const char* key : { kit::KeyboardKeys::kShiftLabel, "K", "e", "y", kit::KeyboardKeys::kSpaceLabel,
             kit::KeyboardKeys::kNumbersLabel }) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(host->tapKey(key));
    }
    EXPECT_TRUE(test::waitFor([this] { return !screen->isChecking(); }));
    host->runPostedWork();
    // Shift was tapped once, so "Key " also shows that it applied to the K alone. The number keys
    // are already up at this point, ready for the last character.
    EXPECT_EQ(screen->passwordField()->text(), "Key ");
    EXPECT_EQ(owner->validations, 0);
    keepScreenshot("unlock-typing-on-the-screen-keyboard.png");
    // Tapped apart from the others, so the unlock can be tied to this last key.
    ASSERT_TRUE(host->tapKey("7"));
    EXPECT_TRUE(test::waitFor([this] { return !screen->isChecking(); }));
    host->runPostedWork();
    EXPECT_EQ(owner->validations, 1);
}
