/*
 * Gives a control a glow subview and shows or hides it as the control's highlight changes. Setup
 * adds the glow and registers a target for the control's touch events; each such event runs
 * `follow`, which recentres the glow, copies the highlighted state and keeps it in front. The
 * control's subview list is the only record that a glow exists, so `of` searches it each time.
 */
#include "kit/ui/TouchGlow.h"

#include "kit/graphics/Context.h"
#include "kit/graphics/Path.h"
#include "kit/ui/Control.h"

namespace kit {

namespace {

    // Discs of falling size laid over each other: brightest at the centre, fading to nothing at
    // the edge.
    constexpr int kRings = 12;
    constexpr double kRingAlpha = 0.16;

} // namespace

TouchGlow::TouchGlow()
    : View(Rect::make(0, 0, kDiameter, kDiameter))
{
    setOpaque(false);
    setUserInteractionEnabled(false);
    setHidden(true);
}

TouchGlow* TouchGlow::of(const Control& control)
{
    for (const auto& child : control.subviews())
        if (auto* glow = dynamic_cast<TouchGlow*>(child.get()))
            return glow;
    return nullptr;
}

void TouchGlow::setShowsTouchWhenHighlighted(Control& control, bool shows)
{
    TouchGlow* glow = of(control);
    if (shows == (glow != nullptr))
        return;
    if (!shows) {
        // The target goes first, while `glow` is still held by the control: leaving the superview
        // can drop its last reference.
        control.removeTarget(glow->target);
        glow->removeFromSuperview();
        return;
    }
    auto made = std::make_shared<TouchGlow>();
    control.addSubview(made);
    made->target = control.addTarget(
        [weak = std::weak_ptr<TouchGlow>(made)](Control& sender) {
            if (const auto shown = weak.lock())
                shown->follow(sender);
        },
        kControlEventAllTouchEvents);
}

const TouchGlow* TouchGlow::shownOn(const Control& control)
{
    const TouchGlow* glow = of(control);
    return glow && !glow->hidden() ? glow : nullptr;
}

void TouchGlow::follow(Control& control)
{
    const Rect box = control.bounds();
    setCenter({ box.midX(), box.midY() });
    setHidden(!control.highlighted());
    if (superview() == &control && control.subviews().back().get() != this)
        control.bringSubviewToFront(*this);
}

void TouchGlow::drawRect(Context& context, const Rect&)
{
    const Rect box = bounds();
    for (int ring = 0; ring < kRings; ++ring) {
        // In the 44-point box ring 0 has inset 0 and ring 11 has 22 * 11 / 12, about 20.2, which
        // leaves a disc about 3.7 points wide.
        const double inset = box.width() / 2 * ring / kRings;
        context.setFillColor(Color::white(1, kRingAlpha));
        context.fillPath(Path::ellipse(box.insetBy(inset, inset)));
    }
}

} // namespace kit
