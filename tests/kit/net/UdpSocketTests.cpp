/*
 * Sends real datagrams between sockets on the loopback network and checks delivery with the
 * sender's port, refused sends and what a child process inherits. Port 0 lets the system pick a
 * free port, which is then read back. Received data reaches its callback while the main run loop
 * runs, so the delivery test waits there.
 */
#include "kit/foundation/RunLoop.h"
#include "kit/net/UdpSocket.h"
#include "tests/support/InheritedSockets.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

TEST(UdpSocket, BroadcastDatagramArrivesWithItsSource)
{
    std::vector<std::pair<std::vector<std::uint8_t>, kit::net::Endpoint>> received;
    auto receiver = kit::net::UdpSocket::create(kit::net::SocketLoop::main(), "0.0.0.0", 0,
        [&](std::vector<std::uint8_t> data, const kit::net::Endpoint& source) {
            received.emplace_back(std::move(data), source);
        });
    ASSERT_TRUE(receiver.has_value());
    auto sender = kit::net::UdpSocket::create(kit::net::SocketLoop::main(), "0.0.0.0", 0, [](auto, const auto&) {});
    ASSERT_TRUE(sender.has_value());

    const std::vector<std::uint8_t> datagram { 0x57, 0x14, 0x29, 0x10 };
    ASSERT_TRUE((*sender)->send(datagram, { "127.255.255.255", (*receiver)->port() }));
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !received.empty(); }, test::kPatience));
    EXPECT_EQ(received[0].first, datagram);
    EXPECT_EQ(received[0].second.port, (*sender)->port());
}

TEST(UdpSocket, RefusalsComeBackAsErrors)
{
    auto socket = kit::net::UdpSocket::create(kit::net::SocketLoop::main(), "127.0.0.1", 0, [](auto, const auto&) {});
    ASSERT_TRUE(socket.has_value());
    const std::vector<std::uint8_t> datagram(10);
    EXPECT_FALSE((*socket)->send(datagram, { "not an address", 137 }));
    // UDP over IPv4 carries at most 65,507 bytes, so 70,000 cannot go out.
    EXPECT_FALSE((*socket)->send(std::vector<std::uint8_t>(70'000), { "127.0.0.1", 137 }));
}

TEST(UdpSocket, NoChildProcessInheritsIt)
{
    const auto before = test::socketsHeld();
    auto socket = kit::net::UdpSocket::create(kit::net::SocketLoop::main(), "127.0.0.1", 0, [](auto, const auto&) {});
    ASSERT_TRUE(socket.has_value());
    const auto opened = test::socketsOpenedSince(before);
    // Without one new socket here, the next check would pass on an empty set.
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(test::inheritedByAChild(opened), std::set<std::string>());
}
