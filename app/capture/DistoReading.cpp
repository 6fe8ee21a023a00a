/*
 * Tells from its identifier what a characteristic carries, and turns raw value bytes into a number
 * or text. The caller pairs the decoder with the kind; no decoder checks that pairing, and no
 * decoded value is kept between calls.
 */
#include "app/capture/DistoReading.h"

#include "kit/foundation/Bytes.h"
#include "kit/foundation/Text.h"

#include <cmath>
#include <numbers>

namespace {

std::optional<float> finiteFloat(std::span<const std::uint8_t> value)
{
    // Bytes after the float are not looked at, and too few bytes give an empty optional, not a
    // partial number.
    kit::ByteReader reader(value);
    const auto number = reader.readLittle<float>();
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    return number;
}

} // namespace

DistoReading::Kind DistoReading::kindOf(const kit::BluetoothUUID& characteristic)
{
    static const kit::BluetoothUUID distance("3ab10101-f831-4395-b29d-570977d5bf94");
    static const kit::BluetoothUUID unit("3ab10102-f831-4395-b29d-570977d5bf94");
    static const kit::BluetoothUUID inclination("3ab10103-f831-4395-b29d-570977d5bf94");
    if (characteristic == distance)
        return Kind::distance;
    if (characteristic == unit)
        return Kind::unit;
    if (characteristic == inclination)
        return Kind::inclination;
    return Kind::other;
}

std::optional<float> DistoReading::distanceMetres(std::span<const std::uint8_t> value)
{
    return finiteFloat(value);
}

std::optional<std::int64_t> DistoReading::unitPower(std::span<const std::uint8_t> value)
{
    kit::ByteReader reader(value);
    const auto code = reader.readLittle<std::uint16_t>();
    if (!code)
        return std::nullopt;
    // Each bound belongs to the higher group: 99 gives 1, 100 and 999 give 2, 1000 gives 3.
    if (*code < 100)
        return 1;
    return *code < 1000 ? 2 : 3;
}

std::optional<std::string> DistoReading::inclinationDegreesText(std::span<const std::uint8_t> value)
{
    const auto radians = finiteFloat(value);
    if (!radians)
        return std::nullopt;
    // The meters' own rounding: the product in single precision, the division in double.
    const double degrees = double(*radians * 180.0f) / std::numbers::pi;
    // For 0.5 radians the product is 90, and 90 / pi = 28.6479 becomes "28.648".
    return kit::format("%0.3f", degrees);
}
