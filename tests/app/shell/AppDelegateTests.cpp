/*
 * Launches the application in a test harness and checks what reaches the services and the file
 * manager at launch and on later system events. Events go in through kit::Application; the results
 * are read from the recorders of the crash, analytics, push and social services and from the
 * entries parked for the file manager. Whatever launch depends on, such as orientation, stored
 * defaults or options, is set before or passed to launch(). Tests interested only in later calls
 * clear the recorders after it.
 */
#include "app/canvas/CanvasClaim.h"
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/foundation/StaticDataContainer.h"
#include "app/sharing/connections/SharingSettings.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/MainViewController.h"
#include "kit/devices/Analytics.h"
#include "kit/devices/CrashReporter.h"
#include "kit/devices/PushMessaging.h"
#include "kit/devices/SocialAppEvents.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Device.h"
#include "tests/app/shell/LaunchedApplication.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Stage.h"
#include "tests/support/drawing/ModelTestCanvas.h"

#include <gtest/gtest.h>

namespace {

using Calls = std::vector<std::string>;

// Follows one application through its life, from launch through inactivity and background to
// termination. The social recorder is never cleared here, so its list grows across the steps.
TEST(AppDelegate, StartsTheServicesAtLaunchAndPausesTheCanvasWhileInactive)
{
    test::LaunchedApplication app;
    app.launch();
    auto& application = kit::Application::shared();
    EXPECT_EQ(application.applicationState(), kit::Application::State::active);
    EXPECT_EQ(kit::crashReporter().recordedCalls(), Calls { "start" });
    EXPECT_EQ(kit::analytics().configuration(), (kit::AnalyticsConfiguration { false, 10, "UA-00000000-1", true }));
    EXPECT_EQ(kit::socialAppEvents().recordedCalls(), (Calls { "launch", "activateApp" }));

    // No canvas is open: activity changes touch nothing.
    application.resignActive();
    // Becoming active reports "activateApp" a second time even with no canvas open, which the
    // count further down includes.
    application.becomeActive();

    // The canvas counts as the editor's does: made under the canvas claim, once no tile render of
    // the launched file manager holds it, and held while it lives. A render registers its hidden
    // canvas meanwhile, and puts back the one it found when it ends.
    std::unique_ptr<CanvasClaim> claim;
    // takeAlone gives null while the claim can't be had, so it is polled. The lambda stores its
    // result in `claim`, so the claim that ends the wait is the one kept.
    ASSERT_TRUE(test::waitFor([&] { return (claim = CanvasClaim::takeAlone()) != nullptr; }));
    // Declared after `claim`, the canvas is destroyed before it, so the claim covers the canvas's
    // whole life.
    auto canvas = test::ModelTestCanvas::make();
    application.resignActive();
    EXPECT_TRUE(canvas->threadPaused());
    EXPECT_FALSE(canvas->shouldPresent());
    // The return to the foreground alone must undo the pause made by resignActive; becomeActive is
    // not called again here.
    application.enterBackground();
    application.enterForeground();
    EXPECT_FALSE(canvas->threadPaused());
    EXPECT_TRUE(canvas->shouldPresent());
    // Three activations: one from launch, one from becomeActive and one from enterForeground.
    EXPECT_EQ(
        kit::socialAppEvents().recordedCalls(), (Calls { "launch", "activateApp", "activateApp", "activateApp" }));

    application.terminate();
    EXPECT_EQ(application.applicationState(), kit::Application::State::notRunning);
    // Terminating from the active state must not leave the canvas thread paused.
    EXPECT_FALSE(canvas->threadPaused());
}

// Screen types 5 and 6 are turned to portrait at launch, while 1, 3 and 4 keep the landscape they
// had. Only type 6 shows the status bar.
TEST(AppDelegate, StatusBarAndFileManagerOrientationFollowTheScreenType)
{
    struct Case {
        const char* device;
        int screenType;
        bool statusBarHidden;
        int orientationAfterLaunch; // the device lies in landscape before launch
    };
    const Case cases[] = {
        { "ipad", 1, true, kit::kDeviceOrientationLandscapeLeft },
        { "iphone-se", 3, true, kit::kDeviceOrientationLandscapeLeft },
        { "iphone-8", 4, true, kit::kDeviceOrientationLandscapeLeft },
        { "iphone-8-plus", 5, true, kit::kDeviceOrientationPortrait },
        { "iphone-x", 6, false, kit::kDeviceOrientationPortrait },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        test::LaunchedApplication app(c.device);
        // The expectations below are tied to the screen type, so a device profile that yields
        // another type ends the test here instead of giving misleading failures.
        ASSERT_EQ(StaticDataContainer::shared().screenType(), c.screenType);
        // Starting in landscape makes the turn visible: from portrait, a launch that turned the
        // device and one that left it alone would look the same.
        kit::Device::setOrientation(kit::kDeviceOrientationLandscapeLeft);
        app.launch();
        const auto& application = kit::Application::shared();
        EXPECT_EQ(application.statusBarHidden(), c.statusBarHidden);
        EXPECT_EQ(application.statusBarStyle(),
            c.statusBarHidden ? kit::kStatusBarStyleDefault : kit::kStatusBarStyleLightContent);
        EXPECT_EQ(kit::Device::orientation(), c.orientationAfterLaunch);
    }
}

// Nothing stored counts as the assistant still being due, so only an explicit false leads to the
// registration calls. "configure" comes in every case.
TEST(AppDelegate, AsksForNotificationsOnlyAfterTheSetupAssistant)
{
    struct Case {
        const char* name;
        std::optional<bool> storedShowSetupAssistant;
        Calls pushCalls;
    };
    // The lists are compared in order: both registrations come before "configure".
    const Calls registered = { "registerForUserNotifications 7", "registerForRemoteNotifications", "configure" };
    const Case cases[] = {
        { "first start", std::nullopt, { "configure" } },
        { "assistant still due", true, { "configure" } },
        { "assistant seen", false, registered },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::LaunchedApplication app(kit::Device::kDefaultProfile, false);
        // Stored before launch because the launch decides on the registration. The key has to keep
        // this spelling: under another one the "assistant seen" case would look like a first
        // start.
        if (c.storedShowSetupAssistant)
            kit::UserDefaults::standard()->setBool("showSetupAsistant", *c.storedShowSetupAssistant);
        app.launch();
        EXPECT_EQ(kit::pushMessaging().recordedCalls(), c.pushCalls);
    }
}

TEST(AppDelegate, LogsNeitherThePushTokenNorThePushMessage)
{
    test::LaunchedApplication app;
    app.launch();
    // Launch has already recorded at least "configure", which would otherwise precede the calls
    // expected below.
    kit::pushMessaging().clearRecordedCalls();
    test::LogCapture log;

    kit::pushMessaging().refreshToken("tok-5f1c2e9d");
    // Stays empty unless the handler is called, so a handler that never ran can't pass for noData.
    // The check below doesn't wait, so the answer must come before receiveRemoteNotification
    // returns.
    std::optional<kit::BackgroundFetchResult> fetched;
    kit::Application::shared().receiveRemoteNotification(
        kit::Value::Dictionary { { "gcm.message_id", "msg-0042" }, { "aps", "Your plan is ready" } },
        [&fetched](kit::BackgroundFetchResult result) { fetched = result; });

    EXPECT_EQ(kit::pushMessaging().recordedCalls(), (Calls { "refreshToken", "connectToDirectChannel" }));
    EXPECT_EQ(kit::pushMessaging().token(), "tok-5f1c2e9d");
    EXPECT_EQ(fetched, kit::BackgroundFetchResult::noData);
    // Both events must leave a line in the log; without these two checks, the search for secrets
    // would also pass on a log that captured nothing.
    EXPECT_TRUE(log.contains("push messaging token refreshed"));
    EXPECT_TRUE(log.contains("push message received"));
    for (const char* secret : { "tok-5f1c2e9d", "msg-0042", "Your plan is ready" }) {
        SCOPED_TRACE(secret);
        EXPECT_FALSE(log.contains(secret));
    }
}

// Each URL should leave three traces: a call to the social reporter, one entry for the file
// manager, and a screen view carrying the campaign.
TEST(AppDelegate, OpenedUrlsReachTheFileManagerWithTheirCampaign)
{
    struct Case {
        const char* url;
        kit::CampaignParameters campaign;
        std::string entry;
        std::optional<kit::AnalyticsHit> event;
    };
    // A file URL is imported and has no campaign; a quillon URL becomes an action. Without utm
    // parameters the medium is "referrer" and the source is the URL's host. With them,
    // utm_campaign becomes "name" and is decoded, "spring%20sale" to "spring sale", while the
    // entry keeps the URL as it came.
    const Case cases[] = {
        { "file:///home/ana/Inbox/plan.qlf", {}, "importFromUrl file:///home/ana/Inbox/plan.qlf",
            kit::AnalyticsHit { kit::AnalyticsHit::Kind::event, "fileManager", "fileManager", "fileImported",
                "org.example.mail", {} } },
        { "quillon://rebuildlocalstructure", { { "medium", "referrer" }, { "source", "rebuildlocalstructure" } },
            "performUrlSchemeAction quillon://rebuildlocalstructure", std::nullopt },
        { "quillon://migrate?utm_source=newsletter&utm_medium=mail&utm_campaign=spring%20sale",
            { { "source", "newsletter" }, { "medium", "mail" }, { "name", "spring sale" } },
            "performUrlSchemeAction quillon://migrate?utm_source=newsletter&utm_medium=mail&utm_campaign=spring%20sale",
            std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        test::LaunchedApplication app;
        app.launch();
        // Drops what launch recorded, so the exact comparisons below see only the effects of
        // opening the URL.
        kit::analytics().clearRecordedHits();
        kit::socialAppEvents().clearRecordedCalls();

        const bool answer = kit::Application::shared().handleOpenURL(
            c.url, kit::Value::Dictionary { { "sourceApplication", "org.example.mail" } });

        EXPECT_FALSE(answer); // the social reporter's: none of these URLs is its own
        EXPECT_EQ(kit::socialAppEvents().recordedCalls(), Calls { std::string("openURL ") + c.url });
        EXPECT_EQ(app.parkedEntries(), Calls { c.entry });
        // The screen view comes first for every URL. Only the file import adds an event after it,
        // which carries the sourceApplication passed in above.
        std::vector<kit::AnalyticsHit> expected
            = { { kit::AnalyticsHit::Kind::screenView, "fileManager", "", "", "", c.campaign } };
        if (c.event)
            expected.push_back(*c.event);
        EXPECT_EQ(kit::analytics().recordedHits(), expected);
    }
}

// The search identifier "12_4" is handed on whole, and the two entries keep the order in which the
// requests arrived.
TEST(AppDelegate, SearchResultsAndShortcutsOfTheRunningApplicationReachTheFileManager)
{
    test::LaunchedApplication app;
    app.launch();
    auto& application = kit::Application::shared();

    EXPECT_TRUE(application.continueUserActivity({ kit::kSearchableItemActionType,
        kit::Value::Dictionary { { kit::kSearchableItemActivityIdentifier, "12_4" } } }));
    application.performActionForShortcutItem("ImportFromLibrary");

    EXPECT_EQ(app.parkedEntries(), (Calls { "openFromSpotlight 12_4", "openFromShortcut ImportFromLibrary" }));
}

} // namespace

// Giving ports must not switch sharing on: sharingEnabled stays false while both ports are taken
// over.
TEST(AppDelegate, TheSharingOptionsOfTheCommandLineBecomeTheSharingSettings)
{
    test::LaunchedApplication app;
    // The ports arrive as text, as on a command line, and are expected back as numbers.
    app.launch({ { kit::kLaunchOptionsApplicationOptionsKey,
        kit::Value::Dictionary { { "--smb-port", kit::Value("4450") }, { "--afp-port", kit::Value("5480") } } } });
    const auto settings = SharingSettings::current();
    EXPECT_FALSE(settings.sharingEnabled);
    EXPECT_EQ(settings.smbPort, 4450);
    EXPECT_EQ(settings.afpPort, 5480);
    // The settings outlive this application object, so they are put back to defaults for later
    // tests in the same process. The checks above are EXPECTs, so this line is reached even when
    // one fails.
    SharingSettings::setCurrent({});
}
