#pragma once

#include "app/filemanager/browser/FMFileTemplateView.h"
#include "app/filemanager/onboarding/FMWhatsNew.h"
#include "app/filemanager/settings/FMSettingsDelegate.h"
#include "app/foundation/FMSettingsButton.h"
#include "kit/ui/Label.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TextView.h"

#include <memory>
#include <string>
#include <vector>

// The settings screen of the file manager: a column of categories and, beside it (tablet) or one
// screen to its right (phone), the open category's page of grouped rows. Every row stores its value
// in the per-user defaults at once and announces the key to the owner.
// Thread: main.
class FMSettings final : public kit::View,
                         public FMSettingsButtonDelegate,
                         public FMWhatsNewDelegate,
                         public FMFileTemplateViewDelegate {
public:
    // Page numbers of `scrollToGroupSection`.
    enum Page { kGeneral = 0, kWifi = 2, kHelp = 5, kSecurity = 7, kQuillon = 8, kCloud = 9, kAbout = 10 };

    static std::shared_ptr<FMSettings> create(kit::Rect frame, std::weak_ptr<FMSettingsDelegate> delegate);
    FMSettings(kit::Rect frame, std::weak_ptr<FMSettingsDelegate> delegate);

    // The owner's tool-bar buttons and closing.
    void scrollToMainSettings();
    void settingsSaveButtonAction();
    void prepareToClose();

    void scrollToGroupSection(int page);
    void generalButtonAction();
    void wifiButtonAction();
    void helpSupportButtonAction();
    void securityButtonAction();
    void quillonButtonAction();
    void koofrButtonAction();
    void aboutButtonAction();
    void whatsNewButtonAction();

    void nameTemplateButtonAction();
    void exportQualityButtonAction(int quality);
    void connectToMacButtonAction();
    void connectToWindowsButtonAction();
    void introductionButtonAction();

    // The network name shown on the WiFi page, from the device's name.
    static std::string currDeviceNameEdited();
    static bool canAuthenticateByFaceID();

    void layoutSubviews() override;
    void updateTheme();

    void toggledSwitchForButton(FMSettingsButton& row, bool isOn) override;
    void textFieldDidEndEditingForButton(FMSettingsButton&, const std::string&) override { }
    void textFieldShouldReturnForButton(FMSettingsButton& row, const std::string& text) override;
    void whatsNewDidClose(FMWhatsNew& pager) override;

    // The parts, for the owner's tests and screenshots.
    const std::vector<std::shared_ptr<kit::View>>& groupOrder() const { return order; }
    const std::shared_ptr<kit::ScrollView>& container() const { return scrollView; }
    const std::shared_ptr<kit::ScrollView>& categories() const { return categoriesScrollView; }
    const std::shared_ptr<kit::Label>& version() const { return versionLabel; }
    // The page of a number; none for a number that names no page.
    std::shared_ptr<kit::View> page(int number) const;
    // The number of the page shown, -1 when none is.
    int shownPage() const { return shown; }
    FMSettingsButton& categoryButton(int page) const;
    const std::shared_ptr<FMSettingsButton>& whatsNewCategory() const { return whatsNewButton; }
    FMSettingsButton& pathExtensionRow() const { return *pathExtensionButton; }
    FMSettingsButton& parentModeRow() const { return *parentModeButton; }
    FMSettingsButton& wifiDriveRow() const { return *wifiDriveButton; }
    FMSettingsButton& deviceNameRow() const { return *deviceNameButton; }
    FMSettingsButton& deviceIpRow() const { return *deviceIpButton; }
    FMSettingsButton& passwordLockRow() const { return *passwordLockButton; }
    FMSettingsButton& passwordRow() const { return *passwordButton; }
    FMSettingsButton& confirmPasswordRow() const { return *confirmPasswordButton; }
    FMSettingsButton& touchIdRow() const { return *touchIdButton; }
    FMSettingsButton& leicaDistoRow() const { return *searchForLeicaDistoButton; }
    FMSettingsButton& exportQualityRow(int quality) const;
    FMSettingsButton& nameTemplateRow() const { return *nameTemplateButton; }
    FMFileTemplateView& templateView() const { return *fileTemplateView; }
    kit::ScrollView& generalPages() const { return *generalHorizontalScrollView; }
    const std::shared_ptr<FMWhatsNew>& whatsNewPager() const { return whatsNew; }

private:
    struct Placed {
        std::shared_ptr<kit::View> view;
        enum Kind { row, title, description } kind;
        double gap; // points below the previous element; the first one's y
    };

    void buildCategories();
    void buildGeneralPage();
    void buildWifiPage();
    void buildSecurityPage();
    void buildQuillonPage();
    std::shared_ptr<kit::View> addPage();
    std::shared_ptr<FMSettingsButton> addCategory(const char* key, const char* icon, void (FMSettings::*action)());
    std::shared_ptr<FMSettingsButton> switchRow(const char* key, const std::string& defaultsKey);
    std::shared_ptr<FMSettingsButton> actionRow(int type, const char* icon, const std::string& title,
        void (FMSettings::*action)());
    std::shared_ptr<kit::Label> sectionTitle(const std::string& text);
    std::shared_ptr<kit::TextView> description(const std::string& text);
    void layoutColumn(double width, double height);
    // Stacks a page's elements from the top; the bottom of the last one.
    double layoutStack(const std::vector<Placed>& stack, double width) const;
    void layoutPages(double width, double height);
    void securityPageOpened();
    // Leaving the Security page by any road without a stored password switches the lock off, so
    // the lock is never on without a password.
    void leaveSecurityPage();
    void activateCategory(int page);
    void endEditing();
    void passwordLockChanged(bool isOn);
    void commitPassword(const std::string& confirmation);
    void store(const std::string& key, kit::Value value, const std::string& announced);
    void announce(const std::string& name, const kit::Value& data = {});

    std::weak_ptr<FMSettingsDelegate> delegate;
    std::weak_ptr<FMSettings> weakSelf;
    bool pad = false;
    int shown = -1;
    std::shared_ptr<kit::ScrollView> scrollView;
    std::vector<std::shared_ptr<kit::View>> order;
    std::shared_ptr<kit::View> categoriesPannel;
    std::shared_ptr<kit::ScrollView> categoriesScrollView;
    std::vector<std::pair<int, std::shared_ptr<FMSettingsButton>>> categoryButtons;
    std::shared_ptr<FMSettingsButton> whatsNewButton;
    std::shared_ptr<kit::View> spacing;
    std::shared_ptr<kit::Label> versionLabel;
    std::shared_ptr<kit::View> vSeparator;
    std::vector<std::pair<int, std::shared_ptr<kit::View>>> pages;
    std::vector<std::pair<kit::View*, std::vector<Placed>>> stacks;
    std::vector<std::shared_ptr<kit::Label>> titles;
    std::vector<std::shared_ptr<kit::TextView>> descriptions;
    std::vector<std::shared_ptr<FMSettingsButton>> rows;

    std::shared_ptr<kit::ScrollView> generalHorizontalScrollView, generalScrollView;
    std::shared_ptr<kit::View> nameTemplatePannel;
    std::shared_ptr<FMFileTemplateView> fileTemplateView;
    std::shared_ptr<FMSettingsButton> nameTemplateButton, pathExtensionButton, parentModeButton;
    std::shared_ptr<FMSettingsButton> wifiDriveButton, deviceNameButton, deviceIpButton;
    std::shared_ptr<FMSettingsButton> connectToMacButton, connectToWindowsButton;
    std::shared_ptr<kit::ScrollView> securityScrollView;
    std::shared_ptr<FMSettingsButton> passwordLockButton, passwordButton, confirmPasswordButton, touchIdButton;
    std::shared_ptr<kit::Label> setPasswordLabel;
    std::shared_ptr<kit::TextView> passwordDescription;
    bool passwordUntouched = false;
    std::shared_ptr<FMSettingsButton> searchForLeicaDistoButton, introductionButton;
    std::shared_ptr<FMSettingsButton> exportQualityButtons[3];
    std::shared_ptr<FMWhatsNew> whatsNew;
};
