#pragma once

#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

#include <memory>
#include <string>

class FMDisplayViewOrderButton;

// Hears the taps of the display and sort panel's sort buttons (the protocol's name as the system
// spells it).
class FMDisplayViewOrderButtonwDelegate {
public:
    virtual ~FMDisplayViewOrderButtonwDelegate() = default;
    virtual void FMDisplayViewOrderButtonAction(FMDisplayViewOrderButton& button) = 0;
};

// One sort button of the display and sort panel: its key's name and, on the active Name or Date
// button, an arrow pointing down for descending and up for ascending.
// Thread: main.
class FMDisplayViewOrderButton final : public kit::Button {
public:
    // The delegate is not owned.
    static std::shared_ptr<FMDisplayViewOrderButton> create(
        kit::Rect frame, const std::string& title, FMDisplayViewOrderButtonwDelegate* delegate);

    void setActive(bool active);
    bool active() const { return isActive; }
    void setAscending(bool ascending);
    bool ascending() const { return isAscending; }
    void setFullSize(bool fullSize) { isFullSize = fullSize; }
    bool fullSize() const { return isFullSize; }
    void setCanShowDirection(bool canShow) { showsDirection = canShow; }
    bool canShowDirection() const { return showsDirection; }

    void layoutSubviews() override;
    void updateTheme();
    void buttonAction();

    kit::Label& title() { return *titleLabelView; }
    kit::ImageView& orderIcon() { return *arrow; }
    kit::ImageView& background() { return *backgroundView; }

    FMDisplayViewOrderButton(kit::Rect frame, FMDisplayViewOrderButtonwDelegate* delegate);

private:
    void build(const std::string& title);

    FMDisplayViewOrderButtonwDelegate* delegate;
    std::shared_ptr<kit::ImageView> backgroundView = std::make_shared<kit::ImageView>();
    std::shared_ptr<kit::Label> titleLabelView = std::make_shared<kit::Label>();
    std::shared_ptr<kit::ImageView> arrow = std::make_shared<kit::ImageView>();
    bool isAscending = true;
    bool isFullSize = false;
    bool isActive = false;
    bool showsDirection = false;
};
