#pragma once

// What tests do on the main loop's stage: wait for a condition with a deadline, let the manual
// clock run a screen's timers until a condition holds, and find the alerts a screen shows. Header
// only, so a binary that uses just the waits needs no link to the host or the views.
// Thread: main.
#include "kit/foundation/RunLoop.h"
#include "kit/host/TestHost.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/Window.h"
#include "tests/support/Patience.h"

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace test {

// Turns the main loop until `done` holds; false once `seconds` of real time have passed. A wait on
// what only another process changes also needs a `LoopWaker` beside it.
[[nodiscard]] inline bool waitFor(const std::function<bool()>& done, double seconds = kPatience)
{
    return kit::RunLoop::main().runUntil(done, seconds);
}

// Waits for what another thread makes true while the main loop is not turned, as a busy screen
// holds it; false once `seconds` of real time have passed.
[[nodiscard]] inline bool waitHoldingTheMainLoop(const std::function<bool()>& done, double seconds = kPatience)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Moves the host's manual clock on by `step` and turns the main loop for as long in real time,
// until `done` holds; false once `seconds` of real time have passed. The clock keeps pace with
// real time, so the screen's timers, animations and fades run while background work and the
// network answer as they would.
[[nodiscard]] inline bool settle(
    kit::TestHost& host, const std::function<bool()>& done, double seconds = kPatience, double step = 0.05)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        host.advance(step);
        static_cast<void>(kit::RunLoop::main().runUntil(done, step));
    }
    return true;
}

// The alerts on screen in `window`, in the order they were shown: each stands on its shade, a
// subview of the window.
inline std::vector<std::shared_ptr<kit::AlertView>> shownAlerts(const kit::Window& window)
{
    std::vector<std::shared_ptr<kit::AlertView>> shown;
    for (const auto& shade : window.subviews())
        for (const auto& view : shade->subviews())
            if (auto alert = std::dynamic_pointer_cast<kit::AlertView>(view))
                shown.push_back(alert);
    return shown;
}

// The alerts on screen in all the application's windows.
inline std::vector<std::shared_ptr<kit::AlertView>> shownAlerts()
{
    std::vector<std::shared_ptr<kit::AlertView>> shown;
    for (const auto& window : kit::Application::shared().windows())
        for (auto& alert : shownAlerts(*window))
            shown.push_back(std::move(alert));
    return shown;
}

// The alert shown last, the one a user would answer; null when none shows.
inline std::shared_ptr<kit::AlertView> shownAlert()
{
    const auto shown = shownAlerts();
    return shown.empty() ? nullptr : shown.back();
}

} // namespace test
