#pragma once

#include <cstdint>

// The two calendars of the AFP server: AFP dates count seconds from 2000-01-01 00:00 UTC, the
// file status records of the handlers from 2001-01-01 00:00 UTC.
// Thread: any.

// Now, in status-date seconds with fractions.
double statNow();
std::int32_t afpDateFromStatDate(double statDate);
std::int32_t statDateFromAFPDate(std::int32_t afpDate);
