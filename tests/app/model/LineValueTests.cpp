/*
 * Checks the text that a LineValue shows on a drawing: prefix, number, unit and suffix joined by
 * fullText(). A helper fills the length part by part, as typed input would leave it, and a table
 * compares the joined text across unit indexes. The second test goes the other way: it sets the
 * length in metres and reads the text in the unit selected at that moment.
 */
#include "app/model/LineValue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

LineValue valueOf(std::string prefix, std::int64_t metricIndex, const std::vector<std::string>& parts, std::string suffix)
{
    LineValue value;
    value.prefixText = std::move(prefix);
    value.sufixText = std::move(suffix);
    value.length.metricIndex = metricIndex;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // fraction() separates two parts, so it runs only between them: { "1", "25" } becomes
        // append, fraction, append. An empty list leaves the string untouched.
        if (i > 0)
            value.length.fractionedString.fraction();
        value.length.fractionedString.append(parts[i]);
    }
    return value;
}

} // namespace

TEST(LineValue, LabelTextJoinsPrefixValueUnitAndSuffix)
{
    struct Case {
        const char* prefix;
        std::int64_t metricIndex;
        std::vector<std::string> parts;
        const char* suffix;
        const char* expected;
    };
    const Case cases[] = {
        { "~", 2, { "1", "25" }, " wall", "~1.25 m wall" },
        { "a=", 1, { "12" }, " max", "a=12 cm max" },
        { "a=", 1, { "?" }, " max", "a= max" }, // no value yet: prefix and suffix alone
        { "a=", 1, {}, " max", "a= max" }, // an empty value shows no unit either
        { "", 1, { "?" }, "", "?" },
        { "", 2, { "?" }, " x", " x" },
        { "h ", 0, { "1250" }, "", "h 1250 mm" },
        { "", 2, { "1", "3", "4" }, "", "1 3/4 m" },
        { "", 4, { "5", "6" }, " tall", "5'-6\" tall" }, // feet and inches carry their own signs
        { "~", 5, { "3", "1", "2" }, "", "~3 1/2\"" },
        { "", 6, { "2" }, "", "2'" },
        { "", 3, { "7" }, "!", "7 !" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(valueOf(c.prefix, c.metricIndex, c.parts, c.suffix).fullText(), c.expected);
    }
}

TEST(LineValue, ValueSetInMetresReadsInTheLinesUnit)
{
    LineValue value = valueOf("~", 1, { "?" }, "");
    value.length.setWithUniversalValue(0.4);
    EXPECT_EQ(value.fullText(), "~40 cm");
    // The new number replaces the "?" part, so the unit appears as well: 0.4 m is 40 in unit 1.
    value.length.metricIndex = 2;
    value.length.setWithUniversalValue(12.5);
    EXPECT_EQ(value.fullText(), "~12.5 m");
}
