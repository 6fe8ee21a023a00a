/*
 * Moves whole seconds between two date origins exactly one leap year apart.
 */
#include "app/sharing/afp/AFPTime.h"

#include "kit/foundation/Date.h"

#include <cmath>

namespace {

constexpr double kStatDateOrigin = 978307200; // 2001-01-01 in seconds since 1970
constexpr std::int64_t kYear2000 = 31622400; // seconds of the leap year 2000

} // namespace

double statNow()
{
    return kit::Date::now().timeIntervalSince1970 - kStatDateOrigin;
}

std::int32_t afpDateFromStatDate(double statDate)
{
    // The fraction is cut toward zero before the shift: status date 0.9 becomes 0, then AFP date
    // 31622400.
    return static_cast<std::int32_t>(static_cast<std::int64_t>(std::trunc(statDate)) + kYear2000);
}

std::int32_t statDateFromAFPDate(std::int32_t afpDate)
{
    return static_cast<std::int32_t>(static_cast<std::int64_t>(afpDate) - kYear2000);
}
