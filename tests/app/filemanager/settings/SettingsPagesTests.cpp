/*
 * Drives the settings screen page by page and checks what the user sees and what leaves the
 * screen. Each test builds a stage for a named device, opens the screen, and then either taps
 * through the stage's host or calls the screen's handlers directly. Requests to sign in or out
 * show up as names recorded by the stage's owner, while the lock settings are read back from the
 * user defaults. Scrolls and fades take time, so most checks come after settle(), and a check
 * without it is about the state at once. Owner answers and configuration are put in place before
 * the category is opened.
 */
#include "app/filemanager/settings/FMSettings.h"
#include "app/foundation/FMSDCont.h"
#include "kit/devices/Analytics.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Compositor.h"
#include "kit/ui/Keyboard.h"
#include "tests/app/filemanager/settings/SettingsStage.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedEnvironment.h"

#include <fstream>

#include <gtest/gtest.h>

using test::SettingsStage;

namespace {

using test::defaults;

// The index is checked by at(), which throws when fewer announcements carried data. The result is
// a pointer that callers test before use, since the recorded value need not be a dictionary.
const kit::Value::Dictionary* loginData(const test::RecordingOwner& owner, std::size_t index)
{
    return owner.data.at(index).dictionary();
}

} // namespace

TEST(FMSettingsCloud, SignInSendsBothTextsOnlyWhenBothRowsHoldText)
{
    struct Case {
        const char* email;
        const char* password;
        bool sent;
    };
    // Either row left empty must stop the sign-in, so both halves are tried. The accepted password
    // contains a space, which shows that the text reaches the owner unaltered.
    const Case cases[]
        = { { "", "secret", false }, { "ana@example.org", "", false }, { "ana@example.org", "s3cret pass", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.email) + "/" + c.password);
        SettingsStage stage("iphone-8");
        auto& screen = stage.open();
        // The capture starts before the password is typed, so anything logged from typing to
        // sign-in is searched for it below.
        test::LogCapture log;
        screen.koofrButtonAction();
        stage.settle();
        screen.koofrEmailRow().setTextFieldText(c.email);
        screen.koofrPasswordRow().setTextFieldText(c.password);
        stage.host->tap(screen.koofrSignInRow());
        if (!c.sent) {
            EXPECT_TRUE(stage.owner->announced.empty());
            continue;
        }
        // This has to be an ASSERT: the next line reads entry 0 of the recorded data, which exists
        // only if the announcement was made.
        ASSERT_EQ(stage.owner->announced, std::vector<std::string> { "koofrLogin" });
        const auto* data = loginData(*stage.owner, 0);
        ASSERT_TRUE(data);
        EXPECT_EQ(*data->at("koofrEmail").string(), c.email);
        EXPECT_EQ(*data->at("koofrPassword").string(), c.password);
        // Once handed to the owner, the password is wiped from its row.
        EXPECT_EQ(screen.koofrPasswordRow().getTextFieldText(), "");
        EXPECT_FALSE(log.contains(c.password));
    }
}

TEST(FMSettingsCloud, ReturnInTheRowsLeadsToTheSignIn)
{
    SettingsStage stage("iphone-8");
    auto& screen = stage.open();
    screen.koofrButtonAction();
    screen.koofrEmailRow().setTextFieldText("ana@example.org");
    // The return handler is called with the row and its text, as a key press would do. From the
    // email row it moves the focus to the password row, and from the password row it signs in,
    // with no tap on the button.
    screen.textFieldShouldReturnForButton(screen.koofrEmailRow(), "ana@example.org");
    EXPECT_TRUE(screen.koofrPasswordRow().textField()->isFirstResponder());
    screen.koofrPasswordRow().setTextFieldText("pw");
    screen.textFieldShouldReturnForButton(screen.koofrPasswordRow(), "pw");
    EXPECT_EQ(stage.owner->announced, std::vector<std::string> { "koofrLogin" });
}

TEST(FMSettingsCloud, TheInvitationSetsTheHostApartAndTheAccountLinkIsUnderlined)
{
    SettingsStage stage("iphone-8");
    const auto config = stage.home.path() / "CloudService.plist";
    // The stream is a temporary, so it is flushed and closed at the end of this statement. The
    // file is therefore complete before the screen is opened. The adjacent string literals join
    // into one document.
    std::ofstream(config) << R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
                             R"(<key>host</key><string>cloud.example.org</string></dict></plist>)";
    // The variable has to name the file before the page is built, and it stays set until the end
    // of the test because the object lives that long.
    test::ScopedEnvironment named("QUILLON_CLOUD_CONFIG", config.c_str());
    auto& screen = stage.open();
    screen.koofrButtonAction();
    stage.settle();
    const auto& invitation = *screen.cloudInvitationLabel();
    const auto at = invitation.text().find("cloud.example.org");
    // Stop here if the host is missing, as the run's start is compared with this position.
    ASSERT_NE(at, std::string::npos) << invitation.text();
    ASSERT_EQ(invitation.textRuns().size(), 1u);
    const auto& run = invitation.textRuns().front();
    EXPECT_EQ(run.start, at);
    EXPECT_EQ(run.length, std::string("cloud.example.org").size());
    // Font and colour can each be absent from a run, so both are tested before they are
    // dereferenced.
    ASSERT_TRUE(run.font && run.color);
    EXPECT_EQ(run.font->pointSize(), 18);
    EXPECT_EQ(*run.color, kit::Color::white());
    EXPECT_EQ(invitation.font().pointSize(), 16) << "the rest stays in the label's own type";
    const auto& link = screen.koofrRegisterLink()->titleLabel();
    ASSERT_EQ(link.textRuns().size(), 1u);
    EXPECT_TRUE(link.textRuns().front().underline);
    // A run as long as the title means that the whole link is underlined, not just a part of it.
    EXPECT_EQ(link.textRuns().front().length, link.text().size());
    stage.keepScreenshot("settings-cloud-invitation.png");
    // Drawn alone on a clear ground, only the host is white: the rest of the text is grey.
    const kit::Image drawn = kit::Compositor::snapshot(*screen.cloudInvitationLabel(), 1);
    // Pixels are read as four bytes each, with alpha last. The limit of 200 on all four drops the
    // clear ground and the faint edges of letters: a pixel of 255, 255, 255 with alpha 128 is not
    // counted.
    const auto bytes = drawn.pixels();
    int white = 0;
    for (std::size_t at = 0; at + 3 < bytes.size(); at += 4)
        white += bytes[at + 3] > 200 && bytes[at] > 200 && bytes[at + 1] > 200 && bytes[at + 2] > 200;
    // A low bar on purpose: it asks that the host is visibly white without depending on the exact
    // shapes of the letters.
    EXPECT_GT(white, 20);
}

TEST(FMSettingsCloud, TheInvitationWrapsInsideTheWindow)
{
    struct Case {
        const char* device;
        bool signedIn;
        const char* screenshot;
    };
    const Case cases[] = {
        { "iphone-8", false, "settings-cloud-invitation-signed-out.png" },
        { "iphone-8", true, "settings-cloud-invitation-signed-in.png" },
        { "ipad", false, "settings-cloud-invitation-tablet.png" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.device) + (c.signedIn ? " signed in" : " signed out"));
        SettingsStage stage(c.device);
        // The owner's answer is set before the category is opened, because the page is arranged by
        // it at that moment.
        stage.owner->loggedIn = c.signedIn;
        auto& screen = stage.open();
        screen.koofrButtonAction();
        stage.settle();
        const auto& invitation = *screen.cloudInvitationLabel();
        // The superview's bounds are read just below, so a label that was not placed on a page
        // must end the test.
        ASSERT_TRUE(invitation.superview());
        const kit::Rect frame = invitation.frame();
        const double pageWidth = invitation.superview()->bounds().width();
        // As far inside the page on the right as on the left.
        EXPECT_NEAR(pageWidth - frame.maxX(), frame.minX(), 0.5);
        // Measures the text again at the label's own width with a height of 1000, far more than it
        // needs. The result is the height the wrapped text really takes, so a label that is too
        // short, and would cut off its last line, fails the height check.
        const kit::Size wrapped
            = FMSDCont::shared().sizeOfString(invitation.text(), invitation.font(), { frame.width(), 1000 });
        EXPECT_LE(wrapped.width, frame.width());
        EXPECT_LE(wrapped.height, frame.height());
        stage.keepScreenshot(c.screenshot);
    }
}

TEST(FMSettingsCloud, TheOwnersReportsShowTheProfileAndSignOutShowsTheRowsAtOnce)
{
    SettingsStage stage("iphone-8");
    auto& screen = stage.open();
    screen.koofrButtonAction();
    stage.settle();
    // The signed-out arrangement: the entry rows are shown and the profile is hidden.
    EXPECT_EQ(screen.koofrEmailRow().alpha(), 1);
    EXPECT_EQ(screen.koofrPicture()->alpha(), 0);

    // An empty report still counts as signed in. The rows go and the button changes its title, but
    // the address label stays hidden as there is nothing to put in it.
    screen.didLoginToKoofr({});
    stage.settle();
    EXPECT_EQ(screen.koofrSignInRow().label()->text(), "Sign Out");
    EXPECT_EQ(screen.koofrEmailRow().alpha(), 0);
    EXPECT_EQ(screen.koofrUserEmailLabel()->alpha(), 0);

    // A later report with details fills in the profile without another sign-in.
    screen.didLoginToKoofr({ { "userName", kit::Value("Ana Novak") }, { "userEmail", kit::Value("ana@example.org") } });
    stage.settle();
    EXPECT_EQ(screen.koofrUserNameLabel()->text(), "Ana Novak");
    EXPECT_EQ(screen.koofrUserEmailLabel()->text(), "ana@example.org");
    EXPECT_EQ(screen.koofrPicture()->alpha(), 1);
    EXPECT_EQ(screen.koofrSignInRow().frame().minY(), 25);
    // With a name above it, the address sits 52 points below the button. Without one it moves up
    // to 35, as the category test further down checks.
    EXPECT_EQ(screen.koofrUserEmailLabel()->frame().minY(), screen.koofrSignInRow().frame().maxY() + 52);
    stage.keepScreenshot("settings-cloud-signed-in.png");

    // The reports above went to the screen, so the owner's own answer is changed here before the
    // tap that signs out.
    stage.owner->loggedIn = true;
    stage.host->tap(screen.koofrSignInRow());
    EXPECT_EQ(stage.owner->announced, std::vector<std::string> { "koofrLogout" });
    // There is no settle() after the tap: the rows must be back immediately, without waiting for
    // an animation or for the owner to report.
    EXPECT_EQ(screen.koofrSignInRow().label()->text(), "Sign In");
    EXPECT_EQ(screen.koofrEmailRow().alpha(), 1);
    EXPECT_EQ(screen.koofrPicture()->alpha(), 0);
}

TEST(FMSettingsCloud, TheCategoryTapArrangesTheBlockAsTheOwnerAnswers)
{
    SettingsStage stage("ipad");
    stage.owner->loggedIn = true;
    // Only the address is given, which leaves out the name and so leads to the arrangement without
    // one.
    stage.owner->cloudUser = { { "userEmail", kit::Value("ana@example.org") } };
    auto& screen = stage.open();
    screen.koofrButtonAction();
    stage.settle();
    EXPECT_EQ(screen.koofrSignInRow().label()->text(), "Sign Out");
    EXPECT_EQ(screen.koofrUserEmailLabel()->text(), "ana@example.org");
    // Without a name the address takes the name's place, 40 points high.
    EXPECT_EQ(screen.koofrUserEmailLabel()->frame().minY(), screen.koofrSignInRow().frame().maxY() + 35);
    EXPECT_EQ(screen.koofrUserEmailLabel()->frame().height(), 40);
    EXPECT_EQ(screen.koofrEmailRow().alpha(), 0);
}

TEST(FMSettings, AKeyboardShortensOnlySecurityAndCloud)
{
    SettingsStage stage("iphone-8");
    auto& screen = stage.open();
    screen.securityButtonAction();
    screen.toggledSwitchForButton(screen.passwordLockRow(), true); // the password row takes the keyboard
    stage.settle();
    const double keyboard = kit::Keyboard::shared().frame().height();
    // With a height of 0 the shortened and the full page would be equal, and the checks below
    // would prove nothing.
    ASSERT_GT(keyboard, 0);
    const double pageHeight = screen.page(FMSettings::kSecurity)->bounds().height();
    // The screen keeps the height as a whole number, so the expected values are truncated in the
    // same way before they are subtracted.
    EXPECT_EQ(screen.keyboardHeightShown(), static_cast<int>(keyboard));
    EXPECT_EQ(screen.securityScroller()->frame().height(), pageHeight - static_cast<int>(keyboard));
    EXPECT_EQ(screen.koofrScroller()->frame().height(), pageHeight - static_cast<int>(keyboard));
    // These pages keep their full height while the keyboard is up.
    EXPECT_EQ(screen.page(FMSettings::kWifi)->frame().height(), pageHeight);
    EXPECT_EQ(screen.page(FMSettings::kQuillon)->frame().height(), pageHeight);
    // Giving up the focus hides the keyboard, and both scrollers must get back exactly what they
    // lost.
    screen.passwordRow().resignResponder();
    stage.settle();
    EXPECT_EQ(screen.keyboardHeightShown(), 0);
    EXPECT_EQ(screen.securityScroller()->frame().height(), pageHeight);
    EXPECT_EQ(screen.koofrScroller()->frame().height(), pageHeight);
}

TEST(FMSettings, EmptyPasswordWithTheLockOnShowsRedRequiredAndStoresNothing)
{
    SettingsStage stage("iphone-8");
    auto& screen = stage.open();
    screen.securityButtonAction();
    screen.toggledSwitchForButton(screen.passwordLockRow(), true);
    // The handler above is called directly and not by a tap, so the row's own state is set
    // separately to agree with it.
    screen.passwordLockRow().setSelected(true);
    // Return in the confirmation row with no text asks for the password to be stored. Both rows
    // are still empty, so both get the red placeholder.
    screen.textFieldShouldReturnForButton(screen.confirmPasswordRow(), "");
    for (auto* row : { &screen.passwordRow(), &screen.confirmPasswordRow() }) {
        EXPECT_EQ(row->textField()->placeholder(), "Required");
        EXPECT_EQ(row->textField()->placeholderColor(), kit::Color::rgb255(255, 0, 0));
    }
    EXPECT_TRUE(defaults()->boolForKey("usePasswordLock"));
    // Accepts a missing value as well as an empty one: the point is that no password was stored.
    // The lock itself stays switched on.
    EXPECT_EQ(defaults()->stringForKey("appPassword").value_or(""), "");
    EXPECT_TRUE(screen.passwordRow().textField()->isFirstResponder());
}

TEST(FMSettings, SaveWithTheLockOffClearsThePassword)
{
    struct Case {
        const char* profile;
    };
    const Case cases[] = { { "iphone-8" }, { "ipad" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        SettingsStage stage(c.profile);
        auto& screen = stage.open();
        screen.securityButtonAction();
        stage.settle();
        const auto& save = screen.securitySaveButton();
        // The tablet has a save button that follows the lock switch, while the phone has none. The
        // save action is called directly below, so it runs on both.
        if (std::string(c.profile) == "ipad") {
            ASSERT_TRUE(save);
            EXPECT_FALSE(save->enabled());
            EXPECT_EQ(save->alpha(), 0.3);
            EXPECT_GT(save->frame().minX(), screen.passwordLockRow().frame().midX());
            screen.toggledSwitchForButton(screen.passwordLockRow(), true);
            EXPECT_TRUE(save->enabled());
            // Switched back off, because the save below must find the lock off in order to clear
            // the password.
            screen.toggledSwitchForButton(screen.passwordLockRow(), false);
        } else {
            EXPECT_FALSE(save);
        }
        // Drops the hits recorded while opening the page and toggling, so the list compared next
        // holds just those of the save.
        kit::analytics().clearRecordedHits();
        screen.settingsSaveButtonAction();
        EXPECT_EQ(SettingsStage::events(),
            (std::vector<std::string> { "fileManager/password/set", "fileManager/password/cleared" }));
        // The fallback "x" tells a stored empty string from a missing value: clearing must write
        // "", and a key that is absent would fail here.
        EXPECT_EQ(defaults()->stringForKey("appPassword").value_or("x"), "");
    }
}

TEST(FMSettings, ACategoryTappedWhileBackScrollsKeepsItsPageInView)
{
    // With 0 the category is tapped before any time has passed since the scroll back began, and
    // with 0.05 a little way into it.
    const double delays[] = { 0, 0.05 };
    for (const double delay : delays) {
        SCOPED_TRACE(delay);
        SettingsStage stage("iphone-8");
        auto& screen = stage.open();
        screen.wifiButtonAction();
        stage.settle();
        // Not settled on purpose, so that the next category tap meets a scroll still under way. If
        // the old scroll were to finish afterwards, the offset would end at 0, not at 375.
        screen.scrollToMainSettings();
        stage.host->advance(delay);
        screen.generalButtonAction();
        stage.settle();
        EXPECT_EQ(screen.container()->contentOffset().x, 375);
        EXPECT_EQ(screen.shownPage(), FMSettings::kGeneral);
    }
}

TEST(FMSettings, HelpAndAboutSecondPagesAreLeftByBackThenTheColumn)
{
    // Member pointers let the same steps run on both categories, which each have an inner pager
    // with a second page.
    struct Case {
        void (FMSettings::*category)();
        void (FMSettings::*secondPage)();
        kit::ScrollView& (FMSettings::*pages)() const;
    };
    const Case cases[] = {
        { &FMSettings::helpSupportButtonAction, &FMSettings::helpButtonAction, &FMSettings::helpPages },
        { &FMSettings::aboutButtonAction, &FMSettings::termsOfServiceButtonAction, &FMSettings::aboutPages },
    };
    for (const auto& c : cases) {
        SettingsStage stage("iphone-8");
        auto& screen = stage.open();
        screen.setMakerSite({ "127.0.0.1:9", {} }); // nothing listens: the page stays empty
        (screen.*c.category)();
        stage.settle();
        (screen.*c.secondPage)();
        stage.settle();
        auto& pages = (screen.*c.pages)();
        EXPECT_EQ(pages.contentOffset().x, 375);
        // Emptied so that a request made by the step back would be seen.
        stage.owner->requests.clear();
        // The first step back moves only the inner pager, from 375 to 0. The outer container stays
        // at 375, one page width, so the category is still in view.
        screen.scrollToMainSettings();
        stage.settle();
        EXPECT_EQ(pages.contentOffset().x, 0);
        EXPECT_EQ(screen.container()->contentOffset().x, 375);
        EXPECT_TRUE(stage.owner->requests.empty());
        // The category again starts on the first page.
        (screen.*c.secondPage)();
        stage.settle();
        (screen.*c.category)();
        // Checked without settle(): choosing the category resets the inner pager at once.
        EXPECT_EQ(pages.contentOffset().x, 0);
        // From the first inner page, back leaves the category, and the container returns to the
        // column at 0.
        screen.scrollToMainSettings();
        stage.settle();
        EXPECT_EQ(screen.container()->contentOffset().x, 0);
    }
}

TEST(FMSettings, ATurnedPhoneKeepsItsSecondPageInView)
{
    SettingsStage stage("iphone-8");
    auto& screen = stage.open();
    screen.setMakerSite({ "127.0.0.1:9", {} });
    screen.aboutButtonAction();
    screen.privacyPolicyButtonAction();
    stage.settle();
    // Turning the phone swaps 375 by 667 for 667 by 375, and layout is run directly so that the
    // checks need not wait. Offsets count in page widths: the second page moves from 375 to 667 in
    // both scrollers. An offset left at 375 would show parts of two pages.
    screen.setFrame(kit::Rect::make(0, 0, 667, 375));
    screen.layoutSubviews();
    EXPECT_EQ(screen.container()->contentOffset().x, 667);
    EXPECT_EQ(screen.aboutPages().contentOffset().x, 667);
    EXPECT_EQ(screen.privacyPolicyPage()->frame(), kit::Rect::make(667, 0, 667, 375));
}
