/*
 * Turns touches on a view into control events and keeps the highlighted, disabled and selected
 * flags. One touch is followed at a time: touchesBegan picks it, and the later handlers act on
 * that touch alone until it ends, is cancelled or tracking is refused. Each handler feeds the
 * shared tracking state, which yields the event bits, then updates the highlight, calls its
 * tracking hook and runs the matching actions last, so an action sees the control's state already
 * updated.
 */
#include "kit/ui/Control.h"

#include "kit/ui/Touch.h"

#include <algorithm>

namespace kit {

Control::Control(Rect frame)
    : View(frame)
{
}

int Control::addTarget(Action action, unsigned events)
{
    const int id = nextTargetId++;
    targets.push_back({ id, std::move(action), events });
    return id;
}

void Control::removeTarget(int target)
{
    std::erase_if(targets, [target](const Target& entry) { return entry.id == target; });
}

void Control::removeAllTargets()
{
    targets.clear();
}

// The control must be owned by a shared_ptr, or shared_from_this throws.
void Control::sendActionsForControlEvents(unsigned events)
{
    auto keepAlive = shared_from_this(); // an action may remove this control from the screen
    // Copied, because an action may add or remove targets while the list is walked.
    const auto listening = targets;
    // A target matches when it shares at least one bit with the sent mask, and runs once however
    // many it shares: registered for 6 and sent 3, 6 & 3 is 2, so it runs. One removed by an
    // earlier action in this pass still runs; one added waits for the next send.
    for (const auto& target : listening) {
        if ((target.events & events) != 0 && target.action)
            target.action(*this);
    }
}

unsigned Control::state() const
{
    unsigned result = kControlStateNormal;
    if (isHighlighted)
        result |= kControlStateHighlighted;
    if (!isEnabled)
        result |= kControlStateDisabled;
    if (isSelected)
        result |= kControlStateSelected;
    return result;
}

void Control::setEnabled(bool enabled)
{
    if (enabled == isEnabled)
        return;
    isEnabled = enabled;
    // Disabling drops the touch being followed without sending events or calling cancelTracking.
    // The highlight is cleared directly, not through setHighlighted, so stateDidChange runs once
    // for both changes.
    if (!enabled) {
        stopTracking();
        isHighlighted = false;
    }
    stateDidChange();
}

void Control::setSelected(bool selected)
{
    if (selected == isSelected)
        return;
    isSelected = selected;
    stateDidChange();
}

void Control::setHighlighted(bool highlighted)
{
    if (highlighted == isHighlighted)
        return;
    isHighlighted = highlighted;
    stateDidChange();
}

void Control::stateDidChange()
{
    setNeedsDisplay();
}

bool Control::beginTracking(Point)
{
    return true;
}

bool Control::continueTracking(Point)
{
    return true;
}

void Control::endTracking(Point) { }

void Control::cancelTracking() { }

Point Control::locationOf(const TouchSet& touches) const
{
    for (const auto& touch : touches) {
        if (touch == trackedTouch)
            return touch->locationInView(this);
    }
    // Without the tracked touch in the set, the first touch stands in, and an empty set gives the
    // origin.
    return touches.empty() ? Point {} : touches.front()->locationInView(this);
}

void Control::stopTracking()
{
    trackedTouch.reset();
    tracking.cancelled();
}

void Control::touchesBegan(const TouchSet& touches, const Event& event)
{
    if (!isEnabled || touches.empty()) {
        View::touchesBegan(touches, event);
        return;
    }
    // Further touches are ignored while one is followed.
    if (trackedTouch)
        return;
    auto keepAlive = shared_from_this();
    trackedTouch = touches.front();
    const Point location = trackedTouch->locationInView(this);
    const unsigned events = tracking.began(trackedTouch->tapCount() > 1);
    setHighlighted(true);
    // A refusal ends the tracking and the highlight, but the events already worked out are still
    // sent below.
    if (!beginTracking(location)) {
        stopTracking();
        setHighlighted(false);
    }
    sendActionsForControlEvents(events);
}

void Control::touchesMoved(const TouchSet& touches, const Event& event)
{
    // Once disabled, the control has no tracked touch, so the rest of that touch goes to the View
    // handling.
    if (!trackedTouch || std::find(touches.begin(), touches.end(), trackedTouch) == touches.end()) {
        if (!isEnabled)
            View::touchesMoved(touches, event);
        return;
    }
    auto keepAlive = shared_from_this();
    const Point location = locationOf(touches);
    const unsigned events = tracking.moved(TouchTracking::withinSlop(bounds(), location));
    setHighlighted(tracking.isInside());
    if (!continueTracking(location)) {
        stopTracking();
        setHighlighted(false);
    }
    sendActionsForControlEvents(events);
}

void Control::touchesEnded(const TouchSet& touches, const Event& event)
{
    if (!trackedTouch || std::find(touches.begin(), touches.end(), trackedTouch) == touches.end()) {
        if (!isEnabled)
            View::touchesEnded(touches, event);
        return;
    }
    auto keepAlive = shared_from_this();
    const Point location = locationOf(touches);
    // Released only after locationOf, which looks for the tracked touch, and before the actions,
    // which may start from a control that follows nothing.
    trackedTouch.reset();
    const unsigned events = tracking.ended(TouchTracking::withinSlop(bounds(), location));
    setHighlighted(false);
    endTracking(location);
    sendActionsForControlEvents(events);
}

void Control::touchesCancelled(const TouchSet& touches, const Event& event)
{
    if (!trackedTouch || std::find(touches.begin(), touches.end(), trackedTouch) == touches.end()) {
        if (!isEnabled)
            View::touchesCancelled(touches, event);
        return;
    }
    auto keepAlive = shared_from_this();
    trackedTouch.reset();
    const unsigned events = tracking.cancelled();
    setHighlighted(false);
    cancelTracking();
    sendActionsForControlEvents(events);
}

} // namespace kit
