#pragma once

#include "kit/ui/ImageView.h"
#include "kit/ui/View.h"

#include <memory>

// The padlock the canvas shows while a finger holds still over a drag handle and when it blinks to
// say the canvas is locked: a body that stays put ("kljucavnicaSpodaj.png") and a shackle
// ("kljucavnicaZgoraj.png") that slides down into it as the locked percentage goes from 0 (open) to
// 100 (closed). The shackle moves inside a clipping window that the body overlaps by 4 points at
// scale 1, so its lower part disappears behind the body. Percentages are not clamped and nothing is
// animated here: the canvas animates the calls, the alpha and the transform.
//
// The padlock takes no touches: they reach the canvas below.
// Thread: main.
class LockerView final : public kit::View {
public:
    // The padlock at scale 1: 152 × 270 points.
    static kit::Size naturalSize() { return { 152, 270 }; }

    // `scale` times the natural size: 0.375 on an iPad, 0.225 elsewhere.
    static std::shared_ptr<LockerView> initWithScale(double scale);
    explicit LockerView(double scale);

    // The shackle a fraction `percentage` / 100 of the way from open to closed.
    void setLockedPercentage(double percentage);

    kit::Rect shackleFrame() const { return movableView->frame(); }

private:
    kit::Rect openedRect() const;
    kit::Rect closedrect() const;

    const double scale;
    std::shared_ptr<kit::View> staticViewTop;
    std::shared_ptr<kit::ImageView> staticViewBottom;
    std::shared_ptr<kit::ImageView> movableView;
};
