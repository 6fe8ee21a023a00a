/*
 * Paints the alert's panel by hand and restyles the parts the kit put in it. Drawing runs from
 * back to front: a shadowed grey base, then gradient, hatching, groove and inner glow under one
 * clip to the rounded outline, and last the edge without that clip. The groove's place is read
 * from the button frames at each drawing, so the buttons must have been laid out by then.
 */
#include "app/foundation/NewAlertView.h"

#include "kit/graphics/Context.h"
#include "kit/graphics/Gradient.h"
#include "kit/graphics/Path.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace {

const kit::Color kEdgeGrey = kit::Color::white(0.82);

} // namespace

void NewAlertView::layoutSubviews()
{
    // Only the platform's own parts: subclasses of them keep their look.
    for (const auto& view : subviews()) {
        // typeid on this reference gives the object's dynamic type, and the exact comparison fails
        // for derived classes, where a dynamic_cast would succeed.
        const kit::View& part = *view;
        if (typeid(part) == typeid(kit::ImageView)) {
            view->setHidden(true);
        } else if (typeid(part) == typeid(kit::Label)) {
            auto& label = static_cast<kit::Label&>(*view);
            label.setTextColor(kit::Color::white(1));
            label.setShadowColor(kit::Color::black());
            label.setShadowOffset({ 0, 1 });
        }
    }
}

std::optional<double> NewAlertView::buttonsTop() const
{
    std::optional<double> top;
    for (int index = 0; index < numberOfButtons(); ++index) {
        const double y = buttonAtIndex(index)->frame().minY();
        top = top ? std::min(*top, y) : y;
    }
    return top;
}

void NewAlertView::drawRect(kit::Context& context, const kit::Rect&)
{
    const kit::Rect bounds = this->bounds();
    const double w = bounds.size.width;
    const double h = bounds.size.height;
    // The 1.5 wide edge reaches 0.75 outside this path, so the inset of 2.5 keeps it 1.75 inside
    // the bounds.
    const kit::Rect inset = kit::Rect::make(bounds.origin.x + 2.5, bounds.origin.y + 2.5, w - 5, h - 5);
    const kit::Path panel = kit::Path::roundedRect(inset, 10);

    context.saveGState();
    context.setShadow({ { 0, 1 }, 6, kit::Color::black() });
    context.setFillColor(kEdgeGrey);
    context.fillPath(panel);
    context.restoreGState();

    context.saveGState();
    context.clip(panel);
    const kit::Gradient gradient { { { 0, kit::Color::white(0.27) }, { 0.47, kit::Color::white(0.21) },
        { 1, kit::Color::white(0.15) } } };
    context.drawLinearGradient(gradient, { w / 2, 0 }, { w / 2, h });

    context.saveGState();
    context.clipToRect(kit::Rect::make(2.5, 2.5, w - 5, h - 5));
    context.setLineWidth(1);
    context.setLineCap(kit::LineCap::round);
    context.setStrokeColor(kit::Color::rgb(0, 0, 0, 0.15));
    const int lines = static_cast<int>(std::floor(w + h / 4));
    // Line i joins 4i on the top edge to 4i on the left edge, which gives parallel lines at 45
    // degrees.
    for (int i = 1; i <= lines; ++i)
        context.strokeLine({ 4.0 * i, 0 }, { 0, 4.0 * i });
    context.restoreGState();

    // The groove and its light edge sit just above the buttons, wherever the kit's layout put them:
    // a fixed distance from the bottom would cross the message of a short alert.
    if (const auto top = buttonsTop()) {
        // With the buttons' top at 87.4 this gives 85.5: the groove fills the row from 85 to 86
        // and its unblurred shadow the row from 86 to 87.
        const double y = std::floor(*top) - 1.5;
        context.saveGState();
        context.setShadow({ { 0, 1 }, 0, kit::Color::rgb(1, 1, 1, 0.2) });
        context.setLineWidth(1);
        context.setStrokeColor(kit::Color::rgb(0, 0, 0, 0.6));
        context.strokeLine({ 0, y }, { w, y });
        context.restoreGState();
    }

    // Still under the panel's clip, so only the inner half of the stroke and the glow that falls
    // inwards remain.
    context.saveGState();
    context.setShadow({ { 0, 0 }, 6, kit::Color::black() });
    context.setLineWidth(1.5);
    context.setStrokeColor(kEdgeGrey);
    context.strokePath(panel);
    context.restoreGState();
    context.restoreGState();

    context.saveGState();
    context.setShadow({ { 0, 0 }, 0, kit::Color::rgb(0, 0, 0, 0.1) });
    context.setLineWidth(1.5);
    context.setStrokeColor(kEdgeGrey);
    context.strokePath(panel);
    context.restoreGState();
}
