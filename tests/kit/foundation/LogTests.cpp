#include "kit/foundation/Log.h"

#include <gtest/gtest.h>

TEST(Log, QuillonLogChoosesTheLowestLevelWrittenToStderr)
{
    struct Case {
        const char* setting;
        kit::LogLevel threshold;
    };
#ifdef NDEBUG
    constexpr auto buildDefault = kit::LogLevel::info; // optimised builds stay quiet about debug lines
#else
    constexpr auto buildDefault = kit::LogLevel::debug;
#endif
    const Case cases[] = {
        { "debug", kit::LogLevel::debug },
        { "info", kit::LogLevel::info },
        { "warning", kit::LogLevel::warning },
        { "error", kit::LogLevel::error },
        { nullptr, buildDefault },
        { "", buildDefault },
        { "verbose", buildDefault },
        { "DEBUG", buildDefault },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(unset)");
        EXPECT_EQ(kit::stderrLogThreshold(c.setting), c.threshold);
    }
}
