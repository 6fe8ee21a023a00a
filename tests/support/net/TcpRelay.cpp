/*
 * Carries each accepted client over a second connection to the server. The connection's own thread
 * copies what the client sends, an extra thread copies the answers back, and whichever ends first
 * shuts down the other's socket to wake its blocked read.
 */
#include "tests/support/net/TcpRelay.h"

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <thread>

namespace test {

namespace {

    using boost::asio::ip::tcp;

    void shutDown(tcp::socket& socket)
    {
        boost::system::error_code ignored;
        socket.shutdown(tcp::socket::shutdown_both, ignored);
    }

} // namespace

TcpRelay::TcpRelay(std::uint16_t serverPort)
    : TestServerBase(nullptr)
    , serverPort(serverPort)
{
    start([this](tcp::socket& client, boost::asio::ssl::context*) { relay(client); });
}

TcpRelay::~TcpRelay()
{
    // Joins the connection threads while the members they read, silent and serverPort, still
    // exist.
    stop();
}

void TcpRelay::relay(tcp::socket& client)
{
    boost::asio::io_context context;
    tcp::socket server(context);
    boost::system::error_code error;
    server.connect({ boost::asio::ip::make_address("127.0.0.1"), serverPort }, error);
    if (error)
        return;
    // The server's side ends the client's, and the client's (or the relay stopping) the server's.
    std::jthread answers([&] {
        std::array<char, 16 * 1024> buffer;
        boost::system::error_code failed;
        for (;;) {
            const auto count = server.read_some(boost::asio::buffer(buffer), failed);
            if (failed || !boost::asio::write(client, boost::asio::buffer(buffer.data(), count), failed))
                break;
        }
        shutDown(client);
    });
    std::array<char, 16 * 1024> buffer;
    for (;;) {
        const auto count = client.read_some(boost::asio::buffer(buffer), error);
        if (error)
            break;
        // Silence still reads and discards, and the flag is checked for each chunk, so a change
        // reaches open connections too.
        if (!silent && !boost::asio::write(server, boost::asio::buffer(buffer.data(), count), error))
            break;
    }
    // Wakes the answers thread, which the jthread joins on return.
    shutDown(server);
}

} // namespace test
