#pragma once

#include "kit/ui/Control.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

#include <memory>
#include <optional>
#include <string>

// The tile of the popup menus: a themed icon with its title under it (or, side by side, in one
// row), a separate "Disabled" picture and a greyed title when switched off, and a dark rounded shade
// while a finger is down inside. The menus connect touch-up-inside to their own actions; a disabled
// tile sends nothing. The icon's disabled picture is the icon's name with "Disabled" put before the
// extension ("fm_cutIcon.png" -> "fm_cutIconDisabled.png").
// Thread: main.
class FMPopupButton final : public kit::Control {
public:
    FMPopupButton(kit::Rect frame, std::optional<std::string> iconImageName, const std::string& title);

    // Icon and title colour for the current enabled state; the icon's fading stays as it is.
    void updateTheme();
    void setDisabled(bool disabled);
    void setIconYOffset(int offset);
    void setLabelYOffset(int offset);
    void setHorizontalAligment(bool horizontal);

    const std::optional<std::string>& iconImageName() const { return imageName; }
    const kit::ImageView& icon() const { return *iconView; }
    const kit::Label& label() const { return *titleView; }
    const kit::View& shade() const { return *shadeView; }
    int iconYOffset() const { return iconOffset; }
    int labelYOffset() const { return labelOffset; }

    void layoutSubviews() override;

    static kit::Color disabledLabelColor();
    // The disabled look's picture of an icon: its name with "Disabled" before the extension; the
    // settings buttons name theirs the same way.
    static std::string disabledImageName(const std::string& name);

private:
    void showLook(bool enabledLook);

    std::optional<std::string> imageName;
    std::shared_ptr<kit::ImageView> iconView = std::make_shared<kit::ImageView>();
    std::shared_ptr<kit::Label> titleView = std::make_shared<kit::Label>();
    std::shared_ptr<kit::View> shadeView = std::make_shared<kit::View>();
    int iconOffset = 17;
    int labelOffset = 2;
    bool horizontalAligment = false;
};
