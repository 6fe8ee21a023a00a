/*
 * Opens the connection tutorials from the settings and from the add menu and checks the fade-in,
 * the rotation rules while one is up, the way back on closing, and what is reported. Two reports
 * leave the app: a usage event, recorded inside the process, and a goal, sent over a real
 * connection to a local promotion server. Tests therefore advance the host clock for animations,
 * but run the main run loop until a goal has arrived. useDevice() must come before open(), as it
 * tells the app where that server is.
 */
#include "app/filemanager/onboarding/FMConnectionTutorials.h"
#include "app/foundation/FMPopup.h"
#include "app/foundation/FMSDCont.h"
#include "kit/devices/Analytics.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Device.h"
#include "tests/app/filemanager/screen/ScreenTestSupport.h"
#include "tests/support/Patience.h"
#include "tests/support/promotion/PromotionStandin.h"

#include <algorithm>
#include <cstdlib>

namespace {

class TutorialScreenTest : public ScreenTest {
protected:
    void useDevice(const std::string& profile)
    {
        // The device comes first because the server's configuration is written to the temporary
        // folder in force afterwards. The last argument of setenv replaces the value left by an
        // earlier call, which matters when one test starts several devices.
        ScreenTest::useDevice(profile);
        ::setenv("QUILLON_PROMOTION_CONFIG", server.writeConfiguration(kit::temporaryFolder()).c_str(), 1);
        // Hits recorded before this point are dropped, so eventSent() answers for the device just
        // started.
        kit::analytics().clearRecordedHits();
    }
    void SetUp() override { useDevice("iphone-x"); }

    std::shared_ptr<FMConnectionTutorials> tutorial()
    {
        // Null both when nothing is shown and when the view is of another type, so tests use it as
        // a question as well as a getter.
        return std::dynamic_pointer_cast<FMConnectionTutorials>(screen->connectionTutorialsView());
    }
    // The goals the promotion server received for the action.
    std::size_t goalsReceived(const std::string& action) const
    {
        const auto received = server.received("/bv_event.php");
        // Each received event must carry the "aei" parameter, since at() throws when the key is
        // absent.
        return static_cast<std::size_t>(std::count_if(received.begin(), received.end(),
            [&](const test::PromotionStandin::Received& event) { return event.params.at("aei") == action; }));
    }
    bool eventSent(const std::string& action) const
    {
        const auto hits = kit::analytics().recordedHits();
        return std::any_of(hits.begin(), hits.end(), [&](const kit::AnalyticsHit& hit) {
            // An empty label is part of the match: an event with the right action but some label
            // does not count.
            return hit.kind == kit::AnalyticsHit::Kind::event && hit.category == "fileManager" && hit.action == action
                && hit.label.empty();
        });
    }

    test::PromotionStandin server;
};

struct TutorialRoad {
    const char* name;
    std::function<void(FileManagerViewController&)> open;
    // The number the opened view must give as its type; in the list below 0 goes with Mac, 1 with
    // Windows and 2 with the introduction.
    int type;
    const char* action;
};

std::vector<TutorialRoad> roads()
{
    // The inner function keeps just the pointer to the name, which works because the names passed
    // in are string literals that live as long as the program.
    const auto setting
        = [](const char* name) { return [name](FileManagerViewController& screen) { screen.settingChanged(name); }; };
    const auto popup = [](int code) {
        return [code](FileManagerViewController& screen) {
            // The menu is not shown or tapped. It serves as the sender, and its dismissal with the
            // given button code is reported to the screen directly.
            auto menu
                = FMPopup::create({ 10, 60 }, true, 0, kit::Value::Dictionary { { "showTutorialButtons", true } }, {});
            screen.fmPopupDidDismissWithButton(*menu, code);
        };
    };
    return {
        { "settings: Mac", setting("connectToMacTutorial"), 0, "showMacTutorial" },
        { "settings: Windows", setting("connectToWindowsTutorial"), 1, "showWindowsTutorial" },
        { "settings: introduction", setting("introductionTutorial"), 2, "showIntroductionVideo" },
        { "add menu: Mac", popup(31), 0, "showMacTutorial" },
        { "add menu: Windows", popup(32), 1, "showWindowsTutorial" },
        { "add menu: introduction", popup(33), 2, "showIntroductionVideo" },
    };
}

TEST_F(TutorialScreenTest, EveryRoadOpensItsTutorialTurnableAndClosingGivesThePortraitScreenBack)
{
    for (const auto& road : roads()) {
        SCOPED_TRACE(road.name);
        // A device is started for each road because a goal goes once per installation, and the Mac
        // road of the add menu has the same action as that of the settings.
        useDevice("iphone-x");
        open();
        host->advance(0.5);
        // The phone lies on its side; the screen stays portrait until a tutorial shows.
        kit::Device::setOrientation(kit::kDeviceOrientationLandscapeLeft);
        host->advance(0.5);
        ASSERT_FALSE(kit::Device::interfaceIsLandscape());

        road.open(*screen);
        auto shown = tutorial();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->type(), road.type);
        EXPECT_EQ(shown->superview(), screen->view().get());
        // The presentation layer gives the value being animated. It is 0 on opening, between 0 and
        // 1 after 0.1 seconds and 1 after 0.3, so the fade must take more than 0.1 and at most 0.3
        // seconds.
        EXPECT_EQ(shown->layer().presentation().opacity, 0);
        host->advance(0.1);
        EXPECT_GT(shown->layer().presentation().opacity, 0);
        EXPECT_LT(shown->layer().presentation().opacity, 1);
        host->advance(0.2);
        EXPECT_EQ(shown->layer().presentation().opacity, 1);
        EXPECT_TRUE(eventSent(road.action));
        // Advancing the host clock is not enough here: the goal travels over a real connection, so
        // the run loop is run until it arrives or patience ends.
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return goalsReceived(road.action) == 1; }, test::kPatience));
        // One flag is stored per action, for example "bvg-fileManager_showMacTutorial".
        EXPECT_TRUE(kit::UserDefaults::standard()->boolForKey(std::string("bvg-fileManager_") + road.action));

        // Turned to portrait at once; every orientation is allowed while it shows.
        EXPECT_EQ(kit::Device::orientation(), kit::kDeviceOrientationPortrait);
        EXPECT_EQ(screen->supportedInterfaceOrientations(), unsigned(kit::kInterfaceOrientationMaskAll));
        kit::Device::setOrientation(kit::kDeviceOrientationLandscapeRight);
        host->advance(0.5);
        EXPECT_TRUE(kit::Device::interfaceIsLandscape());
        // The shared screen data keeps an orientation of its own beside the device's, so both are
        // checked here and again after closing.
        EXPECT_TRUE(sd().landscape());
        EXPECT_EQ(shown->frame(), sd().screenRect()) << "it keeps covering the turned screen";
        EXPECT_GT(shown->frame().width(), shown->frame().height());

        // While the explainer plays in landscape the close button hides until a touch shows it.
        if (shown->closeButton().alpha() < 1) {
            host->tap(kit::Point { 40, 40 });
            host->advance(0.5);
        }
        host->tap(shown->closeButton());
        host->advance(0.5);
        EXPECT_FALSE(screen->connectionTutorialsView());
        EXPECT_EQ(shown->superview(), nullptr);
        // With the tutorial gone a phone is back to the two portrait positions, although it was
        // landscape when the close button was tapped.
        EXPECT_EQ(screen->supportedInterfaceOrientations(),
            unsigned(kit::kInterfaceOrientationMaskPortrait | kit::kInterfaceOrientationMaskPortraitUpsideDown));
        EXPECT_EQ(kit::Device::orientation(), kit::kDeviceOrientationPortrait);
        EXPECT_EQ(sd().orientation(), kit::kDeviceOrientationPortrait);
        EXPECT_FALSE(kit::Device::interfaceIsLandscape());
        EXPECT_FALSE(sd().landscape());
    }
}

TEST_F(TutorialScreenTest, TheGoalIsSentOncePerInstallation)
{
    open();
    host->advance(0.5);
    // The second round opens the same tutorial again, which must add a usage event but no goal.
    for (int time = 0; time < 2; ++time) {
        screen->settingChanged("connectToMacTutorial");
        host->advance(0.3);
        host->tap(tutorial()->closeButton());
        host->advance(0.5);
    }
    // Every goal goes over a connection of its own, so one sent later may arrive first: the count
    // is taken once both goals have arrived and the stand-in has no connection left open, when a
    // repeated goal would have been read too.
    screen->settingChanged("introductionTutorial");
    ASSERT_TRUE(kit::RunLoop::main().runUntil(
        [&] {
            // At least one, not exactly one: a repeated goal then ends the wait and fails in the
            // exact count below with its number, instead of showing up only as a timeout.
            return goalsReceived("showMacTutorial") >= 1 && goalsReceived("showIntroductionVideo") == 1
                && server.openConnections() == 0;
        },
        test::kPatience));
    EXPECT_EQ(goalsReceived("showMacTutorial"), 1u);
    const auto hits = kit::analytics().recordedHits();
    EXPECT_EQ(std::count_if(hits.begin(), hits.end(),
                  [](const kit::AnalyticsHit& hit) { return hit.action == "showMacTutorial"; }),
        2)
        << "the usage event goes every time";
}

TEST_F(TutorialScreenTest, ATabletKeepsItsOrientationAndIgnoresOtherTutorialsClosing)
{
    useDevice("ipad");
    open();
    kit::Device::setOrientation(kit::kDeviceOrientationLandscapeLeft);
    host->advance(0.5);
    screen->settingChanged("connectToWindowsTutorial");
    host->advance(0.3);
    ASSERT_TRUE(tutorial());
    // Unlike a phone, the tablet is not turned to portrait when a tutorial opens.
    EXPECT_EQ(kit::Device::orientation(), kit::kDeviceOrientationLandscapeLeft);
    EXPECT_EQ(tutorial()->frame(), sd().screenRect());

    // This tutorial reports to the screen but was never shown by it. The screen has to look at
    // which tutorial reports a close; otherwise it would take down the one the user is watching.
    auto stray = FMConnectionTutorials::create(sd().screenRect(), 0, screen);
    stray->close();
    host->advance(0.3);
    EXPECT_TRUE(tutorial()) << "a close report of another tutorial changes nothing";

    host->tap(tutorial()->closeButton());
    host->advance(0.5);
    EXPECT_FALSE(tutorial());
    // Closing does not turn the tablet either; it stays as the user holds it.
    EXPECT_EQ(kit::Device::orientation(), kit::kDeviceOrientationLandscapeLeft);
    EXPECT_TRUE(kit::Device::interfaceIsLandscape());
}

} // namespace
