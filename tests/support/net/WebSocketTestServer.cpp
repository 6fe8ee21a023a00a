/*
 * Reads the upgrade request of each connection as plain HTTP, records it, then either refuses it
 * or turns the same stream into a WebSocket and echoes messages until the connection ends. The
 * serving code is one template for plain and TLS streams. Connection threads write the record and
 * tests copy it out, both under the mutex.
 */
#include "tests/support/net/WebSocketTestServer.h"

#include "kit/foundation/RunLoop.h"

#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>

namespace test {

namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;

WebSocketTestServer::WebSocketTestServer(const TestCa* ca, bool refuse)
    : TestServerBase(ca)
    , refuse(refuse)
{
    // The TLS stream only refers to the socket, which the base owns and closes once this function
    // returns. A failed handshake ends the connection without a record.
    start([this](boost::asio::ip::tcp::socket& socket, boost::asio::ssl::context* tls) {
        if (!tls)
            return serve(socket);
        boost::asio::ssl::stream<boost::asio::ip::tcp::socket&> stream(socket, *tls);
        boost::system::error_code error;
        stream.handshake(boost::asio::ssl::stream_base::server, error);
        if (!error)
            serve(stream);
    });
}

WebSocketTestServer::~WebSocketTestServer()
{
    stop();
}

std::string WebSocketTestServer::url(const std::string& pathAndQuery) const
{
    return std::string(usesTls() ? "wss" : "ws") + "://localhost:" + std::to_string(port()) + pathAndQuery;
}

WebSocketTestServer::Record WebSocketTestServer::record() const
{
    // A copy, so a test can look at it while connections go on recording.
    std::lock_guard lock(mutex);
    return recorded;
}

template <typename Stream> void WebSocketTestServer::serve(Stream& stream)
{
    boost::beast::flat_buffer buffer;
    http::request<http::string_body> request;
    boost::system::error_code error;
    http::read(stream, buffer, request, error);
    if (error)
        return;
    {
        // Recorded before the answer is sent and before the refusal is decided, so refused
        // handshakes show up too.
        std::lock_guard lock(mutex);
        recorded.targets.emplace_back(request.target());
        Headers headers;
        for (const auto& field : request)
            headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        recorded.handshakeHeaders.push_back(std::move(headers));
    }
    if (refuse) {
        http::response<http::string_body> refusal(http::status::forbidden, request.version());
        refusal.body() = "no";
        // Sets Content-Length from the body, so the client knows where the refusal ends.
        refusal.prepare_payload();
        http::write(stream, refusal, error);
        return;
    }
    websocket::stream<Stream&> ws(stream);
    // The request was already consumed from the stream, so it is passed in rather than read again.
    ws.accept(request, error);
    while (!error) {
        // Each read appends to the buffer; without this an echo would repeat the earlier messages.
        buffer.clear();
        ws.read(buffer, error);
        // Reported when the peer's close frame has arrived, with its code and reason in
        // ws.reason(). A connection cut without one falls to the plain error below and leaves no
        // close record.
        if (error == websocket::error::closed) {
            std::lock_guard lock(mutex);
            recorded.closes.emplace_back(
                ws.reason().code, std::string(ws.reason().reason.data(), ws.reason().reason.size()));
            kit::RunLoop::main().wakeUp(); // a test may wait on the main loop for this record
            return;
        }
        if (error)
            return;
        const auto text = boost::beast::buffers_to_string(buffer.data());
        {
            // Recorded before the echo, so a client that has the echo finds its text in the
            // record. The block frees the lock before the write, which may wait on the peer.
            std::lock_guard lock(mutex);
            recorded.texts.push_back(text);
        }
        ws.text(true);
        ws.write(boost::asio::buffer(text), error);
    }
}

} // namespace test
