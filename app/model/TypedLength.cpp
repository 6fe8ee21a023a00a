/*
 * Converts between metres and the text parts of a length in one of sixteen units. Writing
 * multiplies by the unit's scale and splits the number, by setFeetAndInches into feet, inches and
 * a fraction or by setDecimalParts at the decimal point. Reading goes back: valueInUnit picks a
 * formula by the number of parts, and universalValue divides by the same scale. text chooses its
 * form by the part count too, so a change of layout has to reach the writers, valueInUnit and text
 * together.
 */
#include "app/model/TypedLength.h"

#include "kit/foundation/Text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

struct Unit {
    std::string_view symbol;
    double unitsPerMetre = 1;
};

// The position of a row is its unit index, which kInchIndex, kFootIndex and kFeetAndInchesIndex
// rely on, so rows cannot be reordered. Metres are multiplied by the scale: 0.5 m is 500 in row 0.
constexpr std::array<Unit, 16> kUnits { {
    { "mm", 1000 },
    { "cm", 100 },
    { "m", 1 },
    { "", 0.001 },
    { "ft-in", 39.3700787 }, // computes in inches
    { "in", 39.3700787 },
    { "ft", 3.2808399 },
    { "yd", 1.0936133 },
    { "市分", 300 },
    { "市寸", 30 },
    { "市尺", 3 },
    { "市丈", 0.3 },
    { "分", 330 },
    { "寸", 33 },
    { "尺", 3.3 },
    { "丈", 0.33 },
} };

constexpr std::int64_t kInchIndex = 5;
constexpr std::int64_t kFootIndex = 6;
constexpr int kSignificantDigits = 6;

const Unit* unitAt(std::int64_t metricIndex)
{
    if (metricIndex < 0 || metricIndex >= static_cast<std::int64_t>(kUnits.size()))
        return nullptr;
    return &kUnits[static_cast<std::size_t>(metricIndex)];
}

// Decimal digits after the point: "25" is 0.25, "05" is 0.05, "" and "0" are 0. Single precision.
float decimalDigits(std::string_view part)
{
    // The integer value loses leading zeros, so they are counted here and put back as divisions by
    // ten: "05" gives 5, then 0.5, then 0.05 for its one zero.
    std::size_t leadingZeros = 0;
    while (leadingZeros < part.size() && part[leadingZeros] == '0')
        ++leadingZeros;
    float value = static_cast<float>(kit::intValue(part));
    // The test includes 1 itself, so that "10" goes 10, 1, 0.1 and does not stop at 1.
    while (value >= 1)
        value /= 10;
    for (std::size_t i = 0; i < leadingZeros && value != 0; ++i)
        value /= 10;
    return value;
}

// Rounded to six significant digits like "%g", but always in fixed notation with trailing zeros
// dropped: "%g" would write 1234567 as "1.23457e+06", which the parts cannot hold.
std::string sixSignificantDigits(double value)
{
    if (!std::isfinite(value))
        return "0";
    std::array<char, 32> buffer {};
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
        std::chars_format::scientific, kSignificantDigits - 1)
                         .ptr;
    std::string_view scientific(buffer.data(), static_cast<std::size_t>(end - buffer.data())); // -d.ddddde+XX
    std::string sign;
    if (scientific.front() == '-') {
        sign = "-";
        scientific.remove_prefix(1);
    }
    // The length 5 here and the offset 8 below are tied to kSignificantDigits being 6: in
    // "1.23457e+06" the decimals fill places 2 to 6 and the exponent's sign stands at 8. The
    // zero-filled buffer ends the text for strtol.
    const std::string digits = std::string(scientific.substr(0, 1)) + std::string(scientific.substr(2, 5));
    const long exponent = std::strtol(scientific.data() + 8, nullptr, 10);
    std::string whole;
    std::string fraction;
    if (exponent >= kSignificantDigits - 1) {
        // The digits are all whole here and zeros fill the lost places: 1234567 has digits
        // "123457" and exponent 6, so one zero makes "1234570".
        whole = digits + std::string(static_cast<std::size_t>(exponent - (kSignificantDigits - 1)), '0');
    } else if (exponent >= 0) {
        // 12.5 has digits "125000" and exponent 1: two digits go to the whole, and "5000" is
        // trimmed to "5" below.
        whole = digits.substr(0, static_cast<std::size_t>(exponent + 1));
        fraction = digits.substr(static_cast<std::size_t>(exponent + 1));
    } else {
        whole = "0";
        // 0.05 has digits "500000" and exponent -2, so one zero goes in front and the trimmed
        // fraction is "05".
        fraction = std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    return sign + whole + (fraction.empty() ? "" : "." + fraction);
}

} // namespace

double TypedLength::scaleForMetricIndex(std::int64_t metricIndex)
{
    const auto* unit = unitAt(metricIndex);
    return unit ? unit->unitsPerMetre : 1;
}

std::string_view TypedLength::symbolForMetricIndex(std::int64_t metricIndex)
{
    const auto* unit = unitAt(metricIndex);
    return unit ? unit->symbol : std::string_view();
}

std::string TypedLength::unitTextWithOverridenMetricIndex(std::int64_t metricIndex)
{
    if (metricIndex == kFeetAndInchesIndex || metricIndex == kInchIndex)
        return "\"";
    if (metricIndex == kFootIndex)
        return "'";
    // The blank stays even when the symbol is empty, so index 3 gives a lone blank.
    std::string text = " ";
    text += symbolForMetricIndex(metricIndex);
    return text;
}

std::string TypedLength::unitText() const
{
    if (isFeetAndInches())
        return "";
    return unitTextWithOverridenMetricIndex(metricIndex);
}

std::string_view TypedLength::part(std::int64_t index) const
{
    // A part that is not there reads as empty text, which spares valueInUnit and most of text a
    // null check.
    const auto& text = fractionedString.stringForFractionIndex(index);
    return text ? std::string_view(*text) : std::string_view();
}

std::string TypedLength::text() const
{
    const auto p = [this](std::int64_t index) { return std::string(part(index)); };
    const auto count = fractionedString.fractionCount();
    if (isFeetAndInches()) {
        switch (count) {
        case 1: {
            // Read directly and not through p, to tell an absent part, which gives no text, from
            // an empty one, which gives a lone foot sign.
            const auto& feet = fractionedString.stringForFractionIndex(0);
            if (!feet)
                return "";
            return *feet == "?" ? *feet : *feet + "'";
        }
        case 2:
            return p(0) + "'-" + p(1) + "\"";
        case 3:
            return p(0) + "'-" + p(1) + "." + p(2) + "\"";
        case 4:
            return p(0) + "'-" + p(1) + " " + p(2) + "/" + p(3) + "\"";
        default:
            return "";
        }
    }
    switch (count) {
    case 1:
        return p(0);
    case 2:
        return p(0) + "." + p(1);
    case 3:
    case 4:
        return p(0) + " " + p(1) + "/" + p(2);
    default:
        return "";
    }
}

double TypedLength::valueInUnit() const
{
    const auto number = [this](std::int64_t index) { return kit::doubleValue(part(index)); };
    const auto count = fractionedString.fractionCount();
    if (isFeetAndInches()) {
        // Sums in inches, the unit that row 4 scales by: 5, 6, 1, 4 is 60 + 6 + 0.25 = 66.25
        // inches, which universalValue turns into about 1.68275 m.
        const double feetInInches = number(0) * 12;
        switch (count) {
        case 1:
            return feetInInches;
        case 2:
            return feetInInches + static_cast<float>(number(1));
        case 3:
            return feetInInches + static_cast<float>(number(1)) + decimalDigits(part(2));
        case 4:
            if (number(3) == 0)
                return 0;
            return feetInInches + static_cast<float>(number(1)) + static_cast<float>(number(2) / number(3));
        default:
            return 0;
        }
    }
    switch (count) {
    case 1:
        return number(0);
    case 2:
        return number(0) + decimalDigits(part(1));
    case 3:
        if (number(2) == 0)
            return 0;
        return number(0) + static_cast<float>(number(1) / number(2));
    default:
        return 0;
    }
}

// The division is always defined: each scale in the table is above 0, and an unknown index gives
// 1.
double TypedLength::universalValue() const { return valueInUnit() / scaleForMetricIndex(metricIndex); }

void TypedLength::setWithUniversalValue(double metres)
{
    const double value = metres * scaleForMetricIndex(metricIndex);
    if (!isFeetAndInches()) {
        setDecimalParts(fractionedString, value);
        return;
    }
    // setFeetAndInches only appends, so the old parts have to go first.
    fractionedString.clear();
    setFeetAndInches(value);
}

void TypedLength::setFeetAndInches(double inches)
{
    // Lengths no foot count can hold (or none at all) are kept from overflowing the integers.
    constexpr double kLimit = 12.0 * INT_MAX;
    const double x = std::isfinite(inches) ? std::clamp(inches, -kLimit, kLimit) : 0;
    std::int64_t feet = static_cast<std::int64_t>(std::trunc(x / 12));
    const double remainder = x - static_cast<double>(12.0f * static_cast<float>(feet));
    const double wholeInches = std::floor(remainder);
    // Rounds to the nearest 32nd, so the numerator can reach 32 itself when the remainder lies
    // just below a whole inch.
    std::int64_t numerator = std::llround((remainder - wholeInches) * 32);
    std::int64_t denominator = 32;
    // Reduces to lowest terms: 66.25 inches leaves 8/32, which halves to 1/4. A full 32/32 ends as
    // 1/1, and that denominator of 1 selects the rounding branch below.
    while (numerator >= 2 && numerator % 2 == 0) {
        numerator /= 2;
        denominator /= 2;
    }
    const auto append = [this](std::int64_t number) { fractionedString.append(std::to_string(number)); };
    if (numerator >= 1 && denominator != 1) {
        append(feet);
        fractionedString.fraction();
        append(static_cast<std::int64_t>(wholeInches));
        fractionedString.fraction();
        append(numerator);
        fractionedString.fraction();
        append(denominator);
    } else if (numerator >= 1) {
        // Within half a 32nd below the next whole inch: that inch, and a whole foot carries.
        std::int64_t roundedInches = std::llround(remainder);
        // 71.99 inches is 5 feet and 11.99, whose fraction rounds to 32/32; the inches round to
        // 12, so the result is 6 feet 0 inches.
        if (roundedInches >= 12) {
            feet += 1;
            roundedInches -= 12;
        }
        append(feet);
        fractionedString.fraction();
        append(roundedInches);
    } else {
        append(feet);
        fractionedString.fraction();
        append(static_cast<std::int64_t>(wholeInches));
    }
}

void TypedLength::setDecimalParts(FractionedString& parts, double value)
{
    const std::string digits = sixSignificantDigits(value);
    parts.clear();
    std::string_view rest = digits;
    for (bool first = true;; first = false) {
        // The separator goes only between parts, so "12.5" becomes "12" and "5", while "12" stays
        // a single part, and readers that go by the count take it as a whole number.
        if (!first)
            parts.fraction();
        const auto point = rest.find('.');
        parts.append(rest.substr(0, point));
        if (point == std::string_view::npos)
            break;
        rest.remove_prefix(point + 1);
    }
}
