#pragma once

#include "app/filemanager/cloudpanels/FMKoofrLoginViewTextField.h"
#include "app/foundation/ActivityButton.h"

#include "kit/foundation/Error.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {
class WebView;
}

// The owner of the sign-in panel: it signs in (answering through exactly one of the blocks, on the
// main thread), goes on with a new account, and lets the panel go when it closed.
class FMKoofrLoginViewDelegate {
public:
    using Done = std::function<void()>;
    using Failure = std::function<void(const std::optional<kit::Error>& error)>;

    virtual ~FMKoofrLoginViewDelegate() = default;
    // The answer is not used: the outcome comes through the blocks.
    virtual bool koofrLoginWithUserName(
        const std::string& userName, const std::string& password, Done success, Failure failure)
        = 0;
    virtual void koofrUserCreated(const std::string& userName, const std::string& password) = 0;
    // The panel faded out and left its superview.
    virtual void koofrLoginViewWillClose() = 0;
};

// The full-screen panel in which the user signs in to the cloud account or makes a new one: a
// two-page scroller (sign-in left, new account right), a dark bar with the account's title on the
// larger screens, close and back buttons, and a legal page laid over the new-account page before
// the account is made. The sign-in itself is the delegate's; the account is made here. Passwords
// only pass through: they go to the requests and nowhere else, and the fields are emptied when
// the panel closes.
// Thread: main.
class FMKoofrLoginView final : public kit::View, public FMKoofrLoginViewTextFieldDelegate {
public:
    static std::shared_ptr<FMKoofrLoginView> initWithDelegate(
        std::weak_ptr<FMKoofrLoginViewDelegate> delegate, bool preferCreate);
    FMKoofrLoginView();
    ~FMKoofrLoginView() override;
    FMKoofrLoginView(const FMKoofrLoginView&) = delete;
    FMKoofrLoginView& operator=(const FMKoofrLoginView&) = delete;

    // The buttons' actions.
    void loginButtonAction();
    void createButtonAction();
    void registerButtonAction();
    void legalRegisterButtonAction();
    void backButtonAction();
    void close();
    void showLegalNotes();

    bool textFieldShouldReturn(FMKoofrLoginViewTextField& field) override;
    void textFieldDidBeginEditing(FMKoofrLoginViewTextField&) override { }
    void textFieldDidEndEditing(FMKoofrLoginViewTextField&) override { }

    void layoutSubviews() override;

    // The keyboard lift of the pages and of their buttons on a screen type, in landscape or not.
    struct Lift {
        double pageTop = 0;
        double buttons = 0;
    };
    static Lift keyboardLift(int screenType, bool landscape);
    // The screen types with the dark bar and the account's title.
    static bool hasTopBar(int screenType);

    // What tests and the owner look at.
    kit::ScrollView& scroller() { return *scrollView; }
    kit::View& loginPage() { return *loginPannel; }
    kit::View& createPage() { return *create_pannel; }
    kit::View* bar() { return topBar.get(); }
    kit::Label* accountTitle() { return accountLabel.get(); }
    kit::Label& loginTitle() { return *titleLabel; }
    kit::Label& createTitle() { return *create_titleLabel; }
    FMKoofrLoginViewTextField& email() { return *emailField; }
    FMKoofrLoginViewTextField& password() { return *passwordField; }
    FMKoofrLoginViewTextField& createEmail() { return *create_emailField; }
    FMKoofrLoginViewTextField& createPassword() { return *create_passwordField; }
    FMKoofrLoginViewTextField& createConfirmPassword() { return *create_confirmPasswordField; }
    ActivityButton& login() { return *loginButton; }
    kit::Button& create() { return *createButton; }
    ActivityButton& signUp() { return *registerButton; }
    kit::Button& closeControl() { return *closeButton; }
    kit::Button& back() { return *backButton; }
    kit::View* legalPage() { return legalPannel.get(); }
    kit::WebView* legalWebPage() { return legalWebView.get(); }
    ActivityButton* legalSignUp() { return legalRegisterButton.get(); }
    kit::Label* legalText() { return legalNote.get(); }
    bool keyboardShown() const { return hasKeyboard; }
    bool createShown() const { return showingCreate; }

private:
    void build();
    void layoutPanel();
    void placeLegalPage();
    void keyboardChanged(bool shown);
    std::shared_ptr<FMKoofrLoginViewTextField> makeField(
        const char* icon, std::string_view placeholderKey, bool secure);
    std::shared_ptr<ActivityButton> makeActivityButton(std::string_view titleKey, void (FMKoofrLoginView::*action)());
    void onTouchUp(kit::Control& control, void (FMKoofrLoginView::*action)());
    void resignAllFields();
    void takeLegalPageDown();
    // An alert with an empty title, a looked-up message and the "Ok" button.
    static void tellUser(std::string_view messageKey);
    std::shared_ptr<FMKoofrLoginView> self();

    std::weak_ptr<FMKoofrLoginViewDelegate> delegate;
    std::shared_ptr<kit::ScrollView> scrollView;
    std::shared_ptr<kit::View> loginPannel;
    std::shared_ptr<kit::View> topBar;
    std::shared_ptr<kit::Label> accountLabel;
    std::shared_ptr<kit::Label> titleLabel;
    std::shared_ptr<ActivityButton> loginButton;
    std::shared_ptr<kit::Button> createButton;
    std::shared_ptr<FMKoofrLoginViewTextField> emailField;
    std::shared_ptr<FMKoofrLoginViewTextField> passwordField;
    std::shared_ptr<kit::View> create_pannel;
    std::shared_ptr<kit::Label> create_titleLabel;
    std::shared_ptr<FMKoofrLoginViewTextField> create_emailField;
    std::shared_ptr<FMKoofrLoginViewTextField> create_passwordField;
    std::shared_ptr<FMKoofrLoginViewTextField> create_confirmPasswordField;
    std::shared_ptr<ActivityButton> registerButton;
    std::shared_ptr<kit::Button> closeButton;
    std::shared_ptr<kit::Button> backButton;
    bool hasKeyboard = false;
    bool showingCreate = false;
    std::shared_ptr<kit::View> legalPannel;
    std::shared_ptr<kit::WebView> legalWebView;
    std::shared_ptr<ActivityButton> legalRegisterButton;
    std::shared_ptr<kit::Label> legalNote;
    std::vector<kit::NotificationCenter::ObserverId> keyboardObservers;
};
