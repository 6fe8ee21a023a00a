/*
 * Checks the hit recorder behind kit::analytics(): hits come back in the order they were sent,
 * each with the screen name in force at that moment, and the queue has a fixed limit. The tracker
 * is one shared object, so both tests clear the recorded hits before they start and again at the
 * end.
 */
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

TEST(Analytics, KeepsABoundedQueueThatDropsTheOldestHits)
{
    auto& tracker = kit::analytics();
    tracker.clearRecordedHits();
    test::LogCapture log; // the hits' log lines stay out of the test's output
    constexpr std::size_t kBeyond = 25;
    for (std::size_t index = 0; index < kit::Analytics::kHitQueueCapacity + kBeyond; ++index)
        tracker.sendEvent("Files", "share", std::to_string(index));

    const auto hits = tracker.recordedHits();
    ASSERT_EQ(hits.size(), kit::Analytics::kHitQueueCapacity);
    // Labels run from 0 to capacity + 24. The first 25 fall out, so the oldest hit left is "25".
    EXPECT_EQ(hits.front().label, std::to_string(kBeyond));
    EXPECT_EQ(hits.back().label, std::to_string(kit::Analytics::kHitQueueCapacity + kBeyond - 1));
    tracker.clearRecordedHits();
}
