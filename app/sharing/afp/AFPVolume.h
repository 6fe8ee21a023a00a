#pragma once

#include "app/sharing/afp/MRFSOperations.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

class AFPDirectory;
class AFPNode;
class MRFSVolume;

// One shared volume as AFP clients see it: its ID and name, the MRFSVolume whose handler performs
// its file operations, and the tree of nodes that names every item by a node ID. Node 1 is the
// unnamed parent of the root, node 2 the root (named after the volume); IDs 3 to 16 are never
// handed out, new nodes count up from 17. `closeVolume` cuts the link to the MRFSVolume when it
// goes, so a session still holding the volume reaches no handler.
//
// Thread: any. The recursive lock (`lock`) guards the ID tables, every directory's child lists
// and every node's status cache; the session commands hold it while they work on nodes, and the
// table operations take it themselves (they re-enter it while a search creates nodes). No handler
// call waits for another thread under it: a change the catalogue must hear of is sent, and its
// answer takes the lock anew. The name is locked apart, since the main thread renames while
// sessions read it.
class AFPVolume final {
public:
    // An AFP date for "never": the backup dates.
    static constexpr std::uint32_t kNeverBackedUp = 0x80000000;
    // Node IDs up to this one belong to the volume itself: no deleting, moving or renaming them.
    static constexpr std::uint32_t kLastReservedNodeID = 16;

    AFPVolume(std::uint16_t volumeID, MRFSVolume& volume);
    ~AFPVolume();
    AFPVolume(const AFPVolume&) = delete;
    AFPVolume& operator=(const AFPVolume&) = delete;

    std::uint16_t volumeID() const { return mVolumeID; }
    std::string volumeName() const;
    // Names the root after the volume too, under the volume's lock. The main thread renames a
    // volume when its adapter registers it, before a client can have opened it.
    void setVolumeName(std::string name);
    // The MRFSVolume, or none once closed.
    MRFSVolume* volume() const { return mVolume.load(); }
    void closeVolume();
    // The handler of the file operations; none once closed.
    MRFSOperations* operationHandler() const;

    using Hold = std::unique_lock<std::recursive_mutex>;
    Hold lock() const { return Hold(mLock); }

    std::uint32_t nextNodeID();
    void addNode(const std::shared_ptr<AFPNode>& node);
    void removeNode(const AFPNode& node);
    std::shared_ptr<AFPDirectory> directoryForID(std::uint32_t nodeID) const;
    // Any node with the ID, searching the known directories' listings (which may create nodes).
    std::shared_ptr<AFPNode> getNodeForID(std::uint32_t nodeID);

    // The status, read again when the one held is older than 2 seconds; false when the handler
    // failed or is gone.
    bool getVolumeStat(MRFSVolumeStat& stat);
    std::uint32_t freeBytes();
    std::uint32_t totalBytes();
    std::uint64_t freeBytesExt();
    std::uint64_t totalBytesExt();
    std::uint32_t blockSize();

    std::uint16_t attribute();
    bool isReadOnly();
    bool supportsExtendedAttributes();
    // AFP dates (seconds since 2000-01-01 UTC).
    std::int32_t creationDate() const { return 0; }
    std::int32_t modificationDate() const;
    void updateModificationDate();
    // The handlers here keep nothing back: always 0.
    std::int32_t flush() const { return 0; }

private:
    void setupInitialDirectoryHierarchy();

    const std::uint16_t mVolumeID;
    std::atomic<MRFSVolume*> mVolume;
    mutable std::mutex nameMutex; // guards mVolumeName
    std::string mVolumeName;

    mutable std::recursive_mutex mLock; // guards everything below and the nodes' lists and caches
    std::map<std::uint32_t, std::shared_ptr<AFPDirectory>> mDirectoriesByID;
    std::set<std::uint32_t> mUsedNodeIDs;
    std::uint32_t mLastNodeID = kLastReservedNodeID;
    double mModificationDate = 0; // status-date unit (seconds since 2001-01-01 UTC)
    MRFSVolumeStat mVolumeStat;
    double mVolumeStatTime = -std::numeric_limits<double>::infinity(); // kit clock
    int mIsReadOnly = 0; // 0 not asked yet, 1 yes, -1 no
    int mSupportsExtendedAttributes = 0;
};
