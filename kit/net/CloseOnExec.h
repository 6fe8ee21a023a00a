#pragma once

#include <boost/asio/error.hpp>
#include <boost/system/error_code.hpp>

#include <iterator>
#include <utility>

// Sockets that programs this process starts do not inherit. Asio opens, accepts and connects
// without close-on-exec, so every child (a helper, a peer tool) would hold the servers' ports and
// connections open for as long as it runs. These set the flag as the descriptor is made, so a
// fork on another thread never catches one without it.
// Thread: any; each socket used by one thread at a time.
namespace kit::net {

// A new socket descriptor of that family, type and protocol, or -1 with `error` set.
int openCloseOnExecDescriptor(int family, int type, int protocol, boost::system::error_code& error);
void closeDescriptor(int descriptor);
// The next connection queued on the listening descriptor, made close-on-exec as it is taken, or -1
// with `error` set (would_block when none is queued on a non-blocking listener).
int acceptCloseOnExecDescriptor(int listening, boost::system::error_code& error);

// Opens the closed Asio socket or acceptor `socket` for `protocol`.
template <typename AsioSocket, typename Protocol>
void openCloseOnExec(AsioSocket& socket, const Protocol& protocol, boost::system::error_code& error)
{
    const int descriptor = openCloseOnExecDescriptor(protocol.family(), protocol.type(), protocol.protocol(), error);
    if (descriptor < 0)
        return;
    socket.assign(protocol, descriptor, error);
    if (error)
        closeDescriptor(descriptor); // not taken over
}

// Takes the next connection queued on the listening Asio acceptor into the closed Asio socket
// `socket`, for use once the acceptor's `async_wait` reported it readable (Asio's own accept
// cannot make the descriptor close-on-exec). would_block when another took the connection first.
template <typename Acceptor, typename AsioSocket>
void acceptCloseOnExec(Acceptor& acceptor, AsioSocket& socket, boost::system::error_code& error)
{
    acceptor.non_blocking(true, error); // a connection given up before it is taken must not block us
    if (error)
        return;
    const auto protocol = acceptor.local_endpoint(error).protocol();
    if (error)
        return;
    const int descriptor = acceptCloseOnExecDescriptor(acceptor.native_handle(), error);
    if (descriptor < 0)
        return;
    socket.assign(protocol, descriptor, error);
    if (error)
        closeDescriptor(descriptor); // not taken over
}

// Whether a listener may wait for the next connection after `acceptCloseOnExec` answered `error`:
// yes when a connection was taken, or was given up or taken by another before it could be. Any
// other error stays, and waiting again would wake at once for ever.
bool acceptMayGoOn(const boost::system::error_code& error);

// Connects to the first of the resolved endpoints [next, end) that answers, each try on a socket
// opened afresh. `socketNow()` gives the Asio socket to try on, or null once the owner is gone or
// wants no more tries. `done(error)` comes once: no error, the last try's error, or
// operation_aborted when the socket was closed or given up meanwhile. It comes from the socket's
// handlers, or at once when no endpoint could be tried.
template <typename SocketNow, typename Iterator, typename Done>
void connectCloseOnExec(
    SocketNow socketNow, Iterator next, Iterator end, Done done, boost::system::error_code lastError = {})
{
    for (; next != end; ++next) {
        auto* socket = socketNow();
        if (!socket)
            return done(boost::system::error_code(boost::asio::error::operation_aborted));
        boost::system::error_code error;
        socket->close(error);
        openCloseOnExec(*socket, next->endpoint().protocol(), error);
        if (error) {
            lastError = error;
            continue;
        }
        socket->async_connect(next->endpoint(),
            [socketNow = std::move(socketNow), next, end, done = std::move(done)](
                boost::system::error_code error) mutable {
                if (!error || error == boost::asio::error::operation_aborted)
                    return done(error);
                connectCloseOnExec(std::move(socketNow), std::next(next), end, std::move(done), error);
            });
        return;
    }
    done(lastError ? lastError : boost::system::error_code(boost::asio::error::not_found));
}

} // namespace kit::net
