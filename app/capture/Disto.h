#pragma once

#include "kit/devices/BluetoothCentral.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

// What the laser-meter link reports to its owner (the editing screen), each on the main thread.
class DistoDelegate {
public:
    virtual ~DistoDelegate() = default;
    // The meter is connected and its measurement characteristics are subscribed.
    virtual void DistoReady() = 0;
    // The link was lost, or Bluetooth is not available.
    virtual void disconnected() = 0;
    // Progress words: "discovering services", "Finished setup".
    virtual void updateState(const std::string& status) = 0;
    // Every value read or notified, of every characteristic, unfiltered.
    virtual void updateData(const kit::BluetoothCharacteristic& characteristic) = 0;
    // A connection ended after `shutDown`: the owner may release the link.
    virtual void distoDidShutDown() = 0;
    // A meter found by scanning that the user has not accepted yet: `answer` with true links it
    // (and remembers it), false leaves it alone while this link lives. Unasked owners decline.
    virtual void distoShouldLinkMeter(const std::string& /*name*/, std::function<void(bool)> answer) { answer(false); }
};

// The Bluetooth LE link to a hand-held laser distance meter: finds a meter the system already
// holds connected, or scans for one, connects, discovers services and characteristics, subscribes
// to the measurement characteristics and hands every value to the delegate. Only the user's meter
// is linked: one the system holds connected, or one found by scanning that the user accepted once
// (its identifier is kept in the setting "leicaDistoIdentifier"); a nameless device never is. Any
// lost or failed connection searches again until `shutDown`. Log lines go out at debug level.
//
// Release stops scanning and cancels a live connection.
// Thread: main.
class Disto final : public kit::BluetoothCentralDelegate,
                    public kit::BluetoothPeripheralDelegate,
                    public std::enable_shared_from_this<Disto> {
public:
    static constexpr const char* kAcceptedMeterKey = "leicaDistoIdentifier";
    static constexpr const char* kMeasurementService = "3ab10100-f831-4395-b29d-570977d5bf94";

    // Nothing starts until the central reports its state.
    static std::shared_ptr<Disto> create(std::weak_ptr<DistoDelegate> delegate);
    ~Disto() override;
    Disto(const Disto&) = delete;
    Disto& operator=(const Disto&) = delete;

    // Stops scanning and all reconnecting and cancels a live connection; the delegate then hears
    // `disconnected` and `distoDidShutDown`. With no meter connected no further call comes.
    void shutDown();
    void scan();
    void stopScan();
    // Cancels any connection first, then connects the peripheral as the active one.
    void connectPeripheral(const std::shared_ptr<kit::BluetoothPeripheral>& peripheral);
    void disconnectPeripheral();
    bool isLECapableHardware() const;
    // The advertised name, lower-cased, starts with "disto", "wdm" or "stabila"; none fails.
    static bool isValidDevice(const std::optional<std::string>& name);
    // True when a peripheral is active already or the first valid one of `peripherals` was
    // connected (scanning stops).
    bool linkConnectedPeripherals(const std::vector<std::shared_ptr<kit::BluetoothPeripheral>>& peripherals);
    // Reads every discovered characteristic with the identifier, when connected.
    void read_characteristic(const std::string& identifier);

    const std::shared_ptr<kit::BluetoothPeripheral>& activePeripheral() const { return active; }
    bool isShutDown() const { return shuttingDown; }
    const kit::BluetoothCentral& manager() const { return *central; }

    // The central's and the peripheral's reports.
    void centralManagerDidUpdateState(kit::BluetoothCentral& central) override;
    void centralManagerDidDiscoverPeripheral(kit::BluetoothCentral& central,
        const std::shared_ptr<kit::BluetoothPeripheral>& peripheral, const std::optional<std::string>& advertisedName,
        int rssi) override;
    void centralManagerDidConnectPeripheral(
        kit::BluetoothCentral& central, const std::shared_ptr<kit::BluetoothPeripheral>& peripheral) override;
    void centralManagerDidFailToConnectPeripheral(kit::BluetoothCentral& central,
        const std::shared_ptr<kit::BluetoothPeripheral>& peripheral, const std::optional<kit::Error>& error) override;
    void centralManagerDidDisconnectPeripheral(kit::BluetoothCentral& central,
        const std::shared_ptr<kit::BluetoothPeripheral>& peripheral, const std::optional<kit::Error>& error) override;
    void peripheralDidDiscoverServices(kit::BluetoothPeripheral& peripheral, const std::optional<kit::Error>&) override;
    void peripheralDidDiscoverCharacteristicsForService(kit::BluetoothPeripheral& peripheral,
        kit::BluetoothService& service, const std::optional<kit::Error>&) override;
    void peripheralDidUpdateValueForCharacteristic(kit::BluetoothPeripheral& peripheral,
        kit::BluetoothCharacteristic& characteristic, const std::optional<kit::Error>&) override;

    explicit Disto(std::weak_ptr<DistoDelegate> delegate); // through `create`

private:
    // The meters the system holds connected first, else a scan.
    void searchForMeters();
    void askAboutMeter(const std::shared_ptr<kit::BluetoothPeripheral>& peripheral);
    void subscribe(kit::BluetoothPeripheral& peripheral);

    std::weak_ptr<DistoDelegate> delegate;
    std::shared_ptr<kit::BluetoothCentral> central;
    std::shared_ptr<kit::BluetoothPeripheral> active;
    bool shuttingDown = false;
    // `DistoReady` went out for the present connection.
    bool ready = false;
    // The meter the user is being asked about, and those declined while this link lives.
    std::string asking;
    std::set<std::string> declined;
};
