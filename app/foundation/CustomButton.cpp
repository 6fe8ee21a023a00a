#include "app/foundation/CustomButton.h"

namespace {

constexpr double kPressedShade = 0.3;

} // namespace

CustomButton::CustomButton(std::shared_ptr<kit::View> view)
    : wrapped(std::move(view))
{
    wrapped->setUserInteractionEnabled(false);
    addSubview(wrapped);
    cover->setBackgroundColor(kit::Color::black());
    cover->setAlpha(0);
    cover->layer().setCornerRadius(4);
    cover->setUserInteractionEnabled(false);
    addSubview(cover);
    // The button owns its targets, so it outlives their actions.
    addTarget(
        [this](kit::Control&) { buttonTouchDown(); }, kit::kControlEventTouchDown | kit::kControlEventTouchDragEnter);
    addTarget([this](kit::Control&) { buttonTouchUp(); },
        kit::kControlEventTouchUpInside | kit::kControlEventTouchUpOutside | kit::kControlEventTouchDragExit);
}

void CustomButton::buttonTouchDown()
{
    cover->setAlpha(kPressedShade);
}

void CustomButton::buttonTouchUp()
{
    cover->setAlpha(0);
}

void CustomButton::layoutSubviews()
{
    kit::Button::layoutSubviews();
    const kit::Rect box = bounds();
    cover->setFrame(box);
    wrapped->setCenter({ box.midX(), box.midY() });
}
