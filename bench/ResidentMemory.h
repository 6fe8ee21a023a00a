#pragma once

#include <fstream>
#include <unistd.h>

namespace bench {

// The process's resident memory now, in kilobytes.
inline long residentKilobytes()
{
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace bench
