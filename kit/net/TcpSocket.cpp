/*
 * Runs one TCP connection on an Asio loop, serving queued reads and writes in order and reporting
 * to a weakly held delegate. The front read is met from bytes already in `received` if they
 * suffice; otherwise socket reads refill that buffer or fill the read's own bytes. Queued writes
 * and the blocking writeAll share a gate under `gateMutex`, so one writer at a time uses the
 * descriptor. The state goes from idle through connecting to connected and ends in closed; connect
 * and read callbacks that come back late are dropped by testing it.
 */
#include "kit/net/TcpSocket.h"

#include "kit/foundation/Log.h"
#include "kit/net/AsioEndpoints.h"
#include "kit/net/CloseOnExec.h"
#include "kit/net/TcpListener.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>

namespace kit::net {

namespace {

    constexpr const char* kTcpDomain = "TcpSocket";
    // Exact reads at least this long skip the read-ahead buffer and fill the caller's bytes.
    constexpr std::size_t kDirectReadLength = 16 * 1024;
    // The size of a socket read for readAvailable, and the fill level at which idle reading ahead
    // stops.
    constexpr std::size_t kReadAheadLength = 64 * 1024;
    // Shorter exact reads read ahead only this much: they are mostly a frame's header, and the part
    // of its body read ahead with it is copied once more into the body's bytes.
    constexpr std::size_t kExactReadAheadLength = 4 * 1024;

    Error errorOf(const boost::system::error_code& error)
    {
        return Error { kTcpDomain, error.value(), error.message() };
    }

    Error timedOut(const char* what)
    {
        return Error { kTcpDomain, ETIMEDOUT, what };
    }

    using SteadyTime = std::chrono::steady_clock::time_point;

    // Negative seconds mean no deadline; 0 gives one that has passed by the time it is checked.
    std::optional<SteadyTime> deadlineAfter(double seconds)
    {
        if (seconds < 0)
            return std::nullopt;
        return std::chrono::steady_clock::now()
            + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    }

    // Sends every byte on a non-blocking descriptor, waiting for room until the deadline.
    Expected<void> sendAll(int descriptor, std::span<const std::uint8_t> bytes, std::optional<SteadyTime> deadline)
    {
        // A failure carries no count: part of the bytes may have gone out before it.
        while (!bytes.empty()) {
            // MSG_NOSIGNAL turns a write to a closed connection into EPIPE, where the default is a
            // SIGPIPE that ends the process. MSG_DONTWAIT keeps the call from blocking whatever
            // the descriptor's mode.
            const auto sent = ::send(descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0) {
                bytes = bytes.subspan(static_cast<std::size_t>(sent));
                continue;
            }
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                return fail(kTcpDomain, errno, std::strerror(errno));
            // Reached only when there is no room. The deadline is checked after the attempt to
            // send, so even an expired one gets a try.
            int waitMs = -1;
            if (deadline) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    *deadline - std::chrono::steady_clock::now());
                if (left.count() <= 0)
                    return Unexpected(timedOut("Write timed out"));
                // The cap keeps the value within int. With 90 s left, poll waits 60 s, the loop
                // tries again and then waits for the remaining 30 s.
                waitMs = static_cast<int>(std::min<long long>(left.count(), 60'000));
            }
            pollfd entry { descriptor, POLLOUT, 0 };
            // A poll that timed out or was interrupted just leads to another round, where the
            // deadline decides.
            if (::poll(&entry, 1, waitMs) < 0 && errno != EINTR)
                return fail(kTcpDomain, errno, std::strerror(errno));
        }
        return {};
    }

} // namespace

// Both objects use the loop's context, so their handlers run on that loop.
struct TcpSocket::Io {
    explicit Io(boost::asio::io_context& context)
        : socket(context)
        , resolver(context)
    {
    }
    boost::asio::ip::tcp::socket socket;
    boost::asio::ip::tcp::resolver resolver;
};

std::shared_ptr<TcpSocket> TcpSocket::create(SocketLoop loop, std::weak_ptr<TcpSocketDelegate> delegate)
{
    return std::make_shared<TcpSocket>(Key(), loop, std::move(delegate));
}

std::shared_ptr<TcpSocket> TcpSocket::adopt(
    SocketLoop loop, AcceptedSocket accepted, std::weak_ptr<TcpSocketDelegate> delegate)
{
    auto socket = create(loop, std::move(delegate));
    // Asio wants the protocol along with the descriptor; only IPv6 addresses contain a colon.
    const bool v6 = accepted.local().address.find(':') != std::string::npos;
    boost::system::error_code error;
    socket->io->socket.assign(v6 ? boost::asio::ip::tcp::v6() : boost::asio::ip::tcp::v4(), accepted.release(), error);
    // didConnect does nothing in any other state. Reads and writes queued before it runs wait for
    // it.
    socket->state = State::connecting;
    // Bytes an earlier owner had read go in first, ahead of anything still in the kernel.
    socket->received = accepted.takeReceived();
    // Posted, so the caller holds the returned socket before the delegate hears of it, and the
    // delegate is called on the loop.
    loop.post([socket, error] {
        if (error)
            socket->close(errorOf(error));
        else
            socket->didConnect();
    });
    return socket;
}

TcpSocket::TcpSocket(Key, SocketLoop loop, std::weak_ptr<TcpSocketDelegate> delegate)
    : loop(loop)
    , delegate(std::move(delegate))
    , io(std::make_unique<Io>(loop.ioContext()))
{
}

TcpSocket::~TcpSocket()
{
    // The callback holds a weak pointer and would do nothing; cancelling just takes it off the
    // loop early.
    if (readTimer)
        loop.cancel(*readTimer);
    std::lock_guard lock(gateMutex);
    gateClosed = true;
}

void TcpSocket::setDelegate(std::weak_ptr<TcpSocketDelegate> newDelegate)
{
    delegate = std::move(newDelegate);
}

void TcpSocket::connect(const std::string& host, std::uint16_t port, double timeout)
{
    // A socket connects once: no path leads back to idle.
    KIT_ASSERT(loop.isCurrent() && state == State::idle);
    state = State::connecting;
    // This timer is not cancelled on success. It may fire long after, and the state test then
    // makes it do nothing. A negative timeout sets none.
    if (timeout >= 0)
        loop.schedule(timeout, [weakSelf = weak_from_this()] {
            if (const auto self = weakSelf.lock(); self && self->state == State::connecting)
                self->close(timedOut("Connect timed out"));
        });
    io->resolver.async_resolve(host, std::to_string(port),
        [weakSelf = weak_from_this()](
            boost::system::error_code error, boost::asio::ip::tcp::resolver::results_type results) {
            const auto self = weakSelf.lock();
            // The timeout or a disconnect may have closed the socket while the name was being
            // resolved.
            if (!self || self->state != State::connecting)
                return;
            if (error)
                return self->close(errorOf(error));
            // Looks the socket up afresh on each call and gives null once it is gone or no longer
            // connecting, so an attempt under way cannot use a closed one.
            const auto socketNow = [weakSelf]() -> boost::asio::ip::tcp::socket* {
                const auto self = weakSelf.lock();
                return self && self->state == State::connecting ? &self->io->socket : nullptr;
            };
            connectCloseOnExec(socketNow, results.begin(), results.end(), [weakSelf](boost::system::error_code error) {
                const auto self = weakSelf.lock();
                if (!self || self->state != State::connecting)
                    return;
                if (error)
                    return self->close(errorOf(error));
                self->didConnect();
            });
        });
}

void TcpSocket::didConnect()
{
    auto keepAlive = shared_from_this(); // the delegate may drop us
    // An adopted socket can be disconnected before its posted didConnect runs.
    if (state != State::connecting)
        return;
    state = State::connected;
    boost::system::error_code ignored;
    io->socket.set_option(boost::asio::ip::tcp::no_delay(true), ignored);
    peerEnd = endpointOf(io->socket.remote_endpoint(ignored));
    localEnd = endpointOf(io->socket.local_endpoint(ignored));
    {
        // Publishing the descriptor is what admits writeAll, which reports "Not connected" until
        // then.
        std::lock_guard lock(gateMutex);
        descriptor = io->socket.native_handle();
    }
    // Told before the queues start, so the delegate hears of the connection ahead of any finished
    // read or write.
    if (const auto target = delegateNow())
        target->socketDidConnect(*this, *peerEnd, *localEnd);
    startRead();
    pumpWrites();
}

void TcpSocket::readExactly(std::size_t length, double timeout, long tag, std::vector<std::uint8_t> into)
{
    KIT_ASSERT(loop.isCurrent());
    reads.push_back(Read { length, timeout, tag, std::move(into) });
    // Only the first read starts here; continueRead starts the others in turn. If the buffer
    // already holds enough, the delegate is called before this function returns.
    if (reads.size() == 1)
        startRead();
}

void TcpSocket::readAvailable(double timeout, long tag)
{
    KIT_ASSERT(loop.isCurrent());
    // No length marks a read that takes whatever has arrived.
    reads.push_back(Read { std::nullopt, timeout, tag, {} });
    if (reads.size() == 1)
        startRead();
}

void TcpSocket::watchForClose(bool on)
{
    KIT_ASSERT(loop.isCurrent());
    // Switching it off does not cancel an idle read under way; there is just no next one.
    watchingForClose = on;
    startRead();
}

void TcpSocket::startRead()
{
    // An armed timer means the front read has been started already.
    if (state != State::connected || readTimer)
        return;
    if (reads.empty())
        return readAheadWhileIdle();
    // An ordinary socket read under way calls continueRead itself when it returns.
    if (reading && !readingAhead)
        return;
    // A read the bytes received already complete cannot time out: it arms no timer, which would
    // cost the loop's timers a change for every request that came whole.
    const bool complete = bufferHoldsFrontRead();
    if (reads.front().timeout >= 0 && !complete) {
        // Lets readTimedOut tell the delegate how long the read has been waiting.
        readStarted = loop.now();
        armReadTimeout(reads.front().timeout);
    }
    // A read ahead still under way serves the front read when it comes back.
    if (!reading || complete)
        continueRead();
}

void TcpSocket::readAheadWhileIdle()
{
    const std::size_t buffered = received.size() - receivedStart;
    // The limit keeps a peer that sends unasked from filling memory. With 63 KiB buffered the next
    // idle read asks for 1 KiB, and at 64 KiB reading stops until a read takes some.
    if (!watchingForClose || reading || buffered >= kReadAheadLength)
        return;
    // Into bytes of its own: a read asked meanwhile takes what `received` holds without waiting.
    idleBytes.resize(std::min(kExactReadAheadLength, kReadAheadLength - buffered));
    readingAhead = true;
    readSome(idleBytes.data(), idleBytes.size(), 0);
}

bool TcpSocket::bufferHoldsFrontRead() const
{
    const auto& read = reads.front();
    const std::size_t buffered = received.size() - receivedStart;
    // For a read of 100 bytes with 60 done, 40 buffered bytes are enough. The subtraction cannot
    // wrap, as `partialDone` does not exceed the length.
    return read.length ? buffered >= *read.length - partialDone : buffered > 0;
}

void TcpSocket::continueRead()
{
    // Each socket read ends up here again, until the front read is complete.
    if (!finishReadFromBuffer())
        return readMore();
    auto keepAlive = shared_from_this(); // the delegate may drop us
    const long tag = reads.front().tag;
    // An exact read hands out `partial` and leaves it empty, by which finishReadFromBuffer
    // recognises that the next read is new.
    auto data = reads.front().length ? std::exchange(partial, {}) : std::vector<std::uint8_t>();
    if (!reads.front().length) {
        data.assign(received.begin() + static_cast<std::ptrdiff_t>(receivedStart), received.end());
        received.clear();
        receivedStart = 0;
    }
    // All of the read's state is cleared before the delegate is called, because the delegate may
    // queue the next read from inside the callback.
    partialDone = 0;
    reads.pop_front();
    if (readTimer)
        loop.cancel(*std::exchange(readTimer, std::nullopt));
    if (const auto target = delegateNow())
        target->socketDidRead(*this, std::move(data), tag);
    // If the delegate closed the socket, the state test in startRead ends the chain.
    startRead();
}

// Moves buffered bytes into the front read; true when it is complete.
bool TcpSocket::finishReadFromBuffer()
{
    auto& read = reads.front();
    const std::size_t buffered = received.size() - receivedStart;
    // A read without length leaves its bytes in `received`; continueRead moves them out.
    if (!read.length)
        return buffered > 0;
    // The sizes differ only on the first visit for this read; later visits keep what `partial` has
    // gathered.
    if (partial.size() != *read.length) {
        partial = std::move(read.into);
        partial.resize(*read.length); // zeros only what the given buffer lacks
    }
    // With 12 bytes buffered, a read of 4 takes 4 and moves `receivedStart` to 4; the other 8 stay
    // in place for the next read.
    const std::size_t taken = std::min(buffered, *read.length - partialDone);
    if (taken > 0)
        std::memcpy(partial.data() + partialDone, received.data() + receivedStart, taken);
    partialDone += taken;
    receivedStart += taken;
    // Starting over at the front when everything is used reuses the storage and keeps the buffer
    // from growing.
    if (receivedStart == received.size()) {
        received.clear();
        receivedStart = 0;
    }
    return partialDone == *read.length;
}

void TcpSocket::readMore()
{
    const auto& read = reads.front();
    // A body of 100 KiB with 3 KiB buffered reads the other 97 KiB straight into `partial`,
    // without a copy. Once less than 16 KiB is missing, the rest comes through `received`.
    if (read.length && *read.length - partialDone >= kDirectReadLength)
        return readSome(partial.data() + partialDone, *read.length - partialDone, 0);
    const std::size_t kept = received.size();
    const std::size_t ahead = read.length ? kExactReadAheadLength : kReadAheadLength;
    // Grown before the read, which writes into the new tail; didReadSome cuts off what was not
    // filled. Until then the size of `received` overstates what has arrived.
    received.resize(kept + ahead);
    readSome(received.data() + kept, ahead, ahead);
}

// `ahead` is how far `received` was grown for this read; 0 means the bytes go elsewhere, into
// `partial` or `idleBytes`.
void TcpSocket::readSome(std::uint8_t* into, std::size_t length, std::size_t ahead)
{
    reading = true;
    io->socket.async_read_some(boost::asio::buffer(into, length),
        [weakSelf = weak_from_this(), ahead](boost::system::error_code error, std::size_t count) {
            const auto self = weakSelf.lock();
            if (!self)
                return;
            // The peer's orderly end is not an error: it travels as a flag and closes the socket
            // without one.
            const bool ended = error == boost::asio::error::eof;
            self->didReadSome(ahead, count, ended, error && !ended ? std::optional(errorOf(error)) : std::nullopt);
        });
}

void TcpSocket::didReadSome(std::size_t ahead, std::size_t count, bool ended, const std::optional<Error>& error)
{
    // close() has emptied the buffers, so the arithmetic below would no longer fit them.
    if (state != State::connected)
        return;
    reading = false;
    // Books the bytes where the read put them. A read ahead that grew an empty `received` to 4096
    // and got 100 bytes leaves it at 100.
    if (std::exchange(readingAhead, false))
        received.insert(received.end(), idleBytes.begin(), idleBytes.begin() + static_cast<std::ptrdiff_t>(count));
    else if (ahead == 0)
        partialDone += count;
    else
        received.resize(received.size() - ahead + count);
    if (handingOver)
        return finishHandOver(); // a close or the cancel's error is the next owner's to hear
    if (ended)
        return close(std::nullopt);
    if (error)
        return close(error);
    // With no read queued, another idle read starts only while the socket is watched for closing.
    if (!reads.empty())
        continueRead();
    else
        readAheadWhileIdle();
}

void TcpSocket::armReadTimeout(double seconds)
{
    readTimer = loop.schedule(seconds, [weakSelf = weak_from_this()] {
        if (const auto self = weakSelf.lock())
            self->readTimedOut();
    });
}

void TcpSocket::readTimedOut()
{
    // The timer is spent; its id must go before armReadTimeout stores a new one.
    readTimer.reset();
    if (state != State::connected || reads.empty())
        return;
    auto keepAlive = shared_from_this(); // the delegate may drop us
    const auto& read = reads.front();
    const std::size_t done = read.length ? partialDone : received.size() - receivedStart;
    const auto target = delegateNow();
    // The delegate may grant more seconds, each time anew; without a delegate the read simply
    // times out.
    const double extension
        = target ? target->socketShouldTimeoutRead(*this, read.tag, loop.now() - readStarted, done) : 0;
    // The delegate may have disconnected from inside the call.
    if (state != State::connected || reads.empty())
        return;
    if (extension > 0)
        armReadTimeout(extension);
    else
        close(timedOut("Read timed out"));
}

void TcpSocket::write(std::vector<std::uint8_t> bytes, long tag)
{
    KIT_ASSERT(loop.isCurrent());
    // Bytes given to a closed socket are dropped, and no socketDidWrite follows.
    if (state == State::closed)
        return;
    writes.push_back(Write { std::move(bytes), tag });
    pumpWrites();
}

void TcpSocket::pumpWrites()
{
    // One queued write is out at a time, which keeps the bytes in queue order.
    if (state != State::connected || writing || writes.empty())
        return;
    {
        std::lock_guard lock(gateMutex);
        // A writeAll caller holds the gate. The flag makes it post pumpWrites when it is done, so
        // the queue does not stall.
        if (writerBusy) {
            queueWaiting = true;
            return;
        }
        writerBusy = true;
    }
    writing = true;
    // The entry stays in the queue until finishWrite, because the operation reads from its bytes.
    boost::asio::async_write(io->socket, boost::asio::buffer(writes.front().bytes),
        [weakSelf = weak_from_this()](boost::system::error_code error, std::size_t) {
            if (const auto self = weakSelf.lock())
                self->finishWrite(error ? std::optional(errorOf(error)) : std::nullopt);
        });
}

void TcpSocket::finishWrite(const std::optional<Error>& error)
{
    {
        // The gate is released even when the socket has been closed meanwhile, since writeAll
        // callers may be waiting for it.
        std::lock_guard lock(gateMutex);
        writerBusy = false;
    }
    gateChanged.notify_all();
    writing = false;
    if (state != State::connected)
        return;
    if (error)
        return close(error);
    auto keepAlive = shared_from_this(); // the delegate may drop us
    const long tag = writes.front().tag;
    // Removed before the delegate is called, so that a write made from the callback queues up
    // behind the remaining ones.
    writes.pop_front();
    if (const auto target = delegateNow())
        target->socketDidWrite(*this, tag);
    pumpWrites();
}

// Blocks the calling thread until the bytes are sent, the deadline passes or the socket closes. On
// the loop's own thread it could wait in vain for a queued write, because finishWrite, which frees
// the gate, runs there.
Expected<void> TcpSocket::writeAll(std::span<const std::uint8_t> bytes, double timeout)
{
    const auto deadline = deadlineAfter(timeout);
    int target = -1;
    {
        std::unique_lock lock(gateMutex);
        const auto ready = [this] { return gateClosed || !writerBusy; };
        if (deadline)
            gateChanged.wait_until(lock, *deadline, ready);
        else
            gateChanged.wait(lock, ready);
        // Tested before `writerBusy`, so a closed socket is reported as such and not as a
        // time-out.
        if (gateClosed || descriptor < 0)
            return fail(kTcpDomain, ENOTCONN, "Not connected");
        // Still busy after the wait means that the deadline passed.
        if (writerBusy)
            return Unexpected(timedOut("Write timed out"));
        // `blockingWriter` sets this writer apart from a queued one. closeGate waits only for this
        // kind: a queued write ends on the loop, which closeGate itself would be blocking.
        writerBusy = blockingWriter = true;
        target = descriptor;
    }
    // Sent without the mutex, so closeGate can lock it and shut the connection down under a stuck
    // sender. The descriptor stays open meanwhile, as closeGate waits for `blockingWriter`.
    auto result = sendAll(target, bytes, deadline);
    bool resumeQueue = false;
    {
        std::lock_guard lock(gateMutex);
        writerBusy = blockingWriter = false;
        resumeQueue = std::exchange(queueWaiting, false);
    }
    gateChanged.notify_all();
    // The queue belongs to the loop, so it is resumed there and not on this thread.
    if (resumeQueue)
        loop.post([weakSelf = weak_from_this()] {
            if (const auto self = weakSelf.lock())
                self->pumpWrites();
        });
    return result;
}

void TcpSocket::disconnect()
{
    KIT_ASSERT(loop.isCurrent());
    // No error marks a close that was asked for.
    close(std::nullopt);
}

void TcpSocket::close(std::optional<Error> error)
{
    if (state == State::closed)
        return;
    // Set first, so handlers that come back because of the cancelling below find the socket closed
    // and leave.
    state = State::closed;
    if (readTimer)
        loop.cancel(*std::exchange(readTimer, std::nullopt));
    // Must precede closing the socket: otherwise the system could give the same descriptor number
    // to another file while writeAll still sends on it.
    closeGate(true);
    boost::system::error_code ignored;
    io->resolver.cancel();
    io->socket.close(ignored);
    reads.clear();
    writes.clear();
    partial.clear();
    received.clear();
    // Posted, so the delegate is not called from inside disconnect() or a failing callback. The
    // strong reference keeps the socket alive until then.
    loop.post([self = shared_from_this(), error = std::move(error)] {
        if (const auto target = self->delegateNow())
            target->socketDidDisconnect(*self, error);
    });
}

// Turns new writeAll callers away and waits for a running one. With `shutDown` false the
// connection itself stays usable, as a hand-over needs.
void TcpSocket::closeGate(bool shutDown)
{
    {
        // A writeAll caller may be sending on the descriptor: shutting the link down makes it
        // fail at once, and the descriptor is closed only after it let go.
        std::unique_lock lock(gateMutex);
        gateClosed = true;
        if (shutDown && descriptor >= 0)
            ::shutdown(descriptor, SHUT_RDWR);
        gateChanged.wait(lock, [this] { return !blockingWriter; });
        descriptor = -1;
    }
    // Wakes callers waiting for their turn, who then find the gate closed.
    gateChanged.notify_all();
}

void TcpSocket::handOver(std::function<void(AcceptedSocket)> done)
{
    // With no read queued, only an idle read ahead can still be under way.
    KIT_ASSERT(loop.isCurrent() && state == State::connected && reads.empty() && writes.empty());
    // Set before the cancel, because didReadSome goes by it to finish the hand-over instead of
    // closing.
    handingOver = std::move(done);
    if (!reading)
        return finishHandOver();
    boost::system::error_code ignored;
    io->socket.cancel(ignored); // the read comes back with what it had read, if anything
}

void TcpSocket::finishHandOver()
{
    auto keepAlive = shared_from_this();
    // From here on the socket is finished, but no socketDidDisconnect is sent: the connection
    // lives on with its next owner.
    state = State::closed;
    closeGate(false);
    boost::system::error_code error;
    // Takes the descriptor out of Asio without closing it. On failure the AcceptedSocket below
    // carries -1.
    const int handle = io->socket.release(error);
    std::vector<std::uint8_t> unread(received.begin() + static_cast<std::ptrdiff_t>(receivedStart), received.end());
    received.clear();
    receivedStart = 0;
    // The member is cleared before the call, so the handler runs once and what it captured is
    // freed with it.
    std::exchange(handingOver, nullptr)(
        AcceptedSocket(error ? -1 : handle, *peerEnd, *localEnd, std::move(unread)));
}

} // namespace kit::net
