#pragma once

#include "kit/ui/GestureRecognizer.h"

namespace kit {

// A continuous gesture of two fingers: it begins once their distance changed by more than 5
// points; `scale` is the distance over the distance when they landed (times a scale set later),
// `velocity` the change of scale per second at the latest move. Lifting a finger ends it.
// Thread: main.
class PinchGestureRecognizer final : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;

    double scale() const { return currentScale; }
    // Continues from `scale` at the fingers' present distance.
    void setScale(double scale);
    double velocity() const { return scaleVelocity; }

protected:
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void reset() override;

private:
    double distance() const;

    double startDistance = 0;
    double scaleFactor = 1;
    double currentScale = 1;
    double scaleVelocity = 0;
    double lastTime = 0;
};

} // namespace kit
