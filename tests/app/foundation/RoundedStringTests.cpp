/*
 * Pins down the short texts made from numbers, and that both rounding methods agree on them.
 */
#include "app/foundation/StaticDataContainer.h"

#include <gtest/gtest.h>
#include <limits>

TEST(StaticDataContainer, RoundsShortValueTexts)
{
    struct Case {
        double value;
        const char* text;
    };
    // From 1 upwards the table keeps hundredths, and below 1 three significant digits: 2.346 gives
    // 2.35, but 0.0012345 gives 0.00123. Trailing zeros are dropped.
    const Case cases[] = {
        { 2.3449, "2.34" }, { 2.346, "2.35" }, { 1.005, "1" }, // 1.005 × 1000 is just below 1005 in double precision
        { 99.999, "100" }, { 0.12345, "0.123" }, { 0.9996, "1" }, { 0.0012345, "0.00123" }, { 1, "1" }, { 0, "0" },
        { -2.346, "-2.34" }, // negatives are cut toward zero, not rounded
        { -0.5, "-0.5" }, { -0.12345, "-0.123" }, { 1234567.891, "1.23457e+06" },
        { 3000000000.5, "3e+09" }, // past 32 bits the hundredths still come out right
    };
    auto& container = StaticDataContainer::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(container.roundedStringWithDoubleValue(c.value), c.text);
        EXPECT_EQ(container.roundedStringWithValue(c.value), c.text);
    }
}

TEST(StaticDataContainer, ShortValueTextEndsForValuesBeyondAnyInteger)
{
    auto& container = StaticDataContainer::shared();
    // No integer type can hold the first four values, and the last is the smallest positive
    // double. The exact text is left open: the call only has to return something.
    const double extremes[] = { 1e300, -1e300, std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::denorm_min() };
    for (double value : extremes) {
        SCOPED_TRACE(value);
        EXPECT_FALSE(container.roundedStringWithValue(value).empty());
    }
}
