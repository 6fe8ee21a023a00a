#pragma once

#include "app/foundation/FMSettingsButtonDelegate.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Switch.h"
#include "kit/ui/TextField.h"

#include <memory>
#include <optional>
#include <string>

// One row of the settings screen and of the file-name template editor's presets. Its type, fixed at
// creation, decides which parts it has; a part the type lacks is never made, and a setter for it
// does nothing:
//   0 centred action label       1 category (icon, label, arrow)   2 check (check mark, label)
//   3 switch (label, switch)     4 text field (description, field) 5 info (label, value)
//   6 secure text field          7 icon action (icon, label)       8 suggested product
//   9 icon with arrow
// The row draws itself as one row of a group (`setPosition`, `setRounded`), follows the GUI theme
// (`updateTheme`), darkens while pressed (types 0, 1, 2, 7 and 9) and reports switch flips and
// text-field edits to its delegate. `setSelected` shows the check mark or moves the switch; it never
// changes the button's own selected state.
// Thread: main.
class FMSettingsButton final : public kit::Button, public kit::TextFieldDelegate {
public:
    // Places in a group; bit 0 marks the first row, bit 1 the last.
    static constexpr int kPositionMiddle = 0;
    static constexpr int kPositionFirst = 1;
    static constexpr int kPositionLast = 2;
    static constexpr int kPositionSingle = 3;

    static std::shared_ptr<FMSettingsButton> create(kit::Rect frame, std::optional<std::string> iconImageName,
        const std::string& title, int type, std::weak_ptr<FMSettingsButtonDelegate> delegate);
    FMSettingsButton(kit::Rect frame, std::optional<std::string> iconImageName, int type);

    int type() const { return rowType; }
    void layoutSubviews() override;
    void updateTheme();

    void setLabelText(const std::string& text);
    void setInfoText(const std::string& text);
    void setTextFieldDesc(const std::string& text);
    void setTextFieldText(const std::string& text);
    std::string getTextFieldText() const;
    void setKeyboardType(kit::KeyboardType type);
    int minTextDescWidth() const { return textDescWidth; }
    int getMinTextDescWidth() const { return textDescWidth; }
    void setMinTextDescWidth(int width);

    // Type 2: shows or hides the check mark; type 3: sets the switch without telling the delegate.
    void setSelected(bool selected) override;
    void setPosition(int position);
    int position() const { return groupPosition; }
    void setRounded(bool rounded);
    bool rounded() const { return isRounded; }
    void setActive(bool active);
    bool active() const { return isActive; }
    // Also draws the row at alpha 0.4 while disabled.
    void setEnabled(bool enabled) override;

    // The text field takes the keyboard; its answer.
    bool becomeFirstResponder() override;
    void resignResponder();

    bool textFieldShouldReturn(kit::TextField& field) override;
    void textFieldDidEndEditing(kit::TextField& field) override;

    // The parts; none for a part the type lacks (and for the top line once rounding removed it).
    const std::shared_ptr<kit::ImageView>& icon() const { return iconView; }
    const std::shared_ptr<kit::Label>& label() const { return titleText; }
    const std::shared_ptr<kit::View>& shade() const { return shadeView; }
    const std::shared_ptr<kit::View>& separator() const { return bottomLine; }
    const std::shared_ptr<kit::View>& topSeparator() const { return topLine; }
    const std::shared_ptr<kit::ImageView>& arrowIcon() const { return arrow; }
    const std::shared_ptr<kit::Switch>& switchButton() const { return toggle; }
    const std::shared_ptr<kit::TextField>& textField() const { return field; }
    const std::shared_ptr<kit::Label>& textFieldDesc() const { return fieldDescription; }
    const std::shared_ptr<kit::Label>& infoLabel() const { return info; }
    const std::shared_ptr<kit::Button>& freeButton() const { return badge; }
    const std::shared_ptr<kit::ImageView>& starsIcon() const { return stars; }

private:
    void build(const std::string& title);
    void addPressedLook();
    void layoutTitle(double w, double h);
    void layoutLines(double w, double h);
    void layoutSuggestedProduct(double w);
    void applyMask();
    // Lays the parts out now, so a caller reads the new frames at once.
    void relayout();
    void applyPlainBackground();
    bool dark() const;

    std::weak_ptr<FMSettingsButtonDelegate> delegate;
    const int rowType;
    std::optional<std::string> iconImageName;
    std::shared_ptr<kit::ImageView> iconView;
    std::shared_ptr<kit::Label> titleText;
    std::shared_ptr<kit::View> shadeView;
    std::shared_ptr<kit::View> bottomLine;
    std::shared_ptr<kit::View> topLine;
    std::shared_ptr<kit::ImageView> arrow;
    std::shared_ptr<kit::Switch> toggle;
    std::shared_ptr<kit::TextField> field;
    std::shared_ptr<kit::Label> fieldDescription;
    std::shared_ptr<kit::Label> info;
    std::shared_ptr<kit::Button> badge;
    std::shared_ptr<kit::ImageView> stars;
    int groupPosition = kPositionMiddle;
    bool isRounded = false;
    bool isActive = false;
    int textDescWidth = 0;
};
