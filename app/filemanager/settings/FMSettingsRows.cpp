/*
 * Builds the General, Wi-Fi, Security and Quillon pages of the settings, lays them out and reacts
 * to their rows. Each build method creates its rows through shared helpers and records them, top
 * to bottom, as a stack that layoutPages later turns into frames, so the pages have to be built
 * before the first layout. Switches report to toggledSwitchForButton, which stores the matching
 * default, while the password lock takes its own path through passwordLockChanged and
 * commitPassword. Those two share passwordUntouched and the stored appPassword, and leaving the
 * Security page without a password turns the lock off again.
 */
#include "app/filemanager/lock/PasswordDigest.h"
#include "app/filemanager/settings/FMSettings.h"
#include "app/foundation/FMSDCont.h"
#include "app/foundation/HelperFunctions.h"
#include "app/foundation/PopupResources.h"
#include "app/sharing/afp/AFPListener.h"
#include "kit/devices/Biometrics.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Device.h"

namespace {

// Shown in both password rows while a stored password is untouched; never compared as a password.
constexpr const char* kStoredPasswordMarker = "!!!###";

using popup_resources::text;

std::shared_ptr<kit::UserDefaults> defaults()
{
    return kit::UserDefaults::standard();
}

} // namespace

std::string FMSettings::currDeviceNameEdited()
{
    return AFPListener::currDeviceNameEdited();
}

// Only picks the wording of the biometric switch; the setting is stored under useTouchID either
// way. Face ID first came with iOS 11, hence the version test, and the sensor type is read only
// after canEvaluate has said yes.
bool FMSettings::canAuthenticateByFaceID()
{
    auto& sensor = kit::biometrics();
    return kit::Device::systemMajorVersion() >= 11 && sensor.canEvaluate()
        && sensor.biometryType() == kit::BiometryType::face;
}

// The row starts from the stored value of defaultsKey but does not remember the key. A new switch
// therefore also needs an entry in toggledSwitchForButton, or flipping it stores nothing.
std::shared_ptr<FMSettingsButton> FMSettings::switchRow(const char* key, const std::string& defaultsKey)
{
    auto row = FMSettingsButton::create(kit::Rect::make(0, 0, 100, 44), std::nullopt, text(key), 3,
        std::weak_ptr<FMSettingsButtonDelegate>(weakSelf.lock()));
    row->setSelected(defaults()->boolForKey(defaultsKey));
    rows.push_back(row);
    return row;
}

// A null icon gives a row without an image and a null action a row without a tap handler. The
// Wi-Fi name and IP rows use both to show plain text, and the export quality rows attach a handler
// of their own afterwards.
std::shared_ptr<FMSettingsButton> FMSettings::actionRow(
    int type, const char* icon, const std::string& title, void (FMSettings::*action)())
{
    auto row = FMSettingsButton::create(
        kit::Rect::make(0, 0, 100, 44), icon ? std::optional<std::string>(icon) : std::nullopt, title, type, {});
    if (action) {
        row->addTarget(
            [weak = weakSelf, action](kit::Control&) {
                if (auto self = weak.lock())
                    ((*self).*action)();
            },
            kit::kControlEventTouchUpInside);
    }
    rows.push_back(row);
    return row;
}

std::shared_ptr<kit::Label> FMSettings::sectionTitle(const std::string& title)
{
    auto label = std::make_shared<kit::Label>();
    label->setBackgroundColor(kit::Color::clear());
    label->setText(title);
    titles.push_back(label);
    return label;
}

std::shared_ptr<kit::TextView> FMSettings::description(const std::string& body)
{
    auto textView = std::make_shared<kit::TextView>();
    textView->setEditable(false);
    textView->setBackgroundColor(kit::Color::clear());
    textView->setText(body);
    descriptions.push_back(textView);
    return textView;
}

void FMSettings::buildGeneralPage()
{
    auto pageView = addPage();
    pages.emplace_back(kGeneral, pageView);
    generalHorizontalScrollView = std::make_shared<kit::ScrollView>();
    generalHorizontalScrollView->setScrollEnabled(false);
    pageView->addSubview(generalHorizontalScrollView);
    generalScrollView = std::make_shared<kit::ScrollView>();
    generalHorizontalScrollView->addSubview(generalScrollView);
    nameTemplatePannel = std::make_shared<kit::View>();
    generalHorizontalScrollView->addSubview(nameTemplatePannel);
    fileTemplateView = FMFileTemplateView::create(weakSelf);
    nameTemplatePannel->addSubview(fileTemplateView);

    nameTemplateButton
        = actionRow(9, "fm_nameTemplateIcon.png", text("Name Template"), &FMSettings::nameTemplateButtonAction);
    pathExtensionButton = switchRow("Show file extensions", "showPathExtensions");
    parentModeButton = switchRow("Parent mode", "parentMode");
    // The order here is the order on screen, and the number is the gap above the view, measured
    // from the bottom of the one before it.
    std::vector<Placed> stack { { nameTemplateButton, Placed::row, 40 },
        { description(text("Set default name for new projects")), Placed::description, 0 },
        { pathExtensionButton, Placed::row, 15 },
        { description(text("File extensions will be shown next to file names.")), Placed::description, 0 },
        { parentModeButton, Placed::row, 15 },
        { description(text("_DLG_PARENT_MODE_DESC_")), Placed::description, 0 } };
    for (const auto& placed : stack)
        generalScrollView->addSubview(placed.view);
    // The stack is moved away, so the views have to be added before this. It is filed under a bare
    // pointer, which stays valid because the scroll view is also held by a member.
    stacks.emplace_back(generalScrollView.get(), std::move(stack));
}

void FMSettings::buildWifiPage()
{
    auto pageView = addPage();
    pages.emplace_back(kWifi, pageView);
    wifiDriveButton = switchRow("Enable Wi-Fi Drive", "wifiDriveEnabled");
    deviceNameButton = actionRow(5, nullptr, "", nullptr);
    // The escaped format prints two backslashes, the way Windows writes a network host: a device
    // called Studio shows as Name: \\Studio.
    deviceNameButton->setLabelText(kit::format("%@: \\\\%@", text("Name"), currDeviceNameEdited()));
    deviceIpButton = actionRow(5, nullptr, "", nullptr);
    deviceIpButton->setLabelText(kit::format("%@: %@", "IP", HelperFunctions::getIPAddress()));
    connectToMacButton = actionRow(7, "fm_appleIcon.png", text("_CONNECT_OSX_"), &FMSettings::connectToMacButtonAction);
    connectToWindowsButton
        = actionRow(7, "fm_windowsIcon.png", text("_CONNECT_WINDOWS_"), &FMSettings::connectToWindowsButtonAction);
    deviceNameButton->setPosition(FMSettingsButton::kPositionFirst);
    deviceIpButton->setPosition(FMSettingsButton::kPositionLast);
    connectToMacButton->setPosition(FMSettingsButton::kPositionFirst);
    connectToWindowsButton->setPosition(FMSettingsButton::kPositionLast);
    std::vector<Placed> stack { { wifiDriveButton, Placed::row, 20 },
        { sectionTitle(text("Device name and IP")), Placed::title, 20 }, { deviceNameButton, Placed::row, 5 },
        { deviceIpButton, Placed::row, 0 }, { sectionTitle(text("Connection tutorials")), Placed::title, 20 },
        { connectToMacButton, Placed::row, 5 }, { connectToWindowsButton, Placed::row, 0 } };
    for (const auto& placed : stack)
        pageView->addSubview(placed.view);
    stacks.emplace_back(pageView.get(), std::move(stack));
}

void FMSettings::buildSecurityPage()
{
    auto pageView = addPage();
    pages.emplace_back(kSecurity, pageView);
    securityScrollView = std::make_shared<kit::ScrollView>();
    pageView->addSubview(securityScrollView);
    passwordLockButton = switchRow("Password Lock", "usePasswordLock");
    setPasswordLabel = sectionTitle("");
    auto secureRow = [this](const char* key) {
        auto row = FMSettingsButton::create(kit::Rect::make(0, 0, 100, 44), std::nullopt, "", 6,
            std::weak_ptr<FMSettingsButtonDelegate>(weakSelf.lock()));
        row->setTextFieldDesc(kit::format("%@:", text(key)));
        rows.push_back(row);
        return row;
    };
    passwordButton = secureRow("Password");
    confirmPasswordButton = secureRow("Confirm");
    // Both rows get the wider of the two caption widths, so that their text fields line up: widths
    // of 70 and 58 become 70 for both.
    const int descWidth = std::max(passwordButton->minTextDescWidth(), confirmPasswordButton->minTextDescWidth());
    passwordButton->setMinTextDescWidth(descWidth);
    confirmPasswordButton->setMinTextDescWidth(descWidth);
    passwordButton->setPosition(FMSettingsButton::kPositionFirst);
    confirmPasswordButton->setPosition(FMSettingsButton::kPositionLast);
    touchIdButton = switchRow(canAuthenticateByFaceID() ? "Use Face ID" : "Use Touch ID", "useTouchID");
    // On the pad the Save button sits inside the page; elsewhere securityPageOpened asks the
    // delegate to show one.
    if (pad) {
        savePasswordButton = std::make_shared<kit::Button>();
        savePasswordButton->setTitle(text("Save"), kit::kControlStateNormal);
        savePasswordButton->addTarget(
            [weak = weakSelf](kit::Control&) {
                if (auto self = weak.lock())
                    self->settingsSaveButtonAction();
            },
            kit::kControlEventTouchUpInside);
        securityScrollView->addSubview(savePasswordButton);
    }
    passwordDescription
        = description(kit::format(text("_SETTINGS_PASSWORD_WARNING_"), FMSDCont::shared().applicationTitle()));
    std::vector<Placed> stack { { passwordLockButton, Placed::row, 20 }, { setPasswordLabel, Placed::title, 10 },
        { passwordButton, Placed::row, 0 }, { confirmPasswordButton, Placed::row, 0 },
        { touchIdButton, Placed::row, 10 }, { passwordDescription, Placed::description, 0 } };
    for (const auto& placed : stack)
        securityScrollView->addSubview(placed.view);
    stacks.emplace_back(securityScrollView.get(), std::move(stack));

    // Has to follow the creation of every control on this page, because passwordLockChanged uses
    // them without checking. Besides dimming the controls it empties the stored password, so a
    // lock that is off leaves none behind.
    if (!defaults()->boolForKey("usePasswordLock"))
        passwordLockChanged(false);
    auto& sensor = kit::biometrics();
    if (!sensor.canEvaluate()) {
        touchIdButton->setEnabled(false);
    } else if (!defaults()->hasKey("useTouchID")) {
        // Biometric unlock is on by default where the sensor works, but only until the user has
        // made a choice. The switch was created before this value existed, so it has to be
        // selected by hand.
        defaults()->setBool("useTouchID", true);
        static_cast<void>(defaults()->synchronize());
        touchIdButton->setSelected(true);
    }
}

void FMSettings::buildQuillonPage()
{
    auto pageView = addPage();
    pages.emplace_back(kQuillon, pageView);
    searchForLeicaDistoButton = switchRow("Search for Leica DISTO", "searchForLeicaDisto");
    const char* qualities[] = { "Low", "Medium", "High" };
    const int positions[]
        = { FMSettingsButton::kPositionFirst, FMSettingsButton::kPositionMiddle, FMSettingsButton::kPositionLast };
    const auto stored = defaults()->integerForKey("ql_export_quality");
    for (int quality = 0; quality < 3; ++quality) {
        // The handler needs the quality index, which a plain member action cannot carry, so none
        // is passed and a lambda is attached below.
        auto row = actionRow(2, "fm_settingsCheckIcon.png", text(qualities[quality]), nullptr);
        row->addTarget(
            [weak = weakSelf, quality](kit::Control&) {
                if (auto self = weak.lock())
                    self->exportQualityButtonAction(quality);
            },
            kit::kControlEventTouchUpInside);
        row->setPosition(positions[quality]);
        row->setSelected(stored == quality);
        exportQualityButtons[quality] = row;
    }
    const auto introduction = kit::format(text("Introduction to %@"), "Quillon");
    introductionButton = actionRow(7, "fm_introductionIcon.png", introduction, &FMSettings::introductionButtonAction);
    std::vector<Placed> stack { { sectionTitle(text("Leica Disto:")), Placed::title, 20 },
        { searchForLeicaDistoButton, Placed::row, 0 },
        { description(text("Quillon will search for Leica DISTO laser distance meter and connect to it via "
                           "Bluetooth connection.")),
            Placed::description, 0 },
        { sectionTitle(text("Image export quality:")), Placed::title, 15 }, { exportQualityButtons[0], Placed::row, 0 },
        { exportQualityButtons[1], Placed::row, 0 }, { exportQualityButtons[2], Placed::row, 0 },
        { sectionTitle(introduction), Placed::title, 20 }, { introductionButton, Placed::row, 0 } };
    for (const auto& placed : stack)
        pageView->addSubview(placed.view);
    stacks.emplace_back(pageView.get(), std::move(stack));
}

// Places the views below one another and returns the bottom edge of the last, or 0 for an empty
// stack. On the pad, rows are inset by 30 on both sides: a width of 768 gives x = 30 and a row
// width of 708, while on the phone a row fills the whole width.
double FMSettings::layoutStack(const std::vector<Placed>& stack, double width) const
{
    double bottom = 0;
    for (const auto& placed : stack) {
        // On the General page the first row has a gap of 40 and covers 40 to 84, its description
        // follows at 84 to 134, and the next row, with a gap of 15, starts at 149.
        const double y = bottom + placed.gap;
        switch (placed.kind) {
        case Placed::row:
            placed.view->setFrame(kit::Rect::make(pad ? 30 : 0, y, width - (pad ? 60 : 0), 44));
            break;
        // The password title is as tall as a row because on the pad it shares its line with the
        // Save button; other titles take 25.
        case Placed::title:
            placed.view->setFrame(kit::Rect::make(
                pad ? 40 : 10, y, width - 20 - (pad ? 60 : 0), placed.view == setPasswordLabel ? 44 : 25));
            break;
        case Placed::description:
            placed.view->setFrame(kit::Rect::make(pad ? 35 : 5, y, width - 10 - (pad ? 60 : 0), 50));
            break;
        case Placed::note:
            placed.view->setFrame(kit::Rect::make(pad ? 30 : 0, y, width - (pad ? 60 : 0), 20));
            break;
        }
        bottom = placed.view->frame().maxY();
    }
    return bottom;
}

// Recomputes every frame from the given size, so it can run again after a rotation or when the
// keyboard changes keyboardHeight. The stacks come before the Save button, which is placed from
// the frames they produce.
void FMSettings::layoutPages(double width, double height)
{
    generalHorizontalScrollView->setFrame(kit::Rect::make(0, 0, width, height));
    // Twice the width holds the settings and, to their right, the name template panel. Scrolling
    // by hand is disabled, so nameTemplateButtonAction moves between the two in code.
    generalHorizontalScrollView->setContentSize({ 2 * width, height });
    generalScrollView->setFrame(kit::Rect::make(0, 0, width, height));
    nameTemplatePannel->setFrame(kit::Rect::make(width, 0, width, height));
    fileTemplateView->setFrame(kit::Rect::make(0, 0, width, height));
    // Only the visible height shrinks for the keyboard. The content size still comes from the
    // stack, so the covered rows can be scrolled into view.
    securityScrollView->setFrame(kit::Rect::make(0, 0, width, height - keyboardHeight));
    for (const auto& [view, stack] : stacks) {
        const double bottom = layoutStack(stack, width);
        // Stacks placed directly on a plain page have no content size to set. Scrolling ones get
        // 20 points of space below the last view: the General stack ends at 352, which makes 372.
        if (auto scroller = dynamic_cast<kit::ScrollView*>(view))
            scroller->setContentSize({ width, bottom + 20 });
    }
    if (savePasswordButton) {
        const double saveWidth
            = FMSDCont::shared().sizeOfString(text("Save"), FMSDCont::shared().actionButtonFont()).width + 20;
        const auto lock = passwordLockButton->frame();
        savePasswordButton->setFrame(kit::Rect::make(width - 30 - saveWidth, lock.maxY() + 17, saveWidth, 28));
        auto title = setPasswordLabel->frame();
        // The title was given its full width again by layoutStack above, so repeated layouts do
        // not shrink it further. At a width of 768 its right edge moves from 728 to 728 -
        // saveWidth, 10 points left of the button, which starts at 738 - saveWidth.
        title.size.width -= saveWidth;
        setPasswordLabel->setFrame(title);
    }
    // Help and About keep a second page in view through a size change.
    for (auto* pages : { helpScrollView.get(), aboutScrollView.get() }) {
        pages->setFrame(kit::Rect::make(0, 0, width, height));
        // Going from a width of 320 to 480, the old content width of 640 differs from 960, so the
        // offset is set anew: a second page that was at 320 moves to 480, a first page stays at 0.
        const bool resized = pages->contentSize().width != 2 * width; // else a scroll under way goes on
        pages->setContentSize({ 2 * width, height });
        if (resized)
            pages->setContentOffset({ pages->contentOffset().x > 10 ? width : 0, 0 });
    }
    // These views are optional and sit on the second page of their scroll view, hence x = width.
    for (auto* view : { helpView.get(), termsOfServiceView.get(), privacyPolicyView.get() }) {
        if (view)
            view->setFrame(kit::Rect::make(width, 0, width, height));
    }
    const kit::Point centre { width / 2, height / 2 };
    for (auto* spinner :
        { activityIndicator.get(), termsOfServiceActivityIndicator.get(), privacyPolicyActivityIndicator.get() }) {
        if (spinner)
            spinner->setCenter(centre);
    }
    layoutCloudPage(width, height);
}

void FMSettings::nameTemplateButtonAction()
{
    generalHorizontalScrollView->setContentOffset({ generalHorizontalScrollView->bounds().width(), 0 }, true);
    fileTemplateView->activate();
}

// The three rows act as a radio group: the tapped one is selected and the others are cleared
// before the index, 0 to 2, is stored.
void FMSettings::exportQualityButtonAction(int quality)
{
    for (int other = 0; other < 3; ++other)
        exportQualityButtons[other]->setSelected(other == quality);
    store("ql_export_quality", kit::Value(static_cast<std::int64_t>(quality)), "quillon_exportQuality");
}

void FMSettings::connectToMacButtonAction()
{
    announce("connectToMacTutorial");
}

void FMSettings::connectToWindowsButtonAction()
{
    announce("connectToWindowsTutorial");
}

void FMSettings::introductionButtonAction()
{
    announce("introductionTutorial");
}

void FMSettings::toggledSwitchForButton(FMSettingsButton& row, bool isOn)
{
    // The lock does more than store a flag: it also enables the fields, wipes the password and
    // moves the focus, so it skips the table below.
    if (&row == passwordLockButton.get()) {
        passwordLockChanged(isOn);
        return;
    }
    // Rows are matched by address. One that has not been built is null here and cannot match.
    const std::pair<FMSettingsButton*, const char*> keys[] = { { pathExtensionButton.get(), "showPathExtensions" },
        { parentModeButton.get(), "parentMode" }, { wifiDriveButton.get(), "wifiDriveEnabled" },
        { touchIdButton.get(), "useTouchID" }, { searchForLeicaDistoButton.get(), "searchForLeicaDisto" } };
    for (const auto& [owner, key] : keys) {
        if (owner == &row)
            store(key, kit::Value(isOn), key);
    }
}

// Applies the lock state to the whole page: stores the flag, enables or dims the controls and
// wipes the stored password. It does not move the switch itself, so callers that turn the lock off
// in code also call setSelected on passwordLockButton.
void FMSettings::passwordLockChanged(bool isOn)
{
    defaults()->setBool("usePasswordLock", isOn);
    for (auto* row : { passwordButton.get(), confirmPasswordButton.get() }) {
        row->setEnabled(isOn);
        if (!isOn) {
            row->resignResponder();
            row->setTextFieldText("");
        }
    }
    // Turning the lock on must not enable a biometric switch on a device whose sensor cannot be
    // used.
    touchIdButton->setEnabled(isOn && kit::biometrics().canEvaluate());
    setPasswordLabel->setAlpha(isOn ? 1 : 0.3);
    passwordDescription->setAlpha(isOn ? 1 : 0.3);
    if (savePasswordButton) {
        savePasswordButton->setEnabled(isOn);
        savePasswordButton->setAlpha(isOn ? 1 : 0.3);
    }
    // Once the stored password is wiped, the marker text must no longer be taken to mean that the
    // old password is kept.
    passwordUntouched = false;
    if (isOn)
        passwordButton->becomeFirstResponder();
    // Runs in both directions: a lock that was just switched on has no password until
    // commitPassword stores one, and leaveSecurityPage switches it off again if that never
    // happens.
    store("appPassword", kit::Value(std::string()), "usePasswordLock");
}

// Prepares the fields for a visit. With a stored password both show the marker, since only a
// digest is kept and the password itself cannot be shown; passwordUntouched lets commitPassword
// recognize that nothing was typed.
void FMSettings::securityPageOpened()
{
    const bool stored = !defaults()->stringForKey("appPassword").value_or("").empty();
    setPasswordLabel->setText(kit::format("%@:", text(stored ? "Change password" : "Set password")));
    passwordUntouched = stored;
    if (stored) {
        passwordButton->setTextFieldText(kStoredPasswordMarker);
        confirmPasswordButton->setTextFieldText(kStoredPasswordMarker);
    }
    if (defaults()->boolForKey("usePasswordLock"))
        passwordButton->becomeFirstResponder();
    if (!pad) {
        if (auto owner = delegate.lock())
            owner->showSettingsSaveButton(true);
    }
}

// Keeps the rule that a lock needs a password. It acts only while the Security page is shown and
// appPassword is empty; a stored password leaves everything as it is.
void FMSettings::leaveSecurityPage()
{
    if (shown != kSecurity || !defaults()->stringForKey("appPassword").value_or("").empty())
        return;
    passwordLockChanged(false);
    passwordLockButton->setSelected(false);
}

// Return walks through the fields: password to confirmation, which then commits, and the Koofr
// email to its password, which then signs in.
void FMSettings::textFieldShouldReturnForButton(FMSettingsButton& row, const std::string& typed)
{
    if (&row == passwordButton.get()) {
        confirmPasswordButton->becomeFirstResponder();
        return;
    }
    if (&row == confirmPasswordButton.get())
        commitPassword(typed);
    if (&row == koofrEmailButton.get())
        koofrPasswordButton->becomeFirstResponder();
    if (&row == koofrPasswordButton.get())
        koofrSignInButtonAction();
}

// Commits as the Return key does. If the lock is off afterwards, the fields and the stored
// password are emptied as well, so no password is kept without a lock.
void FMSettings::settingsSaveButtonAction()
{
    commitPassword(confirmPasswordButton->getTextFieldText());
    if (defaults()->boolForKey("usePasswordLock"))
        return;
    passwordButton->setTextFieldText("");
    confirmPasswordButton->setTextFieldText("");
    defaults()->setString("appPassword", "");
    static_cast<void>(defaults()->synchronize());
    FMSDCont::shared().tEvent("fileManager", "password", "cleared");
}

// Checks the two entries in a fixed order: a mismatch, the untouched marker, a new password, and
// last an empty one. Success returns to the main settings; a mismatch, or an empty entry with the
// lock on, keeps the user on the page.
void FMSettings::commitPassword(const std::string& confirmation)
{
    const auto password = passwordButton->getTextFieldText();
    if (password != confirmation) {
        auto alert = std::make_shared<kit::AlertView>("", text("Passcodes did not match. Try again."),
            std::weak_ptr<kit::AlertViewDelegate>(), text("OK"), std::vector<std::string>());
        alert->show();
        passwordButton->setTextFieldText("");
        confirmPasswordButton->setTextFieldText("");
        // Both fields are empty now, so the marker typed by hand from here on counts as an
        // ordinary password.
        passwordUntouched = false;
        passwordButton->becomeFirstResponder();
        return;
    }
    // Both conditions are needed: the flag stays set while the user types, and the text tells
    // whether anything was changed. Without this exit the marker itself would be stored as the new
    // password.
    if (passwordUntouched && password == kStoredPasswordMarker) {
        scrollToMainSettings();
        return;
    }
    if (!password.empty()) {
        // What is stored is the digest and not the typed text, so other code can test for a
        // password only by checking that the value is not empty.
        defaults()->setString("appPassword", PasswordDigest::make(password));
        static_cast<void>(defaults()->synchronize());
        FMSDCont::shared().tEvent("fileManager", "password", "set");
        scrollToMainSettings();
        return;
    }
    if (!defaults()->boolForKey("usePasswordLock")) {
        passwordLockChanged(false);
        passwordLockButton->setSelected(false);
        FMSDCont::shared().tEvent("fileManager", "password", "set");
        scrollToMainSettings();
        return;
    }
    // The lock is on and both fields are empty: the placeholders turn red and the focus returns to
    // the first field.
    for (auto* row : { passwordButton.get(), confirmPasswordButton.get() })
        row->textField()->setPlaceholderColor(kit::Color::rgb255(255, 0, 0));
    passwordButton->becomeFirstResponder();
}

// Leaves the Security page first, so that closing the settings from there also drops a lock
// without a password. A null name template keeps the stored one; otherwise the new one is saved
// before reloadFileNameTemplate is called.
void FMSettings::prepareToClose()
{
    leaveSecurityPage();
    auto nameTemplate = fileTemplateView->getFileNameTemplate();
    if (!nameTemplate)
        return;
    defaults()->setObject("fileNameTemplate", kit::Value(std::move(*nameTemplate)));
    static_cast<void>(defaults()->synchronize());
    FMSDCont::shared().reloadFileNameTemplate();
}

// quality must be 0 to 2 and the Quillon page already built, as neither is checked.
FMSettingsButton& FMSettings::exportQualityRow(int quality) const
{
    return *exportQualityButtons[quality];
}
