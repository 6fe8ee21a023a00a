#include "app/glview/GLView.h"
#include "kit/foundation/Completion.h"
#include "kit/foundation/Dispatch.h"
#include "tests/support/Stage.h"
#include "tests/support/glview/CanvasTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using test::Events;
using test::Target;

// An on-screen canvas on its draw thread, stepped by a test frame clock; the test body is the main
// thread and shows the frames handed to it while it waits.
class DrawThreadTest : public testing::Test {
protected:
    void SetUp() override
    {
        canvas = std::make_shared<test::RecordingCanvas>(kit::Rect::make(0, 0, 16, 16), events);
        canvas->setFrameClock(clock);
        canvas->framePresented = [this](const kit::Image& image) {
            ++presented;
            lastFrameSize = { image.pixelWidth(), image.pixelHeight() };
        };
    }

    void TearDown() override
    {
        if (!canvas)
            return;
        std::weak_ptr<GLView> released = canvas;
        canvas->stopAnimation();
        canvas.reset();
        EXPECT_TRUE(test::serveMainUntil([&] { return released.expired(); })) << "the draw thread lets the view go";
    }

    // Ticks the clock and serves the main thread until `count` frames more have been presented.
    bool presentFrames(int count)
    {
        const int target = presented + count;
        return test::serveMainUntil([&] {
            clock->tick();
            return presented >= target;
        });
    }

    // Serves the main thread until every frame handed to it so far has been shown: the frames' messages
    // were posted before this one.
    bool showHandedOverFrames()
    {
        bool reached = false;
        kit::dispatchMain([&reached] { reached = true; });
        return test::serveMainUntil([&] { return reached; });
    }

    // Ticks and serves for a short stretch of real time; for checking that nothing happens.
    void tickFor(std::chrono::milliseconds stretch)
    {
        const auto end = std::chrono::steady_clock::now() + stretch;
        while (std::chrono::steady_clock::now() < end) {
            clock->tick();
            test::serveMainUntil([] { return false; }, 0.005);
        }
    }

    std::shared_ptr<Events> events = std::make_shared<Events>();
    std::shared_ptr<kit::gl::FrameClock> clock = kit::gl::FrameClock::createStepped();
    std::shared_ptr<test::RecordingCanvas> canvas;
    std::shared_ptr<Target> target = std::make_shared<Target>(events);
    int presented = 0; // main thread
    std::pair<int, int> lastFrameSize;
};

TEST_F(DrawThreadTest, FirstCycleOnlyPicksUpThenPerformsInRecordingOrder)
{
    canvas->pushTargetSelectorPairToMainDrawThread<&Target::hit>(target);
    canvas->startAnimation();
    ASSERT_TRUE(presentFrames(2));
    const auto list = events->list();
    ASSERT_GE(list.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(list.begin(), list.begin() + 4),
        (std::vector<std::string> { "began", "hit", "frame", "frame" }));
    EXPECT_EQ(lastFrameSize, std::make_pair(16, 16));
    const auto& shown = canvas->layer().contents();
    ASSERT_TRUE(shown) << "a presented frame becomes the layer's contents";
    EXPECT_EQ(shown->pixelWidth(), 16);
}

TEST_F(DrawThreadTest, PausedThreadPerformsNothingUntilContinued)
{
    canvas->startAnimation();
    ASSERT_TRUE(presentFrames(1));
    auto stopped = std::make_shared<kit::Completion>();
    canvas->pauseThread(stopped);
    canvas->pushTargetSelectorPairToMainDrawThread<&Target::hit>(target);
    ASSERT_TRUE(test::serveMainUntil([&] {
        clock->tick();
        return stopped->isSignalled();
    })) << "only the cycle in progress may finish";
    ASSERT_TRUE(showHandedOverFrames());
    const int before = presented;
    tickFor(std::chrono::milliseconds(200));
    EXPECT_EQ(events->count("hit"), 0u);
    EXPECT_EQ(presented, before);

    canvas->continueThread();
    ASSERT_TRUE(test::serveMainUntil([&] {
        clock->tick();
        return events->count("hit") == 1;
    }));
}

TEST_F(DrawThreadTest, AcknowledgedPauseWaitsForTheRunningCycleToEnd)
{
    canvas->startAnimation();
    ASSERT_TRUE(presentFrames(1));
    auto entered = std::make_shared<kit::Completion>();
    auto release = std::make_shared<kit::Completion>();
    canvas->pushTargetSelectorPairToMainDrawThread<&Target::hit>(target, [entered, release] {
        entered->signal();
        release->wait();
    });
    ASSERT_TRUE(test::serveMainUntil([&] {
        clock->tick();
        return entered->isSignalled();
    }));
    auto stopped = std::make_shared<kit::Completion>();
    canvas->pauseThread(stopped);
    tickFor(std::chrono::milliseconds(50));
    EXPECT_FALSE(stopped->isSignalled()) << "the cycle is still running";
    release->signal();
    ASSERT_TRUE(test::serveMainUntil([&] {
        clock->tick();
        return stopped->isSignalled();
    }));
    const auto frames = events->count("frame");

    // Paused, no cycle runs: a second acknowledged pause is answered at once.
    auto again = std::make_shared<kit::Completion>();
    canvas->pauseThread(again);
    EXPECT_TRUE(again->isSignalled());
    tickFor(std::chrono::milliseconds(50));
    EXPECT_EQ(events->count("frame"), frames);
    canvas->continueThread();
    ASSERT_TRUE(presentFrames(1));
}

TEST_F(DrawThreadTest, TeardownWhileRunningFinishesTheCycleAndDiscardsWaitingItems)
{
    canvas->startAnimation();
    ASSERT_TRUE(presentFrames(1));
    // No further tick: the thread draws its next frame and waits for the beat while these wait.
    canvas->pushTargetSelectorPairToMainDrawThread<&Target::hit>(target);
    bool callbackOnMain = true;
    bool tornDown = false;
    canvas->destroyMainDrawThreadWithCallback([&] {
        callbackOnMain = kit::isMainThread();
        kit::dispatchMain([&] { tornDown = true; });
    });
    ASSERT_TRUE(test::serveMainUntil([&] { return tornDown; }));
    EXPECT_FALSE(callbackOnMain);
    tickFor(std::chrono::milliseconds(50));
    EXPECT_EQ(events->count("hit"), 0u);
    EXPECT_EQ(GLView::mainGLContext(), nullptr);

    const int after = presented;
    canvas->startAnimation();
    tickFor(std::chrono::milliseconds(50));
    EXPECT_EQ(presented, after) << "a torn-down canvas is not animated again";
}

TEST_F(DrawThreadTest, TeardownWhilePausedEndsWithoutAnotherCycle)
{
    canvas->startAnimation();
    ASSERT_TRUE(presentFrames(1));
    canvas->pauseThread();
    tickFor(std::chrono::milliseconds(100)); // lets a cycle in progress finish
    const auto frames = events->count("frame");
    canvas->pushTargetSelectorPairToMainDrawThread<&Target::hit>(target);
    bool tornDown = false;
    canvas->destroyMainDrawThreadWithCallback([&] { kit::dispatchMain([&] { tornDown = true; }); });
    ASSERT_TRUE(test::serveMainUntil([&] {
        clock->tick();
        return tornDown;
    }));
    EXPECT_EQ(events->count("frame"), frames);
    EXPECT_EQ(events->count("hit"), 0u);
}

TEST_F(DrawThreadTest, FramesAreDrawnButNotPresentedWhileShouldPresentIsOff)
{
    canvas->startAnimation();
    ASSERT_TRUE(presentFrames(1));
    canvas->setShouldPresent(false);
    auto drawFrames = [&](std::size_t count) {
        const auto target = events->count("frame") + count;
        return test::serveMainUntil([&] {
            clock->tick();
            return events->count("frame") >= target;
        });
    };
    ASSERT_TRUE(drawFrames(2)); // a frame in progress may have passed its check already
    ASSERT_TRUE(showHandedOverFrames());
    const int before = presented;
    ASSERT_TRUE(drawFrames(3));
    EXPECT_EQ(presented, before);
}

TEST_F(DrawThreadTest, FramesGoOnWhileTheMainThreadIsHeldAndOnlyTheNewestIsShown)
{
    canvas->startAnimation();
    ASSERT_TRUE(presentFrames(1));
    ASSERT_TRUE(showHandedOverFrames());
    const int before = presented;
    const auto drawn = events->count("frame");
    std::jthread ticker([&](std::stop_token stop) {
        while (!stop.stop_requested())
            clock->tick();
    });
    // The main loop is not turned, as a busy screen holds it: the draw thread presents on regardless.
    EXPECT_TRUE(test::waitHoldingTheMainLoop([&] { return events->count("frame") >= drawn + 3; }));
    auto stopped = std::make_shared<kit::Completion>();
    canvas->pauseThread(stopped);
    EXPECT_TRUE(test::waitHoldingTheMainLoop([&] { return stopped->isSignalled(); }));
    ticker.request_stop();
    ticker.join();
    ASSERT_TRUE(showHandedOverFrames());
    EXPECT_EQ(presented, before + 1) << "a frame not yet shown is replaced by a newer one, not queued up";
}

TEST_F(DrawThreadTest, MainThreadWaitingForTheDrawThreadKeepsServingFrames)
{
    canvas->startAnimation();
    ASSERT_TRUE(presentFrames(1));
    // The completion waits on the main thread while frames keep reaching it.
    kit::Completion done;
    canvas->pushTargetSelectorPairToMainDrawThread<&Target::hit>(target, [&] { done.signal(); });
    std::jthread ticker([&](std::stop_token stop) {
        while (!stop.stop_requested() && !done.isSignalled())
            clock->tick();
    });
    EXPECT_TRUE(done.waitFor(20));
}

} // namespace
