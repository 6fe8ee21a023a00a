#include "kit/foundation/AtomicFile.h"
#include "tests/support/TempHome.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

size_t entriesIn(const std::filesystem::path& folder)
{
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

// Caps the size of any file this process writes, as a full disk would, until destroyed.
class FileSizeLimit final {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }

private:
    rlimit saved {};
    void (*previousHandler)(int) = nullptr;
};

} // namespace

TEST(AtomicFile, CreatesAndReplacesWithoutLeavingTemporaries)
{
    test::TempHome home;
    const auto path = (home.path() / "store.plist").string();
    ASSERT_TRUE(kit::writeFileAtomically(path, std::string_view("first")));
    EXPECT_EQ(readFile(path), "first");
    chmod(path.c_str(), 0600);
    ASSERT_TRUE(kit::writeFileAtomically(path, std::string_view("second, longer")));
    EXPECT_EQ(readFile(path), "second, longer");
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
    const std::string large(64 * 1024, 'x');
    kit::Expected<void> written;
    {
        FileSizeLimit limit(4096);
        written = kit::writeFileAtomically(path, std::string_view(large));
    }
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().message.find(path), std::string::npos);
    EXPECT_EQ(readFile(path), "old contents");
    EXPECT_EQ(entriesIn(home.path()), 1u);
}

TEST(AtomicFile, FailsInMissingFolder)
{
    test::TempHome home;
    const auto path = (home.path() / "missing" / "store.plist").string();
    EXPECT_FALSE(kit::writeFileAtomically(path, std::string_view("x")));
    EXPECT_FALSE(std::filesystem::exists(path));
}
