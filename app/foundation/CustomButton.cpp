/*
 * Lays the shade over the wrapped view and drives its alpha from the control's own touch events,
 * so the wrapped view needs no pressed state of its own.
 */
#include "app/foundation/CustomButton.h"

CustomButton::CustomButton(std::shared_ptr<kit::View> view)
    : wrapped(std::move(view))
{
    setBackgroundColor(kit::Color::clear());
    setOpaque(false);
    // Touches must reach the control itself; a subview that took them would keep the handlers
    // below from running.
    wrapped->setUserInteractionEnabled(false);
    addSubview(wrapped);
    shadeView->setBackgroundColor(kit::Color::black());
    shadeView->setAlpha(0);
    shadeView->layer().setCornerRadius(4);
    shadeView->setUserInteractionEnabled(false);
    addSubview(shadeView);
    addTarget([this](kit::Control&) { shadeView->setAlpha(0.3); },
        kit::kControlEventTouchDown | kit::kControlEventTouchDragEnter);
    addTarget([this](kit::Control&) { shadeView->setAlpha(0); },
        kit::kControlEventTouchUpInside | kit::kControlEventTouchUpOutside | kit::kControlEventTouchDragExit);
}

void CustomButton::layoutSubviews()
{
    const kit::Rect bounds = this->bounds();
    shadeView->setFrame(bounds);
    // Only the centre is set, so the wrapped view keeps the size its maker gave it.
    wrapped->setCenter({ bounds.midX(), bounds.midY() });
}
