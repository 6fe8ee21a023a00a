// The simulated laser meter a person measures with through its control socket.
#include "kit/devices/BluetoothSimulation.h"
#include "kit/devices/LaserMeterControl.h"
#include "kit/foundation/RunLoop.h"
#include "tests/support/Patience.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

using kit::BluetoothSimulation;
using kit::SimulatedLaserMeter;

// A central that links the meter and keeps every value it notifies.
class Listener final : public kit::BluetoothCentralDelegate, public kit::BluetoothPeripheralDelegate {
public:
    // Scanning starts from the state callback and only once the state is powered on. Every state
    // is recorded, so the later off and on show up as two further entries.
    void centralManagerDidUpdateState(kit::BluetoothCentral& central) override
    {
        if (central.state() == kit::BluetoothState::poweredOn)
            central.scanForPeripherals();
        states.push_back(central.state());
    }
    // Each callback here starts the next step: discovery leads to connecting, connecting to
    // services, services to characteristics, characteristics to notifications. Dropping one link
    // would leave the test waiting for subscriptions until its patience runs out.
    void centralManagerDidDiscoverPeripheral(kit::BluetoothCentral& central,
        const std::shared_ptr<kit::BluetoothPeripheral>& peripheral, const std::optional<std::string>&, int) override
    {
        central.stopScan();
        // The delegate has to be set before connecting, because the later steps reach this object
        // through the peripheral.
        peripheral->setDelegate(self);
        central.connectPeripheral(peripheral);
    }
    void centralManagerDidConnectPeripheral(
        kit::BluetoothCentral&, const std::shared_ptr<kit::BluetoothPeripheral>& peripheral) override
    {
        peripheral->discoverServices();
    }
    void peripheralDidDiscoverServices(kit::BluetoothPeripheral& peripheral, const std::optional<kit::Error>&) override
    {
        for (const auto& service : *peripheral.services())
            peripheral.discoverCharacteristics(*service);
    }
    void peripheralDidDiscoverCharacteristicsForService(
        kit::BluetoothPeripheral& peripheral, kit::BluetoothService& service, const std::optional<kit::Error>&) override
    {
        // One subscription per characteristic; the test counts these on the meter before it sends
        // a measurement.
        for (const auto& characteristic : *service.characteristics())
            peripheral.setNotifyValue(true, *characteristic);
    }
    void peripheralDidUpdateValueForCharacteristic(kit::BluetoothPeripheral&,
        kit::BluetoothCharacteristic& characteristic, const std::optional<kit::Error>&) override
    {
        // Text and bytes are kept in order of arrival, so the test can check entries by index.
        values.emplace_back(characteristic.uuid().text(), characteristic.value());
    }

    // Weak, since a shared pointer to itself would keep the listener alive for good. It must be
    // assigned before a peripheral is discovered.
    std::weak_ptr<Listener> self;
    std::vector<kit::BluetoothState> states;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> values;
};

// Writes the lines to the socket from another thread, as a shell user would, and reads the answers.
std::vector<std::string> converse(const std::string& path, const std::vector<std::string>& lines)
{
    // Filled on the client thread. It and the flag are declared before the thread, so the thread,
    // which joins when destroyed, ends before they do.
    std::vector<std::string> answers;
    std::atomic<bool> done = false;
    std::jthread client([&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // Copies at most one byte less than the field holds into a zeroed address, so the path
        // stays terminated.
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
            // Strictly one line, then its answer, so answers[k] belongs to lines[k].
            for (const auto& line : lines) {
                const std::string sent = line + "\n";
                if (::write(fd, sent.data(), sent.size()) != ssize_t(sent.size()))
                    break;
                std::string answer;
                char c = 0;
                // Reads byte by byte up to the newline. If the connection ends first, what came so
                // far, perhaps nothing, still counts as the answer.
                while (::read(fd, &c, 1) == 1 && c != '\n')
                    answer += c;
                answers.push_back(answer);
            }
        }
        ::close(fd);
        // Set before the wake-up, so that the loop finds the condition true when it wakes.
        done = true;
        kit::RunLoop::main().wakeUp();
    });
    // The calling thread keeps the main run loop turning while the client thread blocks on its
    // reads.
    kit::RunLoop::main().runUntil([&] { return done.load(); }, test::kPatience);
    return answers;
}

TEST(LaserMeterControl, LinesOnTheSocketMeasureWithTheMeter)
{
    test::TempHome home;
    // The simulation is shared by the whole process, so it is emptied before the meter is created.
    BluetoothSimulation::reset();
    auto control = kit::LaserMeterControl::create((home.path() / "meter.sock").string());
    ASSERT_TRUE(control) << control.error().message;
    const auto& meter = (*control)->meter();
    EXPECT_EQ(meter->spec().name, "DISTO D2");
    // Nothing linked yet: the measurement goes nowhere, and says so.
    EXPECT_NE(converse((*control)->path(), { "distance 1" }).front(), "ok");

    auto listener = std::make_shared<Listener>();
    listener->self = listener;
    const auto central = kit::BluetoothCentral::create(listener);
    // Linking happens in run loop callbacks. Measuring before the three subscriptions exist could
    // lose the first values.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return meter->subscriptions().size() >= 3; }, test::kPatience));
    // Three good lines, then a command without its number and an unknown command; the last two
    // must answer with an error.
    const auto answers
        = converse((*control)->path(), { "distance 1.5", "area 12.5", "angle 0.785", "distance", "fly away" });
    ASSERT_EQ(answers.size(), 5u);
    for (const std::size_t k : { 0u, 1u, 2u })
        EXPECT_EQ(answers[k], "ok") << k;
    EXPECT_EQ(answers[3].rfind("error", 0), 0u) << answers[3];
    EXPECT_EQ(answers[4].rfind("error", 0), 0u) << answers[4];
    // Three accepted lines lead to at least four notifications, the third of them the unit and the
    // fourth the inclination.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return listener->values.size() >= 4; }, test::kPatience));
    EXPECT_EQ(
        converse((*control)->path(), { "bluetooth off", "bluetooth on" }), (std::vector<std::string> { "ok", "ok" }));
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return listener->states.size() >= 3; }, test::kPatience));
    EXPECT_EQ(listener->values[0].first, SimulatedLaserMeter::distanceCharacteristic().text());
    // 1.5 as a 32-bit float is 0x3FC00000, sent with its lowest byte first.
    EXPECT_EQ(listener->values[0].second, (std::vector<std::uint8_t> { 0x00, 0x00, 0xC0, 0x3F }));
    EXPECT_EQ(listener->values[2].first, SimulatedLaserMeter::unitCharacteristic().text());
    EXPECT_EQ(listener->values[2].second, (std::vector<std::uint8_t> { 150, 0 }));
    EXPECT_EQ(listener->values[3].first, SimulatedLaserMeter::inclinationCharacteristic().text());
    EXPECT_EQ(listener->states.back(), kit::BluetoothState::poweredOn);

    // Copied first, because the reset on the next line destroys the control that owns the path.
    const std::string path = (*control)->path();
    control->reset();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(BluetoothSimulation::peripherals().empty());
}

} // namespace
