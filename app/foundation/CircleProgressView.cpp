/*
 * Animates a ring by a chain of delayed steps: draw advances the shown value, requests a repaint
 * and schedules the next draw. The drawing flag says that a chain is running, so that setProgress
 * and didMoveToSuperview never start a second one.
 */
#include "app/foundation/CircleProgressView.h"

#include "kit/graphics/Context.h"
#include "kit/graphics/Path.h"

#include <algorithm>
#include <numbers>

CircleProgressView::CircleProgressView(kit::Rect frame, kit::Color trackColor, kit::Color progressColor)
    : View(frame)
    , trackColor(std::move(trackColor))
    , progressColor(std::move(progressColor))
{
    setOpaque(false);
    setBackgroundColor(kit::Color::clear());
}

CircleProgressView::~CircleProgressView()
{
    pendingStep.cancel();
}

void CircleProgressView::setProgress(double percent)
{
    target = percent;
    if (target < displayed)
        displayed = 0;
    const double distance = target - displayed;
    // A jump of 50 gives steps of 0.004 s. Distances up to 1 use a fixed delay, which also avoids
    // dividing by zero.
    step = distance > 1 ? 0.2 / distance : 0.05;
    // A running chain picks up the new target and delay at its next step.
    if (!drawing) {
        drawing = true;
        draw();
    }
}

bool CircleProgressView::settled() const
{
    return displayed >= 100 || displayed >= target;
}

void CircleProgressView::draw()
{
    if (settled()) {
        drawing = false;
        return;
    }
    // The minimum lands exactly on a fractional target: 2.5 is reached through 1, 2 and 2.5.
    displayed = std::min(displayed + 1, target);
    setNeedsDisplay();
    scheduleStep();
}

void CircleProgressView::scheduleStep()
{
    std::weak_ptr<View> weakSelf = weak_from_this();
    pendingStep = kit::dispatchAfter(step, [weakSelf] {
        if (auto self = std::static_pointer_cast<CircleProgressView>(weakSelf.lock()))
            self->draw();
    });
}

void CircleProgressView::didMoveToSuperview()
{
    if (!superview()) {
        pendingStep.cancel();
        drawing = false;
    } else if (!drawing && !settled()) {
        drawing = true;
        draw();
    }
}

void CircleProgressView::drawRect(kit::Context& context, const kit::Rect&)
{
    const kit::Rect bounds = this->bounds();
    const kit::Point center { bounds.size.width / 2, bounds.size.height / 2 };
    // The stroke reaches 1 point past the radius, so 2 points off keeps it inside: a 40 point view
    // has radius 18 and an outer edge at 19.
    const double radius = std::min(bounds.size.width, bounds.size.height) / 2 - 2;
    const double top = -std::numbers::pi / 2;
    context.setLineWidth(2);

    kit::Path track;
    track.addArc(center, radius, top, 3 * std::numbers::pi / 2, true);
    context.setStrokeColor(trackColor);
    context.strokePath(track);

    kit::Path arc;
    // Angles start at twelve o'clock; 25 percent adds a quarter turn and ends at angle 0.
    arc.addArc(center, radius, top, top + std::min(displayed, 100.0) * 2 * std::numbers::pi / 100, true);
    context.setStrokeColor(progressColor);
    context.strokePath(arc);
}
