#pragma once

#include "kit/devices/BluetoothCentral.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The values of a laser meter's measurement characteristics, decoded as the meters send them:
// the bytes as they arrive, little-endian. Radio bytes are outside input: a value shorter than its
// field, or a number that is not finite, decodes to nothing.
class DistoReading final {
public:
    enum class Kind { distance, unit, inclination, other };

    static Kind kindOf(const kit::BluetoothUUID& characteristic);
    // A distance (or the number of an area or volume) in metres: a float32.
    static std::optional<float> distanceMetres(std::span<const std::uint8_t> value);
    // The power of the last reading's unit code (a u16): 1 for 0 to 99, 2 for 100 to 999, 3 above.
    static std::optional<std::int64_t> unitPower(std::span<const std::uint8_t> value);
    // An inclination (a float32 in radians) as the text "%0.3f" of degrees.
    static std::optional<std::string> inclinationDegreesText(std::span<const std::uint8_t> value);
};
