/*
 * Makes the channel for unencrypted connections by compiling the shared template for a bare TCP
 * stream.
 */
#include "kit/net/WebSocketBeastChannel.h"

namespace kit::net {

std::shared_ptr<WebSocket::Channel> makePlainWebSocketChannel(WebSocket::Channel::Events events)
{
    return std::make_shared<beast_channel::BeastChannel<boost::beast::tcp_stream>>(std::move(events));
}

} // namespace kit::net
