/*
 * Lets threads sleep until the next frame beat. A paced clock derives its beats from the time
 * since `start`, while a stepped one counts calls of tick(); a rate above 0 tells the two apart.
 * Each waiter passes in the last beat it saw, so several can share one clock.
 */
#include "kit/gl/FrameClock.h"

#include <cmath>

namespace kit::gl {

namespace {

    std::mutex displayMutex;
    std::shared_ptr<FrameClock> displayClock; // guarded by displayMutex

} // namespace

FrameClock::FrameClock(double framesPerSecond, std::function<void()> wanted)
    : framesPerSecond(framesPerSecond)
    , wanted(std::move(wanted))
{
}

std::shared_ptr<FrameClock> FrameClock::createPaced(double framesPerSecond)
{
    return std::shared_ptr<FrameClock>(new FrameClock(framesPerSecond, {}));
}

std::shared_ptr<FrameClock> FrameClock::createStepped(std::function<void()> wanted)
{
    return std::shared_ptr<FrameClock>(new FrameClock(0, std::move(wanted)));
}

std::shared_ptr<FrameClock> FrameClock::display()
{
    std::lock_guard lock(displayMutex);
    if (!displayClock)
        displayClock = createPaced(60);
    return displayClock;
}

void FrameClock::setDisplay(std::shared_ptr<FrameClock> clock)
{
    std::lock_guard lock(displayMutex);
    // Null makes the next display() create a new 60 Hz clock; whoever holds the old clock stays on
    // it.
    displayClock = std::move(clock);
}

void FrameClock::tick()
{
    if (framesPerSecond > 0)
        return;
    {
        // Counted under the lock so that a waiter cannot check the old count and then miss the
        // wake-up.
        std::lock_guard lock(mutex);
        ++steppedBeats;
    }
    beat.notify_all();
}

std::uint64_t FrameClock::pacedBeatAt(TimePoint time) const
{
    const std::chrono::duration<double> elapsed = time - start;
    return static_cast<std::uint64_t>(std::floor(elapsed.count() * framesPerSecond));
}

bool FrameClock::waitForBeatAfter(std::uint64_t& lastSeen, std::stop_token stop)
{
    std::unique_lock lock(mutex);
    if (framesPerSecond <= 0) {
        if (steppedBeats <= lastSeen && wanted) {
            // The callback may call tick(), which takes the same mutex; a beat it starts is seen
            // by the check in the wait below.
            lock.unlock();
            wanted();
            lock.lock();
        }
        if (!beat.wait(lock, stop, [&] { return steppedBeats > lastSeen; }))
            return false;
        lastSeen = steppedBeats;
        return true;
    }
    const auto next = lastSeen + 1;
    const auto beatTime = start
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(static_cast<double>(next) / framesPerSecond));
    // Nothing notifies a paced clock's waiters but a stop request, so the predicate only sees stops.
    beat.wait_until(lock, stop, beatTime, [] { return false; });
    if (stop.stop_requested())
        return false;
    // At 60 beats per second, a caller with `lastSeen` 3 that gets here 0.11 s after `start`
    // stores floor(6.6) = 6. Taking at least `next` guards against rounding down to the beat
    // before.
    lastSeen = std::max(next, pacedBeatAt(std::chrono::steady_clock::now()));
    return true;
}

} // namespace kit::gl
