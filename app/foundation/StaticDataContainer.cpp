#include "app/foundation/StaticDataContainer.h"

#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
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

double shortValue(double x)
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

} // namespace

StaticDataContainer& StaticDataContainer::shared()
{
    static StaticDataContainer service;
    return service;
}

double StaticDataContainer::screenWidth()
{
    return iPad() ? 768 : screenWidth(landscape());
}

double StaticDataContainer::screenHeight()
{
    return iPad() ? 1024 : screenHeight(landscape());
}

std::string StaticDataContainer::temporaryFolderPath(std::string_view name)
{
    return kit::appendPathComponent(kit::temporaryFolder(), name);
}

std::string StaticDataContainer::resourcePath(std::string_view name, std::string_view extension)
{
    return kit::appendPathComponent(resourceFolder(), kit::format("%@.%@", name, extension));
}

void StaticDataContainer::setCurentInterfaceOrientationWithDeviceOrientation(int deviceOrientation)
{
    if (deviceOrientation >= 1 && deviceOrientation <= 4)
        setCurentInterfaceOrientation(deviceOrientation);
}

double StaticDataContainer::imageExportFactor()
{
    auto defaults = kit::UserDefaults::standard();
    if (!defaults->hasKey("ql_export_quality")) {
        defaults->setInteger("ql_export_quality", 1);
        return 0.5;
    }
    switch (defaults->integerForKey("ql_export_quality")) {
    case 0:
        return 0.25;
    case 1:
        return 0.5;
    default:
        return 1.0;
    }
}

kit::Size StaticDataContainer::glViewSize()
{
    const double toolBar = iPad() ? 62 : 48;
    return { screenWidth(), screenHeight() - toolBar + 5 };
}

double StaticDataContainer::maximumFontSizeForStringGroup(
    const std::vector<std::string>& strings, const kit::Font& font, double fontSizeCap, kit::Size toSize)
{
    const auto capFont = font.withSize(fontSizeCap);
    const std::string* widest = nullptr;
    double widestWidth = 0;
    for (const auto& text : strings) {
        const double width = sizeOfString(text, capFont).width;
        if (!widest || width > widestWidth) {
            widest = &text;
            widestWidth = width;
        }
    }
    if (widestWidth < toSize.width)
        return fontSizeCap;
    // A text exactly as wide as the box is not kept at the cap: the size goes down first.
    double size = fontSizeCap;
    do {
        size -= 1;
    } while (size > 1 && widest && sizeOfString(*widest, font.withSize(size)).width > toSize.width);
    return size;
}

std::string StaticDataContainer::roundedStringWithValue(double value) const
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", shortValue(value));
    return text;
}

std::string StaticDataContainer::roundedStringWithDoubleValue(double value) const
{
    return roundedStringWithValue(value);
}
