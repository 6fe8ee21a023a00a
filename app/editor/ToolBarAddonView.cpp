/*
 * Builds the picture-and-caption face that a button lays over itself. The public factories differ
 * only in font size and in where the picture's centre goes, and they all end in make, which
 * creates the view and places both subviews. The layout is worked out once from the given size, so
 * a button of another size needs a new face.
 */
#include "app/editor/ToolBarAddonView.h"

#include "app/foundation/StaticDataContainer.h"
#include "kit/graphics/Font.h"

namespace {

// Phones set the face a point lower than tablets.
double phoneDrop()
{
    return StaticDataContainer::shared().iPad() ? 0 : 1;
}

} // namespace

ToolBarAddonView::ToolBarAddonView(const kit::Rect& frame)
    : kit::View(frame)
    , picture(std::make_shared<kit::ImageView>())
    , caption(std::make_shared<kit::Label>())
{
    setUserInteractionEnabled(false);
    setExclusiveTouch(false);
    addSubview(picture);
    addSubview(caption);
}

std::shared_ptr<ToolBarAddonView> ToolBarAddonView::getAddonViewWithImageName(
    const std::string& imageName, const std::optional<std::string>& text, kit::Size size)
{
    return getAddonViewWithImageName(imageName, text, size, kDefaultFontSize);
}

std::shared_ptr<ToolBarAddonView> ToolBarAddonView::getAddonViewWithImageName(
    const std::string& imageName, const std::optional<std::string>& text, kit::Size size, double fontSize)
{
    return make(imageName, text, size, fontSize, { true, 0 });
}

std::shared_ptr<ToolBarAddonView> ToolBarAddonView::getEditAddonViewWithImageName(
    const std::string& imageName, const std::optional<std::string>& text, kit::Size size)
{
    // Without a caption the picture takes the middle.
    return make(imageName, text, size, kDefaultFontSize, { false, text ? size.height / 3 : size.height / 2 });
}

// This overload keeps the picture on the upper third even without a caption, unlike the one with
// the default font size.
std::shared_ptr<ToolBarAddonView> ToolBarAddonView::getEditAddonViewWithImageName(
    const std::string& imageName, const std::optional<std::string>& text, kit::Size size, double fontSize)
{
    return make(imageName, text, size, fontSize, { false, size.height / 3 });
}

std::shared_ptr<ToolBarAddonView> ToolBarAddonView::make(const std::string& imageName,
    const std::optional<std::string>& text, kit::Size size, double fontSize, Placement placement)
{
    auto view = std::make_shared<ToolBarAddonView>(kit::Rect::make(0, 0, size.width, size.height));
    const double drop = phoneDrop();
    // A missing picture counts as zero by zero: the image view gets no image and an empty frame,
    // while the caption is still laid out.
    const auto image = StaticDataContainer::shared().imageNamed(imageName);
    const kit::Size natural = image ? image->size() : kit::Size {};
    view->picture->setImage(image);
    // On a phone, a 30 by 20 picture in a 60 by 60 button at the top edge has its centre at 10 and
    // gets the frame (15, 1, 30, 20). Centred on the upper third, at 20, it starts at y 11
    // instead.
    const double centreY = placement.atTop ? natural.height / 2 : placement.centreY;
    view->picture->setFrame(kit::Rect::make(
        (size.width - natural.width) / 2, centreY - natural.height / 2 + drop, natural.width, natural.height));
    auto& label = *view->caption;
    label.setFrame(kit::Rect::make(0, size.height / 2 + drop, size.width, size.height / 2));
    label.setTextAlignment(kit::TextAlignment::center);
    label.setBackgroundColor(kit::Color::clear());
    label.setTextColor(kit::Color::white());
    label.setFont(kit::Font::systemFont(fontSize));
    if (text)
        label.setText(*text);
    return view;
}
