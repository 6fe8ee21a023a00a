#include "app/filemanager/onboarding/HintView.h"

#include "app/foundation/FMSDCont.h"
#include "app/foundation/PopupResources.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kShade = 0.85;
constexpr double kMaxTextHeight = 100;

// The bubble around the text panel: the popover's content inset.
kit::Size bubbleSize(const kit::View& panel)
{
    return { panel.frame().size.width + 10, panel.frame().size.height + 20 };
}

} // namespace

void HintViewDelegate::hintViewWillCloseOnFocus(HintView& hint, bool)
{
    hintViewWillClose(hint);
}

std::shared_ptr<HintView> HintView::create(kit::Point point, bool fromTop, const kit::Rect& focusRect,
    kit::Size screenSize, const std::string& text, std::weak_ptr<HintViewDelegate> delegate)
{
    auto hint = std::make_shared<HintView>(point, screenSize, text, std::move(delegate));
    // The panel is still empty here; its real size comes with the first layout pass.
    hint->popup = std::make_shared<CustomPopupView>(point, fromTop, bubbleSize(*hint->panel));
    hint->popup->addFocusShaddowForRect(focusRect, kShade);
    hint->popup->setDelegate(std::weak_ptr<CustomPopupDelegate>(hint));
    hint->popup->addContentSubview(hint->panel);
    hint->addSubview(hint->popup);
    hint->popup->setAlpha(0);
    kit::View::animate(0.2, [popup = hint->popup] { popup->setAlpha(1); });
    return hint;
}

HintView::HintView(
    kit::Point point, kit::Size screenSize, const std::string& text, std::weak_ptr<HintViewDelegate> delegate)
    : View(kit::Rect::make(0, 0, screenSize.width, screenSize.height))
    , delegate(std::move(delegate))
    , screenSize(screenSize)
    , point(point)
{
    setBackgroundColor(kit::Color::clear());
    setOpaque(false);
    label->setText(text);
    label->setFont(popup_resources::font("HelveticaNeue-Light", 17));
    label->setTextColor(kit::Color::black());
    label->setTextAlignment(kit::TextAlignment::left);
    label->setNumberOfLines(0);
    label->setLineBreakMode(kit::LineBreakMode::wordWrap);
    label->setClipsToBounds(true); // a text taller than the box is cut, not drawn over the bubble
    panel->setBackgroundColor(kit::Color::clear());
    panel->addSubview(label);
}

void HintView::layoutSubviews()
{
    const kit::Size measured = FMSDCont::shared().sizeOfString(
        label->text(), label->font(), kit::Size { screenSize.width - 20, kMaxTextHeight });
    // Whole points across: the popover places the bubble in whole points, and a fraction more
    // would push a bubble at the screen's edge past it.
    const double width = std::ceil(measured.width);
    const double height = std::min(measured.height, kMaxTextHeight);
    label->setFrame(kit::Rect::make(10, 5, width, height));
    panel->setFrame(kit::Rect::make(0, 0, width + 20, height + 10));
    popup->setOrigin(point, bubbleSize(*panel), screenSize);
}

void HintView::setOrigin(kit::Point newPoint, const kit::Rect& focusRect, kit::Size newScreenSize)
{
    screenSize = newScreenSize;
    point = newPoint;
    setFrame(kit::Rect::make(0, 0, screenSize.width, screenSize.height));
    layoutSubviews();
    popup->addFocusShaddowForRect(focusRect, kShade);
}

void HintView::customPopupWillCloseOnFocus(CustomPopupView&, bool onFocus)
{
    auto keepAlive = std::static_pointer_cast<HintView>(shared_from_this()); // the owner lets go of us here
    if (auto owner = delegate.lock())
        owner->hintViewWillCloseOnFocus(*this, onFocus);
    kit::View::animate(
        0.2, [this] { setAlpha(0); },
        [keepAlive](bool) {
            keepAlive->attached.reset();
            keepAlive->removeFromSuperview();
        });
}
