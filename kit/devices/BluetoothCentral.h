#pragma once

#include "kit/foundation/Error.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

class BluetoothCentral;
class BluetoothPeripheral;
class BluetoothService;
class SimulatedPeripheral;

// A service or characteristic identifier in its text form: a 16-bit assigned number ("1809") or a
// 128-bit identifier ("3ab10100-f831-4395-b29d-570977d5bf94"). Letter case does not matter: the
// text is held lower-cased.
class BluetoothUUID final {
public:
    explicit BluetoothUUID(std::string_view text);
    const std::string& text() const { return value; }
    bool operator==(const BluetoothUUID&) const = default;

private:
    std::string value;
};

// The radio's state as the platform numbers it; only `poweredOn` lets a central scan or connect.
enum class BluetoothState : int {
    unknown = 0,
    resetting = 1,
    unsupported = 2,
    unauthorized = 3,
    poweredOff = 4,
    poweredOn = 5
};

enum class PeripheralState : int { disconnected = 0, connecting = 1, connected = 2 };

// A characteristic of a discovered service: its identifier, its last value as it arrived and
// whether it notifies. Thread: main.
class BluetoothCharacteristic final {
public:
    BluetoothCharacteristic(BluetoothService& service, BluetoothUUID uuid);

    const BluetoothUUID& uuid() const { return identifier; }
    // The bytes of the last read or notification; empty before any.
    const std::vector<std::uint8_t>& value() const { return bytes; }
    bool isNotifying() const { return notifying; }
    BluetoothService& service() const { return *owner; }

private:
    friend class BluetoothPeripheral;
    friend class SimulatedPeripheral;

    BluetoothService* owner;
    BluetoothUUID identifier;
    std::vector<std::uint8_t> bytes;
    bool notifying = false;
};

// A service of a connected peripheral; its characteristics are unknown until discovered.
// Thread: main.
class BluetoothService final {
public:
    BluetoothService(BluetoothPeripheral& peripheral, BluetoothUUID uuid);

    const BluetoothUUID& uuid() const { return identifier; }
    const std::optional<std::vector<std::shared_ptr<BluetoothCharacteristic>>>& characteristics() const
    {
        return found;
    }
    BluetoothPeripheral& peripheral() const { return *owner; }

private:
    friend class BluetoothPeripheral;

    BluetoothPeripheral* owner;
    BluetoothUUID identifier;
    std::optional<std::vector<std::shared_ptr<BluetoothCharacteristic>>> found;
};

// What a peripheral reports, each on the main thread. Errors come as the radio gave them.
class BluetoothPeripheralDelegate {
public:
    virtual ~BluetoothPeripheralDelegate() = default;
    virtual void peripheralDidDiscoverServices(BluetoothPeripheral&, const std::optional<Error>&) { }
    virtual void peripheralDidDiscoverCharacteristicsForService(
        BluetoothPeripheral&, BluetoothService&, const std::optional<Error>&)
    {
    }
    // A read answered or a notification arrived.
    virtual void peripheralDidUpdateValueForCharacteristic(
        BluetoothPeripheral&, BluetoothCharacteristic&, const std::optional<Error>&)
    {
    }
};

// A device in radio range as a central sees it: one object per device for the whole process, so
// a central finds the same object again by scanning or by asking for connected devices. Its
// services are known from discovery until the link ends.
// Thread: main.
class BluetoothPeripheral final : public std::enable_shared_from_this<BluetoothPeripheral> {
public:
    BluetoothPeripheral(std::string identifier, std::optional<std::string> name);
    BluetoothPeripheral(const BluetoothPeripheral&) = delete;
    BluetoothPeripheral& operator=(const BluetoothPeripheral&) = delete;

    // A fixed identifier of the device, in the 128-bit text form.
    const std::string& identifier() const { return id; }
    // The advertised name; none for a nameless device.
    const std::optional<std::string>& name() const { return advertisedName; }
    PeripheralState state() const { return linkState; }
    const std::optional<std::vector<std::shared_ptr<BluetoothService>>>& services() const { return found; }
    void setDelegate(std::weak_ptr<BluetoothPeripheralDelegate> delegate) { peripheralDelegate = std::move(delegate); }

    // Each does nothing unless connected; the answer comes to the delegate later.
    void discoverServices();
    void discoverCharacteristics(BluetoothService& service);
    void setNotifyValue(bool enabled, BluetoothCharacteristic& characteristic);
    void readValue(BluetoothCharacteristic& characteristic);

private:
    friend class BluetoothCentral;
    friend class SimulatedPeripheral;
    friend class BluetoothSimulation;

    void linkEnded();
    BluetoothCharacteristic* characteristicFor(const BluetoothUUID& service, const BluetoothUUID& uuid);
    // Posts the value of the characteristic to the delegate, as it was when sent.
    void deliverValue(
        const BluetoothUUID& service, const BluetoothUUID& uuid, std::vector<std::uint8_t> value, bool onlyNotifying);
    std::shared_ptr<BluetoothPeripheralDelegate> delegate() const { return peripheralDelegate.lock(); }

    std::string id;
    std::optional<std::string> advertisedName;
    PeripheralState linkState = PeripheralState::disconnected;
    std::optional<std::vector<std::shared_ptr<BluetoothService>>> found;
    std::weak_ptr<BluetoothPeripheralDelegate> peripheralDelegate;
    std::weak_ptr<BluetoothCentral> central;
    std::weak_ptr<SimulatedPeripheral> device;
};

// What a central reports, each on the main thread.
class BluetoothCentralDelegate {
public:
    virtual ~BluetoothCentralDelegate() = default;
    virtual void centralManagerDidUpdateState(BluetoothCentral& central) = 0;
    // Each device once per scan, with its advertised name (none for a nameless one).
    virtual void centralManagerDidDiscoverPeripheral(BluetoothCentral&, const std::shared_ptr<BluetoothPeripheral>&,
        const std::optional<std::string>& /*advertisedName*/, int /*rssi*/)
    {
    }
    virtual void centralManagerDidConnectPeripheral(BluetoothCentral&, const std::shared_ptr<BluetoothPeripheral>&) { }
    virtual void centralManagerDidFailToConnectPeripheral(
        BluetoothCentral&, const std::shared_ptr<BluetoothPeripheral>&, const std::optional<Error>&)
    {
    }
    // The link ended: cancelled by the central (no error) or lost.
    virtual void centralManagerDidDisconnectPeripheral(
        BluetoothCentral&, const std::shared_ptr<BluetoothPeripheral>&, const std::optional<Error>&)
    {
    }
};

// The Bluetooth LE central role: the radio's state, the devices the system holds connected,
// scanning, connecting and cancelling. Every report reaches the delegate later on the main
// thread, never from inside the call that caused it; the first is the state, soon after `create`.
// This machine has no radio: the central talks to the simulated devices of `BluetoothSimulation`.
// When Bluetooth goes off the links end without disconnection reports, as the platform does:
// only the state changes.
// Thread: main.
class BluetoothCentral final : public std::enable_shared_from_this<BluetoothCentral> {
public:
    static std::shared_ptr<BluetoothCentral> create(std::weak_ptr<BluetoothCentralDelegate> delegate);
    ~BluetoothCentral();
    BluetoothCentral(const BluetoothCentral&) = delete;
    BluetoothCentral& operator=(const BluetoothCentral&) = delete;

    BluetoothState state() const;
    // The devices connected to the system (by another application or earlier) that offer any of
    // `services`, in the order they came into range; not connected to this central yet.
    std::vector<std::shared_ptr<BluetoothPeripheral>> retrieveConnectedPeripheralsWithServices(
        std::span<const BluetoothUUID> services) const;
    // All advertising devices, without a service filter.
    void scanForPeripherals();
    void stopScan();
    bool isScanning() const { return scanning; }
    void connectPeripheral(const std::shared_ptr<BluetoothPeripheral>& peripheral);
    // Ends a link or a pending connection; the delegate hears of it as a disconnection.
    void cancelPeripheralConnection(const std::shared_ptr<BluetoothPeripheral>& peripheral);

    explicit BluetoothCentral(std::weak_ptr<BluetoothCentralDelegate> delegate); // through `create`

private:
    friend class BluetoothSimulation;
    friend class SimulatedPeripheral;

    std::shared_ptr<BluetoothCentralDelegate> delegate() const { return centralDelegate.lock(); }
    // A device came into range while scanning.
    void advertise(const std::shared_ptr<BluetoothPeripheral>& peripheral);

    std::weak_ptr<BluetoothCentralDelegate> centralDelegate;
    bool scanning = false;
};

} // namespace kit
