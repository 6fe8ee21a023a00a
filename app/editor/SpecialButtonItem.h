#pragma once

#include "app/editor/ToolBarAddonView.h"
#include "kit/ui/Button.h"

#include <memory>
#include <string>

// A tab of an object panel: a picture above a caption, faded in its normal look and at full
// strength when chosen. The item keeps its own chosen state (the platform button's selected state
// is not used); a finger down shows the chosen look until it lifts.
// Thread: main.
class SpecialButtonItem final : public kit::Button {
public:
    static std::shared_ptr<SpecialButtonItem> make(const kit::Rect& frame);

    // Builds the face and background of the current look.
    void refresh();
    bool isSelected() const { return chosen; }
    void setSelected(bool selected) override;

    const std::shared_ptr<ToolBarAddonView>& addonView() const { return face; }
    std::shared_ptr<ToolBarAddonView> normalAddonView() const;
    std::shared_ptr<ToolBarAddonView> selectedAddonView() const;
    // The picture's "Selected" variant when the theme has one, else the plain picture.
    std::string closestImageToSelected() const;

    void buttonTouchDown();
    void buttonTouchUp() { refresh(); }

    double textFadedAlpha = static_cast<double>(0.6f);
    double buttonFadeAlphaFactor = 1.0;
    std::string addonImageName;
    std::string addonLabelText;
    std::string buttonBackgroundImageName = "editPopBarButtonBackground";

private:
    explicit SpecialButtonItem(const kit::Rect& frame);
    void showLook(bool selectedLook);

    bool chosen = false;
    std::shared_ptr<ToolBarAddonView> face;
};
