#pragma once

#include "kit/ui/View.h"

namespace kit {

// A pane of frosted glass: it shows what lies beneath it so blurred that no text or picture can be
// made out, only its colours, under a veil of its style's tone (white for light, black for dark).
// Its subviews are drawn sharp above it. Whenever anything beneath it changes it is drawn again as
// a whole, so the glass never shows a stale or partly blurred backdrop.
// Thread: main.
class BlurView final : public View {
public:
    enum class Style { light, dark };

    // The blur spreads each point over about this many points around it.
    static constexpr double kBlurRadius = 24;

    BlurView(Rect frame, Style style);

    Style style() const { return blurStyle; }

    // Draws the blurred copy of what is already drawn beneath it in `context`, within its bounds and
    // at `opacity`, before its veil; the compositor calls it.
    void drawBackdrop(Context& context, double opacity);

private:
    Style blurStyle;
};

} // namespace kit
