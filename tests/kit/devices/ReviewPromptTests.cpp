/*
 * Asks the shared review prompt for a review under several values of one environment variable and
 * checks its availability and its record of calls. The prompt outlives each case, so a reset must
 * clear the record before the next one. A refused request is still recorded, with a suffix.
 */
#include "kit/devices/ReviewPrompt.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

TEST(ReviewPrompt, OfferedUnlessTheEnvironmentSaysOtherwiseAndRecordsEveryRequest)
{
    struct Case {
        const char* environment;
        bool available;
        const char* recorded;
    };
    const Case cases[] = {
        { "available", true, "requestReview" },
        { "", true, "requestReview" },
        { "unavailable", false, "requestReview unavailable" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment);
        test::ScopedEnvironment setting("QUILLON_REVIEW_PROMPT", c.environment);
        kit::reviewPrompt().reset();
        EXPECT_EQ(kit::reviewPrompt().isAvailable(), c.available);
        kit::reviewPrompt().requestReview();
        kit::reviewPrompt().requestReview();
        EXPECT_EQ(kit::reviewPrompt().recordedCalls(), (std::vector<std::string> { c.recorded, c.recorded }));
    }
    // An availability set by hand lasts until the reset, which also empties the record.
    kit::reviewPrompt().setAvailable(false);
    EXPECT_FALSE(kit::reviewPrompt().isAvailable());
    kit::reviewPrompt().reset();
    EXPECT_TRUE(kit::reviewPrompt().isAvailable());
    EXPECT_TRUE(kit::reviewPrompt().recordedCalls().empty());
}
