/*
 * Turns an angle into text parts in the chosen unit and joins those parts into label text. The
 * setters convert first and then replace fractionedString; splitting at the decimal point and
 * joining are left to TypedLength, so both types share one part layout. The setters read
 * metricIndex but do not change it, so it has to be set before them: changing it afterwards
 * relabels the stored digits without converting them.
 */
#include "app/model/TypedAngle.h"

#include "app/model/TypedLength.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace {

constexpr std::int64_t kDegrees = 0;
constexpr std::int64_t kRadians = 1;
constexpr std::int64_t kSlope = 2;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kRadiansPerDegree = 0.017453292519943295;

// The rows of both tables follow metricIndex, so a new unit needs a row in each at the same place.
constexpr std::array<std::string_view, 3> kUnitTexts { "deg", "rad", "grad" };
constexpr std::array<std::string_view, 3> kUnitSymbols { "°", "rad", "%" };

std::string_view rowOf(const std::array<std::string_view, 3>& table, std::int64_t metricIndex)
{
    if (metricIndex < 0 || metricIndex >= static_cast<std::int64_t>(table.size()))
        return "";
    return table[static_cast<std::size_t>(metricIndex)];
}

double finiteOrZero(double value) { return std::isfinite(value) ? value : 0; }

template <typename... Args> std::string format(const char* pattern, Args... args)
{
    // The longest float written with "%.2f" takes 43 characters (sign, 39 digits, point, two
    // decimals), so 64 leave room for it and the terminator.
    std::array<char, 64> buffer {};
    std::snprintf(buffer.data(), buffer.size(), pattern, args...);
    return buffer.data();
}

float slopePercent(float radians) { return 100 * std::tan(radians); }

} // namespace

std::string_view TypedAngle::unitTextForMetricIndex(std::int64_t metricIndex)
{
    return rowOf(kUnitTexts, metricIndex);
}

std::string_view TypedAngle::unitSymbolTextForMetricIndex(std::int64_t metricIndex)
{
    return rowOf(kUnitSymbols, metricIndex);
}

std::string TypedAngle::text() const
{
    // The angle's parts read exactly as a length's in the same unit slot.
    TypedLength shown;
    shown.metricIndex = metricIndex;
    shown.fractionedString = fractionedString;
    return shown.text();
}

std::string TypedAngle::fullText(std::string_view prefix, std::string_view suffix) const
{
    const std::string value = text();
    if (value == "?")
        return value;
    std::string full(prefix);
    full += value;
    if (!value.empty())
        full += unitSymbolText();
    full += suffix;
    return full;
}

void TypedAngle::setWithUniversalValue(double degrees)
{
    double value = degrees;
    if (metricIndex == kRadians)
        value = degrees * kRadiansPerDegree;
    else if (metricIndex == kSlope)
        value = slopePercent(static_cast<float>(degrees * kRadiansPerDegree));
    TypedLength::setDecimalParts(fractionedString, value);
}

float TypedAngle::valueInUnit(float radians) const
{
    if (metricIndex == kDegrees)
        return static_cast<float>(radians * kDegreesPerRadian);
    if (metricIndex == kSlope)
        return static_cast<float>(finiteOrZero(slopePercent(radians)));
    // Radians, and also what an index outside 0 to 2 falls back to.
    return radians;
}

void TypedAngle::setSinglePart(const std::string& text)
{
    fractionedString.clear();
    fractionedString.append(text);
}

void TypedAngle::setRoundedValue(float radians)
{
    setSinglePart(format("%.2f", static_cast<double>(valueInUnit(radians))));
}

void TypedAngle::setComputedValue(float radians)
{
    const float value = valueInUnit(radians);
    if (metricIndex == kSlope) {
        setSinglePart(format("%.2f", static_cast<double>(value)));
        return;
    }
    const auto whole = static_cast<int>(value);
    // 45.0625 leaves 0.0625, times 100 is 6.25, cut to 6. The "%02d" below writes it as "06",
    // because a bare "6" would read as 45.6.
    const auto hundredths = static_cast<int>((value - static_cast<float>(whole)) * 100);
    setSinglePart(format("%d", whole));
    fractionedString.fraction();
    fractionedString.append(format("%02d", hundredths));
}
