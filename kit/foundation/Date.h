#pragma once

#include <compare>

namespace kit {

// A moment in time as seconds since 1970-01-01 00:00:00 UTC, independent of time zone and calendar.
// A plain value; the wall clock is read by `now()`, calendar parts and text by DateFormatter.h.
struct Date {
    double timeIntervalSince1970 = 0;

    static Date now();

    auto operator<=>(const Date&) const = default;
    bool operator==(const Date&) const = default;
};

} // namespace kit
