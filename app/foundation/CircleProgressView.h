#pragma once

#include "kit/foundation/Dispatch.h"
#include "kit/ui/View.h"

// A thin progress ring that walks towards its target one percent at a time, so a jump of any size
// is walked in about 0.2 s; a lower target restarts it from empty. It steps only until it shows
// its target (or 100, the most it draws), then rests until a new target comes; a ring taken off
// its superview stops walking until it is put back, and a pending step never keeps it alive.
// Thread: main.
class CircleProgressView final : public kit::View {
public:
    CircleProgressView(kit::Rect frame, kit::Color trackColor, kit::Color progressColor);
    ~CircleProgressView() override;

    void setProgress(double percent);
    double progress() const { return target; }
    double displayedProgress() const { return displayed; }
    double stepDuration() const { return step; }
    bool isDrawing() const { return drawing; }

    bool drawsContent() const override { return true; }
    void drawRect(kit::Context& context, const kit::Rect& rect) override;
    void didMoveToSuperview() override;

private:
    void draw();
    void scheduleStep();
    bool settled() const;

    kit::Color trackColor;
    kit::Color progressColor;
    double target = 0;
    double displayed = 0;
    double step = 0.05;
    bool drawing = false;
    kit::DispatchToken pendingStep;
};
