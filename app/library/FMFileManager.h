#pragma once

#include "app/library/DocumentFolders.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

// The disk operations of the document store. Paths are relative to a data root; each flag chooses
// the cloud container's root (true) or the user-data folder (false). Every path is resolved through
// DocumentFolders, so none leaves its root, and none of these ever removes a data root itself.
// Moves and copies never replace an existing file: callers pick a free name first. Failures are
// logged and reported through the result. Nothing here follows a symbolic link: a delete removes
// the link itself and a copy refuses a source that is or holds one, as a link put into the store
// by a computer on the network or by an archive may point outside the data root.
// Thread: any (stateless but for the fault seam; `folders` must outlive it).
class FMFileManager final {
public:
    // The answers of the cloud-container queries. A reader of a cloud file waits while the answer
    // is `kCloudFileDownloading`; a thumbnail is read from the container only when it is
    // `kCloudFileAvailable`.
    enum CloudFileState : int { kCloudFileNotTracked = 0, kCloudFileAvailable = 1, kCloudFileDownloading = 2 };

    explicit FMFileManager(const DocumentFolders& folders);

    // This system's cloud container is a local folder that no service fills in the background:
    // nothing is ever downloading, so both answer `kCloudFileNotTracked` (nothing to wait for)
    // for every path.
    CloudFileState downloadFileIfNotAvailable(std::string_view path) const;
    CloudFileState isiCloudFileAvailable(std::string_view path) const;

    // True when the directory exists or was made with its missing parents; logs
    // "Error: Create folder failed <path>" otherwise.
    bool createDirectory(std::string_view path, bool iCloud) const;
    // Removes the directory with everything in it; true when nothing is left at the path (also
    // when nothing was there).
    bool deleteDirectory(std::string_view path, bool iCloud) const;
    // Removes the file or directory at the path; false for an empty path, one that names a root, or
    // a refusal of the disk. A directory is first taken out of its folder in one step (into the
    // root's ".removing" folder) and emptied there, so it is either whole in its place or gone.
    bool deleteFile(std::string_view path, bool iCloud) const;
    // For a ".png" path (any case): removes both resolutions, the plain one and the "_2x" one.
    void deleteThumbnail(std::string_view path, bool iCloud) const;
    // Writes PNG bytes at the path ("_2x" before the extension on retina screens), atomically,
    // replacing any file there; the absolute path written, or none ("unable to save image").
    std::optional<std::string> saveThumbnail(
        std::span<const std::uint8_t> png, std::string_view path, bool iCloud) const;
    // The current screen's resolution of a thumbnail, moved or copied.
    bool moveThumbnail(std::string_view from, bool fromCloud, std::string_view to, bool toCloud) const;
    bool copyThumbnail(std::string_view from, bool fromCloud, std::string_view to, bool toCloud) const;
    // An empty regular file at the path, which must be free: nothing there is replaced.
    bool createFile(std::string_view path, bool iCloud) const;
    // A file or folder taking another name or place within its root, its dates kept: what a
    // computer renames over the network is no edit of its content.
    bool renameItem(std::string_view from, std::string_view to, bool iCloud) const;
    // A moved document gets the current time as its modification date.
    bool moveFile(std::string_view from, bool fromCloud, std::string_view to, bool toCloud) const;
    bool moveFolder(std::string_view from, bool fromCloud, std::string_view to, bool toCloud) const;
    // Moves a regular file from outside the data roots (an extracted archive) to `to`; refuses a
    // source that is a link or not a regular file.
    bool importFile(std::string_view absoluteSource, std::string_view to, bool toCloud) const;
    // A copy either is complete (every byte written) or leaves nothing at `to`.
    bool copyFile(std::string_view from, bool fromCloud, std::string_view to, bool toCloud) const;

    // Test seam: asked before every disk step (create, delete, move, copy, write) with the step's name;
    // an error it answers fails that step as the disk would have.
    using FaultInjector = std::function<std::error_code(std::string_view step)>;
    void setFaultInjector(FaultInjector injector) { faultInjector = std::move(injector); }

private:
    enum class Transfer { move, copy };
    std::optional<std::string> removablePath(std::string_view path, bool iCloud) const;
    std::error_code injectedFault(std::string_view step) const;
    std::error_code removeAll(const std::string& absolute, bool iCloud) const;
    // Moves without ever replacing what is at `to`.
    std::error_code moveNoReplace(const std::string& from, bool fromCloud, const std::string& to) const;
    bool transfer(Transfer kind, std::string_view from, bool fromCloud, std::string_view to, bool toCloud,
        const char* failureFormat) const;

    const DocumentFolders& folders;
    FaultInjector faultInjector;
};
