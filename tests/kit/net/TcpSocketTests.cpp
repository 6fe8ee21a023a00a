/*
 * Exercises TCP sockets over loopback connections. A Link opens a listener, adopts the accepted
 * socket on the main loop and connects a client on the main loop or on a thread of its own.
 * Recorders note what each socket reports; a test asks for reads and writes, turns the main loop
 * until the recorder holds what it waits for, and then compares. Time-out tests install the manual
 * clock before they make the Link, and a client on another thread is released there before that
 * thread ends.
 */
#include "kit/foundation/Completion.h"
#include "kit/foundation/LoopThread.h"
#include "kit/foundation/RunLoop.h"
#include "kit/net/TcpListener.h"
#include "kit/net/TcpSocket.h"
#include "tests/kit/net/SocketRecorder.h"
#include "tests/support/InheritedSockets.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/Patience.h"
#include "tests/support/net/LoopbackQueues.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <numeric>
#include <thread>

namespace {

using kit::net::SocketLoop;
using kit::net::TcpSocket;

// The term i / 251 keeps the sequence from repeating every 256 bytes. With seed 0, byte 0 is 0 and
// byte 256 is 1, so data shifted by 256 places would still be noticed.
std::vector<std::uint8_t> pattern(std::size_t length, std::uint8_t seed = 0)
{
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
    return bytes;
}

// A client connected to a server socket on loopback; the server side lives on the main loop,
// the client on `clientLoop`.
struct Link {
    // Port 0 lets the system pick a free port, which the client then asks of the listener. When
    // the constructor returns without a failed expectation, both sockets exist and have reported
    // their connection.
    explicit Link(SocketLoop clientLoop = SocketLoop::main())
    {
        auto created = kit::net::TcpListener::create(
            SocketLoop::main(), "127.0.0.1", 0, [this](kit::net::AcceptedSocket accepted) {
                server = TcpSocket::adopt(SocketLoop::main(), std::move(accepted), serverEvents);
            });
        EXPECT_TRUE(created.has_value());
        listener = *created;
        // Creates and connects the client on its own loop. The listener is stored first because
        // this task reads its port, possibly on another thread.
        clientLoop.post([this, clientLoop] {
            client = TcpSocket::create(clientLoop, clientEvents);
            client->connect("127.0.0.1", listener->port());
        });
        // Both waits are needed, as either side may report first. They also turn the main loop,
        // which the accept callback needs in order to run.
        EXPECT_TRUE(serverEvents->waitFor([](auto& events) { return !events.connected.empty(); }));
        EXPECT_TRUE(clientEvents->waitFor([](auto& events) { return !events.connected.empty(); }));
    }

    std::shared_ptr<test::SocketRecorder> serverEvents = std::make_shared<test::SocketRecorder>();
    std::shared_ptr<test::SocketRecorder> clientEvents = std::make_shared<test::SocketRecorder>();
    std::shared_ptr<kit::net::TcpListener> listener;
    std::shared_ptr<TcpSocket> server;
    std::shared_ptr<TcpSocket> client;
};

// A socket is released on its own loop.
void releaseOn(kit::LoopThread& thread, std::shared_ptr<TcpSocket>& socket)
{
    kit::Completion released;
    // The task refers to the caller's pointer and to a local completion, so this function waits
    // for it instead of returning at once.
    thread.post([&] {
        socket.reset();
        released.signal();
    });
    ASSERT_TRUE(released.waitFor(10));
}

} // namespace

// What one side calls its peer must be what the other calls its local end, in both directions.
TEST(TcpSocket, ConnectReportsBothEndsOnBothSides)
{
    Link link;
    ASSERT_EQ(link.serverEvents->connected.size(), 1u);
    const auto& [serverPeer, serverLocal] = link.serverEvents->connected[0];
    const auto& [clientPeer, clientLocal] = link.clientEvents->connected[0];
    EXPECT_EQ(serverPeer, clientLocal);
    EXPECT_EQ(serverLocal, clientPeer);
    EXPECT_EQ(clientPeer, (kit::net::Endpoint { "127.0.0.1", link.listener->port() }));
}

// The snapshot is taken before the Link exists, so sockets the process held already are left out.
// A child that inherited one of these would keep the port or the connection open after the parent
// closed it.
TEST(TcpSocket, NoChildProcessInheritsTheListeningAcceptedOrConnectedSocket)
{
    const auto before = test::socketsHeld();
    Link link;
    const auto opened = test::socketsOpenedSince(before);
    EXPECT_EQ(opened.size(), 3u) << "the listener, the accepted and the connected socket";
    EXPECT_EQ(test::inheritedByAChild(opened), std::set<std::string>());
}

// In each case the reads add up to the writes, such as 1000 + 300,000 + 24 = 4 + 301,000 + 20. In
// the mixed case the 2-byte read takes the last byte of the first write and the first byte of the
// next one.
TEST(TcpSocket, ExactReadsGetTheirBytesWhateverTheWritesSplit)
{
    struct Case {
        const char* name;
        std::vector<std::size_t> writes;
        std::vector<std::size_t> reads;
        std::size_t given = 0; // each read goes into a buffer of this size, full of other bytes
    };
    const Case cases[] = {
        { "small reads across one write", { 100 }, { 4, 60, 36 } },
        { "one read across many writes", { 1, 2, 3, 4, 90 }, { 100 } },
        { "large read direct", { 1000, 300'000, 24 }, { 4, 301'000, 20 } },
        { "mixed", { 70'000, 5, 70'000 }, { 69'999, 2, 70'004 } },
        { "into larger buffers", { 1000, 300'000, 24 }, { 4, 301'000, 20 }, 400'000 },
        { "into smaller buffers", { 70'000, 5, 70'000 }, { 69'999, 2, 70'004 }, 3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Link link;
        const std::size_t total = std::accumulate(c.writes.begin(), c.writes.end(), std::size_t(0));
        const auto bytes = pattern(total);
        // Tags count up from 1 in the order the reads are queued, which the check by index below
        // relies on.
        long tag = 0;
        for (const auto length : c.reads)
            link.server->readExactly(length, TcpSocket::kNoTimeout, ++tag, std::vector<std::uint8_t>(c.given, 0xEE));
        std::size_t offset = 0;
        for (const auto length : c.writes) {
            link.client->write({ bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(offset + length) },
                0);
            offset += length;
        }
        ASSERT_TRUE(link.serverEvents->waitFor([&](auto& events) { return events.reads.size() == c.reads.size(); }));
        // Starts over to walk the same byte stream again, this time divided by the reads.
        offset = 0;
        for (std::size_t i = 0; i < c.reads.size(); ++i) {
            const auto& read = link.serverEvents->reads[i];
            EXPECT_EQ(read.tag, static_cast<long>(i + 1));
            // A buffer handed in with 400,000 or 3 bytes must come back at exactly the length
            // asked for. The fatal check also keeps the comparison below within the read's own
            // bytes.
            ASSERT_EQ(read.data.size(), c.reads[i]);
            EXPECT_TRUE(
                std::equal(read.data.begin(), read.data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset)));
            offset += c.reads[i];
        }
    }
}

// The bytes are written before the read is asked, and the read has to deliver them without being
// told a length. An orderly close is reported with no error on both sides, including the one that
// closed.
TEST(TcpSocket, ReadAvailableDeliversWhatArrivedAndPeerCloseEndsCleanly)
{
    Link link;
    link.client->write(pattern(10), 1);
    ASSERT_TRUE(link.clientEvents->waitFor([](auto& events) { return events.writeTags.size() == 1; }));
    link.server->readAvailable(TcpSocket::kNoTimeout, 7);
    ASSERT_TRUE(link.serverEvents->waitFor([](auto& events) { return events.reads.size() == 1; }));
    EXPECT_EQ(link.serverEvents->reads[0].data, pattern(10));
    link.client->disconnect();
    // This socket does not watch for a close, so a pending read is what lets it notice that the
    // peer has gone.
    link.server->readAvailable(TcpSocket::kNoTimeout, 8);
    ASSERT_TRUE(link.serverEvents->waitFor([](auto& events) { return !events.disconnects.empty(); }));
    EXPECT_EQ(link.serverEvents->disconnects[0], std::nullopt);
    ASSERT_TRUE(link.clientEvents->waitFor([](auto& events) { return !events.disconnects.empty(); }));
    EXPECT_EQ(link.clientEvents->disconnects[0], std::nullopt);
}

// The first part asks for no reads: the close must be reported even though ten bytes lie unread,
// and those bytes are not pushed to the delegate. The second part shows that bytes taken in by the
// watch are kept and handed to later reads in order.
TEST(TcpSocket, AWatchedSocketHearsItsPeerCloseWithNoReadAskedAndKeepsWhatCameForTheReads)
{
    {
        Link link;
        link.server->watchForClose(true);
        link.client->write(pattern(10), 1);
        ASSERT_TRUE(link.clientEvents->waitFor([](auto& events) { return events.writeTags.size() == 1; }));
        link.client->disconnect();
        ASSERT_TRUE(link.serverEvents->waitFor([](auto& events) { return !events.disconnects.empty(); }));
        EXPECT_EQ(link.serverEvents->disconnects[0], std::nullopt);
        EXPECT_TRUE(link.serverEvents->reads.empty());
    }
    {
        // Declared before the Link, so the clock is in place when the sockets are made and
        // outlives them.
        test::ManualClockScope time;
        Link link;
        link.server->watchForClose(true);
        const auto sent = pattern(10);
        link.client->write(sent, 1);
        ASSERT_TRUE(link.clientEvents->waitFor([](auto& events) { return events.writeTags.size() == 1; }));
        link.server->readExactly(4, TcpSocket::kNoTimeout, 1);
        link.server->readExactly(6, TcpSocket::kNoTimeout, 2);
        ASSERT_TRUE(link.serverEvents->waitFor([](auto& events) { return events.reads.size() == 2; }));
        EXPECT_EQ(link.serverEvents->reads[0].data, std::vector<std::uint8_t>(sent.begin(), sent.begin() + 4));
        EXPECT_EQ(link.serverEvents->reads[1].data, std::vector<std::uint8_t>(sent.begin() + 4, sent.end()));
        // Asked while the watch's own read waits for the peer, a read still times out.
        link.server->readExactly(4, 2.0, 3);
        time.clock().advance(2);
        ASSERT_TRUE(link.serverEvents->waitFor([](auto& events) { return !events.disconnects.empty(); }));
        ASSERT_TRUE(link.serverEvents->disconnects[0].has_value());
        EXPECT_EQ(link.serverEvents->disconnects[0]->code, ETIMEDOUT);
    }
}

// Hands a live connection from one socket object to another. With 10 bytes sent before and 20
// after, the new owner must see all 30 in order; with 0 before, the old owner's idle read must be
// called off without taking bytes from the new one.
TEST(TcpSocket, AHandedOverSocketIsServedOnByItsNewOwnerFromWhereTheOldOneLeftOff)
{
    const auto sent = pattern(30);
    // How much the peer sends before the hand-over, every byte of it read ahead by the old owner
    // first; none leaves the old owner's read ahead waiting for the peer, and cancelled.
    for (const std::size_t before : { std::size_t { 10 }, std::size_t { 0 } }) {
        SCOPED_TRACE(before);
        Link link;
        link.server->watchForClose(true);
        if (before > 0) {
            link.client->write(std::vector<std::uint8_t>(sent.begin(), sent.begin() + before), 1);
            ASSERT_TRUE(link.clientEvents->waitFor([](auto& events) { return events.writeTags.size() == 1; }));
        }
        // Waits until the old owner has really read the first bytes. Otherwise they could still be
        // queued in the system, and passing on what was read ahead would not be tested.
        ASSERT_TRUE(kit::RunLoop::main().runUntil(
            [&] { return test::readByPeer(link.client->local()->port, link.server->local()->port); }, test::kPatience));
        // The hand-over completes through a callback, so the result starts empty and the loop
        // turns until it is filled.
        std::optional<kit::net::AcceptedSocket> handed;
        link.server->handOver([&](kit::net::AcceptedSocket accepted) { handed.emplace(std::move(accepted)); });
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return handed.has_value(); }, test::kPatience));
        EXPECT_EQ(handed->peer(), link.clientEvents->connected[0].second);
        link.client->write(
            std::vector<std::uint8_t>(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end()), 2);

        const auto nextEvents = std::make_shared<test::SocketRecorder>();
        const auto next = TcpSocket::adopt(SocketLoop::main(), std::move(*handed), nextEvents);
        // Asks for the whole in a single read, which must join the bytes read ahead with those
        // sent after the hand-over.
        next->readExactly(sent.size(), TcpSocket::kNoTimeout, 1);
        ASSERT_TRUE(nextEvents->waitFor([](auto& events) { return !events.reads.empty(); }));
        EXPECT_EQ(nextEvents->reads[0].data, sent) << "what the old owner read ahead comes first";
        next->readAvailable(TcpSocket::kNoTimeout, 2);
        link.client->disconnect();
        ASSERT_TRUE(nextEvents->waitFor([](auto& events) { return !events.disconnects.empty(); }));
        EXPECT_EQ(nextEvents->disconnects[0], std::nullopt);
        EXPECT_TRUE(link.serverEvents->disconnects.empty()) << "the old owner hears nothing of the link";
    }
}

// Each tag is also the length of its write, so short and long writes are mixed and the order of
// the reports cannot follow from size.
TEST(TcpSocket, WritesReportTheirTagsInOrder)
{
    Link link;
    const std::vector<long> tags { 1000, 1001, 11, 1002, 60000 };
    std::size_t total = 0;
    for (const long tag : tags) {
        link.client->write(pattern(static_cast<std::size_t>(tag)), tag);
        total += static_cast<std::size_t>(tag);
    }
    // Takes in the full 63,014 bytes, so the writes are not held up by a peer that does not read.
    link.server->readExactly(total, TcpSocket::kNoTimeout, 1);
    ASSERT_TRUE(link.clientEvents->waitFor([&](auto& events) { return events.writeTags.size() == tags.size(); }));
    EXPECT_EQ(link.clientEvents->writeTags, tags);
    ASSERT_TRUE(link.serverEvents->waitFor([](auto& events) { return events.reads.size() == 1; }));
}

// The first question comes at 2 s; since 2 is at most 10, 15 more seconds are granted and the
// limit moves to 17 s. At 17 s the extension is refused and the socket ends with ETIMEDOUT. In the
// second case only 12 s have passed when the data comes, and in the third 1.5 s, before anything
// is asked.
TEST(TcpSocket, ReadTimeoutAsksForExtensionsUntilRefused)
{
    // The first read must arrive within 2 s, extended by 15 s while at most 10 s have passed.
    struct Case {
        const char* name;
        std::vector<double> advances; // the clock moves by each in turn
        bool dataAfterwards;
        std::vector<double> askedAt; // elapsed seconds of each question
        bool timedOut;
    };
    const Case cases[] = {
        { "silent peer times out at 17 s", { 2, 15 }, false, { 2, 17 }, true },
        { "data within the extension", { 2, 10 }, true, { 2 }, false },
        { "data before the first time-out", { 1.5 }, true, {}, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ManualClockScope time;
        Link link;
        link.serverEvents->extension = [](const auto& question) { return question.elapsed <= 10.0 ? 15.0 : 0.0; };
        link.server->readExactly(4, 2.0, 50000);
        for (const double seconds : c.advances)
            time.clock().advance(seconds);
        if (c.dataAfterwards)
            link.client->write(pattern(4), 0);
        ASSERT_TRUE(link.serverEvents->waitFor(
            [&](auto& events) { return !events.reads.empty() || !events.disconnects.empty(); }));
        // Elapsed time counts from the start of the read, not from the last extension, so the
        // second question says 17 and not 15.
        std::vector<double> askedAt;
        for (const auto& question : link.serverEvents->questions) {
            EXPECT_EQ(question.tag, 50000);
            EXPECT_EQ(question.bytesDone, 0u);
            askedAt.push_back(question.elapsed);
        }
        EXPECT_EQ(askedAt, c.askedAt);
        if (c.timedOut) {
            ASSERT_EQ(link.serverEvents->disconnects.size(), 1u);
            ASSERT_TRUE(link.serverEvents->disconnects[0].has_value());
            EXPECT_EQ(link.serverEvents->disconnects[0]->code, ETIMEDOUT);
            EXPECT_TRUE(link.serverEvents->reads.empty());
        } else {
            EXPECT_EQ(link.serverEvents->reads.size(), 1u);
            EXPECT_TRUE(link.serverEvents->disconnects.empty());
        }
    }
}

// Three threads send through one socket at once. A send that takes several steps must hold the
// others back, or bytes of one writer would land inside another's frame.
TEST(TcpSocket, WriteAllFromThreeThreadsNeverInterleavesFrames)
{
    // Each frame: 1 byte writer id, 4 bytes length, then that many bytes of the writer id.
    kit::LoopThread connectionThread("connection");
    Link link(SocketLoop::of(connectionThread));
    constexpr int kFramesPerWriter = 40;
    constexpr std::size_t kPayload = 200'000; // larger than the socket buffers, so sends split
    std::vector<std::jthread> writers;
    std::atomic<int> failures = 0;
    for (std::uint8_t writer = 1; writer <= 3; ++writer)
        writers.emplace_back([&, writer] {
            // Filled with the writer's id throughout; the length then overwrites bytes 1 to 4,
            // highest byte first. For 200,000 these are 0, 3, 13 and 64.
            std::vector<std::uint8_t> frame(5 + kPayload, writer);
            frame[1] = static_cast<std::uint8_t>(kPayload >> 24);
            frame[2] = static_cast<std::uint8_t>(kPayload >> 16);
            frame[3] = static_cast<std::uint8_t>(kPayload >> 8);
            frame[4] = static_cast<std::uint8_t>(kPayload);
            for (int i = 0; i < kFramesPerWriter; ++i)
                if (!link.client->writeAll(frame, 30))
                    ++failures;
        });
    std::map<int, int> framesBy;
    // Reads one frame at a time, first the 5-byte header and then as many bytes as it announces,
    // so a misplaced byte spoils the length or the count that follows.
    for (int frame = 0; frame < 3 * kFramesPerWriter; ++frame) {
        const auto before = link.serverEvents->reads.size();
        link.server->readExactly(5, TcpSocket::kNoTimeout, 1);
        ASSERT_TRUE(link.serverEvents->waitFor([&](auto& events) { return events.reads.size() == before + 1; }));
        // A copy, because recording the payload may reallocate the list and leave a reference
        // dangling.
        const auto header = link.serverEvents->reads.back().data;
        const std::size_t length = (std::size_t(header[1]) << 24) | (std::size_t(header[2]) << 16)
            | (std::size_t(header[3]) << 8) | header[4];
        ASSERT_EQ(length, kPayload);
        link.server->readExactly(length, TcpSocket::kNoTimeout, 2);
        ASSERT_TRUE(link.serverEvents->waitFor([&](auto& events) { return events.reads.size() == before + 2; }));
        const auto& payload = link.serverEvents->reads.back().data;
        ASSERT_EQ(std::count(payload.begin(), payload.end(), header[0]), static_cast<long>(kPayload))
            << "frame " << frame;
        ++framesBy[header[0]];
        // Drops the payload so that 120 of them do not pile up. The server socket reports on the
        // main loop, which is not turning here, so nothing writes to the list meanwhile.
        link.serverEvents->reads.clear();
    }
    // Destroying the threads joins them, so the failure count is final and no writer still uses
    // the client when it is released.
    writers.clear();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(
        framesBy, (std::map<int, int> { { 1, kFramesPerWriter }, { 2, kFramesPerWriter }, { 3, kFramesPerWriter } }));
    releaseOn(connectionThread, link.client);
}

TEST(TcpSocket, SocketOnLoopThreadTimesOutOnTheManualClock)
{
    test::ManualClockScope time;
    kit::LoopThread connectionThread("connection");
    Link link(SocketLoop::of(connectionThread));
    // Atomic because the socket's thread writes it and the test's thread reads it.
    std::atomic<bool> askedOnItsThread = false;
    link.clientEvents->extension = [&](const auto&) {
        askedOnItsThread = connectionThread.isCurrent();
        return 0.0;
    };
    connectionThread.post([&] { link.client->readExactly(4, 5.0, 3); });
    // The read is asked on another thread. Moving the clock before its timer is set would let the
    // read start later than intended and miss its limit.
    ASSERT_TRUE(kit::RunLoop::main().runUntil(
        [&] { return kit::RunLoop::main().nextFireTime().has_value(); }, test::kPatience));
    // The first step stays short of the 5 s limit and the second reaches it. The single question
    // at 5.0 s shows that nothing fired early.
    time.clock().advance(4.9);
    time.clock().advance(0.1);
    ASSERT_TRUE(link.clientEvents->waitFor([](auto& events) { return !events.disconnects.empty(); }));
    EXPECT_TRUE(askedOnItsThread);
    ASSERT_EQ(link.clientEvents->questions.size(), 1u);
    EXPECT_DOUBLE_EQ(link.clientEvents->questions[0].elapsed, 5.0);
    releaseOn(connectionThread, link.client);
}

TEST(TcpSocket, RefusedConnectEndsWithError)
{
    auto events = std::make_shared<test::SocketRecorder>();
    // Opening a listener on a free port and closing it again gives a port number on which nothing
    // listens any more.
    std::uint16_t closedPort = 0;
    {
        auto listener = kit::net::TcpListener::create(SocketLoop::main(), "127.0.0.1", 0, [](auto) {});
        ASSERT_TRUE(listener.has_value());
        closedPort = (*listener)->port();
    }
    auto socket = TcpSocket::create(SocketLoop::main(), events);
    socket->connect("127.0.0.1", closedPort);
    // A connect that fails is reported as a disconnect with an error, without a connect event
    // before it.
    ASSERT_TRUE(events->waitFor([](auto& e) { return !e.disconnects.empty(); }));
    ASSERT_TRUE(events->disconnects[0].has_value());
    EXPECT_EQ(events->disconnects[0]->code, ECONNREFUSED);
    EXPECT_TRUE(events->connected.empty());
}
