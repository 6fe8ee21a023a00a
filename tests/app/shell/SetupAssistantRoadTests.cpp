/*
 * Plays the first start of the application from launch to the handover to the file manager, and
 * the starts that follow it. The applications are built with the assistant not yet seen. A
 * separate store reads the defaults back from the file, which shows what would survive the
 * process, and the recorded push messaging calls show when the user is asked for notifications.
 * Quitting and launching again on the same object gives the second start the defaults the first
 * one left.
 */
#include "app/filemanager/onboarding/IntroView.h"
#include "app/filemanager/onboarding/MailView.h"
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/foundation/StaticDataContainer.h"
#include "app/shell/MainViewController.h"
#include "kit/devices/PushMessaging.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Application.h"
#include "kit/ui/Device.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Window.h"
#include "tests/app/shell/LaunchedApplication.h"
#include "tests/support/Artefacts.h"

#include <gtest/gtest.h>

namespace {

using Calls = std::vector<std::string>;

// In the order the calls are expected. They follow "configure" when the assistant delays the file
// manager, and precede it when the file manager comes up during launch.
const Calls kRegistered = { "registerForUserNotifications 7", "registerForRemoteNotifications" };

// What the store's file holds, read by a store of its own.
using test::storedDefaults;

kit::NavigationController& navigation(test::LaunchedApplication& app)
{
    return *app.rootController().navigationController();
}

// Walks through the assistant as a new user does: an address, Join, the three pages swiped and
// "Get started"; screenshots of the pages on the way when `shots` names the device.
void walkThroughAssistant(test::LaunchedApplication& app, const std::string& shots = {})
{
    // A failed assertion in this helper ends the helper alone; the calling test goes on to its own
    // checks.
    auto assistant = app.rootController().setupAssistant();
    ASSERT_TRUE(assistant);
    // The position in the list is part of the expectation: if the pages changed places, the casts
    // would give null and the assertion below would stop the walk.
    auto mail = std::dynamic_pointer_cast<MailView>(assistant->setupViews().at(0));
    auto intro = std::dynamic_pointer_cast<IntroView>(assistant->setupViews().at(1));
    ASSERT_TRUE(mail && intro);
    auto& host = app.host();
    auto keep = [&](const std::string& page) {
        if (shots.empty())
            return;
        auto png = host.screenshot();
        ASSERT_TRUE(png);
        test::keepArtefact(*png, ("shell-setup-" + page + "-" + shots + ".png").c_str());
    };
    keep("newsletter");
    host.tap(*mail->emailField());
    // The newline at the end submits the address, so no tap on a button follows.
    host.type("ana@example.com\n");
    host.advance(7);
    keep("room");
    const kit::Size screen = app.host().window().bounds().size;
    for (const char* page : { "box", "share" }) {
        // The swipe is given in fractions of the window, so it fits phone and tablet alike: on a
        // screen 1000 points wide it runs from 800 to 200, leftwards at half height.
        host.swipe({ screen.width * 0.8, screen.height / 2 }, { screen.width * 0.2, screen.height / 2 });
        host.advance(6);
        keep(page);
    }
    // Pages count from zero, so two swipes from the first page end on index 2, where the button
    // that ends the assistant is tapped.
    ASSERT_EQ(intro->currentActivePage(), 2);
    host.tap(intro->doneButton());
}

TEST(SetupAssistantRoad, FirstStartShowsTheAssistantAndItsEndBringsInTheFileManager)
{
    for (const char* device : { "iphone-x", "ipad" }) {
        SCOPED_TRACE(device);
        test::LaunchedApplication app(device, false);
        app.launch();
        auto& root = app.rootController();
        // Held weakly, so that the test does not keep the assistant alive and can see below when
        // it is destroyed.
        std::weak_ptr<SetupAssistant> assistant = root.setupAssistant();
        ASSERT_TRUE(assistant.lock());
        EXPECT_EQ(assistant.lock()->superview(), root.view().get());
        EXPECT_EQ(assistant.lock()->frame(), StaticDataContainer::shared().screenRect());
        EXPECT_EQ(navigation(app).topViewController().get(), &root);
        EXPECT_FALSE(root.fileManagerController());
        EXPECT_EQ(storedDefaults()->objectForKey("showSetupAsistant"), kit::Value(false));
        // Only the configuration has happened so far; registering for notifications waits until
        // the assistant has ended.
        EXPECT_EQ(kit::pushMessaging().recordedCalls(), Calls { "configure" });

        walkThroughAssistant(app, device);
        EXPECT_EQ(kit::UserDefaults::standard()->stringForKey("userEmail"), "ana@example.com");
        ASSERT_TRUE(root.fileManagerController());
        app.host().advance(0.5);
        EXPECT_EQ(navigation(app).topViewController(), root.fileManagerController());
        EXPECT_EQ(kit::pushMessaging().recordedCalls(), (Calls { "configure", kRegistered[0], kRegistered[1] }));
        // The file manager's colours and pictures take the stored theme once it is shown.
        EXPECT_EQ(StaticDataContainer::shared().guiTheme(), 3);

        // The assistant outlives its end by about three seconds. With the 0.5 above, this reaches
        // 2.9 seconds, when it still exists; the next 0.2 makes 3.1, when both the controller's
        // reference and the object are gone.
        app.host().advance(2.4);
        EXPECT_TRUE(assistant.lock());
        app.host().advance(0.2);
        EXPECT_FALSE(root.setupAssistant());
        EXPECT_FALSE(assistant.lock());
        app.host().advance(5);
        EXPECT_EQ(kit::pushMessaging().recordedCalls().size(), 3u); // registered once
    }
}

TEST(SetupAssistantRoad, AUrlActionParkedDuringTheAssistantRunsASecondAfterItsEnd)
{
    test::LaunchedApplication app("iphone-x", false);
    app.launch();
    kit::Application::shared().handleOpenURL("quillon://rebuildlocalstructure", kit::Value::Dictionary {});
    app.host().advance(2);
    // Ends the assistant directly instead of walking through it, so the second is counted from
    // this line: nothing is parked at 0.9, and the action is there at 1.1.
    app.rootController().setupAssistantWillEnd();
    ASSERT_TRUE(app.fileManager());
    app.host().advance(0.9);
    EXPECT_TRUE(app.parkedEntries().empty());
    app.host().advance(0.2);
    EXPECT_EQ(app.parkedEntries(), Calls { "performUrlSchemeAction quillon://rebuildlocalstructure" });
}

TEST(SetupAssistantRoad, AProcessEndedDuringTheAssistantStartsOnTheFileManagerNextTime)
{
    test::LaunchedApplication app("iphone-x", false);
    app.launch();
    ASSERT_TRUE(app.rootController().setupAssistant());
    // Stored at once: a process killed now leaves the flag behind on disk.
    EXPECT_EQ(storedDefaults()->objectForKey("showSetupAsistant"), kit::Value(false));
    app.quit();
    // Drops the first launch's calls, so the comparison below sees the second launch alone.
    kit::pushMessaging().clearRecordedCalls();

    app.launch();
    EXPECT_FALSE(app.rootController().setupAssistant());
    EXPECT_TRUE(app.fileManager());
    EXPECT_EQ(kit::pushMessaging().recordedCalls(), (Calls { kRegistered[0], kRegistered[1], "configure" }));
}

} // namespace

TEST(SetupAssistantRoad, AStartWithoutAWindowServesFilesAndTheNextWindowShowsTheAssistant)
{
    test::LaunchedApplication app(kit::Device::kDefaultProfile, false);
    // As the headless host starts the application.
    app.launch({ { kit::kLaunchOptionsApplicationOptionsKey,
        kit::Value(kit::Value::Dictionary { { "--headless", kit::Value(true) } }) } });
    app.host().advance(1);
    // The assistant stays away although these defaults have never seen it, because there is no
    // window to show it in.
    EXPECT_FALSE(app.rootController().setupAssistant());
    ASSERT_TRUE(app.fileManager()) << "the file manager serves the library";
    EXPECT_EQ(navigation(app).topViewController(), app.fileManager());
    app.quit();

    // Launched without options this time. The assistant can only appear if the headless start did
    // not mark it as seen.
    app.launch();
    app.host().advance(1);
    EXPECT_TRUE(app.rootController().setupAssistant()) << "the first start with a window shows the assistant";
    EXPECT_FALSE(storedDefaults()->boolForKey("showSetupAsistant"));
}
