#pragma once

#include "kit/ui/Touch.h"
#include "kit/ui/View.h"

#include <map>
#include <memory>
#include <vector>

namespace kit {

// The root of a view tree shown on the screen, and where touches enter it. The host reports
// finger changes with `sendTouches`; the window hit-tests new fingers, hands each change first to
// the gesture recognizers of the touched view and its ancestors, then to the view (unless a
// recognizer delays or took the touch), honouring exclusive-touch and multiple-touch switches. A
// touch on a control is not given to the one-finger single taps of the views around it, so a button
// inside a tappable view still works.
// Unhandled touches climb the responder chain to the window and then to its next responder.
// Thread: main.
class Window : public View {
public:
    explicit Window(Rect frame = {});

    struct TouchInput {
        int finger = 0; // the host's stable number for the finger
        TouchPhase phase = TouchPhase::began;
        Point location; // in the window's coordinates
    };
    // The changes of one moment; several fingers may change together (a pinch).
    void sendTouches(const std::vector<TouchInput>& changes, double timestamp);
    // Touches on the screen now.
    TouchSet activeTouches() const;

    // Fills the screen of the device profile and becomes the application's key window.
    void makeKeyAndVisible();
    void layoutSubviews() override;

    // The view that fills the window: a controller's view later, any view now.
    const std::shared_ptr<View>& rootView() const { return root; }
    void setRootView(std::shared_ptr<View> view);
    // Where unhandled events go after the window (the application).
    void setNextResponder(Responder* responder) { next = responder; }
    Responder* nextResponder() const override { return next; }

    // For the recognizers.
    void cutTouchFromView(const std::shared_ptr<Touch>& touch);
    void releaseHeldTouch(const std::shared_ptr<Touch>& touch);
    // The view gets the touch's end once no recognizer delays it any more.
    void releaseHeldEnd(const std::shared_ptr<Touch>& touch);

private:
    std::shared_ptr<Touch> beginTouch(const TouchInput& input, double timestamp);
    bool refusedByExclusivity(const View* view) const;
    int tapCountFor(Point location, double timestamp) const;
    void deliver(TouchPhase phase, const TouchSet& changed, const Event& event);
    void deliverToViews(TouchPhase phase, const TouchSet& touches, const Event& event);
    Event currentEvent(double timestamp) const;

    std::shared_ptr<View> root;
    Responder* next = nullptr;
    std::map<int, std::shared_ptr<Touch>> active;
    // The last finger lifted, for counting taps.
    struct LastTap {
        Point location;
        double timestamp = -1e9;
        int count = 0;
    } lastTap;
};

} // namespace kit
