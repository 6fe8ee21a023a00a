#include "kit/host/FramePacer.h"

#include <algorithm>
#include <utility>

namespace kit {

FramePacer::FramePacer(double interval, std::function<Frame(bool otherWork)> frame, std::function<void()> pausing)
    : interval(interval)
    , frame(std::move(frame))
    , pausing(std::move(pausing))
{
    start();
}

FramePacer::~FramePacer()
{
    auto& loop = RunLoop::main();
    loop.setAfterWork({});
    if (scheduled != 0)
        loop.cancel(scheduled);
}

void FramePacer::start()
{
    auto& loop = RunLoop::main();
    loop.setAfterWork({});
    if (scheduled != 0)
        loop.cancel(std::exchange(scheduled, 0)); // a rest's frame, come sooner
    idleFrames = 0;
    restarted = true;
    workSeen = loop.workDone();
    nextFrameTime = loop.now();
    scheduleNext();
}

void FramePacer::scheduleNext()
{
    auto& loop = RunLoop::main();
    // Keeps the cadence: a late frame does not push every later one back.
    nextFrameTime = std::max(nextFrameTime + interval, loop.now());
    scheduled = loop.scheduleAt(nextFrameTime, [this] { tick(); });
}

void FramePacer::tick()
{
    auto& loop = RunLoop::main();
    scheduled = 0;
    loop.setAfterWork({}); // a rest ends with this frame
    // This tick is one piece of work itself; anything beyond it ran since the last frame.
    const bool otherWork = loop.workDone() - workSeen > 1;
    const auto [busy, quietUntil] = frame(otherWork || std::exchange(restarted, false));
    workSeen = loop.workDone();
    idleFrames = busy || otherWork ? 0 : idleFrames + 1;
    if (idleFrames >= kIdleFrames)
        pause();
    else if (quietUntil > nextFrameTime + interval)
        rest(quietUntil);
    else
        scheduleNext();
}

void FramePacer::rest(double time)
{
    pause();
    nextFrameTime = time;
    scheduled = RunLoop::main().scheduleAt(time, [this] { tick(); });
}

void FramePacer::pause()
{
    if (pausing)
        pausing();
    // Called after the round that ran this last frame too: only work beyond it starts the frames.
    RunLoop::main().setAfterWork([this] {
        if (RunLoop::main().workDone() != workSeen)
            start();
    });
}

} // namespace kit
