#pragma once

#include "app/sharing/afp/DSIFrameReader.h"
#include "kit/foundation/Completion.h"
#include "kit/foundation/LoopThread.h"
#include "kit/net/TcpSocket.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class AFPListener;
class AFPServer;
class AFPSession;
namespace kit::net {
class AcceptedSocket;
}

// One client's TCP connection: a thread of its own reads DSI frames, answers the DSI requests and
// the connection-level AFP commands (server information and parameters, login, logout, user
// information, server message, session token, old-session takeover) and hands every other AFP
// command to its session. It keeps the client alive with a tickle after 26 s of its own silence
// and, when the link ends without DSICloseSession, parks the session with the listener so a
// reconnecting client can take it back.
//
// Replies leave in whole frames from whichever thread sends (the socket lets one writer at a time
// write, which is the output-stream lock); a failed send closes the connection once its reply
// queue is empty. The listener holds the connection from its creation until its thread is done,
// then hands it to its reaper; once the link ended the socket no longer reaches the connection, so
// the last reference is never dropped on the connection's own thread, which cannot join itself.
// Thread: the connection's own thread, except where an operation says "any thread".
class AFPConnection final : public kit::net::TcpSocketDelegate, public std::enable_shared_from_this<AFPConnection> {
    struct Key {
        explicit Key() = default;
    };

public:
    static constexpr double kTickleInterval = 5;
    static constexpr double kTickleSilence = 26;
    static constexpr int kTakeoverRetries = 30;

    // Starts the connection's thread serving `socket`.
    static std::shared_ptr<AFPConnection> create(kit::net::AcceptedSocket socket, AFPListener& listener);
    AFPConnection(Key, AFPListener& listener, std::string peerAddress);
    ~AFPConnection() override;

    AFPListener& listener() const { return mListener; }
    // Any thread.
    const std::string& peerAddress() const { return peer; }

    // Any thread. Queues an answered message and sends what is queued.
    void replyMessage(const std::shared_ptr<AFPMessage>& message);
    // Any thread. Writes one whole frame; the silence clock restarts whether or not it left.
    bool sendMessage(const AFPMessage& message);
    // Any thread.
    void sendAttention(std::uint16_t code);
    std::uint16_t nextRequestID();
    // Any thread, without waiting: closes the link and parks an attached session.
    void stop();
    // Any thread, without waiting: the attention 0x8000, then `stop`.
    void shutdown();
    // Raised once the thread is done with the link and the connection left the listener.
    kit::Completion& finished() { return mFinished; }

    // TcpSocketDelegate
    void socketDidRead(kit::net::TcpSocket& socket, std::vector<std::uint8_t> data, long tag) override;
    void socketDidDisconnect(kit::net::TcpSocket& socket, const std::optional<kit::Error>& error) override;

private:
    // A client waiting to take over its parked session.
    struct Takeover {
        std::shared_ptr<AFPMessage> message;
        std::string token;
        std::vector<kit::LoopThread::TimerId> retries; // all set at once, so none drifts
    };

    void begin(kit::net::AcceptedSocket socket);
    void analyzeMessage(const std::shared_ptr<AFPMessage>& message);
    void dispatchAFP(const std::shared_ptr<AFPMessage>& message);
    void routeToSession(const std::shared_ptr<AFPMessage>& message);
    void answer(const std::shared_ptr<AFPMessage>& message, std::int32_t result,
        std::optional<std::vector<std::uint8_t>> block = std::nullopt);
    bool replyQueuedMessage();
    void queueDrained();
    void sendTickle();
    void tickleTimerFired();
    void scheduleTickleCheck();
    // Times the frame the client began, if any, anew after each frame that ended: one not finished
    // within the listener's time closes the connection, so that a client cannot keep the announced
    // buffer reserved.
    void watchFrameBody(bool frameEnded);
    void stopOnThread();

    // DSI handlers.
    void doOpenSession(const std::shared_ptr<AFPMessage>& message);
    void doCloseSession(const std::shared_ptr<AFPMessage>& message);
    // Connection-level AFP handlers.
    void doGetSrvrInfo(const std::shared_ptr<AFPMessage>& message);
    void doGetSrvrParms(const std::shared_ptr<AFPMessage>& message);
    void doGetSrvrMsg(const std::shared_ptr<AFPMessage>& message);
    void doLogin(const std::shared_ptr<AFPMessage>& message);
    void doLoginExt(const std::shared_ptr<AFPMessage>& message);
    void doLogout(const std::shared_ptr<AFPMessage>& message);
    void doGetUserInfo(const std::shared_ptr<AFPMessage>& message);
    void doGetSessionToken(const std::shared_ptr<AFPMessage>& message);
    void doDisconnectOldSession(const std::shared_ptr<AFPMessage>& message);
    // Looks for the parked session; the last try answers whatever it finds.
    void tryTakeover(bool lastTry);
    void finishTakeover(std::shared_ptr<AFPSession> parked);

    AFPListener& mListener;
    std::shared_ptr<AFPServer> mServer;
    std::shared_ptr<kit::net::TcpSocket> socket; // set when the thread begins, released when the connection goes
    const std::string peer; // the client's address
    std::string reachedAddress; // the local address the client connected to
    DSIFrameReader reader;
    std::shared_ptr<AFPSession> mSession;
    bool mLoginContext = false; // present after FPLogout until the next FPLogin
    bool mStop = false;
    bool mTearDown = false;
    std::atomic<bool> forceTearDown = false;
    std::optional<kit::LoopThread::TimerId> tickleTimer;
    std::optional<kit::LoopThread::TimerId> frameBodyTimer; // while a frame is begun
    double nextTickleCheck = 0; // kit clock; every 5 s from the start, however late the last check ran
    std::optional<Takeover> takeover;
    std::deque<std::shared_ptr<AFPMessage>> heldFrames; // frames read while a takeover waits

    std::mutex queueMutex; // guards mSendingMessages; held only to add or take one
    std::deque<std::shared_ptr<AFPMessage>> mSendingMessages;
    std::mutex requestIDMutex; // guards mLastRequestID
    std::uint16_t mLastRequestID = 0;
    std::atomic<double> mLastSentTime; // kit clock; minus infinity until a frame left

    kit::Completion mFinished;
    kit::LoopThread thread { "AFPConnection" }; // last: joined before the rest goes
};
