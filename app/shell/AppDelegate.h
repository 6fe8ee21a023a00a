#pragma once

#include "kit/foundation/NotificationCenter.h"
#include "kit/ui/Application.h"

#include <memory>

class CustomNavigationController;
class MainViewController;
namespace kit {
class Window;
}

// The application's front door: at launch it starts the crash reporter, the analytics client, the
// social app-event reporter and the push-messaging client, builds the window with the navigation
// stack (bar hidden) and the root controller, and parks a document or shortcut the application was
// started with in the root controller. Afterwards it hands every outside request (documents, URLs,
// search results, shortcuts) to the root controller, and pauses the open canvas's drawing while the
// application is not active. It holds no document logic of its own.
//
// Push tokens and the contents of push messages are never logged: the log says only that one
// arrived.
// Thread: main.
class AppDelegate final : public kit::ApplicationDelegate {
public:
    AppDelegate() = default;
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    bool applicationDidFinishLaunchingWithOptions(kit::Application& application, const kit::Value& options) override;
    // `options` may carry "sourceApplication" (the other application's identifier) and "annotation".
    bool applicationOpenURL(kit::Application& application, const std::string& url, const kit::Value& options) override;
    bool applicationContinueUserActivity(kit::Application& application, const kit::UserActivity& activity) override;
    void applicationPerformActionForShortcutItem(
        kit::Application& application, const std::string& type, const std::function<void(bool)>& completion) override;
    void applicationWillResignActive(kit::Application& application) override;
    void applicationDidBecomeActive(kit::Application& application) override;
    void applicationDidReceiveRemoteNotification(kit::Application& application, const kit::Value& userInfo,
        const std::function<void(kit::BackgroundFetchResult)>& completion) override;

    const std::shared_ptr<MainViewController>& mainViewController() const { return rootController; }
    const std::shared_ptr<kit::Window>& window() const { return applicationWindow; }

private:
    void configureAnalytics();
    // The sharing options of the command line (--no-sharing and the servers' ports) become the
    // process's sharing settings; a bad port is logged and the defaults stay.
    void applySharingOptions(const kit::Value& options);
    void tokenRefreshNotification();

    std::shared_ptr<MainViewController> rootController;
    // Only while launch builds the window; the window keeps the stack afterwards.
    std::shared_ptr<CustomNavigationController> navController;
    std::shared_ptr<kit::Window> applicationWindow;
    kit::NotificationCenter::ObserverId tokenObserver = 0;
};
