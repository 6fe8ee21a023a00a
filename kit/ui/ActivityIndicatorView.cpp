/*
 * Draws a ring of fading strokes and turns it with a repeating timer. Starting creates the timer,
 * a tick moves the brightest position on by one and asks for a redraw, and stopping drops the
 * timer, whose presence is the only record that the view is animating. Style and colour write the
 * same tint, so the later of the two calls wins.
 */
#include "kit/ui/ActivityIndicatorView.h"

#include "kit/foundation/Timer.h"
#include "kit/graphics/Context.h"

#include <cmath>
#include <numbers>

namespace kit {

namespace {

    constexpr int kSpokes = 12;
    constexpr double kTurnSeconds = 1.0;

    double sideFor(ActivityIndicatorViewStyle style)
    {
        return style == ActivityIndicatorViewStyle::whiteLarge ? 37 : 20;
    }

    Color tintFor(ActivityIndicatorViewStyle style)
    {
        return style == ActivityIndicatorViewStyle::gray ? Color::white(0.5) : Color::white();
    }

} // namespace

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style)
    : View(Rect::make(0, 0, sideFor(style), sideFor(style)))
    , indicatorStyle(style)
    , tint(tintFor(style))
{
    setBackgroundColor(Color::clear());
    setOpaque(false);
    setUserInteractionEnabled(false);
    setHidden(true);
}

ActivityIndicatorView::~ActivityIndicatorView()
{
    if (timer)
        timer->invalidate();
}

void ActivityIndicatorView::setStyle(ActivityIndicatorViewStyle style)
{
    indicatorStyle = style;
    tint = tintFor(style);
    // A change of size must leave the spinner where it stands, so the centre is read before the
    // bounds change and put back after.
    const Point middle = center();
    setBounds(Rect::make(0, 0, sideFor(style), sideFor(style)));
    setCenter(middle);
    setNeedsDisplay();
}

void ActivityIndicatorView::setColor(Color color)
{
    tint = std::move(color);
    setNeedsDisplay();
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides)
{
    hidesStopped = hides;
    if (!isAnimating())
        setHidden(hides);
}

void ActivityIndicatorView::startAnimating()
{
    setHidden(false);
    if (timer)
        return;
    // The view must already be owned by a shared pointer, or this throws. The callback holds it
    // weakly so that the timer does not keep the view alive.
    std::weak_ptr<View> weakSelf = shared_from_this();
    timer = Timer::scheduledTimer(kTurnSeconds / kSpokes, true, [weakSelf](Timer&) {
        if (auto self = weakSelf.lock())
            static_cast<ActivityIndicatorView&>(*self).advance();
    });
}

void ActivityIndicatorView::stopAnimating()
{
    if (timer)
        timer->invalidate();
    // The step is left alone, so the next start goes on from the spoke where this one stopped.
    timer.reset();
    if (hidesStopped)
        setHidden(true);
}

void ActivityIndicatorView::advance()
{
    step = (step + 1) % kSpokes;
    setNeedsDisplay();
}

void ActivityIndicatorView::drawRect(Context& context, const Rect&)
{
    const Rect box = bounds();
    const double radius = std::min(box.width(), box.height()) / 2;
    const Point middle { box.midX(), box.midY() };
    context.setLineWidth(radius * 0.2);
    context.setLineCap(LineCap::round);
    for (int spoke = 0; spoke < kSpokes; ++spoke) {
        // The brightest spoke is the current step; the ones behind it fade.
        const int age = (step - spoke + kSpokes) % kSpokes;
        // The quarter turn taken off points spoke 0 along negative y instead of positive x; spoke
        // 3 then lies at angle 0.
        const double angle = 2 * std::numbers::pi * spoke / kSpokes - std::numbers::pi / 2;
        const Point direction { std::cos(angle), std::sin(angle) };
        // Age 0 keeps the full alpha of the tint and age 11 a quarter of it. At step 0 the oldest
        // is spoke 1, the next to light up.
        context.setStrokeColor(tint.withAlpha(tint.alpha * (1.0 - 0.75 * age / (kSpokes - 1))));
        context.strokeLine({ middle.x + direction.x * radius * 0.5, middle.y + direction.y * radius * 0.5 },
            { middle.x + direction.x * radius * 0.9, middle.y + direction.y * radius * 0.9 });
    }
}

} // namespace kit
