/*
 * Opens and makes folders and files for an extraction through descriptors instead of full paths.
 * `open` takes the target's descriptor, `openFolder` walks down from it one name at a time, and
 * the folder it returns is what `exists`, `createFile` and `removeFile` work in. Failures come
 * back as errors that carry the system's errno.
 */
#include "app/library/ExtractionFolder.h"

#include "app/library/ZipEntryName.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <system_error>
#include <unistd.h>

namespace {

constexpr const char* kThroughLink = "Entry path passes through a symbolic link";

bool isLink(int folder, const std::string& name)
{
    struct stat status { };
    return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
}

// The folder `name` in `folder`, made first when missing; never a link.
kit::Expected<UniqueFd> openOrMakeFolder(int folder, const std::string& name)
{
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(folder, name.c_str(), flags);
    // EEXIST means someone else made the name in between; the second open has the same flags, so a
    // link put there is still refused.
    if (fd < 0 && errno == ENOENT && (::mkdirat(folder, name.c_str(), 0755) == 0 || errno == EEXIST))
        fd = ::openat(folder, name.c_str(), flags);
    if (fd >= 0)
        return UniqueFd(fd);
    // Saved first, because the call in `isLink` may overwrite errno. That check is needed as well
    // as ELOOP: with O_DIRECTORY, a link can be reported as ENOTDIR.
    const int error = errno;
    if (error == ELOOP || isLink(folder, name))
        return kit::fail(kPackagerDomain, error, kThroughLink);
    return kit::fail(kPackagerDomain, error, "Failed to create folder");
}

} // namespace

UniqueFd::~UniqueFd()
{
    (void)close(); // a descriptor dropped without `close` was only read, or its file is being removed
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    if (this != &other) {
        (void)close();
        descriptor = std::exchange(other.descriptor, -1);
    }
    return *this;
}

bool UniqueFd::close()
{
    if (descriptor < 0)
        return true;
    // The member becomes -1 before the system call, so a later `close` or the destructor cannot
    // close a number already given to another file.
    return ::close(std::exchange(descriptor, -1)) == 0;
}

kit::Expected<ExtractionFolder> ExtractionFolder::open(const std::string& path)
{
    std::error_code error;
    // The error is not looked at, since the open below fails if the folder is not there.
    std::filesystem::create_directories(path, error);
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return kit::fail(kPackagerDomain, errno, "Failed to create folder");
    return ExtractionFolder(path, UniqueFd(fd));
}

std::uint64_t ExtractionFolder::freeSpace() const
{
    struct statvfs status { };
    if (::fstatvfs(root.get(), &status) != 0)
        return 0;
    return static_cast<std::uint64_t>(status.f_bavail) * status.f_frsize;
}

kit::Expected<UniqueFd> ExtractionFolder::openFolder(std::span<const std::string> parts) const
{
    // A duplicate, so that `root` stays open when the walk replaces `current`; with no parts, the
    // duplicate itself is the answer.
    UniqueFd current(::dup(root.get()));
    if (current.get() < 0)
        return kit::fail(kPackagerDomain, errno, "Failed to create folder");
    for (const auto& part : parts) {
        auto next = openOrMakeFolder(current.get(), part);
        if (!next)
            return kit::Unexpected(next.error());
        current = std::move(*next);
    }
    return current;
}

bool ExtractionFolder::exists(const UniqueFd& folder, const std::string& name)
{
    struct stat status { };
    return ::fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

kit::Expected<UniqueFd> ExtractionFolder::createFile(const UniqueFd& folder, const std::string& name)
{
    const int fd = ::openat(folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0)
        return UniqueFd(fd);
    const int error = errno;
    if (error == ELOOP)
        return kit::fail(kPackagerDomain, error, kThroughLink);
    return kit::fail(kPackagerDomain, error, "Failed to create file");
}

void ExtractionFolder::removeFile(const UniqueFd& folder, const std::string& name)
{
    ::unlinkat(folder.get(), name.c_str(), 0);
}
