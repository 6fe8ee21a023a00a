#include "kit/foundation/RunLoop.h"
#include "kit/net/WebSocket.h"
#include "tests/support/net/WebSocketTestServer.h"

#include <gtest/gtest.h>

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
        return kit::RunLoop::main().runUntil([&] { return log.size() >= count; }, 20);
    }

    std::vector<std::string> log;
};

} // namespace

TEST(WebSocket, TextBothWaysPingAndCloseOverPlainAndTls)
{
    test::TestCa ca;
    struct Case {
        const char* name;
        bool tls;
    };
    for (const auto& c : { Case { "ws", false }, Case { "wss", true } }) {
        SCOPED_TRACE(c.name);
        test::WebSocketTestServer server(c.tls ? &ca : nullptr);
        auto events = std::make_shared<Events>();
        auto socket = WebSocket::create(server.url("/events?access_token=t0k"), { { "X-Client", "quillon" } }, events,
            kit::net::TlsTrust { ca.caFile() });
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
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !server.record().closes.empty(); }, 10));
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
