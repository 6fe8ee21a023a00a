#pragma once

#include "app/sharing/smb/SmbCommands.h"
#include "kit/net/SocketLoop.h"
#include "kit/net/TcpListener.h"
#include "kit/net/TcpSocket.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

class smb1server;

// One computer's SMB connection: NetBIOS session framing (17-bit lengths), one request at a time,
// and what the computer opened and searched, which ends with the connection. Nothing is read until
// the server starts the connection after consent. A frame's body must follow its header within the
// settings' time, or the connection is dropped. While a request waits for the catalogue the
// connection reads nothing more, so its replies keep the order of its requests; the other
// connections are served meanwhile. An answer coming back after the connection ended is dropped.
// Thread: the server's loop thread, but for `peerAddress` and `isStarted` (any).
class SmbConnection final : public kit::net::TcpSocketDelegate, public std::enable_shared_from_this<SmbConnection> {
    struct Key {
        explicit Key() = default;
    };

public:
    static std::shared_ptr<SmbConnection> create(smb1server& server, kit::net::AcceptedSocket accepted);
    SmbConnection(Key, smb1server& server, kit::net::SocketLoop loop, std::string peerAddress);
    ~SmbConnection() override;

    const std::string& peerAddress() const { return peer; }
    bool isStarted() const { return started; }
    // Consent given: the first session header must come within 17 seconds.
    void start();
    void close();
    // Stops waiting for the computer's NetBIOS name; false when it was not waiting.
    bool stopNameWait();

    void socketDidConnect(kit::net::TcpSocket&, const kit::net::Endpoint& peer, const kit::net::Endpoint&) override;
    void socketDidRead(kit::net::TcpSocket&, std::vector<std::uint8_t> data, long tag) override;
    double socketShouldTimeoutRead(kit::net::TcpSocket&, long tag, double elapsed, std::size_t bytesDone) override;
    void socketDidWrite(kit::net::TcpSocket&, long tag) override;
    void socketDidDisconnect(kit::net::TcpSocket&, const std::optional<kit::Error>& error) override;

private:
    void readHeader(double timeout);
    // Where this connection's replies go: the catalogue's answers come back to its thread as posted
    // work, dropped once the connection or its server's loop ended. Thread: any.
    SmbCommands::Route route();
    void replied(std::optional<std::vector<std::uint8_t>> reply);
    void cancelNameWait();

    smb1server& server; // owns this connection
    kit::net::SocketLoop loop;
    const std::string peer;
    std::shared_ptr<kit::net::TcpSocket> socket;
    SmbSessionState state;
    std::atomic<bool> started = false;
    bool allowedAtOnce = false;
    bool firstHeaderRead = false;
    std::optional<kit::net::SocketLoop::TimerId> nameTimer;
    std::optional<std::uint8_t> messageType; // of the frame whose body is being read
};
