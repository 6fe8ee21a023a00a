/*
 * Drives one connection on the main loop's I/O context: resolve, connect, a TLS handshake when the
 * stream is secure, the WebSocket upgrade, then a chain of reads in which each handler starts the
 * next. The asynchronous handlers hold the channel and look at aborted first, because the owner
 * may have let go while the step was under way. Sends report completion through done, while
 * opening, messages and the end go to events.
 */
#pragma once

#include "kit/foundation/RunLoop.h"
#include "kit/net/CloseOnExec.h"
#include "kit/net/WebSocketChannel.h"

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

// A WebSocket channel on a Beast stream: `boost::beast::tcp_stream` or its TLS stream. Included only
// by the file that makes each kind, so each kind is compiled once.
namespace kit::net::beast_channel {

namespace websocket = boost::beast::websocket;
using boost::system::error_code;

// Keeps the number and message but not the category, so equal numbers from the resolver, TLS and
// Beast can mean different things; the message tells them apart.
inline Error errorOf(const error_code& error)
{
    return Error { kWebSocketDomain, error.value(), error.message() };
}

template <typename Stream> class BeastChannel final : public WebSocket::Channel {
public:
    // Known at compile time, this picks the constructor, whether a TLS handshake is made and which
    // port counts as default.
    static constexpr bool kSecure = !std::is_same_v<Stream, boost::beast::tcp_stream>;

    explicit BeastChannel(Events events) requires(!kSecure)
        : events(std::move(events))
        , resolver(RunLoop::main().ioContext())
        , ws(RunLoop::main().ioContext())
    {
    }

    // The context is moved into its member before the stream is built from it, which depends on
    // context being declared ahead of ws below.
    BeastChannel(Events events, std::shared_ptr<boost::asio::ssl::context> tlsContext) requires(kSecure)
        : events(std::move(events))
        , context(std::move(tlsContext))
        , resolver(RunLoop::main().ioContext())
        , ws(RunLoop::main().ioContext(), *context)
    {
    }

    void open(const WebSocketAddress& address, const HttpHeaders& headers) override
    {
        // The headers are copied because the request is built later, at the upgrade. set replaces
        // a field of the same name, so of two headers with one name the last is sent.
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
        resolver.async_resolve(address.host, address.port, [self = self(), address](error_code error, auto results) {
            if (self->aborted)
                return;
            if (error)
                return self->events.ended(errorOf(error), 0, {});
            // The flag is read at each call, so asking for the socket after abort gives null.
            const auto socketNow = [self]() -> boost::asio::ip::tcp::socket* {
                return self->aborted ? nullptr : &boost::beast::get_lowest_layer(self->ws).socket();
            };
            connectCloseOnExec(socketNow, results.begin(), results.end(), [self, address](error_code error) {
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
        // Asio's buffer only points at bytes, so the text is copied into a member that stays put
        // until the write has completed; another sendText before done would overwrite bytes still
        // being sent.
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
        // Completion means the ping was written; the answer comes separately, through the control
        // callback.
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
            // A completed close is reported as the end and done is left uncalled, so the sender
            // starts nothing after it.
            self->events.ended(std::nullopt, self->ws.reason().code,
                std::string(self->ws.reason().reason.data(), self->ws.reason().reason.size()));
        });
    }

    void abort() override
    {
        // Set before anything is cancelled, so handlers that complete with the cancellation's
        // error find it. Closing the socket ends a connect, handshake, read or write; a name
        // lookup does not use the socket and is cancelled by itself.
        aborted = true;
        error_code ignored;
        resolver.cancel();
        boost::beast::get_lowest_layer(ws).socket().close(ignored);
    }

private:
    std::shared_ptr<BeastChannel> self() { return std::static_pointer_cast<BeastChannel>(shared_from_this()); }

    void secureThenUpgrade(const WebSocketAddress& address)
    {
        if constexpr (kSecure) {
            auto& tls = ws.next_layer();
            boost::system::error_code notAnAddress;
            boost::asio::ip::make_address(address.host, notAnAddress);
            if (notAnAddress) // a host name: named to the server, which may serve several
                SSL_set_tlsext_host_name(tls.native_handle(), address.host.c_str());
            // Verification is set up before the handshake, the step that applies it: the
            // certificate must chain to an authority in the context and match the host.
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

    void upgrade(const WebSocketAddress& address)
    {
        // The Host header names the port only when it is not the scheme's own: over TLS, port 443
        // gives example.com and 8443 gives example.com:8443.
        const bool defaultPort = address.port == (kSecure ? "443" : "80");
        const auto host = defaultPort ? address.host : address.host + ":" + address.port;
        ws.async_handshake(host, address.target, [self = self()](error_code error) {
            if (self->aborted)
                return;
            if (error)
                return self->events.ended(errorOf(error), 0, {});
            self->events.opened();
            // The owner may have closed the connection from within opened, so the flag is looked
            // at again.
            if (!self->aborted)
                self->readNext();
        });
    }

    void readNext()
    {
        // One read is under way at a time and yields a whole message. Beast also handles incoming
        // pings, pongs and close frames inside a read, so without a pending read no pong would be
        // noticed.
        ws.async_read(incoming, [self = self()](error_code error, std::size_t) {
            if (self->aborted)
                return;
            if (error == websocket::error::closed)
                return self->events.ended(std::nullopt, self->ws.reason().code,
                    std::string(self->ws.reason().reason.data(), self->ws.reason().reason.size()));
            if (error)
                return self->events.ended(errorOf(error), 0, {});
            auto text = boost::beast::buffers_to_string(self->incoming.data());
            // A read appends to the buffer, so it is emptied before the next one starts.
            self->incoming.consume(self->incoming.size());
            // Binary messages are read and dropped.
            if (self->ws.got_text())
                self->events.text(std::move(text));
            if (!self->aborted)
                self->readNext();
        });
    }

    Events events;
    std::shared_ptr<boost::asio::ssl::context> context; // TLS only; outlives the stream built on it
    boost::asio::ip::tcp::resolver resolver;
    websocket::stream<Stream> ws;
    boost::beast::flat_buffer incoming;
    std::string pending; // the text being written
    bool aborted = false;
};

} // namespace kit::net::beast_channel
