#pragma once

#include "app/filemanager/browser/FMFileTemplateView.h"
#include "app/filemanager/onboarding/FMWhatsNew.h"
#include "app/filemanager/settings/FMSettingsDelegate.h"
#include "app/foundation/FMSettingsButton.h"
#include "kit/devices/MailComposer.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/net/TlsTrust.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/SwipeGestureRecognizer.h"
#include "kit/ui/TextView.h"
#include "kit/web/WebView.h"

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

// The maker's web site that the legal pages come from: its host (with a port, if any) and the
// authorities trusted for it. Read from the bundle's settings.
struct MakerSite {
    std::string host;
    kit::net::TlsTrust trust;

    static MakerSite fromBundle();
    // "https://<host>/<path>".
    std::string pageAddress(const std::string& path) const;
};

// The settings screen of the file manager: a column of categories and, beside it (tablet) or one
// screen to its right (phone), the open category's page of grouped rows. Every row stores its value
// in the per-user defaults at once and announces the key to the owner.
// Thread: main.
class FMSettings final : public kit::View,
                         public FMSettingsButtonDelegate,
                         public FMWhatsNewDelegate,
                         public FMFileTemplateViewDelegate,
                         public kit::WebViewDelegate,
                         public kit::MailComposeDelegate {
public:
    // Page numbers of `scrollToGroupSection`.
    enum Page { kGeneral = 0, kWifi = 2, kHelp = 5, kSecurity = 7, kQuillon = 8, kCloud = 9, kAbout = 10 };

    static std::shared_ptr<FMSettings> create(kit::Rect frame, std::weak_ptr<FMSettingsDelegate> delegate);
    FMSettings(kit::Rect frame, std::weak_ptr<FMSettingsDelegate> delegate);
    ~FMSettings() override;

    // Where the legal pages come from; the bundle's site unless set before they are first shown.
    void setMakerSite(MakerSite site) { makerSite = std::move(site); }
    // The parent-mode challenge draws its gestures from a source seeded with this, for tests.
    static void seedChallengeForTesting(std::uint32_t seed);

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

    // The cloud block: sign in or out, and the owner's report of a sign-in (empty: no details yet).
    void koofrSignInButtonAction();
    void koofrRegisterButtonAction();
    void didLoginToKoofr(const kit::Value::Dictionary& details);

    // Help, legal and feedback pages.
    void helpButtonAction();
    void sendFeedbackButtonAction();
    void rateAppButtonAction();
    void termsOfServiceButtonAction();
    void privacyPolicyButtonAction();
    bool webViewShouldStartLoadWithRequest(
        kit::WebView& view, const std::string& url, kit::WebViewNavigationType type) override;
    void webViewDidFinishLoad(kit::WebView& view) override;
    void webViewDidFailLoadWithError(kit::WebView& view, const kit::Error& error) override;
    void mailComposeControllerDidFinish(
        kit::MailComposer& composer, kit::MailComposeResult result, const std::optional<kit::Error>& error) override;

    // The parent-mode challenge.
    void generateUnlockParentModeSection();
    void swipeAction(kit::SwipeGestureRecognizer& recognizer);
    void correctSwipeAction();
    void wrongSwipeAction();

    // The keyboard's did-show and will-hide notices.
    void keyboardWasShown(const kit::Notification& notification);
    void keyboardWillBeHidden(const kit::Notification& notification);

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
    FMSettingsButton& connectToWindowsRow() const { return *connectToWindowsButton; }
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
    FMSettingsButton& koofrEmailRow() const { return *koofrEmailButton; }
    FMSettingsButton& koofrPasswordRow() const { return *koofrPasswordButton; }
    FMSettingsButton& koofrSignInRow() const { return *koofrSignInButton; }
    const std::shared_ptr<kit::Label>& koofrUserNameLabel() const { return koofrUserName; }
    const std::shared_ptr<kit::Label>& koofrUserEmailLabel() const { return koofrUserEmail; }
    const std::shared_ptr<kit::ImageView>& koofrPicture() const { return koofrProfilePicture; }
    const std::shared_ptr<kit::Button>& koofrEditProfileButton() const { return editKoofrUserProfile; }
    const std::shared_ptr<kit::Button>& koofrRegisterLink() const { return koofrRegisterButton; }
    const std::shared_ptr<kit::Label>& cloudInvitationLabel() const { return cloudUrlLabel; }
    const std::shared_ptr<kit::ScrollView>& koofrScroller() const { return koofrScrollView; }
    const std::shared_ptr<kit::ScrollView>& securityScroller() const { return securityScrollView; }
    const std::shared_ptr<kit::Button>& securitySaveButton() const { return savePasswordButton; }
    FMSettingsButton& helpRow() const { return *helpButton; }
    FMSettingsButton& sendFeedbackRow() const { return *sendFeedbackButton; }
    FMSettingsButton& rateAppRow() const { return *rateAppButton; }
    FMSettingsButton& termsOfServiceRow() const { return *termsOfServiceButton; }
    FMSettingsButton& privacyPolicyRow() const { return *privacyPolicyButton; }
    kit::ScrollView& helpPages() const { return *helpScrollView; }
    kit::ScrollView& aboutPages() const { return *aboutScrollView; }
    const std::shared_ptr<kit::WebView>& helpPage() const { return helpView; }
    const std::shared_ptr<kit::WebView>& termsOfServicePage() const { return termsOfServiceView; }
    const std::shared_ptr<kit::WebView>& privacyPolicyPage() const { return privacyPolicyView; }
    const std::shared_ptr<kit::ActivityIndicatorView>& helpSpinner() const { return activityIndicator; }
    const std::shared_ptr<kit::ActivityIndicatorView>& termsOfServiceSpinner() const
    {
        return termsOfServiceActivityIndicator;
    }
    const std::shared_ptr<kit::ActivityIndicatorView>& privacyPolicySpinner() const
    {
        return privacyPolicyActivityIndicator;
    }
    const std::shared_ptr<kit::MailComposer>& mailComposer() const { return mailViewController; }
    const std::shared_ptr<kit::View>& parentModeCover() const { return unlockParentModeView; }
    const std::shared_ptr<kit::TextView>& parentModeInstruction() const { return unlockParentModeInstruction; }
    const std::shared_ptr<kit::Label>& parentModeProgress() const { return unlockParentModeWrongAction; }
    unsigned challengeDirection() const { return direction; }
    int challengeFingers() const { return numFingers; }
    int keyboardHeightShown() const { return keyboardHeight; }

private:
    struct Placed {
        std::shared_ptr<kit::View> view;
        enum Kind { row, title, description, note } kind;
        double gap; // points below the previous element; the first one's y
    };

    void buildCategories();
    void buildGeneralPage();
    void buildWifiPage();
    void buildSecurityPage();
    void buildQuillonPage();
    void buildCloudPage();
    void buildHelpPage();
    void buildAboutPage();
    void buildParentModeCover();
    void layoutCloudPage(double width, double height);
    // Signed in: the profile shows; signed out: the sign-in rows show.
    void arrangeCloudBlock(bool signedIn);
    // Fills and shows the profile parts the details name ("userName", "userEmail",
    // "userProfilePicture").
    void showCloudUser(const kit::Value::Dictionary& details);
    // The help, terms or privacy page on the second page of `pages`, made the first time.
    std::shared_ptr<kit::WebView> makePageView(kit::ScrollView& pages);
    void showLegalPage(bool terms);
    std::shared_ptr<kit::ActivityIndicatorView>& spinnerOf(const kit::WebView& view);
    void observeKeyboard();
    void layoutKeyboardScrollers(bool animated);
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

    std::shared_ptr<kit::Button> savePasswordButton;
    std::vector<kit::NotificationCenter::ObserverId> keyboardObservers;
    int keyboardHeight = 0;

    std::shared_ptr<kit::View> koofrPannel;
    std::shared_ptr<kit::ScrollView> koofrScrollView;
    std::shared_ptr<kit::Label> koofrSignInLabel, koofrUserName, koofrUserEmail, cloudUrlLabel;
    std::shared_ptr<FMSettingsButton> koofrEmailButton, koofrPasswordButton, koofrSignInButton;
    std::shared_ptr<kit::Button> koofrRegisterButton, editKoofrUserProfile;
    std::shared_ptr<kit::ImageView> koofrProfilePicture;
    bool cloudSignedIn = false;

    std::shared_ptr<kit::View> helpPannel, aboutPannel;
    std::shared_ptr<kit::ScrollView> helpScrollView, aboutScrollView;
    std::shared_ptr<FMSettingsButton> helpButton, sendFeedbackButton, rateAppButton;
    std::shared_ptr<FMSettingsButton> termsOfServiceButton, privacyPolicyButton;
    std::shared_ptr<kit::Label> companyLabel, webLabel, emailLabel;
    std::shared_ptr<kit::WebView> helpView, termsOfServiceView, privacyPolicyView;
    std::shared_ptr<kit::ActivityIndicatorView> activityIndicator, termsOfServiceActivityIndicator,
        privacyPolicyActivityIndicator;
    std::shared_ptr<kit::MailComposer> mailViewController;
    bool termsInView = false; // which legal page holds the About page's second page
    MakerSite makerSite = MakerSite::fromBundle();

    std::shared_ptr<kit::View> unlockParentModeView;
    std::shared_ptr<kit::Label> unlockParentModeTitle, unlockParentModeWrongAction;
    std::shared_ptr<kit::TextView> unlockParentModeInstruction;
    unsigned direction = 0;
    int numFingers = 0;
    int progress = 0;
    bool unlocking = false;
};
