#include "app/foundation/NewAlertView.h"

#include "kit/graphics/Context.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace {

constexpr double kInset = 2.5;
constexpr double kCornerRadius = 10;
constexpr double kEdgeWidth = 1.5;
constexpr double kHatchSpacing = 4;
const kit::Color kEdgeGrey = kit::Color::white(0.82);

} // namespace

void NewAlertView::layoutSubviews()
{
    for (const auto& view : subviews()) {
        if (typeid(*view) == typeid(kit::ImageView)) {
            view->setHidden(true);
        } else if (typeid(*view) == typeid(kit::Label)) {
            auto& label = static_cast<kit::Label&>(*view);
            label.setTextColor(kit::Color::white(1, 1));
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
    const kit::Rect box = bounds();
    const double w = box.width();
    const double h = box.height();
    const kit::Rect inner = kit::Rect::make(box.minX() + kInset, box.minY() + kInset, w - 2 * kInset, h - 2 * kInset);
    const kit::Path panel = kit::Path::roundedRect(inner, kCornerRadius);

    context.saveGState();
    context.setShadow({ { 0, 1 }, 6, kit::Color::black() });
    context.setFillColor(kEdgeGrey);
    context.fillPath(panel);
    context.restoreGState();

    context.saveGState();
    context.clip(panel);
    const kit::Gradient shading { {
        { 0, kit::Color::white(0.27) },
        { 0.47, kit::Color::white(0.21) },
        { 1, kit::Color::white(0.15) },
    } };
    context.drawLinearGradient(shading, { w / 2, 0 }, { w / 2, h });

    context.saveGState();
    context.clipToRect(kit::Rect::make(kInset, kInset, w - 2 * kInset, h - 2 * kInset));
    context.setLineWidth(1);
    context.setLineCap(kit::LineCap::round);
    context.setStrokeColor(kit::Color::black().withAlpha(0.15));
    // Diagonals beyond (w + h) lie wholly outside the panel.
    const int hatches = static_cast<int>((w + h) / kHatchSpacing);
    for (int i = 1; i <= hatches; ++i)
        context.strokeLine({ kHatchSpacing * i, 0 }, { 0, kHatchSpacing * i });
    context.restoreGState();

    // The groove and its highlight sit just above the buttons, wherever the kit placed them.
    if (const auto top = buttonsTop()) {
        context.saveGState();
        context.setShadow({ { 0, 1 }, 0, kit::Color::white(1, 0.2) });
        context.setLineWidth(1);
        context.setStrokeColor(kit::Color::black().withAlpha(0.6));
        const double y = std::floor(*top) - 1.5;
        context.strokeLine({ 0, y }, { w, y });
        context.restoreGState();
    }

    // Still clipped to the panel, so this glow falls inside it.
    context.setShadow({ { 0, 0 }, 6, kit::Color::black() });
    context.setLineWidth(kEdgeWidth);
    context.setStrokeColor(kEdgeGrey);
    context.strokePath(panel);
    context.restoreGState();

    context.saveGState();
    context.setShadow({ { 0, 0 }, 0, kit::Color::black().withAlpha(0.1) });
    context.setLineWidth(kEdgeWidth);
    context.setStrokeColor(kEdgeGrey);
    context.strokePath(panel);
    context.restoreGState();
}
