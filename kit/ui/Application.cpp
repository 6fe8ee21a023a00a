/*
 * Drives the application object through its lifecycle and keeps its windows, background grants,
 * opened URLs and status bar settings. A lifecycle step first checks the state it may leave and
 * otherwise returns silently; then it changes the state, calls the delegate and posts the matching
 * notification, in that order, except that terminate changes the state last. launch and
 * enterForeground finish through becomeActive, and enterBackground begins with resignActive, so
 * inactive lies between active and background. Turns of the device come in through an observer the
 * constructor registers.
 */
#include "kit/ui/Application.h"

#include "kit/foundation/Bundle.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/FreedMemory.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/Device.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Window.h"

#include <algorithm>

namespace kit {

namespace {
    // Schemes some application on a phone answers: the browser, mail, phone, messages, the store
    // and the settings.
    constexpr const char* kOpenableSchemes[] = { "http", "https", "mailto", "tel", "sms", "itms-apps", "app-settings" };

    std::string schemeOf(const std::string& url)
    {
        const auto colon = url.find(':');
        if (colon == std::string::npos || colon == 0)
            return {};
        std::string scheme = url.substr(0, colon);
        std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
        return scheme;
    }
}

Application& Application::shared()
{
    static Application application;
    return application;
}

Application::Application()
{
    // Made first, the run loop is destroyed after the application at exit, so the windows' layers
    // can still cancel their animation timers then; so is the notification center, which the
    // delegate and the controllers still leave then.
    RunLoop::main();
    NotificationCenter::defaultCenter();
    orientationObserver = Device::addOrientationObserver([this](int orientation) { deviceTurned(orientation); });
}

// Makes no lifecycle call and posts nothing. lastBackgroundTask keeps counting, so an identifier
// handed out before a reset cannot end a grant begun after it.
void Application::reset()
{
    appDelegate.reset();
    state = State::notRunning;
    windowList.clear();
    key.reset();
    opened.clear();
    badge = 0;
    idleTimerOff = false;
    statusBarOff = false;
    barStyle = kStatusBarStyleDefault;
    controllerBasedStatusBar = true;
    backgroundTasks.clear();
}

BackgroundTaskIdentifier Application::beginBackgroundTask(std::function<void()> expirationHandler)
{
    // Counting up before use makes the first identifier 1, so 0 stays free for
    // kInvalidBackgroundTask, and the rising keys keep the map in order of age.
    const BackgroundTaskIdentifier identifier = ++lastBackgroundTask;
    backgroundTasks.emplace(identifier, std::move(expirationHandler));
    return identifier;
}

void Application::endBackgroundTask(BackgroundTaskIdentifier identifier)
{
    backgroundTasks.erase(identifier);
}

void Application::expireBackgroundTasks()
{
    // Only the grants held at this point are visited; one begun by a handler waits for the next
    // call.
    std::vector<BackgroundTaskIdentifier> held;
    for (const auto& [identifier, handler] : backgroundTasks)
        held.push_back(identifier);
    // A handler may end any grant, its own included, so each is looked up again before it runs.
    for (const auto identifier : held) {
        const auto found = backgroundTasks.find(identifier);
        if (found == backgroundTasks.end() || !found->second)
            continue;
        // The copy keeps the callable alive while it runs: a handler that ends its own grant
        // erases the map entry holding the original.
        const auto handler = found->second;
        handler();
    }
}

void Application::post(const char* name)
{
    NotificationCenter::defaultCenter().post(name, this);
}

void Application::launch(const Value& options)
{
    KIT_ASSERT(isMainThread());
    if (state != State::notRunning)
        return;
    // Set before the delegate is called, so a second launch from within its callback returns at
    // once.
    state = State::inactive;
    // Photos and canvases come and go for the life of the process: what they free goes back.
    mapLargeAllocationsApart();
    const auto& info = Bundle::main().infoDictionary();
    const auto controllerBased = info.find("ViewControllerBasedStatusBarAppearance");
    // A missing or non-boolean entry counts as true; only an explicit false takes the status bar
    // away from the controllers.
    controllerBasedStatusBar
        = controllerBased == info.end() || !controllerBased->second.boolean() || *controllerBased->second.boolean();
    // The local shared_ptr keeps the delegate alive through the call even if it replaces itself
    // with setDelegate meanwhile; the other steps hold it the same way.
    if (auto d = appDelegate)
        d->applicationDidFinishLaunchingWithOptions(*this, options);
    post(kApplicationDidFinishLaunchingNotification);
    becomeActive();
}

void Application::becomeActive()
{
    if (state != State::inactive)
        return;
    state = State::active;
    if (auto d = appDelegate)
        d->applicationDidBecomeActive(*this);
    post(kApplicationDidBecomeActiveNotification);
}

void Application::resignActive()
{
    if (state != State::active)
        return;
    state = State::inactive;
    if (auto d = appDelegate)
        d->applicationWillResignActive(*this);
    post(kApplicationWillResignActiveNotification);
}

void Application::enterBackground()
{
    resignActive();
    if (state != State::inactive)
        return;
    state = State::background;
    if (auto d = appDelegate)
        d->applicationDidEnterBackground(*this);
    post(kApplicationDidEnterBackgroundNotification);
}

void Application::enterForeground()
{
    if (state != State::background)
        return;
    state = State::inactive;
    if (auto d = appDelegate)
        d->applicationWillEnterForeground(*this);
    post(kApplicationWillEnterForegroundNotification);
    becomeActive();
}

void Application::terminate()
{
    if (state == State::notRunning)
        return;
    if (auto d = appDelegate)
        d->applicationWillTerminate(*this);
    post(kApplicationWillTerminateNotification);
    // Changed last, so the delegate and the observers still see the state the application was in.
    state = State::notRunning;
}

bool Application::handleOpenURL(const std::string& url, const Value& options)
{
    auto d = appDelegate;
    return d && d->applicationOpenURL(*this, url, options);
}

bool Application::continueUserActivity(const UserActivity& activity)
{
    auto d = appDelegate;
    return d && d->applicationContinueUserActivity(*this, activity);
}

void Application::performActionForShortcutItem(const std::string& type, const std::function<void(bool)>& completion)
{
    // A delegate takes over the duty to call `completion`; it is answered here only when there is
    // none, so the caller still hears a result.
    if (auto d = appDelegate)
        d->applicationPerformActionForShortcutItem(*this, type, completion);
    else if (completion)
        completion(false);
}

void Application::receiveRemoteNotification(
    const Value& userInfo, const std::function<void(BackgroundFetchResult)>& completion)
{
    if (auto d = appDelegate)
        d->applicationDidReceiveRemoteNotification(*this, userInfo, completion);
    else if (completion)
        completion(BackgroundFetchResult::noData);
}

void Application::addWindow(std::shared_ptr<Window> window)
{
    if (std::find(windowList.begin(), windowList.end(), window) != windowList.end())
        return;
    // Must come before the move below, which empties `window`. The pointer must not be null.
    window->setNextResponder(this);
    windowList.push_back(std::move(window));
}

void Application::removeWindow(const Window& window)
{
    std::erase_if(windowList, [&](const auto& w) { return w.get() == &window; });
}

std::shared_ptr<Window> Application::keyWindow() const
{
    return key.lock();
}

void Application::makeKeyWindow(const std::shared_ptr<Window>& window)
{
    addWindow(window);
    // Held weakly, as the list owns the window, and set before the keyboard is told, so
    // keyWindow() already answers the new one.
    key = window;
    Keyboard::shared().keyWindowDidChange();
}

bool Application::canOpenURL(const std::string& url) const
{
    const std::string scheme = schemeOf(url);
    return std::any_of(
        std::begin(kOpenableSchemes), std::end(kOpenableSchemes), [&](const char* s) { return scheme == s; });
}

bool Application::openURL(const std::string& url)
{
    opened.push_back(url);
    return canOpenURL(url);
}

Rect Application::statusBarFrame() const
{
    if (statusBarOff)
        return {};
    return Rect::make(0, 0, Device::screenSize().width, Device::statusBarHeight());
}

int Application::statusBarOrientation() const
{
    return Device::interfaceOrientation();
}

void Application::deviceTurned(int orientation)
{
    const Rect screen = Device::screenBounds();
    // Resizing may run code that adds or removes windows; the copy keeps the loop's iterators
    // valid and the windows alive.
    const auto list = windowList;
    for (const auto& window : list) {
        if (window->bounds().size != screen.size)
            window->setFrame(screen);
    }
    // Posted after the loop, so observers find the windows already resized, and posted even when
    // no window needed a new size.
    NotificationCenter::defaultCenter().post(kDeviceOrientationDidChangeNotification, this,
        Value(Value::Dictionary { { "orientation", Value(orientation) } }));
}

} // namespace kit
