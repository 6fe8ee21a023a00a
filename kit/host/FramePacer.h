#pragma once

#include "kit/foundation/RunLoop.h"

#include <cstdint>
#include <functional>

namespace kit {

// Runs a host's frame every `interval` while the application has something to show, and stops once
// `kIdleFrames` frames in a row had nothing to do and no other work ran on the main loop between
// them. The next piece of work on the main loop starts the frames again. An idle application so
// draws no frame and fires no timer: every change on screen is made by some work on the main loop
// (an input event, a timer, a posted message, a socket's answer), and that work wakes the frames.
// Thread: main.
class FramePacer final {
public:
    static constexpr int kIdleFrames = 10;

    // `frame` answers whether it had something to do (input, a changed picture, a beat awaited).
    // `pausing`, when given, runs as the frames stop: a host arms its wait for input there.
    FramePacer(double interval, std::function<bool()> frame, std::function<void()> pausing = {});
    ~FramePacer();
    FramePacer(const FramePacer&) = delete;
    FramePacer& operator=(const FramePacer&) = delete;

    bool paused() const { return scheduled == 0; }

private:
    void start();
    void scheduleNext();
    void tick();
    void pause();

    const double interval;
    const std::function<bool()> frame;
    const std::function<void()> pausing;
    RunLoop::TimerId scheduled = 0;
    double nextFrameTime = 0; // on the main loop's clock
    std::uint64_t workSeen = 0;
    int idleFrames = 0;
};

} // namespace kit
