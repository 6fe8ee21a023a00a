#pragma once

#include "kit/foundation/RunLoop.h"
#include "kit/ui/GestureRecognizer.h"

#include <map>

namespace kit {

// A continuous gesture: `numberOfTouchesRequired` fingers held for `minimumPressDuration`
// seconds without moving further than `allowableMovement` points begin it; moves then change it
// and lifting a finger ends it.
// Thread: main.
class LongPressGestureRecognizer final : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    ~LongPressGestureRecognizer() override;

    double minimumPressDuration() const { return minimumDuration; }
    void setMinimumPressDuration(double seconds) { minimumDuration = seconds; }
    double allowableMovement() const { return movement; }
    void setAllowableMovement(double points) { movement = points; }
    int numberOfTouchesRequired() const { return touchesRequired; }
    void setNumberOfTouchesRequired(int touches) { touchesRequired = touches; }

protected:
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void reset() override;

private:
    void cancelTimer();

    double minimumDuration = 0.5;
    double movement = 10;
    int touchesRequired = 1;
    std::map<const Touch*, Point> starts;
    RunLoop::TimerId timer = 0;
};

} // namespace kit
