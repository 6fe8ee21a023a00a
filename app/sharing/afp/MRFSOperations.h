#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

class MRFSVolume;

// The status of one item as the AFP node tree keeps it. Dates are whole seconds since
// 2001-01-01 00:00 UTC.
struct MRFSFileStat {
    std::int32_t creationDate = 0;
    std::int32_t modificationDate = 0;
    std::uint32_t userID = 0;
    std::uint32_t groupID = 0;
    std::uint32_t mode = 0; // POSIX mode word, type bits included
    std::uint64_t size = 0;
    bool isDir = false;
};

struct MRFSVolumeStat {
    std::uint32_t blockSize = 0;
    std::uint64_t totalSize = 0;
    std::uint64_t freeSize = 0;
};

// Which fields `setFileStat` changes.
enum : std::uint32_t {
    kMRFSSetCreationDate = 0x01,
    kMRFSSetModificationDate = 0x02,
    kMRFSSetUserID = 0x10,
    kMRFSSetGroupID = 0x20,
    kMRFSSetMode = 0x40,
};

// What a file server handler the AFP volume needs: the file operations on one shared volume.
// Paths are volume paths in client names ("/" the root, "/A/b.qlf"). Results are 0 or the
// platform's errno value. No handler here creates or reads symbolic links or flushes: the volume
// answers those requests itself (links refused, flushes done at once).
// Thread: any session thread, several at once.
class MRFSOperations {
public:
    // An open file, kept by the fork that opened it.
    class UserData {
    public:
        virtual ~UserData() = default;
    };

    // One state of a file, which a session that replaced the file keeps.
    class FileVersion {
    public:
        virtual ~FileVersion() = default;
        virtual bool isSameAs(const FileVersion& other) const = 0;
    };

    virtual ~MRFSOperations() = default;

    // Whether the volume's file system keeps extended attributes.
    virtual bool supportsExtendedAttributes() const = 0;
    virtual bool isReadOnly() = 0;
    virtual int getVolumeStat(MRFSVolumeStat& stat) = 0;
    virtual int getFileStat(MRFSFileStat& stat, const std::string& path) = 0;
    // The names of a folder's items, in the order clients see them.
    virtual int getOffspringNames(std::vector<std::string>& names, const std::string& path) = 0;
    virtual int openFile(const std::string& path, std::uint16_t accessMode, std::unique_ptr<UserData>& userData) = 0;
    // Opens the file `made` (as `createFile` gave it) wherever it was moved since, never another file
    // that took its path: a session's copy is its own file from its create. ENOENT once it left the disk.
    virtual int openMadeFile(const FileVersion& made, std::uint16_t accessMode, std::unique_ptr<UserData>& userData)
        = 0;
    virtual int readFile(const std::string& path, std::span<std::uint8_t> buffer, std::uint64_t offset,
        std::uint64_t& returnedSize, UserData& userData)
        = 0;

    virtual int setFileStat(const MRFSFileStat& stat, std::uint32_t bitmap, const std::string& path) = 0;
    virtual int writeFile(const std::string& path, std::span<const std::uint8_t> data, std::uint64_t offset,
        std::uint64_t& writtenSize, UserData& userData)
        = 0;
    virtual int truncateFile(const std::string& path, std::uint64_t length, UserData& userData) = 0;
    // The regular file at `path` as it is now; none when no regular file is there.
    virtual std::shared_ptr<const FileVersion> fileVersion(const std::string& path) = 0;
    // Whether the file of `userData` is still the file of `version`, as it was then.
    virtual bool isStill(const FileVersion& version, UserData& userData) = 0;

    // Options as kit::ExtendedAttributes takes them. A buffer of size 0 asks for the size needed.
    virtual int listExtendedAttributes(
        const std::string& path, std::span<std::uint8_t> buffer, std::size_t& returnedSize, int options)
        = 0;
    virtual int getExtendedAttribute(const std::string& name, const std::string& path, std::span<std::uint8_t> buffer,
        std::uint64_t position, std::size_t& returnedSize, int options)
        = 0;
    virtual int setExtendedAttribute(const std::string& name, const std::string& path,
        std::span<const std::uint8_t> data, std::uint64_t position, int options)
        = 0;
    virtual int removeExtendedAttribute(const std::string& name, const std::string& path, int options) = 0;

    // Changes of structure, which the catalogue hears of on its own thread: none waits for it.
    // `resume` takes work back to the asking session's thread (and drops it once the session
    // ended); `done` gets the result there, or at once when the change is refused before it is
    // asked.
    using Resume = std::function<void(std::function<void()>)>;
    using Done = std::function<void(int status)>;
    virtual void closeFile(const std::string& path, std::unique_ptr<UserData> userData, Resume resume, Done done) = 0;
    // The file of `userData` went without its close, with its session: a copy into it that is not
    // finished never becomes a document. Nothing is answered.
    virtual void dropFile(const std::string& path, std::unique_ptr<UserData> userData) = 0;
    // A file the session created, or emptied with a hard create, went with its session before
    // anything was written into it: that copy failed too, the file `made` (as `fileVersion` gave it
    // at the create), last known at `path`. Nothing is answered.
    virtual void dropUnwrittenFile(const std::string& path, const FileVersion& made) = 0;
    virtual void createDirectory(const std::string& path, Resume resume, Done done) = 0;
    // A new file's answer: 0 and the file made (for a hard create over a document, the one it
    // replaces), held as it was then so that it is found wherever it moves; else the error number.
    using Created = std::function<void(int status, std::shared_ptr<const FileVersion> made)>;
    virtual void createFile(const std::string& path, Resume resume, Created created) = 0;
    virtual void removeDirectory(const std::string& path, Resume resume, Done done) = 0;
    virtual void removeFile(const std::string& path, Resume resume, Done done) = 0;
    virtual void moveItem(const std::string& fromPath, const std::string& toPath, Resume resume, Done done) = 0;
};
