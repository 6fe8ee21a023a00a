/*
 * Keeps the node tables of one shared volume and answers questions about its size and abilities
 * through the volume's handler. The constructor enters nodes 1 and 2; later nodes take an ID from
 * the counter and are entered separately. Folders are found by table, other nodes by searching the
 * folders. Handler answers are cached, the status briefly and the two abilities for good, all
 * under one recursive lock, so methods here can call each other while holding it.
 */
#include "app/sharing/afp/AFPVolume.h"

#include "app/sharing/afp/AFPNode.h"
#include "app/sharing/afp/AFPTime.h"
#include "app/sharing/afp/MRFSVolume.h"
#include "kit/foundation/RunLoop.h"

#include <algorithm>

namespace {

constexpr std::uint32_t kLastNodeID = 2147483647;
constexpr double kStatusLifetime = 2;

std::uint32_t clamped32(std::uint64_t value)
{
    // Sizes too large for the 32-bit fields stop at the maximum instead of wrapping: 5368709120
    // bytes are given as 4294967295, not 1073741824.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, 0xFFFFFFFF));
}

} // namespace

AFPVolume::AFPVolume(std::uint16_t volumeID, MRFSVolume& volume)
    : mVolumeID(volumeID)
    , mVolume(&volume)
    , mModificationDate(statNow())
{
    setupInitialDirectoryHierarchy();
}

AFPVolume::~AFPVolume()
{
    // Nodes hold their parents and folders their children: undo the links so the tree goes.
    for (const auto& [id, directory] : mDirectoriesByID)
        directory->detach();
}

void AFPVolume::setupInitialDirectoryHierarchy()
{
    auto top = std::make_shared<AFPDirectory>(1, *this, nullptr);
    addNode(top);
    auto root = std::make_shared<AFPDirectory>(2, *this, nullptr);
    addNode(root);
    top->setupRoot(root);
}

std::string AFPVolume::volumeName() const
{
    std::lock_guard lock(nameMutex);
    return mVolumeName;
}

void AFPVolume::setVolumeName(std::string name)
{
    {
        std::lock_guard lock(nameMutex);
        mVolumeName = name;
    }
    // Taken only after the name lock was released, so the two are never held together here.
    auto held = lock();
    mDirectoriesByID.at(2)->setNodeName(std::move(name));
    mDirectoriesByID.at(1)->setupRoot(mDirectoriesByID.at(2));
}

void AFPVolume::closeVolume()
{
    mVolume.store(nullptr);
}

MRFSOperations* AFPVolume::operationHandler() const
{
    // Loaded once into a local, so a closeVolume between the test and the call cannot turn the
    // tested pointer null.
    MRFSVolume* volume = mVolume.load();
    return volume ? volume->delegate() : nullptr;
}

std::uint32_t AFPVolume::nextNodeID()
{
    auto held = lock();
    // After 2147483647 the count goes on at 17, passing over IDs still in use. The ID returned
    // counts as used only once addNode has entered its node.
    do
        mLastNodeID = mLastNodeID >= kLastNodeID ? kLastReservedNodeID + 1 : mLastNodeID + 1;
    while (mUsedNodeIDs.contains(mLastNodeID));
    return mLastNodeID;
}

void AFPVolume::addNode(const std::shared_ptr<AFPNode>& node)
{
    auto held = lock();
    mUsedNodeIDs.insert(node->nodeID());
    if (node->isDirectory())
        mDirectoriesByID[node->nodeID()] = std::static_pointer_cast<AFPDirectory>(node);
    updateModificationDate();
}

void AFPVolume::removeNode(const AFPNode& node)
{
    auto held = lock();
    mUsedNodeIDs.erase(node.nodeID());
    // Erases nothing for a node that is no folder, since addNode puts only folders in this table.
    mDirectoriesByID.erase(node.nodeID());
    updateModificationDate();
}

std::shared_ptr<AFPDirectory> AFPVolume::directoryForID(std::uint32_t nodeID) const
{
    auto held = lock();
    const auto found = mDirectoriesByID.find(nodeID);
    return found == mDirectoriesByID.end() ? nullptr : found->second;
}

std::shared_ptr<AFPNode> AFPVolume::getNodeForID(std::uint32_t nodeID)
{
    auto held = lock();
    if (auto directory = directoryForID(nodeID))
        return directory;
    if (!mUsedNodeIDs.contains(nodeID))
        return nullptr; // no node has it: searching would only create nodes
    // The walk may create nodes and so change the table: walk a copy.
    const auto directories = mDirectoriesByID;
    // The copy also shares ownership of each folder, so none is destroyed during the walk.
    for (const auto& [id, directory] : directories) {
        if (auto found = directory->getNodeForId(nodeID))
            return found;
    }
    return nullptr;
}

bool AFPVolume::getVolumeStat(MRFSVolumeStat& stat)
{
    auto held = lock();
    const double now = kit::RunLoop::main().now();
    // The stored time starts at minus infinity, so the first call always asks the handler. A
    // failed read leaves the old status and time in place, and the next call asks again.
    if (now - mVolumeStatTime > kStatusLifetime) {
        MRFSOperations* handler = operationHandler();
        MRFSVolumeStat fresh;
        if (!handler || handler->getVolumeStat(fresh) != 0)
            return false;
        mVolumeStat = fresh;
        mVolumeStatTime = now;
    }
    stat = mVolumeStat;
    return true;
}

std::uint32_t AFPVolume::freeBytes()
{
    return clamped32(freeBytesExt());
}

std::uint32_t AFPVolume::totalBytes()
{
    return clamped32(totalBytesExt());
}

std::uint64_t AFPVolume::freeBytesExt()
{
    MRFSVolumeStat stat;
    return getVolumeStat(stat) ? stat.freeSize : 0;
}

std::uint64_t AFPVolume::totalBytesExt()
{
    MRFSVolumeStat stat;
    return getVolumeStat(stat) ? stat.totalSize : 0;
}

std::uint32_t AFPVolume::blockSize()
{
    MRFSVolumeStat stat;
    return getVolumeStat(stat) ? stat.blockSize : 0;
}

std::uint16_t AFPVolume::attribute()
{
    // Extended attributes, UTF-8 names and POSIX privileges; no file exchange.
    std::uint16_t value = 0x0460 | 0x0200;
    if (isReadOnly())
        value |= 0x0001;
    // 0x0660 for a writable volume, 0x0661 for a read-only one.
    return value;
}

bool AFPVolume::isReadOnly()
{
    auto held = lock();
    if (mIsReadOnly == 0) {
        MRFSOperations* handler = operationHandler();
        // With no handler the volume counts as read-only, but that answer is not stored. An answer
        // stored earlier still holds after closeVolume.
        if (!handler)
            return true;
        mIsReadOnly = handler->isReadOnly() ? 1 : -1;
    }
    return mIsReadOnly > 0;
}

bool AFPVolume::supportsExtendedAttributes()
{
    auto held = lock();
    if (mSupportsExtendedAttributes == 0) {
        MRFSOperations* handler = operationHandler();
        // As in isReadOnly, a missing handler gives the cautious answer without storing it.
        if (!handler)
            return false;
        mSupportsExtendedAttributes = handler->supportsExtendedAttributes() ? 1 : -1;
    }
    return mSupportsExtendedAttributes > 0;
}

std::int32_t AFPVolume::modificationDate() const
{
    auto held = lock();
    return afpDateFromStatDate(mModificationDate);
}

void AFPVolume::updateModificationDate()
{
    auto held = lock();
    mModificationDate = statNow();
}
