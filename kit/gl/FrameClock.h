#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

namespace kit::gl {

// The host's frame clock: the beat that GL surfaces present their frames to, so a surface draws at
// most one frame per beat and an idle canvas sleeps between beats instead of spinning. A paced clock
// beats by itself in real time (the headless host's 60 Hz); a stepped clock beats only when its host
// calls `tick()` (a window host on each display refresh, the test host on each step).
// Thread: any; locked inside.
class FrameClock final {
public:
    static std::shared_ptr<FrameClock> createPaced(double framesPerSecond);
    // `wanted`, when given, is called on a waiting thread whenever it starts to wait for a beat that
    // has not begun, so a host that stops beating while it has nothing to show can start again.
    static std::shared_ptr<FrameClock> createStepped(std::function<void()> wanted = {});

    // The clock on-screen surfaces follow: paced at 60 Hz until a host installs its own.
    static std::shared_ptr<FrameClock> display();
    static void setDisplay(std::shared_ptr<FrameClock> clock);

    // Starts the next beat of a stepped clock (ignored by a paced one) and wakes the waiters.
    void tick();

    // Blocks until a beat later than `lastSeen` has started, then stores that beat in `lastSeen`.
    // Beats missed while the caller was busy count as one. Answers false, without waiting further,
    // once `stop` is requested.
    bool waitForBeatAfter(std::uint64_t& lastSeen, std::stop_token stop);

private:
    using TimePoint = std::chrono::steady_clock::time_point;

    FrameClock(double framesPerSecond, std::function<void()> wanted);
    std::uint64_t pacedBeatAt(TimePoint time) const;

    const double framesPerSecond; // 0 for a stepped clock
    const std::function<void()> wanted;
    const TimePoint start = std::chrono::steady_clock::now();
    std::mutex mutex;
    std::condition_variable_any beat;
    std::uint64_t steppedBeats = 0; // guarded by mutex
};

} // namespace kit::gl
