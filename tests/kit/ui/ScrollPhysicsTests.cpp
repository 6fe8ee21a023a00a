/*
 * Runs the scroll arithmetic on plain numbers, with no view and no clock: where a paged or free
 * lift comes to rest, how a glide nears its target, and how far a drag may pass an edge. Tables of
 * named cases feed one function each, and SCOPED_TRACE puts the case name into a failure.
 */
#include "kit/ui/ScrollPhysics.h"

#include <gtest/gtest.h>

namespace physics = kit::scroll_physics;

TEST(ScrollPhysics, PagingSettlesOnAPageAtMostOneAwayFromTheStart)
{
    // Five pages of 320 points.
    struct Case {
        const char* name;
        double start;
        double offset;
        double velocity;
        double target;
    };
    // Half a page is 160 points. From 640 an offset of 780 is only 140 away and falls back, while
    // 810 is 170 away and turns to 960. A fast lift goes by direction instead: at 700 with
    // velocity -800 the page edge behind is 640, so the result is the start and not 320.
    const Case cases[] = {
        { "slow lift short of half stays", 640, 780, 0, 640 },
        { "slow lift past half turns", 640, 810, 50, 960 },
        { "flick forward from a short drag turns", 640, 660, 800, 960 },
        { "flick back from a short drag turns back", 640, 620, -800, 320 },
        { "flick against the drag returns to start", 640, 700, -800, 640 },
        { "fast fling goes one page only", 640, 1100, 5000, 960 },
        { "fling past the last page stops there", 1280, 1280, 3000, 1280 },
        { "fling back past the first page", 0, 0, -3000, 0 },
        { "rubber band beyond the start", 0, -40, 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(physics::pagingTarget(c.offset, c.velocity, 320, c.start, 1280), c.target);
    }
}

TEST(ScrollPhysics, DecelerationEasesOutAndLandsExactlyOnTarget)
{
    const physics::Deceleration glide { 100, 700, physics::kFastDecelerationRate };
    double previousOffset = glide.offsetAt(0);
    double previousVelocity = glide.velocityAt(0);
    EXPECT_DOUBLE_EQ(previousOffset, 100);
    EXPECT_GT(previousVelocity, 0);
    // Before the end the offset must rise strictly and stay short of 700 while the speed falls.
    // Only the checks after the loop allow the exact landing.
    for (double t = 0.05; t < glide.duration(); t += 0.05) {
        const double offset = glide.offsetAt(t);
        const double velocity = glide.velocityAt(t);
        EXPECT_GT(offset, previousOffset);
        EXPECT_LT(offset, 700);
        EXPECT_LT(velocity, previousVelocity);
        previousOffset = offset;
        previousVelocity = velocity;
    }
    EXPECT_TRUE(glide.finishedAt(glide.duration()));
    EXPECT_DOUBLE_EQ(glide.offsetAt(glide.duration()), 700);
    EXPECT_DOUBLE_EQ(glide.velocityAt(glide.duration() + 1), 0);
    EXPECT_LT(glide.duration(), 1.0);
}

TEST(ScrollPhysics, FreeLiftComesToRestWithinTheContent)
{
    struct Case {
        const char* name;
        double offset;
        double velocity;
        double rest;
    };
    // The last two cases would coast out of the range 0 to 1000, so the rest is held at the edge.
    const Case cases[] = {
        { "no velocity stays", 200, 0, 200 },
        { "coasts on in its direction", 200, 400,
            200 + physics::coastingDistance(400, physics::kNormalDecelerationRate) },
        { "held at the far edge", 900, 4000, 1000 },
        { "held at the near edge", 50, -4000, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(physics::restingOffset(c.offset, c.velocity, 0, 1000), c.rest);
    }
    EXPECT_NEAR(physics::coastingDistance(1000, physics::kNormalDecelerationRate), 499.5, 0.1);
}

TEST(ScrollPhysics, DragPastAnEdgeIsDampedOrHeld)
{
    EXPECT_DOUBLE_EQ(physics::draggedOffset(300, 0, 1000, 480, true), 300);
    EXPECT_DOUBLE_EQ(physics::draggedOffset(-100, 0, 1000, 480, false), 0);
    EXPECT_DOUBLE_EQ(physics::draggedOffset(1100, 0, 1000, 480, false), 1000);
    // Damping grows with distance: 400 points of overshoot move further than 100 do, yet by less
    // than 400 times the rubber band factor.
    const double near = physics::draggedOffset(-100, 0, 1000, 480, true);
    const double far = physics::draggedOffset(-400, 0, 1000, 480, true);
    EXPECT_LT(near, 0);
    EXPECT_GT(near, -100);
    EXPECT_LT(far, near);
    EXPECT_GT(far, -400 * physics::kRubberBandFactor);
    EXPECT_GT(physics::draggedOffset(1100, 0, 1000, 480, true), 1000);
}
