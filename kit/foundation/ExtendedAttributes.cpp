/*
 * Wraps the Linux calls for extended attributes, adding the "user." prefix to names on the way in
 * and stripping it from listings. Those calls handle whole values only, so positions are worked
 * out in memory on top of readValue(): get() copies a slice out of the value, and set() patches
 * the old value and stores the result whole. Failures come back as errno values, and the returned
 * sizes are then left untouched unless list() finds the buffer too small.
 */
#include "kit/foundation/ExtendedAttributes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/xattr.h>
#include <vector>

namespace kit {

namespace {

    constexpr std::string_view kUserPrefix = "user.";

    std::string platformName(const std::string& name)
    {
        return std::string(kUserPrefix) + name;
    }

    // The whole value, or the errno.
    int readValue(const std::string& path, const std::string& name, int options, std::vector<std::uint8_t>& value)
    {
        const std::string key = platformName(name);
        const bool noFollow = (options & ExtendedAttributes::kNoFollow) != 0;
        for (;;) {
            // A call with size 0 copies nothing and reports the length, which sizes the buffer for
            // the second call.
            const ssize_t size = noFollow ? lgetxattr(path.c_str(), key.c_str(), nullptr, 0)
                                          : getxattr(path.c_str(), key.c_str(), nullptr, 0);
            if (size < 0)
                return errno;
            value.resize(static_cast<std::size_t>(size));
            const ssize_t got = noFollow ? lgetxattr(path.c_str(), key.c_str(), value.data(), value.size())
                                         : getxattr(path.c_str(), key.c_str(), value.data(), value.size());
            if (got >= 0) {
                // The value may have shrunk between the two calls, so the second result decides
                // the length.
                value.resize(static_cast<std::size_t>(got));
                return 0;
            }
            if (errno != ERANGE) // grown since the size was read: ask again
                return errno;
        }
    }

    // All names, each followed by a zero byte, or the errno.
    int readNames(const std::string& path, int options, std::vector<char>& names)
    {
        const bool noFollow = (options & ExtendedAttributes::kNoFollow) != 0;
        for (;;) {
            const ssize_t size = noFollow ? llistxattr(path.c_str(), nullptr, 0) : listxattr(path.c_str(), nullptr, 0);
            if (size < 0)
                return errno;
            names.resize(static_cast<std::size_t>(size));
            const ssize_t got = noFollow ? llistxattr(path.c_str(), names.data(), names.size())
                                         : listxattr(path.c_str(), names.data(), names.size());
            if (got >= 0) {
                names.resize(static_cast<std::size_t>(got));
                return 0;
            }
            if (errno != ERANGE)
                return errno;
        }
    }

} // namespace

bool ExtendedAttributes::supported(const std::string& path)
{
    // The probed attribute need not exist: ENODATA means that user attributes are understood here
    // and only this one is missing. Other errors, a missing path among them, count as unsupported.
    return lgetxattr(path.c_str(), "user.quillon.probe", nullptr, 0) >= 0 || errno == ENODATA;
}

int ExtendedAttributes::list(
    const std::string& path, std::span<std::uint8_t> buffer, std::size_t& returnedSize, int options)
{
    std::vector<char> all;
    if (const int failed = readNames(path, options, all))
        return failed;
    std::vector<std::uint8_t> user;
    for (std::size_t at = 0; at < all.size();) {
        // The view ends at the name's zero byte, and the extra 1 steps over it. From "user.a" and
        // "security.b" the first name has 6 characters, the next starts at 7, and only "a" with
        // its zero byte is kept, 2 bytes in all.
        const std::string_view name(all.data() + at);
        at += name.size() + 1;
        if (name.starts_with(kUserPrefix) && name.size() > kUserPrefix.size()) {
            user.insert(user.end(), name.begin() + static_cast<std::ptrdiff_t>(kUserPrefix.size()), name.end());
            user.push_back(0);
        }
    }
    // Set before the buffer is checked, so a caller that gets ERANGE also learns the size it
    // needs.
    returnedSize = user.size();
    if (buffer.empty())
        return 0;
    if (buffer.size() < user.size())
        return ERANGE;
    std::copy(user.begin(), user.end(), buffer.begin());
    return 0;
}

int ExtendedAttributes::get(const std::string& path, const std::string& name, std::span<std::uint8_t> buffer,
    std::uint64_t position, std::size_t& returnedSize, int options)
{
    std::vector<std::uint8_t> value;
    if (const int failed = readValue(path, name, options, value))
        return failed;
    if (buffer.empty()) {
        returnedSize = value.size();
        return 0;
    }
    // A position past the end is pulled back to the end, giving 0 bytes and success, and keeps the
    // subtraction below from wrapping. With a value of 10 bytes, position 8 and a buffer of 4, 2
    // bytes are copied.
    const std::size_t from = static_cast<std::size_t>(std::min<std::uint64_t>(position, value.size()));
    returnedSize = std::min(buffer.size(), value.size() - from);
    std::copy_n(value.begin() + static_cast<std::ptrdiff_t>(from), returnedSize, buffer.begin());
    return 0;
}

int ExtendedAttributes::set(const std::string& path, const std::string& name, std::span<const std::uint8_t> data,
    std::uint64_t position, int options)
{
    std::vector<std::uint8_t> value;
    // Old bytes are kept only for a position above 0; a write at 0 replaces the whole value. Over
    // "abcdef", "XY" at 2 gives "abXYef" but at 0 gives "XY". A missing attribute counts as an
    // empty value here.
    if (position > 0) {
        const int failed = readValue(path, name, options, value);
        if (failed != 0 && failed != ENODATA)
            return failed;
        if (failed == ENODATA && (options & kReplaceOnly))
            return ENODATA;
        if (failed == 0 && (options & kCreateOnly))
            return EEXIST;
    }
    // Compared by subtraction because position plus size could overflow. It also comes before the
    // cast and the resize, which need a length the vector can hold.
    if (position > value.max_size() - data.size())
        return EFBIG;
    const std::size_t at = static_cast<std::size_t>(position);
    // The larger size keeps the old tail, and resize() fills a gap with zeros: 2 bytes at 4 leave
    // a 10-byte value at 10, while at 12 they make it 14 with bytes 10 and 11 zero.
    value.resize(std::max(value.size(), at + data.size()));
    std::copy(data.begin(), data.end(), value.begin() + static_cast<std::ptrdiff_t>(at));
    // For a write at 0 nothing was read above, so these flags alone make the kernel enforce the
    // two options.
    const int flags = (options & kCreateOnly) ? XATTR_CREATE : (options & kReplaceOnly) ? XATTR_REPLACE : 0;
    const std::string key = platformName(name);
    const int stored = (options & kNoFollow) ? lsetxattr(path.c_str(), key.c_str(), value.data(), value.size(), flags)
                                             : setxattr(path.c_str(), key.c_str(), value.data(), value.size(), flags);
    if (stored == 0)
        return 0;
    // E2BIG beyond the platform's limit, ENOSPC or ERANGE where the file system has no room for it.
    return errno == E2BIG || errno == ERANGE || errno == ENOSPC ? EFBIG : errno;
}

int ExtendedAttributes::remove(const std::string& path, const std::string& name, int options)
{
    const std::string key = platformName(name);
    const int removed
        = (options & kNoFollow) ? lremovexattr(path.c_str(), key.c_str()) : removexattr(path.c_str(), key.c_str());
    // Success does not reset errno, so it is read only after a failure.
    return removed == 0 ? 0 : errno;
}

} // namespace kit
