/*
 * Stands in for the store's review dialog by recording requests, with a flag for whether the
 * dialog exists. The flag comes from the environment on construction and on reset, and
 * setAvailable overrides it until the next reset.
 */
#include "kit/devices/ReviewPrompt.h"

#include "kit/devices/RecordedCalls.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"

#include <cstdlib>
#include <string_view>

namespace kit {

namespace {

    bool availableFromEnvironment()
    {
        const char* value = std::getenv("QUILLON_REVIEW_PROMPT");
        // Only this exact word turns the dialog off; unset or anything else leaves it available.
        return !value || std::string_view(value) != "unavailable";
    }

    class ReviewPromptStandIn final : public ReviewPrompt {
    public:
        // Members are initialised first, so reset already has a list to clear.
        ReviewPromptStandIn() { reset(); }

        bool isAvailable() const override { return available; }

        void requestReview() override
        {
            KIT_ASSERT(isMainThread());
            calls.add(available ? "requestReview" : "requestReview unavailable");
        }

        void setAvailable(bool newAvailable) override { available = newAvailable; }
        std::vector<std::string> recordedCalls() const override { return calls.list(); }

        void reset() override
        {
            available = availableFromEnvironment();
            calls.clear();
        }

    private:
        bool available = true;
        RecordedCalls calls { "review prompt" };
    };

} // namespace

ReviewPrompt& reviewPrompt()
{
    static ReviewPromptStandIn standIn;
    return standIn;
}

} // namespace kit
