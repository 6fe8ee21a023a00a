#pragma once

#include "app/sharing/afp/MRFSOperations.h"
#include "app/sharing/volume/LoopbackFileSystemDelegate.h"
#include "app/sharing/volume/VolumeFiles.h"
#include "kit/foundation/Error.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class MRFSServer;
class MRFSVolume;

// The AFP server's file operations on one shared folder. Clients name items in the volume map's
// display names; the adapter has the sharing controller translate every path, lets it carry out
// what changes the catalogue (new files and folders, removals, moves) and tells it of reads,
// writes and closes. Disk access goes through VolumeFiles only, so no client path leaves the
// folder and no symbolic link is followed: a link on disk shows as an empty document that cannot
// be opened (ELOOP).
// Thread: creation and destruction on the main thread; the operations on any session thread. The
// changes' answers come back on the asking session's thread, which ends before the adapter goes.
class LoopbackFileSystem final : public MRFSOperations {
public:
    // Registers a volume named `name` with the AFP server.
    [[nodiscard]] static kit::Expected<std::unique_ptr<LoopbackFileSystem>> create(std::string name,
        const std::string& path, MRFSServer& server, LoopbackFileSystemDelegate& delegate, std::int64_t xmlKey);
    ~LoopbackFileSystem() override;
    LoopbackFileSystem(const LoopbackFileSystem&) = delete;
    LoopbackFileSystem& operator=(const LoopbackFileSystem&) = delete;

    const std::string& name() const { return mName; }
    const std::string& path() const { return mFiles.rootPath(); }
    MRFSVolume& volume() const { return *mVolume; }

    bool supportsExtendedAttributes() const override { return mExtendedAttributes; }
    bool isReadOnly() override;
    int getVolumeStat(MRFSVolumeStat& stat) override;
    int getFileStat(MRFSFileStat& stat, const std::string& path) override;
    int getOffspringNames(std::vector<std::string>& names, const std::string& path) override;
    // ETXTBSY for a write open of the project the editor has open.
    int openFile(const std::string& path, std::uint16_t accessMode, std::unique_ptr<UserData>& userData) override;
    int openMadeFile(const FileVersion& made, std::uint16_t accessMode, std::unique_ptr<UserData>& userData) override;
    int readFile(const std::string& path, std::span<std::uint8_t> buffer, std::uint64_t offset,
        std::uint64_t& returnedSize, UserData& userData) override;
    int setFileStat(const MRFSFileStat& stat, std::uint32_t bitmap, const std::string& path) override;
    int writeFile(const std::string& path, std::span<const std::uint8_t> data, std::uint64_t offset,
        std::uint64_t& writtenSize, UserData& userData) override;
    int truncateFile(const std::string& path, std::uint64_t length, UserData& userData) override;
    std::shared_ptr<const FileVersion> fileVersion(const std::string& path) override;
    bool isStill(const FileVersion& version, UserData& userData) override;
    int listExtendedAttributes(
        const std::string& path, std::span<std::uint8_t> buffer, std::size_t& returnedSize, int options) override;
    int getExtendedAttribute(const std::string& name, const std::string& path, std::span<std::uint8_t> buffer,
        std::uint64_t position, std::size_t& returnedSize, int options) override;
    int setExtendedAttribute(const std::string& name, const std::string& path, std::span<const std::uint8_t> data,
        std::uint64_t position, int options) override;
    int removeExtendedAttribute(const std::string& name, const std::string& path, int options) override;
    void closeFile(const std::string& path, std::unique_ptr<UserData> userData, Resume resume, Done done) override;
    void dropFile(const std::string& path, std::unique_ptr<UserData> userData) override;
    void dropUnwrittenFile(const std::string& path, const FileVersion& made) override;
    void createDirectory(const std::string& path, Resume resume, Done done) override;
    void createFile(const std::string& path, Resume resume, Created created) override;
    void removeDirectory(const std::string& path, Resume resume, Done done) override;
    void removeFile(const std::string& path, Resume resume, Done done) override;
    void moveItem(const std::string& fromPath, const std::string& toPath, Resume resume, Done done) override;

private:
    LoopbackFileSystem(std::string name, VolumeFiles files, LoopbackFileSystemDelegate& delegate, std::int64_t xmlKey);
    // The disk path relative to the folder; none (errno set) for a path the controller refuses.
    std::optional<std::string> pathForPath(const std::string& path) const;
    // Runs `operation` on "/proc/self/fd/N" of the item, opened without following any link; a
    // link itself has no attributes of its own (EPERM).
    int onItem(const std::string& path, const std::function<int(const std::string&)>& operation) const;
    // Writes all of `data` at `offset` of the open file, a short count only when the disk takes no
    // more; the error number.
    int writeAt(const std::string& path, std::span<const std::uint8_t> data, std::uint64_t offset,
        std::uint64_t& writtenSize, int descriptor);

    std::string mName;
    VolumeFiles mFiles;
    LoopbackFileSystemDelegate& delegate; // the sharing controller, which owns this adapter
    std::int64_t xmlKey;
    bool mExtendedAttributes = false;
    std::unique_ptr<MRFSVolume> mVolume;
};
