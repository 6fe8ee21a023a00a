/*
 * Formats, splits and parses dates around one fixed moment, so the results do not depend on the
 * clock. Time zone and locale are passed in explicitly, which keeps the machine's own settings out
 * of the expected texts.
 */
#include "kit/foundation/DateFormatter.h"
#include "kit/foundation/Locale.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

// Thursday 7 March 2024, 09:05:30 UTC.
constexpr kit::Date kSample { 1709802330 };

} // namespace

TEST(DateFormatter, FormatsPatternsInTheGivenTimeZone)
{
    struct Case {
        const char* pattern;
        const char* timeZone;
        const char* expected;
    };
    // On this date Berlin is one hour ahead of UTC and New York five behind, so 09:05 becomes
    // 10:05 and 04:05. Letter case matters: "mm" is the minute, 05, and "MM" the month, 03.
    const Case cases[] = {
        { "yyyy-MM-dd HH:mm", "UTC", "2024-03-07 09:05" },
        { "yyyy-MM-dd HH:mm", "Europe/Berlin", "2024-03-07 10:05" },
        { "yyyy-MM-dd HH:mm", "America/New_York", "2024-03-07 04:05" },
        { "yyyyMMdd", "UTC", "20240307" },
        { "mm", "UTC", "05" },
        { "MM", "UTC", "03" },
        { "ss", "UTC", "30" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " in " + c.timeZone);
        kit::DateFormatter formatter("en_US", c.timeZone);
        formatter.setDateFormat(c.pattern);
        EXPECT_EQ(formatter.stringFromDate(kSample), c.expected);
    }
}

TEST(DateFormatter, FormatsStylesByLocale)
{
    kit::DateFormatter german("de_DE", "UTC");
    german.setDateStyle(kit::DateFormatter::Style::medium);
    EXPECT_EQ(german.stringFromDate(kSample), "07.03.2024");
    // The date style stays in force until it is turned off, and would otherwise add the date to
    // the time. With both styles off the text is empty.
    german.setDateStyle(kit::DateFormatter::Style::none);
    german.setTimeStyle(kit::DateFormatter::Style::shortStyle);
    EXPECT_EQ(german.stringFromDate(kSample), "09:05");
    german.setTimeStyle(kit::DateFormatter::Style::none);
    EXPECT_EQ(german.stringFromDate(kSample), "");

    kit::DateFormatter american("en_US", "UTC");
    american.setDateStyle(kit::DateFormatter::Style::medium);
    EXPECT_EQ(american.stringFromDate(kSample), "Mar 7, 2024");
}

TEST(DateFormatter, GivesCalendarParts)
{
    // The parts run from year to second, then the weekday, counted from Sunday as 1, which makes
    // Thursday 5.
    EXPECT_EQ(kit::dateComponents(kSample, "UTC"), (kit::DateComponents { 2024, 3, 7, 9, 5, 30, 5 }));
    // Just before midnight in New York is already the next day in Tokyo: a Friday.
    const kit::Date lateEvening { 1709870400 }; // 2024-03-08 04:00 UTC
    // The moment is 23:00 on the 7th in New York and 13:00 on the 8th in Tokyo.
    EXPECT_EQ(kit::dateComponents(lateEvening, "America/New_York").day, 7);
    EXPECT_EQ(kit::dateComponents(lateEvening, "Asia/Tokyo").weekday, 6);
    EXPECT_EQ(kit::dateComponents(kit::Date { 1710028800 }, "UTC").weekday, 1); // Sunday 10 March 2024
}

TEST(Locale, TellsMetricFromImperialLocales)
{
    // The region decides and not the language: en_GB and en_US differ.
    EXPECT_TRUE(kit::usesMetricSystem("de_DE"));
    EXPECT_TRUE(kit::usesMetricSystem("en_GB"));
    EXPECT_FALSE(kit::usesMetricSystem("en_US"));
    EXPECT_FALSE(kit::usesMetricSystem("en_LR"));
}

TEST(DateFormatter, ReadsOnlyWholeValidTextsInItsPattern)
{
    struct Case {
        const char* text;
        const char* timeZone;
        std::optional<double> expected;
    };
    // The pattern has no seconds, so the result is 30 less than kSample: 1709802300. Berlin's
    // 10:05 is the same moment. Month 13 and hour 25 are refused and not carried over into the
    // next year or day, and text after a full match is refused too.
    const Case cases[] = {
        { "2024-03-07 09:05", "UTC", 1709802300 },
        { "2024-03-07 10:05", "Europe/Berlin", 1709802300 },
        { "2024-03-07 09:05 and more", "UTC", std::nullopt },
        { "2024-13-07 09:05", "UTC", std::nullopt },
        { "2024-03-07 25:05", "UTC", std::nullopt },
        { "2024-03-07", "UTC", std::nullopt },
        { "", "UTC", std::nullopt },
        { "yesterday", "UTC", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        kit::DateFormatter formatter("en_US", c.timeZone);
        formatter.setDateFormat("yyyy-MM-dd HH:mm");
        const auto date = formatter.dateFromString(c.text);
        // Ends the test on a mismatch, so the comparison below cannot read an empty expected
        // value.
        ASSERT_EQ(date.has_value(), c.expected.has_value());
        if (date) {
            EXPECT_EQ(date->timeIntervalSince1970, *c.expected);
        }
    }
}
