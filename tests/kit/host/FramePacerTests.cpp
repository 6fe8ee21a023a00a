/*
 * Drives the frame pacer on the main run loop with a clock that moves only when told, so frames
 * can be counted exactly. Each test hands the pacer a callback that counts its calls and reports
 * whether there is more to do, then steps the clock and compares the counts.
 */
#include "kit/foundation/RunLoop.h"
#include "kit/host/FramePacer.h"
#include "tests/support/ManualClockScope.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

constexpr double kInterval = 1.0 / 60;

// The pacer on the main loop under a manual clock: frames are counted as the clock moves on.
class FramePacerTest : public testing::Test {
protected:
    // Moves the clock on by `count` frame intervals, running posted work as it goes.
    void frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            time.clock().advance(kInterval);
            // The condition never holds, so the call ends by its time limit after running whatever
            // the clock's step made due.
            static_cast<void>(loop.runUntil([] { return false; }, 0.001));
        }
    }

    // The manual clock is in place before a test builds its pacer, and outlives it, because the
    // pacer is a local of the test body.
    test::ManualClockScope time;
    kit::RunLoop& loop = kit::RunLoop::main();
    int drawn = 0;
    bool busy = false;
    int pauses = 0;
};

TEST_F(FramePacerTest, AnIdleApplicationGetsNoFramesAndNoTimerUntilWorkArrives)
{
    kit::FramePacer pacer(
        kInterval, [this](bool) { return ++drawn, kit::FramePacer::Frame { busy }; }, [this] { ++pauses; });
    // Three times the idle limit passes, but only the first kIdleFrames intervals may draw.
    frames(3 * kit::FramePacer::kIdleFrames);
    EXPECT_EQ(drawn, kit::FramePacer::kIdleFrames);
    EXPECT_TRUE(pacer.paused());
    EXPECT_EQ(pauses, 1);
    EXPECT_FALSE(loop.nextFireTime()) << "an idle application fires no timer";

    // Even an empty task counts as work and wakes the pacer.
    loop.post([] {});
    frames(3 * kit::FramePacer::kIdleFrames);
    EXPECT_EQ(drawn, 2 * kit::FramePacer::kIdleFrames) << "work wakes the frames, which pause again";
    EXPECT_EQ(pauses, 2);
}

TEST_F(FramePacerTest, FramesGoOnWhileTheyHaveSomethingToDoOrOtherWorkRuns)
{
    kit::FramePacer pacer(kInterval, [this](bool) { return ++drawn, kit::FramePacer::Frame { busy }; });
    busy = true;
    frames(100);
    EXPECT_EQ(drawn, 100);

    busy = false;
    // One task before each of the 50 intervals keeps the idle count from reaching its limit, so
    // the total goes from 100 to 150.
    for (int i = 0; i < 50; ++i) {
        loop.post([] {});
        frames(1);
    }
    EXPECT_EQ(drawn, 150) << "work between frames keeps them going";
    EXPECT_FALSE(pacer.paused());
    frames(2 * kit::FramePacer::kIdleFrames);
    EXPECT_TRUE(pacer.paused());
}

// An animation that moves nothing on the screen for a while: the frames rest until its next change,
// and other work (input) brings a frame at once.
TEST_F(FramePacerTest, AQuietFrameRestsUntilTheTimeItNamesOrUntilWorkComes)
{
    double quietUntil = 0;
    bool toldOtherWork = false;
    kit::FramePacer pacer(
        kInterval,
        [&](bool otherWork) {
            ++drawn;
            toldOtherWork = otherWork;
            // The exchange hands out the rest time once and sets it back to 0, so the frames after
            // it ask for no rest.
            return kit::FramePacer::Frame { true, std::exchange(quietUntil, 0) };
        },
        [this] { ++pauses; });
    frames(1);
    ASSERT_EQ(drawn, 1);

    // The rest ends ten intervals from now. The first interval draws frame 2, which names that
    // time; the next eight draw nothing, and the tenth draws frame 3.
    const double restEnd = loop.now() + 10 * kInterval;
    quietUntil = restEnd;
    frames(1);
    ASSERT_EQ(drawn, 2);
    frames(8);
    EXPECT_EQ(drawn, 2) << "a frame while nothing changes";
    EXPECT_EQ(pauses, 1) << "the host awaits its input meanwhile";
    ASSERT_TRUE(loop.nextFireTime());
    EXPECT_NEAR(*loop.nextFireTime(), restEnd, 1e-9) << "more than the one timer of the rest's frame";
    frames(1);
    EXPECT_EQ(drawn, 3);
    EXPECT_FALSE(toldOtherWork) << "nothing came in during the rest";
    frames(1);
    EXPECT_EQ(drawn, 4) << "the frames go on after the rest";

    quietUntil = loop.now() + 11 * kInterval;
    frames(1);
    ASSERT_EQ(drawn, 5);
    // The task runs before the clock moves again, so frame 6 comes one interval later, long before
    // the eleven named for the rest are over.
    loop.post([] {});
    static_cast<void>(loop.runUntil([] { return false; }, 0.001));
    frames(1);
    EXPECT_EQ(drawn, 6) << "work during a rest brings the next frame";
    EXPECT_TRUE(toldOtherWork);
    EXPECT_FALSE(pacer.paused());
}

} // namespace
