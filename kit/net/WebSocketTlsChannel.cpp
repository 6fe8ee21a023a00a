/*
 * Makes the TLS context and, separately, the channel that runs on it, so the slow loading can
 * happen on a worker and the channel be made on the main thread.
 */
#include "kit/net/WebSocketBeastChannel.h"

namespace kit::net {

std::shared_ptr<boost::asio::ssl::context> makeTlsWebSocketContext(
    const SystemAuthorities& system, const TlsTrust& trust)
{
    // The system's authorities and the configured ones.
    auto context = std::make_shared<boost::asio::ssl::context>(boost::asio::ssl::context::tls_client);
    // Both sets of authorities go in before any stream is made from the context, which keeps
    // ownership of the native handle.
    system.addTo(context->native_handle());
    trust.addExtraAuthorities(context->native_handle());
    return context;
}

std::shared_ptr<WebSocket::Channel> makeTlsWebSocketChannel(
    WebSocket::Channel::Events events, std::shared_ptr<boost::asio::ssl::context> context)
{
    return std::make_shared<beast_channel::BeastChannel<boost::beast::ssl_stream<boost::beast::tcp_stream>>>(
        std::move(events), std::move(context));
}

} // namespace kit::net
