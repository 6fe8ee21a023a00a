/*
 * Checks that page and event calls made through either shared container reach the analytics
 * tracker in call order. The tracker outlives a single test, so its recorded hits are cleared
 * first.
 */
#include "app/foundation/FMSDCont.h"
#include "app/foundation/SDCont.h"
#include "kit/devices/Analytics.h"

#include <gtest/gtest.h>

TEST(UsageEvents, GoToTheAnalyticsTrackerUnchanged)
{
    auto& tracker = kit::analytics();
    tracker.clearRecordedHits();

    FMSDCont::shared().tPage("FileManager");
    FMSDCont::shared().tEvent("Files", "create", "camera");
    SDCont::shared().tEvent("Camera", "", "");

    using Kind = kit::AnalyticsHit::Kind;
    // The page named by tPage also appears in both later events, even the one sent through the
    // other container.
    const std::vector<kit::AnalyticsHit> expected = {
        { Kind::screenView, "FileManager", "", "", "" },
        { Kind::event, "FileManager", "Files", "create", "camera" },
        { Kind::event, "FileManager", "Camera", "", "" },
    };
    EXPECT_EQ(tracker.recordedHits(), expected);
}
