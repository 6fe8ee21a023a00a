/*
 * Draws one menu tile from three stacked views: icon, title and a black shade that is invisible
 * until a finger goes down. State changes go through showLook, which picks the picture and title
 * colour and asks for a new layout, while the offset and alignment setters lay the tile out at
 * once. Every frame is worked out again in layoutSubviews from the current bounds, title and
 * picture.
 */
#include "app/foundation/FMPopupButton.h"

#include "app/foundation/FMSDCont.h"
#include "app/foundation/HelperFunctions.h"
#include "app/foundation/PopupResources.h"

#include <limits>

FMPopupButton::FMPopupButton(kit::Rect frame, std::optional<std::string> iconImageName, const std::string& title)
    : Control(frame)
    , imageName(std::move(iconImageName))
{
    setBackgroundColor(kit::Color::clear());
    setOpaque(false);
    addSubview(iconView);

    titleView->setText(title);
    titleView->setTextAlignment(kit::TextAlignment::center);
    titleView->setFont(popup_resources::font("HelveticaNeue-Light", 16));
    titleView->setAdjustsFontSizeToFitWidth(true);
    // layoutSubviews reads 0 as the mark of a title that may take two lines.
    titleView->setNumberOfLines(title.find('\n') != std::string::npos ? 0 : 1);
    addSubview(titleView);

    shadeView->setFrame(kit::Rect::make(0, 0, frame.size.width, frame.size.height));
    shadeView->setUserInteractionEnabled(false);
    shadeView->setBackgroundColor(kit::Color::black());
    shadeView->setAlpha(0);
    shadeView->layer().setCornerRadius(4);
    addSubview(shadeView);

    // Both handlers keep a plain pointer to the tile, so they must not outlive it.
    auto pressed = [this](kit::Control&) { shadeView->setAlpha(0.3); };
    auto released = [this](kit::Control&) { shadeView->setAlpha(0); };
    addTarget(pressed, kit::kControlEventTouchDown | kit::kControlEventTouchDragEnter);
    addTarget(released, kit::kControlEventTouchUpOutside | kit::kControlEventTouchDragExit);
    updateTheme();
}

kit::Color FMPopupButton::disabledLabelColor()
{
    return kit::Color::rgb255(85, 85, 86, 0.4);
}

// Splits at the last dot: "a.b.png" becomes "a.bDisabled.png". A name without a dot still gets the
// closing dot, so "icon" gives "iconDisabled.".
std::string FMPopupButton::disabledImageName(const std::string& name)
{
    const auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return name + "Disabled.";
    return name.substr(0, dot) + "Disabled." + name.substr(dot + 1);
}

void FMPopupButton::showLook(bool enabledLook)
{
    if (imageName)
        iconView->setImage(FMSDCont::shared().imageNamed(enabledLook ? *imageName : disabledImageName(*imageName)));
    titleView->setTextColor(enabledLook ? FMSDCont::shared().defaultThemeColor() : disabledLabelColor());
    setNeedsLayout();
}

void FMPopupButton::updateTheme()
{
    showLook(enabled());
}

// Does nothing when the state stays the same. The icon's alpha changes only here, which is why
// updateTheme can redraw a disabled tile without losing its fading.
void FMPopupButton::setDisabled(bool disabled)
{
    if (enabled() == !disabled)
        return;
    setEnabled(!disabled);
    iconView->setAlpha(disabled ? 0.4 : 1);
    showLook(!disabled);
}

void FMPopupButton::setIconYOffset(int offset)
{
    iconOffset = offset;
    layoutSubviews();
}

void FMPopupButton::setLabelYOffset(int offset)
{
    labelOffset = offset;
    layoutSubviews();
}

void FMPopupButton::setHorizontalAligment(bool horizontal)
{
    horizontalAligment = horizontal;
    layoutSubviews();
}

void FMPopupButton::layoutSubviews()
{
    const double w = bounds().size.width;
    const double h = bounds().size.height;
    const kit::Size text = HelperFunctions::sizeOfText(
        titleView->text(), titleView->font(), { w - 10, std::numeric_limits<float>::max() })
                               .size;
    // Both conditions count: a one-line title that measures 38 high still gets 20 and is shrunk to
    // fit.
    const double labelHeight = text.height > 25 && titleView->numberOfLines() == 0 ? 40 : 20;
    const auto& image = iconView->image();
    const kit::Size imageSize = image ? image->size() : kit::Size {};

    if (horizontalAligment) {
        // Centres icon, 8-point gap and title as one group. With w 200, text 80 and icon 24 wide,
        // the icon starts at (200 - 112) / 2 = 44 and the title at 76, leaving 44 on the right.
        const kit::Rect iconFrame = kit::Rect::make((w - (text.width + imageSize.width + 8)) / 2,
            (h - imageSize.height) / 2, imageSize.width, imageSize.height);
        iconView->setFrame(iconFrame);
        titleView->setFrame(image
                ? kit::Rect::make(iconFrame.maxX() + 8, (h - labelHeight) / 2, text.width, labelHeight)
                : kit::Rect::make(5, (h - labelHeight) / 2, w - 10, labelHeight));
    } else {
        const kit::Rect iconFrame
            = kit::Rect::make((w - imageSize.width) / 2, iconOffset, imageSize.width, imageSize.height);
        iconView->setFrame(iconFrame);
        titleView->setFrame(image ? kit::Rect::make(5, iconFrame.maxY() + labelOffset, w - 10, labelHeight)
                                  : kit::Rect::make(5, (h - 20) / 2, w - 10, labelHeight));
    }
    shadeView->setFrame(kit::Rect::make(0, 0, w, h));
}
