/*
 * Serves one client's connection, from the accepted socket to its end. A computer not yet allowed
 * is held unread until start() is called, while an allowed one starts as soon as it is connected.
 * From then on reads alternate between a 4-byte header and its body; received() either hands a
 * message on or parks it, and replied() writes the replies in request order. `pending` holds the
 * requests handed on whose replies have not left, numbered from `firstPending`, and readNext()
 * decides from it and from `parked` whether another header may be read.
 */
#include "app/sharing/smb/SmbConnection.h"

#include "app/sharing/smb/smb1server.h"
#include "kit/foundation/Log.h"

#include <algorithm>

namespace {

constexpr long kTagHeader = 50000;
constexpr long kTagMessage = 60000;
constexpr long kTagReply = 1000;
constexpr double kFirstHeaderSeconds = 2.0;
constexpr double kFirstHeaderExtension = 15.0;
constexpr double kLastExtensionAfter = 10.0;
constexpr std::uint8_t kSessionMessage = 0x00;
constexpr std::uint8_t kSessionRequest = 0x81;
constexpr std::uint8_t kPositiveSessionResponse = 0x82;

} // namespace

std::shared_ptr<SmbConnection> SmbConnection::create(smb1server& server, kit::net::AcceptedSocket accepted)
{
    auto connection = std::make_shared<SmbConnection>(Key(), server, server.socketLoop(), accepted.peer().address);
    // A computer already let in is served as soon as it is connected: most run no name service, and
    // waiting for its name would only delay it. Any other waits for its name from now on.
    connection->allowedAtOnce = server.delegateFS.isAllowedIp(connection->peer);
    if (!connection->allowedAtOnce) {
        connection->nameTimer
            = connection->loop.schedule(smb1server::kNameLookupSeconds, [weak = connection->weak_from_this()] {
                  // The timer holds the connection weakly, so it does not keep a closed one alive.
                  // `nameTimer` is cleared before the server is told, so that stopNameWait() then
                  // reports no wait.
                  if (auto held = weak.lock()) {
                      held->nameTimer.reset();
                      held->server.nbnsTimeOutReached(held);
                  }
              });
    }
    connection->socket = kit::net::TcpSocket::adopt(connection->loop, std::move(accepted), connection);
    // A held computer may give up waiting: its close must be heard though nothing is read, so that
    // the question asked about it can go.
    connection->socket->watchForClose(!connection->allowedAtOnce);
    return connection;
}

SmbConnection::SmbConnection(Key, smb1server& server, kit::net::SocketLoop loop, std::string peerAddress)
    : server(server)
    , loop(loop)
    , peer(std::move(peerAddress))
{
}

SmbConnection::~SmbConnection() = default;

void SmbConnection::socketDidConnect(kit::net::TcpSocket&, const kit::net::Endpoint&, const kit::net::Endpoint&)
{
    server.delegateFS.resolveIPToName(peer);
    if (allowedAtOnce)
        start();
}

void SmbConnection::cancelNameWait()
{
    if (nameTimer)
        loop.cancel(*nameTimer);
    nameTimer.reset();
}

bool SmbConnection::stopNameWait()
{
    const bool waiting = nameTimer.has_value();
    cancelNameWait();
    return waiting;
}

void SmbConnection::start()
{
    if (started || !socket)
        return;
    started = true;
    socket->watchForClose(false);
    readHeader(kFirstHeaderSeconds);
}

void SmbConnection::close()
{
    // Held so that the object outlives the calls below, whatever references they drop.
    auto keepAlive = shared_from_this();
    // Set before disconnecting, so that socketDidDisconnect() does not take this for a held
    // computer giving up.
    closedHere = true;
    cancelNameWait();
    if (socket)
        socket->disconnect();
    server.commands.connectionEnded(state);
    server.connectionEnded(*this);
}

void SmbConnection::readHeader(double timeout)
{
    reading = true;
    socket->readExactly(4, timeout, kTagHeader);
}

void SmbConnection::readNext()
{
    // No second read starts while one is under way. With nothing pending the test below is true at
    // once, so an idle connection reads on.
    if (reading || !socket || parked || pending.size() >= kMostWritesAhead)
        return;
    if (std::all_of(pending.begin(), pending.end(), [](const Pending& request) { return request.mayReadPast; }))
        readHeader(kit::net::TcpSocket::kNoTimeout);
}

void SmbConnection::socketDidRead(kit::net::TcpSocket&, std::vector<std::uint8_t> data, long tag)
{
    auto keepAlive = shared_from_this();
    if (tag == kTagHeader && data.size() == 4) {
        firstHeaderRead = true;
        // The length has 17 bits: the low bit of the flags byte extends it.
        const std::size_t length = (static_cast<std::size_t>(data[1] & 0x01) << 16) | (data[2] << 8) | data[3];
        // Kept for the body, whose read carries only a tag. Example for the length: 00 01 00 10
        // gives 65536 + 16 = 65552.
        messageType = data[0];
        if (length == 0) {
            if (*messageType == kSessionRequest)
                socket->write({ kPositiveSessionResponse, 0, 0, 0 }, kTagReply);
            reading = false;
            readNext();
            return;
        }
        socket->readExactly(length, server.settings.frameBodySeconds, kTagMessage, server.frameBuffers->take());
        return;
    }
    if (tag != kTagMessage)
        return;
    // Cleared before received(), since handOn() ends in readNext(), which would otherwise read
    // nothing more.
    reading = false;
    if (messageType == kSessionMessage)
        return received(std::move(data));
    if (messageType == kSessionRequest)
        socket->write({ kPositiveSessionResponse, 0, 0, 0 }, kTagReply);
    readNext();
}

// One place for a parked message is enough, because readNext() reads nothing while it is taken;
// replied() hands it on once `pending` is empty.
void SmbConnection::received(std::vector<std::uint8_t> message)
{
    // Only writes pass writes: anything else could see or tell of a file before its data is on disk.
    if (!pending.empty() && !SmbCommands::mayReadPast(message))
        parked = std::move(message);
    else
        handOn(std::move(message));
}

void SmbConnection::handOn(std::vector<std::uint8_t> message)
{
    const std::uint64_t number = firstPending + pending.size();
    // The entry must be there before handle() runs, which may answer at once and look it up in
    // replied(). mayReadPast() is asked here because the message is moved away next.
    pending.push_back({ SmbCommands::mayReadPast(message), false, std::nullopt });
    server.commands.handle(std::move(message), state, route(number));
    readNext();
}

SmbCommands::Route SmbConnection::route(std::uint64_t number)
{
    // Work that comes back runs on the server's loop and only if the connection still lives;
    // `held` keeps it alive meanwhile, as the work uses its `state`.
    auto resume = [loop = std::weak_ptr(server.loop), weak = weak_from_this()](std::function<void()> work) {
        if (auto thread = loop.lock()) {
            thread->post([weak, work = std::move(work)] {
                if (auto held = weak.lock())
                    work();
            });
        }
    };
    auto send = [weak = weak_from_this(), number](std::optional<std::vector<std::uint8_t>> reply) {
        if (auto held = weak.lock())
            held->replied(number, std::move(reply));
    };
    auto disk = [queue = std::weak_ptr(server.diskWrites), buffers = server.frameBuffers](
                    std::vector<std::uint8_t> message, std::function<void(const std::vector<std::uint8_t>&)> write) {
        if (auto writes = queue.lock()) {
            writes->dispatch([message = std::move(message), write = std::move(write), buffers]() mutable {
                write(message);
                buffers->give(std::move(message));
            });
        }
    };
    return { std::move(resume), std::move(send), std::move(disk) };
}

// Replies leave in the order of their requests, and the next request is read only when the ones
// handed on allow it, so that a reply waiting for the catalogue is never overtaken.
void SmbConnection::replied(std::uint64_t number, std::optional<std::vector<std::uint8_t>> reply)
{
    if (!socket || number < firstPending || number - firstPending >= pending.size())
        return;
    auto& request = pending[number - firstPending];
    request.answered = true;
    request.reply = std::move(reply);
    // Example: with 5, 6 and 7 pending, an answer to 6 waits here; the answer to 5 then sends both
    // and leaves 7 in front.
    while (!pending.empty() && pending.front().answered) {
        if (pending.front().reply)
            socket->write(std::move(*pending.front().reply), kTagReply);
        pending.pop_front();
        ++firstPending;
    }
    // `parked` is emptied before handOn(), as readNext() would stop at it.
    if (parked && pending.empty())
        return handOn(*std::exchange(parked, std::nullopt));
    readNext();
}

double SmbConnection::socketShouldTimeoutRead(kit::net::TcpSocket&, long tag, double elapsed, std::size_t)
{
    if (tag == kTagMessage)
        kit::logError("SMB connection from " + peer + " dropped: a frame's body did not come within "
            + std::to_string(static_cast<int>(server.settings.frameBodySeconds)) + " s");
    // The first header has 2 s, then gets 15 s more; when asked again at about 17 s, past the
    // limit of 10, it gets none and the read times out.
    return tag == kTagHeader && !firstHeaderRead && elapsed <= kLastExtensionAfter ? kFirstHeaderExtension : 0;
}

void SmbConnection::socketDidWrite(kit::net::TcpSocket&, long)
{
    server.delegateFS.messageReceived("SMB");
}

void SmbConnection::socketDidDisconnect(kit::net::TcpSocket&, const std::optional<kit::Error>&)
{
    auto keepAlive = shared_from_this();
    cancelNameWait();
    const bool gaveUp = !closedHere && !started;
    // From here replied(), readNext() and start() do nothing, since they test the socket.
    socket.reset();
    server.commands.connectionEnded(state);
    server.connectionEnded(*this);
    if (gaveUp)
        server.heldConnectionClosed(peer);
}
