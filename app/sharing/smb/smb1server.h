#pragma once

#include "app/sharing/connections/ConnectionCaps.h"
#include "app/sharing/connections/MRFSServerDelegate.h"
#include "app/sharing/connections/SharingSettings.h"
#include "app/sharing/smb/SmbCommands.h"
#include "app/sharing/smb/SmbFileSystem.h"
#include "kit/foundation/BufferPool.h"
#include "kit/foundation/LoopThread.h"
#include "kit/foundation/SerialQueue.h"
#include "kit/net/SocketLoop.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class SmbConnection;
namespace kit::net {
class AcceptedSocket;
class TcpListener;
}

// The SMB1 file server (dialect NT LM 0.12): each volume of the map is one disk share, named by its
// volume name. A computer the user already let in is served at once. Any other is held unread
// until the sharing controller lets its address in: once the computer gave its NetBIOS name, or
// after 10 seconds without one, the controller is asked, and the user's later answer for that
// address starts or closes every connection waiting from it; a computer that closes one of them
// first is reported to the controller, which tells whether it gave up. Connections past the settings' caps
// (per address and in all) are closed as they come.
//
// Thread: the owner's calls on the main thread. The listener, the connections, their timers and
// file data live on the server's own loop thread ("SMB server"), made by `start` and joined by
// `stop`; answers for an address and the catalogue's answers reach it as posted messages. File
// writes go to the disk on a queue of their own ("SMB disk writes"), one at a time in the order
// they came, so that a connection reads its next request meanwhile; their results come back to
// the loop thread as posted messages. The connection list is guarded by `connectionsMutex`, which
// is held only to change or count it.
class smb1server final {
public:
    static constexpr double kNameLookupSeconds = 10;

    smb1server(MRFSServerDelegate& delegateFS, LoopbackFileSystemDelegate& delegate, SharingSettings settings);
    ~smb1server();
    smb1server(const smb1server&) = delete;
    smb1server& operator=(const smb1server&) = delete;

    void setFileSystems(std::vector<std::unique_ptr<SmbFileSystem>> adapters);
    // Listens on the settings' address and SMB port; a failure is logged and leaves it stopped.
    bool start();
    void stop();
    void startStop();
    bool isRunning() const { return loop != nullptr; }
    // The port listened on (the system's choice when the settings say 0); 0 when stopped.
    std::uint16_t port() const { return listeningPort; }
    std::size_t connectionCount() const;
    // Connections accepted and not yet let in.
    std::size_t heldConnectionCount() const;
    // Whether a connection from `ip` waits to be let in. Thread: any.
    bool isHolding(const std::string& ip) const;

    SmbFileSystem* delegateForKey(std::int64_t key) const { return commands.delegateForKey(key); }
    // The user's answers for an address. Thread: any.
    void allowConnectionToIp(const std::string& ip);
    void denyConnectionToIp(const std::string& ip);
    Consent canConnIP(const std::string& ip, const std::string& device);
    // The computer at `ip` named itself: its waiting connections stop waiting for the name and the
    // controller decides with it. Thread: any.
    void nameFound(const std::string& ip, const std::string& device);

private:
    friend class SmbConnection;
    // Runs `work` on the server's thread: now when called there, else posted; dropped when stopped.
    void onServerThread(std::function<void()> work);
    kit::net::SocketLoop socketLoop() const;
    // A snapshot of the connections. Thread: any.
    std::vector<std::shared_ptr<SmbConnection>> connections() const;
    void accepted(kit::net::AcceptedSocket socket);
    void startConnectionsFrom(const std::string& ip);
    void closeConnectionsFrom(const std::string& ip);
    void nameFoundOnServerThread(const std::string& ip, const std::string& device);
    // No NetBIOS name came for the connection's address: the controller decides.
    void nbnsTimeOutReached(const std::shared_ptr<SmbConnection>& connection);
    void decide(const std::string& ip, const std::string& device);
    void connectionEnded(const SmbConnection& connection);
    // A computer closed a connection that waited for the user's answer: the controller, which
    // knows what waits on either server, decides whether the computer gave up.
    void heldConnectionClosed(const std::string& ip);

    MRFSServerDelegate& delegateFS;
    SharingSettings settings;
    std::vector<std::unique_ptr<SmbFileSystem>> fileSystems;
    SmbCommands commands;
    std::shared_ptr<kit::net::TcpListener> listenSocket;
    std::atomic<std::uint16_t> listeningPort = 0;
    mutable std::mutex connectionsMutex; // guards connectedSockets
    std::vector<std::shared_ptr<SmbConnection>> connectedSockets;
    ConnectionCaps caps;
    // Shared only so that a connection's route finds out whether it still runs.
    std::shared_ptr<kit::SerialQueue> diskWrites;
    // Frames the connections read into. Shared with the writes on the disk thread, which hand their
    // frames back; as many are kept as the writes of a few connections in flight at once.
    std::shared_ptr<kit::BufferPool> frameBuffers = std::make_shared<kit::BufferPool>(16);
    // Last: stopped and joined before the connections and the listener go. Shared only so that a
    // connection's answer coming back from the catalogue's thread finds out whether it still runs.
    std::shared_ptr<kit::LoopThread> loop;
};
