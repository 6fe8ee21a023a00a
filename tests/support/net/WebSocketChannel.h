#pragma once

#include <functional>
#include <string>

namespace test {

// The server's end of one accepted WebSocket. Sending, closing and dropping may be asked from any
// thread; the callbacks run on the connection's thread, which the server keeps while the socket
// lives. Pings are answered by the channel itself. Asks made after the end are ignored.
class WebSocketChannel {
public:
    virtual ~WebSocketChannel() = default;

    virtual void send(std::string text) = 0;
    // A close frame after the texts already asked for.
    virtual void close(int code, std::string reason) = 0;
    // Cuts the connection without a close frame, as a failing network would.
    virtual void drop() = 0;

    std::function<void(const std::string&)> onText;
    std::function<void()> onPing; // after the channel has answered it
    std::function<void()> onEnd; // once, however the connection ended
};

} // namespace test
