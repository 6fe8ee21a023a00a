#pragma once

#include "kit/foundation/Date.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

// Calendar parts of a date in the Gregorian calendar. `weekday` is 1 for Sunday to 7 for Saturday.
struct DateComponents {
    int year = 0;
    int month = 0; // 1 to 12
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 0;
    bool operator==(const DateComponents&) const = default;
};

// `timeZone` is an IANA name ("Europe/Berlin"); empty means the device's time zone (TZ, else the
// system's setting). Thread: any.
DateComponents dateComponents(Date date, std::string_view timeZone = {});

// Turns dates into text with ICU, in a locale (empty: the user's, see Locale.h) and a time zone
// (empty: the device's). Either a pattern ("yyyy-MM-dd HH:mm", ICU/Unicode syntax) or a date
// style and a time style. Thread: the thread that uses it (one formatter is not shared).
class DateFormatter final {
public:
    enum class Style { none, shortStyle, medium, longStyle, full };

    explicit DateFormatter(std::string localeIdentifier = {}, std::string timeZone = {});
    ~DateFormatter();
    DateFormatter(const DateFormatter&) = delete;
    DateFormatter& operator=(const DateFormatter&) = delete;

    // A pattern replaces the styles and the styles replace a pattern.
    void setDateFormat(std::string pattern);
    void setDateStyle(Style style);
    void setTimeStyle(Style style);

    std::string stringFromDate(Date date) const;
    // Reads text written in the pattern or styles, strictly: the whole text must match, and a
    // field out of its range (month 13, 25 o'clock) is no date. None for anything else.
    std::optional<Date> dateFromString(std::string_view text) const;

private:
    void rebuild();

    std::string localeIdentifier;
    std::string timeZone;
    std::string pattern;
    Style dateStyle = Style::none;
    Style timeStyle = Style::none;
    struct IcuFormat;
    std::unique_ptr<IcuFormat> format; // null when there is nothing to format
};

} // namespace kit
