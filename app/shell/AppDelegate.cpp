/*
 * Connects the application's life cycle to the root controller and the service clients. Launch
 * sets up reporting and sharing settings first, then the window and root controller, then
 * messaging. It must have run before URLs, search results or shortcuts arrive, because those
 * handlers use `rootController` without a null check. The open canvas is not kept here but looked
 * up in StaticDataContainer at each change of activity.
 */
#include "app/shell/AppDelegate.h"

#include "app/drawing/MainDrawView.h"
#include "app/foundation/StaticDataContainer.h"
#include "app/sharing/connections/SharingSettings.h"
#include "app/shell/CustomNavigationController.h"
#include "app/shell/MainViewController.h"
#include "kit/devices/Analytics.h"
#include "kit/devices/CrashReporter.h"
#include "kit/devices/PushMessaging.h"
#include "kit/devices/SocialAppEvents.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Url.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Device.h"
#include "kit/ui/Window.h"

namespace {

constexpr double kAnalyticsDispatchInterval = 10;
constexpr int kScreenTypeTallPhone = 6; // the only screen that keeps its status bar

// A missing option and one that is not a string both give an empty string, so callers need only
// test for empty.
std::string stringOption(const kit::Value& options, std::string_view key)
{
    const kit::Value* value = options.find(key);
    return value && value->string() ? *value->string() : std::string();
}

// The headless host says so among the application's options.
bool runsWithoutWindow(const kit::Value& options)
{
    const kit::Value* given = options.find(kit::kLaunchOptionsApplicationOptionsKey);
    const kit::Value* headless = given ? given->find("--headless") : nullptr;
    // Only a boolean true counts; the option being present with a value of another type does not.
    return headless && headless->boolean() && *headless->boolean();
}

} // namespace

AppDelegate::~AppDelegate()
{
    // The observer's callback holds a plain `this`, so it must be gone before the object is. An id
    // of 0 means launch never registered one.
    if (tokenObserver)
        kit::NotificationCenter::defaultCenter().removeObserver(tokenObserver);
}

bool AppDelegate::applicationDidFinishLaunchingWithOptions(kit::Application& application, const kit::Value& options)
{
    // Started first so that a crash in the rest of the launch is already covered.
    kit::crashReporter().start();
    configureAnalytics();
    // Applied before the root controller exists, so that whatever reads the current sharing
    // settings from then on finds the command line's choice.
    applySharingOptions(options);
    auto defaults = kit::UserDefaults::standard();
    // A registered default answers only while nothing is stored, which makes the very first start
    // count as pending.
    defaults->registerDefaults({ { "showSetupAsistant", kit::Value("1") } });
    // Read before the root controller loads: showing the assistant stores NO at once.
    const bool setupAssistantPending = defaults->boolForKey("showSetupAsistant");

    auto& library = StaticDataContainer::shared();
    if (library.screenType() == kScreenTypeTallPhone) {
        application.setStatusBarHidden(false);
        application.setStatusBarStyle(kit::kStatusBarStyleLightContent);
    } else {
        application.setStatusBarHidden(true);
    }

    applicationWindow = std::make_shared<kit::Window>(kit::Device::screenBounds());
    const std::string document = stringOption(options, kit::kLaunchOptionsURLKey);
    rootController = std::make_shared<MainViewController>();
    // The controller has to know that it runs without a window before it is given a document or is
    // put into the window below.
    if (runsWithoutWindow(options))
        rootController->startWithoutWindow();
    if (!document.empty())
        rootController->importFromUrl(document);
    // Shortcuts are taken only from system version 9 on; on 8 or lower the option is ignored.
    if (const std::string shortcut = stringOption(options, kit::kLaunchOptionsShortcutItemKey);
        !shortcut.empty() && library.mainIOSVersion() > 8)
        rootController->openFromShortcut(shortcut);

    navController = std::make_shared<CustomNavigationController>(rootController);
    navController->setNavigationBarHidden(true);
    kit::ViewController::setRootViewController(*applicationWindow, navController);
    applicationWindow->makeKeyAndVisible();
    // Released only now that the window has been given the stack; earlier this would have been its
    // last owner.
    navController.reset();
    library.setMainViewController(rootController);

    kit::socialAppEvents().applicationDidFinishLaunching(options);
    auto& messaging = kit::pushMessaging();
    // A first start asks for notifications only once the user has been through the setup assistant.
    if (!setupAssistantPending) {
        messaging.registerForUserNotifications(
            kit::kUserNotificationTypeBadge | kit::kUserNotificationTypeSound | kit::kUserNotificationTypeAlert);
        messaging.registerForRemoteNotifications();
    }
    messaging.configure();
    // Limited to notifications sent by this messaging client. The id is kept for the destructor,
    // which ends the registration.
    tokenObserver = kit::NotificationCenter::defaultCenter().addObserver(kit::kPushMessagingTokenRefreshNotification,
        &messaging, [this](const kit::Notification&) { tokenRefreshNotification(); });
    return true;
}

void AppDelegate::applySharingOptions(const kit::Value& options)
{
    const kit::Value* given = options.find(kit::kLaunchOptionsApplicationOptionsKey);
    if (!given)
        return;
    // The options are laid over the settings in force. On an error the function returns before
    // `setCurrent`, so a single bad value leaves all settings as they were, including the valid
    // ones given with it.
    auto settings = SharingSettings::current().applyingApplicationOptions(*given);
    if (!settings) {
        kit::logError(settings.error().message);
        return;
    }
    SharingSettings::setCurrent(std::move(*settings));
}

void AppDelegate::configureAnalytics()
{
    auto& analytics = kit::analytics();
    analytics.setTrackUncaughtExceptions(false);
    analytics.setDispatchInterval(kAnalyticsDispatchInterval);
    analytics.createTracker(kit::Bundle::main().infoString("AnalyticsTrackingId"));
    analytics.setAllowIDFACollection(true);
}

bool AppDelegate::applicationOpenURL(kit::Application&, const std::string& url, const kit::Value& options)
{
    auto campaign = kit::campaignParametersFromUrl(url);
    // A campaign source named in the URL wins. Otherwise the host stands in: a URL with host
    // "news" is counted with medium "referrer" and source "news". A URL without a host adds
    // nothing.
    if (!campaign.contains("source")) {
        if (auto parsed = kit::Url::parse(url); parsed && !parsed->host.empty()) {
            campaign["medium"] = "referrer";
            campaign["source"] = parsed->host;
        }
    }
    // Sent before the test for an empty URL, so an empty one still counts as a screen view.
    kit::analytics().sendScreenView(campaign);
    if (url.empty())
        return true;
    const std::string sourceApplication = stringOption(options, "sourceApplication");
    // URLs that name a file are imported as documents; all others are treated as commands to the
    // application.
    if (kit::filePathFromUrl(url)) {
        StaticDataContainer::shared().tEvent("fileManager", "fileImported", sourceApplication);
        rootController->importFromUrl(url);
    } else {
        rootController->performUrlSchemeAction(url);
    }
    const kit::Value* annotation = options.find("annotation");
    // The answer to the system is the social client's, not whether the import or action worked. A
    // missing annotation is passed on as an empty value.
    return kit::socialAppEvents().openURL(url, sourceApplication, annotation ? *annotation : kit::Value());
}

bool AppDelegate::applicationContinueUserActivity(kit::Application&, const kit::UserActivity& activity)
{
    // An activity without a search item identifier opens nothing, yet is still reported as
    // handled.
    const std::string identifier = stringOption(activity.userInfo, kit::kSearchableItemActivityIdentifier);
    if (!identifier.empty())
        rootController->openFromSpotlight(identifier);
    return true;
}

void AppDelegate::applicationPerformActionForShortcutItem(
    kit::Application&, const std::string& type, const std::function<void(bool)>&)
{
    rootController->openFromShortcut(type);
}

void AppDelegate::applicationWillResignActive(kit::Application&)
{
    // With no canvas open there is nothing to pause. `applicationDidBecomeActive` undoes both
    // calls, so a step added here needs its counterpart there.
    if (auto canvas = StaticDataContainer::shared().mainDrawView()) {
        canvas->pauseThread();
        canvas->setShouldPresent(false);
    }
}

void AppDelegate::applicationDidBecomeActive(kit::Application&)
{
    kit::socialAppEvents().activateApp();
    if (auto canvas = StaticDataContainer::shared().mainDrawView()) {
        canvas->continueThread();
        canvas->setShouldPresent(true);
    }
}

void AppDelegate::applicationDidReceiveRemoteNotification(
    kit::Application&, const kit::Value&, const std::function<void(kit::BackgroundFetchResult)>& completion)
{
    kit::logInfo("push message received");
    // The system expects an answer for each message it delivers. The message itself is not read,
    // so there is never new data to report.
    if (completion)
        completion(kit::BackgroundFetchResult::noData);
}

void AppDelegate::tokenRefreshNotification()
{
    kit::logInfo("push messaging token refreshed");
    // The channel is connected again after each refresh of the token.
    kit::pushMessaging().connectToDirectChannel();
}
