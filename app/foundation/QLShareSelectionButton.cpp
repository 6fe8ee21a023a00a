/*
 * Sets up one selectable row in two steps. The constructor hands the button its icons, background
 * pieces, title and divider without giving any of them a frame, and `layoutSubviews` later places
 * icon, title and divider from the row's current bounds. A resized row therefore needs only
 * another layout pass.
 */
#include "app/foundation/QLShareSelectionButton.h"

#include "app/foundation/PopupResources.h"
#include "app/foundation/StaticDataContainer.h"

namespace {

constexpr double kIconColumnWidth = 50;

} // namespace

QLShareSelectionButton::QLShareSelectionButton(const std::optional<kit::Image>& image,
    const std::optional<kit::Image>& seledtedImage, const std::string& title, int position)
{
    auto& images = StaticDataContainer::shared();
    setBackgroundColor(kit::Color::clear());
    setOpaque(false);
    setImage(image, kit::kControlStateNormal);
    setImage(seledtedImage, kit::kControlStateSelected);
    // Set for the combined state as well, so that a selected row keeps its selected icon while it
    // is pressed.
    setImage(seledtedImage, kit::kControlStateSelected | kit::kControlStateHighlighted);
    // Guards both tables below, which have three entries each; -1 or 3 would index outside them.
    if (position >= 0 && position <= 2) {
        static const char* const normal[] = { "podlagaTop.png", "podlagaSredina.png", "podlagaBottom.png" };
        static const char* const pressed[]
            = { "podlagaSelectedTop.png", "podlagaSelectedSredina.png", "podlagaSelectedBottom.png" };
        setBackgroundImage(images.imageNamed(normal[position]), kit::kControlStateNormal);
        const auto pressedImage = images.imageNamed(pressed[position]);
        setBackgroundImage(pressedImage, kit::kControlStateHighlighted);
        setBackgroundImage(pressedImage, kit::kControlStateHighlighted | kit::kControlStateSelected);
    }
    label->setFont(popup_resources::font("HelveticaNeue-Light", 16));
    label->setAdjustsFontSizeToFitWidth(true);
    label->setTextColor(kit::Color::black());
    label->setTextAlignment(kit::TextAlignment::left);
    label->setText(title);
    addSubview(label);
    if (position == 1 || position == 2) {
        line = std::make_shared<kit::ImageView>();
        line->setImage(images.imageNamed("pannelDevider.png"));
        addSubview(line);
    }
}

void QLShareSelectionButton::layoutSubviews()
{
    Button::layoutSubviews();
    const kit::Size size = bounds().size;
    // The icon keeps to the row's left column, beside the title.
    if (const auto icon = currentImage()) {
        // Centres the icon in the 50-point column: one of 30 by 20 in a row 44 high lands at x 10,
        // y 12.
        const kit::Size iconSize = icon->size();
        imageView().setFrame(kit::Rect::make((kIconColumnWidth - iconSize.width) / 2,
            (size.height - iconSize.height) / 2, iconSize.width, iconSize.height));
    }
    // The icon column's width is left free on the right too, so a 300-point row gives the title
    // 200 points.
    label->setFrame(kit::Rect::make(kIconColumnWidth, 0, size.width - 2 * kIconColumnWidth, size.height));
    if (line)
        line->setFrame(kit::Rect::make(0, 0, size.width, 1));
}
