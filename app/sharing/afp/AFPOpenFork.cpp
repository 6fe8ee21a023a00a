/*
 * Carries one open fork's reads, writes, length changes and close to the volume's operation
 * handler, and turns the error numbers that come back into AFP results. The data fork works
 * through the open file in mUserData, which openFork fills and closeFork or the destructor hands
 * back; the resource fork has no open file and goes by path to an extended attribute. Transfers
 * copy the path under the volume's lock and call the handler after releasing it. While mReplaced
 * is set, the file's old bytes count as gone, and emptyIfReplaced truncates them just before the
 * first write, new length or close.
 */
#include "app/sharing/afp/AFPOpenFork.h"

#include "app/sharing/afp/AFPNode.h"
#include "app/sharing/afp/AFPResult.h"
#include "app/sharing/afp/AFPVolume.h"
#include "kit/foundation/ExtendedAttributes.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

namespace {

// Far above what a file system keeps in one attribute; a longer fork is refused before a buffer
// of that length is taken.
constexpr std::uint64_t kLargestResourceFork = 1 << 24;

// Expects a real error number: 0 has no case and would come back as kFPMiscErr, so openFork tests
// for success first.
std::int32_t openResult(int error)
{
    switch (error) {
    case ENOENT:
        return kFPObjectNotFound;
    case EACCES:
        return kFPAccessDenied;
    case EISDIR:
    case ELOOP:
        return kFPObjectTypeErr;
    case ENFILE:
    case EMFILE:
        return kFPTooManyFilesOpen;
    case EROFS:
        return kFPVolLocked;
    case ETXTBSY: // the editor's project, which computers may only read
        return kFPDenyConflict;
    default:
        return kFPMiscErr;
    }
}

// Takes 0 as success, so callers can pass a handler's status on untested. EFBIG shares the quota
// result, which truncateAtOffset also gives for a resource fork over its limit.
std::int32_t writeResult(int error)
{
    switch (error) {
    case 0:
        return kFPNoErr;
    case EFBIG:
    case EDQUOT:
        return kFPDiskQuotaExceeded;
    case ENOSPC:
        return kFPDiskFull;
    case EROFS:
        return kFPVolLocked;
    case ENOTSUP:
        return kFPCallNotSupported;
    default:
        return kFPMiscErr;
    }
}

} // namespace

AFPOpenFork::AFPOpenFork(
    std::shared_ptr<AFPVolume> volume, std::shared_ptr<AFPFile> file, bool resourceFork, std::int16_t accessMode)
    : mVolume(std::move(volume))
    , mFile(std::move(file))
    , mResourceFork(resourceFork)
    , mAccessMode(accessMode)
{
}

AFPOpenFork::~AFPOpenFork()
{
    // A fork still holding its file was never closed: its session ended, taking the computer with it.
    MRFSOperations* handler = mUserData ? mVolume->operationHandler() : nullptr;
    // A resource fork gets no mUserData from openFork, so it ends here.
    if (!handler)
        return;
    std::string path;
    {
        // The inner scope releases the volume's lock before the handler is called.
        auto held = mVolume->lock();
        path = mFile->path();
    }
    handler->dropFile(path, std::move(mUserData));
}

std::uint64_t AFPOpenFork::forkLength()
{
    // Asked before the lock is taken, because the check itself calls the handler.
    if (waitsToEmpty())
        return 0;
    auto held = mVolume->lock();
    return mResourceFork ? mFile->rsrcForkLenExt() : mFile->dataForkLenExt();
}

std::int32_t AFPOpenFork::openFork(const MRFSOperations::FileVersion* made)
{
    // Nothing to open: the attribute is addressed by path at each transfer.
    if (mResourceFork)
        return kFPNoErr;
    MRFSOperations* handler = mVolume->operationHandler();
    if (!handler)
        return kFPMiscErr;
    const auto mode = static_cast<std::uint16_t>(mAccessMode);
    const int status
        = made ? handler->openMadeFile(*made, mode, mUserData) : handler->openFile(mFile->path(), mode, mUserData);
    return status == 0 ? kFPNoErr : openResult(status);
}

void AFPOpenFork::closeFork(MRFSOperations::Resume resume, std::function<void(std::int32_t result)> answer)
{
    if (mResourceFork || !mUserData)
        return answer(kFPNoErr);
    MRFSOperations* handler = mVolume->operationHandler();
    if (!handler)
        return answer(kFPMiscErr);
    std::string path;
    {
        auto held = mVolume->lock();
        path = mFile->path();
    }
    // Closed as replaced without a change: the computer asked for it empty, and has it so now.
    if (const int emptied = emptyIfReplaced(*handler, path); emptied != 0)
        return answer(writeResult(emptied));
    // The open file passes to the handler here. When emptying failed above, mUserData stays with
    // the fork and the destructor drops the file. The callback holds the answer and not the fork,
    // so the fork may be gone when it runs.
    handler->closeFile(path, std::move(mUserData), std::move(resume),
        [answer = std::move(answer)](int status) { answer(status == 0 ? kFPNoErr : kFPMiscErr); });
}

std::int32_t AFPOpenFork::readFork(std::span<std::uint8_t> buffer, std::uint64_t offset, std::uint64_t& returnedSize)
{
    returnedSize = 0;
    MRFSOperations* handler = mVolume->operationHandler();
    if (!handler)
        return kFPMiscErr;
    std::string path;
    {
        auto held = mVolume->lock();
        path = mFile->path();
    }
    int status = 0;
    if (mResourceFork) {
        // Without extended attributes the resource fork reads as an empty one: end of file for a
        // request of any length, success for an empty request.
        if (!mVolume->supportsExtendedAttributes())
            return buffer.empty() ? kFPNoErr : kFPEOFErr;
        if (!buffer.empty()) {
            std::size_t got = 0;
            status = handler->getExtendedAttribute(
                AFPNode::kResourceForkAttribute, path, buffer, offset, got, kit::ExtendedAttributes::kNoFollow);
            returnedSize = got;
        }
    } else if (!stillReplaced(*handler)) { // replaced: it reads as empty while its old bytes wait
        status = handler->readFile(path, buffer, offset, returnedSize, *mUserData);
    }
    if (status != 0)
        return kFPMiscErr;
    // A short read still reports its bytes: 100 asked and 40 found gives kFPEOFErr with
    // returnedSize at 40.
    return returnedSize < buffer.size() ? kFPEOFErr : kFPNoErr;
}

std::int32_t AFPOpenFork::writeFork(
    std::span<const std::uint8_t> data, std::uint64_t offset, std::uint64_t& writtenSize)
{
    writtenSize = 0;
    MRFSOperations* handler = mVolume->operationHandler();
    if (!handler)
        return kFPMiscErr;
    std::string path;
    {
        auto held = mVolume->lock();
        path = mFile->path();
    }
    int status = 0;
    if (mResourceFork) {
        if (!mVolume->supportsExtendedAttributes())
            return kFPMiscErr;
        status = handler->setExtendedAttribute(
            AFPNode::kResourceForkAttribute, path, data, offset, kit::ExtendedAttributes::kNoFollow);
        // The attribute call gives no count, so success stands for the whole of the data.
        if (status == 0)
            writtenSize = data.size();
    } else if (status = emptyIfReplaced(*handler, path); status == 0) {
        status = handler->writeFile(path, data, offset, writtenSize, *mUserData);
    }
    // Done whatever the status, since a write that failed midway can already have changed the
    // file's length.
    auto held = mVolume->lock();
    mFile->invalidateFileStat();
    return writeResult(status);
}

std::int32_t AFPOpenFork::truncateAtOffset(std::uint64_t length)
{
    MRFSOperations* handler = mVolume->operationHandler();
    if (!handler)
        return kFPMiscErr;
    std::string path;
    {
        auto held = mVolume->lock();
        path = mFile->path();
    }
    if (!mResourceFork) {
        // Emptied before the new length is set. For a replaced file of 500 bytes and a new length
        // of 200, skipping this step would leave the first 200 old bytes in place.
        const int emptied = emptyIfReplaced(*handler, path);
        return writeResult(emptied != 0 ? emptied : handler->truncateFile(path, length, *mUserData));
    }
    if (!mVolume->supportsExtendedAttributes())
        return kFPMiscErr;
    if (length > kLargestResourceFork)
        return kFPDiskQuotaExceeded;
    // The fork's bytes up to the new length, then zeros.
    std::vector<std::uint8_t> fork(static_cast<std::size_t>(length));
    std::size_t got = 0;
    // The status is ignored on purpose: with got still at 0, as for a fork that has no attribute
    // yet, the new fork is all zeros.
    if (!fork.empty())
        (void)handler->getExtendedAttribute(
            AFPNode::kResourceForkAttribute, path, fork, 0, got, kit::ExtendedAttributes::kNoFollow);
    // With a new length of 10 and 6 bytes read, bytes 6 to 9 are zeroed here.
    std::fill(fork.begin() + static_cast<std::ptrdiff_t>(got), fork.end(), 0);
    // Written whole from position 0: set replaces or creates it.
    return writeResult(handler->setExtendedAttribute(
        AFPNode::kResourceForkAttribute, path, fork, 0, kit::ExtendedAttributes::kNoFollow));
}

// More than a query: through stillReplaced it can clear mReplaced for good. With no handler it
// answers false.
bool AFPOpenFork::waitsToEmpty()
{
    MRFSOperations* handler = mResourceFork || !mUserData ? nullptr : mVolume->operationHandler();
    return handler && stillReplaced(*handler);
}

// Needs the open file whenever mReplaced is set, as it dereferences mUserData to compare the file
// with the version at the replace.
bool AFPOpenFork::stillReplaced(MRFSOperations& handler)
{
    // Another writer changed the file since the replace, as it would have changed a file emptied
    // then: what it wrote came after the replace, and stays.
    if (mReplaced && !handler.isStill(*mReplaced, *mUserData))
        mReplaced = nullptr;
    return mReplaced != nullptr;
}

int AFPOpenFork::emptyIfReplaced(MRFSOperations& handler, const std::string& path)
{
    if (!stillReplaced(handler))
        return 0;
    // Cleared before the truncation and whatever its outcome, so the file is emptied once at most
    // and later writes are not wiped.
    mReplaced = nullptr;
    return handler.truncateFile(path, 0, *mUserData);
}
