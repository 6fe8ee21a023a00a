#pragma once

#include "kit/ui/ControlEvents.h"
#include "kit/ui/TouchTracking.h"
#include "kit/ui/View.h"

#include <functional>
#include <vector>

namespace kit {

// A view that turns touches into control events for its targets: touch down, drags in and out of
// the tracking area (the bounds grown by the touch-up-inside slop), touch up inside or outside,
// value and editing changes. It is highlighted while a finger inside it is down. A disabled
// control tracks nothing, sends nothing and passes its touches up the responder chain.
// Subclasses that follow the finger (sliders, switches) override the tracking hooks; those that
// change their look with the state override `stateDidChange`.
// Thread: main.
class Control : public View {
public:
    using Action = std::function<void(Control& sender)>;

    explicit Control(Rect frame = {});

    // Target-action. The action runs for every event of the mask; the answer identifies the
    // target for `removeTarget`. An action may capture a weak reference to its owner.
    int addTarget(Action action, unsigned events);
    void removeTarget(int target);
    void removeAllTargets();
    // Runs the actions of every target listening to any of the events, in the order they were
    // added.
    void sendActionsForControlEvents(unsigned events);

    unsigned state() const;
    bool enabled() const { return isEnabled; }
    virtual void setEnabled(bool enabled);
    bool selected() const { return isSelected; }
    virtual void setSelected(bool selected);
    bool highlighted() const { return isHighlighted; }
    virtual void setHighlighted(bool highlighted);
    bool isTracking() const { return tracking.isTracking(); }
    bool isTouchInside() const { return tracking.isInside(); }

    // Tracking hooks, in this view's coordinates; the defaults follow the finger for highlight
    // only. Answering false from `beginTracking` or `continueTracking` stops tracking.
    virtual bool beginTracking(Point location);
    virtual bool continueTracking(Point location);
    virtual void endTracking(Point location);
    virtual void cancelTracking();

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

protected:
    // Called after enabled, selected or highlighted changed; the default redraws.
    virtual void stateDidChange();

private:
    struct Target {
        int id = 0;
        Action action;
        unsigned events = 0;
    };

    Point locationOf(const TouchSet& touches) const;
    void stopTracking();

    std::vector<Target> targets;
    int nextTargetId = 1;
    TouchTracking tracking;
    std::shared_ptr<Touch> trackedTouch;
    bool isEnabled = true;
    bool isSelected = false;
    bool isHighlighted = false;
};

} // namespace kit
