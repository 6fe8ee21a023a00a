// The laser-meter link against the simulated radio, the meters driven as peers.
#include "app/capture/Disto.h"
#include "app/capture/DistoReading.h"
#include "kit/devices/BluetoothSimulation.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "tests/support/Stage.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using kit::BluetoothSimulation;
using kit::SimulatedLaserMeter;
using kit::SimulatedPeripheral;

// The editor's side as the link meets it: every report in order.
class RecordingOwner final : public DistoDelegate {
public:
    void DistoReady() override { calls.push_back("ready"); }
    void disconnected() override { calls.push_back("disconnected"); }
    void updateState(const std::string& status) override { calls.push_back("state " + status); }
    void updateData(const kit::BluetoothCharacteristic& characteristic) override
    {
        values.emplace_back(characteristic.uuid().text(), characteristic.value());
    }
    void distoDidShutDown() override { calls.push_back("shut down"); }
    void distoShouldLinkMeter(const std::string& name, std::function<void(bool)> answer) override
    {
        asked.push_back(name);
        // With answerWith set, the answer runs inside the link's own call. Left empty, the
        // question stays open in pending until the test calls it.
        if (answerWith)
            answer(*answerWith);
        else
            pending = std::move(answer);
    }

    std::size_t count(const std::string& call) const { return std::size_t(std::ranges::count(calls, call)); }

    std::vector<std::string> calls;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> values;
    std::vector<std::string> asked;
    std::optional<bool> answerWith;
    std::function<void(bool)> pending;
};

class DistoLinkTest : public testing::Test {
protected:
    // The link goes first and the loop runs once more, so whatever its closing posts is handled
    // before the simulated radio is cleared for the next test.
    void TearDown() override
    {
        link.reset();
        settle();
        BluetoothSimulation::reset();
    }

    // Lets every posted radio report run.
    static void settle()
    {
        // The predicate never holds, so the loop runs for the whole 0.02 limit instead of stopping
        // at the first report. Tests that expect nothing to happen rely on this fixed span.
        kit::RunLoop::main().runUntil([] { return false; }, 0.02);
    }

    // Holds for n from 0 to 9: one digit completes the twelve digits of the last group, so id(1)
    // ends in 000000000001. A two-digit n would make the text too long for a UUID.
    static std::string id(int n) { return "00000000-0000-4000-8000-00000000000" + std::to_string(n); }
    static std::shared_ptr<SimulatedPeripheral> meter(
        int n, std::optional<std::string> name, bool connectedBySystem = false, bool measurementServiceLast = false)
    {
        return BluetoothSimulation::addPeripheral(
            SimulatedLaserMeter::spec(id(n), std::move(name), connectedBySystem, measurementServiceLast));
    }
    // The answer is stored before the link exists, so a question raised right after creation finds
    // it. Pass std::nullopt to keep the question open.
    void start(std::optional<bool> answer = true)
    {
        owner->answerWith = answer;
        link = Disto::create(owner);
    }
    // The ready count is cumulative over the owner's life. After a reconnection the caller passes
    // 2, because the first "ready" is still in the list and would satisfy a wait for 1 too early.
    bool waitReady(const SimulatedPeripheral& device, std::size_t readies = 1)
    {
        return test::waitFor([&] { return device.isConnected() && owner->count("ready") >= readies; });
    }

    test::TempHome home;
    // Kept apart from the link so that a test can read the reports after the link is gone. Tests
    // that start a second link put in a new owner, which begins with empty records.
    std::shared_ptr<RecordingOwner> owner = std::make_shared<RecordingOwner>();
    std::shared_ptr<Disto> link;
};

TEST_F(DistoLinkTest, AMeterTheSystemHoldsConnectedIsTakenWithoutAScanOrAQuestion)
{
    const auto device = meter(1, "DISTO D2", true);
    // No answer is prepared, so a question would remain in pending and show up in asked.
    start(std::nullopt);
    ASSERT_TRUE(waitReady(*device));
    EXPECT_FALSE(link->manager().isScanning());
    EXPECT_TRUE(owner->asked.empty());
    // Comparing the whole list also catches a repeated, missing or misplaced report, which a count
    // of "ready" would let through.
    EXPECT_EQ(
        owner->calls, (std::vector<std::string> { "state discovering services", "state Finished setup", "ready" }));
}

TEST_F(DistoLinkTest, ScannedNamesPassTheFilterOnlyByTheirStart)
{
    struct Case {
        std::optional<std::string> name;
        bool linked;
    };
    // The accepted rows mix upper and lower case and include a bare "Stabila", so case does not
    // matter and nothing need follow the prefix. "My DISTO" and "LaserWDM" hold a known word later
    // in the name and are refused, as are an empty name and no name at all.
    const Case cases[] = {
        { "DISTO X3", true },
        { "disto d110", true },
        { "WdM 8", true },
        { "STABILA LD 520", true },
        { "Stabila", true },
        { "My DISTO", false },
        { "LaserWDM", false },
        { "", false },
        { std::nullopt, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.value_or("<no name>"));
        const auto device = meter(1, c.name);
        start(true);
        if (c.linked) {
            EXPECT_TRUE(waitReady(*device));
        } else {
            // There is no event to wait for when a meter is ignored, so the loop gets its fixed
            // span before the counts are checked. The scan must still be running, since no meter
            // was taken.
            settle();
            EXPECT_EQ(device->connectionCount(), 0);
            EXPECT_TRUE(owner->asked.empty());
            EXPECT_TRUE(link->manager().isScanning());
        }
        link.reset();
        settle();
        BluetoothSimulation::reset();
        // Each round uses id(1) again. An acceptance remembered from one round would let the next
        // one link without the question or the name deciding it.
        kit::UserDefaults::standard()->removeObjectForKey(Disto::kAcceptedMeterKey);
        owner = std::make_shared<RecordingOwner>();
    }
}

TEST_F(DistoLinkTest, OfTwoMetersTheFirstReportedWins)
{
    const auto first = meter(1, "DISTO A");
    const auto second = meter(2, "DISTO B");
    start(true);
    ASSERT_TRUE(waitReady(*first));
    // Gives the second meter's report time to arrive, so the zero below means that it was passed
    // over and not merely that it was still on its way.
    settle();
    EXPECT_EQ(second->connectionCount(), 0);
    EXPECT_EQ(owner->asked, std::vector<std::string> { "DISTO A" });
}

TEST_F(DistoLinkTest, SetUpSubscribesTheMeasurementsReadsOnceAndIsReadyOnceWhicheverServiceIsLast)
{
    for (const bool measurementLast : { false, true }) {
        SCOPED_TRACE(measurementLast ? "measurement service last" : "measurement service first");
        const auto device = meter(1, "DISTO", true, measurementLast);
        start();
        ASSERT_TRUE(waitReady(*device));
        // waitReady returns at the first "ready". Running on lets a second one, sent when the
        // other service completes, spoil the exact count.
        settle();
        EXPECT_EQ(owner->count("ready"), 1u);
        std::vector<std::string> subscribed;
        for (const auto& uuid : device->subscriptions())
            subscribed.push_back(uuid.text());
        // Both lists are sorted because the order of subscription may change with the order of the
        // services; just the set of characteristics matters here.
        std::ranges::sort(subscribed);
        std::vector<std::string> expected { "2a1c" };
        // Ten subscriptions are expected: 2a1c and nine that differ in two digits. 09 is not among
        // them, nor is 0c, which is read once instead.
        for (const char* digits : { "01", "02", "03", "04", "05", "06", "07", "08", "0a" })
            expected.push_back(std::string("3ab101") + digits + "-f831-4395-b29d-570977d5bf94");
        std::ranges::sort(expected);
        EXPECT_EQ(subscribed, expected);
        ASSERT_EQ(device->reads().size(), 1u);
        EXPECT_EQ(device->reads().front().text(), "3ab1010c-f831-4395-b29d-570977d5bf94");
        // A notified value reaches the owner as it arrived.
        ASSERT_TRUE(SimulatedLaserMeter::measureDistance(*device, 1.5f));
        // The read during set-up accounts for one value, so the notified distance is the second
        // and back() picks it.
        ASSERT_TRUE(test::waitFor([&] { return owner->values.size() >= 2; }));
        EXPECT_EQ(owner->values.back().first, SimulatedLaserMeter::distanceCharacteristic().text());
        // 1.5f has the bit pattern 0x3FC00000, and its bytes arrive lowest first: 00 00 C0 3F.
        EXPECT_EQ(owner->values.back().second, (std::vector<std::uint8_t> { 0x00, 0x00, 0xC0, 0x3F }));
        link.reset();
        settle();
        BluetoothSimulation::reset();
        owner = std::make_shared<RecordingOwner>();
    }
}

TEST_F(DistoLinkTest, BluetoothOffReportsDisconnectedAndOnReconnects)
{
    const auto device = meter(1, "DISTO", true);
    start();
    ASSERT_TRUE(waitReady(*device));
    BluetoothSimulation::setPoweredOn(false);
    ASSERT_TRUE(test::waitFor([&] { return owner->count("disconnected") == 1; }));
    EXPECT_FALSE(link->activePeripheral());
    EXPECT_FALSE(device->isConnected());
    BluetoothSimulation::setPoweredOn(true);
    // The meter was ready once before the radio went off, so the second "ready" is the one that
    // proves the reconnection.
    EXPECT_TRUE(waitReady(*device, 2));
    EXPECT_EQ(device->connectionCount(), 2);
}

TEST_F(DistoLinkTest, ADroppedLinkOrAFailedConnectionSearchesAgain)
{
    const auto device = meter(1, "DISTO", true);
    // The first attempt fails and the link must try again by itself. The count of 1 below shows
    // that a failed attempt is not counted as a connection.
    device->failNextConnections(1);
    start();
    ASSERT_TRUE(waitReady(*device));
    EXPECT_EQ(device->connectionCount(), 1);
    device->dropLink();
    ASSERT_TRUE(waitReady(*device, 2));
    // Just the dropped link is reported. The failed attempt before it never reached a connection,
    // so it adds no "disconnected".
    EXPECT_EQ(owner->count("disconnected"), 1u);
    EXPECT_EQ(device->connectionCount(), 2);
}

TEST_F(DistoLinkTest, ShutDownClosesTheConnectionAndReportsIt)
{
    const auto device = meter(1, "DISTO", true);
    start();
    ASSERT_TRUE(waitReady(*device));
    link->shutDown();
    ASSERT_TRUE(test::waitFor([&] { return owner->count("shut down") == 1; }));
    EXPECT_EQ(owner->calls.back(), "shut down");
    // The owner hears of the lost connection first and of the shutdown last, so "shut down" can be
    // taken as the final report.
    EXPECT_EQ(owner->calls.at(owner->calls.size() - 2), "disconnected");
    EXPECT_EQ(device->cancelledCount(), 1);
    // The meter is still present, so a link that went on searching would use this time to connect
    // again and raise the count to 2.
    settle();
    EXPECT_EQ(device->connectionCount(), 1);
}

TEST_F(DistoLinkTest, ShutDownUnconnectedStopsScanningAndReportsNothing)
{
    start();
    settle();
    ASSERT_TRUE(link->manager().isScanning());
    link->shutDown();
    settle();
    EXPECT_FALSE(link->manager().isScanning());
    // With no connection to close, neither "disconnected" nor "shut down" is sent. An owner must
    // not wait for "shut down" in this case.
    EXPECT_TRUE(owner->calls.empty());
    // A meter coming into range afterwards is left alone.
    const auto device = meter(1, "DISTO");
    settle();
    EXPECT_EQ(device->connectionCount(), 0);
}

TEST_F(DistoLinkTest, AScannedMeterIsAskedAboutOnceAndRememberedWhenAccepted)
{
    const auto device = meter(1, "DISTO D510");
    start(std::nullopt);
    ASSERT_TRUE(test::waitFor([&] { return owner->pending != nullptr; }));
    // The question is still open here. The extra time would reveal a second question or a
    // connection made before the answer.
    settle();
    EXPECT_EQ(owner->asked, std::vector<std::string> { "DISTO D510" });
    EXPECT_EQ(device->connectionCount(), 0);
    owner->pending(true);
    ASSERT_TRUE(waitReady(*device));
    // The meter is remembered by its identifier, not by its name, so another meter called "DISTO
    // D510" would not match.
    EXPECT_EQ(kit::UserDefaults::standard()->stringForKey(Disto::kAcceptedMeterKey), id(1));
    // A later link takes the remembered meter without asking.
    link.reset();
    settle();
    owner = std::make_shared<RecordingOwner>();
    // The simulated meter and the stored defaults are kept from the first link, and no answer is
    // prepared, so the stored identifier alone has to lead to the connection.
    start(std::nullopt);
    ASSERT_TRUE(waitReady(*device));
    EXPECT_TRUE(owner->asked.empty());
}

TEST_F(DistoLinkTest, ADeclinedMeterIsNeverConnectedNorOfferedAgain)
{
    const auto device = meter(1, "DISTO D510");
    start(false);
    // The refusal is given within the call that asks, so pending stays empty and the wait has to
    // look at asked.
    ASSERT_TRUE(test::waitFor([&] { return owner->asked.size() == 1; }));
    // Scanning again finds the meter again; the link keeps away from it.
    link->stopScan();
    link->scan();
    settle();
    EXPECT_EQ(owner->asked.size(), 1u);
    EXPECT_EQ(device->connectionCount(), 0);
    // A refusal leaves nothing under the accepted key; this test shows it holding within one link
    // and does not cover a later one.
    EXPECT_FALSE(kit::UserDefaults::standard()->hasKey(Disto::kAcceptedMeterKey));
}

TEST(DistoReadingDecoding, ValuesDecodeAsTheMetersSendThem)
{
    const std::vector<std::uint8_t> oneAndAHalf { 0x00, 0x00, 0xC0, 0x3F };
    EXPECT_EQ(DistoReading::distanceMetres(oneAndAHalf), 1.5f);
    struct Unit {
        std::uint16_t code;
        std::int64_t power;
    };
    // The codes sit on both sides of each boundary: 99 gives 1 and 100 gives 2, then 999 gives 2
    // and 1000 gives 3.
    for (const auto& unit : { Unit { 0, 1 }, Unit { 99, 1 }, Unit { 100, 2 }, Unit { 150, 2 }, Unit { 999, 2 },
             Unit { 1000, 3 }, Unit { 1050, 3 } }) {
        SCOPED_TRACE(unit.code);
        EXPECT_EQ(DistoReading::unitPower(SimulatedLaserMeter::uint16(unit.code)), unit.power);
    }
    // The meter sends radians: 0.7853982 is a quarter of pi, which is 45 degrees, written with
    // three decimals.
    EXPECT_EQ(DistoReading::inclinationDegreesText(SimulatedLaserMeter::float32(0.7853982f)), "45.000");
    EXPECT_EQ(DistoReading::inclinationDegreesText(SimulatedLaserMeter::float32(0)), "0.000");
    EXPECT_EQ(DistoReading::kindOf(kit::BluetoothUUID("3AB10103-F831-4395-B29D-570977D5BF94")),
        DistoReading::Kind::inclination);
    // 2A1C is among the subscribed characteristics, yet it has no decoding kind of its own.
    EXPECT_EQ(DistoReading::kindOf(kit::BluetoothUUID("2A1C")), DistoReading::Kind::other);
}

TEST(DistoReadingDecoding, ShortAndNonFiniteValuesDecodeToNothing)
{
    // A float needs four bytes, so the empty and the three-byte values are too short. The last two
    // have the full length but hold NaN and infinity, which must be refused as well.
    const std::vector<std::vector<std::uint8_t>> floats {
        {},
        { 0x00, 0x00, 0xC0 },
        SimulatedLaserMeter::float32(std::numeric_limits<float>::quiet_NaN()),
        SimulatedLaserMeter::float32(std::numeric_limits<float>::infinity()),
    };
    for (const auto& bytes : floats) {
        SCOPED_TRACE(bytes.size());
        EXPECT_FALSE(DistoReading::distanceMetres(bytes));
        EXPECT_FALSE(DistoReading::inclinationDegreesText(bytes));
    }
    // 0x96 is the low byte of code 150, which decodes to 2 when both bytes are there. Half a code
    // must give nothing rather than a guess.
    EXPECT_FALSE(DistoReading::unitPower(std::vector<std::uint8_t> { 0x96 }));
    EXPECT_FALSE(DistoReading::unitPower(std::vector<std::uint8_t> {}));
}

} // namespace
