#include "kit/devices/Analytics.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

TEST(Analytics, RecordsHitsWithTheScreenNameAndLogsThem)
{
    auto& tracker = kit::analytics();
    tracker.clearRecordedHits();
    test::LogCapture log;

    tracker.sendEvent("Start", "open", "first");
    tracker.setScreenName("FileManager");
    tracker.sendScreenView();
    tracker.sendEvent("Files", "share", "pdf");

    using Kind = kit::AnalyticsHit::Kind;
    const std::vector<kit::AnalyticsHit> expected = {
        { Kind::event, "", "Start", "open", "first" },
        { Kind::screenView, "FileManager", "", "", "" },
        { Kind::event, "FileManager", "Files", "share", "pdf" },
    };
    EXPECT_EQ(tracker.recordedHits(), expected);
    EXPECT_TRUE(log.contains("analytics: screen view \"FileManager\""));
    EXPECT_TRUE(log.contains("analytics: event \"Files\" \"share\" \"pdf\""));

    tracker.clearRecordedHits();
    EXPECT_TRUE(tracker.recordedHits().empty());
}
