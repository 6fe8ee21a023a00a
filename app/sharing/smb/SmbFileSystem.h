#pragma once

#include "app/sharing/volume/LoopbackFileSystemDelegate.h"
#include "app/sharing/volume/VolumeFiles.h"
#include "kit/foundation/Error.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The SMB server's view of one shared volume. Paths are volume paths in display names ("/A/x.qlf"
// or "A/x.qlf"); the sharing controller translates them to disk names and hears of every change
// of structure, while the adapter does the plain reads and writes itself, beneath the volume's
// folder only. Results are 0 or a system error number. A change of structure is sent to the
// catalogue without waiting: its result comes to `done` through `resume`, as the controller's do
// (see LoopbackFileSystemDelegate).
// Thread: the SMB server's.
class SmbFileSystem final {
public:
    using Resume = LoopbackFileSystemDelegate::Resume;
    using Done = LoopbackFileSystemDelegate::Done;

    struct FileStat {
        bool directory = false;
        bool regular = false;
        std::uint64_t size = 0;
        timespec created {};
        timespec accessed {};
        timespec modified {};
        timespec changed {};
    };

    [[nodiscard]] static kit::Expected<std::unique_ptr<SmbFileSystem>> create(
        std::string name, const std::string& rootPath, std::int64_t volumeKey, LoopbackFileSystemDelegate& delegate);

    const std::string& name() const { return volumeName; }

    // The disk path relative to the volume folder; none for a refused path.
    std::optional<std::string> pathForPath(const std::string& path) const;
    std::vector<std::string> getContentsOfDirectoryAtPath(const std::string& path) const;
    bool fileExistAtPath(const std::string& path) const;
    std::optional<FileStat> getFileStatForItemAtPath(const std::string& path) const;
    void createDirectoryAtPath(const std::string& path, Resume resume, Done done);
    // ENOSPC without space, EACCES when the controller refuses the name; then the map entry and an
    // empty file on disk, which `created` gets open to read and write.
    using Created = LoopbackFileSystemDelegate::Created;
    void createFileAtPath(const std::string& path, Resume resume, Created created);
    // The status of an open file, wherever it is now; none when it cannot be told. Thread: any.
    [[nodiscard]] static std::optional<FileStat> statusOf(const FileDescriptor& file);
    // A file opened for the reads of one open, with its status then: every read of the open sees
    // the version there was at the open, whole, even when a save puts a new one in its place.
    struct ReadableFile {
        FileDescriptor file;
        FileStat stat;
    };
    [[nodiscard]] kit::Expected<ReadableFile> openFileForReading(const std::string& path) const;
    // Reads at the offset of a file from `openFileForReading`, opened for `path`, into `into`; the
    // count read, short only at the file's end.
    [[nodiscard]] kit::Expected<std::size_t> readFile(
        const std::string& path, const FileDescriptor& file, std::uint64_t offset, std::span<std::uint8_t> into);
    // The file `opened` has open (for reading), opened again for writing wherever it was moved since.
    [[nodiscard]] static kit::Expected<FileDescriptor> reopenForWriting(const FileDescriptor& opened);
    // Writes at the offset into a file opened for writing; the count written. Thread: any.
    [[nodiscard]] static kit::Expected<std::size_t> writeToFile(
        const FileDescriptor& file, std::uint64_t offset, std::span<const std::uint8_t> data);
    // Tells the controller the file at `path` took a write.
    void fileWritten(const std::string& path);
    // Whether an open file's content changed since it had the status `then`: its size or its
    // modification time moved (a write, a size set). Thread: any.
    [[nodiscard]] static bool changedSince(const FileDescriptor& file, const FileStat& then);
    // Sets the size of a file opened for writing: 0, or why the disk refused. Thread: any.
    [[nodiscard]] static int truncateFile(const FileDescriptor& file, std::uint64_t size);
    // See LoopbackFileSystemDelegate::isFileInUse.
    bool isFileInUse(const std::string& path);
    // The hold of a computer writing the file `opened` has open, wherever it was moved: see
    // LoopbackFileSystemDelegate::startWritingFile; none while the editor has the document open.
    std::optional<LoopbackFileSystemDelegate::WritingGuard> startWriting(const FileDescriptor& opened);
    // Moved on disk and in the map, never onto an existing name.
    void moveItemAtPath(const std::string& fromPath, const std::string& toPath, Resume resume, Done done);
    bool canMoveFile(const std::string& fromPath, const std::string& toPath);
    bool canCreateFile(const std::string& path);
    // `opened`, when the computer removes the file it has open: only while its name still names it;
    // `writing` when that open holds it to write.
    void removeFileAtPath(
        const std::string& path, const FileDescriptor* opened, bool writing, Resume resume, Done done);
    void removeDirectoryAtPath(const std::string& path, Resume resume, Done done);
    // `writer` is the file opened for writing the computer wrote, if it opened one: the document
    // is found by it wherever it has moved since.
    void closeFileAtPath(
        const std::string& path, bool forceCreateThumbnail, const FileDescriptor* writer, Resume resume, Done done);
    // A write into the file failed or was left unfinished: see LoopbackFileSystemDelegate.
    void fileWriteFailed(const std::string& path, const FileDescriptor* writer, Resume resume, Done done);
    // The connection made `file`, last known at `path`, and ended without writing it: it goes while
    // still that copy.
    void copyLeftUnwritten(const std::string& path, const DocumentWriters::FileIdentity& file);
    bool isReadOnly(const std::string& path);
    std::uint64_t availableSpace();
    std::uint64_t totalSpace();

private:
    SmbFileSystem(std::string name, VolumeFiles files, std::int64_t volumeKey, LoopbackFileSystemDelegate& delegate)
        : volumeName(std::move(name))
        , files(std::move(files))
        , volumeKey(volumeKey)
        , delegate(delegate)
    {
    }

    std::string volumeName;
    VolumeFiles files;
    std::int64_t volumeKey = 0;
    LoopbackFileSystemDelegate& delegate; // the sharing controller, which owns this adapter
};
