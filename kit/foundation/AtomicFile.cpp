/*
 * Replaces files by preparing the full content under another name, flushing it and renaming it
 * over the target. Both public operations end the same way: rename, then a flush of the containing
 * folder. Every failure before or at the rename removes the prepared file and returns an error
 * built by `systemFailure`.
 */
#include "kit/foundation/AtomicFile.h"

#include "kit/foundation/Paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kit {

namespace {

    // Takes the error number as an argument because cleanup calls made before it may have changed
    // `errno`.
    Unexpected systemFailure(const std::string& what, const std::string& path, int error)
    {
        return fail("kit.file", error, "cannot " + what + " " + path + ": " + std::strerror(error));
    }

    bool writeAll(int fd, std::span<const std::uint8_t> bytes)
    {
        while (!bytes.empty()) {
            const ssize_t written = ::write(fd, bytes.data(), bytes.size());
            // A signal can interrupt the write before any byte is taken; the same bytes are then
            // tried again.
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                // A result of zero does not set `errno`, so EIO gives the caller a definite error
                // to report.
                if (written == 0)
                    errno = EIO;
                return false;
            }
            // A write may take fewer bytes than asked; the loop goes on with the rest.
            bytes = bytes.subspan(static_cast<size_t>(written));
        }
        return true;
    }

    // Makes the rename itself durable; a folder that cannot be opened or synced only loses that.
    void syncFolder(const std::string& folder)
    {
        const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        ::fsync(fd);
        ::close(fd);
    }

} // namespace

Expected<void> writeFileAtomically(
    const std::string& path, std::span<const std::uint8_t> bytes, std::optional<unsigned> requestedMode)
{
    const std::string folder = deletingLastPathComponent(path);
    // For "settings.json" the pattern is ".settings.json.tmp-XXXXXX". It lies in the target's
    // folder because `rename` cannot cross file systems.
    std::string temporaryName = ".";
    temporaryName += lastPathComponent(path);
    temporaryName += ".tmp-XXXXXX";
    std::string temporary = appendPathComponent(folder, temporaryName);
    // `mkostemp` overwrites the X's in place, so `temporary` then holds the real name used by the
    // later rename and unlink.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return systemFailure("create a temporary file for", path, errno);

    // The requested mode wins, then the existing file's. The mask 07777 keeps the permission bits
    // and drops the file type from `st_mode`.
    struct stat existing { };
    const mode_t mode = requestedMode          ? static_cast<mode_t>(*requestedMode)
        : ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777)
                                               : 0644;
    const auto abandon = [&](const std::string& what) {
        // Saved first, since `close` and `unlink` may overwrite `errno`.
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        return systemFailure(what, path, error);
    };
    // Set before any content is written; unlike a mode given at creation, it is not reduced by the
    // umask.
    if (::fchmod(fd, mode) != 0)
        return abandon("set the permissions of");
    if (!writeAll(fd, bytes))
        return abandon("write");
    // Flushing before the rename keeps a crash from leaving the new name on incomplete content.
    if (::fsync(fd) != 0)
        return abandon("flush");
    // `abandon` is not used from here on because it would close the descriptor a second time.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return systemFailure("close", path, error);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return systemFailure("replace", path, error);
    }
    syncFolder(folder);
    return {};
}

Expected<void> writeFileAtomically(const std::string& path, std::string_view text, std::optional<unsigned> mode)
{
    return writeFileAtomically(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), mode);
}

Expected<void> replaceFileAtomically(const std::string& path, const std::string& from)
{
    const auto abandon = [&](const std::string& what, int error) {
        ::unlink(from.c_str());
        return systemFailure(what, path, error);
    };
    // With O_NOFOLLOW a symbolic link as `from` fails to open, and the link itself is then
    // removed.
    const int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return abandon("open the new content of", errno);
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return abandon("flush the new content of", error);
    }
    ::close(fd);
    if (::rename(from.c_str(), path.c_str()) != 0)
        return abandon("replace", errno);
    syncFolder(deletingLastPathComponent(path));
    return {};
}

} // namespace kit
