#pragma once

#include "kit/devices/BluetoothCentral.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {

// A service of a simulated device with its characteristics, in the order discovery reports them.
struct SimulatedService {
    BluetoothUUID uuid;
    std::vector<BluetoothUUID> characteristics;
};

// What a simulated device is: its identifier, its advertised name (none: nameless), its services
// in the order discovery reports them, and whether the system holds it connected already.
struct SimulatedPeripheralSpec {
    std::string identifier;
    std::optional<std::string> name;
    std::vector<SimulatedService> services;
    bool connectedBySystem = false;
};

// A device in range of the simulated radio, as a test or a user drives it: it answers a central's
// discovery, reads and subscriptions, notifies subscribed characteristics, refuses connections or
// loses its link on demand, and records what the central did to it.
// Thread: main.
class SimulatedPeripheral final : public std::enable_shared_from_this<SimulatedPeripheral> {
public:
    explicit SimulatedPeripheral(SimulatedPeripheralSpec spec);

    const SimulatedPeripheralSpec& spec() const { return description; }
    const std::shared_ptr<BluetoothPeripheral>& peripheral() const { return handle; }

    // The next `count` connection attempts fail.
    void failNextConnections(int count) { failuresLeft = count; }
    // The value a read answers with.
    void setValue(const BluetoothUUID& characteristic, std::vector<std::uint8_t> value);
    // Sends the value to the connected central when it subscribed to the characteristic; the value
    // is also what a later read answers. Answers whether it was sent.
    bool notify(const BluetoothUUID& characteristic, std::vector<std::uint8_t> value);
    // The link is lost (out of range, battery): the central hears of it with an error.
    void dropLink();

    bool isConnected() const { return handle->state() == PeripheralState::connected; }
    // The characteristics the connected central subscribed to, in order; emptied when the link ends.
    const std::vector<BluetoothUUID>& subscriptions() const { return subscribed; }
    // Every characteristic a central read, in order.
    const std::vector<BluetoothUUID>& reads() const { return readLog; }
    int connectionCount() const { return connections; }
    // Links a central ended by cancelling them.
    int cancelledCount() const { return cancellations; }

private:
    friend class BluetoothPeripheral;
    friend class BluetoothCentral;
    friend class BluetoothSimulation;

    void subscribe(const BluetoothUUID& characteristic, bool enabled);
    std::vector<std::uint8_t> valueOf(const BluetoothUUID& characteristic) const;

    SimulatedPeripheralSpec description;
    std::shared_ptr<BluetoothPeripheral> handle;
    std::map<std::string, std::vector<std::uint8_t>> values;
    std::vector<BluetoothUUID> subscribed;
    std::vector<BluetoothUUID> readLog;
    int failuresLeft = 0;
    int connections = 0;
    int cancellations = 0;
};

// The simulated radio that every central of the process talks to: whether Bluetooth is on and
// which devices are in range. Starts powered on with nothing in range.
// Thread: main.
class BluetoothSimulation final {
public:
    static bool isPoweredOn();
    // Every central hears the new state; switching off ends every link.
    static void setPoweredOn(bool on);
    // Puts a device in range; a scanning central discovers it.
    static std::shared_ptr<SimulatedPeripheral> addPeripheral(SimulatedPeripheralSpec spec);
    // Takes a device out of range; its link ends as lost.
    static void removePeripheral(const std::shared_ptr<SimulatedPeripheral>& device);
    static const std::vector<std::shared_ptr<SimulatedPeripheral>>& peripherals();
    // Nothing in range and powered on, for the next test.
    static void reset();
};

// A laser distance meter of the DISTO family as the simulated radio offers it: its measurement
// service "3ab10100-f831-4395-b29d-570977d5bf94" with the characteristics 3ab10101 to 3ab1010C, and
// a Health Thermometer service ("1809", characteristic "2A1C"). A measurement is notified as the
// meters do: a distance, area or volume number as a float32 in little-endian order on 3ab10101 (for
// an area or a volume followed by its unit code, a u16 in little-endian order, on 3ab10102), an
// inclination in radians as a float32 on 3ab10103.
class SimulatedLaserMeter final {
public:
    static constexpr std::uint16_t kMetreCode = 0;
    static constexpr std::uint16_t kSquareMetreCode = 150;
    static constexpr std::uint16_t kCubicMetreCode = 1050;

    // `measurementServiceLast` puts the thermometer service first, so that the measurement
    // service is the last one discovery reports.
    static SimulatedPeripheralSpec spec(std::string identifier, std::optional<std::string> name,
        bool connectedBySystem = false, bool measurementServiceLast = false);
    static const BluetoothUUID& measurementService();
    static const BluetoothUUID& distanceCharacteristic();
    static const BluetoothUUID& unitCharacteristic();
    static const BluetoothUUID& inclinationCharacteristic();

    static std::vector<std::uint8_t> float32(float value);
    static std::vector<std::uint8_t> uint16(std::uint16_t value);

    // Each answers whether the meter could send it (connected and subscribed).
    static bool measureDistance(SimulatedPeripheral& meter, float metres);
    static bool measureArea(SimulatedPeripheral& meter, float squareMetres, std::uint16_t unitCode = kSquareMetreCode);
    static bool measureVolume(SimulatedPeripheral& meter, float cubicMetres, std::uint16_t unitCode = kCubicMetreCode);
    static bool measureInclination(SimulatedPeripheral& meter, float radians);
};

} // namespace kit
