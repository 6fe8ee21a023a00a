#pragma once

#include "kit/ui/GestureRecognizer.h"

#include <limits>

namespace kit {

// A continuous gesture: between `minimumNumberOfTouches` and `maximumNumberOfTouches` fingers
// moving together more than 10 points begin it. The translation is the movement of the fingers'
// centroid since they landed (kept continuous when fingers join or leave); the velocity is that of
// the latest move, in points per second.
// Thread: main.
class PanGestureRecognizer final : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;

    size_t minimumNumberOfTouches() const { return minimumTouches; }
    void setMinimumNumberOfTouches(size_t touches) { minimumTouches = touches; }
    size_t maximumNumberOfTouches() const { return maximumTouches; }
    void setMaximumNumberOfTouches(size_t touches) { maximumTouches = touches; }

    // In `view`'s coordinate directions (none: the window's).
    Point translationInView(const View* view) const;
    void setTranslation(Point translation, const View* view);
    Point velocityInView(const View* view) const;

protected:
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void reset() override;

private:
    // The centroid in window coordinates of the active touches, leaving out `leaving`.
    Point centroid(const TouchSet& leaving = {}) const;
    void rebase(Point centroid);

    size_t minimumTouches = 1;
    size_t maximumTouches = std::numeric_limits<size_t>::max();
    Point start; // the centroid the current translation is measured from
    Point carried; // translation gathered before the last change of fingers
    Point last;
    double lastTime = 0;
    Point velocity;
};

} // namespace kit
