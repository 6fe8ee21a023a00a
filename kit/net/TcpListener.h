#pragma once

#include "kit/foundation/Error.h"
#include "kit/net/Endpoint.h"
#include "kit/net/SocketLoop.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit::net {

// A connection the listener accepted and nobody serves yet: the open socket, its two ends and what
// an earlier owner read from it and did not use (see TcpSocket::handOver). Dropping it closes the
// connection; TcpSocket::adopt serves it on any loop, those bytes first.
// Thread: any, one at a time.
class AcceptedSocket final {
public:
    AcceptedSocket(int descriptor, Endpoint peer, Endpoint local, std::vector<std::uint8_t> received = {});
    ~AcceptedSocket();
    AcceptedSocket(AcceptedSocket&& other) noexcept;
    AcceptedSocket& operator=(AcceptedSocket&& other) noexcept;

    const Endpoint& peer() const { return peerEnd; }
    const Endpoint& local() const { return localEnd; }
    // Hands the descriptor over; the object no longer closes it.
    int release();
    // Hands over the bytes read already, which come before any still to be read.
    std::vector<std::uint8_t> takeReceived() { return std::move(received); }
    // Sends small writes at once instead of gathering them (TCP_NODELAY), for request-reply
    // protocols whose frames end in a short segment.
    void setNoDelay();

private:
    int descriptor = -1;
    Endpoint peerEnd;
    Endpoint localEnd;
    std::vector<std::uint8_t> received;
};

// Listens on an address and port (port 0: the system chooses; `port()` tells which) and hands
// every accepted connection to `onAccept` on its loop. Accepting goes on until the listener is
// destroyed, which closes the listening socket.
// Thread: its loop.
class TcpListener final : public std::enable_shared_from_this<TcpListener> {
    struct Key {
        explicit Key() = default;
    };

public:
    using AcceptHandler = std::function<void(AcceptedSocket)>;

    static Expected<std::shared_ptr<TcpListener>> create(
        SocketLoop loop, const std::string& address, std::uint16_t port, AcceptHandler onAccept);

    TcpListener(Key, SocketLoop loop, AcceptHandler onAccept);
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    std::uint16_t port() const;

private:
    struct Io;
    void acceptNext();
    void acceptQueued();

    SocketLoop loop;
    AcceptHandler onAccept;
    std::unique_ptr<Io> io;
};

} // namespace kit::net
