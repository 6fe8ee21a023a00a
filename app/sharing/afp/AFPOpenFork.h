#pragma once

#include "app/sharing/afp/MRFSOperations.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

class AFPFile;
class AFPVolume;

// One fork a client opened: the data fork (the file's contents, through the handler's open file)
// or the resource fork (the extended attribute "com.apple.ResourceFork"). Deny modes are kept but
// not enforced. Results are AFP result codes.
// Thread: the owning session's thread; the file's node operations with the volume's lock held,
// the data transfers without it.
class AFPOpenFork final {
public:
    AFPOpenFork(
        std::shared_ptr<AFPVolume> volume, std::shared_ptr<AFPFile> file, bool resourceFork, std::int16_t accessMode);
    ~AFPOpenFork();

    const std::shared_ptr<AFPVolume>& volume() const { return mVolume; }
    const std::shared_ptr<AFPFile>& file() const { return mFile; }
    bool isResourceFork() const { return mResourceFork; }
    std::int16_t accessMode() const { return mAccessMode; }
    bool canRead() const { return mAccessMode & 0x01; }
    bool canWrite() const { return mAccessMode & 0x02; }
    std::int16_t forkID() const { return mForkID; }
    void setForkID(std::int16_t forkID) { mForkID = forkID; }
    // Opened by the session that replaced the file with a hard create, the file as it was then: the
    // file is emptied at the fork's first change (a write, a new length, its close), and reads as
    // empty until then.
    void emptyAtFirstChange(std::shared_ptr<const MRFSOperations::FileVersion> replaced)
    {
        mReplaced = std::move(replaced);
    }
    // The file as it was at the replace the fork waits to apply; none when it waits for none.
    const std::shared_ptr<const MRFSOperations::FileVersion>& replaced() const { return mReplaced; }
    // The session itself changed the file's parameters (its dates), from `before` to `after`: a replace
    // the fork waits to apply holds the file as it is now.
    void replacedFileChangedBy(
        const MRFSOperations::FileVersion& before, const std::shared_ptr<const MRFSOperations::FileVersion>& after)
    {
        if (mReplaced && mReplaced->isSameAs(before))
            mReplaced = after;
    }

    // The fork's length: 0 for a data fork that waits to empty its file, as if emptied at the create.
    std::uint64_t forkLength();
    // Whether the data fork waits to empty its file (see `emptyAtFirstChange`): it reads, and counts
    // its length, as empty.
    bool waitsToEmpty();
    // `made`: the file the session made for the fork's file and never wrote since, which the fork
    // opens wherever it moved, rather than what has its path now.
    std::int32_t openFork(const MRFSOperations::FileVersion* made = nullptr);
    // Answers on the session's thread, through `resume`, once the catalogue heard of a new
    // document's first close; at once otherwise.
    void closeFork(MRFSOperations::Resume resume, std::function<void(std::int32_t result)> answer);
    std::int32_t readFork(std::span<std::uint8_t> buffer, std::uint64_t offset, std::uint64_t& returnedSize);
    std::int32_t writeFork(std::span<const std::uint8_t> data, std::uint64_t offset, std::uint64_t& writtenSize);
    std::int32_t truncateAtOffset(std::uint64_t length);
    std::int32_t flushFork() const { return 0; } // the handlers write through

private:
    // Whether the fork still waits to empty its file: no longer once another writer changed the
    // file since the replace.
    bool stillReplaced(MRFSOperations& handler);
    // The data fork's file emptied if the fork waits to (see `emptyAtFirstChange`): 0, or the error number.
    int emptyIfReplaced(MRFSOperations& handler, const std::string& path);

    std::shared_ptr<AFPVolume> mVolume; // kept while the fork is open, as the file's tree is
    std::shared_ptr<AFPFile> mFile;
    bool mResourceFork = false;
    std::int16_t mAccessMode = 0;
    std::int16_t mForkID = 0;
    std::unique_ptr<MRFSOperations::UserData> mUserData;
    std::shared_ptr<const MRFSOperations::FileVersion> mReplaced;
};
