/*
 * Accepts connections on a loop thread of its own and holds each one until a verdict for its
 * address starts or closes it. An accepted socket passes the caps and joins the list; a name found
 * or a name wait run out then leads to `decide`, which asks the delegate. A later answer from the
 * user takes the same start or close path through `onServerThread`. A set `loop` is what running
 * means, so `start` and `stop` return at once when there is nothing to change.
 */
#include "app/sharing/smb/smb1server.h"

#include "app/sharing/smb/SmbConnection.h"
#include "kit/foundation/Log.h"
#include "kit/net/TcpListener.h"

#include <algorithm>
#include <future>

// The caps read `this->settings` because the parameter of the same name is already moved from:
// members are set up in the order of their declaration.
smb1server::smb1server(MRFSServerDelegate& delegateFS, LoopbackFileSystemDelegate& delegate, SharingSettings settings)
    : delegateFS(delegateFS)
    , settings(std::move(settings))
    , commands(fileSystems, delegate)
    , caps("SMB server", this->settings.maxConnectionsPerAddress, this->settings.maxConnections)
{
}

smb1server::~smb1server()
{
    stop();
}

// Destroys the adapters held until now, so a pointer got earlier from `delegateForKey` must not be
// kept across this call.
void smb1server::setFileSystems(std::vector<std::unique_ptr<SmbFileSystem>> adapters)
{
    fileSystems = std::move(adapters);
}

kit::net::SocketLoop smb1server::socketLoop() const
{
    return kit::net::SocketLoop::of(*loop);
}

void smb1server::onServerThread(std::function<void()> work)
{
    if (!loop)
        return;
    if (loop->isCurrent())
        work();
    else
        loop->post(std::move(work));
}

bool smb1server::start()
{
    if (loop)
        return true;
    loop = std::make_shared<kit::LoopThread>("SMB server");
    diskWrites = std::make_shared<kit::SerialQueue>("SMB disk writes");
    // The listener lives on the server's thread. Its thread has nothing else to do yet, so waiting
    // for it here, at the server's start, cannot wait on anything that waits for us.
    std::promise<kit::Expected<std::shared_ptr<kit::net::TcpListener>>> made;
    // The work borrows `made` from this stack frame, which stays in place because `get` below
    // waits for the value.
    loop->post([&] {
        made.set_value(kit::net::TcpListener::create(socketLoop(), settings.bindAddress, settings.smbPort,
            [this](kit::net::AcceptedSocket socket) { accepted(std::move(socket)); }));
    });
    auto listener = made.get_future().get();
    if (!listener) {
        kit::logError("SMB server not started: " + listener.error().message);
        // With `loop` left set, the next `start` would return true without listening.
        loop.reset();
        diskWrites.reset();
        return false;
    }
    listenSocket = *listener;
    listeningPort = listenSocket->port();
    return true;
}

// Must not be called on the server's own thread, which would then wait for work that only it can
// run.
void smb1server::stop()
{
    if (!loop)
        return;
    // The listener and the connections end on their own thread, which never waits for the
    // catalogue's, so waiting for it here cannot deadlock.
    std::promise<void> ended;
    loop->post([&] {
        listenSocket.reset();
        for (const auto& connection : connections())
            connection->close();
        ended.set_value();
    });
    // Waiting before the loop is stopped makes sure that the listener was released and the
    // connections were told to close.
    ended.get_future().wait();
    loop->stop();
    listeningPort = 0;
    loop.reset();
    // Writes still queued reach the disk; their answers, with the loop gone, are dropped.
    diskWrites.reset();
}

void smb1server::startStop()
{
    if (isRunning())
        stop();
    else
        start();
}

std::vector<std::shared_ptr<SmbConnection>> smb1server::connections() const
{
    std::lock_guard lock(connectionsMutex);
    return connectedSockets;
}

std::size_t smb1server::connectionCount() const
{
    std::lock_guard lock(connectionsMutex);
    return connectedSockets.size();
}

std::size_t smb1server::heldConnectionCount() const
{
    std::lock_guard lock(connectionsMutex);
    return static_cast<std::size_t>(std::count_if(connectedSockets.begin(), connectedSockets.end(),
        [](const auto& connection) { return !connection->isStarted(); }));
}

bool smb1server::isHolding(const std::string& ip) const
{
    std::lock_guard lock(connectionsMutex);
    return std::any_of(connectedSockets.begin(), connectedSockets.end(),
        [&](const auto& connection) { return connection->peerAddress() == ip && !connection->isStarted(); });
}

void smb1server::accepted(kit::net::AcceptedSocket socket)
{
    const std::string ip = socket.peer().address;
    // One snapshot gives both counts, so they agree with each other. It includes connections
    // already started and leaves out the new socket.
    const auto held = connections();
    const auto fromAddress = static_cast<std::size_t>(std::count_if(
        held.begin(), held.end(), [&](const auto& connection) { return connection->peerAddress() == ip; }));
    if (caps.refuses(ip, fromAddress, held.size()))
        return; // the socket closes as it goes
    auto connection = SmbConnection::create(*this, std::move(socket));
    std::lock_guard lock(connectionsMutex);
    connectedSockets.push_back(std::move(connection));
}

// An empty device name tells the delegate that none was found.
void smb1server::nbnsTimeOutReached(const std::shared_ptr<SmbConnection>& connection)
{
    decide(connection->peerAddress(), "");
}

void smb1server::nameFound(const std::string& ip, const std::string& device)
{
    onServerThread([this, ip, device] { nameFoundOnServerThread(ip, device); });
}

void smb1server::nameFoundOnServerThread(const std::string& ip, const std::string& device)
{
    bool waiting = false;
    for (const auto& connection : connections()) {
        // The call stands before `||` so that it runs for each connection: with two waiting from
        // one address, the reverse order would skip the second once the first returned true.
        if (connection->peerAddress() == ip && !connection->isStarted())
            waiting = connection->stopNameWait() || waiting;
    }
    // Asks once for the address, however many connections were waiting, and not at all when no
    // call returned true.
    if (waiting)
        decide(ip, device);
}

// The verdict holds for the address, not for one connection: with three held from it, a single
// timeout answered with allow starts all three.
void smb1server::decide(const std::string& ip, const std::string& device)
{
    switch (canConnIP(ip, device)) {
    case Consent::allow:
        startConnectionsFrom(ip);
        break;
    case Consent::deny:
        closeConnectionsFrom(ip);
        break;
    case Consent::hold:
        break; // the user's answer comes as allowConnectionToIp or denyConnectionToIp
    }
}

Consent smb1server::canConnIP(const std::string& ip, const std::string& device)
{
    return delegateFS.canConnectToIp(ip, device, SharingServer::smb);
}

void smb1server::allowConnectionToIp(const std::string& ip)
{
    onServerThread([this, ip] { startConnectionsFrom(ip); });
}

void smb1server::denyConnectionToIp(const std::string& ip)
{
    onServerThread([this, ip] { closeConnectionsFrom(ip); });
}

void smb1server::startConnectionsFrom(const std::string& ip)
{
    // The copied list keeps its connections alive and lets `connectionEnded` take the mutex and
    // shrink the real one during the walk. Those already started are passed over, so a repeated
    // allow does not start them twice.
    for (const auto& connection : connections()) {
        if (connection->peerAddress() == ip && !connection->isStarted())
            connection->start();
    }
}

// Takes in started connections as well, so a denial also ends those already being served.
void smb1server::closeConnectionsFrom(const std::string& ip)
{
    for (const auto& connection : connections()) {
        if (connection->peerAddress() == ip)
            connection->close();
    }
}

void smb1server::connectionEnded(const SmbConnection& connection)
{
    // The address is read before the erase below, which drops the list's reference and may destroy
    // the connection unless the caller holds another.
    caps.connectionEnded(connection.peerAddress());
    std::lock_guard lock(connectionsMutex);
    std::erase_if(connectedSockets, [&](const auto& held) { return held.get() == &connection; });
}

void smb1server::heldConnectionClosed(const std::string& ip)
{
    delegateFS.heldConnectionClosed(ip);
}
