/*
 * Covers the way from command line to running application: parsing options, running a delegate
 * under the headless host, and driving the SDL host with mouse events pushed into SDL's own queue.
 * Visitor is the delegate for the runs; it records the lifecycle calls and hands control to a
 * test's callback once the loop is running. The application and the selected device are shared by
 * the whole process, so the tests reset or restore them when they finish. Tests that open an SDL
 * window are skipped unless an environment variable asks for them.
 */
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Timer.h"
#include "kit/host/HeadlessHost.h"
#include "kit/host/SdlHost.h"
#include "kit/ui/Device.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/PinchGestureRecognizer.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "kit/ui/TextField.h"
#include "kit/ui/Window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(HostOptions, ParsesHostArgumentsAndChoosesTheDevice)
{
    const std::vector<std::string> good { "quillon", "--headless", "--device", "ipad", "--window-scale", "0.5",
        "--laser-meter" };
    auto options = kit::HostOptions::parse(good);
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->headless);
    EXPECT_TRUE(options->laserMeter);
    EXPECT_FALSE(options->help);
    EXPECT_EQ(options->windowScale, 0.5);
    // Parsing does more than fill the options: it also selects the device for the whole process,
    // which is why the default profile is put back at the end.
    EXPECT_EQ(kit::Device::profile().name, "ipad");
    // In each list the last argument is the one at fault, so the loop can expect bad.back() in the
    // message. The last list fails because its option lacks a value.
    for (const auto& bad : { std::vector<std::string> { "quillon", "--frobnicate" },
             std::vector<std::string> { "quillon", "--window-scale", "0" },
             std::vector<std::string> { "quillon", "--device", "nokia" },
             std::vector<std::string> { "quillon", "--exit-after" } }) {
        SCOPED_TRACE(bad.back());
        const auto refused = kit::HostOptions::parse(bad);
        ASSERT_FALSE(refused);
        EXPECT_NE(refused.error().message.find(bad.back()), std::string::npos) << refused.error().message;
        EXPECT_NE(refused.error().message.find("try --help"), std::string::npos) << refused.error().message;
    }
    ASSERT_TRUE(kit::Device::select(kit::Device::kDefaultProfile));
}

TEST(HostOptions, HelpNamesEveryOptionDeviceAndWindowKey)
{
    for (const char* asked : { "--help", "-h" }) {
        SCOPED_TRACE(asked);
        const auto options = kit::HostOptions::parse(std::vector<std::string> { "quillon", "--headless", asked });
        ASSERT_TRUE(options);
        EXPECT_TRUE(options->help);
    }
    const std::string usage = kit::HostOptions::usage("quillon");
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(usage.rfind("Usage: quillon", 0), 0u) << usage;
    for (const char* option : { "--help", "--headless", "--device", "--window-scale", "--exit-after", "--laser-meter",
             "QUILLON_LOG" }) {
        SCOPED_TRACE(option);
        EXPECT_NE(usage.find(option), std::string::npos);
    }
    // The names come from the device table itself, so a profile added there must also turn up in
    // the help.
    for (const auto& profile : kit::Device::profiles())
        EXPECT_NE(usage.find(profile.name), std::string::npos) << profile.name;
    const std::string controls(kit::SdlHost::controls());
    for (const char* control : { "mouse", "Alt", "Shift", "Backspace", "Return", "F5", "F6" }) {
        SCOPED_TRACE(control);
        EXPECT_NE(controls.find(control), std::string::npos);
    }
}

// Stops the host once the run loop has run work it posted and a window exists.
class Visitor final : public kit::ApplicationDelegate {
public:
    std::vector<std::string> calls;
    // Held here as well, so a test can still inspect the window after the host has returned.
    std::shared_ptr<kit::Window> window;
    // Set by the test before the run and called from posted work. It has to arrange for the host
    // to stop, or the run lasts until its deadline.
    std::function<void()> whenActive;
    bool applicationDidFinishLaunchingWithOptions(kit::Application&, const kit::Value&) override
    {
        calls.push_back("launch");
        window = std::make_shared<kit::Window>();
        auto root = std::make_shared<kit::View>();
        root->setBackgroundColor(kit::Color::rgb(1, 0, 0));
        window->setRootView(root);
        window->makeKeyAndVisible();
        return true;
    }
    void applicationDidBecomeActive(kit::Application&) override
    {
        calls.push_back("active");
        // Posting lets the activation call return first, so the callback runs from the loop
        // itself. The task captures this, so the visitor must live until the loop has run it.
        kit::dispatchMain([this] {
            calls.push_back("posted work");
            if (whenActive)
                whenActive();
        });
    }
    void applicationWillTerminate(kit::Application&) override { calls.push_back("terminate"); }
};

TEST(HeadlessHost, RunsTheApplicationOnTheRunLoop)
{
    kit::Application::shared().reset();
    auto visitor = std::make_shared<Visitor>();
    // A frame has laid the window out before the visitor stops the host.
    visitor->whenActive
        = [&] { kit::RunLoop::main().schedule(2 * kit::HostLoop::kFrameInterval, [] { kit::HostLoop::stop(); }); };
    kit::HostOptions options;
    options.exitAfterSeconds = 10; // a deadline, not a wait
    EXPECT_EQ(kit::HeadlessHost::run(visitor, options), 0);
    // The order matters: posted work can come only after activation has returned, and termination
    // comes after the loop has been stopped.
    EXPECT_EQ(visitor->calls, (std::vector<std::string> { "launch", "active", "posted work", "terminate" }));
    // Layout is no longer pending, which shows that a frame really ran before the stop.
    EXPECT_FALSE(visitor->window->rootView()->needsLayout());
    kit::Application::shared().reset();
}

// Queues one left-button mouse event at a pixel position of the given window. SDL copies the event
// into its queue, so the local one may go away at once.
void pushMouse(Uint32 type, Uint32 windowId, int x, int y)
{
    SDL_Event event {};
    event.type = type;
    // SDL_Event is a union, so only the fields that belong to the event's type may be filled in.
    if (type == SDL_MOUSEMOTION) {
        event.motion.windowID = windowId;
        event.motion.x = x;
        event.motion.y = y;
        // Marks the left button as held during the move, which makes it a drag and not a hover.
        event.motion.state = SDL_BUTTON_LMASK;
    } else {
        event.button.windowID = windowId;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = x;
        event.button.y = y;
    }
    SDL_PushEvent(&event);
}

TEST(SdlHost, OpensAWindowOfTheScreenSizeTimesTheScaleAndTurnsTheMouseIntoFingers)
{
    if (!std::getenv("QUILLON_SDL_SMOKE"))
        GTEST_SKIP() << "needs a display; run by the kit_host_sdl_smoke test under xvfb-run";
    ASSERT_TRUE(kit::Device::select("iphone-4s"));
    kit::Application::shared().reset();
    auto visitor = std::make_shared<Visitor>();
    int width = 0;
    int height = 0;
    std::vector<kit::Point> taps;
    // Zero means that no pinch has been reported yet; stage 3 waits for it to change.
    double pinchScale = 0;
    std::shared_ptr<kit::Timer> stepper;
    visitor->whenActive = [&] {
        auto root = visitor->window->rootView();
        root->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>(
            [&](kit::GestureRecognizer& r) { taps.push_back(r.locationInView(nullptr)); }));
        root->addGestureRecognizer(std::make_shared<kit::PinchGestureRecognizer>(
            [&](kit::GestureRecognizer& r) { pinchScale = static_cast<kit::PinchGestureRecognizer&>(r).scale(); }));
        // Each step waits until the host's frames have handled the last one: SDL reads the
        // modifier keys when it handles an event, not when the event was queued.
        stepper = kit::Timer::scheduledTimer(0.02, true, [&, stage = 0](kit::Timer&) mutable {
            auto window = kit::Application::shared().keyWindow();
            // The stage lives inside the lambda and lasts from one firing to the next. A case
            // moves on only when its condition holds; otherwise the same case is tried again at
            // the next firing, 0.02 seconds later.
            switch (stage) {
            case 0: // the window scale is 1.5: pixel (150, 300) is the point (100, 200)
                // Gives null until a window with this id exists, and then the stage stays at 0.
                if (SDL_Window* sdlWindow = SDL_GetWindowFromID(1)) {
                    SDL_GetWindowSize(sdlWindow, &width, &height);
                    pushMouse(SDL_MOUSEBUTTONDOWN, 1, 150, 300);
                    pushMouse(SDL_MOUSEBUTTONUP, 1, 150, 300);
                    ++stage;
                }
                break;
            case 1: // with Alt the second finger mirrors the mouse around the press point
                if (!taps.empty()) {
                    // The modifier is set before the press is queued, so it is already in force
                    // when the host handles that press.
                    SDL_SetModState(KMOD_LALT);
                    pushMouse(SDL_MOUSEBUTTONDOWN, 1, 300, 300);
                    ++stage;
                }
                break;
            case 2: // 30 points apart at the press, 90 after the mouse moved 30 points outward
                if (window->activeTouches().size() == 2) {
                    // The mouse moves 345 - 300 = 45 pixels, or 30 points at scale 1.5. The
                    // mirrored finger moves as far the other way, so the distance grows from 30 to
                    // 30 + 30 + 30 = 90 points and the pinch scale is 3.
                    pushMouse(SDL_MOUSEMOTION, 1, 345, 300);
                    ++stage;
                }
                break;
            case 3:
                if (pinchScale > 0) {
                    pushMouse(SDL_MOUSEBUTTONUP, 1, 345, 300);
                    ++stage;
                }
                break;
            default:
                // Stopping waits until both fingers have been lifted, so the release is handled
                // before the host ends. SDL keeps the modifier state globally, hence the reset.
                if (window->activeTouches().empty()) {
                    SDL_SetModState(KMOD_NONE);
                    kit::HostLoop::stop();
                }
                break;
            }
        });
    };
    kit::HostOptions options;
    options.windowScale = 1.5;
    options.exitAfterSeconds = 20;
    auto result = kit::SdlHost::run(visitor, options);
    stepper->invalidate();
    ASSERT_TRUE(result) << result.error().message;
    // A window of 480 by 720 pixels is a screen of 320 by 480 points at scale 1.5.
    EXPECT_EQ(width, 480);
    EXPECT_EQ(height, 720);
    EXPECT_EQ(taps, std::vector<kit::Point> { (kit::Point { 100, 200 }) });
    EXPECT_DOUBLE_EQ(pinchScale, 3);
    EXPECT_EQ(visitor->calls, (std::vector<std::string> { "launch", "active", "posted work", "terminate" }));
    kit::Application::shared().reset();
    ASSERT_TRUE(kit::Device::select(kit::Device::kDefaultProfile));
}

TEST(SdlHost, AClickOnAnOnScreenKeyTypesIntoTheFocusedField)
{
    if (!std::getenv("QUILLON_SDL_SMOKE"))
        GTEST_SKIP() << "needs a display; run by the kit_host_sdl_smoke test under xvfb-run";
    ASSERT_TRUE(kit::Device::select("iphone-4s"));
    kit::Application::shared().reset();
    auto visitor = std::make_shared<Visitor>();
    // Created outside the callback, so its text can still be read after the host has ended.
    auto field = std::make_shared<kit::TextField>(kit::Rect::make(20, 100, 280, 31));
    std::shared_ptr<kit::Timer> clicker;
    std::shared_ptr<kit::Timer> watcher;
    visitor->whenActive = [&] {
        // The field joins the window's views before it asks for the focus.
        visitor->window->rootView()->addSubview(field);
        field->becomeFirstResponder();
        // The click lands once the keys have come up; the window scale of 1.5 turns points into pixels.
        clicker = kit::Timer::scheduledTimer(kit::Keyboard::kAnimationDuration + 0.1, false, [&](kit::Timer&) {
            const auto key = kit::Keyboard::shared().key("k");
            // Without the key there is nothing to click. Stopping now ends the run early, and the
            // check of the typed text then fails on the empty field.
            if (!key) {
                kit::HostLoop::stop();
                return;
            }
            // Converts the key's bounds to the coordinates that the window's mouse positions are
            // based on. A centre at x = 100 points becomes pixel 150.
            const kit::Rect frame = key->convertRectToView(key->bounds(), nullptr);
            const int x = static_cast<int>(frame.midX() * 1.5);
            const int y = static_cast<int>(frame.midY() * 1.5);
            pushMouse(SDL_MOUSEBUTTONDOWN, 1, x, y);
            pushMouse(SDL_MOUSEBUTTONUP, 1, x, y);
            // The click is only queued at this point and handled by a later frame, so a second
            // timer keeps looking until the field has text.
            watcher = kit::Timer::scheduledTimer(0.02, true, [&](kit::Timer&) {
                if (!field->text().empty())
                    kit::HostLoop::stop();
            });
        });
    };
    kit::HostOptions options;
    options.windowScale = 1.5;
    options.exitAfterSeconds = 20;
    auto result = kit::SdlHost::run(visitor, options);
    // Either timer may be missing: the clicker if the delegate was never activated, the watcher if
    // the key was not found. They are stopped before the assertion below can leave the test,
    // because their callbacks refer to its locals.
    for (const auto& timer : { clicker, watcher })
        if (timer)
            timer->invalidate();
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(field->text(), "k");
    // Gives up the focus before the shared application is reset, so the next test does not start
    // with this field being edited.
    field->resignFirstResponder();
    kit::Application::shared().reset();
    ASSERT_TRUE(kit::Device::select(kit::Device::kDefaultProfile));
}

} // namespace
