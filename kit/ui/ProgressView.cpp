/*
 * Draws a two-colour horizontal bar from a clamped fraction; the setters store their value and
 * request a redraw, which is when it shows.
 */
#include "kit/ui/ProgressView.h"

#include "kit/graphics/Context.h"

#include <algorithm>

namespace kit {

ProgressView::ProgressView(Rect frame)
    : View(frame)
{
    setBackgroundColor(Color::clear());
    setOpaque(false);
    setUserInteractionEnabled(false);
}

void ProgressView::setProgress(double progress, bool)
{
    value = std::clamp(progress, 0.0, 1.0);
    setNeedsDisplay();
}

void ProgressView::setProgressTintColor(Color color)
{
    progressTint = std::move(color);
    setNeedsDisplay();
}

void ProgressView::setTrackTintColor(Color color)
{
    trackTint = std::move(color);
    setNeedsDisplay();
}

void ProgressView::drawRect(Context& context, const Rect&)
{
    const Rect box = bounds();
    context.setFillColor(trackTint);
    // The track fills the whole box first and the progress is painted over it: 0.25 of a 200-point
    // bar covers 50 points.
    context.fillRect(box);
    context.setFillColor(progressTint);
    context.fillRect(Rect::make(box.minX(), box.minY(), box.width() * value, box.height()));
}

} // namespace kit
