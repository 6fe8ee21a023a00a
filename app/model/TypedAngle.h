#pragma once

#include "app/model/FractionedString.h"

#include <cstdint>
#include <string>
#include <string_view>

// An angle as an arc shows it: a typed value read in one of three angle units. The unit index
// `metricIndex` is 0 degrees, 1 radians, 2 slope in percent (100 × the tangent); angles pass in and
// out in degrees (typed and measured readings) or radians (the arc's geometry), never through metres.
//
// The parts read as a length's do in units other than feet and inches (whole; whole, decimal
// digits; whole, numerator, denominator), so `text` shares the length's forms, and an index of 4,
// which only a file brings, reads as feet and inches. The single part "?" is a value not given yet.
// A value that is not finite (a tangent or a reading that is not a number) is written as 0, so no
// such text reaches a file.
// Thread: that of its owner.
class TypedAngle final {
public:
    // The unit buttons' names "deg", "rad", "grad"; "" outside 0 to 2.
    static std::string_view unitTextForMetricIndex(std::int64_t metricIndex);
    // Shown right after the value, without a blank: "°", "rad", "%"; "" outside 0 to 2.
    static std::string_view unitSymbolTextForMetricIndex(std::int64_t metricIndex);

    std::string_view unitText() const { return unitTextForMetricIndex(metricIndex); }
    std::string_view unitSymbolText() const { return unitSymbolTextForMetricIndex(metricIndex); }
    // "45.06", "0.523599", "1 1/2" ...
    std::string text() const;
    // The label's text: "?" while the value is "?"; otherwise prefix, value, the unit symbol when
    // the value text is not empty, and suffix, with no blanks added.
    std::string fullText(std::string_view prefix, std::string_view suffix) const;

    // Replaces the parts by a typed reading of `degrees` in this unit, with six significant digits
    // in fixed notation, split at the decimal point: 30° gives "30", "0" "523599" or "57" "735".
    void setWithUniversalValue(double degrees);
    // The value computed from an arc's angle (radians) after a drag: whole number and two digits of
    // hundredths, truncated ("45" "06" for 45.0625°); the slope as one part rounded to two decimals.
    void setComputedValue(float radians);
    // The same angle as one part rounded to two decimals, as a full refresh shows it.
    void setRoundedValue(float radians);

    std::int64_t metricIndex = 0;
    FractionedString fractionedString;

private:
    // The angle in this unit, in single precision as the arc keeps it; a slope that is not a number
    // is 0.
    float valueInUnit(float radians) const;
    void setSinglePart(const std::string& text);
};
