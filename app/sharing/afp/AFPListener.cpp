#include "app/sharing/afp/AFPListener.h"

#include "app/sharing/afp/AFPConnection.h"
#include "app/sharing/afp/AFPSession.h"
#include "app/sharing/afp/AFPWire.h"
#include "app/sharing/connections/MRFSServerDelegate.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Text.h"
#include "kit/net/DnsSd.h"

#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <future>
#include <utility>

namespace {

// A stop waits no longer for one connection to send its attention and close.
constexpr double kConnectionStopDeadline = AFPMessage::kWriteTimeout + 5;

// Waits, without serving the main loop, until `thread` has run what was posted to it before, or
// `seconds` passed. Nothing the listener's threads run needs the main thread.
void awaitQueued(kit::LoopThread& thread, double seconds)
{
    auto reached = std::make_shared<std::promise<void>>();
    auto future = reached->get_future();
    thread.post([reached] { reached->set_value(); });
    (void)future.wait_for(std::chrono::duration<double>(seconds));
}

std::string base26(long value)
{
    std::string letters;
    while (value > 0) {
        letters += static_cast<char>('a' + value % 26);
        value /= 26;
    }
    return letters;
}

std::string systemDeviceName()
{
    std::array<char, 256> name {};
    if (gethostname(name.data(), name.size() - 1) != 0)
        return {};
    return name.data();
}

} // namespace

// Hears, on the server thread, a parked socket's close.
class AFPListener::ParkedWatch final : public kit::net::TcpSocketDelegate {
public:
    explicit ParkedWatch(AFPListener& listener)
        : listener(listener)
    {
    }
    void socketDidDisconnect(kit::net::TcpSocket& socket, const std::optional<kit::Error>&) override
    {
        listener.parkedClosed(socket);
    }

private:
    AFPListener& listener;
};

AFPListener::AFPListener(
    std::shared_ptr<AFPServer> server, AFPListenerDelegate& delegate, std::shared_ptr<kit::net::DnsSd> dnsSd)
    : mServer(std::move(server))
    , listenerDelegate(&delegate)
    , dnsSd(std::move(dnsSd))
    , parkedWatch(std::make_shared<ParkedWatch>(*this))
{
}

AFPListener::~AFPListener()
{
    stop();
    awaitStopped();
    serverThread.stop();
    listenerDelegate = nullptr;
}

kit::Expected<void> AFPListener::start(std::uint16_t port, const SharingSettings& settings)
{
    if (listening)
        return {};
    bodySeconds = settings.frameBodySeconds;
    {
        std::lock_guard lock(connectionsMutex);
        caps.emplace("AFP server", settings.maxConnectionsPerAddress, settings.maxConnections);
    }
    // The server thread never waits for the main thread, so waiting here for it to listen cannot
    // wait on anything that waits for us.
    std::promise<kit::Expected<void>> listened;
    serverThread.post([&] { listened.set_value(listen(port)); });
    if (auto result = listened.get_future().get(); !result)
        return result;
    listening = true;
    if (dnsSd) {
        publication = dnsSd->publish(currDeviceNameEdited(systemDeviceName()), kServiceType, mPort,
            [](const std::optional<kit::Error>& refusal) {
                if (refusal)
                    kit::logWarning(kit::format("AFP service not published: %@", refusal->message));
            });
    }
    registerNameService();
    return {};
}

// Only the unique host name is made: a local-only address record has no counterpart in a DNS-SD
// daemon whose records go to the network, and nothing here reads one.
void AFPListener::registerNameService()
{
    timeval now {};
    gettimeofday(&now, nullptr);
    long seconds = now.tv_sec;
    std::string sign = "p";
    if (seconds < 0) {
        sign = "n";
        seconds = -seconds;
    }
    mHost = sign + base26(seconds) + "-u" + base26(now.tv_usec) + ".mrfs.local";
}

kit::Expected<void> AFPListener::listen(std::uint16_t port)
{
    auto created = kit::net::TcpListener::create(kit::net::SocketLoop::of(serverThread), "0.0.0.0", port,
        [this](kit::net::AcceptedSocket accepted) { connectionAccepted(std::move(accepted)); });
    if (!created)
        return tl::unexpected(created.error());
    mHandle = *created;
    mPort = mHandle->port();
    return {};
}

void AFPListener::stop()
{
    listening = false;
    publication.reset();
    serverThread.post([this] { stopOnServerThread(); });
}

void AFPListener::stopOnServerThread()
{
    mHandle.reset();
    {
        std::lock_guard lock(parkedMutex);
        connectionsArray.clear();
    }
    std::vector<std::shared_ptr<AFPConnection>> live;
    {
        std::lock_guard lock(connectionsMutex);
        live = mConnections;
    }
    for (const auto& connection : live)
        connection->shutdown();
    reaper.post([this, live = std::move(live)]() mutable { reap(std::move(live)); });
}

void AFPListener::reap(std::vector<std::shared_ptr<AFPConnection>> stopped)
{
    for (const auto& connection : stopped)
        (void)connection->finished().waitFor(kConnectionStopDeadline);
    stopped.clear();
    std::vector<std::shared_ptr<AFPSession>> idle;
    {
        std::lock_guard lock(idleSessionsMutex);
        idle = std::exchange(mIdleSessions, {});
    }
    if (!idle.empty())
        announce(kIdleSessionCount);
    for (const auto& session : idle)
        session->stop();
}

// The main thread waits without serving its loop: the listener's owner may be going already, with
// work of its own still posted there. What the reaper still held when it is joined would go on the
// main thread, turning its loop.
void AFPListener::awaitStopped()
{
    awaitQueued(serverThread, kConnectionStopDeadline);
    awaitQueued(reaper, 2 * kConnectionStopDeadline);
}

std::size_t AFPListener::activeConnectionCount() const
{
    std::lock_guard lock(connectionsMutex);
    return mConnections.size();
}

std::size_t AFPListener::idleSessionCount() const
{
    std::lock_guard lock(idleSessionsMutex);
    return mIdleSessions.size();
}

void AFPListener::announce(const char* key)
{
    if (mStatisticsMonitoring)
        kit::NotificationCenter::defaultCenter().post(key, this);
}

void AFPListener::addConnection(std::shared_ptr<AFPConnection> connection)
{
    {
        std::lock_guard lock(connectionsMutex);
        mConnections.push_back(std::move(connection));
    }
    announce(kActiveConnectionCount);
}

void AFPListener::removeConnection(AFPConnection& connection)
{
    std::shared_ptr<AFPConnection> removed;
    {
        std::lock_guard lock(connectionsMutex);
        const auto found = std::find_if(
            mConnections.begin(), mConnections.end(), [&](const auto& held) { return held.get() == &connection; });
        if (found == mConnections.end())
            return;
        removed = std::move(*found);
        mConnections.erase(found);
        if (caps)
            caps->connectionEnded(removed->peerAddress());
        // The connection's thread is still inside its last step: letting the connection go lets
        // that step finish, then joins the thread, so it happens on neither the connection's thread
        // nor main. Queued under the lock: a stop that lists the connections after this removal
        // queues its own wait behind it, so this listener outlives the rest of this call.
        reaper.post([removed = std::move(removed)]() mutable { removed.reset(); });
    }
    announce(kActiveConnectionCount);
}

void AFPListener::pushIdleSession(std::shared_ptr<AFPSession> session)
{
    {
        std::lock_guard lock(idleSessionsMutex);
        mIdleSessions.push_back(std::move(session));
    }
    announce(kIdleSessionCount);
}

std::shared_ptr<AFPSession> AFPListener::popIdleSessionWithToken(const std::string& token)
{
    std::shared_ptr<AFPSession> session;
    {
        std::lock_guard lock(idleSessionsMutex);
        const auto found = std::find_if(mIdleSessions.begin(), mIdleSessions.end(),
            [&](const auto& held) { return !token.empty() && held->sessionToken() == token; });
        if (found == mIdleSessions.end())
            return nullptr;
        session = std::move(*found);
        mIdleSessions.erase(found);
    }
    announce(kIdleSessionCount);
    return session;
}

void AFPListener::connectionAccepted(kit::net::AcceptedSocket accepted)
{
    std::string ip = accepted.peer().address;
    accepted.setNoDelay(); // a reply's last segment leaves without waiting for the client's ack
    auto* asked = listenerDelegate.load();
    const Consent answer = asked ? asked->canConnectToIp(ip) : Consent::deny;
    if (answer == Consent::allow) {
        if (!refuses(ip))
            AFPConnection::create(std::move(accepted), *this);
        return; // a refused socket closes as it goes
    }
    if (answer == Consent::hold)
        park(std::move(ip), std::move(accepted));
    // a denied socket closes as it goes
}

void AFPListener::park(std::string ip, kit::net::AcceptedSocket accepted)
{
    auto socket = kit::net::TcpSocket::adopt(kit::net::SocketLoop::of(serverThread), std::move(accepted), parkedWatch);
    socket->watchForClose(true);
    std::lock_guard lock(parkedMutex);
    const auto fromIp = [&](const Parked& parked) { return parked.ip == ip; };
    if (static_cast<std::size_t>(std::count_if(connectionsArray.begin(), connectionsArray.end(), fromIp))
        >= kMaxParkedPerAddress)
        connectionsArray.erase(std::find_if(connectionsArray.begin(), connectionsArray.end(), fromIp));
    connectionsArray.push_back(Parked { std::move(ip), std::move(socket) });
}

std::size_t AFPListener::parkedConnectionCount() const
{
    std::lock_guard lock(parkedMutex);
    return connectionsArray.size();
}

bool AFPListener::isHolding(const std::string& ip) const
{
    std::lock_guard lock(parkedMutex);
    return std::any_of(
        connectionsArray.begin(), connectionsArray.end(), [&](const Parked& parked) { return parked.ip == ip; });
}

bool AFPListener::refuses(const std::string& ip)
{
    std::lock_guard lock(connectionsMutex);
    const auto fromAddress = static_cast<std::size_t>(std::count_if(mConnections.begin(), mConnections.end(),
        [&](const auto& connection) { return connection->peerAddress() == ip; }));
    return caps && caps->refuses(ip, fromAddress, mConnections.size());
}

void AFPListener::allowConnectionToIp(const std::string& ip)
{
    serverThread.post([this, ip] { startParkedFrom(ip); });
}

void AFPListener::denyConnectionToIp(const std::string& ip)
{
    serverThread.post([this, ip] { closeParkedFrom(ip); });
}

void AFPListener::startParkedFrom(const std::string& ip)
{
    std::vector<std::shared_ptr<kit::net::TcpSocket>> started;
    {
        std::lock_guard lock(parkedMutex);
        std::deque<Parked> kept;
        for (auto& parked : connectionsArray) {
            if (parked.ip == ip)
                started.push_back(std::move(parked.socket));
            else
                kept.push_back(std::move(parked));
        }
        connectionsArray = std::move(kept);
    }
    for (auto& socket : started) {
        if (!socket->isConnected())
            continue; // the computer closed it: nothing to serve
        // The socket keeps itself until it is handed over, after the read ahead under way.
        socket->handOver([this, socket](kit::net::AcceptedSocket accepted) {
            AFPConnection::create(std::move(accepted), *this);
        });
    }
}

void AFPListener::closeParkedFrom(const std::string& ip)
{
    std::lock_guard lock(parkedMutex);
    std::erase_if(connectionsArray, [&](const Parked& parked) { return parked.ip == ip; });
}

void AFPListener::parkedClosed(const kit::net::TcpSocket& socket)
{
    std::string ip;
    {
        std::lock_guard lock(parkedMutex);
        const auto found = std::find_if(connectionsArray.begin(), connectionsArray.end(),
            [&](const Parked& parked) { return parked.socket.get() == &socket; });
        if (found == connectionsArray.end())
            return;
        ip = found->ip;
        connectionsArray.erase(found);
    }
    if (auto* told = listenerDelegate.load())
        told->heldConnectionClosed(ip);
}

void AFPListener::messageReceived()
{
    if (auto* told = listenerDelegate.load())
        told->messageReceived();
}

void AFPListener::tickleReceived()
{
    if (auto* told = listenerDelegate.load())
        told->tickleReceived();
}

std::string AFPListener::currDeviceNameEdited()
{
    return currDeviceNameEdited(systemDeviceName());
}

std::string AFPListener::currDeviceNameEdited(const std::string& deviceName)
{
    // Decomposing first lets accented letters keep their base letter; other characters drop out.
    std::string kept;
    for (const char c : decomposedText(deviceName)) {
        if (((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) && kept.size() < 15)
            kept += c;
    }
    return kept.empty() ? "IOSDEVICE" : kept;
}
