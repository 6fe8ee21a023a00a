/*
 * Checks the plain geometry behind editing a line: when its label turns over, where a duplicate
 * lands, how the line splits, and how points and orientations follow a quarter turn of the photo.
 * Each test feeds a table of small lines whose answers can be worked out by hand. The flip
 * decision links several of them, since the user's orientation decides it and duplication takes it
 * as input to choose the side.
 */
#include "app/model/LineGeometry.h"

#include "app/model/QuarterTurn.h"

#include <gtest/gtest.h>

namespace {

constexpr Vector3f origin { 0, 0, 0 };

// z is compared exactly, since these operations either leave it at zero or set it to zero.
void expectNear(Vector3f actual, Vector3f expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-6);
    EXPECT_NEAR(actual.y, expected.y, 1e-6);
    EXPECT_EQ(actual.z, expected.z);
}

void expectNear(const LineEnds& actual, const LineEnds& expected)
{
    expectNear(actual.start, expected.start);
    expectNear(actual.end, expected.end);
}

} // namespace

// The label turns over when the line runs against the reading direction of the user's orientation.
TEST(LineGeometry, FlipsTextByOrientation)
{
    struct Case {
        std::int64_t orientation;
        Vector3f end;
        bool flipped;
    };
    // Orientations 1 and 2 look at the sign of x, 3 and 4 at the sign of y, each pair with
    // opposite answers. Any other number behaves as 1, so { 255, (−1, 5) } flips because x is
    // negative.
    const Case cases[] = {
        { 1, { 1, 0, 0 }, false },
        { 1, { -1, 0, 0 }, true },
        { 1, { 0, 1, 0 }, false }, // straight up reads unturned
        { 2, { 1, 0, 0 }, true },
        { 2, { -1, 0, 0 }, false },
        { 3, { 0, 1, 0 }, true },
        { 3, { 0, -1, 0 }, false },
        { 4, { 0, -1, 0 }, true },
        { 4, { 0, 1, 0 }, false },
        { 0, { -1, 0, 0 }, true }, // unknown orientations read like portrait
        { 7, { 1, 0, 0 }, false },
        { 255, { -1, 5, 0 }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "orientation " << c.orientation << " end " << c.end.x << "," << c.end.y);
        EXPECT_EQ(LineGeometry::flipText(origin, c.end, c.orientation), c.flipped);
    }
}

TEST(LineGeometry, PartnerOrientationInvertsTheFlip)
{
    EXPECT_EQ(LineGeometry::partnerOrientation(1), 2);
    EXPECT_EQ(LineGeometry::partnerOrientation(2), 1);
    EXPECT_EQ(LineGeometry::partnerOrientation(3), 4);
    EXPECT_EQ(LineGeometry::partnerOrientation(4), 3);
    // Odd numbers go up by one and even numbers down by one. The rule carries on outside 1 to 4,
    // so 0 and −1 are partners as well.
    EXPECT_EQ(LineGeometry::partnerOrientation(0), -1);
    EXPECT_EQ(LineGeometry::partnerOrientation(-1), 0);
    // An end handle dragged across the start in portrait flips; the partner undoes that decision.
    for (const Vector3f end : { Vector3f { -1, 0.2f, 0 }, Vector3f { 1, -0.2f, 0 } }) {
        // Both ends have nonzero x and y, so no orientation meets a line exactly across its
        // reading direction, where partners need not disagree.
        for (std::int64_t orientation = 1; orientation <= 4; ++orientation) {
            SCOPED_TRACE(orientation);
            EXPECT_NE(LineGeometry::flipText(origin, end, orientation),
                LineGeometry::flipText(origin, end, LineGeometry::partnerOrientation(orientation)));
        }
    }
}

TEST(LineGeometry, DuplicatesInFourDirectionsForTheReader)
{
    const LineEnds line { { 0, 0, 0 }, { 1, 0, 0 } };
    struct Case {
        std::int64_t tag;
        bool flipText;
        LineEnds expected;
    };
    // Flipping gives tag t the place of tag 3 − t: 0 swaps with 3, and 1 with 2. The copies for 0
    // and 3 both have their end point on the original, so the one beyond the end runs backwards,
    // from (2, 0) to (1, 0).
    const Case cases[] = {
        { 0, false, { { -1, 0, 0 }, { 0, 0, 0 } } }, // before the start
        { 1, false, { { 0, 0.5f, 0 }, { 1, 0.5f, 0 } } },
        { 2, false, { { 0, -0.5f, 0 }, { 1, -0.5f, 0 } } },
        { 3, false, { { 2, 0, 0 }, { 1, 0, 0 } } }, // beyond the end
        { 0, true, { { 2, 0, 0 }, { 1, 0, 0 } } }, // a turned label swaps the user's sides
        { 1, true, { { 0, -0.5f, 0 }, { 1, -0.5f, 0 } } },
        { 2, true, { { 0, 0.5f, 0 }, { 1, 0.5f, 0 } } },
        { 3, true, { { -1, 0, 0 }, { 0, 0, 0 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "tag " << c.tag << " flipped " << c.flipText);
        const auto duplicate = LineGeometry::duplicatedLine(line, c.flipText, c.tag);
        ASSERT_TRUE(duplicate);
        expectNear(*duplicate, c.expected);
    }
    // An unknown tag gives no line whichever way the label reads.
    for (const std::int64_t tag : { -1, 4, 100 }) {
        EXPECT_FALSE(LineGeometry::duplicatedLine(line, false, tag));
        EXPECT_FALSE(LineGeometry::duplicatedLine(line, true, tag));
    }
}

TEST(LineGeometry, SplitsIntoEqualPiecesKeepingTheMiddleOne)
{
    const LineEnds line { { 0, 0, 0 }, { 3, 0, 0 } };
    const Vector3f center { 1.5f, 0, 0 };
    struct Case {
        std::int64_t count;
        std::vector<LineEnds> pieces;
        LineEnds kept;
    };
    // The kept piece has the zero-based index count / 2, rounded down, so an even count keeps the
    // one just after the centre: for 4 it is piece 2, from 1.5 to 2.25. The other pieces are
    // listed in order from the start.
    const Case cases[] = {
        { 1, {}, { { 0, 0, 0 }, { 3, 0, 0 } } }, // one piece is the line itself
        { 2, { { { 0, 0, 0 }, { 1.5f, 0, 0 } } }, { { 1.5f, 0, 0 }, { 3, 0, 0 } } },
        { 3, { { { 0, 0, 0 }, { 1, 0, 0 } }, { { 2, 0, 0 }, { 3, 0, 0 } } }, { { 1, 0, 0 }, { 2, 0, 0 } } },
        { 4,
            { { { 0, 0, 0 }, { 0.75f, 0, 0 } }, { { 0.75f, 0, 0 }, { 1.5f, 0, 0 } },
                { { 2.25f, 0, 0 }, { 3, 0, 0 } } },
            { { 1.5f, 0, 0 }, { 2.25f, 0, 0 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const auto split = LineGeometry::split(line, center, c.count);
        ASSERT_TRUE(split);
        ASSERT_EQ(split->pieces.size(), c.pieces.size());
        for (std::size_t i = 0; i < c.pieces.size(); ++i)
            expectNear(split->pieces[i], c.pieces[i]);
        expectNear(split->kept, c.kept);
    }
    // Zero or a negative count gives no result, unlike 1, which succeeds with an empty list of
    // pieces.
    EXPECT_FALSE(LineGeometry::split(line, center, 0));
    EXPECT_FALSE(LineGeometry::split(line, center, -3));
}

// The project turns with its photo: points keep their place on the photo, the label its reading side.
TEST(LineGeometry, QuarterTurnFollowsThePhoto)
{
    // With trailing arguments a and b, the point (x, y) goes to (−y × b / a, x × a / b) and z is
    // dropped. For (4, 3) with 4 and 3 that is −3 × 3 / 4 = −2.25 and 4 × 4 / 3 ≈ 5.333.
    expectNear(quarterTurnedPoint({ 1, 0, 0 }, 1, 1), { 0, 1, 0 });
    expectNear(quarterTurnedPoint({ 0, 1, 0 }, 1, 1), { -1, 0, 0 });
    expectNear(quarterTurnedPoint({ 4, 3, 0 }, 4, 3), { -2.25f, 5.3333333f, 0 });
    expectNear(quarterTurnedPoint({ 0.5f, 0.2f, 7 }, 2, 1), { -0.1f, 1, 0 });

    // Repeated turns run 1, 4, 2, 3 and back to 1, so four of them restore the orientation.
    // Unknown values pass through unchanged.
    const std::pair<std::int64_t, std::int64_t> orientations[] = { { 1, 4 }, { 2, 3 }, { 3, 1 }, { 4, 2 }, { 0, 0 },
        { 9, 9 } };
    for (const auto& [before, after] : orientations)
        EXPECT_EQ(quarterTurnedGravityOrientation(before), after) << before;
}
