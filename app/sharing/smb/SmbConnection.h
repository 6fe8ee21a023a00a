#pragma once

#include "app/sharing/smb/SmbCommands.h"
#include "kit/net/SocketLoop.h"
#include "kit/net/TcpListener.h"
#include "kit/net/TcpSocket.h"

#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <string>

class smb1server;

// One computer's SMB connection: NetBIOS session framing (17-bit lengths), one request at a time,
// and what the computer opened and searched, which ends with the connection. Nothing is handled until
// the server starts the connection after consent; meanwhile a computer that gives up and closes is
// heard, and the server told. A frame's body must follow its header within the
// settings' time, or the connection is dropped. While a request waits for the catalogue the
// connection reads nothing more; the other connections are served meanwhile. The one exception is
// a write: while the disk thread takes its data, up to `kMostWritesAhead` further writes are read
// and handed on, and any other request waits until the writes before it are answered. Replies go
// out in the order of their requests. An answer coming back after the connection ended is dropped.
// Thread: the server's loop thread, but for `peerAddress` and `isStarted` (any).
class SmbConnection final : public kit::net::TcpSocketDelegate, public std::enable_shared_from_this<SmbConnection> {
    struct Key {
        explicit Key() = default;
    };

public:
    // Writes handed to the disk thread and not yet answered: enough to keep the disk and the
    // socket busy together, few enough to bound what a connection holds (17-bit frames each).
    static constexpr std::size_t kMostWritesAhead = 4;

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
    // A request handed on and not yet answered.
    struct Pending {
        bool mayReadPast = false; // see SmbCommands::mayReadPast
        bool answered = false;
        std::optional<std::vector<std::uint8_t>> reply;
    };

    void readHeader(double timeout);
    // Reads the next frame when none is being read and the requests handed on allow it.
    void readNext();
    void received(std::vector<std::uint8_t> message);
    void handOn(std::vector<std::uint8_t> message);
    // Where the reply of request number `number` goes: the catalogue's and the disk's answers come
    // back to this connection's thread as posted work, dropped once the connection or its server's
    // loop ended. Thread: any.
    SmbCommands::Route route(std::uint64_t number);
    void replied(std::uint64_t number, std::optional<std::vector<std::uint8_t>> reply);
    void cancelNameWait();

    smb1server& server; // owns this connection
    kit::net::SocketLoop loop;
    const std::string peer;
    std::shared_ptr<kit::net::TcpSocket> socket;
    SmbSessionState state;
    std::atomic<bool> started = false;
    bool allowedAtOnce = false;
    bool closedHere = false; // by the server, not by the computer
    bool firstHeaderRead = false;
    std::optional<kit::net::SocketLoop::TimerId> nameTimer;
    std::optional<std::uint8_t> messageType; // of the frame whose body is being read
    bool reading = false; // a frame's header or body is being read
    std::deque<Pending> pending; // the requests handed on and not yet replied to, oldest first
    std::uint64_t firstPending = 0; // the number of the request at the front of `pending`
    // A request read past writes, handed on once they are answered.
    std::optional<std::vector<std::uint8_t>> parked;
};
