/*
 * Checks that file operations on a volume stay beneath its root, on real folders and symbolic
 * links in a temporary home. Each test plants a fresh tree and opens the volume folder in it. The
 * first tries escaping paths with every listed operation, the second looks at links themselves,
 * and the third shows that ordinary work succeeds. Results are read back with plain file access
 * rather than through the volume, so a wrong effect on disk shows even where an operation reports
 * failure.
 */
#include "app/sharing/volume/VolumeFiles.h"
#include "tests/support/Files.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A volume folder beside an outside folder, with links inside pointing out.
struct PlantedVolume {
    // Must stay the first member: the two paths below are initialised from it.
    test::TempHome home;
    fs::path volume = home.path() / "volume";
    fs::path outside = home.path() / "outside";

    PlantedVolume()
    {
        fs::create_directories(volume / "sub");
        fs::create_directories(outside / "folder");
        EXPECT_TRUE(test::writeFile(volume / "inside.qlf", "inside"));
        EXPECT_TRUE(test::writeFile(outside / "secret.qlf", "secret"));
        fs::create_directory_symlink(outside, volume / "link");
        fs::create_symlink(outside / "secret.qlf", volume / "sub" / "file-link.qlf");
        // A relative target counts from the folder holding the link: from volume/sub, two steps up
        // reach the home, then outside.
        fs::create_directory_symlink("../../outside", volume / "sub" / "escape");
    }

    // Every name and byte outside the volume, to show nothing there changed.
    std::string outsideState() const
    {
        // Folders are recorded with empty content, so a new empty folder changes the string as
        // surely as an altered file.
        std::string state;
        for (const auto& entry : fs::recursive_directory_iterator(outside))
            state += entry.path().string() + "=" + (entry.is_regular_file() ? test::readFile(entry.path()) : "") + ";";
        return state;
    }
};

} // namespace

TEST(VolumeFiles, RefusesPathsLeavingTheVolumeOrFollowingLinks)
{
    PlantedVolume planted;
    auto files = VolumeFiles::open(planted.volume.string());
    ASSERT_TRUE(files);
    const std::string before = planted.outsideState();

    // Climbing with "..", "." components, an embedded NUL (length 11 keeps the part after it), and
    // links in the middle of a path. Even "." is refused, though "/" names the root.
    const std::string hostile[] = {
        "..",
        "/..",
        "a/../../x",
        "sub/../../outside/secret.qlf",
        ".",
        "sub/./x.qlf",
        std::string("in\0side.qlf", 11),
        "link/secret.qlf",
        "/link/folder",
        "sub/escape/secret.qlf",
        "sub/escape/folder/new",
    };
    using Operation = std::function<bool(const VolumeFiles&, const std::string&)>;
    // True means the operation went through, so all 99 pairs of path and operation must give
    // false. "rename out" needs inside.qlf to be there each time; had one call moved it, later
    // ones could fail merely for want of a source, which is why the file is checked at the end.
    const std::pair<const char*, Operation> operations[] = {
        { "read", [](auto& v, auto& p) { return v.openFile(p, O_RDONLY).has_value(); } },
        { "create", [](auto& v, auto& p) { return v.openFile(p, O_WRONLY | O_CREAT | O_TRUNC).has_value(); } },
        { "status", [](auto& v, auto& p) { return v.status(p).has_value(); } },
        { "list", [](auto& v, auto& p) { return v.list(p).has_value(); } },
        { "mkdir", [](auto& v, auto& p) { return v.makeDirectory(p).has_value(); } },
        { "unlink", [](auto& v, auto& p) { return v.removeFile(p).has_value(); } },
        { "rmdir", [](auto& v, auto& p) { return v.removeDirectory(p).has_value(); } },
        { "rename out", [](auto& v, auto& p) { return v.rename("inside.qlf", p).has_value(); } },
        { "rename in", [](auto& v, auto& p) { return v.rename(p, "taken.qlf").has_value(); } },
    };
    for (const auto& path : hostile) {
        for (const auto& [name, operation] : operations) {
            SCOPED_TRACE(std::string(name) + " " + path);
            EXPECT_FALSE(operation(*files, path));
        }
    }
    EXPECT_EQ(planted.outsideState(), before);
    EXPECT_EQ(test::readFile(planted.volume / "inside.qlf"), "inside");
    EXPECT_FALSE(fs::exists(planted.volume / "taken.qlf"));
}

// Here the link is the last component, so its status is available and describes the link, not the
// target. With a link further up the path, the test above expects even the status to be refused.
TEST(VolumeFiles, ALinkAnswersAsALinkAndIsNeverOpened)
{
    PlantedVolume planted;
    auto files = VolumeFiles::open(planted.volume.string());
    ASSERT_TRUE(files);
    for (const char* link : { "link", "sub/file-link.qlf", "sub/escape" }) {
        SCOPED_TRACE(link);
        const auto status = files->status(link);
        ASSERT_TRUE(status);
        EXPECT_TRUE(S_ISLNK(status->st_mode));
        EXPECT_FALSE(files->openFile(link, O_RDONLY));
        // O_TRUNC would empty the target on a followed link, which the check of secret.qlf at the
        // end would reveal.
        EXPECT_FALSE(files->openFile(link, O_WRONLY | O_TRUNC));
        EXPECT_FALSE(files->list(link));
    }
    EXPECT_EQ(test::readFile(planted.outside / "secret.qlf"), "secret");
}

TEST(VolumeFiles, WorksBeneathTheRoot)
{
    PlantedVolume planted;
    auto files = VolumeFiles::open(planted.volume.string());
    ASSERT_TRUE(files);
    // Paths with and without the leading slash mean the same place; the steps below mix them on
    // purpose.
    auto created = files->openFile("/sub/new.qlf", O_WRONLY | O_CREAT | O_EXCL);
    ASSERT_TRUE(created);
    ASSERT_EQ(::write(created->get(), "abc", 3), 3);
    EXPECT_TRUE(files->makeDirectory("sub/folder"));
    EXPECT_TRUE(files->rename("sub/new.qlf", "/sub/folder/moved.qlf"));
    EXPECT_EQ(test::readFile(planted.volume / "sub" / "folder" / "moved.qlf"), "abc");

    // A plain POSIX rename would silently replace the target; this one must fail with EEXIST and
    // leave both files alone.
    const auto clash = files->rename("inside.qlf", "sub/folder/moved.qlf");
    ASSERT_FALSE(clash);
    EXPECT_EQ(clash.error().code, EEXIST);
    EXPECT_EQ(test::readFile(planted.volume / "sub" / "folder" / "moved.qlf"), "abc");

    auto root = files->list("/");
    ASSERT_TRUE(root);
    // Directory order is not fixed, so the names are sorted before comparing. The link is listed
    // under its own name.
    std::sort(root->begin(), root->end());
    EXPECT_EQ(*root, (std::vector<std::string> { "inside.qlf", "link", "sub" }));
    EXPECT_TRUE(S_ISDIR(files->status("/")->st_mode));
    EXPECT_TRUE(files->removeFile("sub/folder/moved.qlf"));
    // The file had to go first, as a folder is removed only when empty.
    EXPECT_TRUE(files->removeDirectory("sub/folder"));
    EXPECT_EQ(files->removeFile("sub/folder/moved.qlf").error().code, ENOENT);
}
