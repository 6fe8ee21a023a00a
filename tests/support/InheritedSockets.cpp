/*
 * Identifies sockets by the link targets under /proc/self/fd, so that sets taken at different
 * times, or in a child process, can be compared by name.
 */
#include "tests/support/InheritedSockets.h"

#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>

namespace test {

std::set<std::string> socketsHeld()
{
    std::set<std::string> sockets;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const auto target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && target.starts_with("socket:"))
            sockets.insert(target);
    }
    return sockets;
}

std::set<std::string> socketsOpenedSince(const std::set<std::string>& before)
{
    std::set<std::string> opened;
    // set_difference needs sorted ranges, which std::set provides.
    std::ranges::set_difference(socketsHeld(), before, std::inserter(opened, opened.end()));
    return opened;
}

std::set<std::string> inheritedByAChild(const std::set<std::string>& sockets)
{
    // Here /proc/self is the `ls` process, so descriptors marked close-on-exec are already gone.
    const auto listing = commandOutput("ls -l /proc/self/fd");
    EXPECT_TRUE(listing.has_value()) << "the child ran";
    std::set<std::string> inherited;
    for (const auto& socket : sockets) {
        // The closing bracket in the name keeps socket:[12] from matching socket:[123].
        if (listing && listing->find(socket) != std::string::npos)
            inherited.insert(socket);
    }
    return inherited;
}

} // namespace test
