/*
 * Recognises a held press by pairing touch positions with a run loop timer. Landing touches record
 * where they started and restart the timer once the finger count is right; the timer begins the
 * gesture, unless a move beyond the allowance or a lift fails it first. Once active, moves and
 * lifts only change its state, and reset clears timer and positions.
 */
#include "kit/ui/LongPressGestureRecognizer.h"

#include <cmath>

namespace kit {

LongPressGestureRecognizer::~LongPressGestureRecognizer()
{
    cancelTimer();
}

void LongPressGestureRecognizer::cancelTimer()
{
    if (timer)
        RunLoop::main().cancel(timer);
    timer = 0;
}

void LongPressGestureRecognizer::touchesBegan(const TouchSet& touches, const Event&)
{
    if (state() != State::possible)
        return;
    for (const auto& touch : touches)
        starts[touch.get()] = touch->windowLocation();
    const size_t count = activeTouches().size();
    // Comes before the count checks, so an extra finger also stops the wait started for fewer.
    cancelTimer();
    if (count > static_cast<size_t>(touchesRequired)) {
        setState(State::failed);
        return;
    }
    if (count < static_cast<size_t>(touchesRequired))
        return;
    // Held weakly, so a pending timer neither keeps the recognizer alive nor touches a destroyed
    // one.
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    timer = RunLoop::main().schedule(minimumDuration, [weak] {
        if (auto self = std::static_pointer_cast<LongPressGestureRecognizer>(weak.lock())) {
            self->timer = 0;
            self->setState(State::began);
        }
    });
}

void LongPressGestureRecognizer::touchesMoved(const TouchSet& touches, const Event&)
{
    if (isActive()) {
        setState(State::changed);
        return;
    }
    for (const auto& touch : touches) {
        const Point start = starts[touch.get()];
        const Point now = touch->windowLocation();
        // With an allowance of 10, a drift of (6, 8) measures exactly 10 and still passes.
        if (std::hypot(now.x - start.x, now.y - start.y) > movement) {
            setState(State::failed);
            return;
        }
    }
}

void LongPressGestureRecognizer::touchesEnded(const TouchSet&, const Event&)
{
    if (isActive())
        setState(State::ended);
    else
        setState(State::failed);
}

void LongPressGestureRecognizer::reset()
{
    GestureRecognizer::reset();
    cancelTimer();
    starts.clear();
}

} // namespace kit
