/*
 * Checks that a file is either replaced whole or left as it was, for writes from memory and for
 * moves of a finished file. After successes and failures alike the folder is counted, so that a
 * forgotten temporary file shows up.
 */
#include "kit/foundation/AtomicFile.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/Files.h"
#include "tests/support/TempHome.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Counts entries under whatever name, so the tests need not know what a temporary file is called.
size_t entriesIn(const std::filesystem::path& folder)
{
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

} // namespace

TEST(AtomicFile, CreatesAndReplacesWithoutLeavingTemporaries)
{
    test::TempHome home;
    const auto path = (home.path() / "store.plist").string();
    ASSERT_TRUE(kit::writeFileAtomically(path, std::string_view("first")));
    EXPECT_EQ(test::readFile(path), "first");
    // Sets a mode that the second write must carry over. A replacement made with default
    // permissions would fail the check below.
    chmod(path.c_str(), 0600);
    ASSERT_TRUE(kit::writeFileAtomically(path, std::string_view("second, longer")));
    EXPECT_EQ(test::readFile(path), "second, longer");
    struct stat info { };
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(entriesIn(home.path()), 1u);
}

TEST(AtomicFile, InterruptedWriteKeepsOldFile)
{
    test::TempHome home;
    const auto path = (home.path() / "store.plist").string();
    ASSERT_TRUE(kit::writeFileAtomically(path, std::string_view("old contents")));
    // 64 KiB against a limit of 4096 bytes, so the write cannot complete.
    const std::string large(64 * 1024, 'x');
    kit::Expected<void> written;
    {
        // The limit is confined to this block, so the checks afterwards run without it.
        test::FileSizeLimit limit(4096);
        written = kit::writeFileAtomically(path, std::string_view(large));
    }
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().message.find(path), std::string::npos);
    EXPECT_EQ(test::readFile(path), "old contents");
    EXPECT_EQ(entriesIn(home.path()), 1u);
}

TEST(AtomicFile, FailsInMissingFolder)
{
    test::TempHome home;
    const auto path = (home.path() / "missing" / "store.plist").string();
    EXPECT_FALSE(kit::writeFileAtomically(path, std::string_view("x")));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(AtomicFile, ReplacesByAFinishedFileOrLeavesTheOldOne)
{
    test::TempHome home;
    const auto path = (home.path() / "plan.qlf").string();
    const auto arrived = (home.path() / "arrived").string();
    ASSERT_TRUE(kit::writeFileAtomically(path, std::string_view("old")));
    ASSERT_TRUE(kit::writeFileAtomically(arrived, std::string_view("new bytes")));
    ASSERT_TRUE(kit::replaceFileAtomically(path, arrived));
    EXPECT_EQ(test::readFile(path), "new bytes");
    // One entry means that `arrived` was moved and not copied.
    EXPECT_EQ(entriesIn(home.path()), 1u);

    const auto intoMissingFolder = (home.path() / "missing" / "plan.qlf").string();
    ASSERT_TRUE(kit::writeFileAtomically(arrived, std::string_view("lost")));
    // The failed move also removes its source, so a caller cannot try again with the same file.
    EXPECT_FALSE(kit::replaceFileAtomically(intoMissingFolder, arrived));
    EXPECT_FALSE(kit::replaceFileAtomically(path, arrived)); // `from` is gone after a failure
    EXPECT_EQ(test::readFile(path), "new bytes");
    EXPECT_EQ(entriesIn(home.path()), 1u);
}
