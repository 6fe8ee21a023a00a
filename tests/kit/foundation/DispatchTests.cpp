/*
 * Checks how work moves between the main thread, serial queues, operation queues and the shared
 * thread pool. Much of it guards against deadlock: while the main thread waits for a worker it
 * must go on serving work that the worker sends to it. Other tests cover order, cancellation,
 * shutdown and the ending of idle threads. Completions and promises put the threads into a known
 * state before a check, and time limits turn many possible hangs into failures.
 */
#include "kit/foundation/Completion.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/OperationQueue.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/SerialQueue.h"
#include "kit/foundation/ThreadPool.h"

#include "tests/support/DestructionWitness.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/Patience.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

TEST(Dispatch, SyncHopFromWorkerWhileMainWaitsOnThatWorker)
{
    ASSERT_TRUE(kit::isMainThread());
    kit::SerialQueue queue("drawing");
    bool hopOnMain = false;
    bool workerDone = false;
    // The main thread waits here for a block that itself needs the main thread. Without serving
    // such calls during the wait, both threads would stand still. The flags can be plain bools, as
    // they are read after the call has returned.
    queue.dispatchSync([&] {
        EXPECT_FALSE(kit::isMainThread());
        kit::dispatchMainSync([&] { hopOnMain = kit::isMainThread(); });
        workerDone = true;
    });
    EXPECT_TRUE(hopOnMain);
    EXPECT_TRUE(workerDone);
}

TEST(Dispatch, MainWaitingOnCompletionServesHopsAndTimers)
{
    kit::Completion done;
    std::atomic<int> hops = 0;
    bool timerFired = false;
    // No code here runs the main loop directly: the timer and the three hops must be served inside
    // waitFor below.
    kit::dispatchAfter(0, [&] { timerFired = true; });
    kit::globalQueue().dispatch([&] {
        for (int i = 0; i < 3; ++i)
            kit::dispatchMainSync([&] { hops += kit::isMainThread() ? 1 : 0; });
        done.signal();
    });
    ASSERT_TRUE(done.waitFor(10));
    EXPECT_EQ(hops, 3);
    EXPECT_TRUE(timerFired);
}

TEST(Dispatch, MainSyncRunsInlineOnMainThread)
{
    bool ran = false;
    // Queueing the block and waiting for it would make the main thread wait for itself, so it has
    // to run on the spot.
    kit::dispatchMainSync([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(Dispatch, CancelFromWorkerStopsDelayedCall)
{
    test::ManualClockScope time;
    bool ran = false;
    bool marker = false;
    const auto token = kit::dispatchAfter(0.02, [&] { ran = true; });
    // Due later than the cancelled call. Once this one has fired, the clock has passed 0.02 as
    // well, so `ran` can be false only through the cancellation.
    kit::dispatchAfter(0.05, [&] { marker = true; });
    // dispatchSync returns after the block has run, so the token is cancelled before the clock
    // moves.
    kit::SerialQueue("canceller").dispatchSync([&] { token.cancel(); });
    time.clock().advance(0.1);
    EXPECT_TRUE(marker);
    EXPECT_FALSE(ran);
}

TEST(Dispatch, MainThreadWorkLeftAtExitIsDroppedAndReleasesItsWorker)
{
    // This style starts the test program afresh for the child, which avoids forking a process that
    // already has worker threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Work for the main thread that no run of its loop takes before the process exits:
            // run there, it would meet the main thread's objects destroyed. The shared pool is
            // joined at exit while its worker waits for the main thread.
            std::promise<void> posted;
            kit::globalQueue().dispatch([&posted] {
                // Exit codes 3 and 4 tell which of the two blocks was wrongly run.
                kit::dispatchMain([] { std::_Exit(3); });
                // Lets the main thread go on to exit once the first block is queued.
                posted.set_value();
                // The worker waits here while the exit joins it, so the call must be released
                // without running its block, or the process would hang.
                kit::dispatchMainSync([] { std::_Exit(4); });
            });
            posted.get_future().wait();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Dispatch, AReferenceReleasedOnMainEndsItsObjectThereWhenAWorkerDropsTheLastCopy)
{
    std::promise<std::thread::id> destroyedOn;
    auto destroyed = destroyedOn.get_future();
    auto owner = std::make_shared<test::DestructionWitness>(destroyedOn);
    // A second handle to the same object, whose last release sends the destruction to the main
    // thread.
    auto forWorker = kit::releasedOnMain(owner);
    EXPECT_EQ(forWorker.get(), owner.get());
    // From here on the worker's task holds the remaining references, so the last one is dropped on
    // the worker.
    owner.reset();
    kit::Completion dropped;
    kit::globalQueue().dispatch([&dropped, held = std::move(forWorker)]() mutable {
        auto copy = held;
        held.reset();
        copy.reset(); // the last reference, dropped here
        dropped.signal();
    });
    ASSERT_TRUE(dropped.waitFor(10));
    // The destruction needs the main loop to run. The wait of zero seconds merely asks whether it
    // has happened yet.
    ASSERT_TRUE(kit::RunLoop::main().runUntil(
        [&] { return destroyed.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, test::kPatience));
    EXPECT_EQ(destroyed.get(), std::this_thread::get_id());
}

TEST(SerialQueue, RunsInOrderOnOneThread)
{
    std::vector<int> order;
    std::thread::id first;
    bool sameThread = true;
    {
        // The queue lives in its own block because its destructor finishes the 50 waiting items.
        // After that the plain variables can be read without a lock.
        kit::SerialQueue queue("autosave");
        for (int i = 0; i < 50; ++i) {
            queue.dispatch([&, i] {
                if (i == 0)
                    first = std::this_thread::get_id();
                sameThread = sameThread && std::this_thread::get_id() == first && queue.isCurrent();
                order.push_back(i);
            });
        }
    }
    ASSERT_EQ(order.size(), 50u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_TRUE(sameThread);
}

TEST(SerialQueue, DestroyedOnMainWhileItsWorkHopsToMain)
{
    kit::Completion started;
    bool hopRan = false;
    {
        kit::SerialQueue queue("autosave");
        queue.dispatch([&] {
            started.signal();
            kit::dispatchMainSync([&] { hopRan = true; });
        });
        // Makes sure the work has begun before the destructor runs. The destructor then has to
        // serve the hop to the main thread while it waits, or neither side could finish.
        ASSERT_TRUE(started.waitFor(10));
    }
    EXPECT_TRUE(hopRan);
}

TEST(SerialQueue, WorkOfferedWhileItStopsIsDroppedNotRun)
{
    kit::Completion started;
    kit::Completion release;
    std::atomic<bool> lateRan = false;
    {
        kit::SerialQueue queue("thumbnails");
        queue.dispatch([&] {
            started.signal();
            ASSERT_TRUE(release.waitFor(10));
            // Work queued before the destructor starts still runs, but this item arrives when the
            // queue is already stopping. It must be dropped quietly, without blocking the queue's
            // own thread.
            queue.dispatch([&] { lateRan = true; });
        });
        ASSERT_TRUE(started.waitFor(10));
        // Served by the destructor's wait, so the work goes on only once the queue is stopping.
        kit::dispatchMain([&] { release.signal(); });
    }
    EXPECT_FALSE(lateRan);
}

TEST(OperationQueue, BoundsConcurrency)
{
    kit::OperationQueue queue("thumbnails", 2);
    std::atomic<int> running = 0;
    std::atomic<int> peak = 0;
    kit::Completion release;
    for (int i = 0; i < 6; ++i) {
        queue.addOperation([&](const kit::Operation&) {
            // The operations stay in here until the release, so the first two overlap for certain
            // and a third would raise the peak above 2.
            peak = std::max(peak.load(), ++running);
            EXPECT_TRUE(release.waitFor(10));
            --running;
        });
    }
    // Two operations run and wait; the others queue behind them.
    kit::Completion bothRunning;
    kit::globalQueue().dispatch([&] {
        while (running < 2)
            std::this_thread::yield();
        bothRunning.signal();
    });
    ASSERT_TRUE(bothRunning.waitFor(10));
    // The count includes running operations as well as waiting ones: 2 + 4 = 6.
    EXPECT_EQ(queue.operationCount(), 6u);
    // One signal is enough for the six operations, since the completion stays signalled for those
    // that start later.
    release.signal();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(peak, 2);
    EXPECT_EQ(queue.operationCount(), 0u);
}

TEST(OperationQueue, CancelSkipsWaitingAndFlagsRunning)
{
    // With one operation at a time, the three added later are still waiting when the queue is
    // cancelled.
    kit::OperationQueue queue("imports", 1);
    kit::Completion started;
    kit::Completion cancelled;
    std::atomic<bool> sawCancel = false;
    std::atomic<int> laterRuns = 0;
    auto first = queue.addOperation([&](const kit::Operation& operation) {
        started.signal();
        EXPECT_TRUE(cancelled.waitFor(10));
        // Cancelling does not interrupt a running operation. It sets a flag that the operation has
        // to look at itself.
        sawCancel = operation.isCancelled();
    });
    std::vector<std::shared_ptr<kit::Operation>> later;
    for (int i = 0; i < 3; ++i)
        later.push_back(queue.addOperation([&](const kit::Operation&) { ++laterRuns; }));
    ASSERT_TRUE(started.waitFor(10));
    queue.cancelAllOperations();
    cancelled.signal();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(sawCancel);
    EXPECT_EQ(laterRuns, 0);
    EXPECT_TRUE(first->isFinished());
    // A waiting operation that was skipped counts as finished too, so waiting for the queue does
    // not hang on it.
    for (const auto& operation : later)
        EXPECT_TRUE(operation->isFinished() && operation->isCancelled());
}

TEST(ThreadPool, SpreadWorkDoesEachItemOnceThenRunsDoneOnce)
{
    kit::ThreadPool pool("spread", 4);
    struct Case {
        std::size_t count;
        std::size_t shares;
        std::size_t stopAt; // a share ends at the first item at or past it
    };
    // The cases are no items, where the final call must still come, more shares than items, 41
    // items that do not divide evenly by 4, and an early stop. With the stop at 20, items 0 to 19
    // are done once and 20 to 40 not at all.
    for (const Case& test : { Case { 0, 4, 100 }, Case { 3, 8, 100 }, Case { 41, 4, 100 }, Case { 41, 4, 20 } }) {
        std::vector<std::atomic<int>> done(test.count);
        std::atomic<int> finished = 0;
        std::promise<void> ended;
        pool.dispatchSpread(
            test.count, test.shares,
            [&](std::size_t index) {
                if (index >= test.stopAt)
                    return false;
                ++done[index];
                return true;
            },
            [&] {
                // Setting a promise twice would throw, so a second call is counted here and left
                // for the check below to report.
                if (++finished == 1)
                    ended.set_value();
            });
        ASSERT_EQ(ended.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
        for (std::size_t index = 0; index < test.count; ++index)
            EXPECT_EQ(done[index].load(), index < test.stopAt ? 1 : 0) << test.count << " items, item " << index;
        EXPECT_EQ(finished.load(), 1);
    }
}

namespace {

// The threads of this process named `name`, as the system lists them.
int threadsNamed(const std::string& name)
{
    int count = 0;
    // Linux lists a folder per thread, with its name in "comm". Names are cut to 15 characters
    // there, so a longer pool name would not match. A thread that ends during the walk gives an
    // empty name and is not counted.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        count += comm == name ? 1 : 0;
    }
    return count;
}

} // namespace

TEST(ThreadPool, IdleWorkersEndWhenAskedAndLaterWorkStartsThemAnew)
{
    constexpr int kWorkers = 3;
    kit::ThreadPool pool("ending", kWorkers);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Each item waits for the others, so every worker is started.
    std::atomic<int> started = 0;
    std::atomic<int> finished = 0;
    for (int item = 0; item < kWorkers; ++item)
        pool.dispatch([&] {
            // A worker holds its item until three have started, so one worker cannot take two of
            // them. The deadline ends the wait if a worker is missing.
            ++started;
            while (started < kWorkers && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            ++finished;
        });
    while (finished < kWorkers && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // Workers stay alive after their work until they are told to end.
    ASSERT_EQ(threadsNamed("ending"), kWorkers);

    // A worker still on its way back from its work is idle by a later call.
    do
        pool.endIdleWorkers();
    while (threadsNamed("ending") > 0 && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(threadsNamed("ending"), 0);

    std::promise<void> ran;
    pool.dispatch([&] { ran.set_value(); });
    EXPECT_EQ(ran.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // Threads are started as work needs them: a single item brings back one worker, not three.
    EXPECT_EQ(threadsNamed("ending"), 1);
}

// A thumbnail render on the shared pool waits for the render thread, which ends the shared pool's
// idle workers when its hidden canvas goes: the ending must not wait for the work an idle worker
// took instead of ending.
TEST(ThreadPool, EndingIdleWorkersDoesNotWaitForTheWorkAWakingWorkerTook)
{
    // With a single worker, the new item can fall to the very thread that is being asked to end.
    kit::ThreadPool pool("taking", 1);
    // The outcome depends on timing between the threads, so the attempt is repeated many times.
    for (int round = 0; round < 200; ++round) {
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        auto ending = std::async(std::launch::async, [&] {
            // The item holds its own copy of the future, as it may run on after this function has
            // returned. It blocks until the main thread releases it, so an ending that waited for
            // it would not return in time.
            pool.dispatch([released] { released.wait(); });
            pool.endIdleWorkers();
        });
        const bool returned
            = ending.wait_for(std::chrono::duration<double>(test::kPatience)) == std::future_status::ready;
        // The release must come before the assertion. Leaving the test with the item still blocked
        // would hang in the destructors of `ending` and the pool.
        release.set_value();
        ASSERT_TRUE(returned) << "round " << round;
    }
}
