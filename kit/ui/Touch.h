#pragma once

#include "kit/graphics/Geometry.h"
#include "kit/ui/Responder.h"

#include <memory>
#include <vector>

namespace kit {

class GestureRecognizer;
class View;

enum class TouchPhase { began, moved, stationary, ended, cancelled };

// One finger on the screen. The same object stands for the finger from its first contact to its
// lift or cancellation, so handlers may keep it to recognise it again. Locations are kept in the
// coordinates of the root view it landed in (the window) and converted on request.
// Thread: main.
class Touch final {
public:
    Touch(std::shared_ptr<View> root, std::shared_ptr<View> view, Point location, double timestamp, int tapCount);

    TouchPhase phase() const { return touchPhase; }
    double timestamp() const { return time; }
    int tapCount() const { return taps; }
    // The view the touch began in (its hit-test result); none when that view is gone.
    std::shared_ptr<View> view() const { return hitView.lock(); }
    std::shared_ptr<View> window() const { return rootView.lock(); }
    // In `view`'s coordinates; none means the window's.
    Point locationInView(const View* view) const;
    Point previousLocationInView(const View* view) const;
    // The recognizers that receive this touch, fixed when it began.
    const std::vector<std::weak_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers; }

    // For the window that tracks the touch.
    void update(TouchPhase phase, Point location, double timestamp);
    void setGestureRecognizers(std::vector<std::weak_ptr<GestureRecognizer>> list) { recognizers = std::move(list); }
    Point windowLocation() const { return location; }
    bool isActive() const { return touchPhase != TouchPhase::ended && touchPhase != TouchPhase::cancelled; }

    // How the touch reaches its view, kept by the window and the recognizers: `viewSawBegan` once
    // the view had touchesBegan (`viewSawEnd` its end or cancellation); `viewHeld` while a recognizer delays it;
    // `viewEndHeld` while a recognizer delays its end; `viewCut` when the view gets nothing more of it
    // (cancelled by a recognizer, or refused by exclusivity).
    bool viewSawBegan = false;
    bool viewSawEnd = false;
    bool viewHeld = false;
    bool viewEndHeld = false;
    bool viewCut = false;

private:
    Point convert(Point windowPoint, const View* view) const;

    std::weak_ptr<View> rootView;
    std::weak_ptr<View> hitView;
    TouchPhase touchPhase = TouchPhase::began;
    Point location;
    Point previousLocation;
    double time = 0;
    int taps = 1;
    std::vector<std::weak_ptr<GestureRecognizer>> recognizers;
};

// The touches of one moment: those that changed (handed to handlers separately) and all the
// touches currently on the screen.
// Thread: main.
class Event final {
public:
    Event(TouchSet all, double timestamp)
        : touches(std::move(all))
        , time(timestamp)
    {
    }

    const TouchSet& allTouches() const { return touches; }
    double timestamp() const { return time; }
    // The touches that began in `view` (not in its subviews).
    TouchSet touchesForView(const View& view) const;
    TouchSet touchesForGestureRecognizer(const GestureRecognizer& recognizer) const;

private:
    TouchSet touches;
    double time = 0;
};

} // namespace kit
