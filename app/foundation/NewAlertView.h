#pragma once

#include "kit/ui/AlertView.h"

// The system's alert with a panel of its own: a dark rounded panel with a vertical gradient, fine
// diagonal hatching, a groove just above the buttons (none without buttons) and a soft glow at its
// edge; the platform's own background pictures are hidden and its plain labels turn white with a
// black shadow. Made, shown and answered as the kit's alert.
// Thread: main.
class NewAlertView final : public kit::AlertView {
public:
    using AlertView::AlertView;

    void layoutSubviews() override;
    void drawRect(kit::Context& context, const kit::Rect& rect) override;

private:
    // The top of the highest button, none for an alert without buttons.
    std::optional<double> buttonsTop() const;
};
