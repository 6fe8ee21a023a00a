#pragma once

#include "tests/support/net/TestServerBase.h"
#include "tests/support/net/WebSocketChannel.h"

#include <chrono>
#include <memory>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test {

// An HTTP/1.1 server on loopback (HTTPS with a TestCa) that answers each request with what the
// test's handler says, and remembers every request it read in whole. With an upgrade handler it
// also accepts WebSocket upgrades on the same port.
class HttpTestServer final : public TestServerBase {
public:
    using Headers = std::vector<std::pair<std::string, std::string>>;

    struct Request {
        std::string method;
        std::string target; // path and query
        Headers headers;
        std::string body;

        // The value of the first header of that name (case-insensitive), or none.
        std::optional<std::string> header(std::string_view name) const;
    };

    struct Reply {
        int status = 200;
        Headers headers;
        std::string body;
        std::optional<std::filesystem::path> file; // the body is this file's contents instead
        // False: no Content-Length; the body ends when the server closes the connection.
        bool announceLength = true;
        // Closes the connection after this many body bytes, though the whole length was announced.
        std::optional<std::size_t> cutAfter;
        // A slow body: sent in pieces of this many bytes with a pause after each (0: at once).
        std::size_t pieceBytes = 0;
        std::chrono::milliseconds piecePause { 0 };
        // A body held part-way: called on the connection's thread once the first piece is out, the
        // rest follows when it returns.
        std::function<void()> holdAfterFirstPiece;
        // Called on the connection's thread right before the reply's last bytes are written: from
        // then on the peer may have the whole reply.
        std::function<void()> beforeLastBytes;
    };

    using Handler = std::function<Reply(const Request&)>;
    // Called for a WebSocket upgrade request: a reply refuses it; none accepts it, the handler
    // having set the channel's callbacks.
    using UpgradeHandler
        = std::function<std::optional<Reply>(const Request&, const std::shared_ptr<WebSocketChannel>&)>;

    struct Options {
        std::uint16_t port = 0; // see TestServerBase
        bool recordRequests = true; // false: requests() stays empty (large bodies are not kept)
        UpgradeHandler upgrade; // empty: upgrades are answered like any request
    };

    explicit HttpTestServer(Handler handler, const TestCa* ca = nullptr);
    HttpTestServer(Handler handler, const TestCa* ca, Options options);
    ~HttpTestServer() override;

    // "http://127.0.0.1:port" or "https://…" followed by `pathAndQuery`.
    std::string url(const std::string& pathAndQuery) const;
    std::vector<Request> requests() const;

private:
    template <typename Stream> void serveRequests(Stream& stream);
    template <typename Stream> static bool writeReply(Stream& stream, const Reply& reply);

    Handler handler;
    Options options;
    mutable std::mutex requestsMutex; // guards received
    std::vector<Request> received;
};

} // namespace test
