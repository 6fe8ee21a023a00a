#pragma once

#include "app/sharing/afp/AFPNode.h"
#include "kit/foundation/LoopThread.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class AFPConnection;
class AFPMessage;
class AFPOpenFork;
class AFPServer;
class AFPVolume;
namespace kit {
class ByteReader;
}

// One client's login session: a thread of its own that runs the client's volume, file, fork and
// extended-attribute commands, and the tables of what the client has open. Each command is
// answered exactly once through the connection the session is attached to; replies made while no
// connection is attached go nowhere.
//
// A change of structure (create, delete, rename, move, a new document's first close) is sent to the
// catalogue and answered once the catalogue's answer came back to the session's thread; the
// session serves its client meanwhile. Commands that change anything run one after another in
// arrival order, each once the one before it was answered, so the client sees its changes land
// in the order it sent them; commands that only read the tree (volume and item parameters,
// listings, extended attributes) are answered at once, from the tree as the changes answered so
// far left it.
// Thread: handleMessage, the setters and stop on the connection's thread or the main thread (never
// the session's own); the handlers on the session's thread.
class AFPSession final {
public:
    using Handler = void (AFPSession::*)(const std::shared_ptr<AFPMessage>&);

    explicit AFPSession(std::shared_ptr<AFPServer> server);
    ~AFPSession();
    AFPSession(const AFPSession&) = delete;
    AFPSession& operator=(const AFPSession&) = delete;

    // Queues the command for the session's thread, or answers kFPCallNotSupported at once.
    void handleMessage(const std::shared_ptr<AFPMessage>& message);
    // The handler for the message's AFP command, or none.
    static Handler selectorForMessage(const AFPMessage& message);
    // Detaches the connection and ends the thread once the running command finished.
    void stop();

    void setConnection(std::weak_ptr<AFPConnection> connection);
    std::shared_ptr<AFPConnection> connection() const;
    std::string sessionToken() const;
    void setSessionToken(std::string token);
    std::vector<std::uint8_t> clientID() const;
    void setClientID(std::vector<std::uint8_t> clientID);
    std::int32_t timestamp() const;
    void setTimestamp(std::int32_t timestamp);

    // Enters `fork` under the next fork ID not in use (1 to 32767, then 1 again); 0 when every ID
    // is taken.
    std::int16_t addFork(std::shared_ptr<AFPOpenFork> fork);
    void removeFork(std::int16_t forkID);
    std::set<std::int16_t> usedForkIDs() const;
    std::map<std::int16_t, std::shared_ptr<AFPVolume>> volumesByID() const;
    // Takes over the old session's time stamp, client ID, open volumes and forks and fork counter.
    void transferRecourcesFromSession(AFPSession& old);

    // Sets the result and hands the message to the attached connection; the next waiting change
    // then starts. Thread: the session's.
    void reply(const std::shared_ptr<AFPMessage>& message, std::int32_t result,
        std::optional<std::vector<std::uint8_t>> block = std::nullopt);

private:
    // What the session knows of its client; changed by the connection, read by the handlers.
    struct Identity {
        std::weak_ptr<AFPConnection> connection;
        std::string sessionToken;
        std::vector<std::uint8_t> clientID;
        std::int32_t timestamp = 0;
    };
    // What the client has open.
    struct Tables {
        std::map<std::int16_t, std::shared_ptr<AFPVolume>> volumesByID;
        std::map<std::int16_t, std::shared_ptr<AFPOpenFork>> forksByID;
        std::set<std::int16_t> usedForkIDs;
        std::int16_t lastForkID = 0;
        // Files this session created (or emptied with a hard create) that took no write yet: if the
        // session ends before their first write, each was a copy that failed. Each with the file it
        // was made as, which its clean-up takes out wherever it moved, and never a file that took its
        // node's path.
        struct UnwrittenFile {
            std::shared_ptr<AFPVolume> volume;
            std::shared_ptr<AFPNode> node;
            std::shared_ptr<const MRFSOperations::FileVersion> made;
        };
        std::vector<UnwrittenFile> unwrittenFiles;
        // Documents this session replaced with a hard create, each as it was then: each keeps its old
        // bytes until the first change through a fork the session opens to write it, so that a session
        // ending first leaves it whole.
        std::map<std::shared_ptr<AFPNode>, std::shared_ptr<const MRFSOperations::FileVersion>> replacedFiles;
    };

    // The changes in arrival order: the one waiting for its answer, and those after it.
    struct Changes {
        std::shared_ptr<AFPMessage> running;
        std::deque<std::pair<Handler, std::shared_ptr<AFPMessage>>> waiting;
    };

    // Session thread.
    void run(Handler handler, const std::shared_ptr<AFPMessage>& message);
    void startNextChange();
    void send(const std::shared_ptr<AFPMessage>& message, std::int32_t result,
        std::optional<std::vector<std::uint8_t>> block = std::nullopt);
    // Takes work back to this thread, keeping `volume`, whose nodes the work changes, until it ran;
    // dropped once the session ended.
    MRFSOperations::Resume resumeOn(std::shared_ptr<AFPVolume> volume) const;
    // An answer that replies to `message` with the result.
    AFPNode::Answer replyLater(const std::shared_ptr<AFPMessage>& message);
    // `answer` to the session's own change of `file`'s parameters at `path`, which moves its
    // modification time when it sets its dates: a replace the session waits to apply to the file as it
    // was before the change holds the file as it is after, so that the change does not undo it.
    AFPNode::Answer keepingReplaceOf(
        const AFPVolume& volume, std::shared_ptr<AFPNode> file, const std::string& path, AFPNode::Answer answer);

    // Volume commands.
    void doOpenVol(const std::shared_ptr<AFPMessage>& message);
    void doCloseVol(const std::shared_ptr<AFPMessage>& message);
    void doGetVolParms(const std::shared_ptr<AFPMessage>& message);
    void doSetVolParms(const std::shared_ptr<AFPMessage>& message);
    void doFlush(const std::shared_ptr<AFPMessage>& message);
    void doOpenDT(const std::shared_ptr<AFPMessage>& message);
    void doCloseDT(const std::shared_ptr<AFPMessage>& message);
    // Sets the reply; false (and kFPBitmapErr) for a bitmap outside the volume's bits.
    bool replyVolumeParametersWithMessage(
        const std::shared_ptr<AFPMessage>& message, AFPVolume& volume, std::uint16_t bitmap);
    // File and directory commands.
    void doGetFileDirParms(const std::shared_ptr<AFPMessage>& message);
    void doSetFileDirParms(const std::shared_ptr<AFPMessage>& message);
    void doSetFileParms(const std::shared_ptr<AFPMessage>& message);
    void doSetDirParms(const std::shared_ptr<AFPMessage>& message);
    void doEnumerateExt2(const std::shared_ptr<AFPMessage>& message);
    void doCreateFile(const std::shared_ptr<AFPMessage>& message);
    void doCreateDir(const std::shared_ptr<AFPMessage>& message);
    // The volume, folder and name a create request names, checked, with the volume held while
    // `create` runs; the request is answered here when they are not valid.
    void createInFolder(const std::shared_ptr<AFPMessage>& message,
        const std::function<void(AFPDirectory&, const std::string&, const std::shared_ptr<AFPVolume>&)>& create);
    void doDelete(const std::shared_ptr<AFPMessage>& message);
    void doRename(const std::shared_ptr<AFPMessage>& message);
    void doMoveAndRename(const std::shared_ptr<AFPMessage>& message);
    // Fork and extended-attribute commands.
    void doOpenFork(const std::shared_ptr<AFPMessage>& message);
    void doCloseFork(const std::shared_ptr<AFPMessage>& message);
    void doGetForkParms(const std::shared_ptr<AFPMessage>& message);
    void doSetForkParms(const std::shared_ptr<AFPMessage>& message);
    void doReadExt(const std::shared_ptr<AFPMessage>& message);
    void doWriteExt(const std::shared_ptr<AFPMessage>& message);
    void doByteRangeLockExt(const std::shared_ptr<AFPMessage>& message);
    void doFlushFork(const std::shared_ptr<AFPMessage>& message);
    void doListExtAttrs(const std::shared_ptr<AFPMessage>& message);
    void doGetExtAttr(const std::shared_ptr<AFPMessage>& message);
    void doSetExtAttr(const std::shared_ptr<AFPMessage>& message);
    void doRemoveExtAttr(const std::shared_ptr<AFPMessage>& message);
    // What the extended-attribute commands read before their own fields: in, where the command
    // carries a name and a maximum reply size; out, the volume (locked) and the bitmap.
    struct Attributes {
        std::string* name = nullptr;
        std::uint32_t* maxReplySize = nullptr;
        std::shared_ptr<AFPVolume> volume;
        std::unique_lock<std::recursive_mutex> held;
        std::uint16_t bitmap = 0;
    };
    // The common checks; the item, or none with the reply set.
    std::shared_ptr<AFPNode> extendedAttributeItem(
        const std::shared_ptr<AFPMessage>& message, kit::ByteReader& reader, Attributes& found);

    std::shared_ptr<AFPVolume> openVolume(std::uint16_t volumeID) const;
    std::shared_ptr<AFPOpenFork> forkForID(std::int16_t forkID) const;
    // The file took a write: it is no copy left unwritten.
    void forgetUnwritten(const std::shared_ptr<AFPNode>& file);
    // The file this session made for `file` and never wrote since; none for one it did not make.
    std::shared_ptr<const MRFSOperations::FileVersion> madeFile(const std::shared_ptr<AFPNode>& file) const;
    // The request quantum: no reply buffer is taken beyond it.
    std::uint32_t quantum() const;

    const std::shared_ptr<AFPServer> mServer;
    std::atomic<bool> mStop = false;
    mutable std::mutex identityMutex; // guards identity
    Identity identity;
    // Guards tables: held by a command while it reads or changes them and by a takeover, so the
    // two never touch them at once. Never held together with another session's lock.
    mutable std::mutex tablesMutex;
    Tables tables;
    Changes changes; // the session's thread only
    // Last: joined before the rest goes. Shared so that an answer coming back after the session
    // ended finds the thread stopped and is dropped.
    std::shared_ptr<kit::LoopThread> thread = std::make_shared<kit::LoopThread>("AFPSession");
};
