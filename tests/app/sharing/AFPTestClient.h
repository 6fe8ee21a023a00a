#pragma once

#include "tests/support/Patience.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace test {

// One DSI frame as the client reads it off the wire.
struct DSIFrameSeen {
    std::uint8_t flags = 0;
    std::uint8_t command = 0;
    std::uint16_t requestID = 0;
    std::int32_t errorCode = 0;
    std::uint32_t reserved = 0;
    std::vector<std::uint8_t> payload;
};

// A minimal AFP-over-DSI client on loopback, with its own byte layouts: it sends DSI requests and
// AFP commands and reads what the server sends. A reader thread collects frames; the waits run
// the main run loop (which accepts connections and carries the server's signals) until a frame
// or the close arrives, or their deadline of real time passes. With `turnMainLoop` cleared, for a
// test that holds the main thread, they wait for the reader alone, and may run on any thread.
// Thread: main (any with `turnMainLoop` cleared), except the reader.
class AFPTestClient final {
public:
    static constexpr double kDeadline = test::kPatience;

    explicit AFPTestClient(std::uint16_t port);
    ~AFPTestClient();
    AFPTestClient(const AFPTestClient&) = delete;
    AFPTestClient& operator=(const AFPTestClient&) = delete;

    // Raw bytes, as a hostile client would send them.
    void sendBytes(const std::vector<std::uint8_t>& bytes);
    // A request frame; returns its request ID. `errorCode` is the header's error/offset field
    // (a DSIWrite's parameter length).
    std::uint16_t sendRequest(
        std::uint8_t dsiCommand, const std::vector<std::uint8_t>& payload, std::uint32_t errorCode = 0);
    // The next frame from the server, or none when the link closed or the deadline passed first.
    std::optional<DSIFrameSeen> nextFrame(double seconds = kDeadline);
    // Reads up to the reply to request `id`, or takes it from the frames kept before; every other
    // frame on the way is kept in `serverRequests`. None when the deadline passed first.
    std::optional<DSIFrameSeen> replyTo(std::uint16_t id, double seconds = kDeadline);
    // Sends a request and reads up to its reply, as `replyTo` does.
    std::optional<DSIFrameSeen> call(
        std::uint8_t dsiCommand, const std::vector<std::uint8_t>& payload, std::uint32_t errorCode = 0);
    // DSICommand with the AFP command byte, a pad byte and the parameters.
    std::optional<DSIFrameSeen> afp(std::uint8_t command, const std::vector<std::uint8_t>& parameters = {});
    // True once the server closed the link (frames still unread are dropped).
    bool waitClosed(double seconds = kDeadline);
    // Every piece either side sent so far, in order: true for the server's.
    std::vector<std::pair<bool, std::vector<std::uint8_t>>> transcript() const;
    // Closes this side now.
    void drop();
    // The port of this side of the link.
    std::uint16_t localPort() const;

    std::vector<DSIFrameSeen> serverRequests;
    std::atomic<bool> turnMainLoop = true;

private:
    void readLoop();
    bool waitFor(double seconds, bool wantClosed);

    int descriptor = -1;
    std::uint16_t lastRequestID = 0;
    mutable std::mutex mutex; // guards the reader's fields below
    std::condition_variable arrived; // a frame or the close
    std::deque<DSIFrameSeen> frames;
    std::vector<std::pair<bool, std::vector<std::uint8_t>>> pieces;
    bool closed = false;
    std::jthread reader;
};

// Big-endian helpers for building requests in tests.
std::vector<std::uint8_t> be16(std::uint16_t value);
std::vector<std::uint8_t> be32(std::uint32_t value);
std::vector<std::uint8_t> joined(std::initializer_list<std::vector<std::uint8_t>> parts);

// The result code of a request whose parameters the server refuses, as the wire carries it.
inline constexpr std::int32_t kParamErr = -5019;

} // namespace test
