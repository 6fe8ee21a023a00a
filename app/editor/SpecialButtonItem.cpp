/*
 * Draws a tab in one of two looks by rebuilding its picture, caption, background and opacity each
 * time the look changes. A finger down shows the chosen look without changing the stored state,
 * and lifting it calls refresh, which returns to that state. The public fields are only read while
 * a look is built, so they must be set before refresh.
 */
#include "app/editor/SpecialButtonItem.h"

#include "app/foundation/StaticDataContainer.h"
#include "kit/ui/ControlEvents.h"

std::shared_ptr<SpecialButtonItem> SpecialButtonItem::make(const kit::Rect& frame)
{
    std::shared_ptr<SpecialButtonItem> item(new SpecialButtonItem(frame));
    // The item owns its handlers, so a strong reference inside them would keep it alive for good.
    const std::weak_ptr<SpecialButtonItem> weak = item;
    item->addTarget(
        [weak](kit::Control&) {
            if (const auto self = weak.lock())
                self->buttonTouchDown();
        },
        kit::kControlEventTouchDown);
    item->addTarget(
        [weak](kit::Control&) {
            if (const auto self = weak.lock())
                self->buttonTouchUp();
        },
        kit::kControlEventTouchUpInside | kit::kControlEventTouchUpOutside);
    return item;
}

SpecialButtonItem::SpecialButtonItem(const kit::Rect& frame)
    : kit::Button(frame)
{
}

void SpecialButtonItem::refresh()
{
    showLook(chosen);
}

void SpecialButtonItem::setSelected(bool selected)
{
    // An unchanged state rebuilds nothing; after changing a field, call refresh instead.
    if (selected == chosen)
        return;
    chosen = selected;
    showLook(chosen);
}

void SpecialButtonItem::buttonTouchDown()
{
    showLook(true);
}

void SpecialButtonItem::showLook(bool selectedLook)
{
    // The old face is removed first, or faces would pile up with every touch.
    if (face)
        face->removeFromSuperview();
    face = selectedLook ? selectedAddonView() : normalAddonView();
    addSubview(face);
    const auto background = StaticDataContainer::shared().imageNamed(
        buttonBackgroundImageName + (selectedLook ? "Selected.png" : ".png"));
    setBackgroundImage(background ? std::optional(background->stretchable(3, 3)) : std::nullopt, kit::kControlStateNormal);
    setAlpha(selectedLook ? 1.0 : buttonFadeAlphaFactor);
}

// With a fade of 0.8 the caption gets 0.6 / 0.8 = 0.75, and 0.75 × 0.8 shows as 0.6.
std::shared_ptr<ToolBarAddonView> SpecialButtonItem::normalAddonView() const
{
    auto view = ToolBarAddonView::getEditAddonViewWithImageName(addonImageName + ".png", addonLabelText, frame().size);
    // The whole item fades by its factor, so the caption shows at exactly `textFadedAlpha`.
    view->lbl().setAlpha(textFadedAlpha / buttonFadeAlphaFactor);
    return view;
}

std::shared_ptr<ToolBarAddonView> SpecialButtonItem::selectedAddonView() const
{
    auto view = ToolBarAddonView::getEditAddonViewWithImageName(closestImageToSelected(), addonLabelText, frame().size);
    view->lbl().setAlpha(1.0);
    return view;
}

std::string SpecialButtonItem::closestImageToSelected() const
{
    const auto selected = addonImageName + "Selected.png";
    return StaticDataContainer::shared().imageNamed(selected) ? selected : addonImageName + ".png";
}
