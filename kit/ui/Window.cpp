/*
 * Turns finger changes into touch callbacks for gesture recognizers and views. sendTouches creates
 * or updates a Touch for each finger in the active map, then hands the changes on phase by phase;
 * deliver asks the recognizers first and deliverToViews follows. Flags on the Touch record what
 * its view may get and has already got: viewCut, viewHeld, viewEndHeld, viewSawBegan and
 * viewSawEnd. Recognizers act on those flags later through cutTouchFromView, releaseHeldTouch and
 * releaseHeldEnd. Together they keep one rule: a view gets moves and an end only after a began,
 * and at most one end.
 */
#include "kit/ui/Window.h"

#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/ui/Application.h"
#include "kit/ui/Control.h"
#include "kit/ui/Device.h"
#include "kit/ui/GestureRecognizer.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {
    // A finger that lands this soon and this near after the last one lifted continues its taps.
    constexpr double kMultipleTapInterval = 0.35;
    constexpr double kMultipleTapDistance = 20;

    // True while at least one living recognizer of the touch both delays the began and has not
    // decided. Recognizers that are gone no longer delay anything.
    bool delays(const Touch& touch)
    {
        const auto& list = touch.gestureRecognizers();
        return std::any_of(list.begin(), list.end(), [](const auto& weak) {
            auto recognizer = weak.lock();
            return recognizer && recognizer->delaysTouchesBegan() && recognizer->isUndecided();
        });
    }

    bool delaysEnd(const std::shared_ptr<Touch>& touch)
    {
        const auto& list = touch->gestureRecognizers();
        return std::any_of(list.begin(), list.end(), [&](const auto& weak) {
            auto recognizer = weak.lock();
            return recognizer && recognizer->holdsEndOf(touch);
        });
    }
}

Window::Window(Rect frame)
    : View(frame)
{
}

void Window::makeKeyAndVisible()
{
    setFrame(Device::screenBounds());
    // shared_from_this throws if no shared_ptr owns the window, so a window on the stack cannot
    // become key.
    Application::shared().makeKeyWindow(std::static_pointer_cast<Window>(shared_from_this()));
}

void Window::layoutSubviews()
{
    // The root view follows each change of the window's size; setRootView gives just the first
    // frame.
    if (root)
        root->setFrame(bounds());
}

void Window::setRootView(std::shared_ptr<View> view)
{
    if (root)
        root->removeFromSuperview();
    root = std::move(view);
    if (root) {
        root->setFrame(bounds());
        addSubview(root);
    }
}

// Listed by finger number, the order of the map. During delivery it still includes touches that
// have just ended, as sendTouches erases them afterwards.
TouchSet Window::activeTouches() const
{
    TouchSet result;
    for (const auto& [finger, touch] : active)
        result.push_back(touch);
    return result;
}

Event Window::currentEvent(double timestamp) const
{
    return Event(activeTouches(), timestamp);
}

// Exclusivity works in both directions: a finger on an exclusive view blocks new touches
// elsewhere, and an exclusive view refuses a finger while another view is touched. More fingers on
// the same view are not refused here.
bool Window::refusedByExclusivity(const View* view) const
{
    for (const auto& [finger, touch] : active) {
        auto other = touch->view();
        if (other.get() == view)
            continue;
        if ((other && other->exclusiveTouch()) || (view && view->exclusiveTouch()))
            return true;
    }
    return false;
}

int Window::tapCountFor(Point location, double timestamp) const
{
    const bool near
        = std::hypot(location.x - lastTap.location.x, location.y - lastTap.location.y) <= kMultipleTapDistance;
    // The time runs from the last lift to this landing. After a first tap lifted at 10.0 s,
    // landing 10 units away at 10.3 s gives 2; landing at 10.5 s gives 1. The initial timestamp of
    // -1e9 makes the very first touch count 1.
    return near && timestamp - lastTap.timestamp <= kMultipleTapInterval ? lastTap.count + 1 : 1;
}

std::shared_ptr<Touch> Window::beginTouch(const TouchInput& input, double timestamp)
{
    // Pending layout is done first, so the hit test sees current frames.
    layoutIfNeeded();
    View* hit = hitTest(input.location, nullptr);
    auto view = hit ? hit->shared_from_this() : nullptr;
    auto touch = std::make_shared<Touch>(std::static_pointer_cast<View>(shared_from_this()), view, input.location,
        timestamp, tapCountFor(input.location, timestamp));
    if (!view || refusedByExclusivity(view.get())) {
        // The touch is still returned and tracked, so its later moves and end are matched to the
        // finger, but it has no recognizers and its view hears nothing.
        touch->viewCut = true;
        return touch;
    }
    if (!view->multipleTouchEnabled()) {
        // The new touch is not in active yet, so a match means an earlier finger is on the view.
        // Only the view loses the second finger; the recognizers still get it.
        const bool busy = std::any_of(
            active.begin(), active.end(), [&](const auto& entry) { return entry.second->view() == view; });
        touch->viewCut = busy;
    }
    // A control's own tap goes before a single tap recognised by a view around it.
    const bool onControl = dynamic_cast<Control*>(view.get()) != nullptr;
    std::vector<std::weak_ptr<GestureRecognizer>> recognizers;
    // Collects from the touched view outwards, so inner recognizers are delivered to before outer
    // ones. A control's own recognizers are never skipped.
    for (View* v = view.get(); v; v = v->superview()) {
        for (const auto& recognizer : v->gestureRecognizers()) {
            if (onControl && v != view.get() && recognizer->yieldsToControls())
                continue;
            if (recognizer->acceptsTouch(*touch))
                recognizers.push_back(recognizer);
        }
    }
    touch->setGestureRecognizers(std::move(recognizers));
    // Has to come after the recognizers are set, since delays reads that list.
    touch->viewHeld = delays(*touch);
    return touch;
}

void Window::sendTouches(const std::vector<TouchInput>& changes, double timestamp)
{
    KIT_ASSERT(isMainThread());
    // A handler may drop the last outside reference to the window while the loops below still use
    // its members.
    auto keepAlive = shared_from_this();
    std::map<TouchPhase, TouchSet> byPhase;
    for (const auto& change : changes) {
        auto found = active.find(change.finger);
        if (change.phase == TouchPhase::began) {
            if (found != active.end())
                continue;
            auto touch = beginTouch(change, timestamp);
            // Stored at once, so the next finger of the same batch is checked against this one for
            // exclusivity and multiple touch.
            active[change.finger] = touch;
            byPhase[TouchPhase::began].push_back(touch);
            continue;
        }
        if (found == active.end())
            continue;
        found->second->update(change.phase, change.location, timestamp);
        byPhase[change.phase].push_back(found->second);
    }
    // Built after all updates, so handlers see every finger in its new state, whichever phase is
    // delivered first.
    const Event event = currentEvent(timestamp);
    for (const auto phase :
        { TouchPhase::began, TouchPhase::moved, TouchPhase::stationary, TouchPhase::ended, TouchPhase::cancelled }) {
        if (byPhase.count(phase))
            deliver(phase, byPhase[phase], event);
    }
    for (const auto& change : changes) {
        if (change.phase != TouchPhase::ended && change.phase != TouchPhase::cancelled)
            continue;
        // Looked up again, because a handler that calls sendTouches may already have removed the
        // finger.
        auto found = active.find(change.finger);
        if (found == active.end())
            continue;
        // Only a lift counts towards the next tap; a cancelled touch leaves lastTap as it was.
        if (change.phase == TouchPhase::ended)
            lastTap = { change.location, timestamp, found->second->tapCount() };
        active.erase(found);
    }
}

void Window::deliver(TouchPhase phase, const TouchSet& changed, const Event& event)
{
    // A recognizer shared by several touches is called once per phase, with the whole changed set.
    // The owning pointers keep it alive through the loop.
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
    for (const auto& touch : changed) {
        for (const auto& weak : touch->gestureRecognizers()) {
            auto recognizer = weak.lock();
            if (recognizer && std::find(recognizers.begin(), recognizers.end(), recognizer) == recognizers.end())
                recognizers.push_back(recognizer);
        }
    }
    for (const auto& recognizer : recognizers) {
        // Checked just before each call, since an earlier recognizer's action may have taken this
        // one off its view.
        if (recognizer->view())
            recognizer->deliver(phase, changed, event);
    }
    // The views come last, so that a recognizer can cut or hold a touch before its view hears of
    // this phase.
    deliverToViews(phase, changed, event);
}

void Window::deliverToViews(TouchPhase phase, const TouchSet& touches, const Event& event)
{
    // Views in the order their first touch appears, each with its own touches.
    std::vector<std::pair<std::shared_ptr<View>, TouchSet>> groups;
    for (const auto& touch : touches) {
        auto view = touch->view();
        if (!view || touch->viewCut || touch->viewHeld)
            continue;
        if (phase == TouchPhase::began)
            touch->viewSawBegan = true;
        else if (!touch->viewSawBegan)
            continue;
        if (phase == TouchPhase::ended && delaysEnd(touch)) {
            // Leaves viewSawEnd unset, so that releaseHeldEnd can still deliver this end.
            touch->viewEndHeld = true;
            continue;
        }
        if (phase == TouchPhase::ended || phase == TouchPhase::cancelled) {
            if (touch->viewSawEnd)
                continue;
            touch->viewSawEnd = true;
        }
        auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == view; });
        if (group == groups.end())
            groups.push_back({ view, { touch } });
        else
            group->second.push_back(touch);
    }
    for (const auto& [view, set] : groups) {
        switch (phase) {
        case TouchPhase::began:
            view->touchesBegan(set, event);
            break;
        case TouchPhase::moved:
        case TouchPhase::stationary:
            view->touchesMoved(set, event);
            break;
        case TouchPhase::ended:
            view->touchesEnded(set, event);
            break;
        case TouchPhase::cancelled:
            view->touchesCancelled(set, event);
            break;
        }
    }
}

// A view that already saw the began gets a cancel in place of the end. One whose began was still
// held hears nothing at all.
void Window::cutTouchFromView(const std::shared_ptr<Touch>& touch)
{
    if (touch->viewCut)
        return;
    touch->viewCut = true;
    touch->viewHeld = false;
    touch->viewEndHeld = false;
    auto view = touch->view();
    if (view && touch->viewSawBegan && !touch->viewSawEnd) {
        // Set before the call, so a handler that leads back here cannot cause a second end.
        touch->viewSawEnd = true;
        view->touchesCancelled({ touch }, currentEvent(touch->timestamp()));
    }
}

void Window::releaseHeldTouch(const std::shared_ptr<Touch>& touch)
{
    if (!touch->viewHeld || delays(*touch))
        return;
    touch->viewHeld = false;
    if (touch->viewCut)
        return;
    const Event event = currentEvent(touch->timestamp());
    deliverToViews(TouchPhase::began, { touch }, event);
    // The finger may have lifted during the hold. A quick tap then reaches the view as a began
    // followed directly by its end.
    if (!touch->isActive())
        deliverToViews(touch->phase(), { touch }, event);
}

void Window::releaseHeldEnd(const std::shared_ptr<Touch>& touch)
{
    // Each recognizer that lets go may call this; the end goes out once the last one has.
    if (!touch->viewEndHeld || delaysEnd(touch))
        return;
    touch->viewEndHeld = false;
    if (!touch->viewCut)
        deliverToViews(TouchPhase::ended, { touch }, currentEvent(touch->timestamp()));
}

} // namespace kit
