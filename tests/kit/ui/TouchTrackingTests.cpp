/*
 * Feeds touch phases to a TouchTracking by hand and checks the control event masks that come back,
 * and checks the slop area around a rectangle on its own.
 */
#include "kit/ui/ControlEvents.h"
#include "kit/ui/TouchTracking.h"

#include <gtest/gtest.h>

using kit::TouchTracking;

TEST(TouchTracking, SlopGrowsTheBoundsBySeventyPoints)
{
    const kit::Rect bounds = kit::Rect::make(0, 0, 40, 30);
    EXPECT_TRUE(TouchTracking::withinSlop(bounds, { -70, -70 }));
    // The far corner is 40 + 70 = 110 and 30 + 70 = 100, and that edge itself still counts as
    // within.
    EXPECT_TRUE(TouchTracking::withinSlop(bounds, { 110, 100 }));
    EXPECT_FALSE(TouchTracking::withinSlop(bounds, { 110.5, 10 }));
    EXPECT_FALSE(TouchTracking::withinSlop(bounds, { 10, -70.5 }));
}

TEST(TouchTracking, TrackingOutAndBackInEndsInsideOnce)
{
    TouchTracking tracking;
    EXPECT_EQ(tracking.began(false), kit::kControlEventTouchDown);
    EXPECT_EQ(tracking.moved(true), kit::kControlEventTouchDragInside);
    // Only the move that crosses the edge adds DragExit; the next one outside reports DragOutside
    // alone.
    EXPECT_EQ(tracking.moved(false), kit::kControlEventTouchDragOutside | kit::kControlEventTouchDragExit);
    EXPECT_EQ(tracking.moved(false), kit::kControlEventTouchDragOutside);
    EXPECT_EQ(tracking.moved(true), kit::kControlEventTouchDragInside | kit::kControlEventTouchDragEnter);
    EXPECT_EQ(tracking.ended(true), kit::kControlEventTouchUpInside);
    // The touch is over, so later phases give an empty mask.
    EXPECT_EQ(tracking.ended(true), 0u);
    EXPECT_EQ(tracking.moved(true), 0u);
}

TEST(TouchTracking, EndingOutsideOrCancelledNeverReportsInside)
{
    TouchTracking tracking;
    tracking.began(true);
    tracking.moved(false);
    EXPECT_EQ(tracking.ended(false), kit::kControlEventTouchUpOutside);
    EXPECT_EQ(tracking.began(true), kit::kControlEventTouchDown | kit::kControlEventTouchDownRepeat);
    EXPECT_EQ(tracking.cancelled(), kit::kControlEventTouchCancel);
    EXPECT_FALSE(tracking.isTracking());
    EXPECT_EQ(tracking.cancelled(), 0u);
}
