/*
 * Tests the conversion between metres and the number parts that a TypedLength holds in its
 * selected unit. The first table runs the full circle, metres to parts to text and back to metres,
 * for the unit indexes 0 to 15 and one beyond. The second starts from parts, including unfinished
 * or meaningless ones, and checks what value they yield. Rounding happens when the parts are made,
 * so the way back gives the rounded length and not the original one.
 */
#include "app/model/TypedLength.h"
#include "tests/support/model/SegmentTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

using Parts = std::vector<std::string>;

using test::partsOf;

// Builds a length straight from its parts, without setWithUniversalValue(), so inputs that a
// conversion would not produce can be tried, such as an empty decimal part.
TypedLength lengthOf(std::int64_t metricIndex, const Parts& parts)
{
    TypedLength length;
    length.metricIndex = metricIndex;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            length.fractionedString.fraction();
        length.fractionedString.append(parts[i]);
    }
    return length;
}

} // namespace

// Metres to parts, the parts' text, and the parts back to metres, in every unit.
TEST(TypedLength, ConvertsInEverySixteenUnits)
{
    struct Case {
        std::int64_t metricIndex;
        double metres;
        Parts parts;
        const char* text;
        const char* unitText;
        double metresBack;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Numbers keep six significant digits: 1234.567 m is 1234567 mm and becomes 1234570. For index
    // 4, 1 m is 39.3700787 inches, which is 3 feet and about 3.37 inches, shown as 3 3/8; the way
    // back therefore starts from 39.375 inches. NaN turns into zero parts.
    const Case cases[] = {
        { 0, 1.25, { "1250" }, "1250", " mm", 1.25 },
        { 0, 1234.567, { "1234570" }, "1234570", " mm", 1234.57 }, // no exponent notation
        { 1, 1.25, { "125" }, "125", " cm", 1.25 }, { 2, 1.25, { "1", "25" }, "1.25", " m", 1.25 },
        { 2, 1.234567, { "1", "23457" }, "1.23457", " m", 1.23457 },
        { 2, 0.0000123456789, { "0", "0000123457" }, "0.0000123457", " m", 0.0000123457 },
        { 2, nan, { "0" }, "0", " m", 0 }, { 3, 2, { "0", "002" }, "0.002", " ", 2 },
        { 4, 1, { "3", "3", "3", "8" }, "3'-3 3/8\"", "", 39.375 / 39.3700787 },
        { 4, 0.3048, { "1", "0" }, "1'-0\"", "", 0.3048 }, // a whole foot carries: never 12 inches
        { 4, 1.8288, { "6", "0" }, "6'-0\"", "", 1.8288 }, { 4, 1.67641, { "5", "6" }, "5'-6\"", "", 66 / 39.3700787 },
        { 4, 0.0127, { "0", "0", "1", "2" }, "0'-0 1/2\"", "", 0.5 / 39.3700787 },
        { 4, nan, { "0", "0" }, "0'-0\"", "", 0 }, { 5, 0.0254, { "1" }, "1", "\"", 1 / 39.3700787 },
        { 6, 0.3048, { "1" }, "1", "'", 1 / 3.2808399 }, { 7, 0.9144, { "1" }, "1", " yd", 1 / 1.0936133 },
        { 8, 2, { "600" }, "600", " 市分", 2 }, { 9, 0.1, { "3" }, "3", " 市寸", 0.1 },
        { 10, 1, { "3" }, "3", " 市尺", 1 }, { 11, 1, { "0", "3" }, "0.3", " 市丈", 1 },
        { 12, 1, { "330" }, "330", " 分", 1 }, { 13, 0.1, { "3", "3" }, "3.3", " 寸", 0.1 },
        { 14, 1, { "3", "3" }, "3.3", " 尺", 1 }, { 15, 10, { "3", "3" }, "3.3", " 丈", 10 },
        { 16, 1.25, { "1", "25" }, "1.25", " ", 1.25 }, // outside the table: metres, no symbol
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.metricIndex) + " " + std::to_string(c.metres));
        TypedLength length;
        // The unit has to be set before the value, since the conversion uses it to make the parts.
        length.metricIndex = c.metricIndex;
        length.setWithUniversalValue(c.metres);
        EXPECT_EQ(partsOf(length.fractionedString), c.parts);
        EXPECT_EQ(length.text(), c.text);
        EXPECT_EQ(length.unitText(), c.unitText);
        // The tolerance is relative, so where zero is expected the result must be exactly zero.
        EXPECT_NEAR(length.universalValue(), c.metresBack, 1e-6 * std::abs(c.metresBack));
    }
}

TEST(TypedLength, ReadsPartsAsTheKeypadLeavesThem)
{
    struct Case {
        std::int64_t metricIndex;
        Parts parts;
        const char* text;
        double valueInUnit;
    };
    // The number of parts decides the reading: two are a whole number and decimals, three a whole
    // number and a fraction, so 1, 3, 4 is 1.75. Four have no value, except in index 4, where feet
    // come first: 5, 6, 1, 4 is 5 * 12 + 6 + 1/4 = 66.25 inches. The 0.05f records that decimals
    // pass through a float; a plain 1.05 would not match.
    const Case cases[] = {
        { 2, {}, "", 0 },
        { 2, { "?" }, "?", 0 },
        { 2, { "1", "05" }, "1.05", 1.0 + 0.05f },
        { 2, { "1", "50" }, "1.50", 1.5 },
        { 2, { "1", "" }, "1.", 1 },
        { 2, { "1", "0" }, "1.0", 1 },
        { 2, { "1", "3", "4" }, "1 3/4", 1.75 },
        { 2, { "1", "3", "0" }, "1 3/0", 0 }, // a zero denominator is no value, not infinity
        { 2, { "1", "0", "0" }, "1 0/0", 0 },
        { 2, { "1", "3", "4", "5" }, "1 3/4", 0 },
        { 4, { "?" }, "?", 0 },
        { 4, { "5" }, "5'", 60 },
        { 4, { "5", "6" }, "5'-6\"", 66 },
        { 4, { "5", "6", "25" }, "5'-6.25\"", 66.25 },
        { 4, { "5", "6", "1", "4" }, "5'-6 1/4\"", 66.25 },
        { 4, { "5", "6", "1", "0" }, "5'-6 1/0\"", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.metricIndex) + " " + c.text);
        const TypedLength length = lengthOf(c.metricIndex, c.parts);
        EXPECT_EQ(length.text(), c.text);
        // universalValue() is in metres, so the scale brings it back to the unit of the table. For
        // index 4 that unit is the inch, not the foot.
        EXPECT_DOUBLE_EQ(length.universalValue() * TypedLength::scaleForMetricIndex(c.metricIndex), c.valueInUnit);
    }
}

TEST(TypedLength, NamesUnitsForThePickerAndOtherValues)
{
    EXPECT_EQ(TypedLength::symbolForMetricIndex(4), "ft-in");
    EXPECT_EQ(TypedLength::symbolForMetricIndex(3), "");
    EXPECT_EQ(TypedLength::symbolForMetricIndex(-1), "");
    // In the full text of index 4 the signs sit inside the number and its unit text is empty; this
    // function returns the inch sign instead.
    EXPECT_EQ(TypedLength::unitTextWithOverridenMetricIndex(4), "\"");
    EXPECT_EQ(TypedLength::unitTextWithOverridenMetricIndex(7), " yd");
    // An index outside the table behaves like metres: factor 1 and no symbol.
    EXPECT_EQ(TypedLength::scaleForMetricIndex(-1), 1);
    EXPECT_EQ(TypedLength::scaleForMetricIndex(4), 39.3700787);
}
