/*
 * Receives datagrams in a chain: create() opens, configures and binds the socket, then starts the
 * first receive, and each completion hands its result to a handler before starting the next. One
 * receive is outstanding at a time, which lets them share the buffer and source endpoint in Io.
 * Sending is synchronous and stands apart from that chain.
 */
#include "kit/net/UdpSocket.h"

#include "kit/net/AsioEndpoints.h"
#include "kit/net/CloseOnExec.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

namespace kit::net {

namespace {

    constexpr const char* kUdpDomain = "UdpSocket";
    // Above what UDP's 16-bit length field can express (65535, header included), so no datagram is
    // cut short.
    constexpr std::size_t kMaxDatagram = 65536;

} // namespace

struct UdpSocket::Io {
    explicit Io(boost::asio::io_context& context)
        : socket(context)
    {
    }
    boost::asio::ip::udp::socket socket;
    boost::asio::ip::udp::endpoint source;
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(kMaxDatagram);
};

Expected<std::shared_ptr<UdpSocket>> UdpSocket::create(
    SocketLoop loop, const std::string& address, std::uint16_t port, ReceiveHandler onReceive, ErrorHandler onError)
{
    boost::system::error_code error;
    const auto ip = boost::asio::ip::make_address(address, error);
    if (error)
        return fail(kUdpDomain, error.value(), "Not an IP address");
    auto socket = std::make_shared<UdpSocket>(Key(), loop, std::move(onReceive), std::move(onError));
    auto& udp = socket->io->socket;
    const boost::asio::ip::udp::endpoint endpoint(ip, port);
    openCloseOnExec(udp, endpoint.protocol(), error);
    // Each step runs only if the one before succeeded, so the first failure is the one reported.
    // Address reuse has to be set before the bind to affect it.
    if (!error)
        udp.set_option(boost::asio::socket_base::reuse_address(true), error);
    if (!error)
        udp.set_option(boost::asio::socket_base::broadcast(true), error);
    if (!error)
        udp.bind(endpoint, error);
    if (error)
        return fail(kUdpDomain, error.value(), "Cannot bind: " + error.message());
    // Not done in the constructor: weak_from_this() is empty until make_shared has finished, and
    // the completion would then find no socket.
    socket->receiveNext();
    return socket;
}

UdpSocket::UdpSocket(Key, SocketLoop loop, ReceiveHandler onReceive, ErrorHandler onError)
    : loop(loop)
    , onReceive(std::move(onReceive))
    , onError(std::move(onError))
    , io(std::make_unique<Io>(loop.ioContext()))
{
}

UdpSocket::~UdpSocket() = default;

std::uint16_t UdpSocket::port() const
{
    boost::system::error_code error;
    // A failed lookup yields a default endpoint, so the result is 0.
    return io->socket.local_endpoint(error).port();
}

Expected<void> UdpSocket::send(std::span<const std::uint8_t> data, const Endpoint& destination)
{
    boost::system::error_code error;
    const auto ip = boost::asio::ip::make_address(destination.address, error);
    if (error)
        return fail(kUdpDomain, error.value(), "Not an IP address");
    io->socket.send_to(boost::asio::buffer(data.data(), data.size()), { ip, destination.port }, 0, error);
    if (error)
        return fail(kUdpDomain, error.value(), error.message());
    return {};
}

void UdpSocket::receiveNext()
{
    io->socket.async_receive_from(boost::asio::buffer(io->buffer), io->source,
        [weakSelf = weak_from_this()](boost::system::error_code error, std::size_t count) {
            // The pending receive holds no owning reference, so it does not keep the socket alive;
            // once the socket is destroyed, lock() gives null.
            const auto self = weakSelf.lock();
            if (!self || error == boost::asio::error::operation_aborted)
                return;
            auto keepAlive = self; // a handler may drop the socket
            if (error) {
                if (self->onError)
                    self->onError(Error { kUdpDomain, error.value(), error.message() });
            } else if (self->onReceive) {
                // Copied out and cut to the bytes received, since the next receive overwrites the
                // buffer.
                std::vector<std::uint8_t> data(
                    self->io->buffer.begin(), self->io->buffer.begin() + static_cast<std::ptrdiff_t>(count));
                self->onReceive(std::move(data), endpointOf(self->io->source));
            }
            if (self->io->socket.is_open())
                self->receiveNext();
        });
}

} // namespace kit::net
