#include "kit/net/TcpListener.h"

#include "kit/foundation/Log.h"
#include "kit/net/AsioEndpoints.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <unistd.h>
#include <utility>

namespace kit::net {

AcceptedSocket::AcceptedSocket(int descriptor, Endpoint peer, Endpoint local)
    : descriptor(descriptor)
    , peerEnd(std::move(peer))
    , localEnd(std::move(local))
{
}

AcceptedSocket::~AcceptedSocket()
{
    if (descriptor >= 0)
        ::close(descriptor);
}

AcceptedSocket::AcceptedSocket(AcceptedSocket&& other) noexcept
    : descriptor(std::exchange(other.descriptor, -1))
    , peerEnd(std::move(other.peerEnd))
    , localEnd(std::move(other.localEnd))
{
}

AcceptedSocket& AcceptedSocket::operator=(AcceptedSocket&& other) noexcept
{
    if (this != &other) {
        if (descriptor >= 0)
            ::close(descriptor);
        descriptor = std::exchange(other.descriptor, -1);
        peerEnd = std::move(other.peerEnd);
        localEnd = std::move(other.localEnd);
    }
    return *this;
}

int AcceptedSocket::release()
{
    return std::exchange(descriptor, -1);
}

void AcceptedSocket::setNoDelay()
{
    const int on = 1;
    if (descriptor >= 0)
        (void)::setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

struct TcpListener::Io {
    explicit Io(boost::asio::io_context& context)
        : acceptor(context)
    {
    }
    boost::asio::ip::tcp::acceptor acceptor;
};

Expected<std::shared_ptr<TcpListener>> TcpListener::create(
    SocketLoop loop, const std::string& address, std::uint16_t port, AcceptHandler onAccept)
{
    auto listener = std::make_shared<TcpListener>(Key(), loop, std::move(onAccept));
    boost::system::error_code error;
    const auto ip = boost::asio::ip::make_address(address, error);
    if (error)
        return fail("TcpListener", error.value(), "Not an IP address");
    auto& acceptor = listener->io->acceptor;
    const boost::asio::ip::tcp::endpoint endpoint(ip, port);
    acceptor.open(endpoint.protocol(), error);
    if (!error)
        acceptor.set_option(boost::asio::socket_base::reuse_address(true), error);
    if (!error)
        acceptor.bind(endpoint, error);
    if (!error)
        acceptor.listen(boost::asio::socket_base::max_listen_connections, error);
    if (!error) {
        listener->acceptNext();
        return listener;
    }
    return fail("TcpListener", error.value(), "Cannot listen: " + error.message());
}

TcpListener::TcpListener(Key, SocketLoop loop, AcceptHandler onAccept)
    : loop(loop)
    , onAccept(std::move(onAccept))
    , io(std::make_unique<Io>(loop.ioContext()))
{
}

TcpListener::~TcpListener() = default;

std::uint16_t TcpListener::port() const
{
    boost::system::error_code error;
    return io->acceptor.local_endpoint(error).port();
}

void TcpListener::acceptNext()
{
    io->acceptor.async_accept(
        [weakSelf = weak_from_this()](boost::system::error_code error, boost::asio::ip::tcp::socket socket) {
            const auto self = weakSelf.lock();
            if (!self || error == boost::asio::error::operation_aborted)
                return;
            if (!error) {
                boost::system::error_code ignored;
                auto peer = endpointOf(socket.remote_endpoint(ignored));
                auto local = endpointOf(socket.local_endpoint(ignored));
                AcceptedSocket accepted(socket.release(), std::move(peer), std::move(local));
                self->onAccept(std::move(accepted));
            } else {
                // Running out of descriptors or a connection reset before accept: try the next one.
                logWarning("TcpListener: accept failed: " + error.message());
            }
            self->acceptNext();
        });
}

} // namespace kit::net
