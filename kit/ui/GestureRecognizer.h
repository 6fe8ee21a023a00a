#pragma once

#include "kit/graphics/Geometry.h"
#include "kit/ui/Touch.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kit {

class GestureRecognizer;
class View;

enum class GestureRecognizerState { possible, began, changed, ended, cancelled, failed };

// Optional say over one recognizer; each default is the answer the platform gives without one.
class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch&) { return true; }
    virtual bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer&)
    {
        return false;
    }
};

// Turns the touches of a view (and of its subviews) into one gesture. The window hands each
// recognizer the touches that began inside its view before the views see them. A recognizer
// starts in `possible`; a discrete one goes to `ended` once (recognised) or `failed`, a continuous
// one through `began`, `changed`... to `ended` or `cancelled`. Targets run on every state change
// except to `failed`. Recognising fails the other recognizers of the same touches unless the
// delegates allow both; with `cancelsTouchesInView` (the default) the view's touches are then
// cancelled; with `delaysTouchesBegan` the view sees nothing of a touch until the recognizer
// fails; with `delaysTouchesEnded` the view gets no end of a touch while the recognizer is
// undecided: a failure then delivers the held ends, a recognition cancels them. The targets of a
// recognition run before the view's touches are cancelled, so they still see the view's state of
// the gesture. A recognizer that requires another to fail waits for that failure before it recognises.
// Once the gesture is over and its touches are gone the recognizer resets to `possible`.
// Thread: main.
class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    using Action = std::function<void(GestureRecognizer&)>;
    using State = GestureRecognizerState;

    explicit GestureRecognizer(Action action = {});
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;
    virtual ~GestureRecognizer();

    void addTarget(Action action) { actions.push_back(std::move(action)); }
    State state() const { return currentState; }
    View* view() const { return attachedView; }

    bool enabled() const { return isEnabled; }
    // Disabling ends a gesture in progress (cancelled) or fails a possible one.
    void setEnabled(bool enabled);
    bool cancelsTouchesInView() const { return cancelsTouches; }
    void setCancelsTouchesInView(bool cancels) { cancelsTouches = cancels; }
    bool delaysTouchesBegan() const { return delaysBegan; }
    void setDelaysTouchesBegan(bool delays) { delaysBegan = delays; }
    bool delaysTouchesEnded() const { return delaysEnded; }
    void setDelaysTouchesEnded(bool delays) { delaysEnded = delays; }
    void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other);
    void setDelegate(std::weak_ptr<GestureRecognizerDelegate> delegate) { recognizerDelegate = std::move(delegate); }

    // The centroid of the touches on the screen, in `view`'s coordinates (none: the window's).
    Point locationInView(const View* view) const;
    size_t numberOfTouches() const { return touches.size(); }
    Point locationOfTouch(size_t index, const View* view) const;

    // For the view and the window.
    void setView(View* view);
    bool acceptsTouch(const Touch& touch);
    void deliver(TouchPhase phase, const TouchSet& changed, const Event& event);
    // Whether a control inside the recognizer's view keeps its touches from it.
    virtual bool yieldsToControls() const { return false; }
    // True while the recognizer may still claim `touch` for itself.
    bool isUndecided() const { return currentState == State::possible; }
    // True while the view is kept from seeing `touch` end until this recognizer decides.
    bool holdsEndOf(const std::shared_ptr<Touch>& touch) const;
    bool isActive() const { return currentState == State::began || currentState == State::changed; }
    // Resets a finished recognizer whose touches are all gone.
    void resetIfDone();

protected:
    virtual void touchesBegan(const TouchSet& touches, const Event& event);
    virtual void touchesMoved(const TouchSet& touches, const Event& event);
    virtual void touchesEnded(const TouchSet& touches, const Event& event);
    virtual void touchesCancelled(const TouchSet& touches, const Event& event);
    // Back to `possible`: subclasses clear their gesture state (and timers) here.
    virtual void reset();

    // True while a gesture spans a pause without touches (between the taps of a double tap).
    virtual bool inProgress() const { return false; }

    void setState(State state);
    const TouchSet& activeTouches() const { return touches; }

private:
    bool mayRecognize();
    bool waitsForFailure() const;
    void enter(State state);
    void excludeOthers();
    void cancelViewTouches();
    void releaseHeldEnds();
    void didFail();
    void requiredDidFinish(bool failed);
    bool allowsSimultaneous(GestureRecognizer& other);
    void notifyTargets();
    std::vector<std::shared_ptr<GestureRecognizer>> sharers() const;

    std::vector<Action> actions;
    View* attachedView = nullptr;
    State currentState = State::possible;
    bool isEnabled = true;
    bool cancelsTouches = true;
    bool delaysBegan = false;
    bool delaysEnded = false;
    std::weak_ptr<GestureRecognizerDelegate> recognizerDelegate;
    std::vector<std::weak_ptr<GestureRecognizer>> requiredToFail;
    std::vector<std::weak_ptr<GestureRecognizer>> dependents;
    // A recognition that waits for a required recognizer to fail.
    std::optional<State> pendingState;
    TouchSet touches;
    // Touches given to a finished recognizer are ignored until they end.
    TouchSet ignoredTouches;
    // Ended touches whose end the view has not seen yet (with `delaysTouchesEnded`).
    TouchSet heldEnds;
};

} // namespace kit
