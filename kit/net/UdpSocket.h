#pragma once

#include "kit/foundation/Error.h"
#include "kit/net/Endpoint.h"
#include "kit/net/SocketLoop.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kit::net {

// A UDP socket bound to an address and port (port 0: the system chooses), broadcast allowed.
// Every datagram that arrives goes to `onReceive` with its source, on the socket's loop; a failed
// receive goes to `onError` and receiving goes on. Nothing throws. Destroying it closes it.
// Thread: its loop.
class UdpSocket final : public std::enable_shared_from_this<UdpSocket> {
    struct Key {
        explicit Key() = default;
    };

public:
    using ReceiveHandler = std::function<void(std::vector<std::uint8_t> data, const Endpoint& source)>;
    using ErrorHandler = std::function<void(const Error&)>;

    static Expected<std::shared_ptr<UdpSocket>> create(SocketLoop loop, const std::string& address, std::uint16_t port,
        ReceiveHandler onReceive, ErrorHandler onError = {});

    UdpSocket(Key, SocketLoop loop, ReceiveHandler onReceive, ErrorHandler onError);
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    std::uint16_t port() const;
    // Sends one datagram now; a refusal (no route, no buffer room) comes back as the error.
    [[nodiscard]] Expected<void> send(std::span<const std::uint8_t> data, const Endpoint& destination);

private:
    struct Io;
    void receiveNext();

    SocketLoop loop;
    ReceiveHandler onReceive;
    ErrorHandler onError;
    std::unique_ptr<Io> io;
};

} // namespace kit::net
