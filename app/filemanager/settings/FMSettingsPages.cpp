/*
 * Builds the cloud, help and about pages, lays out the cloud page for the signed-in or signed-out
 * state, and shrinks the scrolling pages while the keyboard is up. The cloud block turns on
 * cloudSignedIn: arrangeCloudBlock and didLoginToKoofr set it and change which views are visible,
 * and layoutCloudPage reads it to place them, so a layout must follow each change. Likewise
 * keyboardHeight is stored by the keyboard handlers and used by both layout paths. The build
 * methods need weakSelf and delegate set beforehand, because their callbacks copy them.
 */
#include "app/cloud/CloudConfiguration.h"
#include "app/filemanager/settings/FMSettings.h"
#include "app/foundation/FMSDCont.h"
#include "app/foundation/PopupResources.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Text.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Keyboard.h"

#include <cmath>

// The Cloud, Help and support and About pages, the cloud block and the keyboard's effect on the
// pages that hold text rows.

namespace {

using ViewPtr = std::shared_ptr<kit::View>;

using fm_services::sd;

std::shared_ptr<kit::Label> plainLabel(const std::string& text)
{
    auto label = std::make_shared<kit::Label>();
    label->setBackgroundColor(kit::Color::clear());
    label->setText(text);
    return label;
}

// The invitation to reach the documents from a computer at the service's web site, the host set
// larger and in white; without a configured host, the invitation without one.
void setCloudInvitation(kit::Label& label, const std::string& host)
{
    if (host.empty()) {
        label.setText(popup_resources::text("_CLOUD_WEB_INVITATION_"));
        return;
    }
    // The translated text decides where the host stands, so its place is searched for afterwards.
    // If the host has 6 characters and is found at 5, the run covers 5 to 10; a translation
    // without the placeholder falls back to plain text.
    const std::string text = kit::format(popup_resources::text("_CLOUD_WEB_INVITATION_HOST_"), host);
    const auto at = text.find(host);
    if (at == std::string::npos) {
        label.setText(text);
        return;
    }
    label.setAttributedText(text,
        { kit::TextRun { at, host.size(), popup_resources::font("HelveticaNeue", 18), kit::Color::white(), false } });
}

// The row and title insets of a page.
double rowInset(bool pad)
{
    // Rows run edge to edge on a phone and are inset by 30 on a pad. Titles stand 10 further in on
    // both, a difference layoutCloudPage relies on for the invitation's width.
    return pad ? 30 : 0;
}

double titleInset(bool pad)
{
    return pad ? 40 : 10;
}

} // namespace

// Creates all views of both states once; signing in or out later only changes their visibility and
// frames. The frames given here are provisional, as layoutCloudPage sets the real ones.
void FMSettings::buildCloudPage()
{
    koofrPannel = addPage();
    pages.emplace_back(kCloud, koofrPannel);
    koofrScrollView = std::make_shared<kit::ScrollView>();
    koofrPannel->addSubview(koofrScrollView);

    koofrSignInLabel = plainLabel(popup_resources::text("Sign In"));
    // Makes a text row captioned with the translated key and a colon, and also adds it to the
    // shared rows list. The row gets only a weak reference to this object, which owns it.
    const auto textRow = [this](int type, const char* key) {
        auto row = FMSettingsButton::create(kit::Rect::make(0, 0, 100, 44), std::nullopt, "", type,
            std::weak_ptr<FMSettingsButtonDelegate>(weakSelf.lock()));
        row->setTextFieldDesc(kit::format("%@:", popup_resources::text(key)));
        rows.push_back(row);
        return row;
    };
    koofrEmailButton = textRow(4, "Email");
    koofrEmailButton->setKeyboardType(kit::KeyboardType::emailAddress);
    koofrPasswordButton = textRow(6, "Password");
    // Both rows get the wider of the two caption widths, so their text fields start at the same x
    // whatever the language: with captions of 48 and 75, both use 75.
    const int descWidth = std::max(koofrEmailButton->minTextDescWidth(), koofrPasswordButton->minTextDescWidth());
    koofrEmailButton->setMinTextDescWidth(descWidth);
    koofrPasswordButton->setMinTextDescWidth(descWidth);
    koofrEmailButton->setPosition(FMSettingsButton::kPositionFirst);
    koofrPasswordButton->setPosition(FMSettingsButton::kPositionLast);
    koofrSignInButton = actionRow(0, nullptr, popup_resources::text("Sign In"), &FMSettings::koofrSignInButtonAction);
    koofrSignInButton->setPosition(FMSettingsButton::kPositionSingle);

    koofrRegisterButton = std::make_shared<kit::Button>();
    const std::string registerTitle = popup_resources::text("New here? Create account!");
    koofrRegisterButton->setTitle(registerTitle, kit::kControlStateNormal);
    koofrRegisterButton->setTitleColor(sd().defaultSelectionColor(), kit::kControlStateNormal);
    if (auto font = kit::Font::named("HelveticaNeue-Light", 15))
        koofrRegisterButton->titleLabel().setFont(*font);
    // A link: underlined.
    koofrRegisterButton->titleLabel().setAttributedText(
        registerTitle, { kit::TextRun { 0, registerTitle.size(), {}, {}, true } });
    koofrRegisterButton->addTarget(
        [weak = weakSelf](kit::Control&) {
            if (auto self = weak.lock())
                self->koofrRegisterButtonAction();
        },
        kit::kControlEventTouchUpInside);

    koofrProfilePicture = std::make_shared<kit::ImageView>();
    koofrProfilePicture->setContentMode(kit::ContentMode::scaleAspectFill);
    koofrProfilePicture->setClipsToBounds(true);
    koofrProfilePicture->setImage(sd().imageNamed("fm_emptyProfile.png"));
    koofrUserName = plainLabel("");
    koofrUserEmail = plainLabel("");
    for (const auto& label : { koofrUserName, koofrUserEmail })
        label->setAdjustsFontSizeToFitWidth(true);
    editKoofrUserProfile = std::make_shared<kit::Button>();
    editKoofrUserProfile->setImage(sd().imageNamed("fm_renameIcon.png"), kit::kControlStateNormal);
    editKoofrUserProfile->addTarget(
        [weak = delegate](kit::Control&) {
            if (auto owner = weak.lock())
                owner->showKoofrUserSettings();
        },
        kit::kControlEventTouchUpInside);
    cloudUrlLabel = plainLabel("");
    cloudUrlLabel->setNumberOfLines(0);
    if (auto font = kit::Font::named("HelveticaNeue", 16))
        cloudUrlLabel->setFont(*font);
    cloudUrlLabel->setTextColor(kit::Color::rgb255(125, 125, 125));
    setCloudInvitation(*cloudUrlLabel, CloudConfiguration::load().host);

    // Each pointer is converted to ViewPtr because the elements of a braced list must share one
    // type for the loop to deduce it.
    for (const ViewPtr& view : { ViewPtr(koofrSignInLabel), ViewPtr(koofrEmailButton), ViewPtr(koofrPasswordButton),
             ViewPtr(koofrSignInButton), ViewPtr(koofrRegisterButton), ViewPtr(koofrProfilePicture),
             ViewPtr(koofrUserName), ViewPtr(koofrUserEmail), ViewPtr(editKoofrUserProfile), ViewPtr(cloudUrlLabel) })
        koofrScrollView->addSubview(view);
    for (const auto& label : { koofrSignInLabel, koofrUserName, koofrUserEmail })
        titles.push_back(label);
    // The page starts signed out; koofrButtonAction asks the owner for the real state each time
    // the category is opened.
    arrangeCloudBlock(false);

    // What the owner already knows of the signed-in user.
    auto owner = delegate.lock();
    if (!owner)
        return;
    const auto known = owner->getCustomValues(
        { { "koofrUserName", true }, { "koofrUserEmail", true }, { "koofrUserProfilePicture", true } });
    showCloudUser(known);
}

// Applies only the entries that are present and of the expected type, and leaves the rest as they
// were. It makes views visible but never hides them; hiding is done by arrangeCloudBlock. The edit
// button appears with the e-mail address, not with the name alone.
void FMSettings::showCloudUser(const kit::Value::Dictionary& details)
{
    if (auto name = details.find("userName"); name != details.end() && name->second.string()) {
        koofrUserName->setText(*name->second.string());
        koofrUserName->setAlpha(1);
        koofrProfilePicture->setAlpha(1);
    }
    if (auto email = details.find("userEmail"); email != details.end() && email->second.string()) {
        koofrUserEmail->setText(*email->second.string());
        koofrUserEmail->setAlpha(1);
        koofrProfilePicture->setAlpha(1);
        editKoofrUserProfile->setAlpha(1);
    }
    if (auto picture = details.find("userProfilePicture"); picture != details.end() && picture->second.data()) {
        // Data that does not decode leaves the current picture, at first the placeholder, in
        // place.
        if (auto image = kit::Image::decode(*picture->second.data())) {
            koofrProfilePicture->setImage(std::move(*image));
            koofrProfilePicture->setAlpha(1);
        }
    }
}

// Switches the state, the button's title and the visibility of the two groups of views, but moves
// nothing. The caller must have the page laid out afterwards, or the views shown keep the frames
// of an earlier layout.
void FMSettings::arrangeCloudBlock(bool signedIn)
{
    cloudSignedIn = signedIn;
    koofrSignInButton->setLabelText(popup_resources::text(signedIn ? "Sign Out" : "Sign In"));
    for (const ViewPtr& profile : { ViewPtr(koofrProfilePicture), ViewPtr(koofrUserName), ViewPtr(koofrUserEmail),
             ViewPtr(editKoofrUserProfile) })
        profile->setAlpha(signedIn ? 1 : 0);
    for (const ViewPtr& signIn : { ViewPtr(koofrSignInLabel), ViewPtr(koofrEmailButton), ViewPtr(koofrPasswordButton),
             ViewPtr(koofrRegisterButton) })
        signIn->setAlpha(signedIn ? 0 : 1);
}

// Places only the views of the current state; those of the other state keep their old frames and
// are invisible through their alpha. The frames form a chain in which each takes its y from the
// one above, so their order matters.
void FMSettings::layoutCloudPage(double width, double height)
{
    // Leaves out the part covered by the keyboard, as layoutKeyboardScrollers does; the two must
    // agree, or a layout while the keyboard is up would undo the shrinking.
    koofrScrollView->setFrame(kit::Rect::make(0, 0, width, height - keyboardHeight));
    const double rowX = rowInset(pad);
    const double rowWidth = width - (pad ? 60 : 0);
    // The invitation starts at the title inset and ends as far inside the rows' right edge, so that
    // its lines wrap inside the window rather than run past it.
    const double invitationWidth = rowWidth - 2 * (titleInset(pad) - rowX);
    double bottom = 0;
    if (!cloudSignedIn) {
        // Signed out, the title ends at 64, the e-mail row at 108 and the password row at 152. The
        // button takes 177 to 221, the register link 221 to 265 and the invitation 286 to 346,
        // which gives a content height of 366.
        koofrSignInLabel->setFrame(kit::Rect::make(titleInset(pad), 20, rowWidth, 44));
        koofrEmailButton->setFrame(kit::Rect::make(rowX, koofrSignInLabel->frame().maxY(), rowWidth, 44));
        koofrPasswordButton->setFrame(kit::Rect::make(rowX, koofrEmailButton->frame().maxY(), rowWidth, 44));
        koofrSignInButton->setFrame(kit::Rect::make(rowX, koofrPasswordButton->frame().maxY() + 25, rowWidth, 44));
        koofrRegisterButton->setFrame(kit::Rect::make(rowX, koofrSignInButton->frame().maxY(), rowWidth, 44));
        cloudUrlLabel->setFrame(
            kit::Rect::make(titleInset(pad), koofrSignInButton->frame().maxY() + 65, invitationWidth, 60));
    } else {
        // Signed in, the button moves to the top and ends at 69; the picture takes 89 to 159 and
        // the invitation 194 to 254, for a content height of 274.
        koofrSignInButton->setFrame(kit::Rect::make(rowX, 25, rowWidth, 44));
        const double below = koofrSignInButton->frame().maxY();
        koofrProfilePicture->setFrame(kit::Rect::make(titleInset(pad), below + 20, 70, 70));
        const double labelX = rowX + 100;
        // At width 320 on a phone the labels run from x 100 to 265, just short of the edit button
        // at 270.
        const double labelWidth = width - 2 * rowX - 155;
        koofrUserName->setFrame(kit::Rect::make(labelX, below + 28, labelWidth, 25));
        const bool named = !koofrUserName->text().empty();
        // With a name, the address is a line of 25 right under it. Without one it is 40 high from
        // 69 + 35 = 104, so its middle is at 124, level with the middle of the picture.
        koofrUserEmail->setFrame(kit::Rect::make(labelX, below + (named ? 52 : 35), labelWidth, named ? 25 : 40));
        editKoofrUserProfile->setFrame(kit::Rect::make(width - 50, koofrProfilePicture->frame().minY() + 10, 50, 50));
        cloudUrlLabel->setFrame(
            kit::Rect::make(titleInset(pad), koofrProfilePicture->frame().maxY() + 35, invitationWidth, 60));
    }
    bottom = cloudUrlLabel->frame().maxY();
    koofrScrollView->setContentSize({ width, bottom + 20 });
}

// The owner's answer is taken afresh on every opening, since the state may have changed elsewhere;
// with no owner the last known state stays. The layout is run directly so that the frames fit that
// state before the category is activated.
void FMSettings::koofrButtonAction()
{
    if (auto owner = delegate.lock())
        arrangeCloudBlock(owner->isLoggedInToKoofr());
    setNeedsLayout();
    layoutSubviews();
    activateCategory(kCloud);
}

// One button serves both directions, and the owner's answer, not cloudSignedIn, decides which.
// Signing out changes the page at once, while signing in only sends the request and leaves the
// page alone until didLoginToKoofr is called.
void FMSettings::koofrSignInButtonAction()
{
    // Giving up the focus in both rows lets the keyboard close whichever of them was being edited.
    koofrEmailButton->resignResponder();
    koofrPasswordButton->resignResponder();
    auto owner = delegate.lock();
    if (!owner)
        return;
    if (owner->isLoggedInToKoofr()) {
        announce("koofrLogout");
        arrangeCloudBlock(false);
        kit::View::animate(0.2, [weak = weakSelf] {
            if (auto self = weak.lock())
                self->layoutSubviews();
        });
        return;
    }
    const auto email = koofrEmailButton->getTextFieldText();
    // Copied before the row is emptied below; in the other order the message would carry an empty
    // password. If either field is empty, nothing is sent and what was typed stays.
    const auto password = koofrPasswordButton->getTextFieldText();
    if (email.empty() || password.empty())
        return;
    // The password goes into the sign-in message only; the row does not keep it.
    koofrPasswordButton->setTextFieldText("");
    announce("koofrLogin",
        kit::Value(
            kit::Value::Dictionary { { "koofrEmail", kit::Value(email) }, { "koofrPassword", kit::Value(password) } }));
}

void FMSettings::koofrRegisterButtonAction()
{
    announce("createCloudAccount");
}

// Completes a sign-in begun by koofrSignInButtonAction. Unlike arrangeCloudBlock(true) it shows
// only those profile views for which details arrived. These use the keys showCloudUser looks up:
// userName, userEmail and userProfilePicture.
void FMSettings::didLoginToKoofr(const kit::Value::Dictionary& details)
{
    koofrSignInButton->setLabelText(popup_resources::text("Sign Out"));
    // Must be set before the layout below, which would otherwise place the signed-out views again.
    cloudSignedIn = true;
    showCloudUser(details);
    for (const ViewPtr& signIn : { ViewPtr(koofrSignInLabel), ViewPtr(koofrEmailButton), ViewPtr(koofrPasswordButton),
             ViewPtr(koofrRegisterButton) })
        signIn->setAlpha(0);
    editKoofrUserProfile->setEnabled(true);
    // Only the new frames are animated; the alpha changes above are made outside the block.
    kit::View::animate(0.2, [weak = weakSelf] {
        if (auto self = weak.lock())
            self->layoutSubviews();
    });
}

void FMSettings::buildHelpPage()
{
    helpPannel = addPage();
    pages.emplace_back(kHelp, helpPannel);
    helpScrollView = std::make_shared<kit::ScrollView>();
    // The user cannot scroll sideways by hand: the second page, where the web view goes, is
    // reached through helpButtonAction setting the offset.
    helpScrollView->setScrollEnabled(false);
    helpPannel->addSubview(helpScrollView);
    helpButton
        = actionRow(9, "fm_settingsHelpSubIcon.png", popup_resources::text("Help"), &FMSettings::helpButtonAction);
    sendFeedbackButton = actionRow(
        7, "fm_settingsSendFIcon.png", popup_resources::text("Send feedback"), &FMSettings::sendFeedbackButtonAction);
    rateAppButton = actionRow(7, "fm_settingsrateIcon.png",
        kit::format("%@ %@", popup_resources::text("Rate"), sd().mainApplicationTitle()),
        &FMSettings::rateAppButtonAction);
    std::vector<Placed> stack { { helpButton, Placed::row, 20 }, { sendFeedbackButton, Placed::row, 20 },
        { rateAppButton, Placed::row, 20 } };
    for (const auto& placed : stack) {
        // The cast is valid only because each entry of this stack is an FMSettingsButton. Another
        // kind of view must not be added without changing this loop.
        static_cast<FMSettingsButton&>(*placed.view).setPosition(FMSettingsButton::kPositionSingle);
        helpScrollView->addSubview(placed.view);
    }
    // The stack is moved away here, so the loop has to come first. The key is a plain pointer,
    // valid as long as the helpScrollView member keeps that view.
    stacks.emplace_back(helpScrollView.get(), std::move(stack));
}

void FMSettings::buildAboutPage()
{
    aboutPannel = addPage();
    pages.emplace_back(kAbout, aboutPannel);
    aboutScrollView = std::make_shared<kit::ScrollView>();
    // As on the help page, only code moves this view: showLegalPage scrolls to the web views on
    // its second page.
    aboutScrollView->setScrollEnabled(false);
    aboutPannel->addSubview(aboutScrollView);
    termsOfServiceButton = actionRow(9, "fm_settingsTermsIcon.png", popup_resources::text("Terms of Service"),
        &FMSettings::termsOfServiceButtonAction);
    privacyPolicyButton = actionRow(9, "fm_settingsPrivacyIcon.png", popup_resources::text("Privacy Policy"),
        &FMSettings::privacyPolicyButtonAction);
    // Set on each button directly, since the stack below also holds labels, which have no such
    // position.
    termsOfServiceButton->setPosition(FMSettingsButton::kPositionSingle);
    privacyPolicyButton->setPosition(FMSettingsButton::kPositionSingle);
    const auto& bundle = kit::Bundle::main();
    const auto makerLabel = [](const std::string& text) {
        auto label = plainLabel(text);
        label->setTextAlignment(kit::TextAlignment::center);
        if (auto font = kit::Font::named("HelveticaNeue-Light", 15))
            label->setFont(*font);
        label->setTextColor(kit::Color::rgb255(133, 133, 133));
        return label;
    };
    companyLabel = makerLabel(bundle.infoString("QuillonCompanyName"));
    webLabel = makerLabel(bundle.infoString("QuillonWebAddress"));
    emailLabel = makerLabel(bundle.infoString("QuillonSupportAddress"));
    std::vector<Placed> stack { { termsOfServiceButton, Placed::row, 20 }, { privacyPolicyButton, Placed::row, 20 },
        { companyLabel, Placed::note, 30 }, { webLabel, Placed::note, 0 }, { emailLabel, Placed::note, 0 } };
    for (const auto& placed : stack)
        aboutScrollView->addSubview(placed.view);
    stacks.emplace_back(aboutScrollView.get(), std::move(stack));
}

// Keeps the returned ids so that the destructor can remove the observers. Calling this twice would
// register each handler twice. The page shrinks once the keyboard is up but grows back as soon as
// it begins to leave.
void FMSettings::observeKeyboard()
{
    auto& center = kit::NotificationCenter::defaultCenter();
    keyboardObservers.push_back(center.addObserver(
        kit::Keyboard::kDidShowNotification, nullptr, [weak = weakSelf](const kit::Notification& notice) {
            if (auto self = weak.lock())
                self->keyboardWasShown(notice);
        }));
    keyboardObservers.push_back(center.addObserver(
        kit::Keyboard::kWillHideNotification, nullptr, [weak = weakSelf](const kit::Notification& notice) {
            if (auto self = weak.lock())
                self->keyboardWillBeHidden(notice);
        }));
}

FMSettings::~FMSettings()
{
    // The handlers hold only weak references and would do nothing after this, but the center would
    // keep their entries if they were not removed.
    for (const auto id : keyboardObservers)
        kit::NotificationCenter::defaultCenter().removeObserver(id);
}

void FMSettings::keyboardWasShown(const kit::Notification& notification)
{
    // The height is kept, not just applied, so that a later layoutCloudPage still leaves room for
    // the keyboard. A fraction is dropped: 291.5 becomes 291.
    keyboardHeight = static_cast<int>(std::trunc(kit::Keyboard::endFrame(notification).height()));
    layoutKeyboardScrollers(true);
}

void FMSettings::keyboardWillBeHidden(const kit::Notification&)
{
    keyboardHeight = 0;
    layoutKeyboardScrollers(true);
}

// Resizes the security and cloud scroll views to their page less the keyboard: a page 480 high
// with a keyboard of 216 leaves 264. Both scroll views must exist and be inside their pages by
// then, because neither pointer is checked.
void FMSettings::layoutKeyboardScrollers(bool animated)
{
    // One closure serves both ways of running it. It holds this object weakly and gives up if the
    // screen is already gone.
    const auto place = [weak = weakSelf] {
        auto self = weak.lock();
        if (!self)
            return;
        for (auto* scroller : { self->securityScrollView.get(), self->koofrScrollView.get() }) {
            const auto page = scroller->superview()->bounds();
            scroller->setFrame(kit::Rect::make(0, 0, page.width(), page.height() - self->keyboardHeight));
        }
    };
    if (animated)
        kit::View::animate(0.25, place);
    else
        place();
}
