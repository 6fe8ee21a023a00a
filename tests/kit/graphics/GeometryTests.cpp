/*
 * Checks rectangle and transform arithmetic against results worked out by hand. Rectangles may
 * carry a negative size, NaN or the null value, and the tests fix what each does to a query: a
 * negative size is turned round first, NaN meets nothing, null stays null. Building steps on a
 * transform take effect on a point before what is already there, so chains read from the last step
 * back to the first. Results that pass through sines and cosines are compared with a tolerance.
 */
#include "kit/graphics/Geometry.h"
#include "tests/support/RectExpectations.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>

using kit::AffineTransform;
using kit::Point;
using kit::Rect;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST(Rect, IntegralRoundsOriginDownAndFarEdgesUp)
{
    struct Case {
        const char* name;
        Rect rect;
        Rect integral;
    };
    // Both edges round outward, not origin and size: (-0.5, -1.5, 1, 1) ends at (0.5, -0.5), so it
    // covers -1 to 1 and -2 to 0. The size (-2, -1) at 3.5 first becomes 1.5 to 3.5 by 2.5 to 3.5.
    const Case cases[] = {
        { "whole already", Rect::make(1, 2, 3, 4), Rect::make(1, 2, 3, 4) },
        { "fractions grow outward", Rect::make(0.5, 0.2, 1.0, 1.9), Rect::make(0, 0, 2, 3) },
        { "negative origin", Rect::make(-0.5, -1.5, 1, 1), Rect::make(-1, -2, 2, 2) },
        { "negative size standardised first", Rect::make(3.5, 3.5, -2, -1), Rect::make(1, 2, 3, 2) },
        { "zero size on whole points", Rect::make(0, 0, 100, 0), Rect::make(0, 0, 100, 0) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.rect.integral(), c.integral);
    }
    EXPECT_TRUE(Rect::null().integral().isNull());
}

TEST(Rect, NaNRectangleMeetsNothingUntilZeroed)
{
    const Rect nan = Rect::make(0, kNaN, 100, kNaN);
    EXPECT_TRUE(nan.hasNaN());
    EXPECT_FALSE(nan.contains(Point { 0, 0 }));
    EXPECT_FALSE(nan.intersects(Rect::make(0, 0, 10, 10)));
    EXPECT_TRUE(nan.intersection(Rect::make(0, 0, 10, 10)).isNull());
    // Rounding must not hide NaN behind an ordinary number; the caller has to call zeroingNaN
    // first, which here turns y and height into 0 and keeps the width of 100.
    EXPECT_TRUE(std::isnan(nan.integral().size.height));

    EXPECT_EQ(nan.zeroingNaN().integral(), Rect::make(0, 0, 100, 0));
}

TEST(Rect, StandardisesNegativeSizesInEveryQuery)
{
    // The origin is the far corner here: x runs from 10 back to 6 and y from 20 back to 14, so
    // midY is 14 + 3.
    const Rect r = Rect::make(10, 20, -4, -6);
    EXPECT_EQ(r.standardized(), Rect::make(6, 14, 4, 6));
    EXPECT_EQ(r.minX(), 6);
    EXPECT_EQ(r.maxX(), 10);
    EXPECT_EQ(r.midY(), 17);
    EXPECT_EQ(r.width(), 4);
    EXPECT_TRUE(r.contains(Point { 7, 15 }));
}

TEST(Rect, IntersectionUnionAndInsets)
{
    const Rect a = Rect::make(0, 0, 10, 10);
    EXPECT_EQ(a.intersection(Rect::make(5, -5, 10, 10)), Rect::make(5, 0, 5, 5));
    EXPECT_TRUE(a.intersection(Rect::make(11, 0, 5, 5)).isNull());
    // Touching edges share a line, not an area.
    EXPECT_EQ(a.intersection(Rect::make(10, 0, 5, 5)), Rect::make(10, 0, 0, 5));
    // Unlike intersection, which returns a zero-width rectangle that is not null, intersects wants
    // a shared area.
    EXPECT_FALSE(a.intersects(Rect::make(10, 0, 5, 5)));
    EXPECT_TRUE(a.intersection(Rect::null()).isNull());

    EXPECT_EQ(a.unite(Rect::make(20, -5, 1, 1)), Rect::make(0, -5, 21, 15));
    // Null adds nothing to a union, so a union can be built up starting from it.
    EXPECT_EQ(Rect::null().unite(a), a);
    EXPECT_TRUE(Rect::null().offsetBy(1, 1).isNull());

    EXPECT_EQ(a.insetBy(2, 3), Rect::make(2, 3, 6, 4));
    // Taking 6 from both sides of a width of 10 leaves -2, which gives null and not a rectangle
    // turned inside out.
    EXPECT_TRUE(a.insetBy(6, 0).isNull());
    // The insets run top, left, bottom, right: 10 - 2 - 4 wide and 10 - 1 - 3 high.
    EXPECT_EQ(a.inset({ 1, 2, 3, 4 }), Rect::make(2, 1, 4, 6));

    // A point on the far edge is outside, yet a rectangle reaching that same edge is still
    // contained.
    EXPECT_FALSE(a.contains(Point { 10, 5 }));
    EXPECT_TRUE(a.contains(Rect::make(0, 0, 10, 10)));
    EXPECT_FALSE(a.contains(Rect::make(1, 1, 10, 1)));
}

TEST(AffineTransform, BuildingOperationsApplyBeforeTheTransform)
{
    // Rotating a translation turns the point first, then moves it.
    const auto rotatedTranslation = AffineTransform::makeTranslation(10, 0).rotated(std::numbers::pi / 2);
    const Point p = rotatedTranslation.apply(Point { 1, 0 });
    EXPECT_NEAR(p.x, 10, 1e-12);
    EXPECT_NEAR(p.y, 1, 1e-12);

    // Scaling a translation scales first: (1, 1) -> (2, 3) -> (12, 3).
    const Point q = AffineTransform::makeTranslation(10, 0).scaled(2, 3).apply(Point { 1, 1 });
    EXPECT_EQ(q, (Point { 12, 3 }));

    // concat(first, second) applies first then second.
    const auto both = AffineTransform::concat(AffineTransform::makeScale(2, 2), AffineTransform::makeTranslation(1, 0));
    EXPECT_EQ(both.apply(Point { 1, 1 }), (Point { 3, 2 }));
    EXPECT_EQ(both, AffineTransform::makeTranslation(1, 0).scaled(2, 2));
}

TEST(AffineTransform, InverseUndoesAndSingularComesBackUnchanged)
{
    const auto t = AffineTransform::makeTranslation(5, -3).rotated(0.7).scaled(2, 0.5);
    const auto roundTrip = AffineTransform::concat(t, t.inverted());
    EXPECT_NEAR(roundTrip.a, 1, 1e-12);
    EXPECT_NEAR(roundTrip.b, 0, 1e-12);
    EXPECT_NEAR(roundTrip.c, 0, 1e-12);
    EXPECT_NEAR(roundTrip.d, 1, 1e-12);
    EXPECT_NEAR(roundTrip.tx, 0, 1e-12);
    EXPECT_NEAR(roundTrip.ty, 0, 1e-12);

    // A scale of 0 flattens x, so nothing can undo it; callers that need a true inverse must ask
    // isInvertible first.
    const auto singular = AffineTransform::makeScale(0, 1);
    EXPECT_FALSE(singular.isInvertible());
    EXPECT_EQ(singular.inverted(), singular);
}

TEST(AffineTransform, RectMapsToBoundingBoxOfTurnedOutline)
{
    // A 10 x 20 rectangle turned 45 degrees spans (10 + 20) / sqrt(2) each way.
    const auto turn = AffineTransform::makeRotation(std::numbers::pi / 4);
    const double span = 30 / std::numbers::sqrt2;
    const Rect box = turn.apply(Rect::make(0, 0, 10, 20));
    test::expectRectNear(box, Rect::make(-20 / std::numbers::sqrt2, 0, span, span));

    // The move comes first, giving x 1 to 5 and y 2 to 5; the quarter turn then sends (x, y) to
    // (-y, x), so x spans -5 to -2 and y 1 to 5.
    test::expectRectNear(
        AffineTransform::makeRotation(std::numbers::pi / 2).translated(1, 2).apply(Rect::make(0, 0, 4, 3)),
        Rect::make(-5, 1, 3, 4));
    EXPECT_TRUE(turn.apply(Rect::null()).isNull());
}
