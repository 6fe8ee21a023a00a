/*
 * Carries out AFP requests on single items: a node's place in the tree becomes a volume path, the
 * volume's MRFSOperations handler does the work, and the errno it returns is mapped to an AFP
 * result. The date, data size and privilege getters share the status held by getFileStat. Deleting
 * and moving give the handler a callback, and the tree changes only there, after success and under
 * the volume's lock. Setting parameters gathers the packed dates and privileges in an MRFSFileStat
 * with a mask of marked fields, which applyParameters sends in one call.
 */
#include "app/sharing/afp/AFPNode.h"

#include "app/sharing/afp/AFPResult.h"
#include "app/sharing/afp/AFPTime.h"
#include "app/sharing/afp/AFPVolume.h"
#include "kit/foundation/ExtendedAttributes.h"
#include "kit/foundation/RunLoop.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace {

constexpr double kStatusLifetime = 2;

// Mode bits and their access-rights bits: owner, group, others; read, write, search.
struct RightsBit {
    std::uint32_t mode;
    std::uint32_t rights;
};
// The classes run the other way than in the mode: owner in the lowest byte, group in the next,
// others in the third. Within a byte read is 2, write 4 and search 1, so a plain shift of the mode
// would not do.
constexpr RightsBit kRightsBits[] = { { 0400, 0x2 }, { 0200, 0x4 }, { 0100, 0x1 }, { 040, 0x200 }, { 020, 0x400 },
    { 010, 0x100 }, { 04, 0x20000 }, { 02, 0x40000 }, { 01, 0x10000 } };

std::int32_t attributeResult(int error)
{
    switch (error) {
    case 0:
        return kFPNoErr;
    case ENOTSUP:
        return kFPCallNotSupported;
    case EACCES:
        return kFPAccessDenied;
    default:
        return kFPMiscErr;
    }
}

std::int32_t deleteResult(int error)
{
    switch (error) {
    case EPERM:
    case EACCES:
        return kFPAccessDenied;
    case ENOENT:
    case ENOTDIR:
        return kFPObjectNotFound;
    case EBUSY:
        return kFPObjectLocked;
    case ETXTBSY: // the editor's project, which computers may only read
        return kFPFileBusy;
    case EROFS:
        return kFPVolLocked;
    case ENOTEMPTY:
        return kFPDirNotEmpty;
    default:
        return kFPMiscErr;
    }
}

// Kept apart from deleteResult because the same errno needs another code here: ETXTBSY is
// kFPFileBusy for a delete but kFPDenyConflict for a move.
std::int32_t moveResult(int error, bool toOtherFolder)
{
    switch (error) {
    case EPERM:
    case EACCES:
        return kFPAccessDenied;
    case ENOENT:
    case ENOTDIR:
        return kFPObjectNotFound;
    case EINVAL:
        // The result follows what the client asked for: a move when a target folder was given,
        // else a rename in place.
        return toOtherFolder ? kFPCantMove : kFPCantRename;
    case ETXTBSY: // the editor's project, which computers may only read
        return kFPDenyConflict;
    case ENOSPC:
        return kFPDiskFull;
    case EROFS:
        return kFPVolLocked;
    case EDQUOT:
        return kFPDiskQuotaExceeded;
    default:
        return kFPMiscErr;
    }
}

} // namespace

std::string AFPNode::childPath(const std::string& folder, const std::string& name)
{
    // The root already ends in the separator: "/" and "a" give "/a", while "/a" and "b" give
    // "/a/b".
    return folder == "/" ? "/" + name : folder + "/" + name;
}

AFPNode::AFPNode(std::uint32_t nodeID, AFPVolume& volume, const MRFSFileStat* stat)
    : mNodeID(nodeID)
    , mVolume(volume)
{
    // Without a status the time stays at minus infinity, so the first getFileStat asks the
    // handler.
    if (stat)
        setFileStat(*stat);
}

std::uint32_t AFPNode::parentID() const
{
    return mParent ? mParent->nodeID() : 0;
}

MRFSOperations* AFPNode::operationHandler() const
{
    return mVolume.operationHandler();
}

// Built anew from the parents on each call, so moving or renaming a folder changes the paths of
// everything below it without touching those nodes. A node "b" in the folder "a" below the root
// gives "/a/b".
std::string AFPNode::path() const
{
    // Ends the climb: the root and node 1 above it both stand for the volume's top, and their
    // names never enter a path.
    if (mNodeID <= 2)
        return "/";
    const std::string above = mParent ? mParent->path() : "/";
    return childPath(above, mNodeName);
}

int AFPNode::getFileStat(MRFSFileStat& stat)
{
    const double now = kit::RunLoop::main().now();
    // A status read at 10.0 is still used at 11.9 and read again at 12.0.
    if (now - mFileStatTime >= kStatusLifetime) {
        MRFSOperations* handler = operationHandler();
        const int status = handler ? handler->getFileStat(mFileStat, path()) : ENOENT;
        mFileStatTime = now; // a failed read counts as fresh too
        if (status != 0) {
            stat = mFileStat;
            return status;
        }
    }
    stat = mFileStat;
    return 0;
}

void AFPNode::setFileStat(const MRFSFileStat& stat)
{
    mFileStat = stat;
    mFileStatTime = kit::RunLoop::main().now();
}

void AFPNode::invalidateFileStat()
{
    // Makes the age infinite, so the next getFileStat reads whatever the clock says.
    mFileStatTime = -std::numeric_limits<double>::infinity();
}

std::shared_ptr<AFPNode> AFPNode::validateNode()
{
    MRFSFileStat stat;
    const int status = getFileStat(stat);
    // Keeps this node alive through the method, even if the parent's reference was the last one.
    auto self = shared_from_this();
    if (!mParent)
        return self;
    if (status == ENOENT) {
        mParent->removeOffspringNode(self);
        return nullptr;
    }
    // Only ENOENT counts as gone; after another error the node stays, as its kind can't be judged.
    if (status != 0 || stat.isDir == isDirectory())
        return self;
    // A node's kind is fixed by its class, so an item that turned from file to folder needs a new
    // object under a new entry. The local copy keeps the parent usable whatever the removal does
    // to mParent, and the status just read goes along to spare another read.
    auto parent = mParent;
    parent->removeOffspringNode(self);
    return parent->addOffspringNodeWithName(mNodeName, stat.isDir, &stat);
}

std::int32_t AFPNode::creationDate()
{
    MRFSFileStat stat;
    // The error is ignored here and in the other getters: getFileStat fills stat from the held
    // status on failure too.
    getFileStat(stat);
    return afpDateFromStatDate(stat.creationDate);
}

std::int32_t AFPNode::modificationDate()
{
    MRFSFileStat stat;
    getFileStat(stat);
    return afpDateFromStatDate(stat.modificationDate);
}

std::array<std::uint8_t, 32> AFPNode::finderInfo()
{
    std::array<std::uint8_t, 32> info {};
    MRFSOperations* handler = operationHandler();
    if (!handler || !mVolume.supportsExtendedAttributes())
        return info;
    std::size_t got = 0;
    const int status
        = handler->getExtendedAttribute(kFinderInfoAttribute, path(), info, 0, got, kit::ExtendedAttributes::kNoFollow);
    // Anything but a full 32 bytes is answered as all zeros, so a partly filled buffer never
    // reaches the client.
    if (status != 0 || got != info.size())
        info.fill(0);
    return info;
}

AFPNode::UnixPrivileges AFPNode::getUnixPrivileges()
{
    MRFSFileStat stat;
    getFileStat(stat);
    return { stat.userID, stat.groupID, stat.mode, accessRightsFromMode(stat.mode, stat.userID) };
}

// Translates the nine mode bits through the table, then adds the user's own rights in the top
// byte. Mode 0644 gives 0x20206 from the table; with the owner's read, write and owner bits that
// becomes 0x86020206, and for another user, with read alone, 0x02020206.
std::uint32_t AFPNode::accessRightsFromMode(std::uint32_t mode, std::uint32_t userID)
{
    std::uint32_t rights = 0;
    for (const auto& bit : kRightsBits) {
        if (mode & bit.mode)
            rights |= bit.rights;
    }
    // The user's own rights: the owner's when the server runs as the owner, else the others'.
    const bool owner = userID == getuid();
    const std::uint32_t read = owner ? 0400 : 04;
    const std::uint32_t write = owner ? 0200 : 02;
    const std::uint32_t search = owner ? 0100 : 01;
    if (mode & read)
        rights |= 0x2000000;
    if (mode & write)
        rights |= 0x4000000;
    if (mode & search)
        rights |= 0x1000000;
    if (owner)
        rights |= 0x80000000;
    return rights;
}

// The way back through the same table. The top byte has no entry there and is dropped, so
// 0x86020206 gives 0644 again.
std::uint32_t AFPNode::modeFromAccessRights(std::uint32_t rights)
{
    std::uint32_t mode = 0;
    for (const auto& bit : kRightsBits) {
        if (rights & bit.rights)
            mode |= bit.mode;
    }
    return mode;
}

void AFPNode::deleteNode(Resume resume, Answer answer)
{
    if (mNodeID <= AFPVolume::kLastReservedNodeID)
        return answer(kFPAccessDenied);
    MRFSOperations* handler = operationHandler();
    if (!handler)
        return answer(kFPMiscErr);
    // The callback holds the node itself, since the tree may let go of it before the catalogue
    // answers.
    auto removed = [self = shared_from_this(), answer = std::move(answer)](int status) {
        if (status != 0)
            return answer(deleteResult(status));
        // The parent is looked up only under the lock, as another session may have removed the
        // node meanwhile. The lock is still held when the answer goes out.
        auto held = self->mVolume.lock();
        if (auto parent = self->mParent)
            parent->removeOffspringNode(self);
        answer(kFPNoErr);
    };
    if (isDirectory())
        handler->removeDirectory(path(), std::move(resume), std::move(removed));
    else
        handler->removeFile(path(), std::move(resume), std::move(removed));
}

void AFPNode::moveNodeToDirectory(const std::shared_ptr<AFPDirectory>& target,
    const std::optional<std::string>& newName, Resume resume, Answer answer)
{
    if (mNodeID <= AFPVolume::kLastReservedNodeID || !mParent)
        return answer(target ? kFPCantMove : kFPCantRename);
    // Both parts may be absent: "/a/x" with target "/b" and no name goes to "/b/x", and with the
    // name "y" and no target to "/a/y".
    const auto destination = target ? target : mParent;
    const std::string name = newName.value_or(mNodeName);
    // Never onto an existing item: the catalogue and the disk would each keep a different one.
    if (destination->offspringNodeOnDisk(name))
        return answer(kFPObjectExists);
    MRFSOperations* handler = operationHandler();
    if (!handler)
        return answer(kFPMiscErr);
    handler->moveItem(path(), childPath(destination->path(), name), std::move(resume),
        [self = shared_from_this(), target, newName, name, answer = std::move(answer)](int status) {
            if (status != 0)
                return answer(moveResult(status, target != nullptr));
            auto held = self->mVolume.lock();
            auto oldParent = self->mParent;
            if (!oldParent)
                return answer(kFPNoErr); // another session removed the node while the catalogue answered
            // The folders are told while the node still carries its old name and parent; both
            // change only afterwards.
            oldParent->moveOffspringNode(self, target, newName);
            if (target && target != oldParent)
                self->mParent = target;
            self->mNodeName = name;
            // The held status was read under the old path.
            self->invalidateFileStat();
            answer(kFPNoErr);
        });
}

std::int32_t AFPNode::listExtendedAttributes(
    std::span<std::uint8_t> buffer, std::size_t& returnedSize, std::uint16_t bitmap)
{
    MRFSOperations* handler = operationHandler();
    if (!handler)
        return kFPMiscErr;
    // Only bit 0 of the client's bitmap passes to the handler as an option; the other bits are
    // dropped silently.
    return attributeResult(handler->listExtendedAttributes(path(), buffer, returnedSize, bitmap & 0x01));
}

std::int32_t AFPNode::getExtendedAttribute(const std::string& name, std::span<std::uint8_t> buffer,
    std::uint64_t offset, std::size_t& returnedSize, std::uint16_t bitmap)
{
    MRFSOperations* handler = operationHandler();
    if (!handler)
        return kFPMiscErr;
    return attributeResult(handler->getExtendedAttribute(name, path(), buffer, offset, returnedSize, bitmap & 0x01));
}

std::int32_t AFPNode::setExtendedAttribute(
    const std::string& name, std::span<const std::uint8_t> data, std::uint64_t offset, std::uint16_t bitmap)
{
    MRFSOperations* handler = operationHandler();
    if (!handler)
        return kFPMiscErr;
    // Bits 0 to 2 pass here, more than for the other attribute calls: 0x0F arrives as 0x07.
    return attributeResult(handler->setExtendedAttribute(name, path(), data, offset, bitmap & 0x07));
}

std::int32_t AFPNode::removeExtendedAttribute(const std::string& name, std::uint16_t bitmap)
{
    MRFSOperations* handler = operationHandler();
    if (!handler)
        return kFPMiscErr;
    return attributeResult(handler->removeExtendedAttribute(name, path(), bitmap & 0x01));
}

// The fields are packed in bit order without any tags, so the steps must keep this order and must
// consume even the fields that are not kept. Bitmap 0x0025 takes 2 bytes of attributes, 4 of
// creation date and 32 of Finder info, 38 in all.
std::int32_t AFPNode::readCommonParameters(kit::ByteReader& parameters, std::uint16_t bitmap, MRFSFileStat& stat,
    std::uint32_t& marked, const std::function<std::int32_t(std::span<const std::uint8_t>)>& finderInfoSet)
{
    if (bitmap & 0x0002)
        return kFPBitmapErr; // the parent is changed by moving
    if ((bitmap & 0x0001) && !parameters.skip(2))
        return kFPParamErr;
    for (const auto& [bit, field] :
        { std::pair { 0x0004, kMRFSSetCreationDate }, { 0x0008, kMRFSSetModificationDate } }) {
        if (!(bitmap & bit))
            continue;
        const auto date = parameters.readBig<std::int32_t>();
        if (!date)
            return kFPParamErr;
        (field == kMRFSSetCreationDate ? stat.creationDate : stat.modificationDate) = statDateFromAFPDate(*date);
        // Fields left unmarked hold only defaults in stat; the mask tells the handler which ones
        // the client gave.
        marked |= field;
    }
    if ((bitmap & 0x0010) && !parameters.skip(4))
        return kFPParamErr;
    if (bitmap & 0x0020) {
        const auto info = parameters.readBytes(32);
        if (!info)
            return kFPParamErr;
        // Unlike the dates, which wait in stat for applyParameters, the Finder info is acted on at
        // once. A result other than kFPNoErr ends the reading.
        if (const std::int32_t result = finderInfoSet(*info))
            return result;
    }
    return kFPNoErr;
}

// Answers kFPNoErr even when the volume has no extended attributes or the write fails, so that the
// other fields of the same request are still applied.
std::int32_t AFPNode::storeFinderInfo(std::span<const std::uint8_t> info)
{
    MRFSOperations* handler = operationHandler();
    if (handler && mVolume.supportsExtendedAttributes())
        (void)handler->setExtendedAttribute(kFinderInfoAttribute, path(), info, 0, kit::ExtendedAttributes::kNoFollow);
    return kFPNoErr;
}

std::int32_t AFPNode::applyParameters(const MRFSFileStat& stat, std::uint32_t marked)
{
    // A request with nothing but skipped fields or Finder info ends here without a handler call.
    if (marked == 0)
        return kFPNoErr;
    MRFSOperations* handler = operationHandler();
    if (!handler)
        return kFPAccessDenied;
    const int status = handler->setFileStat(stat, marked, path());
    // Dropped after a failure too, so the next read shows what the disk really holds.
    invalidateFileStat();
    return status == 0 ? kFPNoErr : kFPAccessDenied;
}

bool AFPNode::readPrivileges(kit::ByteReader& parameters, MRFSFileStat& stat, std::uint32_t& marked)
{
    const auto user = parameters.readBig<std::uint32_t>();
    const auto group = parameters.readBig<std::uint32_t>();
    const auto mode = parameters.readBig<std::uint32_t>();
    // The field is 16 bytes, four words of 4. When it ends early, stat and marked stay untouched.
    if (!user || !group || !mode || !parameters.skip(4))
        return false;
    stat.userID = *user;
    stat.groupID = *group;
    stat.mode = *mode;
    marked |= kMRFSSetUserID | kMRFSSetGroupID | kMRFSSetMode;
    return true;
}

void AFPFile::setParameters(kit::ByteReader& parameters, std::uint16_t bitmap, const Resume& resume, Answer answer)
{
    bool linkAsked = false;
    const std::int32_t result = setOwnParameters(parameters, bitmap, linkAsked);
    // The link request outranks the result, which is then only the code that stopped the parsing;
    // the answer comes from makeSymbolicLink instead.
    if (linkAsked)
        return makeSymbolicLink(resume, std::move(answer));
    answer(result);
}

std::int32_t AFPFile::setOwnParameters(kit::ByteReader& parameters, std::uint16_t bitmap, bool& linkAsked)
{
    MRFSFileStat stat;
    std::uint32_t marked = 0;
    const auto finderInfoSet = [this, &linkAsked](std::span<const std::uint8_t> info) -> std::int32_t {
        static constexpr std::uint8_t kLink[] = { 's', 'l', 'n', 'k', 'r', 'h', 'a', 'p' };
        // Compares the first 8 bytes only; readCommonParameters hands over exactly 32, so the
        // range is long enough.
        linkAsked = std::equal(std::begin(kLink), std::end(kLink), info.begin());
        // The error code serves to stop readCommonParameters, so no date or privilege is applied
        // to a file about to be removed.
        return linkAsked ? kFPCallNotSupported : storeFinderInfo(info);
    };
    if (const std::int32_t result = readCommonParameters(parameters, bitmap, stat, marked, finderInfoSet))
        return result;
    if (bitmap & 0x6FC0)
        return kFPBitmapErr; // names, node ID and fork lengths are not set here
    if ((bitmap & 0x8000) && !readPrivileges(parameters, stat, marked))
        return kFPParamErr;
    return applyParameters(stat, marked);
}

std::uint64_t AFPFile::dataForkLenExt()
{
    MRFSFileStat stat;
    getFileStat(stat);
    return stat.size;
}

std::uint64_t AFPFile::rsrcForkLenExt()
{
    MRFSOperations* handler = operationHandler();
    if (!handler || !volume().supportsExtendedAttributes())
        return 0;
    std::size_t size = 0;
    // The empty buffer asks for the size alone. A file without the attribute fails here and counts
    // as length 0.
    const int status = handler->getExtendedAttribute(
        kResourceForkAttribute, path(), {}, 0, size, kit::ExtendedAttributes::kNoFollow);
    return status == 0 ? size : 0;
}

// Clamped because the field has 32 bits: a file of 5,368,709,120 bytes reports 4,294,967,295,
// where a bare cast would wrap to 1,073,741,824.
std::uint32_t AFPFile::dataForkLen()
{
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(dataForkLenExt(), 0xFFFFFFFF));
}

std::uint32_t AFPFile::rsrcForkLen()
{
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(rsrcForkLenExt(), 0xFFFFFFFF));
}

void AFPFile::makeSymbolicLink(const Resume& resume, Answer answer)
{
    // deleteNode also calls this on its early refusals, so the client gets its answer even when no
    // removal was sent.
    deleteNode(resume, [answer = std::move(answer)](std::int32_t) { answer(kFPCallNotSupported); });
}
