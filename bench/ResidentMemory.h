#pragma once

#include <fstream>
#include <map>
#include <sstream>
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

// The resident kilobytes of every file mapped into the process now (libraries, fonts), by path. A
// library's zero-filled data (.bss) is mapped without a name right after the library's own pages:
// the one nameless mapping that starts where a file's ends counts as that file's.
inline std::map<std::string, long> residentKilobytesByFile()
{
    std::map<std::string, long> files;
    std::ifstream smaps("/proc/self/smaps");
    std::string line, file, previousFile;
    unsigned long previousEnd = 0;
    while (std::getline(smaps, line)) {
        if (line.rfind("Rss:", 0) == 0) {
            if (!file.empty())
                files[file] += std::stol(line.substr(4));
        } else if (line.find('-') < line.find(' ')) {
            // A mapping's first line: addresses, permissions, offset, device, inode, then the path
            // of a mapped file or the name of a kernel area ("[heap]", "[stack]"); anonymous memory
            // has neither.
            std::istringstream fields(line);
            std::string addresses, permissions, offset, device, inode, name;
            fields >> addresses >> permissions >> offset >> device >> inode >> name;
            const auto dash = addresses.find('-');
            const unsigned long start = std::stoul(addresses.substr(0, dash), nullptr, 16);
            const bool mapsFile = name.rfind('/', 0) == 0;
            if (mapsFile)
                file = line.substr(line.find('/')); // a path may hold spaces
            else
                file = name.empty() && start == previousEnd ? previousFile : std::string();
            previousFile = mapsFile ? file : std::string(); // only the mapping right after the file's
            previousEnd = std::stoul(addresses.substr(dash + 1), nullptr, 16);
        }
    }
    return files;
}

} // namespace bench
