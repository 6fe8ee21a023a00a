/*
 * Serves scripted HTTP replies over plain TCP or TLS, and can turn a connection into a WebSocket.
 * Each connection loops through reading a request, recording it, and either replying through the
 * handler or passing it to the upgrade option. An accepted upgrade gives the connection to a
 * BeastChannel until the socket ends. The test may use that channel from other threads: its
 * requests are posted to the connection's io_context, where reads and writes take place. The same
 * code serves both transports because it is templated on the stream.
 */
#include "tests/support/net/HttpTestServer.h"

#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <deque>
#include <fstream>
#include <limits>
#include <strings.h>
#include <thread>

namespace test {

namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;

namespace {

    // A WebSocket on the connection's own io_context, run by the connection's thread: reads go on
    // while texts from other threads are posted to it and written one after another.
    template <typename Stream>
    class BeastChannel final : public WebSocketChannel, public std::enable_shared_from_this<BeastChannel<Stream>> {
    public:
        BeastChannel(Stream& stream, boost::asio::io_context& context)
            : socket(stream)
            , context(context)
        {
        }

        // Accepts the upgrade and serves the socket until it ends.
        void run(const http::request<http::string_body>& request)
        {
            boost::system::error_code error;
            // Set before the accept so that the first ping is noticed too. Beast answers pings
            // itself; this only reports them.
            socket.control_callback([this](websocket::frame_type kind, boost::beast::string_view) {
                if (kind == websocket::frame_type::ping && onPing)
                    onPing();
            });
            socket.accept(request, error);
            if (!error) {
                // The first read must be queued before run(), which returns as soon as the context
                // has no work left.
                read();
                context.run();
            }
            {
                std::lock_guard lock(mutex);
                ended = true;
            }
            // Called after the lock is released, so a handler that calls send() or close() doesn't
            // deadlock on the mutex. It also runs when the accept failed.
            if (onEnd)
                onEnd();
        }

        void send(std::string text) override { ask(Outgoing { false, std::move(text), 0 }); }

        void close(int code, std::string reason) override { ask(Outgoing { true, std::move(reason), code }); }

        void drop() override
        {
            std::lock_guard lock(mutex);
            if (ended)
                return;
            // The posted work owns a reference to the channel, so it remains valid even if the
            // caller lets go of it at once.
            boost::asio::post(context, [self = this->shared_from_this()] {
                boost::system::error_code ignored;
                auto& lowest = boost::beast::get_lowest_layer(self->socket);
                // The TCP connection ends without a WebSocket close frame, so the peer sees it
                // break off. The pending read then fails, which lets run() finish.
                lowest.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
                lowest.close(ignored);
            });
        }

    private:
        struct Outgoing {
            bool isClose = false;
            std::string text; // or the close reason
            int code = 0;
        };

        void ask(Outgoing outgoing)
        {
            std::lock_guard lock(mutex);
            if (ended)
                return;
            boost::asio::post(context, [self = this->shared_from_this(), outgoing = std::move(outgoing)]() mutable {
                self->queue.push_back(std::move(outgoing));
                // If a write is in progress, its completion takes the next item. Starting another
                // here would overlap two writes on one stream, which Beast forbids.
                if (!self->writing)
                    self->writeNext();
            });
        }

        void read()
        {
            // A close from the peer also arrives as an error. Not reading again ends the chain and
            // leaves the context without this work.
            socket.async_read(buffer, [self = this->shared_from_this()](boost::system::error_code error, std::size_t) {
                if (error)
                    return;
                const auto text = boost::beast::buffers_to_string(self->buffer.data());
                self->buffer.clear();
                if (self->onText)
                    self->onText(text);
                self->read();
            });
        }

        void writeNext()
        {
            if (queue.empty()) {
                writing = false;
                return;
            }
            writing = true;
            Outgoing next = std::move(queue.front());
            queue.pop_front();
            // After an error `writing` stays true, so later items are queued but no further write
            // starts.
            auto done = [self = this->shared_from_this()](boost::system::error_code error, auto&&...) {
                if (!error)
                    self->writeNext();
            };
            if (next.isClose) {
                socket.async_close(
                    websocket::close_reason(static_cast<websocket::close_code>(next.code), next.text), done);
                return;
            }
            // The write refers to this memory until it completes, so the text lives in a member;
            // the local `next` is gone when this method returns.
            outgoingText = std::move(next.text);
            socket.text(true);
            socket.async_write(boost::asio::buffer(outgoingText), done);
        }

        websocket::stream<Stream&> socket;
        boost::asio::io_context& context;
        boost::beast::flat_buffer buffer;
        std::deque<Outgoing> queue; // touched on the connection's thread only
        std::string outgoingText;
        bool writing = false;
        std::mutex mutex; // guards ended, so nothing is posted to a context that is gone
        bool ended = false;
    };

    template <typename Stream> boost::asio::io_context& contextOf(Stream& stream)
    {
        // The executor exposes only the base execution_context. The cast relies on the socket
        // having been created on an io_context.
        return static_cast<boost::asio::io_context&>(boost::beast::get_lowest_layer(stream).get_executor().context());
    }

} // namespace

// Names match without regard to case, and the first match wins. Lengths are compared first because
// a string_view needn't end in a null byte.
std::optional<std::string> HttpTestServer::Request::header(std::string_view name) const
{
    for (const auto& [key, value] : headers)
        if (key.size() == name.size() && ::strncasecmp(key.data(), name.data(), name.size()) == 0)
            return value;
    return std::nullopt;
}

HttpTestServer::HttpTestServer(Handler handler, const TestCa* ca)
    : HttpTestServer(std::move(handler), ca, Options {})
{
}

HttpTestServer::HttpTestServer(Handler handler, const TestCa* ca, Options options)
    : TestServerBase(ca, options.port)
    , handler(std::move(handler))
    , options(std::move(options))
{
    // Started last, since the callback reads the handler and options set above.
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
    // Stopped here rather than left to the base class: the connection callback uses this class's
    // members, which are destroyed before the base destructor runs.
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
    // Kept across requests, because a read may already have taken in bytes of the next one.
    boost::beast::flat_buffer buffer;
    for (;;) {
        http::request_parser<http::string_body> parser;
        // Beast's default body limit would reject large uploads.
        parser.body_limit(std::numeric_limits<std::uint64_t>::max());
        boost::system::error_code error;
        http::read(stream, buffer, parser, error);
        if (error)
            return;
        const auto& message = parser.get();
        Request request { std::string(message.method_string()), std::string(message.target()), {}, message.body() };
        for (const auto& field : message)
            request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        // Recorded before the handler or upgrade runs, so a test that has seen the reply also
        // finds the request in requests().
        if (options.recordRequests) {
            std::lock_guard lock(requestsMutex);
            received.push_back(request);
        }
        if (options.upgrade && websocket::is_upgrade(message)) {
            auto channel = std::make_shared<BeastChannel<Stream>>(stream, contextOf(stream));
            const auto refusal = options.upgrade(request, channel);
            // A refused upgrade gets an ordinary reply and then ends the connection, even if the
            // client asked to keep it alive.
            if (refusal) {
                writeReply(stream, *refusal);
                return;
            }
            channel->run(message);
            return;
        }
        if (!writeReply(stream, handler(request)) || !message.keep_alive())
            return;
    }
}

// False when the connection must end after the reply.
template <typename Stream> bool HttpTestServer::writeReply(Stream& stream, const Reply& reply)
{
    boost::system::error_code error;
    std::ifstream file;
    std::size_t length = reply.body.size();
    if (reply.file) {
        file.open(*reply.file, std::ios::binary);
        length = std::filesystem::file_size(*reply.file);
    }
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " "
        + std::string(http::obsolete_reason(http::int_to_status(static_cast<unsigned>(reply.status)))) + "\r\n";
    for (const auto& [name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    // Without a length, the client can recognise the end of the body only by the connection
    // closing.
    if (reply.announceLength)
        head += "Content-Length: " + std::to_string(length) + "\r\n";
    else
        head += "Connection: close\r\n";
    head += "\r\n";
    // The announced length stays whole when the body is cut: with 100 bytes and cutAfter 30, the
    // head says 100 but 30 are sent.
    const std::size_t toSend = std::min(length, reply.cutAfter.value_or(length));
    // With nothing to send the loop below never runs, so the hook is called here, ahead of the
    // head.
    if (toSend == 0 && reply.beforeLastBytes)
        reply.beforeLastBytes();
    boost::asio::write(stream, boost::asio::buffer(head), error);
    // With a 10-byte body and pieceBytes 4, the pieces are 4, 4 and 2. The hook beforeLastBytes
    // runs ahead of the 2, and a pause follows each of the first two.
    const std::size_t piece = reply.pieceBytes > 0 ? reply.pieceBytes : std::size_t(1) << 20;
    std::vector<char> chunk(piece);
    bool held = false;
    for (std::size_t sent = 0; sent < toSend && !error;) {
        const std::size_t count = std::min(piece, toSend - sent);
        if (sent + count == toSend && reply.beforeLastBytes)
            reply.beforeLastBytes();
        if (reply.file) {
            file.read(chunk.data(), static_cast<std::streamsize>(count));
            // A file that gives fewer bytes than its measured size can't fulfil the announced
            // length, so the connection ends.
            if (static_cast<std::size_t>(file.gcount()) != count)
                return false;
            boost::asio::write(stream, boost::asio::buffer(chunk.data(), count), error);
        } else {
            boost::asio::write(stream, boost::asio::buffer(reply.body.data() + sent, count), error);
        }
        sent += count;
        // Holds once, and only while more is due, so a body that fits in one piece never triggers
        // it.
        if (reply.holdAfterFirstPiece && !held && sent < toSend) {
            held = true;
            reply.holdAfterFirstPiece();
        }
        if (reply.pieceBytes > 0 && sent < toSend)
            std::this_thread::sleep_for(reply.piecePause); // the slow peer being played
    }
    // Reuse needs a complete body of announced length; otherwise the client couldn't tell where
    // the next reply begins.
    return !error && reply.announceLength && !reply.cutAfter;
}

} // namespace test
