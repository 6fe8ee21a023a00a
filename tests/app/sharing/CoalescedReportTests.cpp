/*
 * Holds CoalescedReport to its limit on repeated texts, using a clock that moves only by hand. A
 * server thread's text passes at once the first time and is then held back until the clock has
 * moved by kInterval and the main loop has turned, while a report from the main thread is not held
 * back.
 */
#include "app/sharing/CoalescedReport.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/RunLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The reports a server thread makes, one after another.
void reportFromAThread(CoalescedReport& report, const std::vector<std::string>& texts)
{
    std::thread([&] {
        for (const auto& text : texts)
            report.report(text);
    }).join();
}

} // namespace

TEST(CoalescedReport, PassesEachTextOnceAnIntervalOfTheMainClockAndAtOnceFromTheMainThread)
{
    test::ManualClockScope time;
    std::mutex mutex;
    std::vector<std::string> heard;
    CoalescedReport report([&](const std::string& text) {
        // The callback runs on the reporting thread, so the list is locked here and in heardSoFar.
        std::lock_guard lock(mutex);
        heard.push_back(text);
    });
    const auto heardSoFar = [&] {
        std::lock_guard lock(mutex);
        return heard;
    };
    const auto turnTheMainLoop = [] {
        bool turned = false;
        kit::dispatchMain([&] { turned = true; });
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return turned; }, test::kPatience));
    };

    reportFromAThread(report, { "AFP", "AFP", "SMB", "AFP" });
    EXPECT_EQ(heardSoFar(), (std::vector<std::string> { "AFP", "SMB" }));

    // An idle main loop turns for every message: a turn alone must not let the texts through again.
    turnTheMainLoop();
    reportFromAThread(report, { "SMB", "AFP" });
    EXPECT_EQ(heardSoFar(), (std::vector<std::string> { "AFP", "SMB" }));

    time.clock().advance(CoalescedReport::kInterval);
    turnTheMainLoop();
    reportFromAThread(report, { "SMB", "AFP", "SMB" });
    EXPECT_EQ(heardSoFar(), (std::vector<std::string> { "AFP", "SMB", "SMB", "AFP" }));

    // "AFP" has already passed in this interval, so a fifth entry shows that the limit was
    // bypassed.
    report.report("AFP");
    EXPECT_EQ(heardSoFar().size(), 5u) << "a report made on the main thread waited";
}
