/*
 * Checks how angles are turned into text and how an arc is derived from three points. The
 * TypedAngle tests set a value, from the radians of an arc or from typed degrees, then compare the
 * separate number parts and the joined text. The ArcGeometry tests build an arc through arcOf and
 * look at its angle, radius, bisector, label position and text flip. Angles run clockwise from the
 * origin leg to the end leg throughout.
 */
#include "app/model/ArcGeometry.h"
#include "app/model/QuarterTurn.h"
#include "app/model/TypedAngle.h"
#include "tests/support/model/SegmentTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

using Parts = std::vector<std::string>;

using test::partsOf;

// Setting the points does not change the derived fields; these four calls fill them. A test that
// moves a point afterwards has to repeat the calls.
ArcGeometry arcOf(Vector3f origin, Vector3f center, Vector3f end)
{
    ArcGeometry arc;
    arc.origin = origin;
    arc.center = center;
    arc.end = end;
    arc.getAngle();
    arc.getRadius();
    arc.getCentralRotation();
    arc.updateDerivedPoints();
    return arc;
}

// A direction at `degrees` clockwise from +x, the way the shown angle turns.
Vector3f clockwise(double degrees)
{
    const double radians = degrees * std::numbers::pi / 180;
    // The y axis points up, so turning clockwise needs the minus sign: 90 degrees gives (0, -1).
    return { static_cast<float>(std::cos(radians)), static_cast<float>(-std::sin(radians)), 0 };
}

} // namespace

// The shown angle turns clockwise from the origin leg to the end leg, and the texts of all three
// units after a full refresh (rounded) and after a drag (truncated to hundredths).
TEST(TypedAngle, ShowsTheClockwiseAngleInEveryUnit)
{
    struct Case {
        const char* name;
        Vector3f origin;
        Vector3f end;
        std::int64_t unit;
        double degrees;
        const char* refreshed;
        Parts dragged;
        const char* draggedText;
    };
    // From +x to +y is 90° counterclockwise, hence 270° the way the angle is shown, and swapping
    // the legs gives 90°. Unit 0 is degrees, 1 radians and 2 slope in percent, where tan 45° reads
    // 100.00%. Slope stays a single part, while the other two units split at the decimal point.
    const Case cases[] = {
        { "reflex", { 1, 0, 0 }, { 0, 1, 0 }, 0, 270, "270.00°", { "270", "00" }, "270.00°" },
        { "acute mirror", { 0, 1, 0 }, { 1, 0, 0 }, 0, 90, "90.00°", { "90", "00" }, "90.00°" },
        { "right angle in radians", { 0, 1, 0 }, { 1, 0, 0 }, 1, 90, "1.57rad", { "1", "57" }, "1.57rad" },
        { "45 degrees as slope", { 1, 0, 0 }, clockwise(45), 2, 45, "100.00%", { "100.00" }, "100.00%" },
        { "45.0625 truncated after a drag", { 1, 0, 0 }, clockwise(45.0625), 0, 45.0625, "45.06°", { "45", "06" },
            "45.06°" },
        { "straight legs", { 1, 0, 0 }, { -1, 0, 0 }, 0, 180, "180.00°", { "180", "00" }, "180.00°" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ArcGeometry arc = arcOf(c.origin, { 0, 0, 0 }, c.end);
        // The arc keeps its angle in radians as a float, so the comparison in degrees needs a
        // tolerance.
        EXPECT_NEAR(arc.currentAngle * 180 / std::numbers::pi, c.degrees, 1e-3);

        TypedAngle value;
        value.metricIndex = c.unit;
        value.setRoundedValue(arc.currentAngle);
        EXPECT_EQ(value.fullText("", ""), c.refreshed);
        // The same object is set again, so this also shows that the dragged value replaces the
        // earlier parts.
        value.setComputedValue(arc.currentAngle);
        EXPECT_EQ(partsOf(value.fractionedString), c.dragged);
        EXPECT_EQ(value.fullText("", ""), c.draggedText);
    }
}

// A reading of 30° typed in each unit, as the laser meter or the keypad gives it.
TEST(TypedAngle, TakesThirtyDegreesInEachUnit)
{
    struct Case {
        std::int64_t unit;
        Parts parts;
        const char* text;
    };
    // The input is in degrees whatever the unit. 30° is 0.5235988 rad, shown with six significant
    // digits as 0.523599, and tan 30° is 0.57735, shown as 57.735%. Trailing zeros are dropped, so
    // 30 has just one part.
    const Case cases[] = {
        { 0, { "30" }, "30°" },
        { 1, { "0", "523599" }, "0.523599rad" },
        { 2, { "57", "735" }, "57.735%" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        TypedAngle value;
        value.metricIndex = c.unit;
        value.setWithUniversalValue(30);
        EXPECT_EQ(partsOf(value.fractionedString), c.parts);
        EXPECT_EQ(value.text() + std::string(value.unitSymbolText()), c.text);
    }
}

// Readings far from 1 keep fixed notation, as lengths do: an exponent cannot be split into parts.
TEST(TypedAngle, ReadingsNeverUseExponentNotation)
{
    struct Case {
        std::int64_t unit;
        double degrees;
        Parts parts;
        const char* text;
    };
    // Six significant digits remain at any size: -1234567 becomes -1234570, and 0.0005° is
    // 0.00000872665 rad with its leading zeros written out.
    const Case cases[] = {
        { 1, 0.0005, { "0", "00000872665" }, "0.00000872665" },
        { 0, 2500000, { "2500000" }, "2500000" },
        { 0, -1234567, { "-1234570" }, "-1234570" },
        { 0, 0.000001, { "0", "000001" }, "0.000001" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TypedAngle value;
        value.metricIndex = c.unit;
        value.setWithUniversalValue(c.degrees);
        EXPECT_EQ(partsOf(value.fractionedString), c.parts);
        EXPECT_EQ(value.text(), c.text);
    }
}

TEST(TypedAngle, WritesNoValueThatIsNotANumber)
{
    // NaN and infinity become zero in the form of the method used: "0" for a typed value, "0.00"
    // for a rounded slope.
    TypedAngle value;
    value.metricIndex = 2;
    value.setWithUniversalValue(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(partsOf(value.fractionedString), Parts { "0" });
    value.setRoundedValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(partsOf(value.fractionedString), Parts { "0.00" });
    value.metricIndex = 0;
    value.setWithUniversalValue(std::numeric_limits<double>::infinity());
    EXPECT_EQ(partsOf(value.fractionedString), Parts { "0" });
}

TEST(TypedAngle, LabelTextJoinsPrefixValueSymbolAndSuffix)
{
    struct Case {
        const char* name;
        Parts parts;
        const char* prefix;
        const char* suffix;
        const char* full;
    };
    // A "?" stands for a value not yet known and suppresses everything around it. With no parts at
    // all the prefix and suffix still appear, but the degree sign does not.
    const Case cases[] = {
        { "prefix and value", { "37", "50" }, "A = ", "", "A = 37.50°" },
        { "no value yet hides prefix and suffix", { "?" }, "A = ", " x", "?" },
        { "empty value carries no symbol", {}, "A", "B", "AB" },
        { "fraction", { "1", "1", "2" }, "", " up", "1 1/2° up" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TypedAngle value;
        for (std::size_t i = 0; i < c.parts.size(); ++i) {
            // fraction() moves on to the next part, so it is called only between parts. Two parts
            // read as a decimal, "37.50", and three as a whole number with a fraction, "1 1/2".
            if (i > 0)
                value.fractionedString.fraction();
            value.fractionedString.append(c.parts[i]);
        }
        EXPECT_EQ(value.fullText(c.prefix, c.suffix), c.full);
    }
    EXPECT_EQ(TypedAngle::unitTextForMetricIndex(2), "grad");
    // An index beyond the units used above gives an empty symbol instead of failing.
    EXPECT_EQ(TypedAngle::unitSymbolTextForMetricIndex(3), "");
}

// Derived values follow the points, but a leg of zero length keeps the previous ones.
TEST(ArcGeometry, ZeroLengthLegKeepsThePreviousDerivedValues)
{
    ArcGeometry arc = arcOf({ 2, 0, 0 }, { 0, 0, 0 }, { 0, 1, 0 });
    const ArcGeometry before = arc;
    // Puts the origin on the center, so the first leg has no length and no direction to compute an
    // angle from.
    arc.origin = arc.center;
    arc.getAngle();
    arc.getRadius();
    arc.getCentralRotation();
    arc.updateDerivedPoints();
    EXPECT_EQ(arc.currentAngle, before.currentAngle);
    EXPECT_EQ(arc.currentRadius, before.currentRadius);
    EXPECT_EQ(arc.centralRotation, before.centralRotation);
    // Dividing by the zero length would give NaN, which would show in these coordinates.
    EXPECT_TRUE(std::isfinite(arc.arcCenter.x) && std::isfinite(arc.arcCenter.y));
    // The legs are 2 and 1 long, and the radius is half of the shorter one.
    EXPECT_FLOAT_EQ(before.currentRadius, 0.5f);
    // The bisector points into the shown (here reflex) angle.
    EXPECT_LT(before.centralRotation.x, 0);
    // Half of the 270° sweep is 135° clockwise from +x, which lies where both x and y are
    // negative.
    EXPECT_LT(before.centralRotation.y, 0);
}

TEST(ArcGeometry, StraightLegsBisectTheSweptHalfTurn)
{
    const ArcGeometry arc = arcOf({ 1, 0, 0 }, { 0, 0, 0 }, { -1, 0, 0 });
    // Opposite legs add up to zero, so their sum cannot give the bisector. The clockwise way from
    // +x to -x passes -y, and the radius of 0.5 puts the arc's center point at (0, -0.5).
    EXPECT_EQ(arc.centralRotation, (Vector3f { 0, -1, 0 }));
    EXPECT_EQ(arc.arcCenter, (Vector3f { 0, -0.5f, 0 }));
}

// Where the label goes: the user's leg is always obeyed; on the arc it falls back to the origin leg
// when it is wider than the arc or taller than the opening of an acute angle.
TEST(ArcGeometry, PlacesTheLabelWithItsFallBack)
{
    // The choice is what the user asked for and "used" is where the label ends up; they differ
    // only where the label falls back from the arc.
    struct Case {
        const char* name;
        double degrees;
        float width;
        float height;
        ArcLabelPosition choice;
        ArcLabelPosition used;
    };
    // With radius 1, the width of 2.2 exceeds even the diameter, so it falls back at 90° and at
    // 200°. A height of 0.3 is refused at 20° but fits at 60°, and at 200° a height of 5 stays on
    // the arc, because height matters only for acute angles.
    constexpr auto arc = ArcLabelPosition::onArc;
    constexpr auto endLeg = ArcLabelPosition::endLeg;
    constexpr auto originLeg = ArcLabelPosition::originLeg;
    // Legs of length 2: radius 1.
    const Case cases[] = {
        { "fits on a right angle", 90, 0.4f, 0.1f, arc, arc },
        { "wider than the arc", 90, 2.2f, 0.1f, arc, originLeg },
        { "too tall for an acute opening", 20, 0.4f, 0.3f, arc, originLeg },
        { "same label fits a wider opening", 60, 0.4f, 0.3f, arc, arc },
        { "reflex keeps a tall label", 200, 0.4f, 5.0f, arc, arc },
        { "reflex still falls back by width", 200, 2.2f, 0.1f, arc, originLeg },
        { "end leg obeyed though too wide", 20, 9.0f, 9.0f, endLeg, endLeg },
        { "origin leg obeyed", 90, 0.1f, 0.1f, originLeg, originLeg },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Doubling the unit direction makes the end leg as long as the origin leg, which gives the
        // radius of 1 the cases rely on.
        ArcGeometry g = arcOf(Vector3f { 2, 0, 0 }, { 0, 0, 0 }, clockwise(c.degrees) * 2);
        g.checkTextPosition(c.width, c.height, c.choice);
        EXPECT_EQ(g.internalLabelPosition, c.used);
        // The label sits at the middle of whatever carries it: the arc, the end leg (line2) or the
        // origin leg (line1).
        const Vector3f expected = c.used == arc ? g.arcCenter : c.used == endLeg ? g.line2Center : g.line1Center;
        EXPECT_NEAR(g.labelPosition.x, expected.x, 1e-6);
        EXPECT_NEAR(g.labelPosition.y, expected.y, 1e-6);
    }
}

TEST(ArcGeometry, FlipsTextByOrientationAndTurnsAQuarter)
{
    ArcGeometry arc = arcOf({ 0, 1, 0 }, { 0, 0, 0 }, { 1, 0, 0 }); // 90°, bisector into +x +y
    arc.checkTextPosition(0.1f, 0.1f, ArcLabelPosition::onArc);
    struct Case {
        std::int64_t gravity;
        bool flip;
    };
    // One arc serves all the cases, so checkGravity must also clear the flip that an earlier
    // orientation set, as 4 does after 3.
    for (const Case c :
        { Case { 1, false }, Case { 2, true }, Case { 3, true }, Case { 4, false }, Case { 0, false } }) {
        SCOPED_TRACE(c.gravity);
        arc.checkGravity(c.gravity);
        EXPECT_EQ(arc.flipText, c.flip);
    }
    // Flipping twice leads back to the start for each of the four orientations, so 1 giving 2 also
    // means 2 gives 1.
    for (std::int64_t g = 1; g <= 4; ++g)
        EXPECT_EQ(ArcGeometry::flippedOrientation(ArcGeometry::flippedOrientation(g)), g);
    EXPECT_EQ(ArcGeometry::flippedOrientation(1), 2);
    EXPECT_EQ(quarterTurnedGravityOrientation(1), 4);

    arc.origin = { 2, 3, 0 };
    // With equal sides this is a plain quarter turn counterclockwise, (x, y) to (-y, x), so (2, 3)
    // becomes (-3, 2).
    arc.rotateAround0(1, 1);
    EXPECT_EQ(arc.origin, (Vector3f { -3, 2, 0 }));
    // With unequal sides the turned point is also rescaled: x becomes -2 * 4/2 = -4 and y becomes
    // -3 * 2/4 = -1.5.
    arc.rotateAround0(2, 4);
    EXPECT_EQ(arc.origin, (Vector3f { -4, -1.5f, 0 }));
}
