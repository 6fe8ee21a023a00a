/*
 * Accepts loopback connections on one thread and hands each to a thread of its own, which runs the
 * function given to start. The list of open descriptors, under the mutex, lets stop wake threads
 * blocked in reads or writes by shutting their sockets down. A derived class calls stop in its own
 * destructor, while the members its function uses still exist.
 */
#include "tests/support/net/TestServerBase.h"

#include <algorithm>
#include <sys/socket.h>

namespace test {

TestServerBase::TestServerBase(const TestCa* ca, std::uint16_t port)
{
    if (ca) {
        tls.emplace(boost::asio::ssl::context::tls_server);
        ca->useServerCertificate(tls->native_handle());
    }
    const auto loopback = boost::asio::ip::make_address("127.0.0.1");
    acceptor.open(boost::asio::ip::tcp::v4());
    acceptor.set_option(boost::asio::ip::tcp::acceptor::reuse_address(true));
    boost::system::error_code busy;
    acceptor.bind({ loopback, port }, busy);
    if (busy)
        acceptor.bind({ loopback, 0 });
    acceptor.listen();
    // Read back from the socket, since the port may have been chosen by the system.
    boundPort = acceptor.local_endpoint().port();
}

TestServerBase::~TestServerBase() = default;

std::size_t TestServerBase::openConnections() const
{
    std::lock_guard lock(mutex);
    return descriptors.size();
}

void TestServerBase::start(Connection serveConnection)
{
    serve = std::move(serveConnection);
    acceptor_thread = std::jthread([this] { acceptLoop(); });
}

void TestServerBase::acceptLoop()
{
    for (;;) {
        boost::asio::ip::tcp::socket socket(context);
        boost::system::error_code error;
        acceptor.accept(socket, error);
        // Taken before looking at stopping, so a connection accepted during stop is either listed
        // in time to be shut down or dropped here.
        std::lock_guard lock(mutex);
        if (stopping)
            return;
        if (error)
            continue;
        // A reply leaves as a head and a body, two writes: under Nagle the body would wait for the
        // peer's delayed acknowledgement of the head, a pause on every exchange of a kept connection.
        boost::system::error_code ignored;
        socket.set_option(boost::asio::ip::tcp::no_delay(true), ignored);
        descriptors.push_back(socket.native_handle());
        // The descriptor leaves the acceptor's io_context and is wrapped again on the thread's own
        // one.
        connections.emplace_back([this, descriptor = socket.release()] {
            boost::asio::io_context own;
            boost::asio::ip::tcp::socket socket(own, boost::asio::ip::tcp::v4(), descriptor);
            serve(socket, tls ? &*tls : nullptr);
            // Unlisted before it is closed, under the lock: once closed, the number could be
            // reused by another socket, which stop would then shut down.
            std::lock_guard lock(mutex);
            std::erase(descriptors, descriptor);
            boost::system::error_code ignored;
            socket.close(ignored);
        });
    }
}

void TestServerBase::stop()
{
    {
        std::lock_guard lock(mutex);
        if (stopping)
            return;
        stopping = true;
        for (const int descriptor : descriptors)
            ::shutdown(descriptor, SHUT_RDWR);
        ::shutdown(acceptor.native_handle(), SHUT_RDWR);
    }
    if (acceptor_thread.joinable())
        acceptor_thread.join();
    // Done without the lock, which each ending connection thread needs to unlist its descriptor.
    // The acceptor thread is already joined, so no thread is added meanwhile.
    connections.clear(); // joins
}

} // namespace test
