#pragma once

#include "kit/foundation/Error.h"
#include "kit/net/HttpRequest.h"
#include "kit/net/TlsTrust.h"
#include "kit/net/WebSocket.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace boost::asio::ssl {
class context;
}

namespace kit::net {

// The domain of a WebSocket's errors.
inline constexpr const char* kWebSocketDomain = "WebSocket";

// Where a WebSocket URL leads.
struct WebSocketAddress {
    bool secure = false;
    std::string host;
    std::string port;
    std::string target; // path and query
};

// The connection under a WebSocket: plain or TLS, the same steps told to the owner through
// `events`. Every step under way holds the channel, since Beast's operations use the stream until
// their handlers have run, also after a cancel; once aborted, the steps that complete do nothing.
// Thread: main.
struct WebSocket::Channel : std::enable_shared_from_this<WebSocket::Channel> {
    struct Events {
        std::function<void()> opened;
        std::function<void(std::string)> text;
        std::function<void()> pong;
        // No error: the peer's close frame arrived (its code and reason).
        std::function<void(const std::optional<Error>&, int, std::string)> ended;
    };
    using Done = std::function<void(const std::optional<Error>&)>;

    virtual ~Channel() = default;
    virtual void open(const WebSocketAddress& address, const HttpHeaders& headers) = 0;
    virtual void sendText(const std::string& text, Done done) = 0;
    virtual void sendPing(Done done) = 0;
    virtual void sendClose(int code, const std::string& reason, Done done) = 0;
    // Cuts the connection; the steps under way then complete with an error and do nothing.
    virtual void abort() = 0;
};

// Each kind of channel is compiled on its own: Beast's streams are the slowest code to compile,
// and apart the two build side by side.
std::shared_ptr<WebSocket::Channel> makePlainWebSocketChannel(WebSocket::Channel::Events events);
// What a TLS channel verifies the server's certificate and host name against: `system` and `trust`.
// Loading the system's authorities reads and parses their whole bundle, so it is made off the main
// thread. Thread: any.
std::shared_ptr<boost::asio::ssl::context> makeTlsWebSocketContext(
    const SystemAuthorities& system, const TlsTrust& trust);
std::shared_ptr<WebSocket::Channel> makeTlsWebSocketChannel(
    WebSocket::Channel::Events events, std::shared_ptr<boost::asio::ssl::context> context);

} // namespace kit::net
