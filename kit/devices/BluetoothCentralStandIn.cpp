// The Bluetooth LE central over the simulated radio of `BluetoothSimulation`: every report is
// posted to the main thread, as the radio answers later.
#include "kit/devices/BluetoothCentral.h"
#include "kit/devices/BluetoothSimulation.h"

#include "kit/foundation/Dispatch.h"

#include <algorithm>
#include <cctype>

namespace kit {

namespace {

    // Connects centrals and peripherals to in-memory devices through one process-wide `Radio`.
    // After connecting, a client discovers services, then the characteristics of a service, and
    // only then can values arrive, because a delivery looks its characteristic up in what
    // discovery stored. Discovery, delivery and connection check the link state when called and
    // again when their posted half runs, since the link may end in between. A device owns its
    // peripheral handle, and the handle refers back weakly. Ending a link drops the discovered
    // services and the subscriptions, so a reconnected client starts again with discovery.
    constexpr const char* kDomain = "kit.bluetooth";

    struct Radio {
        bool poweredOn = true;
        std::vector<std::shared_ptr<SimulatedPeripheral>> inRange;
        // Weak, so that being listed here does not keep a central alive; `liveCentrals` drops the
        // expired entries.
        std::vector<std::weak_ptr<BluetoothCentral>> centrals;
    };

    // Main thread only, as every central.
    Radio& radio()
    {
        // Built on first use, so it does not depend on the initialization order of statics in
        // other files.
        static Radio instance;
        return instance;
    }

    // Prunes expired entries, then returns strong references, so no central in the result can go
    // away while the caller loops over it.
    std::vector<std::shared_ptr<BluetoothCentral>> liveCentrals()
    {
        auto& list = radio().centrals;
        std::erase_if(list, [](const std::weak_ptr<BluetoothCentral>& central) { return central.expired(); });
        std::vector<std::shared_ptr<BluetoothCentral>> live;
        for (const auto& central : list)
            if (auto strong = central.lock())
                live.push_back(std::move(strong));
        return live;
    }

    // True when one of `services` equals a service of the device or a characteristic inside one. A
    // device with service "1809" holding "2a1c" therefore matches a query for either; an empty
    // query matches nothing.
    bool offers(const SimulatedPeripheralSpec& spec, std::span<const BluetoothUUID> services)
    {
        for (const auto& service : spec.services) {
            if (std::find(services.begin(), services.end(), service.uuid) != services.end())
                return true;
            for (const auto& characteristic : service.characteristics)
                if (std::find(services.begin(), services.end(), characteristic) != services.end())
                    return true;
        }
        return false;
    }

} // namespace

BluetoothUUID::BluetoothUUID(std::string_view text)
    : value(text)
{
    // Lowercasing makes "2A1C" and "2a1c" the same text, which the value map uses as its key. The
    // parameter is unsigned char because `tolower` is undefined for negative values. Short forms
    // are not expanded.
    std::transform(
        value.begin(), value.end(), value.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
}

// Keeps only the address of the service, so the characteristic may be asked for its service only
// while that service exists.
BluetoothCharacteristic::BluetoothCharacteristic(BluetoothService& service, BluetoothUUID uuid)
    : owner(&service)
    , identifier(std::move(uuid))
{
}

BluetoothService::BluetoothService(BluetoothPeripheral& peripheral, BluetoothUUID uuid)
    : owner(&peripheral)
    , identifier(std::move(uuid))
{
}

// The peripheral

BluetoothPeripheral::BluetoothPeripheral(std::string identifier, std::optional<std::string> name)
    : id(std::move(identifier))
    , advertisedName(std::move(name))
{
}

// Resets both sides of the link and reports nothing; telling the central is up to the caller. It
// also clears `central`, so a caller that needs the central afterwards must lock it first, as
// `dropLink` does. Calling it on an ended link is harmless.
void BluetoothPeripheral::linkEnded()
{
    linkState = PeripheralState::disconnected;
    found.reset();
    central.reset();
    if (auto simulated = device.lock())
        simulated->subscribed.clear();
}

void BluetoothPeripheral::discoverServices()
{
    if (linkState != PeripheralState::connected)
        return;
    // The captured strong reference keeps the peripheral alive until the report has run.
    dispatchMain([self = shared_from_this()] {
        const auto simulated = self->device.lock();
        if (!simulated || self->linkState != PeripheralState::connected)
            return;
        std::vector<std::shared_ptr<BluetoothService>> services;
        for (const auto& service : simulated->spec().services)
            services.push_back(std::make_shared<BluetoothService>(*self, service.uuid));
        // Replaces the whole earlier result: services found before are released, and the new ones
        // have no characteristics until `discoverCharacteristics` runs for them.
        self->found = std::move(services);
        if (auto listener = self->delegate())
            listener->peripheralDidDiscoverServices(*self, std::nullopt);
    });
}

void BluetoothPeripheral::discoverCharacteristics(BluetoothService& service)
{
    if (linkState != PeripheralState::connected)
        return;
    // Captures the UUID instead of the service reference, because the service object may be
    // dropped before this runs. The block then finds the current service with that UUID.
    dispatchMain([self = shared_from_this(), uuid = service.uuid()] {
        const auto simulated = self->device.lock();
        if (!simulated || self->linkState != PeripheralState::connected || !self->found)
            return;
        const auto known = std::find_if(self->found->begin(), self->found->end(),
            [&](const std::shared_ptr<BluetoothService>& s) { return s->uuid() == uuid; });
        const auto& specs = simulated->spec().services;
        const auto spec
            = std::find_if(specs.begin(), specs.end(), [&](const SimulatedService& s) { return s.uuid == uuid; });
        if (known == self->found->end() || spec == specs.end())
            return;
        // A strong copy, so the service outlives the delegate call even if the listener ends the
        // link there, which resets `found` and invalidates `known`.
        const auto service = *known;
        std::vector<std::shared_ptr<BluetoothCharacteristic>> characteristics;
        for (const auto& characteristic : spec->characteristics)
            characteristics.push_back(std::make_shared<BluetoothCharacteristic>(*service, characteristic));
        service->found = std::move(characteristics);
        if (auto listener = self->delegate())
            listener->peripheralDidDiscoverCharacteristicsForService(*self, *service, std::nullopt);
    });
}

// Takes effect at once and posts no report. Both records matter: the device's list decides whether
// `notify` sends, and the flag on the characteristic decides whether a sent value is accepted on
// arrival.
void BluetoothPeripheral::setNotifyValue(bool enabled, BluetoothCharacteristic& characteristic)
{
    if (linkState != PeripheralState::connected)
        return;
    characteristic.notifying = enabled;
    if (auto simulated = device.lock())
        simulated->subscribe(characteristic.uuid(), enabled);
}

void BluetoothPeripheral::readValue(BluetoothCharacteristic& characteristic)
{
    if (linkState != PeripheralState::connected)
        return;
    auto simulated = device.lock();
    if (!simulated)
        return;
    simulated->readLog.push_back(characteristic.uuid());
    // The value is taken now, not on arrival, so a `setValue` made in between does not change this
    // answer. A characteristic without a value answers with empty bytes. The final `false` lets a
    // read through without a subscription.
    deliverValue(
        characteristic.service().uuid(), characteristic.uuid(), simulated->valueOf(characteristic.uuid()), false);
}

// Needs both UUIDs, since two services may hold the same characteristic UUID. The pointer is
// borrowed from `found` and lasts only until the link ends or discovery replaces the objects.
// Returns null before characteristics were discovered.
BluetoothCharacteristic* BluetoothPeripheral::characteristicFor(const BluetoothUUID& service, const BluetoothUUID& uuid)
{
    if (!found)
        return nullptr;
    for (const auto& known : *found) {
        if (known->uuid() != service || !known->characteristics())
            continue;
        for (const auto& characteristic : *known->characteristics())
            if (characteristic->uuid() == uuid)
                return characteristic.get();
    }
    return nullptr;
}

void BluetoothPeripheral::deliverValue(
    const BluetoothUUID& service, const BluetoothUUID& uuid, std::vector<std::uint8_t> value, bool onlyNotifying)
{
    // The characteristic is looked up again on arrival: the link may have ended meanwhile, which
    // drops the services with their characteristics.
    dispatchMain([self = shared_from_this(), service, uuid, value = std::move(value), onlyNotifying] {
        const auto simulated = self->device.lock();
        if (!simulated || self->linkState != PeripheralState::connected)
            return;
        auto* characteristic = self->characteristicFor(service, uuid);
        // For a notification the flag is checked on arrival, so a value still under way when the
        // client unsubscribes is dropped.
        if (!characteristic || (onlyNotifying && !characteristic->notifying))
            return;
        // Stored before the listener is called, so that it can read the new bytes from the
        // characteristic.
        characteristic->bytes = value;
        if (auto listener = self->delegate())
            listener->peripheralDidUpdateValueForCharacteristic(*self, *characteristic, std::nullopt);
    });
}

// The central

std::shared_ptr<BluetoothCentral> BluetoothCentral::create(std::weak_ptr<BluetoothCentralDelegate> delegate)
{
    // Needs shared ownership from the start, because scanning and connecting use `weak_from_this`.
    auto central = std::make_shared<BluetoothCentral>(std::move(delegate));
    radio().centrals.push_back(central);
    // Posts the initial state even though the power did not change, so a listener hears it after
    // `create` has returned. The weak reference means a central released before then reports
    // nothing.
    dispatchMain([weak = std::weak_ptr(central)] {
        if (auto self = weak.lock())
            if (auto listener = self->delegate())
                listener->centralManagerDidUpdateState(*self);
    });
    return central;
}

BluetoothCentral::BluetoothCentral(std::weak_ptr<BluetoothCentralDelegate> delegate)
    : centralDelegate(std::move(delegate))
{
}

BluetoothCentral::~BluetoothCentral()
{
    // A central that goes away takes its links with it; nobody is left to hear of it.
    for (const auto& device : radio().inRange) {
        const auto& peripheral = device->peripheral();
        // The strong count is already zero while the destructor runs, so `expired` picks out the
        // links of this central and leaves those of living centrals alone. They count as
        // cancellations.
        if (peripheral->linkState != PeripheralState::disconnected && peripheral->central.expired()) {
            ++device->cancellations;
            peripheral->linkEnded();
        }
    }
}

BluetoothState BluetoothCentral::state() const
{
    return radio().poweredOn ? BluetoothState::poweredOn : BluetoothState::poweredOff;
}

// Only lists the handles; it does not change their link state, so a client still has to call
// `connectPeripheral`. Empty while the radio is off.
std::vector<std::shared_ptr<BluetoothPeripheral>> BluetoothCentral::retrieveConnectedPeripheralsWithServices(
    std::span<const BluetoothUUID> services) const
{
    std::vector<std::shared_ptr<BluetoothPeripheral>> connected;
    if (!radio().poweredOn)
        return connected;
    for (const auto& device : radio().inRange)
        if (device->spec().connectedBySystem && offers(device->spec(), services))
            connected.push_back(device->peripheral());
    return connected;
}

void BluetoothCentral::scanForPeripherals()
{
    if (!radio().poweredOn)
        return;
    scanning = true;
    // Each call advertises every disconnected device once. Devices added later are advertised by
    // `addPeripheral`; one whose link ends later appears only after another scan call.
    for (const auto& device : radio().inRange)
        if (device->peripheral()->linkState == PeripheralState::disconnected)
            advertise(device->peripheral());
}

void BluetoothCentral::stopScan()
{
    // Also silences advertisements already posted, because `advertise` checks this flag when they
    // run.
    scanning = false;
}

void BluetoothCentral::advertise(const std::shared_ptr<BluetoothPeripheral>& peripheral)
{
    dispatchMain([weak = weak_from_this(), peripheral] {
        const auto self = weak.lock();
        if (!self || !self->scanning || peripheral->device.expired())
            return;
        if (auto listener = self->delegate())
            listener->centralManagerDidDiscoverPeripheral(*self, peripheral, peripheral->name(), -60);
    });
}

void BluetoothCentral::connectPeripheral(const std::shared_ptr<BluetoothPeripheral>& peripheral)
{
    if (!radio().poweredOn || !peripheral || peripheral->linkState != PeripheralState::disconnected)
        return;
    // Set before posting, so a second connect call during the attempt is ignored.
    peripheral->linkState = PeripheralState::connecting;
    peripheral->central = weak_from_this();
    dispatchMain([weak = weak_from_this(), peripheral] {
        const auto self = weak.lock();
        // A cancel or a lost link before this point leaves the state disconnected, and the attempt
        // ends without a report. After cancel and reconnect two blocks may be waiting: the first
        // settles the attempt, and the second no longer finds `connecting` and returns.
        if (!self || peripheral->linkState != PeripheralState::connecting || peripheral->central.lock() != self)
            return;
        const auto device = peripheral->device.lock();
        // With `failNextConnections(2)` the count goes 2, 1, 0 over two failed attempts, and the
        // third connects. A device that no longer exists fails too, without a count to lower.
        if (!device || device->failuresLeft > 0) {
            if (device)
                --device->failuresLeft;
            peripheral->linkEnded();
            if (auto listener = self->delegate())
                listener->centralManagerDidFailToConnectPeripheral(
                    *self, peripheral, Error { kDomain, 1, "the device did not answer" });
            return;
        }
        peripheral->linkState = PeripheralState::connected;
        ++device->connections;
        if (auto listener = self->delegate())
            listener->centralManagerDidConnectPeripheral(*self, peripheral);
    });
}

void BluetoothCentral::cancelPeripheralConnection(const std::shared_ptr<BluetoothPeripheral>& peripheral)
{
    // Only the central that holds the link may end it. An attempt still connecting can be
    // cancelled as well and gets the same disconnect report, without an error.
    if (!peripheral || peripheral->linkState == PeripheralState::disconnected
        || peripheral->central.lock().get() != this)
        return;
    if (auto device = peripheral->device.lock())
        ++device->cancellations;
    peripheral->linkEnded();
    dispatchMain([weak = weak_from_this(), peripheral] {
        if (auto self = weak.lock())
            if (auto listener = self->delegate())
                listener->centralManagerDidDisconnectPeripheral(*self, peripheral, std::nullopt);
    });
}

// The simulated devices

SimulatedPeripheral::SimulatedPeripheral(SimulatedPeripheralSpec spec)
    : description(std::move(spec))
    , handle(std::make_shared<BluetoothPeripheral>(description.identifier, description.name))
{
}

void SimulatedPeripheral::setValue(const BluetoothUUID& characteristic, std::vector<std::uint8_t> value)
{
    values[characteristic.text()] = std::move(value);
}

std::vector<std::uint8_t> SimulatedPeripheral::valueOf(const BluetoothUUID& characteristic) const
{
    const auto found = values.find(characteristic.text());
    return found == values.end() ? std::vector<std::uint8_t> {} : found->second;
}

void SimulatedPeripheral::subscribe(const BluetoothUUID& characteristic, bool enabled)
{
    // Removing first keeps each UUID at most once: with A, B subscribed, subscribing A again gives
    // B, A.
    std::erase(subscribed, characteristic);
    if (enabled)
        subscribed.push_back(characteristic);
}

bool SimulatedPeripheral::notify(const BluetoothUUID& characteristic, std::vector<std::uint8_t> value)
{
    // Stored before the checks, so a later read answers with this value even when `notify` returns
    // false.
    setValue(characteristic, std::move(value));
    if (!isConnected() || std::find(subscribed.begin(), subscribed.end(), characteristic) == subscribed.end())
        return false;
    // Posts one delivery for each service that holds the UUID. With the UUID in two services two
    // are posted, and each is accepted only if the characteristic in that service is notifying.
    for (const auto& service : description.services)
        if (std::find(service.characteristics.begin(), service.characteristics.end(), characteristic)
            != service.characteristics.end())
            handle->deliverValue(service.uuid, characteristic, valueOf(characteristic), true);
    return true;
}

void SimulatedPeripheral::dropLink()
{
    if (handle->linkState == PeripheralState::disconnected)
        return;
    // Must be locked before `linkEnded`, which clears it; otherwise nobody could be told of the
    // loss.
    const auto central = handle->central.lock();
    handle->linkEnded();
    if (!central)
        return;
    dispatchMain([weak = std::weak_ptr(central), peripheral = handle] {
        if (auto self = weak.lock())
            if (auto listener = self->delegate())
                listener->centralManagerDidDisconnectPeripheral(
                    *self, peripheral, Error { kDomain, 2, "the connection was lost" });
    });
}

// The radio

bool BluetoothSimulation::isPoweredOn()
{
    return radio().poweredOn;
}

void BluetoothSimulation::setPoweredOn(bool on)
{
    if (radio().poweredOn == on)
        return;
    // Power and links change before the reports run, and a report carries no state of its own.
    // Switching off and on again before the main thread gets to them yields two reports, and
    // `state()` says `poweredOn` in both.
    radio().poweredOn = on;
    if (!on)
        for (const auto& device : radio().inRange)
            device->peripheral()->linkEnded();
    for (const auto& central : liveCentrals()) {
        // Scanning does not resume with the power; the client must call `scanForPeripherals`
        // again.
        if (!on)
            central->scanning = false;
        dispatchMain([weak = std::weak_ptr(central)] {
            if (auto self = weak.lock())
                if (auto listener = self->delegate())
                    listener->centralManagerDidUpdateState(*self);
        });
    }
}

std::shared_ptr<SimulatedPeripheral> BluetoothSimulation::addPeripheral(SimulatedPeripheralSpec spec)
{
    auto device = std::make_shared<SimulatedPeripheral>(std::move(spec));
    // Set here because the device's constructor has no shared pointer to itself yet. Without this
    // link the handle would treat its device as gone and every connection would fail.
    device->handle->device = device;
    radio().inRange.push_back(device);
    for (const auto& central : liveCentrals())
        if (central->scanning)
            central->advertise(device->peripheral());
    return device;
}

void BluetoothSimulation::removePeripheral(const std::shared_ptr<SimulatedPeripheral>& device)
{
    if (!device)
        return;
    // Ends the link first, so a connected or connecting central hears of the loss; the device then
    // leaves the range.
    device->dropLink();
    std::erase(radio().inRange, device);
}

const std::vector<std::shared_ptr<SimulatedPeripheral>>& BluetoothSimulation::peripherals()
{
    return radio().inRange;
}

// Ends links silently, unlike `removePeripheral`, and keeps the centrals registered.
void BluetoothSimulation::reset()
{
    for (const auto& device : std::vector(radio().inRange))
        device->peripheral()->linkEnded();
    radio().inRange.clear();
    radio().poweredOn = true;
}

} // namespace kit
