#pragma once

#include <string>
#include <vector>

namespace kit {

// Thread: main. The store's own review dialog, which the system shows at most as often as it
// chooses; an application only asks. The platform offers it by default; the stand-in follows the
// environment ("QUILLON_REVIEW_PROMPT" = "unavailable" for a system without it) and tests set the
// same through `setAvailable`. Nothing is shown on this machine: each request is logged and
// recorded, whether or not the dialog exists.
class ReviewPrompt {
public:
    virtual ~ReviewPrompt() = default;

    // Whether the system has its own review dialog.
    virtual bool isAvailable() const = 0;
    virtual void requestReview() = 0;

    virtual void setAvailable(bool available) = 0;
    // "requestReview" per request (with " unavailable" when the system has no dialog), in order,
    // since the process started or the last `reset`.
    virtual std::vector<std::string> recordedCalls() const = 0;
    // Forgets the requests and the setting, and reads the environment again.
    virtual void reset() = 0;
};

// The process's review dialog.
ReviewPrompt& reviewPrompt();

} // namespace kit
