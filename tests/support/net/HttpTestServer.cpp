#include "tests/support/net/HttpTestServer.h"

#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include <fstream>
#include <limits>
#include <strings.h>

namespace test {

namespace http = boost::beast::http;

std::optional<std::string> HttpTestServer::Request::header(std::string_view name) const
{
    for (const auto& [key, value] : headers)
        if (key.size() == name.size() && ::strncasecmp(key.data(), name.data(), name.size()) == 0)
            return value;
    return std::nullopt;
}

HttpTestServer::HttpTestServer(Handler handler, const TestCa* ca)
    : TestServerBase(ca)
    , handler(std::move(handler))
{
    start([this](boost::asio::ip::tcp::socket& socket, boost::asio::ssl::context* tls) {
        if (!tls)
            return serveRequests(socket);
        boost::asio::ssl::stream<boost::asio::ip::tcp::socket&> stream(socket, *tls);
        boost::system::error_code error;
        stream.handshake(boost::asio::ssl::stream_base::server, error);
        if (!error)
            serveRequests(stream);
    });
}

HttpTestServer::~HttpTestServer()
{
    stop();
}

std::string HttpTestServer::url(const std::string& pathAndQuery) const
{
    return std::string(usesTls() ? "https" : "http") + "://127.0.0.1:" + std::to_string(port()) + pathAndQuery;
}

std::vector<HttpTestServer::Request> HttpTestServer::requests() const
{
    std::lock_guard lock(requestsMutex);
    return received;
}

template <typename Stream> void HttpTestServer::serveRequests(Stream& stream)
{
    boost::beast::flat_buffer buffer;
    for (;;) {
        http::request_parser<http::string_body> parser;
        parser.body_limit(std::numeric_limits<std::uint64_t>::max());
        boost::system::error_code error;
        http::read(stream, buffer, parser, error);
        if (error)
            return;
        const auto& message = parser.get();
        Request request { std::string(message.method_string()), std::string(message.target()), {}, message.body() };
        for (const auto& field : message)
            request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        {
            std::lock_guard lock(requestsMutex);
            received.push_back(request);
        }
        const Reply reply = handler(request);

        std::string body = reply.body;
        std::ifstream file;
        std::size_t length = body.size();
        if (reply.file) {
            file.open(*reply.file, std::ios::binary);
            length = std::filesystem::file_size(*reply.file);
        }
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " "
            + std::string(http::obsolete_reason(http::int_to_status(static_cast<unsigned>(reply.status)))) + "\r\n";
        for (const auto& [name, value] : reply.headers)
            head += name + ": " + value + "\r\n";
        if (reply.announceLength)
            head += "Content-Length: " + std::to_string(length) + "\r\n";
        else
            head += "Connection: close\r\n";
        head += "\r\n";
        boost::asio::write(stream, boost::asio::buffer(head), error);
        const std::size_t toSend = std::min(length, reply.cutAfter.value_or(length));
        if (reply.file) {
            std::vector<char> chunk(1 << 20);
            for (std::size_t sent = 0; sent < toSend && !error;) {
                file.read(chunk.data(), static_cast<std::streamsize>(std::min(chunk.size(), toSend - sent)));
                const auto count = static_cast<std::size_t>(file.gcount());
                if (count == 0)
                    break;
                boost::asio::write(stream, boost::asio::buffer(chunk.data(), count), error);
                sent += count;
            }
        } else {
            boost::asio::write(stream, boost::asio::buffer(body.data(), toSend), error);
        }
        if (error || !reply.announceLength || reply.cutAfter || !message.keep_alive())
            return;
    }
}

} // namespace test
