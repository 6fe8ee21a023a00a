/*
 * Follows a progress ring on a test host as it walks to its target step by step. The fixture shows
 * a ring with a red track and a blue arc. The tests set a target, advance the clock and look at
 * the displayed value, the pending timer or the drawn pixels. The ring keeps its state between
 * table rows, so a row starts where the one before it ended.
 */
#include "app/foundation/CircleProgressView.h"
#include "kit/foundation/RunLoop.h"
#include "kit/host/TestHost.h"
#include "tests/kit/ui/Pixels.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

class CircleProgressViewTest : public testing::Test {
protected:
    CircleProgressViewTest()
    {
        host.show(root);
        root->addSubview(ring);
    }

    // Covers the main run loop as a whole, so a timer from any source counts.
    static bool timerPending() { return kit::RunLoop::main().nextFireTime().has_value(); }

    // Members are built in this order and destroyed in reverse, so the host is there before the
    // views are made.
    kit::TestHost host { "iphone-8" };
    std::shared_ptr<kit::View> root = std::make_shared<kit::View>();
    std::shared_ptr<CircleProgressView> ring = std::make_shared<CircleProgressView>(
        kit::Rect::make(10, 10, 40, 40), kit::Color::rgb(1, 0, 0), kit::Color::rgb(0, 0, 1));
};

} // namespace

TEST_F(CircleProgressViewTest, WalksToEachTargetThenStopsStepping)
{
    struct Step {
        const char* name;
        std::optional<double> target; // set before advancing
        double advance;
        double displayed;
        double stepDuration;
        bool walking;
    };
    // A row without a target lets the current walk go on. Showing the target does not end the walk
    // at once: 50.5 is displayed immediately, but the ring counts as walking until its 0.05 s step
    // has passed.
    const Step steps[] = {
        { "a fresh ring takes its first step at once", 50, 0, 1, 0.2 / 50, true },
        { "one percent per 4 ms", std::nullopt, 0.098, 25, 0.2 / 50, true },
        { "reaches 50 and settles", std::nullopt, 0.2, 50, 0.2 / 50, false },
        { "half a percent is one slow step", 50.5, 0, 50.5, 0.05, true },
        { "and settles", std::nullopt, 0.06, 50.5, 0.05, false },
        { "up to 60", 60, 0.3, 60, 0.2 / 9.5, false },
        { "a lower target starts from empty", 30, 0, 1, 0.2 / 30, true },
        { "and walks up to it", std::nullopt, 0.3, 30, 0.2 / 30, false },
        { "beyond full stops at full", 150, 0.3, 100, 0.2 / 120, false },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.target)
            ring->setProgress(*step.target);
        host.advance(step.advance);
        EXPECT_DOUBLE_EQ(ring->displayedProgress(), step.displayed);
        EXPECT_DOUBLE_EQ(ring->stepDuration(), step.stepDuration);
        EXPECT_EQ(ring->drawing(), step.walking);
        EXPECT_EQ(timerPending(), step.walking);
    }
    // The target is kept as it was set, and only the displayed value stops at 100.
    EXPECT_DOUBLE_EQ(ring->progress(), 150);
}

TEST_F(CircleProgressViewTest, ReleasedMidWalkLeavesNoStepBehind)
{
    ring->setProgress(80);
    host.advance(0.05);
    // If the walk were already over, the checks below would prove nothing about a pending step.
    ASSERT_TRUE(ring->drawing());
    std::weak_ptr<CircleProgressView> watched = ring;
    ring->removeFromSuperview();
    ring.reset();
    EXPECT_TRUE(watched.expired());
    EXPECT_FALSE(timerPending());
}

TEST_F(CircleProgressViewTest, ArcRunsClockwiseFromTwelveOverTheTrack)
{
    struct Probe {
        double target;
        bool rightIsProgress; // three o'clock
        bool leftIsProgress; // nine o'clock
    };
    // 30 percent is 108 degrees, past three o'clock at 90 but short of nine o'clock at 270.
    const Probe probes[] = { { 0, false, false }, { 30, true, false }, { 150, true, true } };
    for (const auto& probe : probes) {
        SCOPED_TRACE(probe.target);
        ring->setProgress(probe.target);
        host.advance(0.5);
        const auto image = test::snapshot(*ring);
        // The ring's radius is 18: its stroke passes 2 points in from each side.
        const auto right = test::pixelAt(image, 38, 20);
        const auto left = test::pixelAt(image, 2, 20);
        // A transparent pixel would also read as not blue, so the stroke must first be shown to be
        // there.
        EXPECT_GT(right.alpha, 128);
        EXPECT_GT(left.alpha, 128);
        EXPECT_EQ(right.blue > right.red, probe.rightIsProgress);
        EXPECT_EQ(left.blue > left.red, probe.leftIsProgress);
        const auto middle = test::pixelAt(image, 20, 20);
        EXPECT_EQ(middle.alpha, 0);
    }
}
