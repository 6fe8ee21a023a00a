#pragma once

#include "kit/foundation/Dispatch.h"

#include <functional>
#include <memory>
#include <string>

namespace kit {
class Label;
}

// While password entry is blocked, a heading says how many whole seconds are left ("_TRY_AGAIN_IN_"
// of the "FileManager" table, a format with the seconds), refreshed every second; once entry opens
// the heading gets its own text back and `opened` runs. The countdown does not own the heading.
// Thread: main.
class RetryCountdown final {
public:
    RetryCountdown(std::function<double()> remainingSeconds, std::function<void()> opened);
    ~RetryCountdown();
    RetryCountdown(const RetryCountdown&) = delete;
    RetryCountdown& operator=(const RetryCountdown&) = delete;

    // Looks at the block now: while it lasts the heading counts down, its own text kept for later.
    // Answers whether entry is blocked.
    bool start(const std::shared_ptr<kit::Label>& heading, std::string ownText);
    bool running() const { return static_cast<bool>(heading.lock()); }

    // The text shown with `seconds` left.
    static std::string text(int seconds);

private:
    void tick();

    std::function<double()> remaining;
    std::function<void()> opened;
    std::weak_ptr<kit::Label> heading;
    std::string ownText;
    kit::DispatchToken next;
};
