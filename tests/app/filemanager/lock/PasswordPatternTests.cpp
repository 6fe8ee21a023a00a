/*
 * Sends scripted finger strokes to the pattern input and checks the codes it reports, the lines it
 * leaves and how it clears. A stroke that begins on a dot takes the further dots it reaches, and
 * lifting the finger reports their codes joined together. A stroke that took none reports an
 * absent pattern, while a cancelled one makes no report at all. After a report the lines stay
 * until patternIsWrong is called, so the tests call it before the next stroke.
 */
#include "app/filemanager/lock/PasswordPattern.h"
#include "tests/app/filemanager/lock/LockTestSupport.h"

namespace {

using Phase = kit::TouchPhase;

// Turns an absent pattern into "nil", so that the outcome of a whole script can be compared with
// one list of strings.
class Recorder final : public PasswordPatternDelegate {
public:
    void passwordPatternPatternSetTo(PasswordPattern&, const std::optional<std::string>& pattern) override
    {
        reports.push_back(pattern.value_or("nil"));
    }
    std::vector<std::string> reports;
};

// One change of one finger, at a point of the pattern input.
struct Step {
    int finger;
    Phase phase;
    kit::Point at;
};

constexpr double kOrigin = 100; // the input's top in the window

class PatternInput : public LockTest {
protected:
    void SetUp() override
    {
        // The base class makes the host and the root view, so it has to run before the input is
        // added.
        LockTest::SetUp();
        input = std::make_shared<PasswordPattern>(kit::Rect::make(0, kOrigin, 320, 320), recorder, 0);
        root->addSubview(input);
        host->runPostedWork();
    }
    void run(const std::vector<Step>& script)
    {
        // Time moves on by a sixtieth of a second before each step, as between frames. The input's
        // top is added because touches are given in window coordinates.
        for (const auto& step : script) {
            host->advance(1.0 / 60);
            host->touch({ { step.finger, step.phase, { step.at.x, step.at.y + kOrigin } } });
        }
    }

    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<PasswordPattern> input;
};

// Dot centres of the 3 x 3 grid, numbered 1 to 9 row by row.
kit::Point dot(int number)
{
    // Centres lie 102 points apart, starting at 58. Dot 6 has column (6 - 1) % 3 = 2 and row (6 -
    // 1) / 3 = 1, which gives (262, 160). The input's own dot() counts from 0 instead.
    return { 58.0 + 102 * ((number - 1) % 3), 58.0 + 102 * ((number - 1) / 3) };
}

} // namespace

TEST_F(PatternInput, StrokesReportTheCodesOfTheDotsTheyTook)
{
    // Midway between dots 1, 2, 4 and 5, about 72 points from each centre and so out of their
    // reach.
    const kit::Point between { 109, 109 };
    struct Case {
        const char* name;
        std::vector<Step> script;
        std::vector<std::string> reports;
        std::size_t lines;
    };
    // There is one line fewer than dots taken: the path 1, 2, 5, 2, 3 takes dot 2 once, so four
    // dots give three lines. A dot is taken at 39 points from its centre but not at 41. A stroke
    // that starts between dots stays empty even when it crosses dots 5 and 9 later.
    const Case cases[] = {
        { "dots 1-2-3",
            { { 1, Phase::began, dot(1) }, { 1, Phase::moved, { 110, 58 } }, { 1, Phase::moved, dot(2) },
                { 1, Phase::moved, { 210, 58 } }, { 1, Phase::moved, dot(3) }, { 1, Phase::ended, dot(3) } },
            { "r7TbQ3m9e" }, 2 },
        { "a taken dot crossed again",
            { { 1, Phase::began, dot(1) }, { 1, Phase::moved, dot(2) }, { 1, Phase::moved, dot(5) },
                { 1, Phase::moved, dot(2) }, { 1, Phase::moved, dot(3) }, { 1, Phase::ended, dot(3) } },
            { "r7TbQ3h2Wm9e" }, 3 },
        { "a start between dots",
            { { 1, Phase::began, between }, { 1, Phase::moved, dot(5) }, { 1, Phase::moved, dot(9) },
                { 1, Phase::ended, dot(9) } },
            { "nil" }, 0 },
        { "39 points from a centre", { { 1, Phase::began, { 58 + 39, 58 } }, { 1, Phase::ended, { 58 + 39, 58 } } },
            { "r7T" }, 0 },
        { "41 points from a centre",
            { { 1, Phase::began, { 58 + 41, 58 } }, { 1, Phase::moved, { 58 + 41, 60 } },
                { 1, Phase::ended, { 58 + 41, 60 } } },
            { "nil" }, 0 },
        { "a second finger ignored",
            { { 1, Phase::began, dot(4) }, { 2, Phase::began, dot(9) }, { 2, Phase::moved, dot(8) },
                { 1, Phase::moved, dot(7) }, { 2, Phase::ended, dot(8) }, { 1, Phase::ended, dot(7) } },
            { "Zk43vN" }, 1 },
        { "a cancelled stroke, then the next",
            { { 1, Phase::began, dot(1) }, { 1, Phase::moved, dot(2) }, { 1, Phase::cancelled, dot(2) },
                { 1, Phase::began, dot(3) }, { 1, Phase::moved, dot(6) }, { 1, Phase::ended, dot(6) } },
            { "m9eLp8" }, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->reports.clear();
        run(c.script);
        EXPECT_EQ(recorder->reports, c.reports);
        EXPECT_EQ(input->lines().size(), c.lines);
        EXPECT_EQ(input->lineImage().bounds().size.width, 0) << "the rubber band is gone once the finger lifts";
        // Clears the input for the next case; a second is enough for the blink to end and the dots
        // to be let go.
        input->patternIsWrong(true);
        host->advance(1);
        EXPECT_TRUE(input->lines().empty());
        for (int i = 0; i < 9; ++i)
            EXPECT_FALSE(input->dot(i)->selected());
    }
}

TEST_F(PatternInput, CancelledStrokeClearsDotsLinesAndRubberBand)
{
    // Dots 1 and 5 are taken, with one line between them. The last point is about 51 points from
    // dot 8, the nearest centre, so the rubber band still hangs from dot 5 to the finger.
    run({ { 1, Phase::began, dot(1) }, { 1, Phase::moved, dot(5) }, { 1, Phase::moved, { 200, 230 } } });
    EXPECT_TRUE(input->dot(0)->selected());
    EXPECT_EQ(input->lines().size(), 1u);
    EXPECT_GT(input->lineImage().bounds().size.width, 0);
    run({ { 1, Phase::cancelled, { 200, 230 } } });
    EXPECT_TRUE(recorder->reports.empty());
    EXPECT_TRUE(input->lines().empty());
    EXPECT_EQ(input->lineImage().bounds().size.width, 0);
    for (int i = 0; i < 9; ++i)
        EXPECT_FALSE(input->dot(i)->selected());
}

TEST_F(PatternInput, WrongPatternBlinksRedBeforeTheDotsAndLinesGo)
{
    run({ { 1, Phase::began, dot(1) }, { 1, Phase::moved, dot(2) }, { 1, Phase::ended, dot(2) } });
    // Gives the taken dots time to light up fully, so that the change from green to red can be
    // seen.
    host->advance(0.5);
    const auto& first = *input->dot(0);
    EXPECT_EQ(first.greenLightImage().alpha(), 1);
    // Taken before lines() is emptied, so that the same line can be checked during the blink and
    // after it.
    auto line = input->lines().front();
    input->patternIsWrong(true);
    EXPECT_TRUE(first.showRed());
    EXPECT_EQ(first.redLightImage().alpha(), 1);
    EXPECT_EQ(first.greenLightImage().alpha(), 0);
    host->advance(0.15);
    EXPECT_EQ(line->superview(), input.get()) << "the red line stays while it blinks";
    host->advance(1);
    EXPECT_EQ(line->superview(), nullptr);
    EXPECT_FALSE(first.showRed());
    EXPECT_EQ(first.redLightImage().alpha(), 0);
    // The blink must leave no transform behind on the dot's lock image.
    EXPECT_TRUE(first.lockImage().transform() == kit::AffineTransform::identity());
}
