#include "kit/foundation/RunLoop.h"

#include "kit/foundation/Clock.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <atomic>
#include <cstddef>
#include <utility>

namespace kit {

struct RunLoop::Io {
    boost::asio::io_context context;
    // Keeps run_one_for waiting while no socket is open, instead of returning at once.
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> keepRunning { context.get_executor() };
};

namespace {

    using Seconds = std::chrono::duration<double>;

    // Enough to drain a burst of socket completions in one round, few enough that posted work and
    // due timers still run every few milliseconds under a stream of them.
    constexpr std::size_t kHandlersPerRound = 64;

    // Runs at most kHandlersPerRound Asio handlers that are ready; returns how many ran. Asio's
    // poll() also runs what becomes ready while it runs, so a stream of accepts and reads, or a
    // handler that posts itself again, would keep posted work and timers waiting for ever.
    std::size_t runReadyHandlers(boost::asio::io_context& context)
    {
        if (context.stopped())
            context.restart();
        std::size_t count = 0;
        while (count < kHandlersPerRound && context.poll_one() > 0)
            ++count;
        return count;
    }

    std::chrono::steady_clock::time_point deadlineAfter(double seconds)
    {
        const auto now = std::chrono::steady_clock::now();
        if (!(seconds < Seconds(std::chrono::steady_clock::time_point::max() - now).count()))
            return std::chrono::steady_clock::time_point::max();
        return now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(Seconds(seconds));
    }

    // When the main thread leaves main() the main loop's life is over: the objects of the main
    // thread (its fonts and caches among them) are gone, so from then on work posted to it and
    // its timers are dropped, never run, also work that waited already; a run only waits (a
    // thread pool joined at exit still waits for its workers that way). Dropping the work a
    // worker waits for with dispatchMainSync releases the worker.
    std::atomic<bool> mainLoopEnded = false;

    // The main thread's thread-local objects are destroyed before any static one, so the loop
    // has ended before a static thread pool joins its workers.
    struct MainThreadExit {
        MainThreadExit() = default;
        MainThreadExit(const MainThreadExit&) = delete;
        MainThreadExit& operator=(const MainThreadExit&) = delete;
        ~MainThreadExit()
        {
            mainLoopEnded = true;
            // One round drops what waits; woken first, it does not wait itself.
            auto& loop = RunLoop::main();
            loop.wakeUp();
            bool rounded = false;
            loop.runUntil([&rounded] { return std::exchange(rounded, true); });
        }
        bool armed() const { return true; }
    };
    thread_local MainThreadExit mainThreadExit;
    // Static initialisation runs on the main thread: using the object there makes it that
    // thread's, and it is made before any other thread-local object, so it goes last.
    [[maybe_unused]] const bool mainThreadExitArmed = mainThreadExit.armed();

} // namespace

RunLoop& RunLoop::main()
{
    // Never destroyed: worker threads may still post to it while the process exits.
    static RunLoop* const loop = new RunLoop();
    return *loop;
}

RunLoop::RunLoop()
    : io(std::make_unique<Io>())
    , currentClock(std::make_shared<RealClock>())
{
}

RunLoop::~RunLoop() = default;

void RunLoop::post(std::function<void()> work)
{
    {
        std::lock_guard lock(mutex);
        if (mainLoopEnded)
            return; // `work` is dropped outside the lock: it may own anything
        posted.push_back(std::move(work));
    }
    wakeUpFromOtherThread();
}

RunLoop::TimerId RunLoop::scheduleAt(double fireTime, std::function<void()> work)
{
    TimerId id = 0;
    {
        std::lock_guard lock(mutex);
        id = nextTimerId++;
        if (mainLoopEnded)
            return id; // a timer that never fires; `work` is dropped outside the lock
        timers.emplace(TimerKey { fireTime, id }, std::move(work));
        timerFireTimes.emplace(id, fireTime);
    }
    wakeUpFromOtherThread();
    return id;
}

RunLoop::TimerId RunLoop::schedule(double delaySeconds, std::function<void()> work)
{
    return scheduleAt(now() + delaySeconds, std::move(work));
}

void RunLoop::cancel(TimerId timer)
{
    std::function<void()> released; // destroyed outside the lock: it may own anything
    std::lock_guard lock(mutex);
    const auto found = timerFireTimes.find(timer);
    if (found == timerFireTimes.end())
        return;
    const auto entry = timers.find(TimerKey { found->second, timer });
    released = std::move(entry->second);
    timers.erase(entry);
    timerFireTimes.erase(found);
}

double RunLoop::now() const
{
    return clock()->now();
}

std::shared_ptr<Clock> RunLoop::clock() const
{
    std::lock_guard lock(mutex);
    return currentClock;
}

void RunLoop::setClock(std::shared_ptr<Clock> clock)
{
    KIT_ASSERT(clock);
    {
        std::lock_guard lock(mutex);
        const double shift = clock->now() - currentClock->now();
        std::map<TimerKey, std::function<void()>> shifted;
        for (auto& [key, work] : timers) {
            shifted.emplace(TimerKey { key.fireTime + shift, key.id }, std::move(work));
            timerFireTimes[key.id] = key.fireTime + shift;
        }
        timers = std::move(shifted);
        currentClock = std::move(clock);
    }
    wakeUp();
}

std::optional<double> RunLoop::nextFireTime() const
{
    std::lock_guard lock(mutex);
    if (timers.empty())
        return std::nullopt;
    return timers.begin()->first.fireTime;
}

std::optional<std::function<void()>> RunLoop::takeDueTimer(double now, TimerId before)
{
    std::lock_guard lock(mutex);
    for (auto entry = timers.begin(); entry != timers.end() && entry->first.fireTime <= now; ++entry) {
        if (entry->first.id >= before)
            continue;
        auto work = std::move(entry->second);
        timerFireTimes.erase(entry->first.id);
        timers.erase(entry);
        return work;
    }
    return std::nullopt;
}

int RunLoop::fireDueTimers()
{
    KIT_ASSERT(isMainThread());
    // Timers scheduled by the ones firing now wait for the next round, even with a zero delay,
    // so a timer that re-arms itself cannot hold the loop forever.
    TimerId before = 0;
    {
        std::lock_guard lock(mutex);
        before = nextTimerId;
    }
    int fired = 0;
    const double time = now();
    while (auto work = takeDueTimer(time, before)) {
        ++handled;
        (*work)();
        ++fired;
    }
    return fired;
}

bool RunLoop::runPosted()
{
    size_t count = 0;
    {
        std::lock_guard lock(mutex);
        count = posted.size();
    }
    // One item at a time, so a nested run started by an item keeps the posting order.
    bool ran = false;
    for (; count > 0; --count) {
        std::function<void()> work;
        {
            std::lock_guard lock(mutex);
            if (posted.empty())
                break;
            work = std::move(posted.front());
            posted.pop_front();
        }
        ++handled;
        work();
        ran = true;
    }
    return ran;
}

bool RunLoop::hasWorkWaiting() const
{
    std::lock_guard lock(mutex);
    return !posted.empty() || (!timers.empty() && timers.begin()->first.fireTime <= currentClock->now());
}

bool RunLoop::waitForWork(SteadyTime deadline)
{
    SteadyTime until = deadline;
    {
        std::lock_guard lock(mutex);
        if (!timers.empty() && currentClock->advancesByItself())
            until = std::min(until, deadlineAfter(timers.begin()->first.fireTime - currentClock->now()));
    }
    if (depth == 1) {
        if (io->context.stopped())
            io->context.restart();
        // A wait already over still serves what is ready.
        const auto ran = until == SteadyTime::max()          ? io->context.run_one()
            : until <= std::chrono::steady_clock::now() ? runReadyHandlers(io->context)
                                                        : io->context.run_one_until(until);
        handled += ran;
        return ran > 0;
    }
    std::unique_lock lock(mutex);
    woken.wait_until(lock, until, [this] { return wakeRequested || !posted.empty(); });
    wakeRequested = false;
    return false;
}

bool RunLoop::step(SteadyTime deadline)
{
    KIT_ASSERT(isMainThread());
    if (mainLoopEnded) {
        std::deque<std::function<void()>> droppedWork;
        std::map<TimerKey, std::function<void()>> droppedTimers;
        std::unique_lock lock(mutex);
        droppedWork.swap(posted);
        droppedTimers.swap(timers);
        timerFireTimes.clear();
        if (droppedWork.empty() && droppedTimers.empty()) {
            woken.wait_until(lock, deadline, [this] { return wakeRequested; });
            wakeRequested = false;
        }
        lock.unlock();
        return false; // the dropped work goes here, outside the lock: it may own anything
    }
    ++depth;
    bool ran = false;
    // Looking for ready handlers is a system call. With no other work the wait below serves a ready
    // one at once, so a loop that only sleeps between frames looks once per frame, not three times.
    if (depth == 1 && hasWorkWaiting()) {
        const auto polled = runReadyHandlers(io->context);
        handled += polled;
        ran = polled > 0;
    }
    ran = runPosted() || ran;
    ran = fireDueTimers() > 0 || ran;
    if (!ran)
        ran = waitForWork(deadline) || fireDueTimers() > 0;
    --depth;
    if (ran && afterWork) {
        const auto observer = afterWork; // it may remove itself
        observer();
    }
    return ran;
}

void RunLoop::setAfterWork(std::function<void()> observer)
{
    KIT_ASSERT(isMainThread());
    afterWork = std::move(observer);
}

void RunLoop::run()
{
    for (;;) {
        {
            std::lock_guard lock(mutex);
            if (stopRequested) {
                stopRequested = false;
                return;
            }
        }
        step(SteadyTime::max());
    }
}

void RunLoop::stop()
{
    {
        std::lock_guard lock(mutex);
        stopRequested = true;
    }
    wakeUp();
}

bool RunLoop::runUntil(const std::function<bool()>& predicate, double timeoutSeconds)
{
    const SteadyTime deadline = deadlineAfter(timeoutSeconds);
    while (!predicate()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return predicate();
        step(deadline);
    }
    return true;
}

void RunLoop::wakeUp()
{
    {
        std::lock_guard lock(mutex);
        wakeRequested = true;
    }
    woken.notify_all();
    // The outermost run waits inside Asio; a handler ends that wait. One pending handler is
    // enough, and keeps frequent wake-ups from piling up while the loop is not running.
    if (!ioWakePending.exchange(true))
        boost::asio::post(io->context, [this] {
            ioWakePending = false;
            ++wakesServed;
        });
}

void RunLoop::wakeUpFromOtherThread()
{
    // The main thread adds work only while it runs the loop, never while it waits: the loop looks
    // at its posted work and timers before it waits again.
    if (!isMainThread())
        wakeUp();
}

boost::asio::io_context& RunLoop::ioContext()
{
    return io->context;
}

} // namespace kit
