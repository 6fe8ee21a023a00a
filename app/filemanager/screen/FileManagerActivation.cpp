// The file manager screen's part in the application's life cycle: the password gate in front of
// the user's data, and the activation pass run each time the application comes back.
#include "app/cloud/CloudSynchroniser.h"
#include "app/filemanager/lock/FMPassword.h"
#include "app/filemanager/screen/FileManagerEntries.h"
#include "app/filemanager/screen/FileManagerNotes.h"
#include "app/filemanager/screen/FileManagerPromotion.h"
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/foundation/FMSDCont.h"
#include "kit/devices/Biometrics.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Application.h"
#include "kit/ui/BlurView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TextField.h"

#include <cmath>
#include <utility>

namespace {

constexpr double kUnlockFade = 0.25;

using fm_services::sd;

std::shared_ptr<kit::UserDefaults> defaults()
{
    return kit::UserDefaults::standard();
}

std::string storedPassword()
{
    return defaults()->stringForKey("appPassword").value_or("");
}

// A password stored while the switch is off (an older defaults file, a crash between the two
// writes) must not cover the screen with nothing to unlock it, so both keys count.
bool lockInForce()
{
    return defaults()->boolForKey("usePasswordLock") && !storedPassword().empty();
}

bool darkTheme()
{
    const int theme = sd().guiTheme();
    return theme == 2 || theme == 3;
}

} // namespace

FileManagerViewController::~FileManagerViewController()
{
    stopObservingApplication();
}

void FileManagerViewController::observeApplication()
{
    using Action = void (FileManagerViewController::*)();
    const std::pair<const char*, Action> actions[] = {
        { kit::kApplicationDidBecomeActiveNotification, &FileManagerViewController::appDidBecomeActive },
        { kit::kApplicationWillResignActiveNotification, &FileManagerViewController::appWillResignActive },
        { kit::kApplicationWillTerminateNotification, &FileManagerViewController::appWillTerminate },
        { kit::kApplicationWillEnterForegroundNotification, &FileManagerViewController::appWillEnterForeground },
        { kit::kApplicationDidEnterBackgroundNotification, &FileManagerViewController::appDidEnterBackground },
    };
    std::weak_ptr<FileManagerViewController> weakSelf = self();
    for (const auto& [name, action] : actions)
        lifecycleObservers.push_back(kit::NotificationCenter::defaultCenter().addObserver(
            name, nullptr, [weakSelf, action = action](const kit::Notification&) {
                if (auto screen = weakSelf.lock())
                    ((*screen).*action)();
            }));
}

void FileManagerViewController::stopObservingApplication()
{
    for (const auto id : lifecycleObservers)
        kit::NotificationCenter::defaultCenter().removeObserver(id);
    lifecycleObservers.clear();
}

void FileManagerViewController::activateOnViewLoad()
{
    observeApplication();
    if (lockInForce())
        addPasswordShade();
    appDidBecomeActive();
}

void FileManagerViewController::appWillResignActive()
{
    didBecomeActiveHandled = false;
    kit::logInfo("resign active");
}

void FileManagerViewController::appDidEnterBackground()
{
    notes->storeOpenNote();
    stopServer();
    promotionSide->enteredBackground();
    askForPassword = true;
    canRevalidateCloud = true;
    if (passwordView) {
        passwordView->removeFromSuperview();
        passwordView.reset();
    }
    if (lockInForce())
        addPasswordShade();
}

void FileManagerViewController::appWillEnterForeground() { }

void FileManagerViewController::appWillTerminate()
{
    kit::logInfo("terminate");
    notes->storeOpenNote();
    stopServer();
    endThumbnailPasses();
    stopObservingApplication();
}

kit::View& FileManagerViewController::topView()
{
    // What the top controller presents counts too: on a tablet the editor is presented over this
    // screen, and it must be covered as well.
    if (auto* navigation = navigationController())
        if (const auto top = navigation->visibleViewController())
            return *top->view();
    return *view();
}

void FileManagerViewController::addPasswordShade()
{
    if (!passwordShade)
        passwordShade = std::make_shared<kit::BlurView>(
            view()->bounds(), darkTheme() ? kit::BlurView::Style::dark : kit::BlurView::Style::light);
    passwordShade->setAlpha(1);
    const auto* parent = passwordShade->superview();
    const kit::Rect area = parent ? parent->bounds() : view()->bounds();
    // A square of the larger side still covers the screen after a turn.
    const double side = std::floor(std::max(area.width(), area.height()));
    passwordShade->setFrame(kit::Rect::make(0, 0, side, side));
    topView().addSubview(passwordShade);
}

void FileManagerViewController::appDidBecomeActive()
{
    if (didBecomeActiveHandled)
        return;
    didBecomeActiveHandled = true;
    static_cast<void>(defaults()->synchronize());
    if (!lockInForce()) {
        initOnAppDidBecomeActive();
        return;
    }
    // Locked but only resigned and back, without the background: the gate stays as it is.
    if (!askForPassword)
        return;
    askForPassword = false;
    if (defaults()->boolForKey("useTouchID") && kit::biometrics().canEvaluate()) {
        const std::string reason
            = kit::format(kit::Bundle::main().localizedString("Authenticate for %@ login", {}, "FileManager"),
                sd().applicationTitle());
        std::weak_ptr<FileManagerViewController> weakSelf = self();
        kit::biometrics().evaluate(reason, [weakSelf](kit::BiometricResult result) {
            if (auto screen = weakSelf.lock())
                screen->biometricReply(result);
        });
        return;
    }
    showPasswordView();
}

void FileManagerViewController::biometricReply(kit::BiometricResult result)
{
    KIT_ASSERT(kit::isMainThread());
    if (result == kit::BiometricResult::success) {
        kit::logInfo("Fingerprint validated.");
        sd().tEvent("fileManager", "unlockedPassword", "TouchID");
        fmPasswordValidated();
        return;
    }
    // A cancelled prompt falls back to the password too: ending the process would drop an open
    // editor's work.
    kit::logInfo(kit::format("Fingerprint validation failed: %@.",
        result == kit::BiometricResult::userCancel ? "cancelled by the user" : "authentication failed"));
    showPasswordView();
}

void FileManagerViewController::showPasswordView()
{
    if (passwordView)
        passwordView->removeFromSuperview();
    const kit::Rect bounds = view()->bounds();
    passwordView = FMPassword::create(kit::Rect::make(0, 0, bounds.width(), bounds.height()), storedPassword(),
        std::weak_ptr<FMPasswordDelegate>(self()));
    topView().addSubview(passwordView);
}

void FileManagerViewController::fmPasswordValidated()
{
    // The fields let go at once, so a gate raised during the fade makes its own views.
    auto password = std::exchange(passwordView, nullptr);
    auto shade = std::exchange(passwordShade, nullptr);
    // The keyboard goes with the password field, not after the fade: over the editor nothing else
    // would take it down.
    if (password)
        kit::endEditing(*password, true);
    std::weak_ptr<FileManagerViewController> weakSelf = self();
    kit::View::animate(
        kUnlockFade,
        [password, shade] {
            if (password)
                password->setAlpha(0);
            if (shade)
                shade->setAlpha(0);
        },
        [password, shade, weakSelf](bool) {
            for (const auto& faded : { password, shade })
                if (faded)
                    faded->removeFromSuperview();
            // What arrived behind the shade runs once the user sees the screen again.
            if (const auto screen = weakSelf.lock())
                screen->entries->actOnFirstParked();
        });
    initOnAppDidBecomeActive();
}

void FileManagerViewController::initOnAppDidBecomeActive()
{
    promotionSide->activationPass();
    if (filesPane->items().empty() || !defaults()->boolForKey("plusButtonUsed"))
        showTapToAddButton();
    if (sd().iCloudDataFolder())
        return;
    if (defaults()->boolForKey("iCloud_preference")) {
        tellUser("_DLG_NO_ICLOUD_");
        defaults()->setBool("iCloud_preference", false);
    }
    startServer();
    if (canRevalidateCloud)
        refreshCloudLinks = true;
    cloudSynchroniser().appDidBecomeActive(canRevalidateCloud);
    canRevalidateCloud = false;
}
