#include "kit/foundation/Log.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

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

// The test runner's watcher turns a frame the compositor could not draw into a failure of the test
// that drew it, also while the test reads the log through a sink of its own.
TEST(Log, ACompositorDrawingFailureFailsTheTestWhateverSinkIsInstalled)
{
    std::vector<std::string> read;
    const kit::LogSink previous
        = kit::setLogSink([&](kit::LogLevel, std::string_view line) { read.emplace_back(line); });
    EXPECT_NONFATAL_FAILURE(kit::logWarning("compositor: drawing failed, drawing the next frame afresh: out of memory"),
        "compositor: drawing failed");
    kit::logWarning("compositor: a frame drawn");
    kit::setLogSink(previous);
    EXPECT_EQ(read.size(), 2u) << "the sink still reads every line";
}

// A test that reads the log through a sink of its own still learns why the process ended.
TEST(Log, AFailedAssertionReachesTheErrorStreamWhateverSinkIsInstalled)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            kit::setLogSink([](kit::LogLevel, std::string_view) {});
            KIT_ASSERT(1 + 1 == 3);
        },
        "assertion failed: 1 \\+ 1 == 3 at .*LogTests.cpp");
}
