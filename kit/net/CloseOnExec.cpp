/*
 * Makes and accepts sockets with close-on-exec set in the same system call, and turns errno into
 * Boost error codes for the templates in the header.
 */
#include "kit/net/CloseOnExec.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace kit::net {

int openCloseOnExecDescriptor(int family, int type, int protocol, boost::system::error_code& error)
{
    const int descriptor = ::socket(family, type | SOCK_CLOEXEC, protocol);
    error = descriptor < 0 ? boost::system::error_code(errno, boost::system::system_category())
                           : boost::system::error_code();
    return descriptor;
}

void closeDescriptor(int descriptor)
{
    ::close(descriptor);
}

// A signal that interrupts the call is no failure, so it tries again.
int acceptCloseOnExecDescriptor(int listening, boost::system::error_code& error)
{
    int descriptor = -1;
    do
        descriptor = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    while (descriptor < 0 && errno == EINTR);
    error = descriptor < 0 ? boost::system::error_code(errno, boost::system::system_category())
                           : boost::system::error_code();
    return descriptor;
}

// With too many open files, for example, the answer is false: the connection stays queued and
// would wake the listener again.
bool acceptMayGoOn(const boost::system::error_code& error)
{
    return !error || error == boost::asio::error::would_block || error == boost::asio::error::try_again
        || error == boost::asio::error::connection_aborted;
}

} // namespace kit::net
