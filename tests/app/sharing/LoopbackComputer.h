#pragma once

#include "kit/foundation/RunLoop.h"
#include "tests/app/sharing/SmbFrames.h"
#include "tests/support/LoopWaker.h"
#include "tests/support/Patience.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace test {

// A computer on a loopback address of its own, speaking raw NetBIOS frames.
class LoopbackComputer final {
public:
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
        test::Bytes frame
            = { 0, 0, static_cast<std::uint8_t>(message.size() >> 8), static_cast<std::uint8_t>(message.size()) };
        frame.insert(frame.end(), message.begin(), message.end());
        sendBytes(frame);
    }
    // Waits while the socket's buffer is full, as a large frame may find it.
    void sendBytes(const test::Bytes& bytes)
    {
        for (std::size_t sent = 0; sent < bytes.size();) {
            const ssize_t put = ::send(descriptor, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (put < 0 && errno == EAGAIN) {
                pollfd writable { descriptor, POLLOUT, 0 };
                ASSERT_EQ(::poll(&writable, 1, 10'000), 1) << "the server stopped reading";
                continue;
            }
            ASSERT_GT(put, 0);
            sent += static_cast<std::size_t>(put);
        }
    }
    // Reads what arrived; true once the server closed the connection.
    bool poll()
    {
        std::uint8_t buffer[4096];
        for (;;) {
            const ssize_t got = recv(descriptor, buffer, sizeof buffer, 0);
            if (got == 0)
                closed = true;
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

// Waits, serving the main loop, until `done` holds: the servers answer on threads of their own.
[[nodiscard]] inline bool turnUntil(const std::function<bool()>& done)
{
    LoopWaker waker;
    return kit::RunLoop::main().runUntil(done, kPatience);
}

// A raw SMB request of `computer`, answered: the reply's status.
inline std::uint32_t smbAsk(LoopbackComputer& computer, const Bytes& request)
{
    computer.received.clear();
    computer.send(request);
    EXPECT_TRUE(turnUntil([&] { return computer.poll() || computer.received.size() > 38; }));
    return statusOf(computer.received);
}

} // namespace test
