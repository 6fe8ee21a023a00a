#pragma once

#include "kit/graphics/Color.h"
#include "kit/ui/View.h"

namespace kit {

// The triangle between a popover's card and the rectangle the popover was shown from: its base
// on the card's edge facing the rectangle, its tip `kHeight` out towards the rectangle's middle
// (held clear of the card's rounded corners), in the card's colour with the card's border along
// its two sides. It reaches one point into the card, over the card's border, so add it above the
// card. A card that is neither wholly below nor wholly above the rectangle gets no arrow: it hides.
// Thread: main.
class PopoverArrow final : public View {
public:
    static constexpr double kHeight = 13;
    static constexpr double kWidth = 26;

    PopoverArrow(Color fill, Color border);

    // The arrow among the view's subviews, if one is there.
    static PopoverArrow* in(const View& view);

    // `anchor` and `card` in the coordinates of this arrow's superview.
    void pointAt(const Rect& anchor, const Rect& card, double cornerRadius);
    bool pointsUp() const { return up; }

    bool drawsContent() const override { return true; }
    void drawRect(Context& context, const Rect& rect) override;

private:
    Color fill;
    Color border;
    bool up = true;
};

} // namespace kit
