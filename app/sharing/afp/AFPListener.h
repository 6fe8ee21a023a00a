#pragma once

#include "app/sharing/connections/ConnectionCaps.h"
#include "app/sharing/connections/SharingSettings.h"
#include "kit/foundation/Error.h"
#include "kit/foundation/LoopThread.h"
#include "kit/net/TcpListener.h"
#include "kit/net/TcpSocket.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class AFPConnection;
class AFPServer;
class AFPSession;
enum class Consent;
namespace kit::net {
class DnsSd;
class DnsSdOperation;
}

// What the listener asks of the facade. Thread: the listener's server thread for canConnectToIp,
// the connections' threads for the signals, which come with every request: an implementation that
// shows them posts no more than it must to the main thread.
class AFPListenerDelegate {
public:
    virtual ~AFPListenerDelegate() = default;
    virtual Consent canConnectToIp(const std::string& ip) = 0;
    virtual void messageReceived() = 0;
    virtual void tickleReceived() = 0;
    // The computer at `ip` closed a connection that was parked waiting for the user's answer.
    virtual void heldConnectionClosed(const std::string& ip) = 0;
};

// The AFP server's front door: the listening socket, the DNS-SD publication of
// "_afpovertcp._tcp.", the connections that wait for the user's consent, and the registries of
// live connections and parked sessions.
//
// The listening socket and the connections waiting for consent live on the listener's server
// thread ("AFP server"), which accepts, asks the delegate and starts each connection's thread, so
// the main thread never waits for a connection's thread. A connection from an allowed address gets
// its AFPConnection at once; one from a denied address is closed at once; one from an address the
// user has not answered yet is parked until `allowConnectionToIp` or `denyConnectionToIp`, at most
// kMaxParkedPerAddress per address (the oldest is closed first). A parked connection is read ahead
// though not served, so that a computer that gives up and closes it is heard and the delegate told;
// what it sent meanwhile goes to its AFPConnection with it. An ended connection is let go on
// the reaper, a thread of the listener's own, so that neither the main thread nor the connection's
// own waits for the connection's thread.
// Stopping closes the listening socket and sends every client the attention 0x8000 and closes it
// without waiting; the reaper then waits for those connections to finish, lets them go and drops
// the parked sessions. Only the teardown (`awaitStopped`, the destructor) waits for that.
// Thread: main, except the operations marked "any thread".
class AFPListener final {
public:
    static constexpr std::size_t kMaxParkedPerAddress = 4;
    static constexpr const char* kServiceType = "_afpovertcp._tcp.";

    AFPListener(
        std::shared_ptr<AFPServer> server, AFPListenerDelegate& delegate, std::shared_ptr<kit::net::DnsSd> dnsSd);
    ~AFPListener();
    AFPListener(const AFPListener&) = delete;
    AFPListener& operator=(const AFPListener&) = delete;

    // Listens on all IPv4 addresses at `port` (0: the system chooses) and publishes the service;
    // nothing when listening already. A refused publication does not fail the start. The limits
    // of `settings` apply: a connection whose client began a frame and does not finish it within
    // the frame time is closed, and connections past the caps are closed as they come.
    [[nodiscard]] kit::Expected<void> start(std::uint16_t port, const SharingSettings& settings);
    // Without waiting; the connections and parked sessions end on the listener's threads.
    void stop();
    // Teardown: waits, within the stop deadline, until what `stop` handed on is done, so nothing of
    // the listener's reaches the volumes afterwards.
    void awaitStopped();

    // Any thread.
    const std::shared_ptr<AFPServer>& server() const { return mServer; }
    std::uint16_t port() const { return mPort; }
    double frameBodySeconds() const { return bodySeconds; }
    const std::string& host() const { return mHost; }
    std::size_t activeConnectionCount() const;
    std::size_t idleSessionCount() const;
    std::size_t parkedConnectionCount() const;
    // Whether a connection from `ip` is parked waiting for the user's answer.
    bool isHolding(const std::string& ip) const;

    // Names of the count announcements: posted on kit's default notification center, with the
    // listener as object, on the thread that changed the count, while monitoring is on.
    static constexpr const char* kActiveConnectionCount = "activeConnectionCount";
    static constexpr const char* kIdleSessionCount = "idleSessionCount";
    void setStatisticsMonitoring(bool enabled) { mStatisticsMonitoring = enabled; }

    // Any thread: the registries.
    void addConnection(std::shared_ptr<AFPConnection> connection);
    // Lets the ended connection go on the reaper's thread, which joins the connection's.
    void removeConnection(AFPConnection& connection);
    void pushIdleSession(std::shared_ptr<AFPSession> session);
    std::shared_ptr<AFPSession> popIdleSessionWithToken(const std::string& token);

    // Any thread: the user's answer for the connections parked from `ip`.
    void allowConnectionToIp(const std::string& ip);
    void denyConnectionToIp(const std::string& ip);

    // Any thread: traffic signals, passed to the delegate on the calling thread.
    void messageReceived();
    void tickleReceived();

    // The service name: the device name kept to ASCII letters and digits, at most 15, else
    // "IOSDEVICE".
    static std::string currDeviceNameEdited(const std::string& deviceName);
    // The same for this device's own name.
    static std::string currDeviceNameEdited();

private:
    struct Parked {
        std::string ip;
        std::shared_ptr<kit::net::TcpSocket> socket; // on the server thread, watched for its close
    };
    class ParkedWatch;

    // On the server thread.
    [[nodiscard]] kit::Expected<void> listen(std::uint16_t port);
    void connectionAccepted(kit::net::AcceptedSocket accepted);
    void park(std::string ip, kit::net::AcceptedSocket accepted);
    void startParkedFrom(const std::string& ip);
    void closeParkedFrom(const std::string& ip);
    // The computer closed a parked connection.
    void parkedClosed(const kit::net::TcpSocket& socket);
    void stopOnServerThread();
    // On the reaper's thread: waits for the stopped connections to finish, lets them go, then ends
    // the parked sessions.
    void reap(std::vector<std::shared_ptr<AFPConnection>> stopped);
    // Whether an allowed connection from `ip` is past the caps.
    bool refuses(const std::string& ip);
    // After the change, its lock released.
    void announce(const char* key);
    void registerNameService();

    std::shared_ptr<AFPServer> mServer;
    // As the listener's threads reach it; cleared when the listener goes.
    std::atomic<AFPListenerDelegate*> listenerDelegate;
    std::shared_ptr<kit::net::DnsSd> dnsSd;
    std::shared_ptr<kit::net::TcpListener> mHandle; // server thread only
    std::unique_ptr<kit::net::DnsSdOperation> publication;
    bool listening = false; // main thread only
    std::atomic<std::uint16_t> mPort = 0;
    std::atomic<double> bodySeconds = SharingSettings::kFrameBodySeconds;
    std::optional<ConnectionCaps> caps; // from the start on; guarded by connectionsMutex
    std::string mHost;
    mutable std::mutex parkedMutex; // guards connectionsArray, changed on the server thread only
    std::deque<Parked> connectionsArray;
    std::shared_ptr<ParkedWatch> parkedWatch; // the parked sockets' delegate
    std::atomic<bool> mStatisticsMonitoring = false;

    mutable std::mutex connectionsMutex; // guards mConnections and caps
    std::vector<std::shared_ptr<AFPConnection>> mConnections;
    mutable std::mutex idleSessionsMutex; // guards mIdleSessions
    std::vector<std::shared_ptr<AFPSession>> mIdleSessions;
    kit::LoopThread reaper { "AFPReaper" };
    kit::LoopThread serverThread { "AFP server" }; // last: joined first, as it posts to the reaper
};
