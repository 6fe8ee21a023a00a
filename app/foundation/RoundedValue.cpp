#include "app/foundation/RoundedValue.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Cuts toward zero into 64 bits, saturating at the ends of the range; not-a-number gives 0.
std::int64_t truncatedSaturating(double value)
{
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    if (std::isnan(value))
        return 0;
    if (value >= kLimit)
        return std::numeric_limits<std::int64_t>::max();
    if (value <= -kLimit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// `whole` + 1 when the next digit (`finer` - 10 `whole`) is above 4. For a negative value that
// digit is never above 4, so negatives are cut toward zero; stored results rely on that.
std::int64_t roundedUpByNextDigit(std::int64_t whole, std::int64_t finer)
{
    std::int64_t tenfold = 0;
    std::int64_t digit = 0;
    if (__builtin_mul_overflow(whole, 10, &tenfold) || __builtin_sub_overflow(finer, tenfold, &digit))
        return whole; // only at the saturated ends, where there is no digit left to round by
    return digit > 4 ? whole + 1 : whole;
}

} // namespace

double roundedValue(double x)
{
    if (std::fabs(x) > 1) {
        auto hundredths = roundedUpByNextDigit(truncatedSaturating(x * 100), truncatedSaturating(x * 1000));
        return static_cast<double>(hundredths) / 100;
    }
    if (x == 0)
        return 0;
    int shifts = 0;
    while (std::fabs(x) < 100) {
        x *= 10;
        ++shifts;
    }
    double value = static_cast<double>(roundedUpByNextDigit(truncatedSaturating(x), truncatedSaturating(x * 10)));
    for (int i = 0; i < shifts; ++i)
        value /= 10;
    return value;
}
