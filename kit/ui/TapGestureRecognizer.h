#pragma once

#include "kit/foundation/RunLoop.h"
#include "kit/ui/GestureRecognizer.h"

#include <map>

namespace kit {

// A discrete gesture: `numberOfTapsRequired` taps, each made of `numberOfTouchesRequired`
// fingers that land and lift without moving more than 10 points. A tap that does not follow the
// last one within 0.35 s, a tap with the wrong number of fingers, or a finger landing after one of
// the same tap lifted, fails the gesture.
// Thread: main.
class TapGestureRecognizer final : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    ~TapGestureRecognizer() override;

    int numberOfTapsRequired() const { return tapsRequired; }
    void setNumberOfTapsRequired(int taps) { tapsRequired = taps; }
    int numberOfTouchesRequired() const { return touchesRequired; }
    void setNumberOfTouchesRequired(int touches) { touchesRequired = touches; }
    // A one-finger single tap leaves a control's touches to the control.
    bool yieldsToControls() const override { return tapsRequired == 1 && touchesRequired == 1; }

protected:
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    bool inProgress() const override { return taps > 0; }
    void reset() override;

private:
    void cancelTimer();

    int tapsRequired = 1;
    int touchesRequired = 1;
    int taps = 0;
    size_t mostTouches = 0;
    bool liftedInTap = false;
    std::map<const Touch*, Point> starts;
    RunLoop::TimerId timer = 0;
};

} // namespace kit
