/*
 * Takes in SMB connections and matches every decision to them by peer address. A socket that
 * passes the caps becomes an SmbConnection in connectedSockets and stays held there until
 * nameFound or nbnsTimeOutReached leads to decide, which puts the question to delegateFS. An
 * immediate answer is carried out at once; on hold nothing changes until allowConnectionToIp or
 * denyConnectionToIp is called from outside. connectionEnded takes the connection out of the list
 * and the caps.
 */
#include "app/filemanager/sharing/smb1server.h"

#include "app/filemanager/sharing/SmbConnection.h"
#include "kit/foundation/Log.h"
#include "kit/net/TcpListener.h"

#include <algorithm>

// caps reads this->settings because the parameter of the same name has already been moved from by
// then.
smb1server::smb1server(MRFSServerDelegate& delegateFS, SmbFileSystemDelegate& delegate, SharingSettings settings)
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

void smb1server::setFileSystems(std::vector<std::unique_ptr<SmbFileSystem>> adapters)
{
    fileSystems = std::move(adapters);
}

bool smb1server::start()
{
    if (listenSocket)
        return true;
    auto listener = kit::net::TcpListener::create(kit::net::SocketLoop::main(), settings.bindAddress, settings.smbPort,
        [this](kit::net::AcceptedSocket socket) { accepted(std::move(socket)); });
    if (!listener) {
        kit::logError("SMB server not started: " + listener.error().message);
        return false;
    }
    listenSocket = *listener;
    return true;
}

void smb1server::stop()
{
    listenSocket.reset();
    // The list is emptied before the loop, since a close that reports through connectionEnded
    // erases from connectedSockets and would invalidate an iteration over it.
    auto connections = std::move(connectedSockets);
    for (const auto& connection : connections)
        connection->close();
}

void smb1server::startStop()
{
    if (isRunning())
        stop();
    else
        start();
}

std::uint16_t smb1server::port() const
{
    return listenSocket ? listenSocket->port() : 0;
}

std::size_t smb1server::heldConnectionCount() const
{
    return static_cast<std::size_t>(std::count_if(connectedSockets.begin(), connectedSockets.end(),
        [](const auto& connection) { return !connection->isStarted(); }));
}

void smb1server::accepted(kit::net::AcceptedSocket socket)
{
    const std::string ip = socket.peer().address;
    // Neither count includes the new socket, which joins the list only after the check.
    const auto fromAddress = static_cast<std::size_t>(std::count_if(connectedSockets.begin(), connectedSockets.end(),
        [&](const auto& connection) { return connection->peerAddress() == ip; }));
    if (caps.refuses(ip, fromAddress, connectedSockets.size()))
        return; // the socket closes as it goes
    connectedSockets.push_back(SmbConnection::create(*this, std::move(socket)));
}

void smb1server::nbnsTimeOutReached(const std::shared_ptr<SmbConnection>& connection)
{
    decide(connection->peerAddress(), "");
}

void smb1server::nameFound(const std::string& ip, const std::string& device)
{
    bool waiting = false;
    for (const auto& connection : connectedSockets) {
        // stopNameWait stands left of || so that it runs for each held connection; the other way
        // round, a second connection from the same address would go on waiting.
        if (connection->peerAddress() == ip && !connection->isStarted())
            waiting = connection->stopNameWait() || waiting;
    }
    if (waiting)
        decide(ip, device);
}

void smb1server::decide(const std::string& ip, const std::string& device)
{
    switch (canConnIP(ip, device)) {
    case Consent::allow:
        allowConnectionToIp(ip);
        break;
    case Consent::deny:
        denyConnectionToIp(ip);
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
    // Iterates over a copy, whose shared pointers also keep the connections alive if starting one
    // changes the list.
    for (const auto& connection : std::vector(connectedSockets)) {
        if (connection->peerAddress() == ip && !connection->isStarted())
            connection->start();
    }
}

void smb1server::denyConnectionToIp(const std::string& ip)
{
    // Unlike allowing, denying also closes connections that are already started.
    for (const auto& connection : std::vector(connectedSockets)) {
        if (connection->peerAddress() == ip)
            connection->close();
    }
}

void smb1server::connectionEnded(const SmbConnection& connection)
{
    // The address is read before the erase, which may release the last pointer to the connection.
    caps.connectionEnded(connection.peerAddress());
    std::erase_if(connectedSockets, [&](const auto& held) { return held.get() == &connection; });
}
