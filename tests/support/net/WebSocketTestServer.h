#pragma once

#include "tests/support/net/TestServerBase.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test {

// A WebSocket server on loopback ("ws", or "wss" with a TestCa) that echoes every text message,
// answers pings (Beast does), and remembers the handshakes, the texts and the close frames it
// got, waking the main run loop for tests that wait on it. A refusing server answers every
// upgrade with 403.
class WebSocketTestServer final : public TestServerBase {
public:
    using Headers = std::vector<std::pair<std::string, std::string>>;

    explicit WebSocketTestServer(const TestCa* ca = nullptr, bool refuse = false);
    ~WebSocketTestServer() override;

    // "ws://localhost:port" or "wss://…" followed by `pathAndQuery`.
    std::string url(const std::string& pathAndQuery) const;

    struct Record {
        std::vector<std::string> targets; // of the handshakes
        std::vector<Headers> handshakeHeaders;
        std::vector<std::string> texts;
        std::vector<std::pair<int, std::string>> closes; // code and reason of close frames
    };
    Record record() const;

private:
    template <typename Stream> void serve(Stream& stream);

    const bool refuse;
    mutable std::mutex mutex; // guards recorded
    Record recorded;
};

} // namespace test
