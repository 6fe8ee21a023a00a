// The DSI requests and connection-level AFP commands an AFPConnection answers on its own thread.
#include "app/sharing/afp/AFPConnection.h"

#include "app/sharing/afp/AFPListener.h"
#include "app/sharing/afp/AFPResult.h"
#include "app/sharing/afp/AFPServer.h"
#include "app/sharing/afp/AFPServerInfo.h"
#include "app/sharing/afp/AFPSession.h"
#include "app/sharing/afp/AFPUUID.h"
#include "app/sharing/afp/AFPVolume.h"
#include "app/sharing/afp/MRFSVolume.h"
#include "kit/foundation/Date.h"
#include "kit/net/NetworkInterfaces.h"

#include <unistd.h>

namespace {

// Session token types the server serves.
constexpr std::uint16_t kLoginWithTimeAndID = 3;
constexpr std::uint16_t kReconnWithTimeAndID = 4;

// FPGetSrvrMsg bitmap: the message is a UTF-8 text with a 2-byte length (else a Pascal string).
constexpr std::uint16_t kMessageIsUTF8 = 0x0002;

// Seconds from 1 January 1970 to 1 January 2000, the origin of AFP dates.
constexpr double kAFPDateOrigin = 946684800;

// Takes the first IPv4 entry listed for en0. Without one the result is an empty string, which
// doGetSrvrInfo hands to serverAddress together with the address the client reached.
std::string en0Address()
{
    for (const auto& entry : kit::net::ipv4Interfaces()) {
        if (entry.name == "en0")
            return entry.address;
    }
    return {};
}

} // namespace

// Builds the reply from two options, each a type byte, a length byte of 4 and a 32-bit value, 12
// bytes in all. No session is made here; routeToSession creates it with the first command that
// needs one.
void AFPConnection::doOpenSession(const std::shared_ptr<AFPMessage>& message)
{
    std::vector<std::uint8_t> options;
    appendUInt8(options, 0); // server request quantum
    appendUInt8(options, 4);
    // The constructor sizes the frame reader from this same value plus a margin, so what is
    // announced and what is accepted must stay in step.
    appendUInt32(options, mServer->maxReqSize());
    appendUInt8(options, 2); // server replay cache size
    appendUInt8(options, 4);
    appendUInt32(options, 0);
    answer(message, kFPNoErr, std::move(options));
}

void AFPConnection::doCloseSession(const std::shared_ptr<AFPMessage>&)
{
    // Emptying mSession first keeps stopOnThread from parking the session: a client that closes
    // properly leaves nothing to take over.
    if (auto session = std::exchange(mSession, nullptr))
        session->stop();
    stopOnThread();
}

// Once this reply is sent on a connection without a session, replyQueuedMessage marks the
// connection for teardown, so a mere status query doesn't keep the link open.
void AFPConnection::doGetSrvrInfo(const std::shared_ptr<AFPMessage>& message)
{
    answer(message, kFPNoErr,
        serverInformationBlock(*mServer, serverAddress(en0Address(), reachedAddress, mListener.port())));
}

void AFPConnection::doGetSrvrParms(const std::shared_ptr<AFPMessage>& message)
{
    std::vector<std::uint8_t> block;
    // Signed seconds since 2000, sent as their bit pattern: one minute after the origin gives 60,
    // one minute before gives -60, sent as 0xFFFFFFC4. The step through int32 matters, as
    // converting a negative double straight to unsigned is undefined.
    appendUInt32(block,
        static_cast<std::uint32_t>(static_cast<std::int32_t>(kit::Date::now().timeIntervalSince1970 - kAFPDateOrigin)));
    auto volumes = mServer->volumes();
    // Filters the local list only. In mounted-only mode a volume with no MRFSVolume behind it is
    // dropped too. This must precede the count byte, which has to match the entries that follow.
    std::erase_if(volumes, [&](const auto& volume) {
        const MRFSVolume* shared = volume->volume();
        return mServer->showsMountedVolumesOnly() && !(shared && shared->isMounted());
    });
    appendUInt8(block, static_cast<std::uint8_t>(volumes.size()));
    for (const auto& volume : volumes) {
        appendUInt8(block, 0);
        appendPascalString(block, volume->volumeName(), 0);
    }
    answer(message, kFPNoErr, std::move(block));
}

void AFPConnection::doGetSrvrMsg(const std::shared_ptr<AFPMessage>& message)
{
    auto reader = message->parameters();
    const auto type = reader.readBig<std::uint16_t>();
    const auto bitmap = reader.readBig<std::uint16_t>();
    if (!type || !bitmap)
        return answer(message, kFPParamErr);
    std::vector<std::uint8_t> block;
    appendUInt16(block, *type);
    appendUInt16(block, *bitmap);
    // No message, said as an empty one: clients read the text field whatever it holds.
    if (*bitmap & kMessageIsUTF8)
        appendPSUTF8String(block, "", 0);
    else
        appendPascalString(block, "", 0);
    answer(message, kFPNoErr, std::move(block));
}

// The client's version, method and name are not checked: the user's consent for its address is
// the only admission, and the one method offered asks for no credentials.
void AFPConnection::doLogin(const std::shared_ptr<AFPMessage>& message)
{
    answer(message, kFPNoErr);
}

void AFPConnection::doLoginExt(const std::shared_ptr<AFPMessage>& message)
{
    answer(message, kFPNoErr);
}

void AFPConnection::doLogout(const std::shared_ptr<AFPMessage>& message)
{
    // Until the next FPLogin clears this, dispatchAFP answers FPGetUserInfo with kFPParamErr, and
    // routeToSession creates no new session.
    mLoginContext = true;
    answer(message, kFPNoErr);
}

void AFPConnection::doGetUserInfo(const std::shared_ptr<AFPMessage>& message)
{
    // Read from the whole payload: command at byte 0, flags at 1, four bytes passed over, bitmap
    // at 6 and 7. A request too short for these gets kFPParamErr, as does one without flag bit 0.
    kit::ByteReader reader(message->payload());
    (void)reader.skip(1);
    const auto flags = reader.readBig<std::uint8_t>();
    const bool bitmapRead = reader.skip(4);
    const auto bitmap = bitmapRead ? reader.readBig<std::uint16_t>() : std::nullopt;
    if (!flags || !bitmap || (*flags & 0x01) == 0)
        return answer(message, kFPParamErr);
    if (*bitmap & 0x0004)
        return answer(message, kFPBitmapErr);
    std::vector<std::uint8_t> block;
    // The values follow the echoed bitmap in bit order: 0x0003 yields the bitmap, then the user
    // id, then the group id of the server's own process.
    appendUInt16(block, *bitmap);
    if (*bitmap & 0x0001)
        appendUInt32(block, static_cast<std::uint32_t>(getuid()));
    if (*bitmap & 0x0002)
        appendUInt32(block, static_cast<std::uint32_t>(getgid()));
    answer(message, kFPNoErr, std::move(block));
}

void AFPConnection::doGetSessionToken(const std::shared_ptr<AFPMessage>& message)
{
    auto reader = message->parameters();
    const auto type = reader.readBig<std::uint16_t>();
    if (!type)
        return answer(message, kFPParamErr);
    if (*type != kLoginWithTimeAndID && *type != kReconnWithTimeAndID)
        return answer(message, kFPCallNotSupported);
    const auto idLength = reader.readBig<std::uint32_t>();
    const auto stamp = reader.readBig<std::int32_t>();
    // The id comes after both its length and the stamp, so it is read only if both were there.
    const auto id = idLength && stamp ? reader.readBytes(*idLength) : std::nullopt;
    if (!id || id->empty())
        return answer(message, kFPParamErr);
    const std::string token = randomUUIDText();
    if (mSession) {
        // A reconnect request must carry an id and stamp too, but leaves the stored ones alone;
        // either type replaces the session's token.
        if (*type == kLoginWithTimeAndID) {
            mSession->setClientID(std::vector<std::uint8_t>(id->begin(), id->end()));
            mSession->setTimestamp(*stamp);
        }
        mSession->setSessionToken(token);
    }
    std::vector<std::uint8_t> block;
    appendUInt32(block, static_cast<std::uint32_t>(token.size()));
    block.insert(block.end(), token.begin(), token.end());
    answer(message, kFPNoErr, std::move(block));
}

void AFPConnection::doDisconnectOldSession(const std::shared_ptr<AFPMessage>& message)
{
    auto reader = message->parameters();
    (void)reader.skip(2);
    const auto length = reader.readBig<std::uint32_t>();
    const auto token = length ? reader.readBytes(*length) : std::nullopt;
    if (!token)
        return answer(message, kFPParamErr);
    // Set before the first lookup because finishTakeover reads it, and because socketDidRead holds
    // later frames while it is present.
    takeover = Takeover { message, std::string(token->begin(), token->end()) };
    if (auto parked = mListener.popIdleSessionWithToken(takeover->token))
        return finishTakeover(std::move(parked));
    // Latest first, so the first retry is due only once every retry is set.
    for (int retry = kTakeoverRetries; retry >= 1; --retry) {
        takeover->retries.push_back(
            thread.schedule(retry, [this, lastTry = retry == kTakeoverRetries] { tryTakeover(lastTry); }));
    }
}

// Asks for the parked session once a second on the kit clock; meanwhile frames wait unread.
void AFPConnection::tryTakeover(bool lastTry)
{
    if (!takeover || mStop)
        return;
    auto parked = mListener.popIdleSessionWithToken(takeover->token);
    if (parked || lastTry)
        finishTakeover(std::move(parked));
}

void AFPConnection::finishTakeover(std::shared_ptr<AFPSession> parked)
{
    // A retry left running could fire during a later takeover and end it early with its lastTry.
    for (const auto retry : takeover->retries)
        thread.cancel(retry);
    // A session already attached here stays and absorbs the parked one's resources; otherwise the
    // parked session itself is adopted. Its connection was cleared when it was parked, so it is
    // set again below.
    if (parked && mSession) {
        mSession->transferRecourcesFromSession(*parked);
        parked->stop();
    } else if (parked) {
        mSession = std::move(parked);
    }
    if (mSession)
        mSession->setConnection(weak_from_this());
    // The exchange clears takeover before replying, so that the held frames can be handled.
    answer(std::exchange(takeover, std::nullopt)->message, kFPNoErr);
    // Held frames run in arrival order. Each is popped first, since handling it may stop the
    // connection and clear the queue. If one starts another takeover that has to wait, the rest
    // stay held.
    while (!takeover && !heldFrames.empty() && !mStop) {
        auto next = std::move(heldFrames.front());
        heldFrames.pop_front();
        analyzeMessage(next);
    }
}
