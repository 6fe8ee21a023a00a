/*
 * Checks that a file being read by kit::readFileContents is not inherited by a program started
 * meanwhile. A second thread reads a named pipe while the test holds the writing end, a command
 * lists its own descriptors, and then the read is allowed to finish.
 */
#include "kit/foundation/FileContents.h"
#include "tests/support/Commands.h"
#include "tests/support/Patience.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// How many of this process's descriptors are open on `path`.
int descriptorsOn(const std::filesystem::path& path)
{
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error))
        count += std::filesystem::read_symlink(entry.path(), error) == path ? 1 : 0;
    return count;
}

} // namespace

TEST(FileContents, AProgramStartedWhileAFileIsReadDoesNotHoldIt)
{
    // A named pipe keeps the read going until the test writes, so the program starts mid-read.
    test::TempHome home;
    const auto pipe = home.path() / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::optional<std::string> contents;
    std::jthread reader([&] { contents = kit::readFileContents(pipe.string()); });
    // Opening for writing blocks until the reader has opened the pipe. O_CLOEXEC keeps this end
    // out of the command, where it would otherwise show up in the listing.
    const int writer = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(test::kPatience);
    // Two descriptors are expected: the writer's and the reader's.
    while (descriptorsOn(pipe) < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(descriptorsOn(pipe), 2) << "the reader holds the pipe";

    const auto listing = test::commandOutput("ls -l /proc/self/fd");
    ASSERT_TRUE(listing.has_value());
    EXPECT_EQ(listing->find(pipe.string()), std::string::npos) << *listing;

    ASSERT_EQ(::write(writer, "whole", 5), 5);
    ::close(writer);
    // Closing the writer ends the read; contents may be looked at only after the join.
    reader.join();
    EXPECT_EQ(contents, "whole");
}
