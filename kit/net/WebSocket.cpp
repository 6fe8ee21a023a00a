#include "kit/net/WebSocket.h"

#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/net/UrlText.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <openssl/ssl.h>

namespace kit::net {

namespace {

    namespace websocket = boost::beast::websocket;
    using boost::system::error_code;

    constexpr const char* kDomain = "WebSocket";

    struct Address {
        bool secure = false;
        std::string host;
        std::string port;
        std::string target; // path and query
    };

    // "ws://host[:port]/path?query" or "wss://…"; an IPv6 host is written in brackets.
    std::optional<Address> parseAddress(std::string_view url)
    {
        Address address;
        if (url.starts_with("wss://"))
            address.secure = true;
        else if (!url.starts_with("ws://"))
            return std::nullopt;
        url.remove_prefix(address.secure ? 6 : 5);
        const auto pathStart = url.find_first_of("/?");
        const auto authority = url.substr(0, pathStart);
        address.target = pathStart == std::string_view::npos ? "/" : std::string(url.substr(pathStart));
        if (address.target.starts_with("?"))
            address.target.insert(0, "/");
        const auto bracketEnd = authority.find(']');
        const auto colon = authority.find(':', bracketEnd == std::string_view::npos ? 0 : bracketEnd);
        address.host = std::string(authority.substr(0, colon));
        if (address.host.starts_with("[") && address.host.ends_with("]"))
            address.host = address.host.substr(1, address.host.size() - 2);
        address.port = colon == std::string_view::npos ? (address.secure ? "443" : "80")
                                                       : std::string(authority.substr(colon + 1));
        if (address.host.empty() || address.port.empty())
            return std::nullopt;
        return address;
    }

    Error errorOf(const error_code& error)
    {
        return Error { kDomain, error.value(), error.message() };
    }

} // namespace

// The connection under a WebSocket: plain or TLS, the same steps told to the owner through
// `events`. Every step under way holds the channel, since Beast's operations use the stream until
// their handlers have run, also after a cancel; once aborted, the steps that complete do nothing.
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
    virtual void open(const Address& address, const HttpHeaders& headers) = 0;
    virtual void sendText(const std::string& text, Done done) = 0;
    virtual void sendPing(Done done) = 0;
    virtual void sendClose(int code, const std::string& reason, Done done) = 0;
    // Cuts the connection; the steps under way then complete with an error and do nothing.
    virtual void abort() = 0;
};

namespace {

    // The TLS settings of one connection: the system's authorities and the configured ones.
    std::unique_ptr<boost::asio::ssl::context> makeTlsContext(const TlsTrust& trust)
    {
        auto context = std::make_unique<boost::asio::ssl::context>(boost::asio::ssl::context::tls_client);
        context->set_default_verify_paths();
        trust.addExtraAuthorities(context->native_handle());
        return context;
    }

    template <typename Stream> class BeastChannel final : public WebSocket::Channel {
    public:
        static constexpr bool kSecure = !std::is_same_v<Stream, boost::beast::tcp_stream>;

        explicit BeastChannel(Events events)
            requires(!kSecure)
            : events(std::move(events))
            , resolver(RunLoop::main().ioContext())
            , ws(RunLoop::main().ioContext())
        {
        }

        BeastChannel(Events events, const TlsTrust& trust)
            requires(kSecure)
            : events(std::move(events))
            , context(makeTlsContext(trust))
            , resolver(RunLoop::main().ioContext())
            , ws(RunLoop::main().ioContext(), *context)
        {
        }

        void open(const Address& address, const HttpHeaders& headers) override
        {
            ws.set_option(websocket::stream_base::decorator([headers](websocket::request_type& request) {
                for (const auto& header : headers)
                    request.set(header.name, header.value);
            }));
            // Runs inside a read step, which holds the channel; holding it here would be a cycle.
            ws.control_callback([this](websocket::frame_type kind, boost::beast::string_view) {
                // Told after the read step that carried it, so the owner may drop us meanwhile.
                if (kind == websocket::frame_type::pong)
                    boost::asio::post(RunLoop::main().ioContext(), [self = self()] {
                        if (!self->aborted)
                            self->events.pong();
                    });
            });
            resolver.async_resolve(
                address.host, address.port, [self = self(), address](error_code error, auto results) {
                    if (self->aborted)
                        return;
                    if (error)
                        return self->events.ended(errorOf(error), 0, {});
                    boost::beast::get_lowest_layer(self->ws).async_connect(
                        results, [self, address](error_code error, const auto&) {
                            if (self->aborted)
                                return;
                            if (error)
                                return self->events.ended(errorOf(error), 0, {});
                            self->secureThenUpgrade(address);
                        });
                });
        }

        void sendText(const std::string& text, Done done) override
        {
            pending = text;
            ws.text(true);
            ws.async_write(
                boost::asio::buffer(pending), [self = self(), done = std::move(done)](error_code error, std::size_t) {
                    if (!self->aborted)
                        done(error ? std::optional(errorOf(error)) : std::nullopt);
                });
        }

        void sendPing(Done done) override
        {
            ws.async_ping({}, [self = self(), done = std::move(done)](error_code error) {
                if (!self->aborted)
                    done(error ? std::optional(errorOf(error)) : std::nullopt);
            });
        }

        void sendClose(int code, const std::string& reason, Done done) override
        {
            websocket::close_reason frame(static_cast<websocket::close_code>(code), reason);
            // Beast completes the close once the peer's close frame came back: the end of the
            // connection, whatever the pending read reports afterwards.
            ws.async_close(frame, [self = self(), done = std::move(done)](error_code error) {
                if (self->aborted)
                    return;
                if (error)
                    return done(errorOf(error));
                self->events.ended(std::nullopt, self->ws.reason().code,
                    std::string(self->ws.reason().reason.data(), self->ws.reason().reason.size()));
            });
        }

        void abort() override
        {
            aborted = true;
            error_code ignored;
            resolver.cancel();
            boost::beast::get_lowest_layer(ws).socket().close(ignored);
        }

    private:
        std::shared_ptr<BeastChannel> self() { return std::static_pointer_cast<BeastChannel>(shared_from_this()); }

        void secureThenUpgrade(const Address& address)
        {
            if constexpr (kSecure) {
                auto& tls = ws.next_layer();
                boost::system::error_code notAnAddress;
                boost::asio::ip::make_address(address.host, notAnAddress);
                if (notAnAddress) // a host name: named to the server, which may serve several
                    SSL_set_tlsext_host_name(tls.native_handle(), address.host.c_str());
                tls.set_verify_mode(boost::asio::ssl::verify_peer);
                tls.set_verify_callback(boost::asio::ssl::host_name_verification(address.host));
                tls.async_handshake(boost::asio::ssl::stream_base::client, [self = self(), address](error_code error) {
                    if (self->aborted)
                        return;
                    if (error)
                        return self->events.ended(errorOf(error), 0, {});
                    self->upgrade(address);
                });
            } else {
                upgrade(address);
            }
        }

        void upgrade(const Address& address)
        {
            const bool defaultPort = address.port == (kSecure ? "443" : "80");
            const auto host = defaultPort ? address.host : address.host + ":" + address.port;
            ws.async_handshake(host, address.target, [self = self()](error_code error) {
                if (self->aborted)
                    return;
                if (error)
                    return self->events.ended(errorOf(error), 0, {});
                self->events.opened();
                if (!self->aborted)
                    self->readNext();
            });
        }

        void readNext()
        {
            ws.async_read(incoming, [self = self()](error_code error, std::size_t) {
                if (self->aborted)
                    return;
                if (error == websocket::error::closed)
                    return self->events.ended(std::nullopt, self->ws.reason().code,
                        std::string(self->ws.reason().reason.data(), self->ws.reason().reason.size()));
                if (error)
                    return self->events.ended(errorOf(error), 0, {});
                auto text = boost::beast::buffers_to_string(self->incoming.data());
                self->incoming.consume(self->incoming.size());
                if (self->ws.got_text())
                    self->events.text(std::move(text));
                if (!self->aborted)
                    self->readNext();
            });
        }

        Events events;
        std::unique_ptr<boost::asio::ssl::context> context; // TLS only; outlives the stream built on it
        boost::asio::ip::tcp::resolver resolver;
        websocket::stream<Stream> ws;
        boost::beast::flat_buffer incoming;
        std::string pending; // the text being written
        bool aborted = false;
    };

} // namespace

std::shared_ptr<WebSocket> WebSocket::create(
    std::string url, HttpHeaders headers, std::weak_ptr<WebSocketDelegate> delegate, TlsTrust trust)
{
    return std::make_shared<WebSocket>(
        Key(), std::move(url), std::move(headers), std::move(delegate), std::move(trust));
}

WebSocket::WebSocket(
    Key, std::string url, HttpHeaders headers, std::weak_ptr<WebSocketDelegate> delegate, TlsTrust trust)
    : url(std::move(url))
    , headers(std::move(headers))
    , delegate(std::move(delegate))
    , trust(std::move(trust))
{
}

WebSocket::~WebSocket()
{
    releaseChannel();
}

void WebSocket::releaseChannel()
{
    // Steps under way hold the channel until they have completed; aborted, they do nothing more.
    if (!channel)
        return;
    channel->abort();
    channel.reset();
}

void WebSocket::open()
{
    KIT_ASSERT(isMainThread() && state == State::idle);
    state = State::opening;
    const auto address = parseAddress(url);
    // The channel may outlive this object (until its cancelled steps complete), so its events reach
    // us only while we live.
    std::weak_ptr<WebSocket> weak = weak_from_this();
    Channel::Events events {
        .opened = [weak] { if (const auto self = weak.lock()) self->didOpen(); },
        .text = [weak](std::string text) { if (const auto self = weak.lock()) self->didReceiveText(std::move(text)); },
        .pong = [weak] { if (const auto self = weak.lock()) self->didReceivePong(); },
        .ended = [weak](const std::optional<Error>& error, int code, std::string reason) {
            if (const auto self = weak.lock())
                self->didEnd(error, code, std::move(reason));
        },
    };
    if (!address) {
        RunLoop::main().post([self = shared_from_this()] {
            self->didEnd(Error { kDomain, EINVAL, "Not a WebSocket URL" }, 0, {});
        });
        return;
    }
    if (address->secure)
        channel = std::make_shared<BeastChannel<boost::beast::ssl_stream<boost::beast::tcp_stream>>>(
            std::move(events), trust);
    else
        channel = std::make_shared<BeastChannel<boost::beast::tcp_stream>>(std::move(events));
    channel->open(*address, headers);
}

void WebSocket::sendText(std::string text)
{
    KIT_ASSERT(isMainThread());
    if (state != State::open)
        return;
    outgoing.push_back({ Outgoing::Kind::text, std::move(text), 0 });
    sendNext();
}

void WebSocket::sendPing()
{
    KIT_ASSERT(isMainThread());
    if (state != State::open)
        return;
    outgoing.push_back({ Outgoing::Kind::ping, {}, 0 });
    sendNext();
}

void WebSocket::close(int code, std::string reason)
{
    KIT_ASSERT(isMainThread());
    if (state == State::opening) {
        // Not open yet: there is nobody to send a close frame to.
        releaseChannel();
        state = State::ended;
        return;
    }
    if (state != State::open)
        return;
    state = State::closing;
    closingSelf = shared_from_this();
    outgoing.push_back({ Outgoing::Kind::close, std::move(reason), code });
    sendNext();
}

void WebSocket::sendNext()
{
    if (sending || outgoing.empty() || !channel)
        return;
    sending = true;
    const auto next = std::move(outgoing.front());
    outgoing.pop_front();
    auto done = [this](const std::optional<Error>& error) {
        sending = false;
        if (error)
            return didEnd(error, 0, {});
        sendNext();
    };
    switch (next.kind) {
    case Outgoing::Kind::text:
        return channel->sendText(next.text, done);
    case Outgoing::Kind::ping:
        return channel->sendPing(done);
    case Outgoing::Kind::close:
        return channel->sendClose(next.code, next.text, done);
    }
}

void WebSocket::didOpen()
{
    auto keepAlive = shared_from_this(); // the delegate may drop us
    state = State::open;
    if (const auto target = delegate.lock())
        target->webSocketDidOpen(*this);
}

void WebSocket::didReceiveText(std::string text)
{
    auto keepAlive = shared_from_this(); // the delegate may drop us
    if (const auto target = delegate.lock())
        target->webSocketDidReceiveText(*this, text);
}

void WebSocket::didReceivePong()
{
    auto keepAlive = shared_from_this(); // the delegate may drop us
    if (const auto target = delegate.lock())
        target->webSocketDidReceivePong(*this);
}

void WebSocket::didEnd(const std::optional<Error>& error, int code, std::string reason)
{
    if (state == State::ended)
        return;
    auto keepAlive = shared_from_this(); // the delegate may drop us
    const bool wasClosing = state == State::closing;
    state = State::ended;
    outgoing.clear();
    closingSelf.reset();
    // The channel's remaining steps do nothing more.
    releaseChannel();
    const auto target = delegate.lock();
    if (error && wasClosing) {
        // We asked to close and the link went down before the peer's close frame came.
        if (target)
            target->webSocketDidClose(*this, code, reason, false);
    } else if (error) {
        logWarning("WebSocket " + urlForLog(url) + " failed: " + error->message);
        if (target)
            target->webSocketDidFail(*this, *error);
    } else if (target) {
        target->webSocketDidClose(*this, code, reason, true);
    }
}

} // namespace kit::net
