#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace boost::asio {
class io_context;
}

namespace kit {

class Clock;

// The main thread's loop: posted work (in posting order), timers (in fire-time order, on the
// loop's Clock) and Boost.Asio handlers of `ioContext()` (sockets, signals), all on the main
// thread. There is one mode: timers fire whatever the loop is doing, also in nested runs.
//
// Nesting: work that runs on the loop may itself run the loop (runUntil, Completion::wait) to wait
// for something; the nested run serves posted work and timers, but Asio handlers only run in the
// outermost run, since Asio forbids running an io_context inside its own handler.
//
// Thread: main for run, runUntil, fireDueTimers; post, schedule, cancel, wakeUp, stop, now and
// setClock from any thread.
class RunLoop final {
public:
    using TimerId = std::uint64_t;
    static constexpr double kForever = std::numeric_limits<double>::infinity();

    static RunLoop& main();

    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    void post(std::function<void()> work);

    // Runs `work` once `now()` reaches `fireTime` (a time of the loop's clock). Cancelling an id
    // that already fired or was cancelled does nothing.
    TimerId scheduleAt(double fireTime, std::function<void()> work);
    TimerId schedule(double delaySeconds, std::function<void()> work);
    void cancel(TimerId timer);

    double now() const;
    std::shared_ptr<Clock> clock() const;
    // Swaps the clock; pending timers keep their remaining delay on the new clock.
    void setClock(std::shared_ptr<Clock> clock);

    // The fire time of the earliest pending timer.
    std::optional<double> nextFireTime() const;
    // Fires every timer due at the current time, in order; returns how many fired.
    int fireDueTimers();

    // Runs until `stop()`.
    void run();
    // Any thread: ends the innermost `run()` after its current step.
    void stop();
    // Runs the loop until `predicate` holds (checked before running and after each piece of work)
    // or `timeoutSeconds` of real time pass; returns the predicate's last answer. The timeout is
    // real time even under a manual clock, so a test that waits in vain fails instead of hanging.
    bool runUntil(const std::function<bool()>& predicate, double timeoutSeconds = kForever);
    // Any thread: makes a waiting run look at its predicate again.
    void wakeUp();

    // Main thread: how many pieces of work (posted work, timers, Asio handlers) have run so far,
    // not counting the loop's own wake-ups.
    std::uint64_t workDone() const { return handled - wakesServed; }
    // Main thread: `observer` runs after every round in which work ran, outside that work; empty to
    // remove. A host that stopped its own timer for lack of work starts it again from here.
    void setAfterWork(std::function<void()> observer);

    // The Asio context whose handlers run on this loop (its outermost run). Callers include
    // <boost/asio/io_context.hpp> themselves, so this header stays light.
    boost::asio::io_context& ioContext();

private:
    RunLoop();
    ~RunLoop();

    using SteadyTime = std::chrono::steady_clock::time_point;
    struct TimerKey {
        double fireTime = 0;
        TimerId id = 0;
        auto operator<=>(const TimerKey&) const = default;
    };
    struct Io;

    // One round: Asio handlers ready now, the work posted before it began, due timers; when none
    // of them ran, waits until new work, the next timer or `deadline`, and fires the timers due
    // then. True when anything ran.
    bool step(SteadyTime deadline);
    bool runPosted();
    // Whether work was posted or a timer is due.
    bool hasWorkWaiting() const;
    // True when an Asio handler ran while waiting (only the outermost run serves them).
    bool waitForWork(SteadyTime deadline);
    std::optional<std::function<void()>> takeDueTimer(double now, TimerId before);
    // Wakes the loop for work added to it, unless the main thread added it.
    void wakeUpFromOtherThread();

    std::unique_ptr<Io> io;
    int depth = 0; // nesting of running steps; main thread only
    std::uint64_t handled = 0; // main thread only
    std::uint64_t wakesServed = 0; // of `handled`, the loop's own wake-ups; main thread only
    std::function<void()> afterWork; // main thread only
    std::atomic<bool> ioWakePending = false; // at most one wake-up handler waits in `io`

    mutable std::mutex mutex; // guards everything below
    std::condition_variable woken;
    std::deque<std::function<void()>> posted;
    std::map<TimerKey, std::function<void()>> timers;
    std::unordered_map<TimerId, double> timerFireTimes;
    TimerId nextTimerId = 1;
    std::shared_ptr<Clock> currentClock;
    bool wakeRequested = false;
    bool stopRequested = false;
};

} // namespace kit
