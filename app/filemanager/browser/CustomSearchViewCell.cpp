/*
 * Builds and lays out one search result row and passes a tap on its folder button to the owner.
 * create() makes the cell and then wires it up, after which the table fills the parts through
 * their accessors and sets the folder key. Fonts and positions depend on whether the device is a
 * tablet. The owner is held weakly, so a tap after it has gone does nothing.
 */
#include "app/filemanager/browser/CustomSearchViewCell.h"

#include "app/foundation/FMSDCont.h"
#include "app/foundation/PopupResources.h"

namespace {

using fm_services::sd;

} // namespace

std::shared_ptr<CustomSearchViewCell> CustomSearchViewCell::create(
    std::weak_ptr<FMSearchFilesViewDelegate> owner, const std::string& reuseIdentifier)
{
    auto cell = std::make_shared<CustomSearchViewCell>(std::move(owner), reuseIdentifier);
    // A separate step because build() needs shared_from_this(), which does not work inside a
    // constructor. A cell made without create() has no subviews or button handler.
    cell->build();
    return cell;
}

CustomSearchViewCell::CustomSearchViewCell(
    std::weak_ptr<FMSearchFilesViewDelegate> owner, const std::string& reuseIdentifier)
    : kit::TableViewCell(reuseIdentifier)
    , owner(std::move(owner))
{
}

void CustomSearchViewCell::build()
{
    const bool tablet = sd().iPad();
    setBackgroundColor(kit::Color::clear());
    for (const auto& image : { picture, overlay }) {
        image->setContentMode(kit::ContentMode::scaleAspectFit);
        image->setBackgroundColor(kit::Color::clear());
    }
    title->setFont(
        tablet ? popup_resources::font("HelveticaNeue", 17) : popup_resources::font("HelveticaNeue-Light", 15));
    title->setTextColor(kit::Color::rgb255(154, 153, 155));
    date->setFont(
        tablet ? popup_resources::font("HelveticaNeue", 12) : popup_resources::font("HelveticaNeue-Light", 10));
    date->setTextAlignment(kit::TextAlignment::left);
    folderLabel->setFont(
        tablet ? popup_resources::font("HelveticaNeue-Bold", 12) : popup_resources::font("HelveticaNeue-Light", 11));
    folderLabel->setTextAlignment(kit::TextAlignment::center);
    for (const auto& label : { title, date, folderLabel }) {
        label->setBackgroundColor(kit::Color::clear());
        // The title keeps the grey set above; only the date and folder name turn white.
        if (label != title)
            label->setTextColor(kit::Color::white());
    }
    // Weak, because the cell owns the button that holds this handler.
    std::weak_ptr<CustomSearchViewCell> weakSelf = std::static_pointer_cast<CustomSearchViewCell>(shared_from_this());
    folderButton->addTarget(
        [weakSelf](kit::Control&) {
            if (auto self = weakSelf.lock())
                self->openFolder();
        },
        kit::kControlEventTouchUpInside);
    auto& content = contentView();
    // The order is the stacking order: the background picture at the bottom, and the overlay above
    // the thumbnail it covers.
    for (const auto& part : std::initializer_list<std::shared_ptr<kit::View>> {
             backgroundImage, picture, overlay, title, date, folderButton, folderLabel })
        content.addSubview(part);
    updateTheme();
}

void CustomSearchViewCell::openFolder()
{
    auto keepAlive = shared_from_this(); // opening a folder may reload the table that holds us
    // The owner is asked first whether it opens search items. The key passed on is 0 until
    // setFolderKey has been called.
    if (auto delegate = owner.lock(); delegate && delegate->opensSearchItems())
        delegate->openSearchItem(0, holdingFolderKey);
}

void CustomSearchViewCell::layoutSubviews()
{
    kit::TableViewCell::layoutSubviews();
    const double w = bounds().size.width;
    // Takes both frames and applies the one for the device. Tablet frames are fixed, while phone
    // frames at the right edge follow the row's width.
    const auto place
        = [](kit::View& part, kit::Rect tablet, kit::Rect phone) { part.setFrame(sd().iPad() ? tablet : phone); };
    place(*picture, kit::Rect::make(22, 7, 90, 66), kit::Rect::make(6, 3, 65, 44));
    // Copied after the picture is placed, so the two match.
    overlay->setFrame(picture->frame());
    // On a phone 320 wide the title spans 80 to 260 and ends where the folder name begins, at w -
    // 60.
    place(*title, kit::Rect::make(145, 18, 390, 25), kit::Rect::make(80, 6, w - 140, 20));
    place(*date, kit::Rect::make(145, 44, 130, 20), kit::Rect::make(80, 25, 150, 20));
    // Button and folder name share a centre line: x = 660 on a tablet, w - 30 on a phone.
    place(*folderButton, kit::Rect::make(640, 16, 40, 40), kit::Rect::make(w - 50, 0, 40, 40));
    place(*folderLabel, kit::Rect::make(610, 52, 100, 20), kit::Rect::make(w - 60, 30, 60, 15));
    backgroundImage->setFrame(bounds());
}

void CustomSearchViewCell::updateTheme()
{
    folderButton->setBackgroundImage(sd().imageNamedCached("fm_searchFileFolderIcon.png"), kit::kControlStateNormal);
}
