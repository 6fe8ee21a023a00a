/*
 * Exercises the geometry of a frame given by four corners and a centre: building it from a
 * rectangle, snapping its turn, hit testing, quarter turns and resizing. Most cases are rows of a
 * table. Turned frames are laid out by a helper along two unit vectors at right angles, so that
 * results can be measured along the frame's own sides; float rounding is why their sizes are
 * compared within a tolerance.
 */
#include "app/model/FrameCorners.h"

#include "app/model/QuarterTurn.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <utility>

namespace {

constexpr float kTolerance = 1e-5f;

void expectVectorNear(Vector3f actual, Vector3f expected, float tolerance = kTolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A rectangle of half width `halfWidth` and half height `halfHeight` about `center`, its right side
// pointing `degrees` from +x.
FrameCorners turnedRectangle(Vector3f center, float halfWidth, float halfHeight, double degrees)
{
    // The vector a runs along the width, and b is a turned a quarter counterclockwise. At 90
    // degrees a is about (0, 1) and b about (-1, 0), so ru lies at center + (-halfHeight,
    // halfWidth).
    const double radians = degrees * std::numbers::pi / 180;
    const Vector3f a { static_cast<float>(std::cos(radians)), static_cast<float>(std::sin(radians)), 0 };
    const Vector3f b { -a.y, a.x, 0 };
    FrameCorners corners;
    corners.ru = center + a * halfWidth + b * halfHeight;
    corners.rd = center + a * halfWidth - b * halfHeight;
    corners.lu = center - a * halfWidth + b * halfHeight;
    corners.ld = center - a * halfWidth - b * halfHeight;
    // The corners were set directly, so the stored centre must be brought up to date before the
    // frame is used.
    corners.recomputeCenter();
    return corners;
}

// Measures from the stored centre to the middle of the right side, so the centre must be current.
// A half turn may come out as 180 or -180.
double rightSideDegrees(const FrameCorners& corners)
{
    const Vector3f right = (corners.ru + corners.rd) / 2 - corners.center;
    return std::atan2(right.y, right.x) * 180 / std::numbers::pi;
}

} // namespace

TEST(FrameCorners, CornersFollowTheInterfaceOrientation)
{
    // The rectangle of the points (1, 2) and (3, 1).
    const auto rect = kit::Rect::make(1, 2, 2, 1);
    struct Case {
        int orientation;
        Vector3f lu, ld, ru, rd;
    };
    // The rectangle's height runs downwards from y = 2 to y = 1. Orientation 0 gives the same
    // corners as 1, while 2 is a half turn, 3 a quarter turn clockwise and 4 a quarter turn
    // counterclockwise. With 4, ru - lu is (0, 1), so the frame is 1 wide and 2 high.
    const Case cases[] = {
        { 1, { 1, 2, 0 }, { 1, 1, 0 }, { 3, 2, 0 }, { 3, 1, 0 } },
        { 0, { 1, 2, 0 }, { 1, 1, 0 }, { 3, 2, 0 }, { 3, 1, 0 } },
        { 2, { 3, 1, 0 }, { 3, 2, 0 }, { 1, 1, 0 }, { 1, 2, 0 } },
        { 3, { 3, 2, 0 }, { 1, 2, 0 }, { 3, 1, 0 }, { 1, 1, 0 } },
        { 4, { 1, 1, 0 }, { 3, 1, 0 }, { 1, 2, 0 }, { 3, 2, 0 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        const auto corners = FrameCorners::fromRect(rect, c.orientation);
        EXPECT_EQ(corners.lu, c.lu);
        EXPECT_EQ(corners.ld, c.ld);
        EXPECT_EQ(corners.ru, c.ru);
        EXPECT_EQ(corners.rd, c.rd);
        EXPECT_EQ(corners.center, (Vector3f { 2, 1.5f, 0 }));
    }
}

TEST(FrameCorners, SnapsTheTurnDownToSevenAndAHalfDegrees)
{
    struct Case {
        double degrees;
        double snapped;
    };
    // Down means towards minus infinity: 10 / 7.5 is 1.33, which gives step 1 and 7.5 degrees,
    // while -10 / 7.5 is -1.33, which gives step -2 and -15. The extra 1e-3 keeps its case clear
    // of the exact step, where rounding could tip it to 0.
    const Case cases[] = { { 10, 7.5 }, { -10, -15 }, { 50, 45 }, { 7.5 + 1e-3, 7.5 }, { 179, 172.5 }, { -179, -180 } };
    const Vector3f center { 0.3f, -0.2f, 0 };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        auto corners = turnedRectangle(center, 0.4f, 0.25f, c.degrees);
        corners.snapRotation();
        expectVectorNear(corners.center, center);
        const double snapped = rightSideDegrees(corners);
        // Whole turns are taken out, so a measured 180 matches the expected -180.
        EXPECT_NEAR(std::remainder(snapped - c.snapped, 360), 0, 1e-3);
        // The same rectangle, only turned.
        EXPECT_NEAR(corners.width(), 0.8f, kTolerance);
        EXPECT_NEAR(corners.height(), 0.5f, kTolerance);
        EXPECT_NEAR(dot(corners.ru - corners.lu, corners.ld - corners.lu), 0, kTolerance);
    }
}

TEST(FrameCorners, HitTestsStopShortOfTheEdges)
{
    // A unit square centred on the origin, its corners listed either way round.
    const auto square = FrameCorners::fromRect(kit::Rect::make(-0.5, 0.5, 1, 1), 1);
    // Orientation 2 turns the square by half, so the side at x = -0.5 is now the one between ru
    // and rd.
    const auto mirrored = FrameCorners::fromRect(kit::Rect::make(-0.5, 0.5, 1, 1), 2);
    // An ellipse of half width 1 and half height 0.5.
    const auto ellipse = FrameCorners::fromRect(kit::Rect::make(-1, 0.5, 2, 1), 1);
    struct Case {
        const char* name;
        // Refers to the local frames above, which must outlive the table.
        const FrameCorners& corners;
        std::int32_t shape;
        Vector3f point;
        bool hit;
    };
    // The margin lies between 0.005 and 0.02 on the square's left side, and between 0.01 and 0.03
    // at the ends of the ellipse's long axis. The point (0.8, 0.4) is within the ellipse's
    // bounding rectangle, but 0.8² + (0.4 / 0.5)² is 1.28, more than 1. An unknown shape number
    // misses even at the centre.
    const Case cases[] = {
        { "0.005 inside the left side", square, FrameCorners::kRectangle, { -0.495f, 0, 0 }, false },
        { "0.02 inside the left side", square, FrameCorners::kRectangle, { -0.48f, 0, 0 }, true },
        { "0.02 inside, corners reversed", mirrored, FrameCorners::kRectangle, { -0.48f, 0, 0 }, true },
        { "0.005 inside the top, rounded", square, FrameCorners::kRoundedRectangle, { 0, 0.495f, 0 }, false },
        { "outside", square, FrameCorners::kRectangle, { 0.7f, 0, 0 }, false },
        { "ellipse at 0.99 on the long axis", ellipse, FrameCorners::kEllipse, { 0.99f, 0, 0 }, false },
        { "ellipse at 0.97 on the long axis", ellipse, FrameCorners::kEllipse, { -0.97f, 0, 0 }, true },
        { "ellipse's bounding corner", ellipse, FrameCorners::kEllipse, { 0.8f, 0.4f, 0 }, false },
        { "unknown shape at the centre", square, 3, { 0, 0, 0 }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.corners.contains(c.point, c.shape), c.hit);
    }
}

TEST(FrameCorners, QuarterTurnScalesByTheNormalisation)
{
    FrameCorners corners;
    corners.lu = { 0.5f, 0.25f, 0 };
    corners.rd = { 0.5f, 0.25f, 0.7f };
    // Scaled by (2, 1), the point (0.5, 0.25) is (1, 0.25). A quarter turn counterclockwise makes
    // it (-0.25, 1), and dividing by (2, 1) gives (-0.125, 1). The z value is dropped.
    corners.quarterTurn({ 2, 1 });
    EXPECT_EQ(corners.lu, (Vector3f { -0.125f, 1.0f, 0 }));
    EXPECT_EQ(corners.rd.z, 0);
    const auto origin = FrameCorners::quarterTurned({ 0.5, 0.25 }, { 2, 1 });
    EXPECT_EQ(origin.x, -0.125);
    EXPECT_EQ(origin.y, 1.0);
    // The values run 1, 4, 2, 3 and back to 1, the order in which the orientation table above
    // turns counterclockwise. 0 and 7 stay as they are.
    const std::pair<std::int64_t, std::int64_t> gravity[]
        = { { 1, 4 }, { 2, 3 }, { 3, 1 }, { 4, 2 }, { 0, 0 }, { 7, 7 } };
    for (const auto& [before, after] : gravity)
        EXPECT_EQ(quarterTurnedGravityOrientation(before), after) << before;
}

TEST(FrameCorners, LeftVectorTakesTheLongerSide)
{
    // The length is 0.8 of the longer side: 1.6 for 2 and 2.4 for 3. The direction is +x in both
    // cases, although the tall frame's longer side is vertical.
    const auto wide = FrameCorners::fromRect(kit::Rect::make(0, 1, 2, 1), 1);
    expectVectorNear(wide.leftVector(), { 1.6f, 0, 0 });
    const auto tall = FrameCorners::fromRect(kit::Rect::make(0, 3, 1, 3), 1);
    expectVectorNear(tall.leftVector(), { 2.4f, 0, 0 });
}

TEST(FrameCorners, PictureResizeRules)
{
    struct Case {
        const char* name;
        float width, height;
        double imageRatio; // 0: snap to a square instead
        float expectedWidth, expectedHeight;
    };
    // The side that is too long for the ratio is shortened and the other kept: 0.6 × 4 / 3 = 0.8
    // wide, or 0.4 / 0.75 = 0.5333 high. A ratio of 0 or NaN, or a frame without height, leaves
    // the size alone.
    const Case cases[] = {
        { "wide frame, 400 x 300 image", 1.2f, 0.6f, 400.0 / 300, 0.8f, 0.6f },
        { "tall frame, 300 x 400 image", 0.4f, 0.8f, 300.0 / 400, 0.4f, 0.533333f },
        { "image without size", 0.4f, 0.8f, 0, 0.4f, 0.8f },
        { "no aspect", 0.4f, 0.8f, std::nan(""), 0.4f, 0.8f },
        { "flat frame", 0.4f, 0, 1, 0.4f, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Turned, so that the rule is seen to work along the frame's own sides.
        auto corners = turnedRectangle({ 0.1f, 0.2f, 0 }, c.width / 2, c.height / 2, 30);
        const Vector3f lu = corners.lu;
        corners.cutToAspectRatio(c.imageRatio);
        // This corner is the anchor and must not move at all, hence the exact comparison.
        EXPECT_EQ(corners.lu, lu);
        EXPECT_NEAR(corners.width(), c.expectedWidth, kTolerance);
        EXPECT_NEAR(corners.height(), c.expectedHeight, kTolerance);
        expectVectorNear(corners.rd - corners.ld, corners.ru - corners.lu);
        expectVectorNear(corners.center, (corners.lu + corners.rd) / 2);
    }
}

TEST(FrameCorners, SnapsNearSquaresToSquares)
{
    struct Case {
        float width, height, expectedWidth, expectedHeight;
    };
    // Both sides become their mean, (1 + 0.9) / 2 = 0.95. With a longer side of 1, a difference of
    // 0.15 still snaps and 0.2 does not.
    const Case cases[] = {
        { 1.0f, 0.9f, 0.95f, 0.95f },
        { 1.0f, 0.8f, 1.0f, 0.8f },
        { 0.85f, 1.0f, 0.925f, 0.925f },
        { 0.75f, 1.0f, 0.75f, 1.0f },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        auto corners = turnedRectangle({ 0, 0, 0 }, c.width / 2, c.height / 2, -20);
        const Vector3f lu = corners.lu;
        corners.snapToSquare();
        EXPECT_EQ(corners.lu, lu);
        EXPECT_NEAR(corners.width(), c.expectedWidth, kTolerance);
        EXPECT_NEAR(corners.height(), c.expectedHeight, kTolerance);
        expectVectorNear(corners.center, (corners.lu + corners.rd) / 2);
    }
}
