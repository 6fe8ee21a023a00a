/*
 * Asks the kernel for birth and modification time in one statx call and turns the preferred one
 * available into a Date.
 */
#include "kit/foundation/FileDates.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace kit {

namespace {

    Date dateOf(const statx_timestamp& stamp)
    {
        return Date { static_cast<double>(stamp.tv_sec) + static_cast<double>(stamp.tv_nsec) / 1e9 };
    }

} // namespace

std::optional<Date> fileCreationDate(const std::string& path)
{
    struct statx status { };
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &status) != 0)
        return std::nullopt;
    // statx succeeds even without a birth time; the returned mask tells which fields were filled
    // in.
    if ((status.stx_mask & STATX_BTIME) != 0)
        return dateOf(status.stx_btime);
    if ((status.stx_mask & STATX_MTIME) != 0)
        return dateOf(status.stx_mtime);
    return std::nullopt;
}

} // namespace kit
