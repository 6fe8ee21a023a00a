/*
 * Tells a tap from a knob drag and settles the value when the finger lifts. beginTracking stores
 * the starting point, continueTracking marks a drag once the sideways distance passes the
 * threshold, and endTracking picks the value and sends the event. Drawing reads only the stored
 * value, so the knob does not follow the finger.
 */
#include "kit/ui/Switch.h"

#include "kit/graphics/Context.h"

#include <cmath>

namespace kit {

namespace {

    // Moves beyond this many points make a press a knob drag rather than a tap.
    constexpr double kDragThreshold = 4;

} // namespace

Switch::Switch(Rect frame)
    : Control(Rect { frame.origin, kSize })
{
    setBackgroundColor(Color::clear());
    setOpaque(false);
}

void Switch::setOn(bool value, bool)
{
    if (value == on)
        return;
    on = value;
    setNeedsDisplay();
}

void Switch::setOnTintColor(Color color)
{
    onTint = std::move(color);
    setNeedsDisplay();
}

bool Switch::beginTracking(Point location)
{
    trackingStart = location;
    dragged = false;
    return true;
}

bool Switch::continueTracking(Point location)
{
    // Once set, the mark stays for the whole press, so moving back to the start does not turn a
    // drag into a tap.
    if (std::abs(location.x - trackingStart.x) > kDragThreshold)
        dragged = true;
    return true;
}

void Switch::endTracking(Point location)
{
    // A tap lifted too far outside is dropped, but a drag counts wherever it ends.
    if (!TouchTracking::withinSlop(bounds(), location) && !dragged)
        return;
    const bool value = dragged ? location.x > bounds().midX() : !on;
    if (value == on)
        return;
    setOn(value);
    sendActionsForControlEvents(kControlEventValueChanged);
}

void Switch::drawRect(Context& context, const Rect&)
{
    const Rect track = Rect { {}, kSize }.insetBy(0.5, 0.5);
    const double radius = track.height() / 2;
    const Path outline = Path::roundedRect(track, radius);
    context.setFillColor(on ? onTint : Color::white());
    context.fillPath(outline);
    if (!on) {
        context.setStrokeColor(Color::white(0.88));
        context.setLineWidth(1);
        context.strokePath(outline);
    }
    const double knobSize = kSize.height - 4;
    // The knob is 27 points across, so it sits at x = 22 when on and 2 when off, with a 2 point
    // margin either way.
    const double knobX = on ? kSize.width - knobSize - 2 : 2;
    context.saveGState();
    context.setShadow({ { 0, 2 }, 3, Color::rgb(0, 0, 0, 0.3) });
    context.setFillColor(highlighted() ? Color::white(0.96) : Color::white());
    context.fillPath(Path::ellipse(Rect::make(knobX, 2, knobSize, knobSize)));
    context.restoreGState();
    if (!enabled()) {
        // Painted last, so the half-transparent white fades the track and knob together.
        context.setFillColor(Color::rgb(1, 1, 1, 0.5));
        context.fillPath(outline);
    }
}

} // namespace kit
