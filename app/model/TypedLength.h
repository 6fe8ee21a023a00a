#pragma once

#include "app/model/FractionedString.h"

#include <cstdint>
#include <string>
#include <string_view>

// A length as the user gave it: a typed value read in one of sixteen units. The unit index
// `metricIndex` is system × 4 + unit (metric mm, cm, m, unnamed; imperial feet and inches, inch,
// foot, yard; Chinese 市分 市寸 市尺 市丈; Japanese 分 寸 尺 丈). Lengths pass to and from the rest of
// the system in metres, the universal value.
//
// How the parts read (`fractionedString`, count → meaning):
//   feet and inches (index 4): feet; feet, inches; feet, inches, decimal digits of the inch;
//                              feet, inches, numerator, denominator
//   every other unit:          whole; whole, decimal digits; whole, numerator, denominator
// The single part "?" is a value not given yet: its text is "?" and its length 0. A zero
// denominator gives no length (0). An index outside 0 to 15 has no symbol and converts as metres.
//
// The dimension line owns one of these; its unit operations are these.
// Thread: that of its owner.
class TypedLength final {
public:
    static constexpr std::int64_t kFeetAndInchesIndex = 4;

    // Units per metre: exact decimal constants, not reciprocals of the unit lengths.
    static double scaleForMetricIndex(std::int64_t metricIndex);
    // The unit picker's label: "mm", "ft-in", "市分" ...; "" for index 3 and outside 0 to 15.
    static std::string_view symbolForMetricIndex(std::int64_t metricIndex);
    // The unit text shown after another value's text; feet and inches reads as inches there.
    static std::string unitTextWithOverridenMetricIndex(std::int64_t metricIndex);

    // Shown right after `text`: " mm", "\"", "'" ...; "" for feet and inches, whose text carries
    // its signs.
    std::string unitText() const;
    // "12.5", "1 3/4", "5'-6 1/4\"" ...
    std::string text() const;
    // In metres.
    double universalValue() const;
    // Replaces the parts by the length in this unit: feet and inches in 32nds of an inch in lowest
    // terms (never 12 inches: a whole foot carries), other units with six significant digits and no
    // exponent.
    void setWithUniversalValue(double metres);
    // Replaces `parts` by `value` rounded to six significant digits in fixed notation (never an
    // exponent, which the parts cannot hold), split at the decimal point; a value that is not finite
    // is written as 0.
    static void setDecimalParts(FractionedString& parts, double value);

    std::int64_t metricIndex = 0;
    FractionedString fractionedString;

private:
    bool isFeetAndInches() const { return metricIndex == kFeetAndInchesIndex; }
    std::string_view part(std::int64_t index) const;
    double valueInUnit() const;
    void setFeetAndInches(double inches);
};
