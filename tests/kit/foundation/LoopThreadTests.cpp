/*
 * Checks the order, cancelling and stopping of work on a kit::LoopThread. Work items write to a
 * Journal from the worker, while the test thread runs the main loop until enough entries are
 * there. Two tests use a manual clock, so timers come due only when the test advances it.
 */
#include "kit/foundation/LoopThread.h"
#include "kit/foundation/RunLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/Patience.h"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <mutex>
#include <string>
#include <vector>

namespace {

// What ran on the loop thread, in order, and whether it ran there.
struct Journal {
    void add(kit::LoopThread& thread, std::string entry)
    {
        {
            std::lock_guard lock(mutex);
            entries.push_back(thread.isCurrent() ? entry : entry + " (wrong thread)");
        }
        // Wakes the main loop so that waitForCount tests its condition again. The lock is released
        // before this, as that condition takes it too.
        kit::RunLoop::main().wakeUp();
    }
    std::vector<std::string> read()
    {
        std::lock_guard lock(mutex);
        return entries;
    }
    bool waitForCount(std::size_t count)
    {
        return kit::RunLoop::main().runUntil([&] { return read().size() >= count; }, test::kPatience);
    }

    std::mutex mutex;
    std::vector<std::string> entries;
};

} // namespace

TEST(LoopThread, RunsPostedWorkAndTimersInOrderOnItsThread)
{
    test::ManualClockScope time;
    Journal journal;
    kit::LoopThread thread("worker");
    thread.schedule(2, [&] { journal.add(thread, "timer 2"); });
    const auto cancelled = thread.schedule(1.5, [&] { journal.add(thread, "cancelled"); });
    thread.schedule(1, [&] { journal.add(thread, "timer 1"); });
    for (const char* entry : { "a", "b", "c" })
        thread.post([&, entry] { journal.add(thread, entry); });
    // All three posts must be recorded before the clock moves, or a timer could run among them.
    ASSERT_TRUE(journal.waitForCount(3));
    thread.cancel(cancelled);
    time.clock().advance(1);
    ASSERT_TRUE(journal.waitForCount(4));
    // Moves the clock from 1 to 6, past both the cancelled timer at 1.5 and the one at 2.
    time.clock().advance(5);
    ASSERT_TRUE(journal.waitForCount(5));
    thread.stop();
    EXPECT_EQ(journal.read(), (std::vector<std::string> { "a", "b", "c", "timer 1", "timer 2" }));
}

TEST(LoopThread, CancelledTimerDoesNotRunThoughAlreadyHandedOver)
{
    test::ManualClockScope time;
    Journal journal;
    kit::LoopThread thread("worker");
    std::atomic<bool> release = false;
    thread.post([&] {
        while (!release)
            std::this_thread::yield();
    });
    const auto timer = thread.schedule(1, [&] { journal.add(thread, "timer"); });
    time.clock().advance(1); // the timer's work now waits behind the busy item
    thread.cancel(timer);
    // Queued behind the timer's work, so a timer that ran in spite of the cancel would stand
    // before this entry.
    thread.post([&] { journal.add(thread, "after"); });
    release = true;
    ASSERT_TRUE(journal.waitForCount(1));
    thread.stop();
    EXPECT_EQ(journal.read(), (std::vector<std::string> { "after" }));
}

TEST(LoopThread, StopEndsAfterCurrentWorkAndDropsTheRest)
{
    Journal journal;
    kit::LoopThread thread("worker");
    std::atomic<bool> started = false;
    thread.post([&] {
        started = true;
        while (!thread.ioContext().stopped()) // until stop() was called
            std::this_thread::yield();
        journal.add(thread, "current");
    });
    thread.post([&] { journal.add(thread, "queued"); });
    // Without this wait, stop() could come before the first item has begun, and the journal might
    // stay empty.
    while (!started)
        std::this_thread::yield();
    thread.stop();
    // Reading "current" right after stop() shows that stop() waited for the running item.
    EXPECT_EQ(journal.read(), (std::vector<std::string> { "current" }));
}
