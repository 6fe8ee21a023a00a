#pragma once

#include "app/sharing/volume/FileDescriptor.h"
#include "kit/foundation/Error.h"

#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

// The one way the file servers touch the disk: every call names a path relative to the volume's
// folder ("/" or "" is the folder itself) and resolves it beneath that folder without following a
// symbolic link in any component, so a computer's path can neither climb out nor be led out by a
// link planted inside. Paths with a ".", ".." or NUL component are refused before the disk sees
// them. Failures carry the system's error number as the code, domain "POSIX".
// Thread: any; the folder's descriptor is shared read-only.
class VolumeFiles final {
public:
    [[nodiscard]] static kit::Expected<VolumeFiles> open(const std::string& rootPath);

    const std::string& rootPath() const { return root; }

    // `flags` as for open(2); O_NOFOLLOW and O_CLOEXEC are always added.
    [[nodiscard]] kit::Expected<FileDescriptor> openFile(std::string_view path, int flags, mode_t mode = 0644) const;
    // Of the item itself: a link answers as a link.
    [[nodiscard]] kit::Expected<struct stat> status(std::string_view path) const;
    // The same with the birth time where the file system keeps it (STATX_BTIME in stx_mask).
    [[nodiscard]] kit::Expected<struct statx> extendedStatus(std::string_view path) const;
    // The creation time every protocol reports for an item: its birth time, or where the file
    // system keeps none, the last change of its content.
    static statx_timestamp creationTime(const struct statx& info);
    // Entry names of a folder, without "." and "..", in the order the disk gives them.
    [[nodiscard]] kit::Expected<std::vector<std::string>> list(std::string_view path) const;
    [[nodiscard]] kit::Expected<void> makeDirectory(std::string_view path, mode_t mode = 0755) const;
    [[nodiscard]] kit::Expected<void> removeFile(std::string_view path) const;
    [[nodiscard]] kit::Expected<void> removeDirectory(std::string_view path) const;
    // Never replaces an existing item (EEXIST).
    [[nodiscard]] kit::Expected<void> rename(std::string_view fromPath, std::string_view toPath) const;

    // 0 while the open file is a regular file still on the disk, else ENOENT (or why that could not
    // be told): nothing written into a file removed meanwhile reaches a document. Thread: any.
    [[nodiscard]] static int stillOnDisk(const FileDescriptor& file);

    static kit::Error posixError(int number);
    // The system's error number a failure carries; `otherwise` for one that carries none.
    static int errorNumber(const kit::Error& error, int otherwise);

private:
    VolumeFiles(std::string root, std::shared_ptr<FileDescriptor> rootDescriptor)
        : root(std::move(root))
        , rootDescriptor(std::move(rootDescriptor))
    {
    }
    kit::Expected<FileDescriptor> resolve(std::string_view path, int flags, mode_t mode) const;
    // The open parent folder and the last component; refuses the root itself.
    kit::Expected<std::pair<FileDescriptor, std::string>> parentOf(std::string_view path) const;

    std::string root;
    std::shared_ptr<FileDescriptor> rootDescriptor;
};
