/*
 * Shows a full-screen panel with two pages side by side, one to sign in to the cloud and one to
 * create an account, and moves between them by code, not by swiping. Sign-in goes through the
 * delegate; sign-up checks the fields, lays a legal page over the create page and sends its
 * request from there. `showingCreate` and `hasKeyboard` hold the state that each layout pass
 * reads. Success on either path closes the panel, which empties the password fields, fades out and
 * then tells the delegate. Panels must come from initWithDelegate, as the button targets need a
 * shared owner.
 */
#include "app/filemanager/cloudpanels/FMKoofrLoginView.h"

#include "app/cloud/KoofrManager.h"
#include "app/filemanager/cloudpanels/CloudPanelControls.h"
#include "app/foundation/EmailAddress.h"
#include "app/foundation/FMSDCont.h"
#include "app/foundation/NewAlertView.h"
#include "app/foundation/PopupResources.h"

#include "kit/foundation/Bundle.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Keyboard.h"
#include "kit/web/WebView.h"

#include <algorithm>

namespace {

constexpr const char* kLoginKey = "loginToKoofr";
// The one creation error that leads the user back to the sign-in page; any other leaves the legal
// page standing.
constexpr int kAccountExists = 409;
constexpr double kFade = 0.2;

using ViewPtr = std::shared_ptr<kit::View>;

using fm_services::sd;

using popup_resources::text;

// Characters, not bytes: each UTF-8 sequence counts once.
std::size_t characterCount(const std::string& value)
{
    // Bytes that continue a UTF-8 sequence have 10 as their top two bits and are skipped. "né" is
    // the three bytes 6E C3 A9, of which A9 is skipped, so it counts as 2.
    return static_cast<std::size_t>(std::count_if(
        value.begin(), value.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Raised before the sign-in request goes out and lowered again when that request fails, so a
// success leaves it set.
void setLoginWanted(bool wanted)
{
    const auto defaults = kit::UserDefaults::standard();
    defaults->setBool(kLoginKey, wanted);
    static_cast<void>(defaults->synchronize()); // a failure is logged there
}

// Takes texts that are ready to show; tellUser is the one that looks up a key first. The alert has
// no delegate, as nothing here depends on its button.
void showAlert(const std::string& message, const std::string& button)
{
    auto alert = std::make_shared<NewAlertView>(
        "", message, std::weak_ptr<kit::AlertViewDelegate>(), button, std::vector<std::string> {});
    alert->show();
}

} // namespace

// How far the pages move up, and how far the buttons close up to the fields, while the keyboard
// shows. On screen type 2 the sign-in button goes from 290 to 270 in its page, and the page itself
// to -125, so the button ends up at 145 in the scroller.
FMKoofrLoginView::Lift FMKoofrLoginView::keyboardLift(int screenType, bool landscape)
{
    switch (screenType) {
    case 2:
        return { -125, 20 };
    case 3:
        return { -60, 10 };
    case 1:
        return { landscape ? -50.0 : 0.0, 0 };
    default:
        return {};
    }
}

// The bar and its account label are made together under this test, so later code checks `topBar`
// alone for both.
bool FMKoofrLoginView::hasTopBar(int screenType)
{
    return screenType == 1 || screenType >= 4;
}

std::shared_ptr<FMKoofrLoginView> FMKoofrLoginView::initWithDelegate(
    std::weak_ptr<FMKoofrLoginViewDelegate> delegate, bool preferCreate)
{
    auto panel = std::make_shared<FMKoofrLoginView>();
    panel->delegate = std::move(delegate);
    // Must run after make_shared: it hands out weak references through self(), which has no owner
    // to share inside the constructor.
    panel->build();
    std::weak_ptr<FMKoofrLoginView> weak = panel;
    auto& centre = kit::NotificationCenter::defaultCenter();
    // The observers hold the panel weakly, so being registered does not keep it alive; their ids
    // are kept for the destructor to remove them.
    panel->keyboardObservers.push_back(
        centre.addObserver(kit::Keyboard::kWillShowNotification, nullptr, [weak](const kit::Notification&) {
            if (const auto self = weak.lock())
                self->keyboardChanged(true);
        }));
    panel->keyboardObservers.push_back(
        centre.addObserver(kit::Keyboard::kWillHideNotification, nullptr, [weak](const kit::Notification&) {
            if (const auto self = weak.lock())
                self->keyboardChanged(false);
        }));

    // The 480-point phone keeps the keyboard down until the user picks a field: it would cover
    // most of the page.
    const bool focus = sd().screenType() != 2;
    // The frames are set before a field takes the focus, because the keyboard's arrival animates a
    // new layout from wherever the views then are.
    if (focus)
        panel->layoutPanel();
    if (preferCreate) {
        // Where no layout has run yet, the scroller may still have no width and the offset below
        // would be 0. With this flag set, the first layout pass puts the create page in view.
        panel->showingCreate = true;
        const kit::Rect bounds = panel->bounds();
        panel->scrollView->setContentSize({ 2 * bounds.width(), bounds.height() });
        panel->scrollView->setContentOffset({ panel->scrollView->bounds().width(), 0 });
        panel->backButton->setAlpha(1);
        if (focus)
            panel->create_emailField->becomeFirstResponder();
    } else if (focus) {
        panel->emailField->becomeFirstResponder();
    }
    return panel;
}

FMKoofrLoginView::FMKoofrLoginView()
    : View(FMSDCont::shared().screenRect())
{
    setBackgroundColor(kit::Color::black());
}

FMKoofrLoginView::~FMKoofrLoginView()
{
    for (const auto id : keyboardObservers)
        kit::NotificationCenter::defaultCenter().removeObserver(id);
}

// Works only while a shared_ptr owns the panel, so not from its constructor or destructor.
std::shared_ptr<FMKoofrLoginView> FMKoofrLoginView::self()
{
    return std::static_pointer_cast<FMKoofrLoginView>(shared_from_this());
}

// The panel owns its buttons and they own these blocks, so a strong reference would be a cycle.
// Locking it for the call keeps the panel alive until the action has returned, even if the action
// closes it.
void FMKoofrLoginView::onTouchUp(kit::Control& control, void (FMKoofrLoginView::*action)())
{
    std::weak_ptr<FMKoofrLoginView> weak = self();
    control.addTarget(
        [weak, action](kit::Control&) {
            if (const auto panel = weak.lock())
                ((*panel).*action)();
        },
        kit::kControlEventTouchUpInside);
}

// Return presses come back through textFieldShouldReturn, for which the panel is each field's
// delegate. A field that is not secure is taken for an email field and gets that keyboard.
std::shared_ptr<FMKoofrLoginViewTextField> FMKoofrLoginView::makeField(
    const char* icon, std::string_view placeholderKey, bool secure)
{
    auto field
        = cloud_panels::textField(icon, placeholderKey, std::weak_ptr<FMKoofrLoginViewTextFieldDelegate>(self()));
    if (secure)
        field->setSecureTextEntry(true);
    else
        field->setKeyboardType(kit::KeyboardType::emailAddress);
    return field;
}

std::shared_ptr<ActivityButton> FMKoofrLoginView::makeActivityButton(
    std::string_view titleKey, void (FMKoofrLoginView::*action)())
{
    auto button = std::make_shared<ActivityButton>();
    button->setTitleString(text(titleKey));
    button->layer().setCornerRadius(5);
    onTouchUp(*button, action);
    return button;
}

void FMKoofrLoginView::build()
{
    scrollView = std::make_shared<kit::ScrollView>();
    // Swiping is off: `showingCreate` and the back button would not follow a page turned by hand.
    scrollView->setScrollEnabled(false);
    scrollView->setPagingEnabled(true);
    scrollView->setShowsHorizontalScrollIndicator(false);
    scrollView->setShowsVerticalScrollIndicator(false);
    addSubview(scrollView);

    if (hasTopBar(sd().screenType())) {
        topBar = std::make_shared<kit::View>();
        topBar->setBackgroundColor(kit::Color::rgb255(30, 30, 30));
        addSubview(topBar);
        accountLabel = std::make_shared<kit::Label>();
        accountLabel->setText(kit::format(text("%@ Account"), "Orvane"));
        accountLabel->setTextColor(kit::Color::rgb255(131, 131, 131));
        accountLabel->setFont(popup_resources::font("HelveticaNeue-Light", 20));
        accountLabel->setTextAlignment(kit::TextAlignment::center);
        accountLabel->setAdjustsFontSizeToFitWidth(true);
        accountLabel->setBackgroundColor(kit::Color::clear());
        addSubview(accountLabel);
    }

    loginPannel = std::make_shared<kit::View>();
    loginPannel->setBackgroundColor(kit::Color::clear());
    scrollView->addSubview(loginPannel);
    titleLabel = cloud_panels::titleLabel("Sign In");
    emailField = makeField("fm_koofrLoginEmailIcon.png", "Email", false);
    passwordField = makeField("fm_koofrLoginPasswordIcon.png", "Password", true);
    loginButton = makeActivityButton("Sign In", &FMKoofrLoginView::loginButtonAction);
    createButton = std::make_shared<kit::Button>();
    createButton->setTitle(text("Create account"), kit::kControlStateNormal);
    createButton->setBackgroundColor(sd().defaultSelectionColor());
    createButton->setTitleColor(
        sd().guiTheme() == 3 ? kit::Color::white() : kit::Color::black(), kit::kControlStateNormal);
    createButton->layer().setCornerRadius(5);
    onTouchUp(*createButton, &FMKoofrLoginView::createButtonAction);
    for (const ViewPtr& view : { ViewPtr(titleLabel), ViewPtr(emailField), ViewPtr(passwordField), ViewPtr(loginButton),
             ViewPtr(createButton) })
        loginPannel->addSubview(view);

    create_pannel = std::make_shared<kit::View>();
    create_pannel->setBackgroundColor(kit::Color::clear());
    scrollView->addSubview(create_pannel);
    create_titleLabel = cloud_panels::titleLabel("Create cloud account");
    create_emailField = makeField("fm_koofrLoginEmailIcon.png", "Email", false);
    create_passwordField = makeField("fm_koofrLoginPasswordIcon.png", "Password", true);
    create_confirmPasswordField = makeField("fm_koofrLoginPasswordIcon.png", "Confirm", true);
    registerButton = makeActivityButton("Sign Up", &FMKoofrLoginView::registerButtonAction);
    for (const ViewPtr& view : { ViewPtr(create_titleLabel), ViewPtr(create_emailField), ViewPtr(create_passwordField),
             ViewPtr(create_confirmPasswordField), ViewPtr(registerButton) })
        create_pannel->addSubview(view);

    // The close and back buttons are added last, so they lie above the scroller and also above the
    // legal page, which later goes inside create_pannel.
    closeButton = std::make_shared<kit::Button>();
    closeButton->setImage(sd().imageNamed("fm_koofrLoginCloseIcon.png"), kit::kControlStateNormal);
    onTouchUp(*closeButton, &FMKoofrLoginView::close);
    addSubview(closeButton);
    backButton = std::make_shared<kit::Button>();
    backButton->setImage(sd().imageNamed("fm_koofrLoginBackIcon.png"), kit::kControlStateNormal);
    // Hidden at first, since the sign-in page has nothing to go back to; it is shown and hidden
    // along with the create page.
    backButton->setAlpha(0);
    onTouchUp(*backButton, &FMKoofrLoginView::backButtonAction);
    addSubview(backButton);
}

void FMKoofrLoginView::layoutSubviews()
{
    layoutPanel();
}

// Can run at any time, and sets every frame from the current bounds, keyboard and page. The
// scroller comes first because the offset uses its width, and the legal page last because it reads
// the top bar and create_pannel.
void FMKoofrLoginView::layoutPanel()
{
    const double w = bounds().width();
    const double h = bounds().height();
    const double s = sd().statusBarHeight();
    scrollView->setFrame(kit::Rect::make(0, s, w, h));
    scrollView->setContentSize({ 2 * w, h });
    // The offset is one page width, so it must follow a change of width: turning from 320 to 568
    // with the old offset of 320 would show parts of both pages.
    if (showingCreate)
        scrollView->setContentOffset({ scrollView->bounds().width(), 0 });

    // Without the keyboard both values are the defaults of Lift. Both pages get the same lift, so
    // changing pages with the keyboard up causes no vertical jump.
    const Lift lift = hasKeyboard ? keyboardLift(sd().screenType(), sd().landscape()) : Lift {};
    loginPannel->setFrame(kit::Rect::make(0, lift.pageTop, w, h));
    create_pannel->setFrame(kit::Rect::make(w, lift.pageTop, w, h));
    if (topBar) {
        topBar->setFrame(kit::Rect::make(0, 0, w, s + 38));
        accountLabel->setFrame(kit::Rect::make(40, s + 5, w - 80, 28));
    }
    for (const auto& title : { titleLabel, create_titleLabel })
        title->setFrame(kit::Rect::make(10, 60, w - 20, 30));

    // Keeps 30 free on each side up to a width of 600: 320 gives a field of 260 at 30, and 768
    // gives 600 at 84.
    const double fieldWidth = std::min(w - 60, 600.0);
    const double fieldX = (w - fieldWidth) / 2;
    const auto placeField = [&](FMKoofrLoginViewTextField& field, double y) {
        field.setFrame(kit::Rect::make(fieldX, y, fieldWidth, 50));
    };
    placeField(*emailField, 130);
    placeField(*create_emailField, 130);
    placeField(*passwordField, 190);
    placeField(*create_passwordField, 190);
    placeField(*create_confirmPasswordField, 250);

    const double buttonWidth = std::min(w - 60, 400.0);
    const double buttonX = (w - buttonWidth) / 2;
    // These rows leave 10 between the two buttons. The sign-up button stands lower, at 350,
    // because its page has a third field that ends at 300; a lift of 20 still leaves 30 between
    // them.
    loginButton->setFrame(kit::Rect::make(buttonX, 290 - lift.buttons, buttonWidth, 45));
    createButton->setFrame(kit::Rect::make(buttonX, 345 - lift.buttons, buttonWidth, 45));
    registerButton->setFrame(kit::Rect::make(buttonX, 350 - lift.buttons, buttonWidth, 45));

    closeButton->setFrame(kit::Rect::make(w - 33, s + 5, 28, 28));
    backButton->setFrame(kit::Rect::make(5, s + 5, 28, 28));
    placeLegalPage();
}

// Called by each layout pass and once when the page is made. It needs the web view, button and
// note whenever `legalPannel` is set, so the four are made and dropped together.
void FMKoofrLoginView::placeLegalPage()
{
    if (!legalPannel)
        return;
    const double top = topBar ? topBar->frame().height() : 0;
    const kit::Rect page = create_pannel->bounds();
    // The scroller starts under the status bar, so the page's last status-bar height lies below the
    // screen; the home indicator covers the height above that. The page ends where the screen shows it.
    const double unseen = sd().statusBarHeight() + sd().homeButtonBarHeight();
    // With a height of 812, a status bar of 44, a home bar of 34 and a top bar of 82 this gives
    // 812 - 82 - 78 = 652. The page then ends at 734 in the scroller, which is 778 on the screen,
    // just where the home bar begins.
    legalPannel->setFrame(kit::Rect::make(0, top, page.width(), page.height() - top - unseen));
    const double lw = legalPannel->bounds().width();
    const double lh = legalPannel->bounds().height();
    // The 135 left at the foot hold the button, from lh - 120 to lh - 75, and the note, from lh -
    // 65 to lh - 10.
    legalWebView->setFrame(kit::Rect::make(0, 0, lw, lh - 135));
    const double buttonWidth = std::min(lw - 60, 400.0);
    legalRegisterButton->setFrame(kit::Rect::make((lw - buttonWidth) / 2, lh - 120, buttonWidth, 45));
    legalNote->setFrame(kit::Rect::make(10, lh - 65, lw - 20, 55));
}

// The state is stored before the layout, so later passes, after a rotation for instance, keep the
// same lift.
void FMKoofrLoginView::keyboardChanged(bool shown)
{
    hasKeyboard = shown;
    std::weak_ptr<FMKoofrLoginView> weak = self();
    kit::View::animate(kFade, [weak] {
        if (const auto panel = weak.lock())
            panel->layoutPanel();
    });
}

// Return walks down the page's fields, and in the last one it does what the page's button does.
// Fields are told apart by address, since both pages have an email and a password field.
bool FMKoofrLoginView::textFieldShouldReturn(FMKoofrLoginViewTextField& field)
{
    if (&field == emailField.get())
        passwordField->becomeFirstResponder();
    else if (&field == passwordField.get())
        loginButtonAction();
    else if (&field == create_emailField.get())
        create_passwordField->becomeFirstResponder();
    else if (&field == create_passwordField.get())
        create_confirmPasswordField->becomeFirstResponder();
    else if (&field == create_confirmPasswordField.get())
        registerButtonAction();
    return true;
}

void FMKoofrLoginView::resignAllFields()
{
    for (const auto& field :
        { emailField, passwordField, create_emailField, create_passwordField, create_confirmPasswordField })
        field->resignFirstResponder();
}

void FMKoofrLoginView::createButtonAction()
{
    // Set before the focus moves: the keyboard may bring on a layout pass, and that pass picks the
    // page by this flag.
    showingCreate = true;
    if (sd().screenType() == 2)
        resignAllFields();
    else
        create_emailField->becomeFirstResponder();
    const kit::Rect bounds = scrollView->bounds();
    // The second page's rectangle: with a width of 320 it spans 320 to 640, and the scroller moves
    // there animated.
    scrollView->scrollRectToVisible(kit::Rect::make(bounds.width(), 0, bounds.width(), bounds.height()), true);
    backButton->setAlpha(1);
}

void FMKoofrLoginView::backButtonAction()
{
    // Cleared before the focus moves, or a layout pass on the way would put the create page back.
    showingCreate = false;
    if (sd().screenType() == 2)
        resignAllFields();
    else
        emailField->becomeFirstResponder();
    // The legal page lies on the create page, so if it stayed it would cover the fields on the
    // next visit.
    takeLegalPageDown();
    const kit::Rect bounds = scrollView->bounds();
    scrollView->scrollRectToVisible(kit::Rect::make(0, 0, bounds.width(), bounds.height()), true);
    backButton->setAlpha(0);
}

// May be called with no legal page up. Dropping the pointers lets showLegalNotes build a new page,
// and tells the answer to a running sign-up request that its button is gone.
void FMKoofrLoginView::takeLegalPageDown()
{
    if (legalPannel)
        legalPannel->removeFromSuperview();
    if (legalWebView)
        legalWebView->stopLoading();
    legalPannel.reset();
    legalWebView.reset();
    legalRegisterButton.reset();
    legalNote.reset();
}

void FMKoofrLoginView::loginButtonAction()
{
    // The panel cannot be closed by hand while the request runs; both answers below turn the
    // button on again.
    closeButton->setEnabled(false);
    setLoginWanted(true);
    loginButton->startActivityIndicator();
    const auto owner = delegate.lock();
    if (!owner)
        return;
    // The blocks keep the panel until the answer came.
    const auto panel = self();
    static_cast<void>(owner->koofrLoginWithUserName(
        emailField->text(), passwordField->text(),
        [panel] {
            panel->loginButton->stopActivityIndicator();
            panel->closeButton->setEnabled(true);
            panel->close();
        },
        [panel](const std::optional<kit::Error>&) {
            // These two texts stand as they are, in every language.
            showAlert("Login Failed!", "OK");
            // Withdraws the mark set before the request. The fields keep their text, so the user
            // can correct it and try again.
            setLoginWanted(false);
            panel->loginButton->stopActivityIndicator();
            panel->closeButton->setEnabled(true);
        }));
}

void FMKoofrLoginView::tellUser(std::string_view messageKey)
{
    showAlert(text(messageKey), text("Ok"));
}

// Sends nothing itself: it reports the first check that fails and otherwise opens the legal page,
// whose own button makes the request.
void FMKoofrLoginView::registerButtonAction()
{
    const std::string& password = create_passwordField->text();
    if (!NSStringIsValidEmail(create_emailField->text()))
        tellUser("Invalid email");
    else if (characterCount(password) <= 4)
        tellUser("Password must be at least 5 characters long");
    else if (password != create_confirmPasswordField->text())
        tellUser("Passwords don't match");
    else
        showLegalNotes();
}

void FMKoofrLoginView::showLegalNotes()
{
    // Puts the keyboard away, which would otherwise cover the foot of the legal page with its
    // button.
    for (const auto& field : { create_emailField, create_passwordField, create_confirmPasswordField })
        field->resignFirstResponder();
    // A page that is already up is left as it is, along with a request that may be running from
    // its button.
    if (legalPannel)
        return;
    legalPannel = std::make_shared<kit::View>();
    legalPannel->setBackgroundColor(kit::Color::black());
    legalWebView = std::make_shared<kit::WebView>();
    legalWebView->setBackgroundColor(kit::Color::white());
    legalWebView->scrollView().setBounces(false);
    legalWebView->setScalesPageToFit(!sd().iPad());
    legalRegisterButton = makeActivityButton("Sign Up", &FMKoofrLoginView::legalRegisterButtonAction);
    legalNote = std::make_shared<kit::Label>();
    legalNote->setText(text("_LEGAL_NOTE_"));
    legalNote->setFont(popup_resources::font("HelveticaNeue-Light", 14));
    legalNote->setNumberOfLines(0);
    legalNote->setTextAlignment(kit::TextAlignment::center);
    legalNote->setTextColor(kit::Color::rgb255(150, 150, 150));
    legalNote->setBackgroundColor(kit::Color::clear());
    for (const ViewPtr& view : { ViewPtr(legalWebView), ViewPtr(legalRegisterButton), ViewPtr(legalNote) })
        legalPannel->addSubview(view);
    create_pannel->addSubview(legalPannel);
    // Places the page by hand at once, now that all its views exist, without waiting for the next
    // layout pass.
    placeLegalPage();
    // What the cloud account keeps ships with the application: nothing is fetched for it.
    if (const auto page = kit::Bundle::main().pathForResource("CloudPrivacy", "html"))
        legalWebView->loadRequest(*page);
    else
        kit::logWarning("The cloud privacy page is missing from the resources");
}

void FMKoofrLoginView::legalRegisterButtonAction()
{
    legalRegisterButton->startActivityIndicator();
    closeButton->setEnabled(false);
    // Copies, because the back button still works during the request and the fields may be edited;
    // the delegate must get what was registered.
    const std::string email = create_emailField->text();
    const std::string password = create_passwordField->text();
    const auto panel = self();
    KoofrManager::createUserWithEmail(
        email, "", "", password, "",
        [panel, email, password] {
            // Going back while the request runs takes the legal page and this button away, so it
            // may be null when the answer comes.
            if (panel->legalRegisterButton)
                panel->legalRegisterButton->stopActivityIndicator();
            // The delegate learns of the new account before close() starts, and so before
            // koofrLoginViewWillClose reaches it.
            if (const auto owner = panel->delegate.lock())
                owner->koofrUserCreated(email, password);
            panel->closeButton->setEnabled(true);
            sd().tEvent("Cloud", "accountCreated", "");
            panel->close();
        },
        [panel](const std::optional<kit::Error>& error) {
            if (panel->legalRegisterButton)
                panel->legalRegisterButton->stopActivityIndicator();
            panel->closeButton->setEnabled(true);
            if (!error || error->code != kAccountExists)
                return; // the legal page stays, so "Sign Up" can be tapped again
            tellUser("Account already exists. Please sign in");
            // The address is carried over to the sign-in page, so only the password is left to
            // type.
            panel->emailField->setText(panel->create_emailField->text());
            panel->showingCreate = false;
            panel->backButtonAction();
            // Must follow backButtonAction, which gives the focus to the email field or, on screen
            // type 2, takes it from all fields.
            panel->passwordField->becomeFirstResponder();
        });
}

// The common end of the close button, a sign-in and a sign-up. The three password fields are
// emptied before the fade begins, while the email fields keep their text.
void FMKoofrLoginView::close()
{
    resignAllFields();
    for (const auto& field : { passwordField, create_passwordField, create_confirmPasswordField })
        field->setText("");
    const auto panel = self();
    // The blocks hold the panel, so it outlives its removal from the superview and can still call
    // the delegate, which hears of the closing only once the panel has left the screen.
    kit::View::animate(
        kFade, [panel] { panel->setAlpha(0); },
        [panel](bool) {
            panel->removeFromSuperview();
            if (const auto owner = panel->delegate.lock())
                owner->koofrLoginViewWillClose();
        });
}
