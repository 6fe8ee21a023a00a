#pragma once

#include "kit/foundation/Error.h"

#include <string>

// What the AR measuring view tells its owner, the camera view. Thread: main.
class ARMeasureViewDelegate {
public:
    virtual ~ARMeasureViewDelegate() = default;
    // 0 not available, 1 normal, 2 limited.
    virtual void trackingStateDidChange(unsigned state) = 0;
    // Sent only when `canMeasure` changes.
    virtual void canMeasureDidChange(bool canMeasure) = 0;
    virtual void trackingWasInterrupted() = 0;
    virtual void trackingInterruptionEnded() = 0;
    virtual void trackingDidFailWithError(const kit::Error&) { }
    // A line became highlighted while none was; the highlight was lost.
    virtual void didSelectArrow() = 0;
    virtual void didDeselectArrow() = 0;
    // The label of a line `length` millimetres long.
    virtual std::string getStringForLength(double length) = 0;
};
