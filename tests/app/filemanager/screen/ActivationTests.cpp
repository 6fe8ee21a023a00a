/*
 * Drives the file manager screen through background, foreground, resign and terminate, and checks
 * the password gate, the sensor prompt, file sharing and the pass that runs on activation. A test
 * begins with openWith(), which writes the lock and sensor settings, opens the library and
 * launches the application. unlockStart() and dismissAlerts() then clear the start gate and the
 * alert of the pass, so that later effects can be told apart from those of the launch. Sharing
 * settings and biometrics belong to the process, and the fixture resets them around each test.
 */
#include "app/filemanager/lock/FMPassword.h"
#include "app/filemanager/lock/PasswordDigest.h"
#include "app/filemanager/screen/FileManagerRename.h"
#include "app/sharing/FileServer.h"
#include "app/sharing/smb/smb1server.h"
#include "kit/devices/Analytics.h"
#include "kit/devices/Biometrics.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Application.h"
#include "tests/app/filemanager/screen/ScreenTestSupport.h"
#include "tests/support/Artefacts.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Patience.h"

#include <algorithm>

namespace {

// With none the device has no biometry at all. The other three give it a fingerprint sensor and
// differ in how it answers.
enum class Sensor { none, success, cancel, failure };
// On the background road the application enters the background and comes back; with resignOnly it
// loses and regains the active state without leaving the foreground.
enum class Road { background, resignOnly };

// The library of BrowsingTest with sharing allowed on a free loopback port, the application
// running, and the lock and biometrics set up before the screen opens.
class Activation : public BrowsingTest {
protected:
    void SetUp() override
    {
        SharingSettings::setCurrent(loopbackSettings());
        kit::biometrics().reset();
        kit::analytics().clearRecordedHits();
    }
    void TearDown() override
    {
        // The base class tears down first, so the sharing settings and the sensor are put back
        // only after that.
        ScreenTest::TearDown();
        kit::biometrics().reset();
        SharingSettings::setCurrent(SharingSettings());
    }

    void openWith(bool lock, const std::string& password, Sensor sensor = Sensor::none)
    {
        useDevice("iphone-x");
        // The defaults are written before the library opens, because the start gate is already
        // decided when the launch is over. The password is stored as a digest; an empty string
        // means that none is set.
        auto& defaults = *kit::UserDefaults::standard();
        defaults.setBool("usePasswordLock", lock);
        defaults.setString("appPassword", password);
        defaults.setBool("useTouchID", true);
        defaults.setBool("wifiDriveEnabled", true);
        defaults.setBool("parentMode", false);
        setSensor(sensor);
        openLibrary("iphone-x", 2);
        kit::Application::shared().launch();
        host->runPostedWork();
    }
    static void setSensor(Sensor sensor)
    {
        kit::biometrics().setBiometryType(
            sensor == Sensor::none ? kit::BiometryType::none : kit::BiometryType::fingerprint);
        // For Sensor::none the result is success too, but without a biometry type it must have no
        // effect.
        kit::biometrics().setResult(sensor == Sensor::cancel ? kit::BiometricResult::userCancel
                : sensor == Sensor::failure                  ? kit::BiometricResult::failure
                                                             : kit::BiometricResult::success);
    }
    // The user got past the start gate however it asked.
    void unlockStart()
    {
        // Reports the password as validated straight to the screen, with no typing. Without a
        // panel, as when the sensor has unlocked already or no lock is set, only the clock moves
        // on.
        if (screen->passwordPanel())
            screen->fmPasswordValidated();
        host->advance(1);
    }
    static bool shown(const std::shared_ptr<kit::View>& view) { return view && view->superview(); }
    // The pass switches this preference off, so a false value means that it ran. That holds only
    // after armPassProbe() has set it to true; a key that was never set reads as false as well.
    static bool passRan() { return !kit::UserDefaults::standard()->boolForKey("iCloud_preference"); }
    static void armPassProbe() { kit::UserDefaults::standard()->setBool("iCloud_preference", true); }
    // Closes the "_DLG_NO_ICLOUD_" alert the pass shows.
    void dismissAlerts()
    {
        // The alerts are gathered first and dismissed afterwards, since a dismissal can change the
        // subview lists being walked. They sit two levels below a window, inside a shade.
        std::vector<std::shared_ptr<kit::AlertView>> alerts;
        for (const auto& window : kit::Application::shared().windows())
            for (const auto& shade : window->subviews())
                for (const auto& view : shade->subviews())
                    if (auto alert = std::dynamic_pointer_cast<kit::AlertView>(view))
                        alerts.push_back(alert);
        for (const auto& alert : alerts)
            alert->dismissWithClickedButtonIndex(0, false);
        host->advance(1);
    }
};

} // namespace

TEST_F(Activation, GateFollowsTheLockTheSensorAndTheRoad)
{
    struct Case {
        const char* name;
        bool lock;
        bool password;
        Sensor sensor;
        Road road;
    };
    // A gate needs both the switch and a password, and it needs the background road. The cases
    // where one of these is absent must behave as unlocked or leave the running session alone.
    const Case cases[] = {
        { "locked, no sensor, background", true, true, Sensor::none, Road::background },
        { "locked, sensor success, background", true, true, Sensor::success, Road::background },
        { "locked, sensor cancelled, background", true, true, Sensor::cancel, Road::background },
        { "locked, sensor fails, background", true, true, Sensor::failure, Road::background },
        { "locked, resign only", true, true, Sensor::success, Road::resignOnly },
        { "switch on, no password", true, false, Sensor::success, Road::background },
        { "switch off, password kept", false, true, Sensor::success, Road::background },
        { "no lock at all, background", false, false, Sensor::none, Road::background },
        { "no lock at all, resign only", false, false, Sensor::none, Road::resignOnly },
    };
    auto& app = kit::Application::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openWith(c.lock, c.password ? PasswordDigest::make("sesame") : "", c.sensor);
        unlockStart();
        dismissAlerts();
        armPassProbe();
        // The reset drops the reason the start gate may have recorded, which would look like a new
        // prompt. The sensor has to be set again after it.
        kit::biometrics().reset();
        setSensor(c.sensor);

        const bool locked = c.lock && c.password;
        const bool background = c.road == Road::background;
        if (background)
            app.enterBackground();
        else
            app.resignActive();
        // On the way out the shade covers a locked screen only in the background. Sharing stops in
        // the background with or without a lock, and goes on after a mere resign.
        EXPECT_EQ(shown(screen->passwordShadeView()), locked && background);
        EXPECT_EQ(screen->fileServer() != nullptr, !background);
        if (background)
            app.enterForeground();
        else
            app.becomeActive();
        host->runPostedWork();

        // For "locked, sensor cancelled, background" prompted is true and unlocked is false: the
        // reason is recorded, the password panel shows, the pass does not run and sharing stays
        // off.
        const bool prompted = locked && background && c.sensor != Sensor::none;
        const bool unlocked = !locked || (background && c.sensor == Sensor::success);
        EXPECT_EQ(kit::biometrics().lastReason().has_value(), prompted);
        if (prompted) {
            EXPECT_EQ(kit::biometrics().lastReason(), "Authenticate for Quillon PRO login");
        }
        EXPECT_EQ(shown(screen->passwordPanel()), locked && background && c.sensor != Sensor::success);
        // A locked screen that merely resigned runs no pass on its return, while an unlocked one
        // runs it on both roads.
        EXPECT_EQ(passRan(), unlocked && (background || !locked));
        EXPECT_EQ(screen->asksForPassword(), !locked);
        EXPECT_EQ(screen->fileServer() != nullptr, unlocked || !background);
        host->advance(1);
        // Only the unlocked cases are held to this: after 1 on the clock their shade must be gone.
        EXPECT_FALSE(shown(screen->passwordShadeView()) && unlocked);
        dismissAlerts();
    }
}

TEST_F(Activation, SensorUnlockLogsCountsFadesAndRunsThePassAtOnce)
{
    openWith(true, PasswordDigest::make("sesame"), Sensor::success);
    unlockStart();
    dismissAlerts();
    auto& app = kit::Application::shared();
    app.enterBackground();
    const auto shade = screen->passwordShadeView();
    ASSERT_TRUE(shown(shade));
    armPassProbe();
    // The launch may have unlocked by the sensor and recorded the same event, so the record is
    // emptied before the return that is counted.
    kit::analytics().clearRecordedHits();
    test::LogCapture log;
    app.enterForeground();
    host->runPostedWork();
    EXPECT_TRUE(log.contains("Fingerprint validated."));
    int events = 0;
    // Each comparison adds 1 or 0, so the sum is the number of hits that match category, action
    // and label together.
    for (const auto& hit : kit::analytics().recordedHits())
        events += hit.category == "fileManager" && hit.action == "unlockedPassword" && hit.label == "TouchID";
    EXPECT_EQ(events, 1);
    // The pass and sharing do not wait for the shade: both are back while it is still fading. It
    // is there at 0.2 and gone at 0.3.
    EXPECT_TRUE(passRan());
    EXPECT_NE(screen->fileServer(), nullptr);
    EXPECT_TRUE(shown(shade));
    host->advance(0.2);
    EXPECT_TRUE(shown(shade));
    host->advance(0.1);
    EXPECT_FALSE(shown(shade));
    EXPECT_EQ(screen->passwordShadeView(), nullptr);
}

TEST_F(Activation, PasswordViewUnlocksWithTheRightPasswordAfterAWrongOne)
{
    openWith(true, PasswordDigest::make("sesame"));
    // The start gate: the shade and the password view over the file manager at once.
    ASSERT_TRUE(shown(screen->passwordShadeView()));
    auto panel = std::dynamic_pointer_cast<FMPassword>(screen->passwordPanel());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->superview(), screen->view().get());
    auto shot = host->screenshot();
    ASSERT_TRUE(shot);
    test::keepArtefact(*shot, "activation-password-view-theme0.png");

    armPassProbe();
    panel->passwordField()->setText("wrong");
    // The wrong text is put in directly, so the return key starts its check. The check runs
    // outside the test clock, which is why the run loop turns until isChecking() is false.
    host->type("\n");
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !panel->isChecking(); }, test::kPatience));
    host->runPostedWork();
    dismissAlerts();
    EXPECT_FALSE(passRan());
    EXPECT_TRUE(shown(screen->passwordPanel()));
    // No return key follows, so typing the right password must be enough to unlock.
    host->type("sesame");
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !panel->isChecking(); }, test::kPatience));
    host->runPostedWork();
    EXPECT_TRUE(passRan());
    host->advance(0.3);
    EXPECT_FALSE(shown(panel));
    EXPECT_EQ(screen->passwordShadeView(), nullptr);
}

TEST_F(Activation, NothingFliesOverTheGateWhenItClosesTheRenamePanel)
{
    openWith(true, PasswordDigest::make("sesame"));
    unlockStart();
    const auto tile = paneDocument(1);
    ASSERT_TRUE(tile);
    screen->itemsViewBeginRenameItem(screen->filesView(), *tile);
    host->advance(1);
    const auto renamePanel = screen->renameHandling().renameView();
    ASSERT_TRUE(renamePanel);

    auto& app = kit::Application::shared();
    app.enterBackground();
    // There is no advance between the two moves, so the rename panel's closing is caught before it
    // has ended.
    app.enterForeground();
    host->runPostedWork();
    ASSERT_TRUE(shown(screen->passwordPanel()));
    // The password field took the keyboard from the name field, which closes the panel: its
    // picture flies back to the tile while the gate shows.
    ASSERT_TRUE(shown(renamePanel));
    ASSERT_EQ(renamePanel->alpha(), 0) << "the panel is closing";
    const auto shade = screen->passwordShadeView();
    ASSERT_TRUE(shown(shade));
    // Later subviews lie over earlier ones, so the entries after the shade are those drawn above
    // it. The shade is known to be in this list, as it was just seen to have a superview.
    const auto& stack = shade->superview()->subviews();
    for (auto above = std::find(stack.begin(), stack.end(), shade) + 1; above != stack.end(); ++above)
        EXPECT_EQ(above->get(), screen->passwordPanel().get()) << "only the password view lies over the shade";
    if (const auto png = host->screenshot())
        test::keepArtefact(*png, "activation-gate-over-a-closing-rename-panel.png");
    host->advance(1);
    EXPECT_FALSE(shown(renamePanel));
}

TEST_F(Activation, ShadeIsASquareOfTheLargerSideOverTheTopScreen)
{
    openWith(true, PasswordDigest::make("sesame"));
    const auto shade = screen->passwordShadeView();
    ASSERT_TRUE(shade);
    const auto bounds = screen->view()->bounds();
    // The side is the larger one, so the square covers the screen in both orientations: a view of
    // 375 by 812 gets a shade of 812 by 812.
    const double side = std::floor(std::max(bounds.width(), bounds.height()));
    EXPECT_EQ(shade->frame(), kit::Rect::make(0, 0, side, side));
    EXPECT_EQ(shade->superview(), screen->view().get());
}

TEST_F(Activation, ResignAndTerminateAreLoggedAndTerminateClosesSharing)
{
    openWith(false, "");
    dismissAlerts();
    ASSERT_NE(screen->fileServer(), nullptr);
    test::LogCapture log;
    auto& app = kit::Application::shared();
    app.resignActive();
    EXPECT_TRUE(log.contains("resign active"));
    app.becomeActive();
    // The probe is armed after the first return, whose own pass would otherwise switch it off.
    armPassProbe();
    // A second activation without a resign in between does nothing.
    kit::NotificationCenter::defaultCenter().post(kit::kApplicationDidBecomeActiveNotification);
    EXPECT_FALSE(passRan());
    // Sharing was running before, as asserted at the start, so a null server here is the work of
    // terminate().
    app.terminate();
    EXPECT_TRUE(log.contains("terminate"));
    EXPECT_EQ(screen->fileServer(), nullptr);
}
