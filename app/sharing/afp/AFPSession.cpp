/*
 * Runs one client's commands on the session's own thread and keeps its open volumes, its forks and
 * the files it made but has not written. A message is matched to a handler by command number and
 * posted to the thread, where queries run at once and the rest queue in changes, one at a time. A
 * change may answer after its handler has returned, and the reply is what lets the next one start.
 * Identity and tables have a mutex each; changes has none, so run, startNextChange and reply
 * belong on the session's thread.
 */
#include "app/sharing/afp/AFPSession.h"

#include "app/sharing/afp/AFPConnection.h"
#include "app/sharing/afp/AFPMessage.h"
#include "app/sharing/afp/AFPResult.h"
#include "app/sharing/afp/AFPServer.h"
#include "app/sharing/afp/AFPVolume.h"
#include "kit/foundation/Completion.h"

#include <algorithm>
#include <utility>

namespace {

// The highest signed 16-bit number. Fork IDs run from 1 to this, which leaves 0 to mean that none
// was free.
constexpr std::int16_t kMaxForkID = 32767;
// The commands queued before a stop run within this; a stop waits no longer.
constexpr double kStopDeadline = 60;

// Commands that only read the tree: FPGetVolParms, FPGetFileDirParms, FPEnumerateExt,
// FPEnumerateExt2, FPGetExtAttr and FPListExtAttrs.
bool isQuery(std::uint8_t command)
{
    // Commands listed here skip the queue and can run while a change still waits for its answer,
    // so a command that alters anything must stay out. Fork reads (60) are left out too, which
    // keeps them in order with the writes around them.
    static constexpr std::uint8_t kQueries[] = { 17, 34, 66, 68, 69, 72 };
    return std::ranges::find(kQueries, command) != std::end(kQueries);
}

struct Route {
    std::uint8_t command;
    AFPSession::Handler handler;
};

} // namespace

AFPSession::AFPSession(std::shared_ptr<AFPServer> server)
    : mServer(std::move(server))
{
}

AFPSession::~AFPSession()
{
    // Stopped first, because the loop below reads the tables without taking their mutex.
    stop();
    // A session taken over by a reconnection handed its tables on; these are this session's own.
    for (const auto& [volume, file, made] : tables.unwrittenFiles) {
        MRFSOperations* handler = volume->operationHandler();
        // An entry without a recorded version is skipped, as there is nothing to tell the handler
        // which file was made.
        if (!handler || !made)
            continue;
        std::string path;
        {
            auto held = volume->lock();
            path = file->path();
        }
        handler->dropUnwrittenFile(path, *made);
    }
}

AFPSession::Handler AFPSession::selectorForMessage(const AFPMessage& message)
{
    static constexpr Route kRoutes[] = { { 2, &AFPSession::doCloseVol }, { 4, &AFPSession::doCloseFork },
        { 6, &AFPSession::doCreateDir }, { 7, &AFPSession::doCreateFile }, { 8, &AFPSession::doDelete },
        { 10, &AFPSession::doFlush }, { 11, &AFPSession::doFlushFork }, { 14, &AFPSession::doGetForkParms },
        { 17, &AFPSession::doGetVolParms }, { 23, &AFPSession::doMoveAndRename }, { 24, &AFPSession::doOpenVol },
        { 26, &AFPSession::doOpenFork }, { 28, &AFPSession::doRename }, { 29, &AFPSession::doSetDirParms },
        { 30, &AFPSession::doSetFileParms }, { 31, &AFPSession::doSetForkParms }, { 32, &AFPSession::doSetVolParms },
        { 34, &AFPSession::doGetFileDirParms }, { 35, &AFPSession::doSetFileDirParms }, { 48, &AFPSession::doOpenDT },
        { 49, &AFPSession::doCloseDT }, { 59, &AFPSession::doByteRangeLockExt }, { 60, &AFPSession::doReadExt },
        { 61, &AFPSession::doWriteExt }, { 66, &AFPSession::doEnumerateExt2 }, { 68, &AFPSession::doEnumerateExt2 },
        { 69, &AFPSession::doGetExtAttr }, { 70, &AFPSession::doSetExtAttr }, { 71, &AFPSession::doRemoveExtAttr },
        { 72, &AFPSession::doListExtAttrs } };
    const auto found = std::find_if(std::begin(kRoutes), std::end(kRoutes),
        [&](const Route& route) { return route.command == message.afpCommand(); });
    // Null for a number outside the table, which handleMessage turns into kFPCallNotSupported.
    return found == std::end(kRoutes) ? nullptr : found->handler;
}

void AFPSession::handleMessage(const std::shared_ptr<AFPMessage>& message)
{
    const Handler handler = selectorForMessage(*message);
    if (!handler || mStop) {
        // Uses send and not reply: this runs on the caller's thread, and reply reads the queue's
        // state.
        send(message, kFPCallNotSupported);
        return;
    }
    thread->post([this, handler, message] { run(handler, message); });
}

void AFPSession::run(Handler handler, const std::shared_ptr<AFPMessage>& message)
{
    if (isQuery(message->afpCommand()))
        return (this->*handler)(message);
    changes.waiting.emplace_back(handler, message);
    startNextChange();
}

void AFPSession::startNextChange()
{
    // Called after a change is queued and after one is answered; it does nothing while another is
    // still unanswered.
    if (changes.running || changes.waiting.empty())
        return;
    auto [handler, message] = std::move(changes.waiting.front());
    changes.waiting.pop_front();
    // Set before the handler runs, since a handler may reply within the call and reply compares
    // its message with this one.
    changes.running = message;
    (this->*handler)(message);
}

void AFPSession::stop()
{
    // A second call returns at once, without waiting for the first to finish.
    if (mStop.exchange(true))
        return;
    // From here on, replies are recorded in their messages but have no connection to go out on.
    setConnection({});
    kit::Completion drained;
    // Goes in behind the commands already posted, so its signal means that the thread has got past
    // them.
    thread->post([&drained] { drained.signal(); });
    (void)drained.waitFor(kStopDeadline);
    thread->stop();
}

void AFPSession::setConnection(std::weak_ptr<AFPConnection> connection)
{
    std::lock_guard lock(identityMutex);
    // Held weakly, so the session does not keep its connection alive.
    identity.connection = std::move(connection);
}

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

std::int16_t AFPSession::addFork(std::shared_ptr<AFPOpenFork> fork)
{
    std::lock_guard lock(tablesMutex);
    // Besides refusing the fork, this guarantees that the search below finds a free ID and ends.
    if (tables.usedForkIDs.size() >= static_cast<std::size_t>(kMaxForkID))
        return 0;
    // Goes on from the last ID given: after 5 with 6 in use comes 7, and after 32767 comes 1. An
    // ID just closed is thus not handed out again straight away.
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

std::map<std::int16_t, std::shared_ptr<AFPVolume>> AFPSession::volumesByID() const
{
    std::lock_guard lock(tablesMutex);
    return tables.volumesByID;
}

void AFPSession::transferRecourcesFromSession(AFPSession& old)
{
    Tables taken;
    {
        std::lock_guard lock(old.tablesMutex);
        // Leaves the old session with empty tables, so its destructor drops none of the files that
        // now belong here. The two table mutexes are held one after the other, not together, which
        // rules out a deadlock between them.
        taken = std::exchange(old.tables, {});
    }
    setTimestamp(old.timestamp());
    setClientID(old.clientID());
    std::lock_guard lock(tablesMutex);
    // Replaces whatever this session had in its tables, so the transfer belongs before it opens
    // anything of its own.
    tables = std::move(taken);
}

void AFPSession::reply(
    const std::shared_ptr<AFPMessage>& message, std::int32_t result, std::optional<std::vector<std::uint8_t>> block)
{
    send(message, result, std::move(block));
    // The reply to a query does not match the running change and must not release the queue.
    if (message != changes.running)
        return;
    // Cleared before the post, as startNextChange does nothing while a change is marked as
    // running.
    changes.running.reset();
    // From the loop, not from inside the handler that replied, which may still hold its volume.
    thread->post([this] { startNextChange(); });
}

void AFPSession::send(
    const std::shared_ptr<AFPMessage>& message, std::int32_t result, std::optional<std::vector<std::uint8_t>> block)
{
    // The result is stored in the message even when the connection has gone.
    message->setReplyResult(result, std::move(block));
    if (auto link = connection())
        link->replyMessage(message);
}

MRFSOperations::Resume AFPSession::resumeOn(std::shared_ptr<AFPVolume> volume) const
{
    // The loop is held weakly, so pending work does not keep the thread alive; if it has gone, the
    // work is dropped. The volume is held strongly until the work has run.
    return [loop = std::weak_ptr(thread), volume = std::move(volume)](std::function<void()> work) {
        if (auto alive = loop.lock())
            alive->post([volume, work = std::move(work)] { work(); });
    };
}

AFPNode::Answer AFPSession::replyLater(const std::shared_ptr<AFPMessage>& message)
{
    // Keeps the message alive but not the session, so the answer must arrive on the session's
    // thread while the session exists. Callers have it brought there through resumeOn.
    return [this, message](std::int32_t result) { reply(message, result); };
}

std::shared_ptr<AFPVolume> AFPSession::openVolume(std::uint16_t volumeID) const
{
    std::lock_guard lock(tablesMutex);
    // The table's keys are signed, so volume ID 40000 is looked up as -25536.
    const auto found = tables.volumesByID.find(static_cast<std::int16_t>(volumeID));
    return found == tables.volumesByID.end() ? nullptr : found->second;
}

std::shared_ptr<AFPOpenFork> AFPSession::forkForID(std::int16_t forkID) const
{
    std::lock_guard lock(tablesMutex);
    const auto found = tables.forksByID.find(forkID);
    return found == tables.forksByID.end() ? nullptr : found->second;
}

void AFPSession::forgetUnwritten(const std::shared_ptr<AFPNode>& file)
{
    std::lock_guard lock(tablesMutex);
    // Matched by node and not by path, so a file that was renamed or moved is still found.
    std::erase_if(tables.unwrittenFiles, [&](const auto& unwritten) { return unwritten.node == file; });
}

std::shared_ptr<const MRFSOperations::FileVersion> AFPSession::madeFile(const std::shared_ptr<AFPNode>& file) const
{
    std::lock_guard lock(tablesMutex);
    const auto found
        = std::ranges::find_if(tables.unwrittenFiles, [&](const auto& unwritten) { return unwritten.node == file; });
    // Null when the file is not listed, and also when its entry has no version; a fork opened with
    // null goes by path.
    return found == tables.unwrittenFiles.end() ? nullptr : found->made;
}

std::uint32_t AFPSession::quantum() const
{
    // Without a server this is 1 MiB, the same as the server's own default.
    return mServer ? mServer->maxReqSize() : 0x100000;
}
