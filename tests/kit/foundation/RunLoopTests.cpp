/*
 * Checks the main run loop: timers and delayed calls, posted work, Asio handlers, nested runs and
 * stopping. Tests with a ManualClockScope move time themselves and can expect exact firing times.
 * The others run the loop with runUntil, bounded by a time limit, or with run and a watchdog. All
 * of them share the one main loop, so a test must leave no work behind that refers to its local
 * variables.
 */
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Timer.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/Patience.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Fired {
    std::string name;
    double time = 0;
    bool operator==(const Fired&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Fired& fired)
{
    return out << fired.name << "@" << fired.time;
}

} // namespace

TEST(RunLoop, ManualClockFiresTimersAndDelayedCallsInOrder)
{
    test::ManualClockScope time;
    std::vector<Fired> fired;
    // Stores the loop's time at the moment of firing, which under the manual clock is the time the
    // timer was due.
    const auto record = [&](std::string name) { fired.push_back({ std::move(name), kit::RunLoop::main().now() }); };

    kit::dispatchAfter(2, [&] { record("after 2"); });
    auto oneShot = kit::Timer::scheduledTimer(
        1, false, [&](kit::Timer& timer) { record(*timer.userInfo().string()); }, kit::Value("one-shot"));
    auto repeating = kit::Timer::scheduledTimer(0.75, true, [&](kit::Timer&) { record("repeat"); });
    kit::dispatchAfter(1, [&] { record("after 1"); });
    const auto cancelled = kit::dispatchAfter(1.5, [&] { record("cancelled"); });
    cancelled.cancel();

    // Stops short of the earliest due time, 0.75.
    time.clock().advance(0.5);
    EXPECT_TRUE(fired.empty());
    // Reaches 3 in one step, yet each timer sees its own due time. The repeating one fires at
    // 0.75, 1.5, 2.25 and 3, so a timer due exactly at the end still fires. At 1 the one-shot goes
    // before "after 1" because it was scheduled first.
    time.clock().advance(2.5);
    const std::vector<Fired> expected {
        { "repeat", 0.75 },
        { "one-shot", 1 },
        { "after 1", 1 },
        { "repeat", 1.5 },
        { "after 2", 2 },
        { "repeat", 2.25 },
        { "repeat", 3 },
    };
    EXPECT_EQ(fired, expected);
    EXPECT_FALSE(oneShot->isValid());
    EXPECT_DOUBLE_EQ(time.clock().now(), 3);

    // Needed also because the callback refers to locals of this test.
    repeating->invalidate();
    fired.clear();
    time.clock().advance(10);
    EXPECT_TRUE(fired.empty());
}

TEST(RunLoop, TimerKeptByRunLoopUntilItInvalidatesItself)
{
    test::ManualClockScope time;
    int fires = 0;
    // Just a weak pointer is kept, so the timer lives only as long as the loop holds it.
    std::weak_ptr<kit::Timer> weak = kit::Timer::scheduledTimer(1, true, [&](kit::Timer& timer) {
        if (++fires == 3)
            timer.invalidate();
    });
    time.clock().advance(1);
    EXPECT_FALSE(weak.expired());
    // Goes on to 6, but the third firing at 3 invalidates the timer, which ends the count and lets
    // the loop release it.
    time.clock().advance(5);
    EXPECT_EQ(fires, 3);
    EXPECT_TRUE(weak.expired());
}

TEST(RunLoop, RepeatingTimerKeepsItsIntervalAcrossClockSwap)
{
    std::vector<double> fired;
    // Scheduled before the manual clock is installed, so the timer has to be carried over to that
    // clock and back again when the scope ends.
    auto timer = kit::Timer::scheduledTimer(1, true, [&](kit::Timer&) { fired.push_back(kit::RunLoop::main().now()); });
    {
        test::ManualClockScope time;
        time.clock().advance(3);
    }
    timer->invalidate();
    EXPECT_EQ(fired.size(), 3u);
    // Gaps are compared instead of absolute times, because the timer began on another clock.
    for (size_t i = 1; i < fired.size(); ++i)
        EXPECT_NEAR(fired[i] - fired[i - 1], 1, 0.1);
}

TEST(RunLoop, TimerScheduledWhileFiringWaitsForItsTime)
{
    test::ManualClockScope time;
    std::vector<Fired> fired;
    kit::dispatchAfter(1, [&] {
        fired.push_back({ "first", kit::RunLoop::main().now() });
        // Due at once, so it still fires within the same advance, at time 1; the call at 1.5 has
        // to wait for the next one.
        kit::dispatchAfter(0, [&] { fired.push_back({ "zero delay", kit::RunLoop::main().now() }); });
        kit::dispatchAfter(0.5, [&] { fired.push_back({ "nested", kit::RunLoop::main().now() }); });
    });
    time.clock().advance(1);
    EXPECT_EQ(fired, (std::vector<Fired> { { "first", 1 }, { "zero delay", 1 } }));
    time.clock().advance(1);
    // The clock moves on to 2, but the call sees the 1.5 at which it was due.
    EXPECT_EQ(fired.back(), (Fired { "nested", 1.5 }));
}

TEST(RunLoop, RunsPostedWorkAndAsioHandlersInOrder)
{
    std::vector<int> order;
    kit::dispatchMain([&] { order.push_back(1); });
    boost::asio::post(kit::RunLoop::main().ioContext(), [&] { order.push_back(2); });
    kit::dispatchMain([&] { order.push_back(3); });
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return order.size() == 3; }, test::kPatience));
    // Asio handlers and posted work are two sources; each keeps its own order.
    EXPECT_LT(std::find(order.begin(), order.end(), 1), std::find(order.begin(), order.end(), 3));
}

TEST(RunLoop, PostedWorkAndDueTimersRunBesideAStreamOfAsioHandlers)
{
    // A handler that posts itself again is always ready, as a stream of accepts and reads is.
    constexpr int kRounds = 20000;
    int rounds = 0;
    // The function captures itself by reference, so it must outlive the rounds; the run below ends
    // when the last round has been counted and nothing more is posted.
    std::function<void()> again = [&] {
        if (++rounds < kRounds)
            boost::asio::post(kit::RunLoop::main().ioContext(), again);
    };
    boost::asio::post(kit::RunLoop::main().ioContext(), again);
    std::optional<int> postedAt;
    std::optional<int> timerAt;
    kit::dispatchMain([&] { postedAt = rounds; });
    kit::dispatchAfter(0, [&] { timerAt = rounds; });
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return rounds == kRounds; }, test::kPatience));
    ASSERT_TRUE(postedAt && timerAt);
    // Both must have run within the first 2000 of the 20000 rounds. A loop that served Asio
    // handlers until none were ready would get to them only at the end.
    EXPECT_LT(*postedAt, kRounds / 10);
    EXPECT_LT(*timerAt, kRounds / 10);
}

TEST(RunLoop, NestedRunKeepsPostingOrder)
{
    std::vector<int> order;
    kit::dispatchMain([&] {
        order.push_back(1);
        // Runs the loop from inside a work item: 2 and 3 are served while the first item is still
        // on the stack, and the outer run then finds its condition met.
        kit::RunLoop::main().runUntil([&] { return order.size() == 3; }, test::kPatience);
    });
    kit::dispatchMain([&] { order.push_back(2); });
    kit::dispatchMain([&] { order.push_back(3); });
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return order.size() == 3; }, test::kPatience));
    EXPECT_EQ(order, (std::vector<int> { 1, 2, 3 }));
}

TEST(RunLoop, RunUntilGivesUpAtItsDeadline)
{
    // The condition cannot come true, so only the limit of 0.05 seconds ends the run, and the
    // result is false.
    EXPECT_FALSE(kit::RunLoop::main().runUntil([] { return false; }, 0.05));
}

TEST(RunLoop, RealClockFiresTimers)
{
    bool fired = false;
    kit::dispatchAfter(0.01, [&] { fired = true; });
    EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return fired; }, test::kPatience));
}

TEST(RunLoop, StopEndsRunAfterItsCurrentStepAndKeepsLaterWork)
{
    auto& loop = kit::RunLoop::main();
    std::vector<std::string> ran;
    bool watchdogFired = false;
    // Ends the run should stop fail to, so the test fails instead of hanging.
    const auto watchdog = loop.schedule(10, [&] {
        watchdogFired = true;
        loop.stop();
    });
    kit::dispatchMain([&] {
        ran.push_back("stopping");
        loop.stop();
        // Posted after stop() but from the same item, so it must not run before loop.run()
        // returns.
        kit::dispatchMain([&] { ran.push_back("posted after the stop"); });
    });
    // Has no condition or time limit of its own, so it relies on stop() to return.
    loop.run();
    // The watchdog refers to locals of this test and would otherwise stay scheduled on the shared
    // loop.
    loop.cancel(watchdog);
    EXPECT_FALSE(watchdogFired);
    EXPECT_EQ(ran, std::vector<std::string> { "stopping" });
    // The stop ended this run only: the next run serves the work posted after it.
    EXPECT_TRUE(loop.runUntil([&] { return ran.size() == 2; }, test::kPatience));
    EXPECT_EQ(ran.back(), "posted after the stop");
}
