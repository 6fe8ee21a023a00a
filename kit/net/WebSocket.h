#pragma once

#include "kit/foundation/Error.h"
#include "kit/net/HttpRequest.h"
#include "kit/net/TlsTrust.h"

#include <deque>
#include <memory>
#include <string>

namespace boost::asio::ssl {
class context;
}

namespace kit::net {

class WebSocket;
struct WebSocketAddress;

// What a WebSocket tells its owner, on the main thread. A connection ends with exactly one of
// webSocketDidFail and webSocketDidClose. The defaults ignore the event.
class WebSocketDelegate {
public:
    virtual ~WebSocketDelegate() = default;
    virtual void webSocketDidOpen(WebSocket&) { }
    virtual void webSocketDidReceiveText(WebSocket&, const std::string& /*text*/) { }
    virtual void webSocketDidReceivePong(WebSocket&) { }
    virtual void webSocketDidFail(WebSocket&, const Error& /*error*/) { }
    // `clean`: both sides exchanged close frames; `code` and `reason` are the peer's.
    virtual void webSocketDidClose(WebSocket&, int /*code*/, const std::string& /*reason*/, bool /*clean*/) { }
};

// A WebSocket client ("ws" or "wss" URL) on the main loop, on Boost.Beast. A "wss" connection
// verifies the server's certificate and host name against `trust`, whose authorities are loaded
// on a worker before it connects. Text, pings and the close
// frame go out in the order they were asked for. Dropping the object ends the connection
// without telling the delegate, unless `close` was asked first, which then completes.
// Nothing of the URL's query or of header values is logged.
// Thread: main.
class WebSocket final : public std::enable_shared_from_this<WebSocket> {
    struct Key {
        explicit Key() = default;
    };

public:
    static std::shared_ptr<WebSocket> create(
        std::string url, HttpHeaders headers, std::weak_ptr<WebSocketDelegate> delegate, TlsTrust trust = {});

    WebSocket(Key, std::string url, HttpHeaders headers, std::weak_ptr<WebSocketDelegate> delegate, TlsTrust trust);
    ~WebSocket();
    WebSocket(const WebSocket&) = delete;
    WebSocket& operator=(const WebSocket&) = delete;

    void open();
    bool isOpen() const { return state == State::open; }
    void sendText(std::string text);
    // A ping without payload; the pong comes back as webSocketDidReceivePong.
    void sendPing();
    void close(int code, std::string reason);

    struct Channel;

private:
    enum class State { idle, opening, open, closing, ended };
    struct Outgoing {
        enum class Kind { text, ping, close } kind = Kind::text;
        std::string text;
        int code = 0;
    };

    // Opens a channel to `address`, over TLS with the context `tls` when given.
    void connect(const WebSocketAddress& address, std::shared_ptr<boost::asio::ssl::context> tls);
    void didOpen();
    void didReceiveText(std::string text);
    void didReceivePong();
    void didEnd(const std::optional<Error>& error, int code, std::string reason);
    void sendNext();
    void releaseChannel();

    const std::string url;
    const HttpHeaders headers;
    std::weak_ptr<WebSocketDelegate> delegate;
    const TlsTrust trust;
    std::shared_ptr<Channel> channel; // shared with its steps under way
    State state = State::idle;
    std::deque<Outgoing> outgoing;
    bool sending = false;
    std::shared_ptr<WebSocket> closingSelf; // keeps a connection alive until its close completes
};

} // namespace kit::net
