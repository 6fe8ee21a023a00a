/*
 * Drives a ScrollView with simulated drags and checks where it comes to rest and what it tells its
 * delegate. The fixture shows a 320 by 480 scroller over five pages of content and attaches a
 * ScrollLog, which records the calls in order. A test drags or sets an offset, calls settle() to
 * let ten seconds pass so that glides and animations have ended, and then reads the offset and the
 * log. The content touch policy is shared by all scroll views, so the fixture resets it when it
 * goes.
 */
#include "Finger.h"
#include "kit/ui/ScrollView.h"

#include <gtest/gtest.h>

using kit::Point;
using kit::Rect;
using kit::ScrollView;

namespace {

// Writes down the delegate calls by name, and may move the resting place of a lift.
class ScrollLog final : public kit::ScrollViewDelegate {
public:
    // Counted apart from the named calls, because the number of scroll steps varies with the glide
    // and would spoil comparisons of the exact call order.
    void scrollViewDidScroll(ScrollView&) override { ++scrolls; }
    void scrollViewWillBeginDragging(ScrollView&) override { calls.push_back("willBeginDragging"); }
    // The target comes in by reference. The scroller's own proposal is saved before it is
    // overwritten, so proposedTarget still shows what the physics chose when a replacement is set.
    void scrollViewWillEndDragging(ScrollView&, Point velocity, Point& target) override
    {
        calls.push_back("willEndDragging");
        liftVelocity = velocity;
        proposedTarget = target;
        if (replacementTarget)
            target = *replacementTarget;
    }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override
    {
        calls.push_back(decelerate ? "didEndDragging decelerating" : "didEndDragging");
    }
    void scrollViewWillBeginDecelerating(ScrollView&) override { calls.push_back("willBeginDecelerating"); }
    void scrollViewDidEndDecelerating(ScrollView&) override { calls.push_back("didEndDecelerating"); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { calls.push_back("didEndScrollingAnimation"); }

    std::vector<std::string> calls;
    int scrolls = 0;
    Point liftVelocity;
    Point proposedTarget;
    std::optional<Point> replacementTarget;
};

// A content view that keeps its touches while it drags an item, like a file item being moved.
class DraggingItem final : public kit::View {
public:
    using View::View;
    void touchesBegan(const kit::TouchSet&, const kit::Event&) override { log.push_back("began"); }
    void touchesMoved(const kit::TouchSet&, const kit::Event&) override { log.push_back("moved"); }
    void touchesEnded(const kit::TouchSet&, const kit::Event&) override { log.push_back("ended"); }
    void touchesCancelled(const kit::TouchSet&, const kit::Event&) override { log.push_back("cancelled"); }
    // Read by the touch policy in the pan test: while true, the pan may not take this view's
    // touches away.
    bool dragging = false;
    std::vector<std::string> log;
};

class ScrollViewTest : public testing::Test {
protected:
    ScrollViewTest()
    {
        auto root = std::make_shared<kit::View>();
        host.show(root);
        root->addSubview(scroller);
        scroller->setContentSize({ 320 * 5, 480 });
        scroller->setDelegate(log);
    }
    // The policy is static, so one left in place would carry over into later tests, along with
    // anything its closure refers to.
    ~ScrollViewTest() override { kit::ScrollView::setContentTouchPolicy({}); }

    void settle() { host.advance(10); }

    kit::TestHost host { "iphone-8" };
    std::shared_ptr<ScrollView> scroller = std::make_shared<ScrollView>(Rect::make(0, 0, 320, 480));
    std::shared_ptr<ScrollLog> log = std::make_shared<ScrollLog>();
    test::Finger finger { host };
};

} // namespace

TEST_F(ScrollViewTest, PagingSettlesOnPagesAfterDragsOfVariousSpeeds)
{
    struct Case {
        const char* name;
        double startPage;
        double distance; // finger movement, negative to the left (towards later pages)
        double stepSeconds;
        double page;
    };
    // Page 2 starts at 640 and its half-way mark is 800. A finger going 100 to the left brings the
    // offset to 740 at most, which springs back; 200 to the left passes the mark and turns to 960.
    // The short flicks cover 60 points in 0.1 seconds and turn by their speed alone.
    const Case cases[] = {
        { "slow short drag springs back", 2, -100, 0.1, 2 },
        { "slow drag past half turns", 2, -200, 0.1, 3 },
        { "quick short flick turns", 2, -60, 0.01, 3 },
        { "quick flick back turns back", 2, 60, 0.01, 1 },
        { "fast long fling turns one page only", 1, -300, 0.005, 2 },
        { "fling past the last page stays", 4, -150, 0.005, 4 },
        { "fling before the first page stays", 0, 150, 0.005, 0 },
    };
    scroller->setPagingEnabled(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scroller->setContentOffset({ c.startPage * 320, 0 });
        // Cleared after the offset is set, so the log holds only what this drag causes.
        log->calls.clear();
        // The step time sets the speed: 100 points in 10 * 0.1 seconds is 100 points per second,
        // while 300 points in 10 * 0.005 seconds is 6000.
        host.drag({ { 160, 240 }, { 160 + c.distance, 240 } }, 10 * c.stepSeconds);
        settle();
        EXPECT_EQ(scroller->contentOffset(), (Point { c.page * 320, 0 }));
        EXPECT_FALSE(scroller->isDecelerating());
        EXPECT_FALSE(scroller->isDragging());
        // Only a lower bound, since a lift that glides reports more calls than one that does not.
        // It also guards front() against an empty log.
        ASSERT_GE(log->calls.size(), 3u);
        EXPECT_EQ(log->calls.front(), "willBeginDragging");
        EXPECT_EQ(log->proposedTarget, (Point { c.page * 320, 0 }));
    }
}

TEST_F(ScrollViewTest, DelegateCallsComeInOrderAndTargetCanBeMoved)
{
    // Content as wide as the scroller leaves only vertical movement.
    scroller->setContentSize({ 320, 4000 });
    // The delegate's target must win over the resting place of the fling, and the glide still has
    // to run and report its end.
    log->replacementTarget = Point { 0, 44 };
    host.drag({ { 160, 400 }, { 160, 200 } }, 10 * 0.01);
    EXPECT_TRUE(scroller->isDecelerating());
    EXPECT_GT(log->liftVelocity.y, 0); // the content moves towards larger offsets
    settle();
    EXPECT_EQ(scroller->contentOffset(), (Point { 0, 44 }));
    EXPECT_EQ(log->calls,
        (std::vector<std::string> { "willBeginDragging", "willEndDragging", "didEndDragging decelerating",
            "willBeginDecelerating", "didEndDecelerating" }));
    EXPECT_GT(log->scrolls, 10);
}

TEST_F(ScrollViewTest, FreeScrollingCoastsAndStopsAtTheEdge)
{
    scroller->setContentSize({ 320, 2000 });
    host.drag({ { 160, 400 }, { 160, 100 } }, 10 * 0.005); // a hard fling
    // The finger moves 300 points, so a target beyond that shows that the lift coasts on.
    EXPECT_GT(log->proposedTarget.y, 300);
    settle();
    EXPECT_DOUBLE_EQ(scroller->contentOffset().y, 2000 - 480);

    host.drag({ { 160, 100 }, { 160, 400 } }, 10 * 0.005);
    settle();
    EXPECT_DOUBLE_EQ(scroller->contentOffset().y, 0);
}

TEST_F(ScrollViewTest, ScrollingOffLeavesProgrammaticScrollingWorking)
{
    scroller->setScrollEnabled(false);
    // Switching scrolling off stops the finger only: this drag moves nothing and makes no delegate
    // call, while the animated call below still works.
    host.drag({ { 300, 240 }, { 50, 240 } }, 10 * 0.01);
    settle();
    EXPECT_EQ(scroller->contentOffset(), (Point { 0, 0 }));
    EXPECT_TRUE(log->calls.empty());

    scroller->setContentOffset({ 640, 0 }, true);
    // Part of the way through the animation the offset lies strictly between start and target.
    host.advance(0.05);
    EXPECT_GT(scroller->contentOffset().x, 0);
    EXPECT_LT(scroller->contentOffset().x, 640);
    settle();
    EXPECT_EQ(scroller->contentOffset(), (Point { 640, 0 }));
    EXPECT_EQ(log->calls, std::vector<std::string> { "didEndScrollingAnimation" });

    // Already there: no animation and no report.
    scroller->setContentOffset({ 640, 0 }, true);
    settle();
    EXPECT_EQ(log->calls.size(), 1u);

    // Asked to stay where it is just as a scroll away starts: it stays.
    scroller->setContentOffset({ 0, 0 }, true);
    // No time has passed, so the offset is still 640 although an animation towards 0 is under way.
    // This call has to end that animation, and it adds no report of its own.
    scroller->setContentOffset({ 640, 0 }, true);
    settle();
    EXPECT_EQ(scroller->contentOffset(), (Point { 640, 0 }));
    EXPECT_EQ(log->calls.size(), 1u);
}

TEST_F(ScrollViewTest, PanCancelsContentTouchesUnlessTheContentKeepsThem)
{
    auto item = std::make_shared<DraggingItem>(Rect::make(20, 20, 200, 200));
    scroller->addSubview(item);
    // True lets a pan cancel the touches of the content. It is false only for a DraggingItem whose
    // flag is set; for any other view the cast gives null and the pan may proceed.
    kit::ScrollView::setContentTouchPolicy([](const kit::View& view) {
        const auto* dragged = dynamic_cast<const DraggingItem*>(&view);
        return !(dragged && dragged->dragging);
    });

    host.drag({ { 100, 100 }, { -50, 100 } }, 10 * 0.02);
    settle();
    // The content gets the touch first and loses it once the pan takes over, so its log runs from
    // began to cancelled.
    EXPECT_EQ(item->log.front(), "began");
    EXPECT_EQ(item->log.back(), "cancelled");
    EXPECT_NE(scroller->contentOffset().x, 0);

    scroller->setContentOffset({ 0, 0 });
    item->log.clear();
    log->calls.clear();
    item->dragging = true;
    // The same drag as before. With the flag set the item follows the finger to the end and the
    // scroller neither moves nor reports.
    host.drag({ { 100, 100 }, { -50, 100 } }, 10 * 0.02);
    settle();
    EXPECT_EQ(scroller->contentOffset(), (Point { 0, 0 }));
    EXPECT_TRUE(log->calls.empty());
    ASSERT_FALSE(item->log.empty());
    EXPECT_EQ(item->log.front(), "began");
    EXPECT_EQ(item->log.back(), "ended");
    EXPECT_EQ(std::count(item->log.begin(), item->log.end(), "cancelled"), 0);
}

TEST_F(ScrollViewTest, ScrollRectToVisibleMovesTheLeastNeeded)
{
    scroller->setContentSize({ 320, 2000 });
    struct Case {
        const char* name;
        Rect rect;
        double offset;
    };
    // The cases run in order and each starts from the offset the last one left. The bottom edge at
    // 1000 less the height of 480 gives 520; from there a rect at 300 lies above the view and its
    // top aligns. The last rect ends at 2090, which would give 1610, but the content allows no
    // more than 2000 - 480 = 1520.
    const Case cases[] = {
        { "already visible", Rect::make(0, 100, 320, 50), 0 },
        { "below: bottom edge aligns", Rect::make(0, 900, 320, 100), 520 },
        { "above: top edge aligns", Rect::make(0, 300, 320, 20), 300 },
        { "past the content end is held", Rect::make(0, 1990, 320, 100), 1520 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scroller->scrollRectToVisible(c.rect, false);
        EXPECT_DOUBLE_EQ(scroller->contentOffset().y, c.offset);
    }
}
