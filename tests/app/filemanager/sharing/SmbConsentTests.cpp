/*
 * Checks how the SMB server asks for consent before it serves a computer. Real sockets on
 * different loopback addresses play the computers, the run loop is turned until the server has
 * reacted, and a manual clock decides when the wait for a computer's name is over. Until the
 * delegate's question is answered through allowConnectionToIp or denyConnectionToIp, a connection
 * is held and gets no reply.
 */
#include "app/filemanager/sharing/smb1server.h"
#include "kit/foundation/RunLoop.h"
#include "tests/app/filemanager/sharing/FileServerTestSupport.h"
#include "tests/app/filemanager/sharing/SmbFrames.h"
#include "tests/app/filemanager/sharing/UdpPeer.h"
#include "tests/support/ManualClockScope.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Calls = std::vector<std::string>;
using test::Bytes;

// A computer on a loopback address of its own, speaking raw NetBIOS frames.
class LoopbackComputer final {
public:
    // Binding to the given address, with the port left at 0, makes the server see that address as
    // the caller. The socket becomes non-blocking only after connecting, so connect() finishes
    // before the constructor returns.
    LoopbackComputer(const char* address, std::uint16_t port)
        : descriptor(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in local {};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, address, &local.sin_addr);
        EXPECT_EQ(bind(descriptor, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
        sockaddr_in server {};
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
        EXPECT_EQ(connect(descriptor, reinterpret_cast<sockaddr*>(&server), sizeof server), 0);
        fcntl(descriptor, F_SETFL, O_NONBLOCK);
    }
    ~LoopbackComputer() { ::close(descriptor); }

    void send(const test::Bytes& message)
    {
        // The header's last two bytes hold the message length, high byte first: 300 bytes give 0,
        // 0, 1, 44. Longer messages than 65535 bytes do not fit.
        test::Bytes frame
            = { 0, 0, static_cast<std::uint8_t>(message.size() >> 8), static_cast<std::uint8_t>(message.size()) };
        frame.insert(frame.end(), message.begin(), message.end());
        EXPECT_EQ(::send(descriptor, frame.data(), frame.size(), MSG_NOSIGNAL), static_cast<ssize_t>(frame.size()));
    }
    // Reads what arrived; true once the server closed the connection.
    bool poll()
    {
        std::uint8_t buffer[4096];
        for (;;) {
            const ssize_t got = recv(descriptor, buffer, sizeof buffer, 0);
            if (got == 0)
                closed = true;
            // A negative result, such as nothing having arrived yet, ends the reading too. closed
            // is never taken back, so later calls go on returning true.
            if (got <= 0)
                return closed;
            received.insert(received.end(), buffer, buffer + got);
        }
    }

    test::Bytes received;
    bool closed = false;

private:
    int descriptor = -1;
};

} // namespace

TEST(SmbConsent, EachAddressWaitsForItsOwnAnswer)
{
    test::ManualClockScope time;
    test::SharingFixture sharing("");
    auto& server = *sharing.server->smbServer();
    const auto negotiate = test::negotiateRequest({ "NT LM 0.12" });
    LoopbackComputer first("127.0.0.1", server.port());
    LoopbackComputer second("127.0.0.2", server.port());
    first.send(negotiate);
    second.send(negotiate);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return server.connectionCount() == 2; }, 20));
    EXPECT_TRUE(sharing.delegate->calls().empty()) << "nobody is asked before the name lookup gave up";
    // No real time passes here; the name lookup gives up because the test moves the clock.
    time.clock().advance(smb1server::kNameLookupSeconds);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return sharing.delegate->calls().size() == 2; }, 20));
    auto calls = sharing.delegate->calls();
    // The two questions may arrive in either order. Each ends in a space because no name was found
    // to follow the address.
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (Calls { "canConnect 127.0.0.1 ", "canConnect 127.0.0.2 " }));
    EXPECT_EQ(server.heldConnectionCount(), 2u);

    sharing.server->allowConnectionToIp("127.0.0.2");
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return second.poll() || second.received.size() >= 4; }, 20));
    // Four bytes of frame header and the four-byte SMB signature come first, so this is the
    // command byte, and 0x72 is negotiate.
    EXPECT_EQ(second.received[4 + 4], 0x72) << "the allowed computer is served";
    first.poll();
    EXPECT_TRUE(first.received.empty()) << "the other still waits for its own answer";

    sharing.server->denyConnectionToIp("127.0.0.1");
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return first.poll(); }, 20));
    EXPECT_TRUE(first.received.empty());

    sharing.delegate->clearCalls();
    LoopbackComputer again("127.0.0.1", server.port());
    again.send(negotiate);
    // The two are the allowed connection and the new one; the denied one no longer counts.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return server.connectionCount() == 2; }, 20));
    time.clock().advance(smb1server::kNameLookupSeconds);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return again.poll(); }, 20)) << "a denied address is closed";
    EXPECT_TRUE(again.received.empty());
    // The calls were cleared after the denial, so an empty list proves that the answer was
    // remembered for the address.
    EXPECT_TRUE(sharing.delegate->calls().empty()) << "and not asked about again";
    second.poll();
    EXPECT_FALSE(second.closed);
}

TEST(SmbConsent, TheComputerIsAskedForByTheNameItGivesForItsOwnAddress)
{
    test::ManualClockScope time;
    test::TempHome home;
    std::filesystem::create_directories(home.path() / "volume");
    test::UdpPeer computerNames("127.0.0.2", 0);
    test::UdpPeer impostor("127.0.0.3", 0);
    SharingSettings settings;
    settings.smbPort = 0;
    settings.bindAddress = "127.0.0.1";
    settings.netbiosNamePort = computerNames.port();
    settings.netbiosDatagramPort = 0;
    auto delegate = std::make_shared<test::RecordingFileServerDelegate>();
    FileServer sharing(delegate,
        "<XML><Volume key=\"1\" volumeName=\"Quillon\" fullPath=\"" + (home.path() / "volume").string()
            + "\" useXmlForFileStrucure=\"YES\"/></XML>",
        settings, std::make_shared<test::FakeDnsSd>());
    sharing.startServer();
    auto& server = *sharing.smbServer();

    LoopbackComputer computer("127.0.0.2", server.port());
    computer.send(test::negotiateRequest({ "NT LM 0.12" }));
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return computerNames.poll() == 1; }, 20));
    const auto request = computerNames.received[0];
    // A node status query is 12 bytes of header, 34 of encoded name and 4 of type and class.
    ASSERT_EQ(request.data.size(), 50u);
    EXPECT_EQ(request.data[3], 0x00);

    // Two wrong answers go out before the right one: one from the right address with a changed
    // identifier, one with the right identifier from another address. If either were accepted, the
    // delegate would hear the wrong name.
    Bytes otherQuery = test::nodeStatusAnswer(request.data, "WRONGID");
    otherQuery[1] ^= 0x01;
    computerNames.send(otherQuery, "127.0.0.1", request.port);
    impostor.send(test::nodeStatusAnswer(request.data, "IMPOSTOR"), "127.0.0.1", request.port);
    computerNames.send(test::nodeStatusAnswer(request.data, "DESKTOP 7"), "127.0.0.1", request.port);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !delegate->calls().empty(); }, 20));
    // The space inside DESKTOP 7 is dropped from the name that the delegate gets.
    EXPECT_EQ(delegate->calls(), (Calls { "canConnect 127.0.0.2 DESKTOP7" }))
        << "asked at once, by the name from the asked address with the query's identifier";
    EXPECT_EQ(server.heldConnectionCount(), 1u);

    // Moves past the end of the name wait. Were it still running, the delegate would be asked a
    // second time and the count below would be 2.
    time.clock().advance(smb1server::kNameLookupSeconds);
    sharing.allowConnectionToIp("127.0.0.2");
    // Nine bytes are awaited because the check reads index 8.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return computer.poll() || computer.received.size() >= 9; }, 20));
    EXPECT_EQ(computer.received[4 + 4], 0x72);
    const auto calls = delegate->calls();
    EXPECT_EQ(
        std::count_if(calls.begin(), calls.end(), [](const auto& call) { return call.starts_with("canConnect"); }), 1)
        << "the name wait ended with the answer";
}
