/*
 * Runs Packager against archives that try to write outside the target, expand past the limits or
 * carry false headers, and against a disk that fills up. The fixture puts the archive, the target
 * and a folder with a sentinel file side by side in a temporary home. After each refused archive
 * the tests compare the answer, the recorded reports and the files left in the target, and check
 * that the rest of the home is unchanged. Most archives are crafted byte by byte; the cases with
 * links planted in the target use the zip tool, because there the archive itself is ordinary.
 */
#include "app/library/Packager.h"
#include "kit/foundation/Bytes.h"
#include "tests/app/library/ZipTestSupport.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/Files.h"
#include "tests/support/TempHome.h"

#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace fs = std::filesystem;
using Files = std::vector<std::pair<std::string, std::string>>;

namespace {

// An archive, an extraction target and a folder beside it that nothing may reach.
class HostileArchive : public testing::Test {
protected:
    // The folder must really exist, so that the planted links lead to something an extraction
    // could change.
    void SetUp() override { ASSERT_TRUE(test::writeFile(outside() / "sentinel.txt", "untouched")); }

    fs::path archive() const { return home.path() / "archive.zip"; }
    fs::path target() const { return home.path() / "target"; }
    fs::path outside() const { return home.path() / "outside"; }

    // Extracts the archive with fresh reports; the target starts empty.
    bool extract(std::shared_ptr<test::RecordingPackagerDelegate> listener, ExtractionLimits limits = {})
    {
        // A new packager for each call carries no state or limits over from the case before.
        Packager packager(limits);
        // Set before the archive is opened, so that reports from both the opening and the
        // extraction are recorded.
        packager.setDelegate(listener);
        (void)packager.unzipOpenFile(archive().string());
        return packager.unzipFileTo(target().string(), false);
    }

    // The home holds only what the test made, and the folder beside the target is as it was.
    void expectNothingOutside() const
    {
        // A file written through "../x" would land directly in the home and appear as an extra
        // name here.
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(home.path()))
            names.insert(entry.path().filename().string());
        names.erase("target"); // made only when an entry got that far
        EXPECT_EQ(names, (std::set<std::string> { "archive.zip", "outside" }));
        // Comparing names and bytes catches both a new file beside the sentinel and a write
        // through a link to the sentinel itself.
        EXPECT_EQ(test::filesBeneath(outside()), (Files { { "sentinel.txt", "untouched" } }));
    }

    test::TempHome home;
};

// Changing into the source first makes the entry names relative to it, so the archive path has to
// be absolute. A failed command gives an empty string.
std::string zipOf(const fs::path& source, const std::string& archive)
{
    const auto made = test::commandOutput("cd '" + source.string() + "' && zip -q -r '" + archive + "' .");
    return made ? test::readFile(archive) : std::string();
}

} // namespace

// Each case names the exact reason it expects, so an archive refused by the wrong check fails the
// test too.
TEST_F(HostileArchive, RefusesEntriesThatWouldLeaveTheTargetOrFillTheDisk)
{
    struct Case {
        const char* name;
        // The archive and the link are made by functions, not stored ready, because they touch the
        // disk and must run inside the loop, the link only after the old target is gone.
        std::function<std::string()> archive;
        std::function<void()> plant;
        const char* reason;
    };
    const auto crafted
        = [](std::vector<test::CraftedEntry> entries) { return [entries] { return test::craftZip(entries); }; };
    const auto byZip = [this](const char* file) {
        return [this, file] {
            const auto source = home.path() / "made";
            EXPECT_TRUE(test::writeFile(source / file, "payload"));
            auto bytes = zipOf(source, (home.path() / "made.zip").string());
            // The source folder and the temporary archive have to go again, because
            // expectNothingOutside accepts only "archive.zip" and "outside" next to the target.
            fs::remove_all(source);
            fs::remove(home.path() / "made.zip");
            return bytes;
        };
    };
    const auto plantLink = [this](const char* name, fs::path pointsTo) {
        return [this, name, pointsTo] {
            // The loop has just removed the target, so it is made again here to hold the link
            // before extraction starts.
            fs::create_directories(target());
            fs::create_symlink(pointsTo, target() / name);
        };
    };
    // Noise hardly compresses, so the expansion ratio stays near one and the cases with false
    // headers reach the size and CRC checks.
    const std::string secret = test::noise(5000, 3);
    // Crafts a one-entry archive and reads the CRC back from its local header. It sits at byte 14,
    // after the signature (4) and the version, flags, method, time and date (2 each).
    const auto realCrc = [](const std::string& data) {
        test::CraftedEntry probe { .name = "x", .data = data };
        const auto bytes = test::craftZip({ probe });
        kit::ByteReader reader(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        (void)reader.skip(14);
        return reader.readLittle<std::uint32_t>().value_or(0);
    };
    // "a/../../x" goes down one level and up two, ending one above the target. The NUL name needs
    // its length of 10 spelled out, since a C string would end after "a". The false sizes stand on
    // either side of the real 5000 bytes: with 100 claimed the CRC, which covers all 5000, does
    // not match, and with 9000 the data ends too early. Flipping one bit of the real CRC makes it
    // certainly wrong.
    const Case cases[] = {
        { "parent", crafted({ { .name = "../x", .data = "payload" } }), {}, "Entry name leaves the target folder" },
        { "absolute", crafted({ { .name = (outside() / "x").string(), .data = "payload" } }), {},
            "Entry name leaves the target folder" },
        { "up through a folder", crafted({ { .name = "a/../../x", .data = "payload" } }), {},
            "Entry name leaves the target folder" },
        { "drive", crafted({ { .name = "C:\\x", .data = "payload" } }), {}, "Entry name leaves the target folder" },
        { "NUL", crafted({ { .name = std::string("a\0/../../x", 10), .data = "payload" } }), {},
            "Entry name holds a NUL" },
        { "not UTF-8", crafted({ { .name = "caf\xe9.qlf", .data = "payload" } }), {}, "Entry name is not valid UTF-8" },
        { "link entry, then a file through it",
            crafted({ test::linkEntry("link", outside().string()), { .name = "link/x", .data = "payload" } }), {},
            "Entry is a symbolic link" },
        { "folder link planted in the target", byZip("sub/x"), plantLink("sub", outside()),
            "Entry path passes through a symbolic link" },
        { "file link planted in the target", byZip("x"), plantLink("x", outside() / "sentinel.txt"),
            "Entry path passes through a symbolic link" },
        { "zeros past the ratio", crafted({ { .name = "zeros", .data = std::string(2 << 20, '\0'), .deflate = true } }),
            {}, "Entry expands too far for its compressed size" },
        { "header claims less", crafted({ { .name = "x", .data = secret, .deflate = true, .uncompressedSize = 100 } }),
            {}, "Entry fails its CRC check" },
        { "header claims more", crafted({ { .name = "x", .data = secret, .deflate = true, .uncompressedSize = 9000 } }),
            {}, "Entry size does not match its header" },
        { "damaged CRC", crafted({ { .name = "x", .data = secret, .deflate = true, .crc = realCrc(secret) ^ 1 } }), {},
            "Entry fails its CRC check" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the files and links of the previous case. remove_all deletes a link itself and
        // does not follow it, so the sentinel survives.
        fs::remove_all(target());
        ASSERT_TRUE(test::writeFile(archive(), c.archive()));
        if (c.plant)
            c.plant();
        auto listener = std::make_shared<test::RecordingPackagerDelegate>();
        EXPECT_FALSE(extract(listener));
        // The index below needs at least two entries. A refused run still ends with "complete",
        // and the error comes right before it.
        ASSERT_GE(listener->calls.size(), 3u);
        EXPECT_EQ(listener->calls[listener->calls.size() - 2], std::string("error ") + c.reason);
        EXPECT_EQ(listener->calls.back(), "complete");
        // filesBeneath skips links, so a planted link does not count as an extracted file.
        EXPECT_EQ(test::filesBeneath(target()), Files {});
        expectNothingOutside();
    }
}

// Each case sets one limit low and leaves the others at their defaults, so only that limit is
// meant to answer.
TEST_F(HostileArchive, LimitsCountTheBytesAsTheyInflate)
{
    struct Case {
        const char* name;
        ExtractionLimits limits;
        std::vector<test::CraftedEntry> entries;
        const char* reason;
        Files kept; // what lies within the limits
    };
    const auto a = test::noise(2000, 1);
    const auto b = test::noise(2000, 2);
    // With 3000 bytes in total, the 2000 of "a" fit and "b" passes the limit after 1000 more, so
    // only "a" is kept. Three entries against a limit of two leave nothing behind, not even the
    // first two. In the ratio case 5000 bytes shrink to little more than the 2000 of noise, about
    // 2.5 to 1, which is above the ratio of 2 and past the floor of 1000 bytes.
    const Case cases[] = {
        { "one entry too large", { .entryBytes = 1000 }, { { .name = "a", .data = a, .deflate = true } },
            "Entry is too large", {} },
        { "all entries too large", { .totalBytes = 3000 },
            { { .name = "a", .data = a }, { .name = "b", .data = b, .deflate = true } },
            "Archive expands past its limit", { { "a", a } } },
        { "too many entries", { .entries = 2 },
            { { .name = "a", .data = "1" }, { .name = "b", .data = "2" }, { .name = "c", .data = "3" } },
            "Archive has too many entries", {} },
        { "ratio above its floor", { .ratioFloorBytes = 1000, .ratio = 2 },
            { { .name = "a", .data = std::string(3000, 'a') + a, .deflate = true } },
            "Entry expands too far for its compressed size", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(target());
        ASSERT_TRUE(test::writeFile(archive(), test::craftZip(c.entries)));
        auto listener = std::make_shared<test::RecordingPackagerDelegate>();
        EXPECT_FALSE(extract(listener, c.limits));
        EXPECT_EQ(listener->calls[listener->calls.size() - 2], std::string("error ") + c.reason);
        // The entry that breaks a limit leaves no partial file, while entries finished before it
        // stay.
        EXPECT_EQ(test::filesBeneath(target()), c.kept);
        expectNothingOutside();
    }
}

TEST_F(HostileArchive, FullDiskMakesAddCloseAndExtractionAnswerNo)
{
    const auto source = home.path() / "source.qlf";
    const auto small = home.path() / "small.qlf";
    // One MiB of noise stays far above the 64 KiB limit even when compressed.
    ASSERT_TRUE(test::writeFile(source, test::noise(1 << 20, 9)));
    ASSERT_TRUE(test::writeFile(small, "a small project"));
    {
        SCOPED_TRACE("an add that meets the full disk, then the close");
        Packager packager;
        ASSERT_TRUE(packager.createZipFile2(archive().string()));
        // The limit starts after the archive was created, so it is the add that meets it.
        test::FileSizeLimit full(64 * 1024);
        EXPECT_FALSE(packager.addFileToZip(source.string(), "source.qlf"));
        // The close has to fail as well, so that a caller who looks only at its answer does not
        // take the archive as complete.
        EXPECT_FALSE(packager.closeZipFile2());
    }
    {
        SCOPED_TRACE("a close whose central directory does not fit");
        Packager packager;
        ASSERT_TRUE(packager.createZipFile2(archive().string()));
        ASSERT_TRUE(packager.addFileToZip(small.string(), "small.qlf"));
        ASSERT_TRUE(packager.closeZipFile2());
        // The first, unhindered run measures the full size; the same steps are then repeated under
        // a limit derived from it.
        const auto whole = fs::file_size(archive());
        ASSERT_TRUE(packager.createZipFile2(archive().string()));
        ASSERT_TRUE(packager.addFileToZip(small.string(), "small.qlf"));
        // A central record takes at least 46 bytes plus the 9 of the name, and the end record 22,
        // so at least 77 bytes follow the entry. Stopping 30 short cuts into them.
        test::FileSizeLimit full(whole - 30); // the entry fits, its directory record does not
        EXPECT_FALSE(packager.closeZipFile2());
    }
    {
        SCOPED_TRACE("an extraction");
        Packager writer;
        ASSERT_TRUE(writer.createZipFile2(archive().string()));
        ASSERT_TRUE(writer.addFileToZip(source.string(), "source.qlf"));
        ASSERT_TRUE(writer.closeZipFile2());
        auto listener = std::make_shared<test::RecordingPackagerDelegate>();
        {
            // The archive is already complete, and the inner block keeps the limit to the
            // extraction alone.
            test::FileSizeLimit full(64 * 1024);
            EXPECT_FALSE(extract(listener));
        }
        // The full list shows that the failure is reported once and that no "file" line is sent
        // for the unfinished entry.
        EXPECT_EQ(listener->calls, (std::vector<std::string> { "count 1", "error Failed to write file", "complete" }));
        EXPECT_EQ(test::filesBeneath(target()), Files {});
    }
    fs::remove(source);
    fs::remove(small);
}
