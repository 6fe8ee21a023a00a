#include "app/sharing/afp/AFPConnection.h"

#include "app/sharing/afp/AFPListener.h"
#include "app/sharing/afp/AFPResult.h"
#include "app/sharing/afp/AFPServer.h"
#include "app/sharing/afp/AFPSession.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Text.h"
#include "kit/net/SocketLoop.h"
#include "kit/net/TcpListener.h"

#include <limits>
#include <utility>

namespace {

// AFP commands the connection answers itself.
enum : std::uint8_t {
    kFPGetSrvrParms = 16,
    kFPLogin = 18,
    kFPLoginCont = 19,
    kFPLogout = 20,
    kFPGetUserInfo = 37,
    kFPGetSrvrMsg = 38,
    kFPLoginExt = 63,
    kFPGetSessionToken = 64,
    kFPDisconnectOldSession = 65,
};

// Letting the connection go waits no longer for its thread to finish the frame it writes.
constexpr double kIdleDeadline = AFPMessage::kWriteTimeout + 5;

} // namespace

std::shared_ptr<AFPConnection> AFPConnection::create(kit::net::AcceptedSocket socket, AFPListener& listener)
{
    auto connection = std::make_shared<AFPConnection>(Key(), listener, socket.peer().address);
    listener.addConnection(connection);
    auto accepted = std::make_shared<kit::net::AcceptedSocket>(std::move(socket));
    connection->thread.post([raw = connection.get(), accepted] { raw->begin(std::move(*accepted)); });
    return connection;
}

AFPConnection::AFPConnection(Key, AFPListener& listener, std::string peerAddress)
    : mListener(listener)
    , mServer(listener.server())
    , peer(std::move(peerAddress))
    , reader(mServer->maxReqSize() + DSIFrameReader::kParameterMargin)
    , mLastSentTime(-std::numeric_limits<double>::infinity())
{
}

AFPConnection::~AFPConnection()
{
    // The socket lives on this connection's thread and goes there, before the thread ends.
    kit::Completion released;
    thread.post([this, &released] {
        socket.reset();
        released.signal();
    });
    (void)released.waitFor(kIdleDeadline);
}

void AFPConnection::begin(kit::net::AcceptedSocket accepted)
{
    reachedAddress = accepted.local().address;
    socket = kit::net::TcpSocket::adopt(kit::net::SocketLoop::of(thread), std::move(accepted), weak_from_this());
    socket->readAvailable(kit::net::TcpSocket::kNoTimeout, 0);
    nextTickleCheck = kit::RunLoop::main().now();
    scheduleTickleCheck();
}

void AFPConnection::scheduleTickleCheck()
{
    nextTickleCheck += kTickleInterval;
    tickleTimer = thread.schedule(nextTickleCheck - kit::RunLoop::main().now(), [this] { tickleTimerFired(); });
}

void AFPConnection::socketDidRead(kit::net::TcpSocket&, std::vector<std::uint8_t> data, long)
{
    if (mStop)
        return;
    bool frameEnded = false;
    const bool readable = reader.read(data, [this, &frameEnded](std::shared_ptr<AFPMessage> message) {
        frameEnded = true;
        if (takeover)
            heldFrames.push_back(std::move(message));
        else
            analyzeMessage(message);
    });
    if (!readable) {
        stopOnThread();
        return;
    }
    if (mStop)
        return;
    watchFrameBody(frameEnded);
    socket->readAvailable(kit::net::TcpSocket::kNoTimeout, 0);
}

void AFPConnection::watchFrameBody(bool frameEnded)
{
    // A client streaming frames back to back is always amid one: each frame gets its own time.
    if (frameBodyTimer && (frameEnded || !reader.midFrame()))
        thread.cancel(*std::exchange(frameBodyTimer, std::nullopt));
    if (frameBodyTimer || !reader.midFrame())
        return;
    const double seconds = mListener.frameBodySeconds();
    frameBodyTimer = thread.schedule(seconds, [this, seconds] {
        frameBodyTimer.reset();
        kit::logError(kit::format("AFP connection dropped: a frame did not come whole within %.0f s", seconds));
        stopOnThread();
    });
}

void AFPConnection::socketDidDisconnect(kit::net::TcpSocket&, const std::optional<kit::Error>&)
{
    stopOnThread();
}

void AFPConnection::analyzeMessage(const std::shared_ptr<AFPMessage>& message)
{
    if (mStop)
        return;
    const std::uint8_t command = message->dsiCommand();
    if (command == kDSITickle)
        mListener.tickleReceived();
    else if (command != kDSIAttention)
        mListener.messageReceived();
    switch (command) {
    case kDSICloseSession:
        doCloseSession(message);
        break;
    case kDSICommand:
    case kDSIWrite:
        dispatchAFP(message);
        break;
    case kDSIGetStatus:
        doGetSrvrInfo(message);
        break;
    case kDSIOpenSession:
        doOpenSession(message);
        break;
    default:
        break; // tickles, attentions and unknown commands get no reply
    }
}

void AFPConnection::dispatchAFP(const std::shared_ptr<AFPMessage>& message)
{
    if (message->payload().empty()) {
        answer(message, kFPParamErr); // no command byte to dispatch on
        return;
    }
    switch (message->afpCommand()) {
    case kFPGetSrvrParms:
        return doGetSrvrParms(message);
    case kFPLogin:
        mLoginContext = false;
        return doLogin(message);
    case kFPLoginCont:
        return answer(message, mLoginContext ? kFPParamErr : kFPMiscErr);
    case kFPLogout:
        return doLogout(message);
    case kFPGetUserInfo:
        if (mLoginContext)
            return answer(message, kFPParamErr);
        return doGetUserInfo(message);
    case kFPGetSrvrMsg:
        return doGetSrvrMsg(message);
    case kFPLoginExt:
        return doLoginExt(message);
    case kFPGetSessionToken:
        return doGetSessionToken(message);
    case kFPDisconnectOldSession:
        return doDisconnectOldSession(message);
    default:
        return routeToSession(message);
    }
}

void AFPConnection::routeToSession(const std::shared_ptr<AFPMessage>& message)
{
    if (!mSession && mLoginContext) {
        answer(message, kFPParamErr);
        return;
    }
    if (!mSession) {
        mSession = std::make_shared<AFPSession>(mServer);
        mSession->setConnection(weak_from_this());
    }
    mSession->handleMessage(message);
}

void AFPConnection::answer(
    const std::shared_ptr<AFPMessage>& message, std::int32_t result, std::optional<std::vector<std::uint8_t>> block)
{
    message->setReplyResult(result, std::move(block));
    replyMessage(message);
}

void AFPConnection::replyMessage(const std::shared_ptr<AFPMessage>& message)
{
    {
        std::lock_guard lock(queueMutex);
        mSendingMessages.push_back(message);
    }
    while (replyQueuedMessage()) { }
    thread.post([this] { queueDrained(); });
}

bool AFPConnection::replyQueuedMessage()
{
    std::shared_ptr<AFPMessage> message;
    {
        std::lock_guard lock(queueMutex);
        if (mSendingMessages.empty())
            return false;
        message = std::move(mSendingMessages.front());
        mSendingMessages.pop_front();
    }
    if (!sendMessage(*message)) {
        forceTearDown = true;
        return false;
    }
    // Only the connection's thread answers DSIGetStatus, so reading mSession here is safe.
    if (message->dsiCommand() == kDSIGetStatus && !mSession)
        mTearDown = true;
    return true;
}

// What the writer does when the socket has room again and the queue is empty.
void AFPConnection::queueDrained()
{
    while (replyQueuedMessage()) { }
    {
        std::lock_guard lock(queueMutex);
        if (!mSendingMessages.empty())
            return;
    }
    if (forceTearDown) {
        stopOnThread();
    } else if (mTearDown) {
        if (!mSession)
            stopOnThread();
        else
            mTearDown = false;
    }
}

bool AFPConnection::sendMessage(const AFPMessage& message)
{
    // `socket` is set before any frame is read, so before any other thread can send, and released
    // only when the connection goes, which no sender's thread lets happen while it sends.
    // The time the frame started out: the peer may see it before the write call returns.
    mLastSentTime = kit::RunLoop::main().now();
    return socket && message.writeOnStream(*socket);
}

std::uint16_t AFPConnection::nextRequestID()
{
    std::lock_guard lock(requestIDMutex);
    mLastRequestID = mLastRequestID == 0xFFFF ? 1 : static_cast<std::uint16_t>(mLastRequestID + 1);
    return mLastRequestID;
}

void AFPConnection::sendTickle()
{
    AFPMessage tickle(DSIHeader { 0, kDSITickle, nextRequestID() }, {});
    tickle.setRequestBlock(std::nullopt);
    (void)sendMessage(tickle);
}

void AFPConnection::sendAttention(std::uint16_t code)
{
    AFPMessage attention(DSIHeader { 0, kDSIAttention, nextRequestID() }, {});
    std::vector<std::uint8_t> block;
    appendUInt16(block, code);
    attention.setRequestBlock(std::move(block));
    (void)sendMessage(attention);
}

void AFPConnection::tickleTimerFired()
{
    if (mStop)
        return;
    // While a takeover waits the connection sends nothing of its own, as it reads nothing.
    if (!takeover && kit::RunLoop::main().now() - mLastSentTime > kTickleSilence)
        sendTickle();
    scheduleTickleCheck();
}

void AFPConnection::stop()
{
    thread.post([this] { stopOnThread(); });
}

void AFPConnection::shutdown()
{
    thread.post([this] {
        if (mStop)
            return;
        sendAttention(kAttentionServerStopping);
        stopOnThread();
    });
}

void AFPConnection::stopOnThread()
{
    if (mStop)
        return;
    mStop = true;
    if (tickleTimer)
        thread.cancel(*tickleTimer);
    if (frameBodyTimer)
        thread.cancel(*frameBodyTimer);
    if (mSession) {
        mSession->setConnection({});
        mListener.pushIdleSession(std::move(mSession));
    }
    if (takeover) {
        for (const auto retry : takeover->retries)
            thread.cancel(retry);
    }
    takeover.reset();
    heldFrames.clear();
    // The socket object stays until the connection goes: a session thread may be writing to it
    // now, and a closed socket fails its write at once.
    socket->disconnect();
    // Outside any socket event, so the listener never lets the connection go from inside one; a
    // late event of the closed socket must not hold the connection on its own thread either.
    thread.post([this] {
        socket->setDelegate({});
        mListener.removeConnection(*this);
        mFinished.signal();
    });
}
