#include "kit/foundation/RunLoop.h"
#include "kit/net/WebSocket.h"
#include "tests/support/Patience.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/net/WebSocketTestServer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using kit::net::WebSocket;

struct Events final : kit::net::WebSocketDelegate {
    void webSocketDidOpen(WebSocket&) override { log.push_back("opened"); }
    void webSocketDidReceiveText(WebSocket&, const std::string& text) override { log.push_back("text " + text); }
    void webSocketDidReceivePong(WebSocket&) override { log.push_back("pong"); }
    void webSocketDidFail(WebSocket&, const kit::Error&) override { log.push_back("failed"); }
    void webSocketDidClose(WebSocket&, int code, const std::string& reason, bool clean) override
    {
        log.push_back("closed " + std::to_string(code) + " [" + reason + "]" + (clean ? " clean" : " unclean"));
    }

    bool waitForCount(std::size_t count)
    {
        return kit::RunLoop::main().runUntil([&] { return log.size() >= count; }, test::kPatience);
    }

    std::vector<std::string> log;
};

// A loopback port whose connections the kernel accepts and nobody answers: a client stays in its
// handshake (TLS or upgrade) for as long as the test likes.
class SilentListener {
public:
    SilentListener()
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0
            || ::listen(listener, 4) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "no loopback listener";
        port = ntohs(address.sin_port);
    }
    ~SilentListener()
    {
        if (peer >= 0)
            ::close(peer);
        ::close(listener);
    }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    // Whether a client connected and sent the first bytes of its handshake.
    bool clientIsInHandshake()
    {
        if (peer < 0) {
            pollfd waiting { listener, POLLIN, 0 };
            if (::poll(&waiting, 1, 0) != 1)
                return false;
            peer = ::accept(listener, nullptr, nullptr);
        }
        pollfd reading { peer, POLLIN, 0 };
        return peer >= 0 && ::poll(&reading, 1, 0) == 1;
    }

    int port = 0;

private:
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int peer = -1;
};

// Runs the loop until `rounds` rounds of socket handlers have passed: ample for cancelled Beast
// operations to run their handlers to the end.
void runSocketRounds(int rounds)
{
    auto& context = kit::RunLoop::main().ioContext();
    int passed = 0;
    std::function<void()> hop = [&] {
        if (++passed < rounds)
            boost::asio::post(context, hop);
    };
    boost::asio::post(context, hop);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return passed >= rounds; }, test::kPatience));
}

} // namespace

TEST(WebSocket, ConnectionGivenUpDuringItsHandshakeEndsSilentlyAfterItsCancelledSteps)
{
    struct Case {
        const char* name;
        const char* scheme;
        bool dropInsteadOfClose;
    };
    const Case cases[] = {
        { "plain, closed", "ws", false },
        { "plain, dropped", "ws", true },
        { "tls, closed", "wss", false },
        { "tls, dropped", "wss", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SilentListener listener;
        auto events = std::make_shared<Events>();
        auto socket = WebSocket::create(
            std::string(c.scheme) + "://127.0.0.1:" + std::to_string(listener.port) + "/events", {}, events);
        socket->open();
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return listener.clientIsInHandshake(); }, test::kPatience));
        // Given up from work of the loop that waits in a nested run (as a modal wait does): posted
        // work runs there, the cancelled socket steps only once the outer run is back.
        bool givenUp = false;
        kit::RunLoop::main().post([&] {
            if (c.dropInsteadOfClose)
                socket.reset();
            else
                socket->close(1000, "bye");
            bool nestedRunServed = false;
            kit::RunLoop::main().post([&] { nestedRunServed = true; });
            EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return nestedRunServed; }, test::kPatience));
            givenUp = true;
        });
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return givenUp; }, test::kPatience));
        runSocketRounds(20);
        EXPECT_TRUE(events->log.empty()) << events->log.front();
        if (socket) {
            EXPECT_FALSE(socket->isOpen());
        }
    }
}

TEST(WebSocket, TextBothWaysPingAndCloseOverPlainAndTls)
{
    test::TestCa ca;
    struct Case {
        const char* name;
        bool tls;
        bool systemAuthority; // the test's authority is among the system's, as the environment names them
    };
    for (const auto& c :
        { Case { "ws", false, false }, Case { "wss", true, false }, Case { "wss, system", true, true } }) {
        SCOPED_TRACE(c.name);
        const test::ScopedEnvironment systemFile("SSL_CERT_FILE", c.systemAuthority ? ca.caFile().c_str() : nullptr);
        test::WebSocketTestServer server(c.tls ? &ca : nullptr);
        auto events = std::make_shared<Events>();
        auto socket = WebSocket::create(server.url("/events?access_token=t0k"), { { "X-Client", "quillon" } }, events,
            c.systemAuthority ? kit::net::TlsTrust {} : kit::net::TlsTrust { ca.caFile() });
        socket->open();
        ASSERT_TRUE(events->waitForCount(1));
        EXPECT_TRUE(socket->isOpen());
        socket->sendText(R"({"action": "register", "requestId": 1, "mountId": "m1", "path": "/"})");
        socket->sendPing();
        ASSERT_TRUE(events->waitForCount(3));
        socket->close(1000, "bye");
        EXPECT_FALSE(socket->isOpen());
        ASSERT_TRUE(events->waitForCount(4));
        // The server answers the close frame with the code alone, and the client reports the peer's frame.
        std::vector<std::string> expected { "opened",
            R"(text {"action": "register", "requestId": 1, "mountId": "m1", "path": "/"})", "pong",
            "closed 1000 [] clean" };
        // The pong may overtake the echo: both are answers to what was sent.
        if (events->log[1] == "pong")
            std::swap(expected[1], expected[2]);
        EXPECT_EQ(events->log, expected);
        // The server notes the close frame after it answered it, so the client may hear first.
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !server.record().closes.empty(); }, test::kPatience));
        const auto record = server.record();
        EXPECT_EQ(record.targets, std::vector<std::string> { "/events?access_token=t0k" });
        ASSERT_EQ(record.closes.size(), 1u);
        EXPECT_EQ(record.closes[0], std::make_pair(1000, std::string("bye")));
        const auto& headers = record.handshakeHeaders.at(0);
        EXPECT_NE(
            std::find(headers.begin(), headers.end(), std::make_pair(std::string("X-Client"), std::string("quillon"))),
            headers.end());
    }
}

TEST(WebSocket, RefusedOrUntrustedConnectionsFail)
{
    test::TestCa ca;
    test::TestCa otherCa;
    struct Case {
        const char* name;
        bool tls;
        bool refuse;
        std::filesystem::path trusted;
    };
    const Case cases[] = {
        { "upgrade refused", false, true, {} },
        { "certificate of an untrusted authority", true, false, otherCa.caFile() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::WebSocketTestServer server(c.tls ? &ca : nullptr, c.refuse);
        auto events = std::make_shared<Events>();
        auto socket = WebSocket::create(server.url("/events"), {}, events, kit::net::TlsTrust { c.trusted });
        socket->open();
        ASSERT_TRUE(events->waitForCount(1));
        EXPECT_EQ(events->log, std::vector<std::string> { "failed" });
        EXPECT_FALSE(socket->isOpen());
    }
}
