#pragma once

#include "tests/support/net/TestCa.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace test {

// A loopback TCP server that serves each connection on a thread of its own with blocking I/O,
// plain or over TLS with a TestCa's server certificate. Each connection's socket runs on an
// io_context of its own, which its thread may run for asynchronous work (a WebSocket that is
// written to from other threads). Stopping (the destructor) shuts every
// connection down and joins the threads.
class TestServerBase {
public:
    using Connection = std::function<void(boost::asio::ip::tcp::socket&, boost::asio::ssl::context*)>;

    TestServerBase(const TestServerBase&) = delete;
    TestServerBase& operator=(const TestServerBase&) = delete;

    std::uint16_t port() const { return boundPort; }
    bool usesTls() const { return tls.has_value(); }
    // The connections taken and not yet ended by either side.
    std::size_t openConnections() const;

protected:
    // `port` 0 takes a free port; another port is tried first and a free one taken when it is busy.
    explicit TestServerBase(const TestCa* ca, std::uint16_t port = 0);
    virtual ~TestServerBase();

    // Starts accepting; `serve` runs once per connection on its thread.
    void start(Connection serve);
    void stop();

private:
    void acceptLoop();

    boost::asio::io_context context;
    boost::asio::ip::tcp::acceptor acceptor { context };
    std::optional<boost::asio::ssl::context> tls;
    std::uint16_t boundPort = 0;
    Connection serve;

    mutable std::mutex mutex; // guards descriptors and stopping
    std::vector<int> descriptors; // of open connections, to shut them down on stop
    bool stopping = false;
    std::vector<std::jthread> connections;
    std::jthread acceptor_thread;
};

} // namespace test
