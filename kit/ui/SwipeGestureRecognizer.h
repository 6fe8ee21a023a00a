#pragma once

#include "kit/ui/GestureRecognizer.h"

namespace kit {

enum SwipeDirection : unsigned {
    kSwipeDirectionRight = 1,
    kSwipeDirectionLeft = 2,
    kSwipeDirectionUp = 4,
    kSwipeDirectionDown = 8,
};

// A discrete gesture: `numberOfTouchesRequired` fingers (1 to 4) moving together at least 50
// points in one of the allowed directions (a mask of SwipeDirection) within 0.5 s of reaching
// that number, and mostly straight (sideways drift at most half the distance).
// Thread: main.
class SwipeGestureRecognizer final : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;

    unsigned direction() const { return directions; }
    void setDirection(unsigned mask) { directions = mask; }
    int numberOfTouchesRequired() const { return touchesRequired; }
    void setNumberOfTouchesRequired(int touches) { touchesRequired = touches; }

protected:
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void reset() override;

private:
    Point centroid() const;

    unsigned directions = kSwipeDirectionRight;
    int touchesRequired = 1;
    Point start;
    double startTime = 0;
};

} // namespace kit
