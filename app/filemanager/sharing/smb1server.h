#pragma once

#include "app/filemanager/sharing/ConnectionCaps.h"
#include "app/filemanager/sharing/MRFSServerDelegate.h"
#include "app/filemanager/sharing/SharingSettings.h"
#include "app/filemanager/sharing/SmbCommands.h"
#include "app/filemanager/sharing/SmbFileSystem.h"

#include <memory>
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
// address starts or closes every connection waiting from it. Connections past the settings' caps
// (per address and in all) are closed as they come. Thread: main.
class smb1server final {
public:
    static constexpr double kNameLookupSeconds = 10;

    smb1server(MRFSServerDelegate& delegateFS, SmbFileSystemDelegate& delegate, SharingSettings settings);
    ~smb1server();
    smb1server(const smb1server&) = delete;
    smb1server& operator=(const smb1server&) = delete;

    void setFileSystems(std::vector<std::unique_ptr<SmbFileSystem>> adapters);
    // Listens on the settings' address and SMB port; a failure is logged and leaves it stopped.
    bool start();
    void stop();
    void startStop();
    bool isRunning() const { return listenSocket != nullptr; }
    // The port listened on (the system's choice when the settings say 0); 0 when stopped.
    std::uint16_t port() const;
    std::size_t connectionCount() const { return connectedSockets.size(); }
    // Connections accepted and not yet let in.
    std::size_t heldConnectionCount() const;

    SmbFileSystem* delegateForKey(std::int64_t key) const { return commands.delegateForKey(key); }
    void allowConnectionToIp(const std::string& ip);
    void denyConnectionToIp(const std::string& ip);
    Consent canConnIP(const std::string& ip, const std::string& device);
    // The computer at `ip` named itself: its waiting connections stop waiting for the name and the
    // controller decides with it.
    void nameFound(const std::string& ip, const std::string& device);

private:
    friend class SmbConnection;
    void accepted(kit::net::AcceptedSocket socket);
    // No NetBIOS name came for the connection's address: the controller decides.
    void nbnsTimeOutReached(const std::shared_ptr<SmbConnection>& connection);
    void decide(const std::string& ip, const std::string& device);
    void connectionEnded(const SmbConnection& connection);

    MRFSServerDelegate& delegateFS;
    SharingSettings settings;
    std::vector<std::unique_ptr<SmbFileSystem>> fileSystems;
    SmbCommands commands;
    std::shared_ptr<kit::net::TcpListener> listenSocket;
    std::vector<std::shared_ptr<SmbConnection>> connectedSockets;
    ConnectionCaps caps;
};
