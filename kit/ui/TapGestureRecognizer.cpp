/*
 * Recognizes taps by tracking the largest number of fingers down together and how far each strays
 * from where it landed. A completed tap either ends the gesture or starts a timer that fails it,
 * unless the next finger to land cancels that timer first. Finger data is cleared between taps,
 * while the tap count lasts until the timer fires or reset runs.
 */
#include "kit/ui/TapGestureRecognizer.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {
    constexpr double kAllowedMovement = 10;
    constexpr double kMaximumTapInterval = 0.35;
}

TapGestureRecognizer::~TapGestureRecognizer()
{
    cancelTimer();
}

void TapGestureRecognizer::cancelTimer()
{
    if (timer)
        RunLoop::main().cancel(timer);
    timer = 0;
}

void TapGestureRecognizer::touchesBegan(const TouchSet& touches, const Event&)
{
    cancelTimer();
    for (const auto& touch : touches)
        starts[touch.get()] = touch->windowLocation();
    // Fingers of one tap may land in separate calls, so the peak is kept and compared with the
    // required number when the last one lifts.
    mostTouches = std::max(mostTouches, activeTouches().size());
    // A finger landing after one of the same tap lifted starts no part of this tap.
    if (mostTouches > static_cast<size_t>(touchesRequired) || liftedInTap)
        setState(State::failed);
}

void TapGestureRecognizer::touchesMoved(const TouchSet& touches, const Event&)
{
    for (const auto& touch : touches) {
        const Point start = starts[touch.get()];
        const Point now = touch->windowLocation();
        // Straight-line distance from the landing point, not path length: a move of 6 across and 8
        // down is exactly 10 and still passes.
        if (std::hypot(now.x - start.x, now.y - start.y) > kAllowedMovement) {
            setState(State::failed);
            return;
        }
    }
}

void TapGestureRecognizer::touchesEnded(const TouchSet& touches, const Event& event)
{
    // The lifting position gets the same distance check, so a finger that strayed since its last
    // move fails here.
    touchesMoved(touches, event);
    if (state() != State::possible)
        return;
    if (activeTouches().size() > touches.size()) {
        liftedInTap = true;
        return;
    }
    liftedInTap = false;
    // The last finger of this tap lifted.
    if (mostTouches != static_cast<size_t>(touchesRequired)) {
        setState(State::failed);
        return;
    }
    ++taps;
    mostTouches = 0;
    starts.clear();
    if (taps >= tapsRequired) {
        setState(State::ended);
        return;
    }
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    timer = RunLoop::main().schedule(kMaximumTapInterval, [weak] {
        if (auto self = std::static_pointer_cast<TapGestureRecognizer>(weak.lock())) {
            // This timer has already fired; zeroing its id first keeps a later cancelTimer from
            // cancelling it again.
            self->timer = 0;
            self->taps = 0;
            self->setState(State::failed);
        }
    });
}

void TapGestureRecognizer::reset()
{
    GestureRecognizer::reset();
    cancelTimer();
    taps = 0;
    mostTouches = 0;
    liftedInTap = false;
    starts.clear();
}

} // namespace kit
