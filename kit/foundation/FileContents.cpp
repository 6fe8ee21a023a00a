/*
 * Reads a file in blocks until the end is reached, without asking for its size first, so files
 * that report no size, such as those in /proc, are read too.
 */
#include "kit/foundation/FileContents.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kit {

std::optional<std::string> readFileContents(const std::string& path)
{
    // Opened close-on-exec: a program another thread starts meanwhile must not hold the file.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    std::string contents;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count > 0) {
            contents.append(buffer, static_cast<std::size_t>(count));
            continue;
        }
        // A signal interrupted the read before it delivered a byte, so asking again loses nothing.
        if (count < 0 && errno == EINTR)
            continue;
        ::close(descriptor);
        // Drops what was gathered so far, so no caller takes part of a file for the whole.
        if (count < 0)
            return std::nullopt;
        return contents;
    }
}

} // namespace kit
