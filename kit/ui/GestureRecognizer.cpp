/*
 * Runs the state machine by which several gestures compete for the same touches. `deliver` sorts
 * incoming touches into owned and ignored ones and calls the touch hooks, which can ask for a new
 * state through `setState`. A first recognition must pass `mayRecognize`, may be parked in
 * `pendingState` until required recognizers fail, then fails its rivals and tells the targets.
 * Recognizers inform each other through `didFail` and `requiredDidFinish`, and the window about
 * touches and ends held back from the view. A finished gesture goes back to possible once its last
 * touch has gone.
 */
#include "kit/ui/GestureRecognizer.h"

#include "kit/ui/View.h"
#include "kit/ui/Window.h"

#include <algorithm>

namespace kit {

namespace {
    template <typename List> void eraseTouch(List& list, const Touch* touch)
    {
        std::erase_if(list, [&](const auto& t) { return t.get() == touch; });
    }
}

GestureRecognizer::GestureRecognizer(Action action)
{
    // An empty action is left out because `notifyTargets` calls each entry without checking it.
    if (action)
        actions.push_back(std::move(action));
}

GestureRecognizer::~GestureRecognizer() = default;

void GestureRecognizer::setView(View* view)
{
    attachedView = view;
    if (!view && currentState != State::possible)
        reset();
}

void GestureRecognizer::setEnabled(bool enabled)
{
    if (isEnabled == enabled)
        return;
    isEnabled = enabled;
    if (enabled)
        return;
    // The state changes while `touches` is still filled, since `didFail` walks that list to
    // release the touches in the window.
    if (isActive())
        setState(State::cancelled);
    else if (currentState == State::possible && !touches.empty())
        setState(State::failed);
    // Fingers still down move to the ignored list, so their later moves and ends are skipped even
    // if the recognizer is enabled again before they lift.
    ignoredTouches.insert(ignoredTouches.end(), touches.begin(), touches.end());
    touches.clear();
    resetIfDone();
}

void GestureRecognizer::requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other)
{
    // Both links are weak and neither side owns the other. This side checks `requiredToFail` when
    // it wants to recognize; the other side walks `dependents` when it recognizes or fails.
    requiredToFail.push_back(other);
    other->dependents.push_back(weak_from_this());
}

Point GestureRecognizer::locationInView(const View* view) const
{
    // Avoids dividing by zero below. Otherwise the answer is the mean of the touches: (10, 20) and
    // (30, 40) give (20, 30).
    if (touches.empty())
        return {};
    Point sum;
    for (const auto& touch : touches) {
        const Point p = touch->locationInView(view);
        sum.x += p.x;
        sum.y += p.y;
    }
    const double n = static_cast<double>(touches.size());
    return { sum.x / n, sum.y / n };
}

Point GestureRecognizer::locationOfTouch(size_t index, const View* view) const
{
    return index < touches.size() ? touches[index]->locationInView(view) : Point {};
}

bool GestureRecognizer::acceptsTouch(const Touch& touch)
{
    if (!isEnabled || !attachedView)
        return false;
    auto delegate = recognizerDelegate.lock();
    return !delegate || delegate->gestureRecognizerShouldReceiveTouch(*this, touch);
}

void GestureRecognizer::deliver(TouchPhase phase, const TouchSet& changed, const Event& event)
{
    auto keepAlive = shared_from_this(); // a target may drop the recognizer
    TouchSet mine;
    for (const auto& touch : changed) {
        const bool ignored = std::find(ignoredTouches.begin(), ignoredTouches.end(), touch) != ignoredTouches.end();
        if (ignored) {
            if (!touch->isActive())
                eraseTouch(ignoredTouches, touch.get());
            continue;
        }
        if (phase == TouchPhase::began) {
            // A finger that lands after the gesture has finished, while another is still down, is
            // ignored for its whole life.
            if (currentState == State::possible || isActive())
                touches.push_back(touch);
            else
                ignoredTouches.push_back(touch);
        }
        if (std::find(touches.begin(), touches.end(), touch) != touches.end())
            mine.push_back(touch);
    }
    if (mine.empty())
        return;
    if (currentState == State::possible || isActive()) {
        switch (phase) {
        case TouchPhase::began:
            touchesBegan(mine, event);
            break;
        case TouchPhase::moved:
        case TouchPhase::stationary:
            touchesMoved(mine, event);
            break;
        case TouchPhase::ended:
            touchesEnded(mine, event);
            break;
        case TouchPhase::cancelled:
            touchesCancelled(mine, event);
            break;
        }
    }
    // The end is kept from the view while the gesture may still be recognized; `cancelViewTouches`
    // or `releaseHeldEnds` settles it later.
    if (phase == TouchPhase::ended && delaysEnded && currentState == State::possible)
        heldEnds.insert(heldEnds.end(), mine.begin(), mine.end());
    if (phase == TouchPhase::ended || phase == TouchPhase::cancelled) {
        // Fingers gone without a gesture: nothing more can come of them.
        const bool allGone = touches.size() == mine.size();
        if (currentState == State::possible && allGone && !inProgress() && !pendingState)
            didFail();
        // Erased only after `didFail` has had its chance to release these touches in the window.
        for (const auto& touch : mine)
            eraseTouch(touches, touch.get());
    }
    resetIfDone();
}

void GestureRecognizer::resetIfDone()
{
    const bool finished
        = currentState == State::ended || currentState == State::cancelled || currentState == State::failed;
    // While a finger remains, the finished state stays, which keeps new touches from starting a
    // gesture halfway.
    if (finished && touches.empty()) {
        reset();
    }
}

void GestureRecognizer::touchesBegan(const TouchSet&, const Event&) { }
void GestureRecognizer::touchesMoved(const TouchSet&, const Event&) { }
void GestureRecognizer::touchesEnded(const TouchSet&, const Event&) { }

void GestureRecognizer::touchesCancelled(const TouchSet&, const Event&)
{
    if (isActive())
        setState(State::cancelled);
    else if (currentState == State::possible)
        setState(State::failed);
}

bool GestureRecognizer::holdsEndOf(const std::shared_ptr<Touch>& touch) const
{
    // A held end counts only while the state is possible, so it stops counting as soon as the
    // state moves on, even before `heldEnds` is emptied.
    return delaysEnded && currentState == State::possible
        && std::find(heldEnds.begin(), heldEnds.end(), touch) != heldEnds.end();
}

void GestureRecognizer::reset()
{
    releaseHeldEnds();
    currentState = State::possible;
    pendingState.reset();
    // A finger still down is ignored until it lifts, so the rest of its movement cannot start a
    // fresh gesture.
    ignoredTouches.insert(ignoredTouches.end(), touches.begin(), touches.end());
    std::erase_if(ignoredTouches, [](const auto& t) { return !t->isActive(); });
    touches.clear();
}

// State changes --------------------------------------------------------------------------------

void GestureRecognizer::setState(State state)
{
    auto keepAlive = shared_from_this();
    const bool recognizing = currentState == State::possible && (state == State::began || state == State::ended);
    if (state == State::failed) {
        // Only a possible gesture can fail; an active one has to be cancelled, and the request is
        // dropped here.
        if (currentState == State::possible)
            didFail();
        return;
    }
    if (currentState == State::failed || currentState == State::ended || currentState == State::cancelled)
        return; // over until reset
    if (!recognizing) {
        // From possible, changed and cancelled have no meaning. A repeated state is dropped too,
        // except changed, which is reported to the targets each time.
        if (currentState == State::possible || (currentState == state && state != State::changed))
            return;
        enter(state);
        return;
    }
    if (!mayRecognize()) {
        didFail();
        return;
    }
    if (waitsForFailure()) {
        // A later request replaces this one: if ended arrives while began is waiting, the targets
        // hear only ended.
        pendingState = state;
        return;
    }
    // Rivals fail before the targets run, so an action already finds them out of the contest.
    excludeOthers();
    enter(state);
    if (cancelsTouches)
        cancelViewTouches();
    else
        releaseHeldEnds();
    for (const auto& weakDependent : dependents) {
        if (auto dependent = weakDependent.lock())
            dependent->requiredDidFinish(false);
    }
}

bool GestureRecognizer::mayRecognize()
{
    auto delegate = recognizerDelegate.lock();
    if (delegate && !delegate->gestureRecognizerShouldBegin(*this))
        return false;
    // A required recognizer that is active or has ended has won, so this one may not recognize at
    // all. One that is still possible is left to `waitsForFailure`.
    for (const auto& weakRequired : requiredToFail) {
        auto required = weakRequired.lock();
        if (required && (required->isActive() || required->currentState == State::ended))
            return false;
    }
    // A gesture already under way on the same touches keeps them.
    for (const auto& other : sharers()) {
        if (other->isActive() && !allowsSimultaneous(*other))
            return false;
    }
    return true;
}

bool GestureRecognizer::waitsForFailure() const
{
    // Waits only for a required recognizer that has touches or is in progress. An idle one has
    // nothing to fail at, and waiting for it could last forever.
    return std::any_of(requiredToFail.begin(), requiredToFail.end(), [](const auto& weakRequired) {
        auto required = weakRequired.lock();
        return required && required->currentState == State::possible
            && (!required->touches.empty() || required->inProgress());
    });
}

void GestureRecognizer::enter(State state)
{
    // Set before the targets are called, so an action reads the new state from its sender.
    currentState = state;
    pendingState.reset();
    notifyTargets();
}

void GestureRecognizer::notifyTargets()
{
    const auto list = actions; // a target may add targets
    for (const auto& action : list)
        action(*this);
}

std::vector<std::shared_ptr<GestureRecognizer>> GestureRecognizer::sharers() const
{
    std::vector<std::shared_ptr<GestureRecognizer>> result;
    for (const auto& touch : touches) {
        for (const auto& weakOther : touch->gestureRecognizers()) {
            // A recognizer following two of these fingers is listed by both touches but added
            // once. The locked pointers keep the others alive while the callers loop over them.
            auto other = weakOther.lock();
            if (other && other.get() != this && std::find(result.begin(), result.end(), other) == result.end())
                result.push_back(other);
        }
    }
    return result;
}

bool GestureRecognizer::allowsSimultaneous(GestureRecognizer& other)
{
    auto mine = recognizerDelegate.lock();
    auto theirs = other.recognizerDelegate.lock();
    // One yes from either delegate is enough; without delegates the two gestures exclude each
    // other.
    return (mine && mine->gestureRecognizerShouldRecognizeSimultaneously(*this, other))
        || (theirs && theirs->gestureRecognizerShouldRecognizeSimultaneously(other, *this));
}

void GestureRecognizer::excludeOthers()
{
    for (const auto& other : sharers()) {
        // Active rivals need no handling here, as `mayRecognize` has already refused if one of
        // them objects.
        if (other->currentState == State::possible && !allowsSimultaneous(*other))
            other->didFail();
    }
}

void GestureRecognizer::cancelViewTouches()
{
    TouchSet cut = touches;
    // Touches with a held end have already left `touches`, so they are added for the view to lose
    // them too.
    cut.insert(cut.end(), heldEnds.begin(), heldEnds.end());
    heldEnds.clear();
    for (const auto& touch : cut) {
        if (auto* window = dynamic_cast<Window*>(touch->window().get()))
            window->cutTouchFromView(touch);
    }
}

void GestureRecognizer::releaseHeldEnds()
{
    TouchSet released;
    // Emptied before the window is called, so a nested call finds no ends left and each is
    // released once.
    released.swap(heldEnds);
    for (const auto& touch : released) {
        if (auto* window = dynamic_cast<Window*>(touch->window().get()))
            window->releaseHeldEnd(touch);
    }
}

void GestureRecognizer::didFail()
{
    auto keepAlive = shared_from_this();
    // Set before the dependents are told, because their `waitsForFailure` looks at this state and
    // would otherwise keep waiting. The targets are not called for a failure.
    currentState = State::failed;
    pendingState.reset();
    for (const auto& touch : touches) {
        if (auto* window = dynamic_cast<Window*>(touch->window().get()))
            window->releaseHeldTouch(touch);
    }
    releaseHeldEnds();
    for (const auto& weakDependent : dependents) {
        if (auto dependent = weakDependent.lock())
            dependent->requiredDidFinish(true);
    }
    resetIfDone();
}

void GestureRecognizer::requiredDidFinish(bool failed)
{
    if (currentState != State::possible)
        return;
    if (!failed) {
        // What this recognizer waited to fail was recognised instead.
        if (pendingState || !touches.empty())
            didFail();
        return;
    }
    // With two required recognizers, the first failure leaves this one waiting and the second lets
    // it go on.
    if (pendingState && !waitsForFailure()) {
        const State state = *pendingState;
        pendingState.reset();
        // Goes through all the checks again, so the delegate is asked a second time and a rival
        // that began meanwhile can still win.
        setState(state);
        // The fingers may have lifted during the wait, in which case no further `deliver` would
        // come to do the reset.
        resetIfDone();
    }
}

} // namespace kit
