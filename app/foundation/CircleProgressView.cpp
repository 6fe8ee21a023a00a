#include "app/foundation/CircleProgressView.h"

#include "kit/foundation/Log.h"
#include "kit/graphics/Context.h"

#include <algorithm>
#include <numbers>

namespace {

constexpr double kFull = 100;
constexpr double kRestingStep = 0.05;
constexpr double kJumpDuration = 0.2;
constexpr double kRingWidth = 2;

} // namespace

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
    nextStep.cancel();
}

void CircleProgressView::setProgress(double percent)
{
    KIT_ASSERT(kit::isMainThread());
    targetProgress = percent;
    if (percent < shownProgress)
        shownProgress = 0;
    const double distance = percent - shownProgress;
    secondsPerStep = distance > 1 ? kJumpDuration / distance : kRestingStep;
    if (!walking) {
        walking = true;
        draw();
    }
}

void CircleProgressView::draw()
{
    if (shownProgress >= std::min(targetProgress, kFull)) {
        walking = false;
        return;
    }
    shownProgress = std::min(shownProgress + 1, targetProgress);
    setNeedsDisplay();
    std::weak_ptr<View> weakSelf = weak_from_this();
    nextStep = kit::dispatchAfter(secondsPerStep, [weakSelf] {
        if (auto self = weakSelf.lock())
            static_cast<CircleProgressView&>(*self).draw();
    });
}

void CircleProgressView::drawRect(kit::Context& context, const kit::Rect& rect)
{
    const kit::Point centre { rect.width() / 2, rect.height() / 2 };
    const double radius = std::min(rect.width(), rect.height()) / 2 - 2;
    const double top = -std::numbers::pi / 2;
    context.setLineWidth(kRingWidth);

    kit::Path track;
    track.addArc(centre, radius, top, 3 * std::numbers::pi / 2, true);
    context.setStrokeColor(trackColor);
    context.strokePath(track);

    kit::Path arc;
    arc.addArc(centre, radius, top, top + shownProgress * 2 * std::numbers::pi / kFull, true);
    context.setStrokeColor(progressColor);
    context.strokePath(arc);
}
