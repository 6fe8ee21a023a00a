#include "tests/support/net/TestServerBase.h"

#include <algorithm>
#include <sys/socket.h>

namespace test {

TestServerBase::TestServerBase(const TestCa* ca)
{
    if (ca) {
        tls.emplace(boost::asio::ssl::context::tls_server);
        ca->useServerCertificate(tls->native_handle());
    }
    const boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::make_address("127.0.0.1"), 0);
    acceptor.open(endpoint.protocol());
    acceptor.bind(endpoint);
    acceptor.listen();
    boundPort = acceptor.local_endpoint().port();
}

TestServerBase::~TestServerBase() = default;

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
        std::lock_guard lock(mutex);
        if (stopping)
            return;
        if (error)
            continue;
        descriptors.push_back(socket.native_handle());
        connections.emplace_back([this, socket = std::move(socket)]() mutable {
            const int descriptor = socket.native_handle();
            serve(socket, tls ? &*tls : nullptr);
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
    connections.clear(); // joins
}

} // namespace test
