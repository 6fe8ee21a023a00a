#pragma once

#include "kit/foundation/Dispatch.h"
#include "kit/ui/View.h"

// A thin ring showing a percentage. The ring walks towards the target one percent per step,
// every `stepDuration` seconds, so that a jump of any size takes about 0.2 s; a target below what
// is shown starts the ring again from empty. The walk stops once the ring shows its target (or
// 100, for targets beyond it) and a new target starts it again. A pending step holds the ring
// weakly and is cancelled when the ring goes, so a ring off screen is not kept alive.
// Thread: main.
class CircleProgressView final : public kit::View {
public:
    CircleProgressView(kit::Rect frame, kit::Color trackColor, kit::Color progressColor);
    ~CircleProgressView() override;

    // The target, in percent.
    void setProgress(double percent);
    double progress() const { return targetProgress; }
    // What the ring shows now, in percent.
    double displayedProgress() const { return shownProgress; }
    double stepDuration() const { return secondsPerStep; }
    // Whether a walk is under way.
    bool drawing() const { return walking; }

    void drawRect(kit::Context& context, const kit::Rect& rect) override;
    bool drawsContent() const override { return true; }

private:
    // One step of the walk; schedules the next while the target is not reached.
    void draw();

    kit::Color trackColor;
    kit::Color progressColor;
    double targetProgress = 0;
    double shownProgress = 0;
    double secondsPerStep = 0.05;
    bool walking = false;
    kit::DispatchToken nextStep;
};
