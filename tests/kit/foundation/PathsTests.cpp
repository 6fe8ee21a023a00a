/*
 * Checks how kit joins and splits path strings, and that the home folder and its subfolders follow
 * the temporary home. The string cases name files that need not exist.
 */
#include "kit/foundation/Paths.h"
#include "tests/support/TempHome.h"

#include <filesystem>
#include <gtest/gtest.h>

TEST(Paths, JoinsComponentsWithExactlyOneSeparator)
{
    struct Case {
        const char* base;
        const char* component;
        const char* joined;
    };
    // Separators on both sides of the joint collapse into one, as "a//" and "//b" give "a/b". A
    // base of "/" stays the root, and an empty side adds no separator.
    const Case cases[] = {
        { "a", "b", "a/b" },
        { "a/", "b", "a/b" },
        { "a", "/b", "a/b" },
        { "a//", "//b", "a/b" },
        { "/", "b", "/b" },
        { "", "b", "b" },
        { "a", "", "a" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.component);
        EXPECT_EQ(kit::appendPathComponent(c.base, c.component), c.joined);
    }
}

TEST(Paths, SplitsLastComponentAndExtension)
{
    struct Case {
        const char* path;
        const char* last;
        const char* extension;
        const char* withoutExtension;
        const char* parent;
    };
    // Only the last dot starts an extension, so "b.tar.gz" gives "gz" and leaves "b.tar". A
    // leading dot belongs to the name, a trailing slash is ignored, and the parent is empty for a
    // bare name but "/" for "/top".
    const Case cases[] = {
        { "a/b.qlf", "b.qlf", "qlf", "a/b", "a" },
        { "a/b.tar.gz", "b.tar.gz", "gz", "a/b.tar", "a" },
        { "a/b/", "b", "", "a/b", "a" },
        { "a/.hidden", ".hidden", "", "a/.hidden", "a" },
        { "name", "name", "", "name", "" },
        { "/top", "top", "", "/top", "/" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(kit::lastPathComponent(c.path), c.last);
        EXPECT_EQ(kit::pathExtension(c.path), c.extension);
        EXPECT_EQ(kit::deletingPathExtension(c.path), c.withoutExtension);
        EXPECT_EQ(kit::deletingLastPathComponent(c.path), c.parent);
    }
}

TEST(Paths, HomeFollowsEnvironmentAndCreatesItsFolders)
{
    test::TempHome home;
    EXPECT_EQ(kit::homeFolder(), home.path().string());
    // Success alone is not enough: the folders must also be found below the temporary home.
    ASSERT_TRUE(kit::createHomeFolders());
    for (const char* folder : { "Documents", "Library/Application Support", "Library/Caches", "tmp" })
        EXPECT_TRUE(std::filesystem::is_directory(home.path() / folder)) << folder;
}
