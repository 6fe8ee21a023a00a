#pragma once

#include "kit/ui/View.h"

namespace kit {

class Control;

// The soft white glow a control shows at its centre while a finger holds it (while it is
// highlighted), as a button that shows its touch. The glow is the control's top subview, reaches
// past small controls, takes no touches and follows the control's touch events.
// Thread: main.
class TouchGlow final : public View {
public:
    static constexpr double kDiameter = 44;

    // From now on `control` glows while highlighted, or no longer; the same setting again changes
    // nothing.
    static void setShowsTouchWhenHighlighted(Control& control, bool shows);
    // The control's glow while it shows, else null.
    static const TouchGlow* shownOn(const Control& control);

    TouchGlow();

    bool drawsContent() const override { return true; }
    void drawRect(Context& context, const Rect& rect) override;

private:
    static TouchGlow* of(const Control& control);
    void follow(Control& control);

    int target = 0;
};

} // namespace kit
