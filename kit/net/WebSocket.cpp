/*
 * Runs the client side of one WebSocket connection as a small state machine: idle, opening, open,
 * closing, ended. open parses the URL, has a TLS context made on a worker when the URL is secure,
 * and then connects through a channel whose events come back to this object. Outgoing text, pings
 * and the close frame share one queue that sendNext empties one item at a time, each completion
 * starting the next. Failures and the peer's close meet in didEnd, which tells the delegate once.
 */
#include "kit/net/WebSocket.h"

#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/ThreadPool.h"
#include "kit/net/UrlText.h"
#include "kit/net/WebSocketChannel.h"

namespace kit::net {

namespace {

    // "ws://host[:port]/path?query" or "wss://…"; an IPv6 host is written in brackets.
    std::optional<WebSocketAddress> parseAddress(std::string_view url)
    {
        WebSocketAddress address;
        if (url.starts_with("wss://"))
            address.secure = true;
        else if (!url.starts_with("ws://"))
            return std::nullopt;
        url.remove_prefix(address.secure ? 6 : 5);
        // Host and port end at the first slash or question mark, so example.com?x=1 gives the host
        // example.com and the target ?x=1, which then gets a leading slash because a request
        // target must start with one.
        const auto pathStart = url.find_first_of("/?");
        const auto authority = url.substr(0, pathStart);
        address.target = pathStart == std::string_view::npos ? "/" : std::string(url.substr(pathStart));
        if (address.target.starts_with("?"))
            address.target.insert(0, "/");
        const auto bracketEnd = authority.find(']');
        // An IPv6 host has colons of its own, so the search for the port's colon starts at the
        // closing bracket: in [::1]:8080 the bracket is at 4 and the colon at 5, giving port 8080
        // and, once the brackets are off, host ::1.
        const auto colon = authority.find(':', bracketEnd == std::string_view::npos ? 0 : bracketEnd);
        address.host = std::string(authority.substr(0, colon));
        if (address.host.starts_with("[") && address.host.ends_with("]"))
            address.host = address.host.substr(1, address.host.size() - 2);
        address.port = colon == std::string_view::npos ? (address.secure ? "443" : "80")
                                                       : std::string(authority.substr(colon + 1));
        // A colon with nothing after it leaves an empty port, which is refused rather than
        // replaced by the default.
        if (address.host.empty() || address.port.empty())
            return std::nullopt;
        return address;
    }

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
    if (!address) {
        // Posted rather than called, so the delegate hears of the failure after open has returned.
        RunLoop::main().post([self = shared_from_this()] {
            self->didEnd(Error { kWebSocketDomain, EINVAL, "Not a WebSocket URL" }, 0, {});
        });
        return;
    }
    if (!address->secure) {
        connect(*address, nullptr);
        return;
    }
    // The TLS context is made on a worker; a socket closed or dropped meanwhile connects nowhere.
    globalQueue().dispatch([weak = weak_from_this(), system = SystemAuthorities::located(), trust = trust,
                               address = *address] {
        auto context = makeTlsWebSocketContext(system, trust);
        dispatchMain([weak, context = std::move(context), address] {
            if (const auto self = weak.lock(); self && self->state == State::opening)
                self->connect(address, context);
        });
    });
}

void WebSocket::connect(const WebSocketAddress& address, std::shared_ptr<boost::asio::ssl::context> tls)
{
    // The channel may outlive this object (until its cancelled steps complete), so its events reach
    // us only while we live.
    std::weak_ptr<WebSocket> weak = weak_from_this();
    Channel::Events events {
        .opened =
            [weak] {
                if (const auto self = weak.lock())
                    self->didOpen();
            },
        .text =
            [weak](std::string text) {
                if (const auto self = weak.lock())
                    self->didReceiveText(std::move(text));
            },
        .pong =
            [weak] {
                if (const auto self = weak.lock())
                    self->didReceivePong();
            },
        .ended =
            [weak](const std::optional<Error>& error, int code, std::string reason) {
                if (const auto self = weak.lock())
                    self->didEnd(error, code, std::move(reason));
            },
    };
    channel = tls ? makeTlsWebSocketChannel(std::move(events), std::move(tls))
                  : makePlainWebSocketChannel(std::move(events));
    channel->open(address, headers);
}

void WebSocket::sendText(std::string text)
{
    KIT_ASSERT(isMainThread());
    // Text asked for before the connection is open, or after close, is dropped without notice, not
    // kept for later.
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
        // With the state at ended, a TLS context still being made connects nothing when it
        // arrives. didEnd is not run, so the delegate gets no call.
        state = State::ended;
        return;
    }
    if (state != State::open)
        return;
    // Refuses further text and pings at once, while those already queued still go out ahead of the
    // close frame.
    state = State::closing;
    closingSelf = shared_from_this();
    outgoing.push_back({ Outgoing::Kind::close, std::move(reason), code });
    sendNext();
}

void WebSocket::sendNext()
{
    if (sending || outgoing.empty() || !channel)
        return;
    // Set before the call and cleared in done, this keeps one send in flight, which the channel
    // needs since it has a single buffer for the text being written.
    sending = true;
    const auto next = std::move(outgoing.front());
    outgoing.pop_front();
    // The raw this holds because the destructor aborts the channel, and an aborted channel calls
    // no done. After a close that succeeds done is not called either: the channel reports ended
    // instead, so sending stays true.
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
    // An end may come after close has already set this state, as with the posted URL failure, and
    // is then not reported.
    if (state == State::ended)
        return;
    auto keepAlive = shared_from_this(); // the delegate may drop us
    const bool wasClosing = state == State::closing;
    // The state, the queue and the channel are settled before the delegate is called, so a
    // sendText or close it makes from there does nothing.
    state = State::ended;
    outgoing.clear();
    // This may drop the last reference but keepAlive, which is why keepAlive is taken first.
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
