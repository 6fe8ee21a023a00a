/*
 * Drives the settings screen through its public actions and checks what it shows, stores in the
 * user defaults and tells its owner. Each test makes a SettingsStage, changes defaults, device or
 * owner where the case needs it, and only then calls open(), because the pages take their first
 * values while being built. Actions that scroll are followed by settle(), which moves the manual
 * clock on so that offsets, taps and screenshots see the final layout. The last test samples
 * pixels to prove that each page's rows are really drawn.
 */
#include "app/filemanager/lock/PasswordDigest.h"
#include "app/filemanager/settings/FMSettings.h"
#include "app/foundation/FMSDCont.h"
#include "app/foundation/InterfaceAddresses.h"
#include "kit/devices/Biometrics.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/host/TestHost.h"
#include "kit/ui/Device.h"
#include "kit/ui/Keyboard.h"
#include "tests/app/filemanager/settings/SettingsStage.h"
#include "tests/kit/ui/Pixels.h"
#include "tests/support/Artefacts.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using test::SettingsStage;

using test::defaults;

// The check marks of Low, Medium and High.
std::vector<double> checks(const FMSettings& screen)
{
    // The mark is read from the icon's alpha, 1 for the chosen row and 0 for the others, so a
    // stored quality of 2 gives { 0, 0, 1 }.
    std::vector<double> shown;
    for (int quality = 0; quality < 3; ++quality)
        shown.push_back(screen.exportQualityRow(quality).icon()->alpha());
    return shown;
}

} // namespace

TEST(FMSettings, FirstOpeningShowsTheFirstStartValues)
{
    SettingsStage stage("iphone-8");
    auto& screen = stage.open();
    EXPECT_FALSE(screen.pathExtensionRow().switchButton()->isOn());
    EXPECT_FALSE(screen.parentModeRow().switchButton()->isOn());
    EXPECT_TRUE(screen.wifiDriveRow().switchButton()->isOn());
    // The stage writes neither this lock's key nor the Leica one, so these two switches show how
    // an absent key reads.
    EXPECT_FALSE(screen.passwordLockRow().switchButton()->isOn());
    EXPECT_FALSE(screen.leicaDistoRow().switchButton()->isOn());
    EXPECT_EQ(checks(screen), (std::vector<double> { 0, 0, 1 }));
    // rfind with position 0 matches only at the start, so this is a prefix test. The escaped
    // literal stands for two backslashes, and the device name after them is free to vary.
    EXPECT_EQ(screen.deviceNameRow().label()->text().rfind("Name: \\\\", 0), 0u)
        << screen.deviceNameRow().label()->text();
}

TEST(FMSettings, AbsentExportQualityShowsLow)
{
    // Passing false skips the first-start values, which leaves ql_export_quality absent instead of
    // 2.
    SettingsStage stage("iphone-8", false);
    auto& screen = stage.open();
    EXPECT_EQ(checks(screen), (std::vector<double> { 1, 0, 0 }));
}

TEST(FMSettings, TheColumnShowsFourGroups)
{
    struct Case {
        bool whatsNew;
        std::vector<int> positions; // the category rows' group positions in column order
    };
    const int F = FMSettingsButton::kPositionFirst, L = FMSettingsButton::kPositionLast,
              S = FMSettingsButton::kPositionSingle, M = FMSettingsButton::kPositionMiddle;
    // A group of several rows reads F, then M for each inner row, then L, and a group of one reads
    // S. The first case is thus groups of 1, 3, 1 and 2 rows; the What's New row makes the last
    // group F, M, L.
    const Case cases[] = {
        { false, { S, F, M, L, S, F, L } },
        { true, { S, F, M, L, S, F, M, L } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.whatsNew);
        SettingsStage stage("iphone-8");
        // The pages have to be in place before open(), which creates the screen and with it the
        // column.
        if (c.whatsNew)
            stage.owner->whatsNewPages = kit::Value::Array { kit::Value::Dictionary { { "title", "One" } } };
        auto& screen = stage.open();
        std::vector<int> positions;
        double lastBottom = 0;
        for (const auto& entry : screen.groupOrder()) {
            // The column's order also holds entries that are not buttons; the cast yields null for
            // those and they are skipped. After the loop lastBottom is the lower edge of the last
            // button.
            if (auto row = std::dynamic_pointer_cast<FMSettingsButton>(entry)) {
                positions.push_back(row->position());
                lastBottom = row->frame().maxY();
            }
        }
        EXPECT_EQ(positions, c.positions);
        EXPECT_EQ(screen.whatsNewCategory() != nullptr, c.whatsNew);
        const double contentEnd = screen.categories()->contentSize().height;
        // The version line starts 50 above the end of the scrolled content and at least 50 below
        // the last row. With a content height of 700 it starts at 650, and the last row may reach
        // down to 600 at most.
        EXPECT_EQ(screen.version()->frame().minY(), contentEnd - 50);
        EXPECT_GE(screen.version()->frame().minY(), lastBottom + 50);
    }
}

TEST(FMSettings, PhoneNavigationAsksForTheToolbarButtons)
{
    struct Step {
        const char* name;
        void (*act)(FMSettings&);
        double offset;
        int shownPage;
        std::vector<std::string> requests;
    };
    // The steps run on one screen, each starting where the one before ended, so their order
    // matters. Back climbs one level at a time: from the template editor the container stays at
    // 375 and the owner is asked for nothing, and only the next back returns to 0. shownPage()
    // keeps the last page after going back.
    const Step steps[] = {
        { "WiFi", [](FMSettings& s) { s.wifiButtonAction(); }, 375, FMSettings::kWifi, { "back" } },
        { "back", [](FMSettings& s) { s.scrollToMainSettings(); }, 0, FMSettings::kWifi, { "no back", "no save" } },
        { "Security", [](FMSettings& s) { s.securityButtonAction(); }, 375, FMSettings::kSecurity, { "save", "back" } },
        { "General", [](FMSettings& s) { s.generalButtonAction(); }, 375, FMSettings::kGeneral, { "back" } },
        { "template", [](FMSettings& s) { s.nameTemplateButtonAction(); }, 375, FMSettings::kGeneral, {} },
        { "back from the template", [](FMSettings& s) { s.scrollToMainSettings(); }, 375, FMSettings::kGeneral, {} },
        { "back from General", [](FMSettings& s) { s.scrollToMainSettings(); }, 0, FMSettings::kGeneral,
            { "no back", "no save" } },
    };
    SettingsStage stage("iphone-8");
    auto& screen = stage.open();
    // On a phone no page counts as shown until a category is chosen.
    EXPECT_EQ(screen.shownPage(), -1);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Without this the comparison would also see the requests of opening and of earlier steps.
        stage.owner->requests.clear();
        step.act(screen);
        stage.settle();
        EXPECT_EQ(screen.container()->contentOffset().x, step.offset);
        EXPECT_EQ(screen.shownPage(), step.shownPage);
        EXPECT_EQ(stage.owner->requests, step.requests);
    }
    // The template editor is a second level inside General with an offset of its own; this shows
    // that the first of the two backs rewound it.
    EXPECT_EQ(screen.generalPages().contentOffset().x, 0);
}

TEST(FMSettings, TabletKeepsAPageOpenAndMovesTheHighlight)
{
    SettingsStage stage("ipad");
    auto& screen = stage.open();
    // On a tablet the column and a page are visible together, so General is already open before
    // anything is tapped.
    EXPECT_EQ(screen.shownPage(), FMSettings::kGeneral);
    EXPECT_TRUE(screen.categoryButton(FMSettings::kGeneral).active());
    screen.securityButtonAction();
    EXPECT_EQ(screen.shownPage(), FMSettings::kSecurity);
    EXPECT_FALSE(screen.categoryButton(FMSettings::kGeneral).active());
    EXPECT_TRUE(screen.categoryButton(FMSettings::kSecurity).active());
    // open() does not clear requests, so this covers the opening as well as the change of page:
    // neither asks for a toolbar button.
    EXPECT_TRUE(stage.owner->requests.empty());
    // The page begins where the column, 320 wide, ends.
    EXPECT_EQ(screen.page(FMSettings::kSecurity)->frame().minX(), 320);
}

TEST(FMSettings, SwitchesStoreTheirKeyAndAnnounceIt)
{
    struct Case {
        const char* key;
        // A pointer to the accessor lets one loop reach a different row in each case; it is called
        // on the screen below.
        FMSettingsButton& (FMSettings::*row)() const;
    };
    const Case cases[] = {
        { "showPathExtensions", &FMSettings::pathExtensionRow },
        { "parentMode", &FMSettings::parentModeRow },
        { "wifiDriveEnabled", &FMSettings::wifiDriveRow },
        { "searchForLeicaDisto", &FMSettings::leicaDistoRow },
    };
    SettingsStage stage("iphone-8");
    auto& screen = stage.open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // The starting values differ, wifiDriveEnabled being true and the others false or absent.
        // Flipping whatever is stored makes sure that each case is a real change.
        const bool before = defaults()->boolForKey(c.key);
        stage.owner->announced.clear();
        auto& row = (screen.*c.row)();
        screen.toggledSwitchForButton(row, !before);
        EXPECT_EQ(defaults()->boolForKey(c.key), !before);
        EXPECT_EQ(stage.owner->announced, std::vector<std::string> { c.key });
    }
}

TEST(FMSettings, ExportQualityChecksOneRowAndStoresItsNumber)
{
    SettingsStage stage("iphone-8");
    auto& screen = stage.open();
    stage.host->tap(screen.exportQualityRow(1)); // the page is hidden: a tap goes nowhere
    EXPECT_EQ(defaults()->integerForKey("ql_export_quality"), 2);
    // The page must be open and the scroll finished before the same tap can land on the row.
    screen.quillonButtonAction();
    stage.settle();
    stage.owner->announced.clear();
    stage.host->tap(screen.exportQualityRow(1));
    EXPECT_EQ(defaults()->integerForKey("ql_export_quality"), 1);
    // The name announced to the owner is not the key in the defaults, which is ql_export_quality.
    EXPECT_EQ(stage.owner->announced, std::vector<std::string> { "quillon_exportQuality" });
    EXPECT_EQ(checks(screen), (std::vector<double> { 0, 1, 0 }));
}

TEST(FMSettings, PasswordLockTransitions)
{
    SettingsStage stage("iphone-8");
    auto& screen = stage.open();
    screen.securityButtonAction();
    stage.settle();
    // With the lock off the password row cannot be used; turning the lock on enables it.
    EXPECT_FALSE(screen.passwordRow().enabled());

    // On without a password, then left by back: the lock goes off again.
    screen.toggledSwitchForButton(screen.passwordLockRow(), true);
    EXPECT_TRUE(defaults()->boolForKey("usePasswordLock"));
    EXPECT_TRUE(screen.passwordRow().enabled());
    screen.scrollToMainSettings();
    EXPECT_FALSE(defaults()->boolForKey("usePasswordLock"));
    EXPECT_FALSE(screen.passwordLockRow().switchButton()->isOn());

    // A mismatch stores nothing and empties both rows; a match stores a salted digest.
    screen.securityButtonAction();
    screen.toggledSwitchForButton(screen.passwordLockRow(), true);
    screen.passwordLockRow().setSelected(true);
    screen.passwordRow().setTextFieldText("1234");
    // The confirming row's text comes in as the argument, while the first entry is read from the
    // password row, so 1234 is set there before 1235 is returned here.
    screen.textFieldShouldReturnForButton(screen.confirmPasswordRow(), "1235");
    // value_or treats an absent key and an empty string alike, since either means that no password
    // is set.
    EXPECT_EQ(defaults()->stringForKey("appPassword").value_or(""), "");
    EXPECT_EQ(screen.passwordRow().getTextFieldText(), "");
    // This text is also the marker shown in place of a stored password. Typed while nothing is
    // stored, it has to count as an ordinary password.
    screen.passwordRow().setTextFieldText("!!!###");
    screen.textFieldShouldReturnForButton(screen.confirmPasswordRow(), "!!!###");
    const auto stored = defaults()->stringForKey("appPassword").value_or("");
    EXPECT_TRUE(PasswordDigest::matches(stored, "!!!###"));
    EXPECT_FALSE(PasswordDigest::isLegacy(stored));

    // Opened again: the marker shows, and Return on it keeps the stored value.
    screen.securityButtonAction();
    // The row shows the marker whatever the password is, because only a digest is kept and the
    // text cannot be read back from it.
    EXPECT_EQ(screen.passwordRow().getTextFieldText(), "!!!###");
    screen.textFieldShouldReturnForButton(screen.confirmPasswordRow(), "!!!###");
    // Comparing the whole stored string is stricter than matches(): a digest made anew with
    // another salt would still match the password but differ here.
    EXPECT_EQ(defaults()->stringForKey("appPassword").value_or(""), stored);
    EXPECT_TRUE(defaults()->boolForKey("usePasswordLock"));
}

TEST(FMSettings, LeavingSecurityWithoutAPasswordTurnsTheLockOff)
{
    struct Case {
        const char* road;
        void (*leave)(FMSettings&);
    };
    // Neither road passes through back, which the transitions test covers, so each must do the
    // same clearing up by itself.
    const Case cases[] = {
        { "another category", [](FMSettings& s) { s.wifiButtonAction(); } },
        { "closing", [](FMSettings& s) { s.prepareToClose(); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.road);
        SettingsStage stage("ipad");
        auto& screen = stage.open();
        screen.securityButtonAction();
        screen.toggledSwitchForButton(screen.passwordLockRow(), true);
        screen.passwordLockRow().setSelected(true);
        // Text counts as a password only after Return on the confirming row. This stays
        // uncommitted, so leaving must empty the row, store nothing and turn the lock off.
        screen.passwordRow().setTextFieldText("typed, never committed");
        c.leave(screen);
        EXPECT_FALSE(defaults()->boolForKey("usePasswordLock"));
        EXPECT_FALSE(screen.passwordLockRow().switchButton()->isOn());
        EXPECT_EQ(screen.passwordRow().getTextFieldText(), "");
        EXPECT_EQ(defaults()->stringForKey("appPassword").value_or(""), "");
    }
}

TEST(FMSettings, BiometricRowFollowsTheDevice)
{
    struct Case {
        kit::BiometryType type;
        bool enabled;
        bool storedYes;
    };
    const Case cases[] = { { kit::BiometryType::none, false, false }, { kit::BiometryType::face, true, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        SettingsStage stage("iphone-x");
        // Both the lock and the biometry type are set between the constructor, which sets the type
        // to none, and open(), which builds the row from them.
        defaults()->setBool("usePasswordLock", true);
        kit::biometrics().setBiometryType(c.type);
        auto& screen = stage.open();
        EXPECT_EQ(screen.touchIdRow().enabled(), c.enabled);
        // Opening the page with the lock on stores useTouchID by itself when the device has
        // biometrics, and writes no key when it has none. Only the key's presence is checked.
        EXPECT_EQ(defaults()->hasKey("useTouchID"), c.storedYes);
        // A device without biometrics falls back to the Touch ID wording on its disabled row.
        EXPECT_EQ(screen.touchIdRow().label()->text(), c.storedYes ? "Use Face ID" : "Use Touch ID");
    }
}

TEST(FMSettings, SecurityOffersTheUnlockTheDeviceProfileHas)
{
    struct Case {
        const char* profile;
        const char* label;
        const char* artefact;
    };
    const Case cases[]
        = { { "iphone-x", "Use Face ID", "settings-security-face-id.png" }, { "iphone-8", "Use Touch ID", nullptr } };
    test::ScopedEnvironment kind("QUILLON_BIOMETRICS", nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        SettingsStage stage(c.profile);
        // Drops the type none that the stage's constructor forced, so that the device profile
        // decides which unlock is offered.
        kit::biometrics().reset();
        defaults()->setBool("usePasswordLock", true);
        auto& screen = stage.open();
        screen.securityButtonAction();
        stage.settle();
        EXPECT_TRUE(screen.touchIdRow().enabled());
        EXPECT_EQ(screen.touchIdRow().label()->text(), c.label);
        // Only a case that names an artefact keeps a picture, and a screenshot that fails is
        // passed over here without failing the test.
        if (c.artefact)
            if (auto png = stage.host->screenshot())
                test::keepArtefact(*png, c.artefact);
    }
    // Each stage's destructor resets the biometrics to the profile's own, so none is put back once
    // the loop is over.
    kit::biometrics().setBiometryType(kit::BiometryType::none);
}

TEST(FMSettings, WifiPageShowsTheAddressComputersReachTheDeviceBy)
{
    struct Case {
        const char* name;
        std::vector<InterfaceAddress> listed;
        const char* shown;
        const char* artefact;
    };
    // The loopback address is never shown. The wireless interface wins over the wired one even
    // when listed after it, and with loopback alone the label ends after its prefix.
    const Case cases[] = {
        { "a wired machine", { { "lo", "127.0.0.1", "255.0.0.0" }, { "eth0", "192.0.2.2", "255.255.255.0" } },
            "IP: 192.0.2.2", "settings-wifi-drive-wired-address.png" },
        { "Wi-Fi beside the wire",
            { { "eth0", "192.0.2.2", "255.255.255.0" }, { "wlp2s0", "10.0.0.7", "255.255.255.0" } }, "IP: 10.0.0.7",
            nullptr },
        { "no network", { { "lo", "127.0.0.1", "255.0.0.0" } }, "IP: ", nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The source is set before the stage so that the page sees it however early it looks. The
        // lambda refers to this loop's case, so it must be replaced before the case goes away.
        InterfaceAddresses::setListSource([&] { return std::optional(c.listed); });
        SettingsStage stage("iphone-8");
        auto& screen = stage.open();
        screen.wifiButtonAction();
        stage.settle();
        EXPECT_EQ(screen.deviceIpRow().label()->text(), c.shown);
        if (c.artefact)
            stage.keepScreenshot(c.artefact);
    }
    // Takes the last case's lambda out, as it would otherwise refer to a list that no longer
    // exists.
    InterfaceAddresses::setListSource({});
}

TEST(FMSettings, TemplateIsStoredOnClosingOnlyWhenEdited)
{
    SettingsStage stage("iphone-8");
    auto& screen = stage.open();
    // Closing without having visited the editor leaves the key absent. The screen remains usable
    // afterwards, so the same one serves for the second half.
    screen.prepareToClose();
    EXPECT_FALSE(defaults()->hasKey("fileNameTemplate"));
    screen.generalButtonAction();
    screen.nameTemplateButtonAction();
    stage.settle();
    // Opening the editor writes nothing yet; the template reaches the defaults only with the next
    // prepareToClose().
    EXPECT_FALSE(defaults()->hasKey("fileNameTemplate"));
    screen.prepareToClose();
    EXPECT_TRUE(defaults()->hasKey("fileNameTemplate"));
}

TEST(FMSettings, BackFromTheTemplateEditorTakesTheKeyboardAndTheTagBarAway)
{
    SettingsStage stage("iphone-8");
    // The stored template has to be there before open(). It ends in a text piece, which is the one
    // that takes the keyboard when the editor appears.
    defaults()->setObject(
        "fileNameTemplate", kit::Value(kit::Value::Array { kit::Value(""), kit::Value(40), kit::Value("") }));
    auto& screen = stage.open();
    screen.generalButtonAction();
    screen.nameTemplateButtonAction();
    stage.settle();
    auto& tagBar = screen.templateView().keyboardToolbar();
    // Both are asserted before going back, since otherwise the checks for their absence would pass
    // without having tested anything.
    ASSERT_TRUE(kit::Keyboard::shared().isVisible()) << "the last piece takes the keyboard";
    ASSERT_NE(tagBar.window(), nullptr);

    screen.scrollToMainSettings();
    stage.settle();
    EXPECT_EQ(screen.generalPages().contentOffset().x, 0);
    EXPECT_FALSE(kit::Keyboard::shared().isVisible());
    // The bar itself still exists, as the reference is used here; having no window means that it
    // is no longer on display.
    EXPECT_EQ(tagBar.window(), nullptr);
    stage.keepScreenshot("settings-general-after-back-from-template.png");
}

TEST(FMSettings, EveryPageOnPhoneAndTablet)
{
    struct Case {
        const char* profile;
        int theme;
    };
    const Case cases[] = { { "iphone-8", 0 }, { "iphone-8", 3 }, { "ipad", 0 }, { "ipad", 3 } };
    struct Page {
        int number;
        FMSettingsButton& (FMSettings::*row)() const; // a row with the background above it
    };
    // Pairs each page with a row to sample. The row must have bare background just above it, or
    // the two pixels compared below could be the same colour.
    const Page pages[] = { { FMSettings::kGeneral, &FMSettings::pathExtensionRow },
        { FMSettings::kWifi, &FMSettings::wifiDriveRow }, { FMSettings::kSecurity, &FMSettings::passwordLockRow },
        { FMSettings::kQuillon, &FMSettings::leicaDistoRow }, { FMSettings::kCloud, &FMSettings::koofrEmailRow },
        { FMSettings::kHelp, &FMSettings::sendFeedbackRow }, { FMSettings::kAbout, &FMSettings::privacyPolicyRow } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        SettingsStage stage(c.profile);
        // The theme comes after the stage, whose constructor resets the process values, and before
        // open(), so that the screen is built in it.
        FMSDCont::shared().setGUITheme(c.theme);
        auto& screen = stage.open();
        stage.settle();
        const std::string prefix = std::string("settings-") + c.profile + "-theme" + std::to_string(c.theme);
        stage.keepScreenshot(prefix + "-column.png");
        for (const auto& [number, rowOf] : pages) {
            screen.scrollToGroupSection(number);
            stage.settle();
            auto png = stage.host->screenshot();
            ASSERT_TRUE(png);
            test::keepArtefact(*png, (prefix + "-page" + std::to_string(number) + ".png").c_str());
            auto image = kit::Image::decode(*png);
            ASSERT_TRUE(image);
            // The row is drawn over the background where the page lays it out.
            const auto& row = (screen.*rowOf)();
            const double scale = kit::Device::scale();
            // Frames are in points and the image in pixels, hence the scale. On a page starting at
            // 320, a row whose right edge is at 400 is sampled at x = 600, which is pixel 1200 at
            // a scale of 2.
            const double x = screen.page(number)->frame().minX() + row.frame().maxX() - 120;
            const auto onRow
                = test::pixelAt(*image, static_cast<int>(x * scale), static_cast<int>(row.frame().midY() * scale));
            // The second sample lies 6 points above the row's top edge in the same column, so only
            // the row can make the difference.
            const auto above = test::pixelAt(
                *image, static_cast<int>(x * scale), static_cast<int>((row.frame().minY() - 6) * scale));
            // The differences of red and green are added and blue is left out. Red 250 against 242
            // and green 250 against 249 give 9, which just passes; equal colours give 0, as when
            // the row was not drawn.
            EXPECT_GT(std::abs(onRow.red - above.red) + std::abs(onRow.green - above.green), 8) << number;
        }
    }
}
