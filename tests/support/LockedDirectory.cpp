/*
 * Sets the immutable flag on a directory through ioctl and clears it again at the end of the
 * object's life.
 */
#include "tests/support/LockedDirectory.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>

namespace test {

LockedDirectory::LockedDirectory(std::filesystem::path path)
    : directory(std::move(path))
{
    isLocked = setImmutable(true);
}

LockedDirectory::~LockedDirectory()
{
    unlock();
}

void LockedDirectory::unlock()
{
    // If clearing fails, `isLocked` stays true and the destructor tries again; after success,
    // further calls do nothing.
    if (isLocked)
        isLocked = !setImmutable(false);
}

bool LockedDirectory::setImmutable(bool on) const
{
    const int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    int flags = 0;
    // Reads the current flags first so that the directory's other flags survive the change.
    bool done = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(descriptor);
    return done;
}

} // namespace test
