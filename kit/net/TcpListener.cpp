/*
 * Accepts TCP connections and passes each on as an AcceptedSocket, which owns the descriptor until
 * someone releases it. The listener opens, configures and binds its acceptor in create(), then
 * alternates between acceptNext, which waits for the socket to become readable, and acceptQueued,
 * which empties the queue into the handler. The pending wait holds the listener only weakly, so
 * dropping the last reference ends accepting.
 */
#include "kit/net/TcpListener.h"

#include "kit/foundation/Log.h"
#include "kit/net/AsioEndpoints.h"
#include "kit/net/CloseOnExec.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <utility>

namespace kit::net {

// Takes ownership of `descriptor`; -1 stands for none.
AcceptedSocket::AcceptedSocket(int descriptor, Endpoint peer, Endpoint local, std::vector<std::uint8_t> received)
    : descriptor(descriptor)
    , peerEnd(std::move(peer))
    , localEnd(std::move(local))
    , received(std::move(received))
{
}

AcceptedSocket::~AcceptedSocket()
{
    if (descriptor >= 0)
        ::close(descriptor);
}

// Leaves -1 behind in `other`, so exactly one of the two objects closes the descriptor.
AcceptedSocket::AcceptedSocket(AcceptedSocket&& other) noexcept
    : descriptor(std::exchange(other.descriptor, -1))
    , peerEnd(std::move(other.peerEnd))
    , localEnd(std::move(other.localEnd))
    , received(std::move(other.received))
{
}

AcceptedSocket& AcceptedSocket::operator=(AcceptedSocket&& other) noexcept
{
    // Without this test a self-move would close the very descriptor it keeps.
    if (this != &other) {
        if (descriptor >= 0)
            ::close(descriptor);
        descriptor = std::exchange(other.descriptor, -1);
        peerEnd = std::move(other.peerEnd);
        localEnd = std::move(other.localEnd);
        received = std::move(other.received);
    }
    return *this;
}

int AcceptedSocket::release()
{
    // A second call returns -1.
    return std::exchange(descriptor, -1);
}

void AcceptedSocket::setNoDelay()
{
    const int on = 1;
    // The result is ignored: if the option cannot be set, writes are merely gathered as before.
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
    // Has to be owned by a shared_ptr before acceptNext runs, since that calls weak_from_this().
    auto listener = std::make_shared<TcpListener>(Key(), loop, std::move(onAccept));
    boost::system::error_code error;
    const auto ip = boost::asio::ip::make_address(address, error);
    if (error)
        return fail("TcpListener", error.value(), "Not an IP address");
    auto& acceptor = listener->io->acceptor;
    const boost::asio::ip::tcp::endpoint endpoint(ip, port);
    // The steps share one `error`: the first that fails skips the rest and its message ends up in
    // the returned failure.
    openCloseOnExec(acceptor, endpoint.protocol(), error);
    if (!error)
        acceptor.non_blocking(true, error); // accepting drains the queue until it is empty
    // Must come before bind to have an effect. It lets a restarted program take its port again
    // while old connections linger in TIME_WAIT.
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
    // If the query fails, the endpoint is a default one and the port reads 0.
    boost::system::error_code error;
    return io->acceptor.local_endpoint(error).port();
}

void TcpListener::acceptNext()
{
    // Asio's own accept cannot make the descriptor close-on-exec as it is made, so the listener
    // waits for a connection and takes every one queued with accept4.
    io->acceptor.async_wait(
        boost::asio::ip::tcp::acceptor::wait_read, [weakSelf = weak_from_this()](boost::system::error_code error) {
            // The strong reference lasts for the whole callback, so the handler may drop the
            // listener while acceptQueued is still looping.
            const auto self = weakSelf.lock();
            if (!self || error == boost::asio::error::operation_aborted)
                return;
            if (error)
                logWarning("TcpListener: waiting for connections failed: " + error.message());
            else
                self->acceptQueued();
            self->acceptNext();
        });
}

void TcpListener::acceptQueued()
{
    // Relies on the non-blocking mode set in create(): the empty queue shows as EAGAIN, where a
    // blocking accept4 would stall the loop.
    for (;;) {
        boost::asio::ip::tcp::endpoint peer;
        // The capacity has room for an IPv6 address; resize() below cuts the endpoint to the
        // length the kernel wrote.
        socklen_t peerLength = static_cast<socklen_t>(peer.capacity());
        const int descriptor = ::accept4(io->acceptor.native_handle(), peer.data(), &peerLength, SOCK_CLOEXEC);
        if (descriptor < 0) {
            // An interrupted call or a connection its peer gave up says nothing about the rest of
            // the queue.
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            // Running out of descriptors: the next connection tries again.
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                logWarning(std::string("TcpListener: accept failed: ") + std::strerror(errno));
            return;
        }
        peer.resize(peerLength);
        boost::asio::ip::tcp::endpoint local;
        socklen_t localLength = static_cast<socklen_t>(local.capacity());
        if (::getsockname(descriptor, local.data(), &localLength) == 0)
            local.resize(localLength);
        // The temporary owns the descriptor at once, so a handler that ignores its argument closes
        // the connection.
        onAccept(AcceptedSocket(descriptor, endpointOf(peer), endpointOf(local)));
    }
}

} // namespace kit::net
