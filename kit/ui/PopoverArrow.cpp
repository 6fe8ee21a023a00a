/*
 * Places and draws the triangle that joins a card to its anchor. pointAt picks the side, sets the
 * frame and records the direction in `up`; drawRect later reads that flag to put the tip at the
 * top or bottom of the bounds.
 */
#include "kit/ui/PopoverArrow.h"

#include "kit/graphics/Context.h"
#include "kit/graphics/Path.h"

#include <algorithm>

namespace kit {

namespace {

    // How far the arrow reaches into the card, covering the card's border under its base.
    constexpr double kOverlap = 1;

} // namespace

PopoverArrow::PopoverArrow(Color fill, Color border)
    : fill(std::move(fill))
    , border(std::move(border))
{
    setOpaque(false);
    setUserInteractionEnabled(false);
}

PopoverArrow* PopoverArrow::in(const View& view)
{
    for (const auto& child : view.subviews())
        if (auto* arrow = dynamic_cast<PopoverArrow*>(child.get()))
            return arrow;
    return nullptr;
}

void PopoverArrow::pointAt(const Rect& anchor, const Rect& card, double cornerRadius)
{
    const bool below = card.minY() >= anchor.maxY();
    const bool above = card.maxY() <= anchor.minY();
    setHidden(!below && !above);
    if (!below && !above)
        return;
    up = below;
    const double inset = cornerRadius + kWidth / 2;
    // With radius 10 the inset is 23: a card from x 100 to 300 holds the middle within 123 to 277.
    // A card no wider than two insets has no such range, so the arrow is centred.
    const double middle
        = card.width() > 2 * inset ? std::clamp(anchor.midX(), card.minX() + inset, card.maxX() - inset) : card.midX();
    // Below the anchor, a card starting at y 200 gives a frame from 187 to 201.
    const double top = up ? card.minY() - kHeight : card.maxY() - kOverlap;
    setFrame(Rect::make(middle - kWidth / 2, top, kWidth, kHeight + kOverlap));
    // The direction can flip while the size stays the same, so a redraw is requested explicitly.
    setNeedsDisplay();
}

void PopoverArrow::drawRect(Context& context, const Rect&)
{
    const Rect box = bounds();
    const double tipY = up ? box.minY() : box.maxY();
    const double baseY = up ? box.maxY() : box.minY();
    const double edgeY = up ? box.maxY() - kOverlap : box.minY() + kOverlap;
    Path triangle;
    triangle.moveTo({ box.minX(), baseY });
    triangle.lineTo({ box.midX(), tipY });
    triangle.lineTo({ box.maxX(), baseY });
    triangle.close();
    context.setFillColor(fill);
    context.fillPath(triangle);
    // The border runs along the two sides down to the card's edge.
    const double run = (edgeY - tipY) / (baseY - tipY);
    Path sides;
    // The sides stop at 13/14 of the height, where the half width is about 12.07 rather than 13.
    sides.moveTo({ box.midX() - kWidth / 2 * run, edgeY });
    sides.lineTo({ box.midX(), tipY });
    sides.lineTo({ box.midX() + kWidth / 2 * run, edgeY });
    context.setStrokeColor(border);
    context.setLineWidth(0.5);
    context.strokePath(sides);
}

} // namespace kit
