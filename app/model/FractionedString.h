#pragma once

#include "app/model/RawDataSegment.h"

#include "kit/foundation/Error.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A typed value: the text the user typed, kept as up to five parts (whole number, decimal digits,
// numerator, denominator ... as the owner's unit reads them; see TypedLength). Keypad editing
// (`append`, `fraction`, `backspace`) keeps the count of parts between 0 and 4; only a segment read
// can fill the fifth slot. An absent part reads as "". Slots at or above the count are ignored.
//
// Stored as a type-5 segment: a little-endian 16-bit count, then one nested type-4 text segment per
// part (an absent part as the empty text, which reads back absent).
// Thread: that of its owner (the editor changes it on the main thread).
class FractionedString final {
public:
    static constexpr std::int64_t kSlotCount = 5;

    // Releases all parts; count 0.
    void clear();
    // Adds the text to the last part (the first part when there is none).
    void append(std::optional<std::string_view> text);
    // Closes the last part ("0" when it is empty) and opens an empty one; false at four parts.
    bool fraction();
    // Removes one character or one part, passing through "?" before the value is empty; false when
    // there was nothing to remove. A character is one Unicode scalar value.
    bool backspace();

    std::int64_t fractionCount() const { return count; }
    // `index` 0 to 4.
    const std::optional<std::string>& stringForFractionIndex(std::int64_t index) const;
    // Replaces one slot; the count is not changed. `index` 0 to 4.
    void setString(std::optional<std::string> text, std::int64_t index);

    RawDataSegment createRawDataSegment() const;
    // Replaces the parts with those stored in `segment`, whatever its type. At most five parts are
    // read (any further ones are ignored). A damaged segment leaves the value unchanged.
    [[nodiscard]] kit::Expected<void> loadFromRawDataSegment(const RawDataSegment& segment);

    // The same parts, except that an inner part that was absent or empty becomes "0".
    FractionedString copy() const;

private:
    std::optional<std::string>& lastPart();

    std::array<std::optional<std::string>, kSlotCount> fractionStrings;
    std::int64_t count = 0;
};
