/*
 * Holds the state of one AFP file sharing session and passes its commands to the session's own
 * thread. handleMessage looks up a handler and posts it, and answers go through reply, which sends
 * them over the current connection if there still is one. Two mutexes split the shared state:
 * identityMutex guards connection, token, client ID and timestamp, tablesMutex guards forks and
 * volumes. A session can take over the tables of an older one, and stop ends the work and has to
 * run before destruction, which the destructor sees to.
 */
#include "app/filemanager/sharing/AFPSession.h"

#include "app/filemanager/sharing/AFPConnection.h"
#include "app/filemanager/sharing/AFPMessage.h"
#include "app/filemanager/sharing/AFPResult.h"
#include "kit/foundation/Completion.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr std::int16_t kMaxForkID = 32767;
// A running command that hops to the main thread finishes within this; a stop waits no longer.
constexpr double kStopDeadline = 60;

struct Route {
    std::uint8_t command;
    AFPSession::Handler handler;
};

} // namespace

AFPSession::AFPSession() = default;

AFPSession::~AFPSession()
{
    stop();
}

AFPSession::Handler AFPSession::selectorForMessage(const AFPMessage& message)
{
    // FPCloseVol, FPCloseFork, FPCreateDir, FPCreateFile, FPDelete, FPFlush, FPFlushFork,
    // FPGetForkParms, FPGetVolParms, FPMoveAndRename, FPOpenVol, FPOpenFork, FPRename,
    // FPSetDirParms, FPSetFileParms, FPSetForkParms, FPSetVolParms, FPGetFileDirParms,
    // FPSetFileDirParms, FPOpenDT, FPCloseDT, FPByteRangeLockExt, FPReadExt, FPWriteExt,
    // FPEnumerateExt, FPEnumerateExt2, FPGetExtAttr, FPSetExtAttr, FPRemoveExtAttr, FPListExtAttrs.
    static constexpr std::array<std::uint8_t, 30> kServed = { 2, 4, 6, 7, 8, 10, 11, 14, 17, 23, 24, 26, 28, 29, 30, 31,
        32, 34, 35, 48, 49, 59, 60, 61, 66, 68, 69, 70, 71, 72 };
    const bool served = std::find(kServed.begin(), kServed.end(), message.afpCommand()) != kServed.end();
    return served ? &AFPSession::doFileServiceCommand : nullptr;
}

void AFPSession::handleMessage(const std::shared_ptr<AFPMessage>& message)
{
    const Handler handler = selectorForMessage(*message);
    // Commands that are not served, or that arrive after a stop, are answered at once on the
    // calling thread and never reach the queue.
    if (!handler || mStop) {
        reply(message, kFPCallNotSupported);
        return;
    }
    thread.post([this, handler, message] { (this->*handler)(message); });
}

void AFPSession::stop()
{
    // Only the first caller gets past this, so the destructor may follow an explicit stop.
    if (mStop.exchange(true))
        return;
    // Cleared first, so that commands still running find no connection and their replies are
    // dropped.
    setConnection({});
    kit::Completion drained;
    thread.post([&drained] { drained.signal(); });
    (void)drained.waitFor(kStopDeadline);
    thread.stop();
}

void AFPSession::setConnection(std::weak_ptr<AFPConnection> connection)
{
    std::lock_guard lock(identityMutex);
    identity.connection = std::move(connection);
}

// Returns a strong reference that keeps the connection alive while the caller uses it, or null
// once it is gone.
std::shared_ptr<AFPConnection> AFPSession::connection() const
{
    std::lock_guard lock(identityMutex);
    return identity.connection.lock();
}

std::string AFPSession::sessionToken() const
{
    std::lock_guard lock(identityMutex);
    return identity.sessionToken;
}

void AFPSession::setSessionToken(std::string token)
{
    std::lock_guard lock(identityMutex);
    identity.sessionToken = std::move(token);
}

std::vector<std::uint8_t> AFPSession::clientID() const
{
    std::lock_guard lock(identityMutex);
    return identity.clientID;
}

void AFPSession::setClientID(std::vector<std::uint8_t> clientID)
{
    std::lock_guard lock(identityMutex);
    identity.clientID = std::move(clientID);
}

std::int32_t AFPSession::timestamp() const
{
    std::lock_guard lock(identityMutex);
    return identity.timestamp;
}

void AFPSession::setTimestamp(std::int32_t timestamp)
{
    std::lock_guard lock(identityMutex);
    identity.timestamp = timestamp;
}

// Registers a fork and returns its ID, 1 to 32767, or 0 when all are taken. The search starts
// after the last ID given out, so a freed one is not reused at once: with 5 given last and 6 in
// use, the result is 7, and after 32767 it wraps to 1.
std::int16_t AFPSession::addFork(std::shared_ptr<AFPOpenFork> fork)
{
    std::lock_guard lock(tablesMutex);
    // Guarantees a free ID, without which the loop below would never end.
    if (tables.usedForkIDs.size() >= static_cast<std::size_t>(kMaxForkID))
        return 0;
    do
        tables.lastForkID = tables.lastForkID == kMaxForkID ? 1 : static_cast<std::int16_t>(tables.lastForkID + 1);
    while (tables.usedForkIDs.contains(tables.lastForkID));
    tables.usedForkIDs.insert(tables.lastForkID);
    tables.forksByID[tables.lastForkID] = std::move(fork);
    return tables.lastForkID;
}

void AFPSession::removeFork(std::int16_t forkID)
{
    std::lock_guard lock(tablesMutex);
    tables.usedForkIDs.erase(forkID);
    tables.forksByID.erase(forkID);
}

std::set<std::int16_t> AFPSession::usedForkIDs() const
{
    std::lock_guard lock(tablesMutex);
    return tables.usedForkIDs;
}

// The map is a copy, but the volumes in it are shared with the session.
std::map<std::int16_t, std::shared_ptr<AFPVolume>> AFPSession::volumesByID() const
{
    std::lock_guard lock(tablesMutex);
    return tables.volumesByID;
}

// Takes over forks, volumes, timestamp and client ID, replacing this session's own; the token and
// the connection stay behind. Fork IDs remain valid, and numbering goes on from the old session's
// last ID.
void AFPSession::transferRecourcesFromSession(AFPSession& old)
{
    Tables taken;
    {
        // The old tables are emptied under their own lock, which is released before this session's
        // is taken. Holding both could deadlock two sessions that transfer in opposite directions.
        std::lock_guard lock(old.tablesMutex);
        taken = std::exchange(old.tables, {});
    }
    setTimestamp(old.timestamp());
    setClientID(old.clientID());
    std::lock_guard lock(tablesMutex);
    tables = std::move(taken);
}

void AFPSession::reply(
    const std::shared_ptr<AFPMessage>& message, std::int32_t result, std::optional<std::vector<std::uint8_t>> block)
{
    // The result is set on the message even when there is no connection left to send it.
    message->setReplyResult(result, std::move(block));
    if (auto link = connection())
        link->replyMessage(message);
}

void AFPSession::doFileServiceCommand(const std::shared_ptr<AFPMessage>& message)
{
    reply(message, kFPCallNotSupported);
}
