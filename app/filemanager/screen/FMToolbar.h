#pragma once

#include "app/filemanager/screen/FMToolbarDelegate.h"
#include "app/foundation/CircleProgressView.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TextField.h"
#include "kit/ui/View.h"

#include <memory>
#include <string>

// The bar across the top of the file manager screen: one view with several button sets, one shown
// at a time by state, animating from one set to the next. It does no work of its own: every button
// goes to the delegate (the screen, held weakly), which decides when the state changes and hears
// of every change through `toolbarStateChanged`. Geometry follows the screen's width, not the
// bar's own. The search field exists on phones only.
// Thread: main.
class FMToolbar final : public kit::View, public kit::TextFieldDelegate {
public:
    enum State : int {
        kNormal = 0,
        kEdit = 1,
        kRename = 2,
        kSearch = 3,
        kPasscode = 5,
        kSettings = 6,
        kMembers = 7,
        kLinks = 8,
    };

    static std::shared_ptr<FMToolbar> create(kit::Rect frame, int state, std::weak_ptr<FMToolbarDelegate> delegate);

    int state() const { return currentState; }
    void setState(int state);
    // Back to the state before the last change, with the title shown then.
    void setStateToPrevious();
    const std::string& title() const { return titleLabel->text(); }
    void setTitle(const std::string& title);

    void showBackSettingsButton(bool show);
    void showSaveSettingsButton(bool show);
    void enableShareButton(bool enable) { shareButton->setEnabled(enable); }
    void enableClipboardButton(bool enable);
    // Enabling is refused while the delegate reports editing as locked.
    void enableTrashButton(bool enable);
    // YES shows the spinning network-copy indicator right of the add button (a tap sends
    // `onToolbarCopyIndicator`), NO removes it; the title then starts after the last button.
    void enableCopyIndicatorButton(bool enable);
    kit::Button* copyIndicatorButtonView() { return copyIndicatorButton.get(); }
    kit::ImageView* copyIndicatorIconView() { return copyIndicatorIcon.get(); }
    // YES shows the cloud-transfer button with its progress ring after the last button (a tap
    // sends `onToolbarCloudIndicator`), NO removes it; `setCloudProgress` takes 0 to 100.
    void enableCloudButton(bool enable);
    void setCloudProgress(double percent);
    kit::Button* cloudIndicatorButtonView() { return cloudIndicatorButton.get(); }
    CircleProgressView* cloudProgressRing() { return cloudProgressView.get(); }
    // The cross-promotion button: state 0 hidden, 1 shown, 2 shown and glowing, 4 shown with its
    // badge; another state is stored and changes nothing. `type` picks the icon set (0 plain,
    // 1 rocket, 2 gift); -1 keeps the current one. A tap sends `onToolbarBrivola`.
    void setBrivolaButtonState(int state, int type);
    int getBrivolaButtonState() const { return brivolaButtonState; }
    int brivolaButtonIconType() const { return brivolaIconType; }
    bool brivolaGlowRunning() const { return brivolaGlowAnimating; }
    kit::Button& brivolaButtonView() { return *brivolaButton; }
    kit::Button& brivolaIconView() { return *brivolaIcon; }
    kit::Button& brivolaGlowView() { return *brivolaIconSelected; }
    kit::Button& brivolaBadgeView() { return *brivolaBadgeIcon; }
    void activateSearchField();
    void deactivateSearchField();
    void enableUserInteraction();
    void disableUserInteraction();
    void updateTheme();

    void layoutSubviews() override;
    bool textFieldShouldReturn(kit::TextField& field) override;

    // The parts, for the screen's layout and for tests.
    kit::Button& addButtonView() { return *addButton; }
    kit::Button& editButtonView() { return *editButton; }
    kit::Button& doneButtonView() { return *doneButton; }
    kit::Button& cancelButtonView() { return *cancelButton; }
    kit::Button& cancelSearchButtonView() { return *cancelSearchButton; }
    kit::Button& shareButtonView() { return *shareButton; }
    kit::Button* clipboardButtonView() { return clipboardButton.get(); }
    kit::Button& trashButtonView() { return *trashButton; }
    kit::Button& closeSettingsButtonView() { return *closeSettingButton; }
    kit::Button& backSettingsButtonView() { return *backSettingButton; }
    kit::Button& saveSettingsButtonView() { return *saveSettingButton; }
    kit::View& normalSetView() { return *normalView; }
    kit::View& editSetView() { return *editView; }
    kit::Label& titleView() { return *titleLabel; }
    kit::TextField* searchFieldView() { return searchField.get(); }

    FMToolbar(kit::Rect frame, std::weak_ptr<FMToolbarDelegate> delegate);

private:
    using Message = void (FMToolbarDelegate::*)(kit::Button&);

    void build(int state);
    std::shared_ptr<kit::Button> makeButton(kit::Rect frame, Message message);
    std::shared_ptr<kit::Button> makeTextButton(const char* textKey, bool cancelLook, Message message);
    void buildSearchField();
    void styleTextButtons();
    // Runs the transition into the current state; every change animates.
    void updateItemsAnimated(bool animated);
    void intoNormal();
    void intoEdit();
    void intoRename();
    void intoSearch();
    void intoSettings();
    void intoPanel(const char* titleKey);
    void restoreAfterSearch();
    void fadeOutSettingsButtons();
    void reportState();
    kit::Rect titleFrame() const;
    // The right edge of the last of the add button and the indicators shown.
    double lastSlotMaxX() const;
    kit::Rect editViewFrame(double x) const;
    double screenWidth() const;
    double doneWidth() const;
    bool parentMode() const;
    void layoutNormalViewControls();
    void buildBrivolaButton(double y);
    void loadBrivolaIcons();
    void runBrivolaGlow();
    bool brivolaButtonVisible() const;

    std::weak_ptr<FMToolbarDelegate> delegate;
    int currentState = kNormal;
    int previousState = kNormal;
    std::string previousTitle;
    std::shared_ptr<kit::ImageView> background = std::make_shared<kit::ImageView>();
    std::shared_ptr<kit::Button> addButton;
    std::shared_ptr<kit::Button> editButton;
    std::shared_ptr<kit::Button> doneButton;
    std::shared_ptr<kit::Button> cancelButton;
    std::shared_ptr<kit::Button> cancelSearchButton;
    std::shared_ptr<kit::Button> shareButton;
    std::shared_ptr<kit::Button> clipboardButton;
    std::shared_ptr<kit::Button> trashButton;
    std::shared_ptr<kit::Button> closeSettingButton;
    std::shared_ptr<kit::Button> backSettingButton;
    std::shared_ptr<kit::Button> saveSettingButton;
    std::shared_ptr<kit::View> normalView = std::make_shared<kit::View>();
    std::shared_ptr<kit::View> editView = std::make_shared<kit::View>();
    std::shared_ptr<kit::Label> titleLabel = std::make_shared<kit::Label>();
    std::shared_ptr<kit::TextField> searchField;
    std::shared_ptr<kit::Button> copyIndicatorButton;
    std::shared_ptr<kit::ImageView> copyIndicatorIcon;
    std::shared_ptr<kit::Button> cloudIndicatorButton;
    std::shared_ptr<kit::ImageView> cloudIndicatorIcon;
    std::shared_ptr<CircleProgressView> cloudProgressView;
    std::shared_ptr<kit::Button> brivolaIcon;
    std::shared_ptr<kit::Button> brivolaIconSelected;
    std::shared_ptr<kit::Button> brivolaBadgeIcon;
    std::shared_ptr<kit::Button> brivolaButton;
    bool animateBrivolaGlow = false;
    bool brivolaGlowAnimating = false;
    int brivolaButtonState = 0;
    int brivolaIconType = 0;

    // Whether the last transition into the normal (N) and the edit (E) state ran to its end; a
    // transition removes the other set's view only under these, so a quick return keeps it.
    inline static bool normalTransitionDone = true;
    inline static bool editTransitionDone = true;
};
