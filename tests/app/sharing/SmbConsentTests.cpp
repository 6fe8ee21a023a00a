#include "app/sharing/FSResolveNames.h"
#include "app/sharing/smb/smb1server.h"
#include "kit/foundation/RunLoop.h"
#include "app/sharing/afp/MRFSServer.h"
#include "tests/app/sharing/AFPTestClient.h"
#include "tests/app/sharing/FileServerTestSupport.h"
#include "tests/app/sharing/LoopbackComputer.h"
#include "tests/app/sharing/SmbFrames.h"
#include "tests/app/sharing/UdpPeer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

namespace {

using Calls = std::vector<std::string>;
using test::Bytes;
using test::LoopbackComputer;

// A started sharing controller whose name service asks the computer at 127.0.0.2, which answers
// on `computerNames`.
struct NamedComputerBench {
    // The given function runs after the defaults are filled in and before the server is built, so
    // a test can override any setting. Without one the std::function is empty and is skipped.
    explicit NamedComputerBench(const std::function<void(SharingSettings&)>& adjust = nullptr)
    {
        SharingSettings settings;
        settings.smbPort = 0;
        settings.bindAddress = "127.0.0.1";
        // The name questions go to the port the test's own UDP socket was given. That socket is a
        // member with an initializer, so it is already open when this body runs.
        settings.netbiosNamePort = computerNames.port();
        settings.netbiosDatagramPort = 0;
        if (adjust)
            adjust(settings);
        sharing = std::make_unique<FileServer>(delegate, delegate,
            "<XML><Volume key=\"1\" volumeName=\"Quillon\" fullPath=\"" + home.path().string()
                + "\" useXmlForFileStrucure=\"YES\"/></XML>",
            settings, std::make_shared<test::FakeDnsSd>());
        sharing->startServer();
    }

    // The order of the members matters: they are destroyed from the last to the first, so the
    // server goes before the delegate, the name socket and the folder it uses.
    test::TempHome home;
    test::UdpPeer computerNames { "127.0.0.2", 0 };
    std::shared_ptr<test::RecordingFileServerDelegate> delegate = std::make_shared<test::RecordingFileServerDelegate>();
    std::unique_ptr<FileServer> sharing;
    // The SMB server answers on a thread of its own, so a test's waits on the main loop are woken.
    test::LoopWaker waker;
};

// Waits for the server's answer to a NEGOTIATE, after which the computer is past its first frame.
void negotiate(LoopbackComputer& computer)
{
    // Nine bytes reach just past the reply's command: 4 of NetBIOS header, 4 of SMB signature and
    // the command itself. A closed connection ends the wait too, which is why it is told apart
    // afterwards. A failed ASSERT leaves only this helper, not the test that called it.
    computer.send(test::negotiateRequest({ "NT LM 0.12" }));
    ASSERT_TRUE(kit::RunLoop::main().runUntil(
        [&] { return computer.poll() || computer.received.size() >= 9; }, test::kPatience));
    ASSERT_FALSE(computer.closed);
}

std::size_t questions(const test::RecordingFileServerDelegate& delegate)
{
    // One copy is taken so that both iterators belong to the same list, even if the delegate
    // records more meanwhile.
    const auto calls = delegate.calls();
    return static_cast<std::size_t>(
        std::count_if(calls.begin(), calls.end(), [](const auto& call) { return call.starts_with("canConnect"); }));
}

std::size_t linesWith(const test::LogCapture& log, const std::string& fragment)
{
    const auto lines = log.lines();
    // Counts lines, not occurrences: a line holding the fragment twice counts once.
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const auto& line) { return line.find(fragment) != std::string::npos; }));
}

} // namespace

TEST(SmbConsent, EachAddressWaitsForItsOwnAnswer)
{
    test::ManualClockScope time;
    test::SharingFixture sharing("");
    auto& server = *sharing.server->smbServer();
    // This frame hides the helper function of the same name; the test sends it without waiting, as
    // no answer may come yet.
    const auto negotiate = test::negotiateRequest({ "NT LM 0.12" });
    LoopbackComputer first("127.0.0.1", server.port());
    LoopbackComputer second("127.0.0.2", server.port());
    first.send(negotiate);
    second.send(negotiate);
    // Both connections must be known before the clock moves, since it is moved only once: the wait
    // of a later one would begin after the jump and not run out.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return server.connectionCount() == 2; }, test::kPatience));
    EXPECT_TRUE(sharing.delegate->calls().empty()) << "nobody is asked before the name lookup gave up";
    time.clock().advance(smb1server::kNameLookupSeconds);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return sharing.delegate->calls().size() == 2; }, test::kPatience));
    // Each address is asked about once. This home's own name service may have named 127.0.0.1 by
    // then, so only the addresses are compared.
    Calls asked;
    for (const auto& call : sharing.delegate->calls())
        asked.push_back(call.substr(0, call.find(' ', std::string("canConnect ").size())));
    // The two questions may come in either order.
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (Calls { "canConnect 127.0.0.1", "canConnect 127.0.0.2" }));
    EXPECT_EQ(server.heldConnectionCount(), 2u);

    // The request sent before the answer is still there and is served now; the computer doesn't
    // send it again.
    sharing.server->allowConnectionToIp("127.0.0.2");
    ASSERT_TRUE(
        kit::RunLoop::main().runUntil([&] { return second.poll() || second.received.size() >= 4; }, test::kPatience));
    EXPECT_EQ(second.received[4 + 4], 0x72) << "the allowed computer is served";
    first.poll();
    EXPECT_TRUE(first.received.empty()) << "the other still waits for its own answer";

    sharing.server->denyConnectionToIp("127.0.0.1");
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return first.poll(); }, test::kPatience));
    EXPECT_TRUE(first.received.empty());
    // The computer sees its connection closed before the server has let go of it.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return server.connectionCount() == 1; }, test::kPatience));

    // Cleared so that the count further down covers only what the denied address causes by coming
    // back.
    sharing.delegate->clearCalls();
    LoopbackComputer again("127.0.0.1", server.port());
    again.send(negotiate);
    // The denied address is counted as a connection at first; the test expects it to be closed
    // once the name wait has run out.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return server.connectionCount() == 2; }, test::kPatience));
    time.clock().advance(smb1server::kNameLookupSeconds);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return again.poll(); }, test::kPatience))
        << "a denied address is closed";
    EXPECT_TRUE(again.received.empty());
    // Only questions count: the report of the reply sent to the allowed computer may come late.
    EXPECT_EQ(questions(*sharing.delegate), 0u) << "and not asked about again";
    // The closed flag is only as fresh as the last poll, so it is brought up to date before it is
    // read.
    second.poll();
    EXPECT_FALSE(second.closed);
}

TEST(SmbConsent, AComputerThatClosesEveryWaitingConnectionHasGivenUp)
{
    test::ManualClockScope time;
    test::SharingFixture sharing("");
    auto& server = *sharing.server->smbServer();
    // Held in an optional so that reset() can destroy the socket, and so close the connection, in
    // the middle of the test.
    std::optional<LoopbackComputer> first(std::in_place, "127.0.0.2", server.port());
    std::optional<LoopbackComputer> second(std::in_place, "127.0.0.2", server.port());
    first->send(test::negotiateRequest({ "NT LM 0.12" }));
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return server.connectionCount() == 2; }, test::kPatience));
    time.clock().advance(smb1server::kNameLookupSeconds);
    // Two connections wait but one question is expected, as it is the address that is asked about.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return questions(*sharing.delegate) == 1; }, test::kPatience));

    first.reset();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return server.connectionCount() == 1; }, test::kPatience))
        << "a closed waiting connection is heard though nothing is read from it";
    // The one call is the question; a "gaveUp" here would withdraw it while somebody still waits
    // for the answer.
    EXPECT_EQ(sharing.delegate->calls().size(), 1u) << "the other connection still waits";
    second.reset();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return server.connectionCount() == 0; }, test::kPatience));
    // Waited for separately: the count can reach zero before the report has come through the main
    // loop.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return sharing.delegate->calls().size() == 2; }, test::kPatience));
    EXPECT_EQ(sharing.delegate->calls()[1], "gaveUp 127.0.0.2");
    // Back at unknown, the address is treated as new, which is what lets the next connection raise
    // a question again.
    EXPECT_EQ(sharing.server->peerNames()->getDictForIp("127.0.0.2")->status, FSResolveNames::kUnknown);

    LoopbackComputer again("127.0.0.2", server.port());
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return server.connectionCount() == 1; }, test::kPatience));
    time.clock().advance(smb1server::kNameLookupSeconds);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return questions(*sharing.delegate) == 2; }, test::kPatience))
        << "the computer coming back is asked about again";
}

TEST(SmbConsent, AComputerHasGivenUpOnlyWhenNoConnectionOfEitherServerWaits)
{
    // Both orders are tried, each with a fresh fixture, because either server may be the one that
    // sees the last connection go.
    for (const bool smbClosesFirst : { true, false }) {
        SCOPED_TRACE(smbClosesFirst ? "SMB closes first" : "AFP closes first");
        test::SharingFixture sharing("");
        auto& smb = *sharing.server->smbServer();
        auto& afp = sharing.server->afpServer()->listener();
        std::optional<LoopbackComputer> windows(std::in_place, "127.0.0.1", smb.port());
        std::optional<test::AFPTestClient> mac(std::in_place, afp.port());
        // Both servers must hold their connection before one is closed, or the first close would
        // already look like giving up.
        ASSERT_TRUE(kit::RunLoop::main().runUntil(
            [&] { return smb.heldConnectionCount() == 1 && afp.parkedConnectionCount() == 1; }, test::kPatience));
        const auto gaveUp = [&] {
            const auto calls = sharing.delegate->calls();
            return std::count(calls.begin(), calls.end(), "gaveUp 127.0.0.1");
        };

        if (smbClosesFirst)
            windows.reset();
        else
            mac.reset();
        // Counts both servers together: one connection on each makes 2, and whichever closes
        // leaves 1.
        ASSERT_TRUE(kit::RunLoop::main().runUntil(
            [&] { return smb.connectionCount() + afp.parkedConnectionCount() == 1; }, test::kPatience));
        EXPECT_EQ(gaveUp(), 0) << "the computer still waits on the other server";
        EXPECT_EQ(sharing.server->peerNames()->getDictForIp("127.0.0.1")->status, FSResolveNames::kAsked);

        // Resetting an optional that is already empty does nothing, so both can be reset whichever
        // closed first.
        windows.reset();
        mac.reset();
        // One report for the computer, not one from each server.
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return gaveUp() == 1; }, test::kPatience));
        EXPECT_EQ(sharing.server->peerNames()->getDictForIp("127.0.0.1")->status, FSResolveNames::kUnknown);
    }
}

TEST(SmbConsent, TheComputerIsAskedForByTheNameItGivesForItsOwnAddress)
{
    test::ManualClockScope time;
    NamedComputerBench bench;
    auto& computerNames = bench.computerNames;
    auto& delegate = bench.delegate;
    auto& sharing = *bench.sharing;
    test::UdpPeer impostor("127.0.0.3", 0);
    auto& server = *sharing.smbServer();

    LoopbackComputer computer("127.0.0.2", server.port());
    computer.send(test::negotiateRequest({ "NT LM 0.12" }));
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return computerNames.poll() == 1; }, test::kPatience));
    const auto request = computerNames.received[0];
    // A node status question is 12 bytes of header, 34 of encoded name and 4 of type and class, 50
    // in all.
    ASSERT_EQ(request.data.size(), 50u);
    // The low byte of the flags holds the broadcast bit, which must be clear as a single computer
    // is asked.
    EXPECT_EQ(request.data[3], 0x00);

    Bytes otherQuery = test::nodeStatusAnswer(request.data, "WRONGID");
    // The first two bytes are the query's identifier. Flipping one bit makes it differ whatever
    // the server chose, while the rest of the answer stays valid.
    otherQuery[1] ^= 0x01;
    computerNames.send(otherQuery, "127.0.0.1", request.port);
    impostor.send(test::nodeStatusAnswer(request.data, "IMPOSTOR"), "127.0.0.1", request.port);
    // The right answer goes last: had either of the others been taken, the question below would
    // name WRONGID or IMPOSTOR. The name's blank is dropped, so "DESKTOP 7" is asked about as
    // DESKTOP7.
    computerNames.send(test::nodeStatusAnswer(request.data, "DESKTOP 7"), "127.0.0.1", request.port);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !delegate->calls().empty(); }, test::kPatience));
    EXPECT_EQ(delegate->calls(), (Calls { "canConnect 127.0.0.2 DESKTOP7" }))
        << "asked at once, by the name from the asked address with the query's identifier";
    EXPECT_EQ(server.heldConnectionCount(), 1u);

    // The clock passes the end of the name wait although the name has come. A wait still running
    // would now ask a second time, which the count at the end would show.
    time.clock().advance(smb1server::kNameLookupSeconds);
    sharing.allowConnectionToIp("127.0.0.2");
    ASSERT_TRUE(kit::RunLoop::main().runUntil(
        [&] { return computer.poll() || computer.received.size() >= 9; }, test::kPatience));
    // Past the 4 bytes of NetBIOS header and the 4 of signature comes the command, and 0x72 is
    // NEGOTIATE.
    EXPECT_EQ(computer.received[4 + 4], 0x72);
    EXPECT_EQ(questions(*delegate), 1u) << "the name wait ended with the answer";
}

TEST(SmbConsent, AnAllowedComputerIsServedAtOnceWhileItsNameIsLookedUp)
{
    test::ManualClockScope time; // the name wait would end only when the test moved the clock
    NamedComputerBench bench;
    auto& computerNames = bench.computerNames;
    auto& delegate = bench.delegate;
    auto& sharing = *bench.sharing;
    sharing.allowConnectionToIp("127.0.0.2");
    delegate->clearCalls();

    LoopbackComputer computer("127.0.0.2", sharing.smbServer()->port());
    computer.send(test::negotiateRequest({ "NT LM 0.12" }));
    ASSERT_TRUE(kit::RunLoop::main().runUntil(
        [&] { return computer.poll() || computer.received.size() >= 9; }, test::kPatience));
    EXPECT_EQ(computer.received[4 + 4], 0x72) << "served without waiting for the name";
    EXPECT_EQ(questions(*delegate), 0u) << "and without a question";

    // The lookup goes on although no connection depends on it, so that the computer can still be
    // shown by name.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return computerNames.poll() == 1; }, test::kPatience))
        << "the name is asked";
    const auto request = computerNames.received[0];
    // Answers go to the port the question came from, the one on which the server listens for them.
    computerNames.send(test::nodeStatusAnswer(request.data, "DESKTOP 7"), "127.0.0.1", request.port);
    ASSERT_TRUE(kit::RunLoop::main().runUntil(
        [&] { return sharing.peerNames()->getNameForIp("127.0.0.2") == "DESKTOP7"; }, test::kPatience))
        << "the answer becomes the name shown";
    EXPECT_EQ(questions(*delegate), 0u);
    computer.poll();
    EXPECT_FALSE(computer.closed);
}

TEST(SmbConsent, AComputersNameIsAskedWhileTheMainThreadIsBusy)
{
    test::ManualClockScope time;
    NamedComputerBench bench;
    auto& sharing = *bench.sharing;
    sharing.allowConnectionToIp("127.0.0.2");

    // No frame is sent: connecting alone has to start the name lookup.
    LoopbackComputer computer("127.0.0.2", sharing.smbServer()->port());
    // The test holds the main thread: the main loop does not turn until the question came.
    ASSERT_EQ(bench.computerNames.pollWithin(10), 1u) << "the name is asked without the main thread";
    const auto request = bench.computerNames.received[0];
    bench.computerNames.send(test::nodeStatusAnswer(request.data, "DESKTOP 7"), "127.0.0.1", request.port);
    ASSERT_TRUE(kit::RunLoop::main().runUntil(
        [&] { return sharing.peerNames()->getNameForIp("127.0.0.2") == "DESKTOP7"; }, test::kPatience))
        << "the answer reaches the name shown once the main loop turns";
}

TEST(SmbConsent, AFrameWhoseBodyDoesNotComeInTimeDropsItsConnection)
{
    test::ManualClockScope time;
    test::LogCapture log;
    NamedComputerBench bench;
    auto& sharing = *bench.sharing;
    sharing.allowConnectionToIp("127.0.0.2");
    LoopbackComputer idle("127.0.0.2", sharing.smbServer()->port());
    LoopbackComputer holding("127.0.0.2", sharing.smbServer()->port());
    // Both connections get past their first frame, so what sets them apart afterwards is only the
    // frame begun below.
    negotiate(idle);
    negotiate(holding);
    holding.sendBytes({ 0, 0, 0xEA, 0x60, 0xFF, 'S', 'M', 'B' }); // 60000 bytes announced, 4 sent

    // Measured on the real clock, since the loop moves the manual one itself and needs an end that
    // doesn't depend on it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!holding.poll() && std::chrono::steady_clock::now() < deadline) {
        // Moved again on every round, because the server's thread may read the header only after
        // an earlier jump, and its time limit then starts from the new time. The default setting
        // applies as the bench was built without changes.
        time.clock().advance(SharingSettings().frameBodySeconds);
        kit::RunLoop::main().runUntil([&] { return holding.poll(); }, 0.05);
    }
    EXPECT_TRUE(holding.closed);
    // This connection lived through the same jumps of the clock, so the limit counts for a begun
    // frame and not for silence.
    EXPECT_FALSE(idle.poll()) << "a computer between frames may stay silent";
    EXPECT_EQ(linesWith(log, "SMB connection from 127.0.0.2 dropped"), 1u);
}

TEST(SmbConsent, ConnectionsPastTheCapsAreClosedAndEachCapIsLoggedOnce)
{
    test::ManualClockScope time; // held connections stay held
    test::LogCapture log;
    NamedComputerBench bench([](SharingSettings& settings) {
        settings.maxConnectionsPerAddress = 2;
        settings.maxConnections = 3;
    });
    bench.sharing->allowConnectionToIp("127.0.0.2"); // read at once, so its end is seen
    auto& server = *bench.sharing->smbServer();
    // Keeps every socket open to the end of the test; one that went out of scope would close and
    // free its place under the caps.
    std::vector<std::unique_ptr<LoopbackComputer>> computers;
    const struct {
        const char* address;
        bool refused;
    } steps[] = {
        { "127.0.0.2", false },
        { "127.0.0.2", false },
        { "127.0.0.2", true }, // two from one address
        { "127.0.0.2", true },
        { "127.0.0.3", false },
        { "127.0.0.4", true }, // three in all
        { "127.0.0.5", true },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.address);
        // A refused computer sees its connection closed and leaves this count as it was; an
        // accepted one raises it by one.
        const auto before = server.connectionCount();
        auto& computer = *computers.emplace_back(std::make_unique<LoopbackComputer>(step.address, server.port()));
        if (step.refused) {
            EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return computer.poll(); }, test::kPatience));
            EXPECT_EQ(server.connectionCount(), before);
        } else {
            EXPECT_TRUE(
                kit::RunLoop::main().runUntil([&] { return server.connectionCount() == before + 1; }, test::kPatience));
        }
    }
    // Two connections were refused under each cap, the third and fourth by address, the sixth and
    // seventh in all, yet each cap leaves a single line.
    EXPECT_EQ(linesWith(log, "refuses connections from 127.0.0.2 past 2"), 1u);
    EXPECT_EQ(linesWith(log, "refuses connections past 3 in all"), 1u);

    computers.front().reset(); // one from 127.0.0.2 ends: there is room again
    // The count falls from 3 to 2 and the address keeps one connection, so the next one fits under
    // both caps.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return server.connectionCount() == 2; }, test::kPatience));
    LoopbackComputer again("127.0.0.2", server.port());
    EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return server.connectionCount() == 3; }, test::kPatience));
    EXPECT_FALSE(again.poll());
}
