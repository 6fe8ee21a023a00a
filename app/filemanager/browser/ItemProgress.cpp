/*
 * Builds, places and removes the views that show a transfer's progress on an item. `show` creates
 * them and adds them to the item, `apply` lays them out for a percentage in either the list or the
 * grid form, and `hide` discards them. The ring pointer doubles as the flag for being shown, so
 * `apply` does nothing before `show` or after `hide`.
 */
#include "app/filemanager/browser/ItemProgress.h"

#include "app/foundation/FMSDCont.h"
#include "app/foundation/PopupResources.h"

#include <string>

void ItemProgress::show(kit::View& item, std::optional<kit::Image> image, kit::Rect thumbnail, bool list)
{
    const kit::Color accent = FMSDCont::shared().defaultSelectionColor();
    // The image and the accent colour of ring and bar are taken only when the views are made. A
    // later `show` without a `hide` in between adds the same views to the item given and ignores
    // its image.
    if (!ring) {
        ring = std::make_shared<CircleProgressView>(kit::Rect::make(0, 0, thumbnail.size.width, thumbnail.size.height),
            kit::Color::rgb255(174, 174, 174), accent);
        picture = std::make_shared<kit::ImageView>(ring->frame());
        picture->setContentMode(kit::ContentMode::scaleAspectFit);
        picture->setImage(std::move(image));
        label = std::make_shared<kit::Label>();
        label->setTextAlignment(kit::TextAlignment::center);
        label->setFont(popup_resources::font("HelveticaNeue-Light", 14));
        bar = std::make_shared<kit::View>();
        bar->setBackgroundColor(accent);
        // The bar stays invisible until `apply` finds the item in the list.
        bar->setAlpha(0);
    }
    for (const auto& part : { std::static_pointer_cast<kit::View>(ring), std::static_pointer_cast<kit::View>(picture),
             std::static_pointer_cast<kit::View>(label), bar })
        item.addSubview(part);
    label->setTextColor(list ? kit::Color::white() : accent);
}

void ItemProgress::apply(double percent, const kit::View& item, kit::Rect thumbnail, bool list)
{
    if (!ring)
        return;
    const kit::Size size = item.bounds().size;
    // The cast cuts off the fraction, so 42.9 reads "42%".
    label->setText(std::to_string(static_cast<int>(percent)) + "%");
    if (list) {
        // At 25 percent in a row 320 wide the bar is 80 wide.
        bar->setFrame(kit::Rect::make(0, 0, percent / 100 * size.width, size.height));
        label->setFrame(item.bounds());
        picture->setFrame(kit::Rect::make(0, 0, thumbnail.size.width, thumbnail.size.height));
        picture->setCenter({ thumbnail.midX(), thumbnail.midY() });
        // Both layouts set the alpha of ring and bar, so an item can change between list and grid
        // from one call to the next.
        ring->setAlpha(0);
        bar->setAlpha(0.2);
        label->setTextColor(kit::Color::white());
        return;
    }
    const double width = 0.75 * thumbnail.size.width;
    const double height = 0.75 * thumbnail.size.height;
    // For a thumbnail of 100 by 100 at the origin the ring is 75 by 75 at x 12.5 and y 10.5, two
    // points above centre.
    ring->setFrame(kit::Rect::make(
        thumbnail.midX() - width / 2, thumbnail.origin.y + (thumbnail.size.height - height) / 2 - 2, width, height));
    ring->setProgress(percent);
    const kit::Rect ringFrame = ring->frame();
    picture->setFrame(kit::Rect::make(0, 0, width / 2, height / 2));
    picture->setCenter({ ringFrame.midX(), ringFrame.midY() });
    // The label overlaps the bottom 5 points of the ring; in the same example it runs from y 80.5
    // to 95.5.
    label->setFrame(kit::Rect::make(thumbnail.origin.x, ringFrame.maxY() - 5, thumbnail.size.width, 15));
    ring->setAlpha(1);
    picture->setAlpha(1);
    bar->setAlpha(0);
    label->setTextColor(FMSDCont::shared().defaultSelectionColor());
}

void ItemProgress::hide()
{
    for (const auto& part : { std::static_pointer_cast<kit::View>(ring), std::static_pointer_cast<kit::View>(picture),
             std::static_pointer_cast<kit::View>(label), bar })
        if (part)
            part->removeFromSuperview();
    ring = nullptr;
    picture = nullptr;
    label = nullptr;
    bar = nullptr;
}
