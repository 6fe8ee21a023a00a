/*
 * Builds the label and the text field that the cloud forms have in common, looking up text, font
 * and icon at the call and handing back a view that the caller must still frame and add.
 */
#include "app/filemanager/cloudpanels/CloudPanelControls.h"

#include "app/foundation/FMSDCont.h"
#include "app/foundation/PopupResources.h"

#include <algorithm>
#include <cctype>

namespace cloud_panels {

std::shared_ptr<kit::Label> titleLabel(std::string_view key)
{
    auto label = std::make_shared<kit::Label>();
    label->setText(popup_resources::text(key));
    label->setTextColor(kit::Color::white());
    label->setFont(popup_resources::font("HelveticaNeue-Light", 22));
    label->setTextAlignment(kit::TextAlignment::center);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setBackgroundColor(kit::Color::clear());
    return label;
}

std::shared_ptr<FMKoofrLoginViewTextField> textField(
    std::string_view icon, std::string_view placeholderKey, std::weak_ptr<FMKoofrLoginViewTextFieldDelegate> owner)
{
    std::string placeholder = popup_resources::text(placeholderKey);
    // std::tolower needs a value in the unsigned char range, hence the parameter type. The change
    // goes byte by byte: "E-Mail" gives "e-mail".
    std::transform(placeholder.begin(), placeholder.end(), placeholder.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return FMKoofrLoginViewTextField::initWithIcon(FMSDCont::shared().imageNamed(icon), placeholder, std::move(owner));
}

} // namespace cloud_panels
