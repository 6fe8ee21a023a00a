/*
 * Talks DSI to a server on loopback over one blocking socket, with receiving on a thread of its
 * own. A request goes from `afp` or `call` through `sendRequest` to `sendBytes`; the reader thread
 * cuts the returned bytes into frames and queues them, and `replyTo` draws them out through
 * `nextFrame`. `frames`, `pieces` and `closed` are shared with the reader and touched only under
 * `mutex`. `serverRequests` and `lastRequestID` have no lock, so one thread at a time may make
 * calls.
 */
#include "tests/app/sharing/AFPTestClient.h"

#include "kit/foundation/RunLoop.h"
#include "tests/support/Stage.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace test {

namespace {

    // The caller must have checked that `at + width` bytes exist. Widths up to 4 fit: bytes 0x12,
    // 0x34 with width 2 give 0x1234.
    std::uint32_t bigAt(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t width)
    {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < width; ++i)
            value = (value << 8) | bytes[at + i];
        return value;
    }

} // namespace

std::vector<std::uint8_t> be16(std::uint16_t value)
{
    return { static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value) };
}

std::vector<std::uint8_t> be32(std::uint32_t value)
{
    return { static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
        static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value) };
}

std::vector<std::uint8_t> joined(std::initializer_list<std::vector<std::uint8_t>> parts)
{
    std::vector<std::uint8_t> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

AFPTestClient::AFPTestClient(std::uint16_t port)
{
    descriptor = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (descriptor < 0 || ::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("no connection to the AFP server");
    // Started last, because the reader calls `recv` on the connected descriptor at once.
    reader = std::jthread([this] { readLoop(); });
}

AFPTestClient::~AFPTestClient()
{
    drop();
    // Assigning an empty jthread joins the reader, whose blocked `recv` was ended by `drop`.
    // Closing before the join could leave it reading a descriptor number already reused.
    reader = {};
    close(descriptor);
}

void AFPTestClient::drop()
{
    ::shutdown(descriptor, SHUT_RDWR);
}

std::uint16_t AFPTestClient::localPort() const
{
    sockaddr_in address {};
    socklen_t length = sizeof address;
    if (getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    // No port was bound, so this is the one the system picked during `connect`.
    return ntohs(address.sin_port);
}

void AFPTestClient::readLoop()
{
    std::vector<std::uint8_t> pending;
    std::uint8_t chunk[4096];
    for (;;) {
        // Received outside the lock, so a quiet server does not block senders and waiters.
        const ssize_t count = recv(descriptor, chunk, sizeof chunk, 0);
        std::lock_guard lock(mutex);
        if (count <= 0) {
            closed = true;
            arrived.notify_all();
            // A waiter that turns the main loop does not sleep on `arrived`, so both kinds are
            // woken.
            kit::RunLoop::main().wakeUp();
            return;
        }
        pending.insert(pending.end(), chunk, chunk + count);
        pieces.emplace_back(true, std::vector<std::uint8_t>(chunk, chunk + count));
        // One chunk can hold several frames or part of one; an incomplete tail stays in `pending`.
        // The first test keeps the length at offset 8 from being read out of a short header.
        while (pending.size() >= 16 && pending.size() >= 16 + bigAt(pending, 8, 4)) {
            DSIFrameSeen frame;
            frame.flags = pending[0];
            frame.command = pending[1];
            frame.requestID = static_cast<std::uint16_t>(bigAt(pending, 2, 2));
            // The cast restores the sign: 0xFFFFEC65 becomes -5019, which is `kParamErr`.
            frame.errorCode = static_cast<std::int32_t>(bigAt(pending, 4, 4));
            frame.reserved = bigAt(pending, 12, 4);
            const std::size_t length = bigAt(pending, 8, 4);
            frame.payload.assign(pending.begin() + 16, pending.begin() + 16 + static_cast<std::ptrdiff_t>(length));
            pending.erase(pending.begin(), pending.begin() + 16 + static_cast<std::ptrdiff_t>(length));
            frames.push_back(std::move(frame));
        }
        arrived.notify_all();
        kit::RunLoop::main().wakeUp();
    }
}

void AFPTestClient::sendBytes(const std::vector<std::uint8_t>& bytes)
{
    {
        // Recorded before sending, so that the answer cannot precede its request in the
        // transcript. The lock ends before `send`, which may block while the reader needs the
        // mutex.
        std::lock_guard lock(mutex);
        pieces.emplace_back(false, bytes);
    }
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // `send` may take only part of the bytes. MSG_NOSIGNAL turns a broken link into an error
        // return instead of SIGPIPE.
        const ssize_t count = send(descriptor, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count <= 0)
            return;
        sent += static_cast<std::size_t>(count);
    }
}

std::uint16_t AFPTestClient::sendRequest(
    std::uint8_t dsiCommand, const std::vector<std::uint8_t>& payload, std::uint32_t errorCode)
{
    // IDs start at 1 and wrap to 0 after 65535.
    const std::uint16_t id = ++lastRequestID;
    sendBytes(joined({ { 0, dsiCommand }, be16(id), be32(errorCode), be32(static_cast<std::uint32_t>(payload.size())),
        be32(0), payload }));
    return id;
}

bool AFPTestClient::waitFor(double seconds, bool wantClosed)
{
    // Must run with `mutex` held. A close also ends a wait for a frame, as none can follow it; a
    // wait for the close ignores queued frames and leaves them in place.
    const auto done = [&] { return wantClosed ? closed : (!frames.empty() || closed); };
    if (!turnMainLoop) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, std::chrono::duration<double>(seconds), done);
    }
    // Qualified because the member of the same name hides the free function.
    return test::waitFor(
        [&] {
            std::lock_guard lock(mutex);
            return done();
        },
        seconds);
}

std::optional<DSIFrameSeen> AFPTestClient::nextFrame(double seconds)
{
    // The result is not needed: frames queued before a close are still handed out, and an empty
    // queue tells the rest.
    waitFor(seconds, false);
    std::lock_guard lock(mutex);
    if (frames.empty())
        return std::nullopt;
    auto frame = std::move(frames.front());
    frames.pop_front();
    return frame;
}

std::optional<DSIFrameSeen> AFPTestClient::replyTo(std::uint16_t id, double seconds)
{
    const auto isReply = [id](const DSIFrameSeen& frame) { return frame.flags == 1 && frame.requestID == id; };
    if (const auto kept = std::ranges::find_if(serverRequests, isReply); kept != serverRequests.end()) {
        auto frame = std::move(*kept);
        serverRequests.erase(kept);
        return frame;
    }
    // One deadline covers the whole search, so unrelated frames do not restart the clock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (auto frame = nextFrame(std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count())) {
        if (isReply(*frame))
            return frame;
        // Replies to other IDs land here too, where a later `replyTo` finds them.
        serverRequests.push_back(std::move(*frame));
    }
    return std::nullopt;
}

std::optional<DSIFrameSeen> AFPTestClient::call(
    std::uint8_t dsiCommand, const std::vector<std::uint8_t>& payload, std::uint32_t errorCode)
{
    return replyTo(sendRequest(dsiCommand, payload, errorCode));
}

std::optional<DSIFrameSeen> AFPTestClient::afp(std::uint8_t command, const std::vector<std::uint8_t>& parameters)
{
    return call(2, joined({ { command, 0 }, parameters }));
}

bool AFPTestClient::waitClosed(double seconds)
{
    return waitFor(seconds, true);
}

std::vector<std::pair<bool, std::vector<std::uint8_t>>> AFPTestClient::transcript() const
{
    std::lock_guard lock(mutex);
    return pieces;
}

} // namespace test
