/*
 * Drives the settings panel on a real screen: a pull on the folder list brings it up, its switches
 * are tapped, and the effects are read from the file server, the tiles and the user defaults. The
 * fixture leaves sharing on and parent mode off, so a test can watch the server go and come back.
 * Panel movements run on the host's clock, which is why a pull, a tap or a close is followed by an
 * advance before the next check.
 */
#include "app/filemanager/screen/FMToolbar.h"
#include "app/sharing/FileServer.h"
#include "app/sharing/connections/SharingSettings.h"
#include "kit/foundation/UserDefaults.h"
#include "tests/app/filemanager/screen/ScreenTestSupport.h"
#include "tests/support/Artefacts.h"

#include <gtest/gtest.h>

namespace {

class SettingsPull : public BrowsingTest {
protected:
    void SetUp() override
    {
        // These settings are shared by the whole process and have to stand before the server
        // starts further down. Port 0 lets the system pick a free port, and the loopback address
        // keeps the server off the network.
        SharingSettings settings;
        settings.smbPort = 0;
        settings.netbiosNamePort = 0;
        settings.netbiosDatagramPort = 0;
        settings.bindAddress = "127.0.0.1";
        SharingSettings::setCurrent(settings);
        openLibrary("iphone-x", 2);
        kit::UserDefaults::standard()->setBool("wifiDriveEnabled", true);
        kit::UserDefaults::standard()->setBool("parentMode", false);
        screen->settingChanged("wifiDriveEnabled");
        ASSERT_NE(screen->fileServer(), nullptr);
    }
    void TearDown() override
    {
        // The screen goes first, while the settings its server was started with still stand; then
        // the defaults return for the next test.
        ScreenTest::TearDown();
        SharingSettings::setCurrent(SharingSettings());
    }

    // The reference holds until the panel is closed. After that settings() is null, so a test that
    // closes the panel has to pull again.
    FMSettings& pull()
    {
        screen->searchItems(screen->foldersView());
        host->advance(0.5);
        return *screen->settings();
    }
    void flip(FMSettingsButton& row)
    {
        host->tap(*row.switchButton());
        host->advance(0.3);
    }
};

} // namespace

TEST_F(SettingsPull, SlidesUpBelowTheToolbarAndCloses)
{
    openFolderByKey(4);
    auto& settings = pull();
    EXPECT_EQ(settings.frame().minY(), screen->toolbar().frame().maxY());
    EXPECT_EQ(screen->toolbar().state(), FMToolbar::kSettings);
    auto png = host->screenshot();
    ASSERT_TRUE(png);
    test::keepArtefact(*png, "settings-pulled.png");

    screen->onToolbarCloseSettings(screen->toolbar().closeSettingsButtonView());
    host->advance(0.5);
    EXPECT_EQ(screen->settings(), nullptr);
    EXPECT_EQ(screen->toolbar().state(), FMToolbar::kNormal);
    EXPECT_DOUBLE_EQ(screen->animatedArrow().alpha(), 1);
}

TEST_F(SettingsPull, SwitchesReachSharingAndTheTiles)
{
    auto& settings = pull();
    settings.wifiButtonAction();
    host->advance(0.5);
    flip(settings.wifiDriveRow());
    EXPECT_EQ(screen->fileServer(), nullptr);
    flip(settings.wifiDriveRow());
    EXPECT_NE(screen->fileServer(), nullptr);

    settings.scrollToMainSettings();
    host->advance(0.5);
    settings.generalButtonAction();
    host->advance(0.5);
    // Parent mode outranks the sharing switch: that one was just turned back on, and the server
    // still goes.
    flip(settings.parentModeRow());
    EXPECT_EQ(screen->fileServer(), nullptr);
    flip(settings.pathExtensionRow());
    // An empty pane would let the loop below pass without looking at a single title.
    ASSERT_FALSE(screen->filesView().items().empty());
    for (const auto& tile : screen->filesView().items()) {
        if (!std::dynamic_pointer_cast<FMFileView>(tile))
            continue;
        const auto title = tile->titleView().text();
        EXPECT_TRUE(title.ends_with(".qlf")) << title;
    }
}

TEST_F(SettingsPull, ParentModeOpensUnderTheChallengeAndPassingItServesAgain)
{
    auto& first = pull();
    first.generalButtonAction();
    host->advance(0.5);
    flip(first.parentModeRow());
    ASSERT_EQ(screen->fileServer(), nullptr);
    screen->onToolbarCloseSettings(screen->toolbar().closeSettingsButtonView());
    host->advance(0.5);

    // Seeded before the pull that brings up the cover, so that the challenge repeats from run to
    // run.
    FMSettings::seedChallengeForTesting(7);
    auto& settings = pull();
    ASSERT_TRUE(settings.parentModeCover());
    auto png = host->screenshot();
    ASSERT_TRUE(png);
    test::keepArtefact(*png, "settings-parent-mode-challenge.png");
    for (int answer = 0; answer < 2; ++answer) {
        const kit::Point from { 150, 400 };
        const double distance = 150;
        // Read afresh for both answers, as the second may ask for another direction. From (150,
        // 400) a swipe to the right ends at (300, 400) and one upwards at (150, 250), since y
        // grows downwards.
        const unsigned direction = settings.challengeDirection();
        const kit::Point to { from.x
                + (direction == kit::kSwipeDirectionRight       ? distance
                        : direction == kit::kSwipeDirectionLeft ? -distance
                                                                : 0),
            from.y
                + (direction == kit::kSwipeDirectionDown      ? distance
                        : direction == kit::kSwipeDirectionUp ? -distance
                                                              : 0) };
        host->swipe(from, to, settings.challengeFingers());
        host->runPostedWork();
    }
    host->advance(0.5);
    EXPECT_FALSE(settings.parentModeCover());
    EXPECT_FALSE(kit::UserDefaults::standard()->boolForKey("parentMode"));
    EXPECT_NE(screen->fileServer(), nullptr);
}
