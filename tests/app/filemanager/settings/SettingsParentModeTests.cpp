/*
 * Checks the cover that locks the settings in parent mode and the swipes that take it away. Each
 * test opens the screen on a stage whose defaults have parent mode on and whose challenges are
 * drawn from a fixed seed. Answers are made by reading the current challenge from the screen and
 * swiping over it, correctly or with one thing wrong. The outcome is read from the progress text,
 * the stored setting, the switch and the owner's announcements.
 */
#include "app/filemanager/settings/FMSettings.h"
#include "kit/foundation/UserDefaults.h"
#include "tests/app/filemanager/settings/SettingsStage.h"

#include <gtest/gtest.h>

using test::SettingsStage;

namespace {

// Here "right" means the correct answer, not a direction. The others each change one part of it,
// the direction or the number of fingers.
enum class Answer { right, wrongDirection, oneFinger, fourFingers };

// The y axis points down, so a swipe up has a negative y. Down is the default case.
kit::Point offsetFor(unsigned direction)
{
    switch (direction) {
    case kit::kSwipeDirectionRight:
        return { 150, 0 };
    case kit::kSwipeDirectionLeft:
        return { -150, 0 };
    case kit::kSwipeDirectionUp:
        return { 0, -150 };
    default:
        return { 0, 150 };
    }
}

// Stays on the same axis, so the wrong answer is still a clear swipe and differs from the right
// one in direction alone.
unsigned opposite(unsigned direction)
{
    switch (direction) {
    case kit::kSwipeDirectionRight:
        return kit::kSwipeDirectionLeft;
    case kit::kSwipeDirectionLeft:
        return kit::kSwipeDirectionRight;
    case kit::kSwipeDirectionUp:
        return kit::kSwipeDirectionDown;
    default:
        return kit::kSwipeDirectionUp;
    }
}

// Swipes over the cover as the challenge asks, or wrongly.
void answer(SettingsStage& stage, const FMSettings& screen, Answer kind)
{
    // The challenge is read anew for each answer, so a second swipe follows what the screen asks
    // by then.
    unsigned direction = screen.challengeDirection();
    int fingers = screen.challengeFingers();
    if (kind == Answer::wrongDirection)
        direction = opposite(direction);
    if (kind == Answer::oneFinger)
        fingers = 1;
    if (kind == Answer::fourFingers)
        fingers = 4;
    // For a swipe up the finger goes from (120, 330) to (120, 180).
    const kit::Point from { 120, 330 };
    const auto by = offsetFor(direction);
    stage.host->swipe(from, { from.x + by.x, from.y + by.y }, fingers);
    // Work posted by the swipe has to run before the progress is checked or the next challenge is
    // read.
    stage.host->runPostedWork();
}

// Builds the text apart from the screen's own code. Left with 3 fingers gives "Swipe LEFT with
// THREE fingers". Any count but 2 reads as THREE, so the caller checks the range itself.
std::string expectedInstruction(unsigned direction, int fingers)
{
    const char* word = direction == kit::kSwipeDirectionUp ? "UP"
        : direction == kit::kSwipeDirectionRight           ? "RIGHT"
        : direction == kit::kSwipeDirectionDown            ? "DOWN"
                                                           : "LEFT";
    return std::string("Swipe ") + word + " with " + (fingers == 2 ? "TWO" : "THREE") + " fingers";
}

// The setting and the seed are put in place after the base stage is built and before a test calls
// open(), when the cover is made.
struct ParentModeStage : SettingsStage {
    ParentModeStage()
        : SettingsStage("iphone-8")
    {
        kit::UserDefaults::standard()->setBool("parentMode", true);
        // A fixed seed makes the drawn challenges the same on each run.
        FMSettings::seedChallengeForTesting(83);
    }
};

} // namespace

TEST(FMSettingsParentMode, TheAnswersDecideTheUnlock)
{
    struct Case {
        const char* name;
        std::vector<Answer> answers;
        bool unlocked;
        const char* progress;
    };
    // Two right answers in a row are needed. In "right, wrong, right" the progress goes to 2/2,
    // the mistake sends it back to the start, and the last swipe brings it to 2/2 again. Were the
    // mistake merely ignored, that last swipe would unlock.
    const Case cases[] = {
        { "two right swipes", { Answer::right, Answer::right }, true, nullptr },
        { "right, wrong, right", { Answer::right, Answer::wrongDirection, Answer::right }, false, "2/2" },
        { "one finger", { Answer::oneFinger }, false, "Incorrect action, please try again" },
        { "four fingers", { Answer::right, Answer::fourFingers }, false, "Incorrect action, please try again" },
        { "one right swipe", { Answer::right }, false, "2/2" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParentModeStage stage;
        auto& screen = stage.open();
        ASSERT_TRUE(screen.parentModeCover());
        EXPECT_EQ(screen.parentModeProgress()->text(), "1/2");
        EXPECT_TRUE(screen.parentModeRow().switchButton()->isOn());
        for (const auto kind : c.answers)
            answer(stage, screen, kind);
        // While locked, the setting must still be on and the owner must have heard nothing.
        if (!c.unlocked) {
            EXPECT_EQ(screen.parentModeProgress()->text(), c.progress);
            EXPECT_TRUE(kit::UserDefaults::standard()->boolForKey("parentMode"));
            EXPECT_TRUE(stage.owner->announced.empty());
            continue;
        }
        EXPECT_FALSE(kit::UserDefaults::standard()->boolForKey("parentMode"));
        EXPECT_FALSE(screen.parentModeRow().switchButton()->isOn());
        EXPECT_EQ(stage.owner->announced, std::vector<std::string> { "parentMode" });
        // The cover is still there right after the unlock because it fades out, and the extra
        // swipe depends on that.
        ASSERT_TRUE(screen.parentModeCover());
        // A swipe during the fade changes nothing.
        answer(stage, screen, Answer::right);
        // Still a single entry: the extra swipe must not announce the unlock twice.
        EXPECT_EQ(stage.owner->announced, std::vector<std::string> { "parentMode" });
        stage.host->advance(0.31);
        EXPECT_FALSE(screen.parentModeCover());
    }
}

TEST(FMSettingsParentMode, TheInstructionNamesEachDrawnGesture)
{
    ParentModeStage stage;
    auto& screen = stage.open();
    stage.keepScreenshot("settings-parent-mode-cover.png");
    // Holds distinct pairs of direction and finger count, at most 4 times 2, which is 8.
    std::set<std::pair<unsigned, int>> drawn;
    for (int i = 0; i < 24; ++i) {
        // Compared before the next draw, so the challenge made by open() is covered too.
        EXPECT_EQ(screen.parentModeInstruction()->text(),
            expectedInstruction(screen.challengeDirection(), screen.challengeFingers()));
        EXPECT_TRUE(screen.challengeFingers() == 2 || screen.challengeFingers() == 3);
        drawn.emplace(screen.challengeDirection(), screen.challengeFingers());
        screen.generateUnlockParentModeSection();
    }
    // Five different pairs cannot come from one finger count, which gives 4 at most, nor from two
    // directions. So both counts and at least three directions were drawn.
    EXPECT_GT(drawn.size(), 4u);
}

TEST(FMSettingsParentMode, NoCoverWithParentModeOff)
{
    ParentModeStage stage;
    // Undoes what the stage's constructor stored, and has to come before open() for the screen to
    // be built without a cover.
    kit::UserDefaults::standard()->setBool("parentMode", false);
    auto& screen = stage.open();
    EXPECT_FALSE(screen.parentModeCover());
}
