// The settings screen through the whole application: parent mode puts it under the challenge, and
// Help shows the bundled help document.
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/filemanager/settings/FMSettings.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "tests/app/shell/LaunchedApplication.h"
#include "tests/support/Artefacts.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

namespace {

// Screen y grows downwards, so a swipe up subtracts from it. A direction that is not right, left
// or up takes the default branch and ends below its start. From { 150, 400 } a left swipe ends at
// { 0, 400 } and an upward one at { 150, 250 }.
kit::Point swipeEnd(kit::Point from, unsigned direction)
{
    constexpr double distance = 150;
    switch (direction) {
    case kit::kSwipeDirectionRight:
        return { from.x + distance, from.y };
    case kit::kSwipeDirectionLeft:
        return { from.x - distance, from.y };
    case kit::kSwipeDirectionUp:
        return { from.x, from.y - distance };
    default:
        return { from.x, from.y + distance };
    }
}

} // namespace

TEST(SettingsRoad, ParentModeOpensUnderTheChallengeAndHelpShowsTheDocument)
{
    test::LaunchedApplication app("iphone-8");
    app.launch();
    app.host().advance(1);
    auto screen = app.fileManager();
    ASSERT_TRUE(screen);
    // Set before the settings open, because the cover is expected as soon as they are shown.
    kit::UserDefaults::standard()->setBool("parentMode", true);
    FMSettings::seedChallengeForTesting(3);

    screen->searchItems(screen->foldersView());
    app.host().advance(0.5);
    auto settings = screen->settings();
    ASSERT_TRUE(settings);
    ASSERT_TRUE(settings->parentModeCover());
    auto png = app.host().screenshot();
    ASSERT_TRUE(png);
    test::keepArtefact(*png, "road-settings-parent-mode.png");

    // Two right answers in a row lift the cover. Direction and finger count are read anew on each
    // pass, so the loop does not depend on what the seed yields, and posted work runs before the
    // next reading.
    for (int answer = 0; answer < 2; ++answer) {
        const kit::Point from { 150, 400 };
        app.host().swipe(from, swipeEnd(from, settings->challengeDirection()), settings->challengeFingers());
        app.host().runPostedWork();
    }
    app.host().advance(0.5);
    EXPECT_FALSE(settings->parentModeCover());
    // Passing the challenge also switches the stored parent mode off, beyond lifting the cover for
    // this visit.
    EXPECT_FALSE(kit::UserDefaults::standard()->boolForKey("parentMode"));

    settings->helpSupportButtonAction();
    app.host().advance(0.5);
    app.host().tap(settings->helpRow());
    // The page may not exist yet when the wait begins, so the condition tests the pointer before
    // asking whether it is hidden.
    ASSERT_TRUE(kit::RunLoop::main().runUntil(
        [&] { return settings->helpPage() && !settings->helpPage()->hidden(); }, test::kPatience));
    app.host().advance(0.5);
    EXPECT_GT(settings->helpPage()->pageSize().height, 0);
    png = app.host().screenshot();
    ASSERT_TRUE(png);
    test::keepArtefact(*png, "road-settings-help.png");
    screen->onToolbarCloseSettings(screen->toolbar().closeSettingsButtonView());
    app.host().advance(0.5);
    EXPECT_FALSE(screen->settings());
}
