/*
 * Lowers the process's file size limit for the object's lifetime, then restores limit and signal
 * handler.
 */
#include "tests/support/FileSizeLimit.h"

#include <csignal>

namespace test {

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    getrlimit(RLIMIT_FSIZE, &saved);
    previousHandler = std::signal(SIGXFSZ, SIG_IGN); // else the kernel ends the process
    rlimit limit = saved;
    // Only the soft limit changes, so restoring it needs no privileges.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
}

} // namespace test
