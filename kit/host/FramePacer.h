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
// A frame may also answer that nothing will change on the screen before a later time (an animation
// moving its layer less than a pixel a frame): the frames then rest as when idle until that time,
// or until other work comes first.
// Thread: main.
class FramePacer final {
public:
    static constexpr int kIdleFrames = 10;

    // What a frame answers: whether it had something to do (input, a changed picture, a beat
    // awaited, an animation still running), and the time on the main loop's clock before which no
    // frame is needed unless other work comes; 0 when the next frame may be.
    struct Frame {
        bool busy = false;
        double quietUntil = 0;
    };

    // `frame` is told whether other work ran on the main loop since the last frame: when none did
    // after a rest, nothing new can have come in meanwhile. `pausing`, when given, runs as the
    // frames stop or rest: a host arms its wait for input there.
    FramePacer(double interval, std::function<Frame(bool otherWork)> frame, std::function<void()> pausing = {});
    ~FramePacer();
    FramePacer(const FramePacer&) = delete;
    FramePacer& operator=(const FramePacer&) = delete;

    // Paused for lack of work; a rest is not a pause, as its frame is due.
    bool paused() const { return scheduled == 0; }

private:
    void start();
    void scheduleNext();
    void tick();
    void pause();
    // The next frame comes at `time`, or as soon as other work starts the frames.
    void rest(double time);

    const double interval;
    const std::function<Frame(bool otherWork)> frame;
    const std::function<void()> pausing;
    RunLoop::TimerId scheduled = 0;
    double nextFrameTime = 0; // on the main loop's clock
    std::uint64_t workSeen = 0;
    int idleFrames = 0;
    bool restarted = false; // by work that ran before the next frame's count of work began
};

} // namespace kit
