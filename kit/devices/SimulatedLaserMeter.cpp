/*
 * Describes a simulated Bluetooth laser distance meter and sends readings in its name. `spec`
 * builds the peripheral's services and characteristics, while the measuring functions encode a
 * number as little-endian bytes and notify it on the matching characteristic of a peripheral the
 * caller supplies. The UUIDs are built on first use and shared afterwards.
 */
#include "kit/devices/BluetoothSimulation.h"

#include "kit/foundation/Bytes.h"

#include <bit>

namespace kit {

namespace {

    // `index` is a position in the list, not the digits in the UUID: 0 gives "01", and 10 gives
    // "0C" because "0B" is not listed. An index outside 0 to 10 throws from `at`.
    const BluetoothUUID& meterCharacteristic(int index)
    {
        static const std::vector<BluetoothUUID> all = [] {
            std::vector<BluetoothUUID> list;
            for (const char* digits : { "01", "02", "03", "04", "05", "06", "07", "08", "09", "0A", "0C" })
                list.emplace_back(std::string("3ab101") + digits + "-f831-4395-b29d-570977d5bf94");
            return list;
        }();
        return all.at(std::size_t(index));
    }

} // namespace

const BluetoothUUID& SimulatedLaserMeter::measurementService()
{
    static const BluetoothUUID uuid("3ab10100-f831-4395-b29d-570977d5bf94");
    return uuid;
}

const BluetoothUUID& SimulatedLaserMeter::distanceCharacteristic()
{
    return meterCharacteristic(0);
}
const BluetoothUUID& SimulatedLaserMeter::unitCharacteristic()
{
    return meterCharacteristic(1);
}
const BluetoothUUID& SimulatedLaserMeter::inclinationCharacteristic()
{
    return meterCharacteristic(2);
}

SimulatedPeripheralSpec SimulatedLaserMeter::spec(
    std::string identifier, std::optional<std::string> name, bool connectedBySystem, bool measurementServiceLast)
{
    SimulatedService measurement { measurementService(), {} };
    // The bound must equal the length of the list in `meterCharacteristic`; a larger one would
    // throw.
    for (int k = 0; k < 11; ++k)
        measurement.characteristics.push_back(meterCharacteristic(k));
    SimulatedService thermometer { BluetoothUUID("1809"), { BluetoothUUID("2A1C") } };
    SimulatedPeripheralSpec made { std::move(identifier), std::move(name), {}, connectedBySystem };
    if (measurementServiceLast)
        made.services = { thermometer, measurement };
    else
        made.services = { measurement, thermometer };
    return made;
}

std::vector<std::uint8_t> SimulatedLaserMeter::float32(float value)
{
    // 1.0f has the bits 0x3F800000 and becomes the bytes 00 00 80 3F.
    ByteWriter writer;
    writer.writeLittle(std::bit_cast<std::uint32_t>(value));
    return writer.takeBytes();
}

std::vector<std::uint8_t> SimulatedLaserMeter::uint16(std::uint16_t value)
{
    ByteWriter writer;
    writer.writeLittle(value);
    return writer.takeBytes();
}

bool SimulatedLaserMeter::measureDistance(SimulatedPeripheral& meter, float metres)
{
    return meter.notify(distanceCharacteristic(), float32(metres));
}

bool SimulatedLaserMeter::measureArea(SimulatedPeripheral& meter, float squareMetres, std::uint16_t unitCode)
{
    // The value goes out before its unit. The second `notify` stands left of `&&`, so the unit is
    // sent even when the first call returned false, and the result is true only if both succeeded.
    const bool sent = meter.notify(distanceCharacteristic(), float32(squareMetres));
    return meter.notify(unitCharacteristic(), uint16(unitCode)) && sent;
}

bool SimulatedLaserMeter::measureVolume(SimulatedPeripheral& meter, float cubicMetres, std::uint16_t unitCode)
{
    // Only the caller's unit code tells a volume from an area.
    return measureArea(meter, cubicMetres, unitCode);
}

bool SimulatedLaserMeter::measureInclination(SimulatedPeripheral& meter, float radians)
{
    return meter.notify(inclinationCharacteristic(), float32(radians));
}

} // namespace kit
