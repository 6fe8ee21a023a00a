/*
 * Brings the application from its first load to the file manager screen and holds outside entries
 * until that screen can take them. Loading runs in a fixed order: first-run defaults and stamps,
 * version migration, library, then the setup assistant or the file manager screen. Both roads end
 * in showFileManager, which sets the screen pointer and empties the parking slots. The entry
 * methods test that pointer to choose between handing on and parking; documents also test their
 * own queue, so that late ones keep their place.
 */
#include "app/shell/MainViewController.h"

#include "app/canvas/CanvasPresence.h"
#include "app/canvas/ProjectFile.h"
#include "app/filemanager/onboarding/IntroView.h"
#include "app/filemanager/onboarding/MailView.h"
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/foundation/FMSDCont.h"
#include "app/foundation/FoundationFirstRunDefaults.h"
#include "app/foundation/StaticDataContainer.h"
#include "app/library/DocumentLibrary.h"
#include "kit/devices/Analytics.h"
#include "kit/devices/PushMessaging.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/DateFormatter.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Locale.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Application.h"
#include "kit/ui/Device.h"
#include "kit/ui/NavigationController.h"

#include <algorithm>
#include <filesystem>

namespace {

constexpr double kParkedEntryDelay = 1;
constexpr double kSetupAssistantReleaseDelay = 3;

// Drops each dot: "6.08" becomes "608".
std::string withoutDots(std::string text)
{
    std::erase(text, '.');
    return text;
}

} // namespace

MainViewController::~MainViewController()
{
    // Both ids are empty when the view never loaded, so there is nothing to remove then.
    for (const auto& observer : { resignObserver, canvasGoneObserver })
        if (observer)
            kit::NotificationCenter::defaultCenter().removeObserver(*observer);
}

void MainViewController::viewDidLoad()
{
    StaticDataContainer::shared().setShell(std::static_pointer_cast<MainViewController>(shared_from_this()));
    // The callbacks hold the controller weakly: a strong pointer kept by a registered observer
    // would stop the destructor, which removes the observers, from ever running.
    std::weak_ptr<MainViewController> weakSelf = std::static_pointer_cast<MainViewController>(shared_from_this());
    resignObserver = kit::NotificationCenter::defaultCenter().addObserver(
        kit::kApplicationWillResignActiveNotification, nullptr, [weakSelf](const kit::Notification&) {
            if (auto root = weakSelf.lock())
                root->applicationWillResignActive();
        });
    // An editor waiting for a hidden render, and the file manager's thumbnails that the editor's
    // canvas kept from being drawn, go on once the last canvas is gone, whichever thread let it go.
    canvasGoneObserver = kit::NotificationCenter::defaultCenter().addObserver(
        CanvasPresence::kNoCanvasLivesNotification, nullptr, [weakSelf](const kit::Notification&) {
            // The weak pointer is locked again after the hop, because the controller may go away
            // while the block waits in the main queue.
            kit::dispatchMain([weakSelf] {
                if (auto root = weakSelf.lock())
                    root->canvasGone();
            });
        });
    auto defaults = kit::UserDefaults::standard();
    if (!defaults->boolForKey("defaultSettingsSet")) {
        // This flag makes the block run once per store. The stamps must be written before
        // upgradeToNewVersion below, so that a fresh install already carries its currentVersion
        // when the migration runs.
        defaults->setBool("defaultSettingsSet", true);
        setDefaultSettings();
        writeFirstRunStamps();
        // A failed write is logged by the store; the values stay in memory and go with the next one.
        static_cast<void>(defaults->synchronize());
    }
    // Must come before showFileManager, since the migration may park an action of the
    // application's own in urlScheme and that method hands it on.
    upgradeToNewVersion();
    // Read once the migration has left the catalogue in its current layout.
    library = DocumentLibrary::openInHome(FMSDCont::shared().retinaDisplay());
    library->setNoteReader(&ProjectFile::extractNotesFromFile);
    // A nameless document is named by the template alone: the name must not depend on the folder
    // the file manager shows, nor on whether it has started.
    library->catalogue().setDefaultFileName([] { return FMSDCont::shared().defaultFileName(""); });
    // Without a window the stored flag is left as it is, so the assistant still comes up at a
    // later start that has one.
    showSetupAssistant = defaults->boolForKey("showSetupAsistant") && !withoutWindow;
    if (showSetupAssistant)
        showSetupAssistantPages();
    else
        showFileManager(false);
}

void MainViewController::showSetupAssistantPages()
{
    auto& shared = StaticDataContainer::shared();
    const kit::Rect screen = shared.screenRect();
    assistant = SetupAssistant::create(screen, std::static_pointer_cast<MainViewController>(shared_from_this()));
    view()->addSubview(assistant);
    // The mail page starts one screen width to the right: on a screen 320 wide its x is 320, while
    // the intro page gets the screen's own frame.
    assistant->addSetupView(
        MailView::create(kit::Rect::make(screen.size.width, 0, screen.size.width, screen.size.height)));
    assistant->addSetupView(IntroView::create(screen));
    auto defaults = kit::UserDefaults::standard();
    defaults->setBool("showSetupAsistant", false);
    // A failed write is logged by the store; the value goes with the next write.
    static_cast<void>(defaults->synchronize());
}

void MainViewController::viewDidLayoutSubviews()
{
    if (assistant)
        assistant->setFrame(StaticDataContainer::shared().screenRect());
    if (camera && camera->superview())
        camera->setFrame(kit::Rect { {}, camera->superview()->bounds().size });
}

void MainViewController::setupAssistantWillEnd()
{
    showSetupAssistant = false;
    // The file manager screen is pushed while the assistant is still in the view, so the animation
    // does not uncover an empty root; the assistant is released only after the delay.
    showFileManager(true);
    std::weak_ptr<kit::ViewController> weakSelf = weak_from_this();
    kit::dispatchAfter(kSetupAssistantReleaseDelay, [weakSelf] {
        if (auto self = weakSelf.lock())
            static_cast<MainViewController&>(*self).releaseStartupAssistantViews();
    });
    auto& messaging = kit::pushMessaging();
    messaging.registerForUserNotifications(
        kit::kUserNotificationTypeBadge | kit::kUserNotificationTypeSound | kit::kUserNotificationTypeAlert);
    messaging.registerForRemoteNotifications();
}

void MainViewController::releaseStartupAssistantViews()
{
    // A second call finds no assistant and does nothing.
    if (assistant)
        assistant->removeFromSuperview();
    assistant.reset();
}

void MainViewController::setDefaultSettings()
{
    // Values are written without looking at what is stored, so calling this later resets these
    // settings.
    auto defaults = kit::UserDefaults::standard();
    writeFoundationFirstRunDefaults(*defaults);
    defaults->setBool("showPathExtensions", false);
    defaults->setBool("parentMode", false);
    defaults->setBool("emailSignature", true);
    defaults->setBool("wifiDriveEnabled", true);
    defaults->setString("windowsWorkgroup", "WORKGROUP");
    defaults->setBool("toolbarTriggerLoupes", true);
    defaults->setBool("toolbarTriggerSnap", true);
    defaults->setBool("connectionTutorialsExpanded", true);
}

void MainViewController::writeFirstRunStamps()
{
    auto defaults = kit::UserDefaults::standard();
    // firstVersion guards the stamps, the event and the user properties together. With an empty
    // version string no stamp is written, but the event and the properties still go out.
    if (!defaults->stringForKey("firstVersion")) {
        const std::string version = kit::Bundle::main().shortVersionString();
        if (!version.empty()) {
            defaults->setString("firstVersion", version);
            defaults->setString("whatsNewVersion", version);
            // A catalogue already on disk was written by an older version, which the migration
            // must still bring up to date.
            std::error_code error;
            // This overload reports failure through the error code instead of throwing and then
            // returns false, so a path that cannot be checked counts as having no catalogue.
            if (!std::filesystem::exists(StaticDataContainer::shared().userDataPath("Files.xml"), error))
                defaults->setString("currentVersion", version);
        }
        const std::string country = kit::currentLocaleCountryCode();
        StaticDataContainer::shared().tEvent("firstAppLaunch", country.empty() ? "?" : country, version);
        // The fixed locale keeps the user's regional settings out of the result: eight digits,
        // year first.
        kit::DateFormatter formatter("en_US_POSIX");
        formatter.setDateFormat("yyyyMMdd");
        auto& analytics = kit::analytics();
        analytics.setUserProperty("installVersion", withoutDots(version));
        analytics.setUserProperty("installDate", formatter.stringFromDate(kit::Date::now()));
    }
    // Checked apart from firstVersion, so a date already stored is kept.
    if (!defaults->hasKey("firstRunDate"))
        defaults->setObject("firstRunDate", kit::Value(kit::Date::now()));
}

void MainViewController::showFileManager(bool animated)
{
    // The file manager of the two largest phones is laid out for portrait only.
    if (const int type = StaticDataContainer::shared().screenType(); type == 5 || type == 6)
        kit::Device::setOrientation(kit::kDeviceOrientationPortrait);
    auto screen
        = FileManagerViewController::create(std::static_pointer_cast<MainViewController>(shared_from_this()), library);
    // From here on shortcuts, URL actions and search results go straight to the screen. Without a
    // navigation controller the screen is still kept and receives entries, but is not pushed.
    fileManagerScreen = screen;
    if (auto* navigation = navigationController())
        navigation->pushViewController(screen, animated);
    StaticDataContainer::shared().tPage("fileManager");

    if (urlScheme) {
        // The block owns the screen, the action and the flag by value, so it does not depend on
        // this controller when it fires.
        kit::dispatchAfter(
            kParkedEntryDelay, [entries = fileManagerScreen, action = std::move(*urlScheme), own = urlSchemeIsOwn] {
                entries->performUrlSchemeAction(action, own);
            });
        // A moved-from string still leaves the optional set; the reset is what marks the slot
        // empty.
        urlScheme.reset();
    }
    if (!importFromUrls.empty()) {
        std::weak_ptr<kit::ViewController> weakSelf = weak_from_this();
        // The documents stay in importFromUrls until the block runs. Taking them out now would let
        // a document arriving within the delay overtake them.
        kit::dispatchAfter(kParkedEntryDelay, [weakSelf] {
            if (auto self = weakSelf.lock())
                static_cast<MainViewController&>(*self).replayParkedDocuments();
        });
    } else if (openFromShortcutKey) {
        fileManagerScreen->openFromShortcut(*openFromShortcutKey);
        openFromShortcutKey.reset();
    }
}

void MainViewController::replayParkedDocuments()
{
    // The queue is emptied before the loop, so an import arriving during it goes directly to the
    // screen and cannot change the list being walked.
    const auto documents = std::exchange(importFromUrls, {});
    for (const auto& url : documents)
        fileManagerScreen->importFromUrl(url);
}

void MainViewController::importFromUrl(const std::string& url)
{
    // While documents wait for the screen, a further one waits behind them, so none is lost.
    if (!importFromUrls.empty()) {
        // With A parked, a second A is dropped and B is added, giving A, B. Duplicates are looked
        // for only among waiting documents; once the queue is empty the same URL is imported
        // again.
        if (std::find(importFromUrls.begin(), importFromUrls.end(), url) == importFromUrls.end())
            importFromUrls.push_back(url);
        return;
    }
    if (fileManagerScreen)
        fileManagerScreen->importFromUrl(url);
    else
        importFromUrls.push_back(url);
}

void MainViewController::openFromShortcut(const std::string& type)
{
    // There is one slot, so a later shortcut replaces a parked one.
    if (fileManagerScreen)
        fileManagerScreen->openFromShortcut(type);
    else
        openFromShortcutKey = type;
}

void MainViewController::performUrlSchemeAction(const std::string& url)
{
    if (fileManagerScreen)
        fileManagerScreen->performUrlSchemeAction(url);
    else {
        // The slot is shared with the migration's action, so the flag must change with the text;
        // otherwise an outside URL would be handed on as the application's own.
        urlScheme = url;
        urlSchemeIsOwn = false;
    }
}

void MainViewController::openFromSpotlight(const std::string& identifier)
{
    // Nothing is parked here, unlike in the other entry methods.
    if (fileManagerScreen)
        fileManagerScreen->openFromSpotlight(identifier);
}
