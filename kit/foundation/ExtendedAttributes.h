#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kit {

// Extended attributes of files and folders with the semantics file-sharing clients expect, on the
// platform's user namespace: a name "x" is kept as "user.x", listings show only user attributes
// with the prefix removed, and a value can be read or written from a position (writing rewrites
// the whole value). Results are 0 or the platform's errno: ENODATA for a missing attribute (the
// platform's ENOATTR), ENOTSUP where the file system keeps none, EEXIST / ENODATA for the
// create-only / replace-only options, and EFBIG for a value larger than the file system takes.
// Thread: any.
class ExtendedAttributes final {
public:
    enum Options : int {
        kNoFollow = 0x01, // act on a final symbolic link itself
        kCreateOnly = 0x02,
        kReplaceOnly = 0x04,
    };

    // Whether the file system at `path` keeps user attributes.
    static bool supported(const std::string& path);
    // Each name's UTF-8 bytes followed by a zero byte. An empty buffer yields only the size needed;
    // a buffer too small gives ERANGE.
    static int list(const std::string& path, std::span<std::uint8_t> buffer, std::size_t& returnedSize, int options);
    // The value from `position` on, cut to the buffer; an empty buffer yields the size of the value.
    static int get(const std::string& path, const std::string& name, std::span<std::uint8_t> buffer,
        std::uint64_t position, std::size_t& returnedSize, int options);
    // Writes `data` at `position`: bytes past the old end extend the value, a gap fills with zeros.
    static int set(const std::string& path, const std::string& name, std::span<const std::uint8_t> data,
        std::uint64_t position, int options);
    static int remove(const std::string& path, const std::string& name, int options);
};

} // namespace kit
