#pragma once

#include "kit/ui/AlertView.h"

// The system alert on a panel of our own: a dark, hatched, rounded panel with a soft edge glow and
// a groove above the buttons, its title and message in white with a black shadow. It is made,
// tagged, shown and answered exactly like kit::AlertView. Only direct subviews whose class is
// exactly kit::Label or kit::ImageView are restyled (labels) or hidden (image views); subclasses of
// those and deeper views keep the kit's look.
// Thread: main.
class NewAlertView final : public kit::AlertView {
public:
    using kit::AlertView::AlertView;

    void layoutSubviews() override;
    void drawRect(kit::Context& context, const kit::Rect& rect) override;

private:
    // The top of the button area, or none for an alert without buttons.
    std::optional<double> buttonsTop() const;
};
