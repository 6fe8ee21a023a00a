/*
 * Performs file operations relative to one open folder descriptor instead of by absolute path.
 * Opening and listing go through `resolve`, which lets the kernel walk the whole path under its
 * restrictions. Operations on a name (status, create, remove, rename) first open the parent
 * through `parentOf` and then act on the last component alone, so a link in that place is treated
 * as the item itself. Copies of a VolumeFiles share the root descriptor, which closes with the
 * last of them.
 */
#include "app/sharing/volume/VolumeFiles.h"

#include "app/sharing/volume/VolumePaths.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

struct DirectoryClose {
    void operator()(DIR* directory) const { closedir(directory); }
};

// The components joined for the kernel; "." for the root.
std::string relativeText(std::string_view path)
{
    // Rebuilding the path drops leading and doubled slashes: "/a//b" becomes "a/b". A leading
    // slash would make the path absolute, which RESOLVE_BENEATH rejects, and an empty path would
    // fail with ENOENT, hence the ".".
    std::string text;
    for (const auto component : volumePathComponents(path)) {
        if (!text.empty())
            text += '/';
        text += component;
    }
    return text.empty() ? "." : text;
}

} // namespace

int VolumeFiles::stillOnDisk(const FileDescriptor& file)
{
    struct stat status { };
    if (fstat(file.get(), &status) != 0)
        return errno;
    // A file that was unlinked while open keeps working through its descriptor, but its link count
    // drops to 0; that is how the removal shows. A renamed file still counts as on the disk.
    return S_ISREG(status.st_mode) && status.st_nlink > 0 ? 0 : ENOENT;
}

kit::Error VolumeFiles::posixError(int number)
{
    return kit::Error { "POSIX", number, std::strerror(number) };
}

int VolumeFiles::errorNumber(const kit::Error& error, int otherwise)
{
    return error.domain == "POSIX" ? error.code : otherwise;
}

kit::Expected<VolumeFiles> VolumeFiles::open(const std::string& rootPath)
{
    // O_PATH gives a handle that serves only as a starting point for other calls, without needing
    // read permission on the folder. Links in `rootPath` itself are followed here; the
    // restrictions apply only below it.
    const int descriptor = ::open(rootPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return kit::Unexpected(posixError(errno));
    return VolumeFiles(rootPath, std::make_shared<FileDescriptor>(descriptor));
}

kit::Expected<FileDescriptor> VolumeFiles::resolve(std::string_view path, int flags, mode_t mode) const
{
    if (!isSafeVolumePath(path))
        return kit::Unexpected(posixError(EACCES));
    open_how how {};
    how.flags = static_cast<std::uint64_t>(flags | O_NOFOLLOW | O_CLOEXEC);
    // openat2 is stricter than open and fails with EINVAL when a mode is given without a creating
    // flag, so the default mode must be dropped for plain opens.
    how.mode = (flags & O_CREAT) ? mode : 0;
    // O_NOFOLLOW covers only the last component; these flags extend the refusal to links in every
    // component and to any step above the root. The kernel enforces them during the walk, so a
    // folder swapped for a link midway is caught too.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const std::string relative = relativeText(path);
    const long descriptor = syscall(SYS_openat2, rootDescriptor->get(), relative.c_str(), &how, sizeof how);
    // ELOOP (a link was met) and EXDEV (the path left the root) are reported as EACCES, the same
    // answer an unsafe name gets. Other numbers pass unchanged.
    if (descriptor < 0)
        return kit::Unexpected(posixError(errno == ELOOP || errno == EXDEV ? EACCES : errno));
    return FileDescriptor(static_cast<int>(descriptor));
}

kit::Expected<std::pair<FileDescriptor, std::string>> VolumeFiles::parentOf(std::string_view path) const
{
    if (!isSafeVolumePath(path))
        return kit::Unexpected(posixError(EACCES));
    const std::string name = lastVolumePathComponent(path);
    if (name.empty())
        return kit::Unexpected(posixError(EBUSY)); // the volume's own folder
    // For a single component the parent is the root, opened again as ".". The descriptor pins the
    // folder, so the later call on the name acts in this very folder even if its path is renamed
    // in between.
    auto parent = resolve(parentVolumePath(path), O_PATH | O_DIRECTORY, 0);
    if (!parent)
        return kit::Unexpected(parent.error());
    return std::pair { std::move(*parent), name };
}

kit::Expected<FileDescriptor> VolumeFiles::openFile(std::string_view path, int flags, mode_t mode) const
{
    return resolve(path, flags, mode);
}

kit::Expected<struct stat> VolumeFiles::status(std::string_view path) const
{
    struct stat info { };
    // The root has no last component, and `parentOf` refuses it, so it is answered from its own
    // descriptor.
    if (lastVolumePathComponent(path).empty()) {
        if (!isSafeVolumePath(path))
            return kit::Unexpected(posixError(EACCES));
        if (fstat(rootDescriptor->get(), &info) != 0)
            return kit::Unexpected(posixError(errno));
        return info;
    }
    auto parent = parentOf(path);
    if (!parent)
        return kit::Unexpected(parent.error());
    if (fstatat(parent->first.get(), parent->second.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return kit::Unexpected(posixError(errno));
    return info;
}

kit::Expected<struct statx> VolumeFiles::extendedStatus(std::string_view path) const
{
    constexpr unsigned kWanted = STATX_BASIC_STATS | STATX_BTIME;
    struct statx info { };
    if (lastVolumePathComponent(path).empty()) {
        if (!isSafeVolumePath(path))
            return kit::Unexpected(posixError(EACCES));
        // With AT_EMPTY_PATH the empty name means the descriptor itself.
        if (statx(rootDescriptor->get(), "", AT_EMPTY_PATH, kWanted, &info) != 0)
            return kit::Unexpected(posixError(errno));
        return info;
    }
    auto parent = parentOf(path);
    if (!parent)
        return kit::Unexpected(parent.error());
    if (statx(parent->first.get(), parent->second.c_str(), AT_SYMLINK_NOFOLLOW, kWanted, &info) != 0)
        return kit::Unexpected(posixError(errno));
    return info;
}

statx_timestamp VolumeFiles::creationTime(const struct statx& info)
{
    // A file system without birth times leaves the bit out of the mask, and `stx_btime` must not
    // be read then.
    return (info.stx_mask & STATX_BTIME) != 0 ? info.stx_btime : info.stx_mtime;
}

kit::Expected<std::vector<std::string>> VolumeFiles::list(std::string_view path) const
{
    auto folder = resolve(path, O_RDONLY | O_DIRECTORY, 0);
    if (!folder)
        return kit::Unexpected(folder.error());
    // fdopendir takes the descriptor over; hand it a duplicate so both owners close their own.
    const int copy = fcntl(folder->get(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return kit::Unexpected(posixError(errno));
    std::unique_ptr<DIR, DirectoryClose> directory(fdopendir(copy));
    if (!directory) {
        // close may overwrite errno, so the reason is saved first.
        const int number = errno;
        ::close(copy);
        return kit::Unexpected(posixError(number));
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(directory.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    return names;
}

kit::Expected<void> VolumeFiles::makeDirectory(std::string_view path, mode_t mode) const
{
    auto parent = parentOf(path);
    if (!parent)
        return kit::Unexpected(parent.error());
    if (mkdirat(parent->first.get(), parent->second.c_str(), mode) != 0)
        return kit::Unexpected(posixError(errno));
    return {};
}

kit::Expected<void> VolumeFiles::removeFile(std::string_view path) const
{
    auto parent = parentOf(path);
    if (!parent)
        return kit::Unexpected(parent.error());
    // Without AT_REMOVEDIR unlinkat refuses a folder; a link is removed itself, not its target.
    if (unlinkat(parent->first.get(), parent->second.c_str(), 0) != 0)
        return kit::Unexpected(posixError(errno));
    return {};
}

kit::Expected<void> VolumeFiles::removeDirectory(std::string_view path) const
{
    auto parent = parentOf(path);
    if (!parent)
        return kit::Unexpected(parent.error());
    // The kernel removes only an empty folder, so nothing below it is ever deleted along.
    if (unlinkat(parent->first.get(), parent->second.c_str(), AT_REMOVEDIR) != 0)
        return kit::Unexpected(posixError(errno));
    return {};
}

kit::Expected<void> VolumeFiles::rename(std::string_view fromPath, std::string_view toPath) const
{
    auto from = parentOf(fromPath);
    if (!from)
        return kit::Unexpected(from.error());
    auto to = parentOf(toPath);
    if (!to)
        return kit::Unexpected(to.error());
    // The kernel checks for an existing target and moves the item in one step. A separate check
    // beforehand would leave a gap in which another writer could create the target and lose it.
    if (renameat2(from->first.get(), from->second.c_str(), to->first.get(), to->second.c_str(), RENAME_NOREPLACE) != 0)
        return kit::Unexpected(posixError(errno));
    return {};
}
