#pragma once

#include "kit/foundation/Value.h"
#include "kit/graphics/Geometry.h"
#include "kit/ui/Responder.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kit {

class Application;
class Window;

// Notifications the application posts on the default center (object: the application).
inline constexpr const char* kApplicationDidFinishLaunchingNotification = "kit.applicationDidFinishLaunching";
inline constexpr const char* kApplicationDidBecomeActiveNotification = "kit.applicationDidBecomeActive";
inline constexpr const char* kApplicationWillResignActiveNotification = "kit.applicationWillResignActive";
inline constexpr const char* kApplicationDidEnterBackgroundNotification = "kit.applicationDidEnterBackground";
inline constexpr const char* kApplicationWillEnterForegroundNotification = "kit.applicationWillEnterForeground";
inline constexpr const char* kApplicationWillTerminateNotification = "kit.applicationWillTerminate";
// User info: "orientation", the new device orientation (0 to 6).
inline constexpr const char* kDeviceOrientationDidChangeNotification = "kit.deviceOrientationDidChange";

// Keys of the launch options the host hands to `launch`: a document another application opened
// with this one, as a "file://" URL, and the type of the home-screen shortcut the user started it
// from.
inline constexpr const char* kLaunchOptionsURLKey = "url";
inline constexpr const char* kLaunchOptionsShortcutItemKey = "shortcutItem";
// The application's own command-line options, by option name ("--smb-port": "1445"; a switch
// without a value is true).
inline constexpr const char* kLaunchOptionsApplicationOptionsKey = "applicationOptions";

// A piece of work the user continues in the application: a tap on one of its items in the system
// search carries kSearchableItemActionType and, in its user info, the item's identifier under
// kSearchableItemActivityIdentifier.
struct UserActivity {
    std::string activityType;
    Value userInfo;
};
inline constexpr const char* kSearchableItemActionType = "kit.searchableItemAction";
inline constexpr const char* kSearchableItemActivityIdentifier = "kCSSearchableItemActivityIdentifier";

// What a handler of a push message found.
enum class BackgroundFetchResult { newData, noData, failed };

// A grant of running time in the background: the identifier `beginBackgroundTask` answers, or
// kInvalidBackgroundTask when none is held.
using BackgroundTaskIdentifier = std::uint64_t;
inline constexpr BackgroundTaskIdentifier kInvalidBackgroundTask = 0;

// Status bar styles: dark text, or light text for dark screens.
inline constexpr int kStatusBarStyleDefault = 0;
inline constexpr int kStatusBarStyleLightContent = 1;

// The application's own handlers of its lifecycle and of what the system hands it; each default
// does nothing and answers "not handled".
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual bool applicationDidFinishLaunchingWithOptions(Application&, const Value&) { return true; }
    virtual void applicationDidBecomeActive(Application&) { }
    virtual void applicationWillResignActive(Application&) { }
    virtual void applicationDidEnterBackground(Application&) { }
    virtual void applicationWillEnterForeground(Application&) { }
    virtual void applicationWillTerminate(Application&) { }
    // A URL handed over by another application; true when it was handled.
    virtual bool applicationOpenURL(Application&, const std::string&, const Value&) { return false; }
    // True when the activity was taken up.
    virtual bool applicationContinueUserActivity(Application&, const UserActivity&) { return false; }
    // A home-screen shortcut of the running application; `completion` (which may be empty) tells
    // whether it was handled.
    virtual void applicationPerformActionForShortcutItem(
        Application&, const std::string& /*type*/, const std::function<void(bool)>& completion)
    {
        if (completion)
            completion(false);
    }
    // A push message; `completion` (which may be empty) tells what its handling fetched.
    virtual void applicationDidReceiveRemoteNotification(
        Application&, const Value& /*userInfo*/, const std::function<void(BackgroundFetchResult)>& completion)
    {
        if (completion)
            completion(BackgroundFetchResult::noData);
    }
};

// The running application: its delegate and lifecycle (driven by the host), its windows, the
// stand-in for opening URLs in other applications (recorded, refused for schemes no application
// here answers), the icon badge, the idle-timer switch and the status bar's metrics from the
// device profile. Turning the device resizes the windows to the screen and posts
// kDeviceOrientationDidChangeNotification.
// Thread: main, except `applicationState`, which any thread may read.
class Application final : public Responder {
public:
    enum class State { notRunning, active, inactive, background };

    static Application& shared();

    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate) { appDelegate = std::move(delegate); }
    const std::shared_ptr<ApplicationDelegate>& delegate() const { return appDelegate; }
    State applicationState() const { return state; }

    // Lifecycle, as the host drives it. Each step happens only from the state it leaves.
    void launch(const Value& options = {});
    void resignActive();
    void becomeActive();
    void enterBackground(); // resigns first when active
    void enterForeground(); // becomes active afterwards
    void terminate();
    // Hands a URL to the delegate, as another application opening it would.
    bool handleOpenURL(const std::string& url, const Value& options = {});
    // Hand the delegate a search result tapped, a home-screen shortcut chosen and a push message
    // received while the application runs, as the system would.
    bool continueUserActivity(const UserActivity& activity);
    void performActionForShortcutItem(const std::string& type, const std::function<void(bool)>& completion = {});
    void receiveRemoteNotification(
        const Value& userInfo, const std::function<void(BackgroundFetchResult)>& completion = {});

    // Background running time: work that must not be cut off when the user leaves the application
    // holds a grant from begin to end. When the time runs out the system calls the grant's expiry
    // handler, which must end it; a grant ended before then never expires. Ending an identifier
    // that is not held does nothing.
    BackgroundTaskIdentifier beginBackgroundTask(std::function<void()> expirationHandler);
    void endBackgroundTask(BackgroundTaskIdentifier identifier);
    std::size_t backgroundTaskCount() const { return backgroundTasks.size(); }
    // Test hook: background time runs out now, so every grant held hears its expiry handler, oldest
    // first; a handler that does not end its grant leaves it held.
    void expireBackgroundTasks();

    // Windows. The key window takes typed keys and is the one the hosts show.
    void addWindow(std::shared_ptr<Window> window);
    void removeWindow(const Window& window);
    const std::vector<std::shared_ptr<Window>>& windows() const { return windowList; }
    std::shared_ptr<Window> keyWindow() const;
    void makeKeyWindow(const std::shared_ptr<Window>& window);

    // Other applications: only the schemes someone here answers can be opened; every attempt is
    // recorded.
    bool canOpenURL(const std::string& url) const;
    bool openURL(const std::string& url);
    const std::vector<std::string>& openedURLs() const { return opened; }

    int applicationIconBadgeNumber() const { return badge; }
    void setApplicationIconBadgeNumber(int number) { badge = number; }
    bool idleTimerDisabled() const { return idleTimerOff; }
    void setIdleTimerDisabled(bool disabled) { idleTimerOff = disabled; }
    bool statusBarHidden() const { return statusBarOff; }
    void setStatusBarHidden(bool hidden) { statusBarOff = hidden; }
    int statusBarStyle() const { return barStyle; }
    void setStatusBarStyle(int style) { barStyle = style; }
    // Whether the controllers on screen decide the status bar (the default), or only the
    // application's own calls above: the bundle's "ViewControllerBasedStatusBarAppearance",
    // read at launch.
    bool viewControllerBasedStatusBarAppearance() const { return controllerBasedStatusBar; }
    // Zero while hidden.
    Rect statusBarFrame() const;
    int statusBarOrientation() const;

    // Forgets windows, delegate and state, and stops following the device: for tests and a
    // restarted host.
    void reset();

private:
    Application();
    void deviceTurned(int orientation);
    void post(const char* name);

    std::shared_ptr<ApplicationDelegate> appDelegate;
    // Written on the main thread only; atomic so that workers can ask whether they run in the background.
    std::atomic<State> state = State::notRunning;
    std::vector<std::shared_ptr<Window>> windowList;
    std::weak_ptr<Window> key;
    std::vector<std::string> opened;
    int badge = 0;
    bool idleTimerOff = false;
    bool statusBarOff = false;
    int barStyle = kStatusBarStyleDefault;
    bool controllerBasedStatusBar = true;
    int orientationObserver = 0;
    std::map<BackgroundTaskIdentifier, std::function<void()>> backgroundTasks; // by identifier, oldest first
    BackgroundTaskIdentifier lastBackgroundTask = kInvalidBackgroundTask;
};

} // namespace kit
