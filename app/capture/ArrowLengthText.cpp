/*
 * Turns a length in millimetres into a label in the unit chosen by a settings index. The length is
 * rounded to a whole millimetre once, before the unit is picked, so the conversions all start from
 * the same whole number. Feet and inches need carrying between their parts and have a helper of
 * their own.
 */
#include "app/capture/ArrowLengthText.h"

#include "kit/foundation/UserDefaults.h"

#include <cmath>
#include <cstdio>

namespace {

// The text is cut at 63 characters, and the arguments must match the pattern's conversions because
// they go straight to snprintf.
template <typename... Arguments> std::string format(const char* pattern, Arguments... arguments)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, arguments...);
    return text;
}

// 1000 mm is 39.370079 inches: 3 feet, 3 whole inches and 0.370079 × 32 ≈ 11.84, so 12, written as
// 3'-3 12/32".
std::string feetAndInches(double millimetres)
{
    // The inches-per-metre constant is held in single precision, as the dimension lines hold it.
    const double inches = millimetres / 1000 * static_cast<double>(39.370079f);
    auto feet = static_cast<int>(inches / 12);
    const double rest = inches - 12.0 * feet;
    auto wholeInches = static_cast<int>(std::floor(rest));
    auto thirtySeconds = static_cast<int>(std::round((rest - wholeInches) * 32));
    // A remainder that rounds up to a whole inch is that inch, not 32/32 of the one below.
    if (thirtySeconds == 32) {
        thirtySeconds = 0;
        ++wholeInches;
    }
    // This carry must follow the one above, which can itself make twelve inches: 1219 mm is 47.992
    // inches, first 3 feet 11 and 32/32, then 3 feet 12, then 4'-0".
    if (wholeInches == 12) {
        wholeInches = 0;
        ++feet;
    }
    std::string text = format("%d'", feet);
    if (thirtySeconds >= 1)
        return text + format("-%d", wholeInches) + format(" %d", thirtySeconds) + format("/%d\"", 32);
    return text + format("-%d\"", wholeInches);
}

} // namespace

std::string arrowLengthText(double millimetres)
{
    return arrowLengthText(millimetres, kit::UserDefaults::standard()->integerForKey("defaultQLArrowMetricIndex"));
}

std::string arrowLengthText(double millimetres, long long metricIndex)
{
    const double m = std::round(millimetres); // halves away from zero
    switch (metricIndex) {
    case 0:
        return format("%d mm", static_cast<int>(m));
    case 1:
        return format("%.01f cm", m / 10);
    case 2:
        return format("%.02f m", m / 1000);
    case 4:
        return feetAndInches(m);
    case 5:
        return format("%.01f\"", m * 0.0393700787);
    case 6:
        return format("%.02f'", m * 0.0032808399);
    case 7:
        return format("%.02f yd", m * 0.0010936133);
    case 8:
        return format("%.01f 市分", m * 0.300030003);
    case 9:
        return format("%.02f 市寸", m * 0.0300030003);
    case 10:
        return format("%.02f 市尺", m * 0.00300030003);
    case 11:
        return format("%.03f 市丈", m * 0.000300003);
    case 12:
        // The cast drops the fraction instead of rounding it: 5 mm gives 1.65 and is written as 1.
        return format("%d 分", static_cast<int>(m * 0.33));
    case 13:
        return format("%.01f 寸", m * 0.033);
    case 14:
        return format("%.02f 尺", m * 0.0033);
    case 15:
        return format("%.03f 丈", m * 0.00033);
    default: // 3 and anything outside 0…15
        return {};
    }
}
