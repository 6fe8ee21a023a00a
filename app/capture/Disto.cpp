/*
 * Finds a Bluetooth measuring meter, links to it and hands its values to the delegate. Once
 * Bluetooth is on, meters already connected are tried first and a scan follows if none fits; a
 * discovered meter is linked at once if its identifier was accepted before, otherwise the user is
 * asked. A connection leads through services and characteristics to the subscriptions, after which
 * the owner is told that the meter is ready. `active` holds the one meter being linked or in use,
 * and while it is set no other is taken. Losing it starts a new search unless the link is shutting
 * down.
 */
#include "app/capture/Disto.h"

#include "kit/foundation/Log.h"
#include "kit/foundation/UserDefaults.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

constexpr const char* kSuffix = "-f831-4395-b29d-570977d5bf94";

// The two digits complete the identifier's first group of eight, so "0C" gives 3ab1010C followed
// by the common suffix.
kit::BluetoothUUID meterUUID(const char* digits)
{
    return kit::BluetoothUUID(std::string("3ab101") + digits + kSuffix);
}

// The identifiers a meter the system holds connected is found by.
const std::vector<kit::BluetoothUUID>& searchList()
{
    static const std::vector<kit::BluetoothUUID> list = [] {
        std::vector<kit::BluetoothUUID> made;
        for (const char* digits : { "00", "01", "02", "03", "04", "05", "06", "07", "08", "09", "0A", "0C" })
            made.push_back(meterUUID(digits));
        return made;
    }();
    return list;
}

// Subscribed on the measurement service: the distance, unit and inclination and the others the
// meter notifies.
const std::vector<kit::BluetoothUUID>& notifiedCharacteristics()
{
    static const std::vector<kit::BluetoothUUID> list = [] {
        std::vector<kit::BluetoothUUID> made;
        for (const char* digits : { "01", "02", "03", "04", "05", "06", "07", "08", "0A" })
            made.push_back(meterUUID(digits));
        return made;
    }();
    return list;
}

// Not among the notified characteristics: `subscribe` asks for its value by a read.
const kit::BluetoothUUID& readOnceCharacteristic()
{
    static const kit::BluetoothUUID uuid = meterUUID("0C");
    return uuid;
}

const kit::BluetoothUUID kThermometerService("1809");
const kit::BluetoothUUID kTemperatureMeasurement("2A1C");

void logEvent(const char* event, const std::string& detail = {})
{
    kit::logDebug(std::string("Disto: ") + event + (detail.empty() ? "" : " " + detail));
}

std::string describe(const kit::BluetoothPeripheral& peripheral)
{
    return peripheral.identifier() + " \"" + peripheral.name().value_or("") + "\"";
}

std::shared_ptr<kit::UserDefaults> defaults()
{
    return kit::UserDefaults::standard();
}

} // namespace

// Done in two steps because the central reports to the link and needs a shared pointer to it,
// which the constructor cannot give. Until then `central` is null, and most methods use it
// unchecked.
std::shared_ptr<Disto> Disto::create(std::weak_ptr<DistoDelegate> delegate)
{
    auto link = std::make_shared<Disto>(std::move(delegate));
    link->central = kit::BluetoothCentral::create(link);
    return link;
}

Disto::Disto(std::weak_ptr<DistoDelegate> owner)
    : delegate(std::move(owner))
{
}

Disto::~Disto()
{
    if (!central)
        return;
    central->stopScan();
    // Cancels in whatever state the meter is, so a connection still being made is ended too,
    // unlike in `disconnectPeripheral`.
    if (active)
        central->cancelPeripheralConnection(active);
}

void Disto::shutDown()
{
    // Set first, so that the disconnect report that follows does not begin a new search. That
    // report also sends `distoDidShutDown`.
    shuttingDown = true;
    stopScan();
    disconnectPeripheral();
}

void Disto::scan()
{
    central->scanForPeripherals();
}

void Disto::stopScan()
{
    central->stopScan();
}

void Disto::connectPeripheral(const std::shared_ptr<kit::BluetoothPeripheral>& peripheral)
{
    if (peripheral->state() == kit::PeripheralState::connected)
        central->cancelPeripheralConnection(peripheral);
    // `active` is set before connecting because the connection reports are matched against it.
    // Clearing `ready` lets the set-up run again for the new link.
    active = peripheral;
    ready = false;
    active->setDelegate(weak_from_this());
    central->connectPeripheral(active);
}

void Disto::disconnectPeripheral()
{
    // A connection still being made is left alone here; if it completes after `shutDown`, the
    // connect report ends it.
    if (active && active->state() == kit::PeripheralState::connected)
        central->cancelPeripheralConnection(active);
}

bool Disto::isLECapableHardware() const
{
    return central->state() == kit::BluetoothState::poweredOn;
}

// Matches the start of the name without regard to case: "DISTO X" passes, "My Disto" does not.
bool Disto::isValidDevice(const std::optional<std::string>& name)
{
    if (!name)
        return false;
    std::string lower = *name;
    // The character is taken as unsigned because `std::tolower` is undefined for negative values,
    // which bytes of non-ASCII names can be.
    std::transform(
        lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::ranges::any_of(
        std::array { "disto", "wdm", "stabila" }, [&](std::string_view prefix) { return lower.starts_with(prefix); });
}

// Returns true when a meter is linked or already was, which tells `searchForMeters` not to scan.
// The first peripheral with a fitting name is taken.
bool Disto::linkConnectedPeripherals(const std::vector<std::shared_ptr<kit::BluetoothPeripheral>>& peripherals)
{
    logEvent("didRetrieveConnectedPeripherals", std::to_string(peripherals.size()));
    if (active)
        return true;
    for (const auto& peripheral : peripherals) {
        if (!isValidDevice(peripheral->name()))
            continue;
        connectPeripheral(peripheral);
        stopScan();
        return true;
    }
    return false;
}

// Does nothing unless the active meter is connected and its services are known. It looks through
// all services and reads each characteristic that matches.
void Disto::read_characteristic(const std::string& identifier)
{
    if (!active || active->state() != kit::PeripheralState::connected || !active->services())
        return;
    const kit::BluetoothUUID wanted(identifier);
    for (const auto& service : *active->services()) {
        if (!service->characteristics())
            continue;
        for (const auto& characteristic : *service->characteristics())
            if (characteristic->uuid() == wanted)
                active->readValue(*characteristic);
    }
}

// A meter the system already holds connected may not advertise, so a scan alone could miss it.
void Disto::searchForMeters()
{
    const auto connected = central->retrieveConnectedPeripheralsWithServices(searchList());
    if (!connected.empty() && linkConnectedPeripherals(connected))
        return;
    scan();
}

// The central's reports

void Disto::centralManagerDidUpdateState(kit::BluetoothCentral&)
{
    logEvent("centralManagerDidUpdateState", std::to_string(int(central->state())));
    if (isLECapableHardware()) {
        if (!active && !shuttingDown)
            searchForMeters();
        return;
    }
    auto keepAlive = shared_from_this(); // the owner may release the link when told
    // Any state other than powered on ends the link. `ready` is not touched here, since
    // `connectPeripheral` clears it before the next one.
    disconnectPeripheral();
    stopScan();
    active.reset();
    if (auto owner = delegate.lock())
        owner->disconnected();
}

void Disto::centralManagerDidDiscoverPeripheral(kit::BluetoothCentral&,
    const std::shared_ptr<kit::BluetoothPeripheral>& peripheral, const std::optional<std::string>& advertisedName, int)
{
    logEvent("didDiscoverPeripheral", describe(*peripheral));
    // A nameless device is never linked: only a meter the user can recognise by its name is.
    if (active || shuttingDown || !isValidDevice(advertisedName))
        return;
    // The settings keep one accepted identifier, and a newly accepted meter replaces it. That
    // meter is linked without a question.
    if (defaults()->stringForKey(kAcceptedMeterKey) == peripheral->identifier()) {
        connectPeripheral(peripheral);
        stopScan();
        return;
    }
    askAboutMeter(peripheral);
}

void Disto::askAboutMeter(const std::shared_ptr<kit::BluetoothPeripheral>& peripheral)
{
    const auto owner = delegate.lock();
    // The scan goes on while the question is open, so further discoveries arrive here. One
    // question is asked at a time, and a meter declined during this link's life is not asked about
    // again.
    if (!owner || !asking.empty() || declined.contains(peripheral->identifier()))
        return;
    // Set before the owner is called, so that an owner answering at once clears it afterwards; the
    // other order would leave it set and block later questions.
    asking = peripheral->identifier();
    // The answer may come after the link is gone, so the callback holds it weakly.
    owner->distoShouldLinkMeter(peripheral->name().value_or(""), [weak = weak_from_this(), peripheral](bool accepted) {
        const auto self = weak.lock();
        if (!self)
            return;
        self->asking.clear();
        if (!accepted) {
            self->declined.insert(peripheral->identifier());
            return;
        }
        defaults()->setString(kAcceptedMeterKey, peripheral->identifier());
        (void)defaults()->synchronize();
        // By the time of the answer another meter may be linked, or Bluetooth may be off. The
        // acceptance is already saved, so this meter can be linked without a question when it is
        // next discovered.
        if (self->active || self->shuttingDown || !self->isLECapableHardware())
            return;
        self->connectPeripheral(peripheral);
        self->stopScan();
    });
}

void Disto::centralManagerDidConnectPeripheral(
    kit::BluetoothCentral&, const std::shared_ptr<kit::BluetoothPeripheral>& peripheral)
{
    logEvent("didConnectPeripheral", describe(*peripheral));
    if (peripheral != active)
        return;
    // A connection that completes after `shutDown` is ended at once, which also finishes the
    // shut-down.
    if (shuttingDown) {
        disconnectPeripheral();
        return;
    }
    // The name is checked again because discovery judged the advertised name, which can differ
    // from the peripheral's own.
    if (!isValidDevice(peripheral->name())) {
        disconnectPeripheral();
        scan();
        return;
    }
    if (auto owner = delegate.lock())
        owner->updateState("discovering services");
    // Services already known are handled directly instead of being discovered again;
    // characteristics are treated the same way in the next step.
    if (peripheral->services())
        peripheralDidDiscoverServices(*peripheral, std::nullopt);
    else
        peripheral->discoverServices();
}

void Disto::centralManagerDidFailToConnectPeripheral(kit::BluetoothCentral&,
    const std::shared_ptr<kit::BluetoothPeripheral>& peripheral, const std::optional<kit::Error>& error)
{
    logEvent("didFailToConnectPeripheral", describe(*peripheral) + (error ? " " + error->message : ""));
    // Left active, the failed meter would block every other until Bluetooth went off and on.
    if (peripheral != active)
        return;
    // Must come before the search: with `active` still set, `linkConnectedPeripherals` could
    // report success and discoveries would be ignored.
    active.reset();
    if (!shuttingDown)
        searchForMeters();
}

void Disto::centralManagerDidDisconnectPeripheral(kit::BluetoothCentral&,
    const std::shared_ptr<kit::BluetoothPeripheral>& peripheral, const std::optional<kit::Error>& error)
{
    logEvent("didDisconnectPeripheral", describe(*peripheral) + (error ? " " + error->message : ""));
    auto keepAlive = shared_from_this(); // the owner may release the link when told
    const auto owner = delegate.lock();
    if (owner)
        owner->disconnected();
    if (peripheral == active) {
        // Cleared before the search for the same reason as after a failed connection. During a
        // shut-down no search starts, and the owner gets `distoDidShutDown` after `disconnected`.
        active.reset();
        ready = false;
        if (!shuttingDown)
            searchForMeters();
    }
    if (shuttingDown && owner)
        owner->distoDidShutDown();
}

// The peripheral's reports

void Disto::peripheralDidDiscoverServices(kit::BluetoothPeripheral& peripheral, const std::optional<kit::Error>&)
{
    if (!peripheral.services())
        return;
    for (const auto& service : *peripheral.services()) {
        if (service->characteristics())
            peripheralDidDiscoverCharacteristicsForService(peripheral, *service, std::nullopt);
        else
            peripheral.discoverCharacteristics(*service);
    }
}

void Disto::peripheralDidDiscoverCharacteristicsForService(
    kit::BluetoothPeripheral& peripheral, kit::BluetoothService& service, const std::optional<kit::Error>&)
{
    // Set-up waits for the last service, so that every service's characteristics are known.
    if (!peripheral.services() || peripheral.services()->empty()
        || peripheral.services()->back()->uuid() != service.uuid())
        return;
    // `ready` makes the set-up run once per link even if the last service is reported again, and
    // reports from a peripheral other than the active one are ignored.
    if (ready || &peripheral != active.get())
        return;
    subscribe(peripheral);
    ready = true;
    if (auto owner = delegate.lock()) {
        owner->updateState("Finished setup");
        owner->DistoReady();
    }
}

// Needs the services to be known, which its caller has checked. Only two services matter: the
// measurement service, with its listed characteristics and the single read, and the thermometer
// service, with its temperature characteristic.
void Disto::subscribe(kit::BluetoothPeripheral& peripheral)
{
    const kit::BluetoothUUID measurement(kMeasurementService);
    const auto& notified = notifiedCharacteristics();
    for (const auto& service : *peripheral.services()) {
        if (!service->characteristics())
            continue;
        if (service->uuid() == measurement) {
            for (const auto& characteristic : *service->characteristics())
                if (std::find(notified.begin(), notified.end(), characteristic->uuid()) != notified.end())
                    peripheral.setNotifyValue(true, *characteristic);
            read_characteristic(readOnceCharacteristic().text());
        } else if (service->uuid() == kThermometerService) {
            for (const auto& characteristic : *service->characteristics())
                if (characteristic->uuid() == kTemperatureMeasurement)
                    peripheral.setNotifyValue(true, *characteristic);
        }
    }
}

// Receives subscribed values and answers to reads alike, so the owner has to tell them apart by
// the characteristic.
void Disto::peripheralDidUpdateValueForCharacteristic(
    kit::BluetoothPeripheral&, kit::BluetoothCharacteristic& characteristic, const std::optional<kit::Error>&)
{
    if (auto owner = delegate.lock())
        owner->updateData(characteristic);
}
