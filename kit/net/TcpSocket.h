#pragma once

#include "kit/foundation/Error.h"
#include "kit/net/Endpoint.h"
#include "kit/net/SocketLoop.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kit::net {

class AcceptedSocket;
class TcpSocket;

// What a TCP socket tells its owner, always on the socket's loop. The defaults ignore the event.
class TcpSocketDelegate {
public:
    virtual ~TcpSocketDelegate() = default;
    // The link is up: accepted by a listener and adopted, or connected.
    virtual void socketDidConnect(TcpSocket&, const Endpoint& /*peer*/, const Endpoint& /*local*/) { }
    virtual void socketDidRead(TcpSocket&, std::vector<std::uint8_t> /*data*/, long /*tag*/) { }
    // A read's time-out came after `elapsed` seconds with `bytesDone` of it read: more seconds to
    // wait, or 0 or less to give up, which disconnects with a time-out error.
    virtual double socketShouldTimeoutRead(TcpSocket&, long /*tag*/, double /*elapsed*/, std::size_t /*bytesDone*/)
    {
        return 0;
    }
    // A queued write went out whole; writes report in the order they were queued.
    virtual void socketDidWrite(TcpSocket&, long /*tag*/) { }
    // Once, when the link ends. No error when this side disconnected or the peer closed in order;
    // otherwise what broke it (a refused connect, a reset, a time-out).
    virtual void socketDidDisconnect(TcpSocket&, const std::optional<Error>& /*error*/) { }
};

// An asynchronous TCP connection on one loop: reads and writes are queued and served in order,
// each reporting to the delegate with the caller's tag. Reads deliver exactly n bytes, or what
// has arrived; a read may carry a time-out that the delegate can extend.
//
// `writeAll` is the exception: it may be called from any thread and blocks until all bytes left
// or it failed. Writers take turns per socket (queued writes included), so a frame written by
// one thread is never interleaved with another's. On the socket's own loop it must not be used
// while queued writes are pending, since those need that loop to finish.
//
// The delegate is held weakly. Dropping the last reference closes the connection without
// telling the delegate.
// Thread: its loop, except writeAll.
class TcpSocket final : public std::enable_shared_from_this<TcpSocket> {
    struct Key {
        explicit Key() = default;
    };

public:
    static constexpr double kNoTimeout = -1;

    // An unconnected socket, for `connect`.
    static std::shared_ptr<TcpSocket> create(SocketLoop loop, std::weak_ptr<TcpSocketDelegate> delegate);
    // Serves an accepted connection on `loop`; the delegate hears socketDidConnect first.
    static std::shared_ptr<TcpSocket> adopt(
        SocketLoop loop, AcceptedSocket accepted, std::weak_ptr<TcpSocketDelegate> delegate);

    TcpSocket(Key, SocketLoop loop, std::weak_ptr<TcpSocketDelegate> delegate);
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    void setDelegate(std::weak_ptr<TcpSocketDelegate> delegate);

    // Resolves `host` and connects; a failure arrives as socketDidDisconnect with the error.
    void connect(const std::string& host, std::uint16_t port, double timeout = kNoTimeout);
    bool isConnected() const { return state == State::connected; }
    const std::optional<Endpoint>& peer() const { return peerEnd; }
    const std::optional<Endpoint>& local() const { return localEnd; }

    // `into` is a buffer to read into, handed back from an earlier read: what it holds is
    // overwritten, and its room is reused instead of filled with zeros again.
    void readExactly(std::size_t length, double timeout, long tag, std::vector<std::uint8_t> into = {});
    // Whatever has arrived, at least one byte.
    void readAvailable(double timeout, long tag);
    // While on and no read is asked, reads ahead what arrives (up to 64 KiB) and keeps it for the
    // reads to come, so that a peer that closes meanwhile ends the link (socketDidDisconnect) even
    // though its owner reads nothing yet. Past 64 KiB unasked, a close is heard only once reads
    // resume. Off by default.
    void watchForClose(bool on);
    void write(std::vector<std::uint8_t> bytes, long tag);
    // Thread: any. Blocks until every byte is sent; fails on a broken link or when `timeout`
    // seconds of real time (kNoTimeout: none) pass first, having sent part of it.
    [[nodiscard]] Expected<void> writeAll(std::span<const std::uint8_t> bytes, double timeout);

    // Closes now; pending reads and writes are dropped, the delegate hears socketDidDisconnect.
    void disconnect();
    // Gives the open connection up, with the bytes read ahead and not yet handed out, so that
    // another loop can adopt it where this one left off; the delegate hears nothing more. With no
    // read or write asked. A read ahead under way is cancelled first, so `done` may come later, on
    // this loop.
    void handOver(std::function<void(AcceptedSocket)> done);

private:
    enum class State { idle, connecting, connected, closed };
    struct Read {
        std::optional<std::size_t> length; // none: what is there
        double timeout = kNoTimeout;
        long tag = 0;
        std::vector<std::uint8_t> into; // where an exact read goes
    };
    struct Write {
        std::vector<std::uint8_t> bytes;
        long tag = 0;
    };
    struct Io;

    void didConnect();
    void startRead();
    void continueRead();
    bool finishReadFromBuffer();
    // Whether the bytes received already complete the front read.
    bool bufferHoldsFrontRead() const;
    void readMore();
    // With nothing asked and the link watched for its close: reads ahead into the buffer.
    void readAheadWhileIdle();
    // Starts the one outstanding Asio read; `ahead` as for didReadSome.
    void readSome(std::uint8_t* into, std::size_t length, std::size_t ahead);
    // A read came back: `ahead` is the room it was given in the read-ahead buffer, none for a
    // direct read into the front read's bytes or a read while idle; `ended` when the peer closed in
    // order.
    void didReadSome(std::size_t ahead, std::size_t count, bool ended, const std::optional<Error>& error);
    void armReadTimeout(double seconds);
    void readTimedOut();
    void pumpWrites();
    void finishWrite(const std::optional<Error>& error);
    void close(std::optional<Error> error);
    // Ends the link here without closing it; the descriptor goes to `handingOver`.
    void finishHandOver();
    // Lets no writeAll caller reach the descriptor any more, once the one sending let go.
    void closeGate(bool shutDown);
    std::shared_ptr<TcpSocketDelegate> delegateNow() const { return delegate.lock(); }

    SocketLoop loop;
    std::weak_ptr<TcpSocketDelegate> delegate;
    std::unique_ptr<Io> io;
    State state = State::idle;
    std::optional<Endpoint> peerEnd;
    std::optional<Endpoint> localEnd;

    std::deque<Read> reads; // the front one is being served
    bool reading = false; // an Asio read is outstanding
    bool watchingForClose = false;
    bool readingAhead = false; // the outstanding read was started with no read asked, into idleBytes
    std::function<void(AcceptedSocket)> handingOver; // set while a hand-over waits for the read ahead
    std::vector<std::uint8_t> idleBytes;
    std::vector<std::uint8_t> received; // bytes read ahead of the reads that want them
    std::size_t receivedStart = 0; // bytes of `received` already handed out
    std::vector<std::uint8_t> partial; // the front exact read being filled directly
    std::size_t partialDone = 0;
    double readStarted = 0;
    std::optional<SocketLoop::TimerId> readTimer;

    std::deque<Write> writes; // the front one is being written while `writing`
    bool writing = false;

    // Writers take turns through this gate: the loop's queued writes and writeAll callers.
    std::mutex gateMutex; // guards everything up to gateChanged
    bool writerBusy = false;
    bool blockingWriter = false; // the busy writer is a writeAll caller
    bool queueWaiting = false; // queued writes wait for a writeAll to end
    bool gateClosed = false;
    int descriptor = -1;
    std::condition_variable gateChanged;
};

} // namespace kit::net
