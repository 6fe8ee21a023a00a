#pragma once

#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

namespace bench {

// The process's resident memory now, in kilobytes.
inline long residentKilobytes()
{
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// The resident kilobytes of every file mapped into the process now (libraries, fonts), by path.
inline std::map<std::string, long> residentKilobytesByFile()
{
    std::map<std::string, long> files;
    std::ifstream smaps("/proc/self/smaps");
    std::string line, file;
    while (std::getline(smaps, line)) {
        if (line.rfind("Rss:", 0) == 0) {
            if (!file.empty())
                files[file] += std::stol(line.substr(4));
        } else if (line.find('-') < line.find(' ')) {
            // A mapping's first line: addresses, permissions, offset, device, inode, then the path
            // of a mapped file; anonymous memory has none.
            const auto path = line.find('/');
            file = path == std::string::npos ? std::string() : line.substr(path);
        }
    }
    return files;
}

} // namespace bench
