/*
 * Converts between a touch position and a value, and draws the track and thumb for that value.
 * beginTracking and continueTracking both go through follow, which gets the value from valueAt and
 * stores it with setValue; thumbRect does the reverse for drawing. Value changed leaves from
 * follow when continuous, otherwise from endTracking.
 */
#include "kit/ui/Slider.h"

#include "kit/graphics/Context.h"

#include <algorithm>

namespace kit {

namespace {

    constexpr double kThumbSize = 28;
    constexpr double kTrackHeight = 2;

} // namespace

Slider::Slider(Rect frame)
    : Control(frame)
{
    setBackgroundColor(Color::clear());
    setOpaque(false);
}

void Slider::setValue(double value, bool)
{
    // std::clamp needs an upper limit no lower than the lower one, which the inner max ensures.
    current = std::clamp(value, minimum, std::max(minimum, maximum));
    setNeedsDisplay();
}

void Slider::setMinimumValue(double value)
{
    minimum = value;
    // A minimum above the maximum pushes the maximum up: on a 0 to 1 range, a minimum of 5 gives 5
    // to 5, and the value is then clamped to 5.
    maximum = std::max(maximum, minimum);
    setValue(current);
}

void Slider::setMaximumValue(double value)
{
    maximum = value;
    minimum = std::min(minimum, maximum);
    setValue(current);
}

void Slider::setMinimumTrackTintColor(Color color)
{
    minimumTrack = std::move(color);
    setNeedsDisplay();
}

void Slider::setMaximumTrackTintColor(Color color)
{
    maximumTrack = std::move(color);
    setNeedsDisplay();
}

void Slider::setMinimumTrackImage(std::optional<Image> image)
{
    minimumTrackImage = std::move(image);
    setNeedsDisplay();
}

void Slider::setMaximumTrackImage(std::optional<Image> image)
{
    maximumTrackImage = std::move(image);
    setNeedsDisplay();
}

void Slider::setThumbImage(std::optional<Image> image)
{
    thumb = std::move(image);
    setNeedsDisplay();
}

Rect Slider::thumbRect() const
{
    const Size size = thumb ? thumb->size() : Size { kThumbSize, kThumbSize };
    const Rect box = bounds();
    const double travel = std::max(0.0, box.width() - size.width);
    // An empty range puts the thumb at the left end instead of dividing by zero. With a width of
    // 128 and a thumb of 28 the travel is 100, so 0.25 on a 0 to 1 range puts the thumb's left
    // edge at 25.
    const double fraction = maximum > minimum ? (current - minimum) / (maximum - minimum) : 0;
    return Rect::make(box.minX() + fraction * travel, box.midY() - size.height / 2, size.width, size.height);
}

double Slider::valueAt(double x) const
{
    const double thumbWidth = thumbRect().width();
    // At least 1, so a slider no wider than its thumb still has a divisor.
    const double travel = std::max(1.0, bounds().width() - thumbWidth);
    // Taking off half the thumb's width centres the thumb on the finger: with 100 of travel and a
    // thumb of 28, x = 39 gives 0.25. Positions past the ends give the limits.
    const double fraction = std::clamp((x - bounds().minX() - thumbWidth / 2) / travel, 0.0, 1.0);
    return minimum + fraction * (maximum - minimum);
}

void Slider::follow(Point location)
{
    const double next = valueAt(location.x);
    // Dragging on past an end yields the same value, so no event is sent.
    if (next == current)
        return;
    setValue(next);
    changedWhileTracking = true;
    if (isContinuous)
        sendActionsForControlEvents(kControlEventValueChanged);
}

bool Slider::beginTracking(Point location)
{
    // Must be cleared before follow, which may set it for this first touch.
    changedWhileTracking = false;
    follow(location);
    return true;
}

bool Slider::continueTracking(Point location)
{
    follow(location);
    return true;
}

void Slider::endTracking(Point)
{
    // The flag records any change along the way, so a drag that returns to its starting value
    // still sends the event.
    if (changedWhileTracking && !isContinuous)
        sendActionsForControlEvents(kControlEventValueChanged);
}

void Slider::drawTrackPart(
    Context& context, const Rect& span, const std::optional<Image>& image, const Color& tint) const
{
    const double height = image ? image->size().height : kTrackHeight;
    const Rect track = Rect::make(span.minX(), span.midY() - height / 2, span.width(), height);
    if (image) {
        context.drawImage(*image, track);
        return;
    }
    context.setFillColor(tint);
    context.fillPath(Path::roundedRect(track, kTrackHeight / 2));
}

void Slider::drawRect(Context& context, const Rect&)
{
    const Rect knob = thumbRect();
    const Rect box = bounds();
    if (maximumTrackImage)
        drawTrackPart(context, Rect::make(knob.midX(), box.minY(), box.maxX() - knob.midX(), box.height()),
            maximumTrackImage, maximumTrack);
    else // the tinted track runs under the minimum side's rounded end
        drawTrackPart(context, box, std::nullopt, maximumTrack);
    // Drawn second, so it covers the full-width tinted track up to the middle of the thumb.
    drawTrackPart(context, Rect::make(box.minX(), box.minY(), knob.midX() - box.minX(), box.height()),
        minimumTrackImage, minimumTrack);
    if (thumb) {
        context.drawImage(*thumb, knob);
        return;
    }
    context.saveGState();
    context.setShadow({ { 0, 2 }, 4, Color::rgb(0, 0, 0, 0.25) });
    context.setFillColor(Color::white());
    context.fillPath(Path::ellipse(knob.insetBy(1, 1)));
    context.restoreGState();
    context.setStrokeColor(Color::white(0.85));
    context.setLineWidth(0.5);
    context.strokePath(Path::ellipse(knob.insetBy(1, 1)));
}

} // namespace kit
