/*
 * Checks how names are found for documents, folders, copies and thumbnails, and how text is made
 * fit for XML. The document and folder tests lay out files on the disk, ask the catalogue for a
 * free name and wipe the folder before the next case. The thumbnail tests replace the catalogue's
 * random source with a short script of draws, so the name and the number of draws can be foretold.
 * The StoreNames tests call free functions and need no catalogue.
 */
#include "app/library/FMXml.h"
#include "app/library/StoreNames.h"
#include "tests/app/library/StoreTestSupport.h"
#include "tests/support/TempHome.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace {

class Naming : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folders.createLayout()); }

    std::filesystem::path documents(const std::string& folderPath) const
    {
        return std::filesystem::path(folders.userDataFolder()) / "Documents" / folderPath;
    }

    // Must come before the folders: inHome takes no path, so the temporary home has to be in place
    // when it is called.
    test::TempHome home;
    DocumentFolders folders = DocumentFolders::inHome();
    std::unique_ptr<FMXml> catalogue = test::emptyCatalogue(folders);
};

} // namespace

TEST_F(Naming, FindsFreeDocumentNamesOnDisk)
{
    struct Case {
        std::vector<std::string> onDisk;
        std::string wanted;
        std::string expected;
    };
    // A number at the end is counted on from: "Kitchen 2" taken gives "Kitchen 3", not "Kitchen 2
    // 2". "Plan" holds no digit and stays, while the "A1" of "Room A1" is dropped for the 2. Names
    // differing in letter case are different names, and an empty wish gives "Project" with no
    // extension.
    const Case cases[] = {
        { {}, "Kitchen.qlf", "Kitchen.qlf" },
        { { "Kitchen.qlf", "Kitchen 2.qlf" }, "Kitchen.qlf", "Kitchen 3.qlf" },
        { { "Kitchen 2.qlf" }, "Kitchen 2.qlf", "Kitchen 3.qlf" },
        { { "Kitchen Plan.qlf" }, "Kitchen Plan.qlf", "Kitchen Plan 2.qlf" },
        { { "Room A1.qlf" }, "Room A1.qlf", "Room 2.qlf" },
        { { "Kitchen.qlf" }, "kitchen.qlf", "kitchen.qlf" },
        { {}, "", "Project" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wanted);
        // Files of the case before would count as taken. The first case writes none, so it also
        // asks about a folder that does not exist.
        std::filesystem::remove_all(documents("Local"));
        for (const auto& name : c.onDisk)
            test::writeFile(documents("Local") / name, "x");
        EXPECT_EQ(catalogue->getAvailableFileNameInsideFolder(1, c.wanted), c.expected);
    }
}

TEST_F(Naming, FindsFreeFolderNamesOnDisk)
{
    struct Case {
        int folderKey;
        std::vector<std::string> onDisk; // relative to the documents folder
        std::optional<std::string> wanted;
        std::string expected;
    };
    // A plain file blocks a folder name too: "Walls 2" here is a file, yet the answer is "Walls
    // 3". With no wish the name starts from "New Folder", and key 0 looks directly in the
    // documents folder.
    const Case cases[] = {
        { 1, {}, "Walls", "Walls" },
        { 1, { "Local/Walls/" }, "Walls", "Walls 2" },
        { 1, { "Local/Walls/", "Local/Walls 2" }, "Walls", "Walls 3" },
        { 1, { "Local/New Folder/" }, std::nullopt, "New Folder 2" },
        { 0, { "Local/" }, "Local", "Local 2" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        std::filesystem::remove_all(documents(""));
        // The wipe above took the documents folder itself, so it is made again before the case is
        // laid out.
        std::filesystem::create_directories(documents(""));
        for (const auto& name : c.onDisk) {
            if (name.ends_with('/'))
                std::filesystem::create_directories(documents(name));
            else
                test::writeFile(documents(name), "x");
        }
        EXPECT_EQ(catalogue->getAvailableFolderNameInsideFolder(c.folderKey, c.wanted), c.expected);
    }
}

TEST(StoreNames, MakesCopyTitles)
{
    struct Case {
        const char* title;
        bool isPackage;
        std::vector<std::string> shown;
        const char* expected;
    };
    // An existing ending is counted on instead of repeated: "Plan copy 1" beside "Plan copy" gives
    // "Plan copy 2". The word must stand alone or before a number, so "Plan copyist" and "Plan
    // copy x" get a new " copy". A package keeps its extension last.
    const Case cases[] = {
        { "Plan", false, {}, "Plan copy" },
        { "Plan", false, { "Plan", "Plan copy" }, "Plan copy 1" },
        { "Plan copy", false, { "Plan copy" }, "Plan copy 1" },
        { "Plan copy", false, { "Plan copy", "Plan copy 1" }, "Plan copy 2" },
        { "Plan copy 1", false, { "Plan copy", "Plan copy 1" }, "Plan copy 2" },
        { "Plan copyist", false, {}, "Plan copyist copy" },
        { "Plan copy x", false, {}, "Plan copy x copy" },
        { "Report.pages", true, { "Report copy.pages" }, "Report copy 1.pages" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(titleForCopyOf(c.title, c.isPackage, c.shown, "copy"), c.expected);
    }
}

TEST(StoreNames, FormatsThumbnailNamesOnTheTwelveHourClock)
{
    const char* savedZone = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer getenv gave; afterwards the pointer only
    // tells whether the variable was set at all.
    const std::string saved = savedZone ? savedZone : "";
    setenv("TZ", "UTC", 1);
    tzset();
    const kit::Date evening { 1709499909 }; // 2024-03-03 21:05:09 UTC
    EXPECT_EQ(thumbnailFileName(evening, 42), "Thumbnail_20240303_090509_000000042.png");
    // The number is the remainder after division by 999999999, so that value itself becomes zero.
    // For UINT32_MAX, 4294967295 less four times 999999999 leaves 294967299.
    EXPECT_EQ(thumbnailFileName(evening, 999999999), "Thumbnail_20240303_090509_000000000.png");
    EXPECT_EQ(thumbnailFileName(evening, UINT32_MAX), "Thumbnail_20240303_090509_294967299.png");
    if (savedZone)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    // The C library keeps the zone it last read, so later tests in this process would otherwise
    // still run in UTC.
    tzset();
}

TEST_F(Naming, DrawsAThumbnailNameAgainWhenItIsTaken)
{
    // Two draws of the taken number and then a free one. The index stops at the last entry, so a
    // surplus draw repeats the 2 instead of reading past the array.
    std::uint32_t draws[] = { 1, 1, 2 };
    std::size_t next = 0;
    catalogue->setRandomSource([&] { return draws[std::min(next++, std::size(draws) - 1)]; });
    // Whatever second the draw falls in, the first number's names are taken (both resolutions).
    const auto thumbnails = std::filesystem::path(folders.userDataFolder()) / "Thumbnails" / "Local";
    const auto now = kit::Date::now().timeIntervalSince1970;
    // Five names from one second before now to three after, because the catalogue reads the clock
    // itself and the second may change meanwhile.
    for (double second = -1; second <= 3; ++second) {
        const auto name = thumbnailFileName(kit::Date { now + second }, 1);
        test::writeFile(thumbnails / name, "png");
        test::writeFile(thumbnails / (name.substr(0, name.size() - 4) + "_2x.png"), "png");
    }
    EXPECT_TRUE(catalogue->getThumbnailFileName(1).ends_with("_000000002.png"));
    EXPECT_EQ(next, 3u);
}

TEST_F(Naming, ThumbnailNameHeldByTheCatalogueCountsAsTaken)
{
    std::uint32_t draws[] = { 5, 6 };
    std::size_t next = 0;
    catalogue->setRandomSource([&] { return draws[std::min(next++, std::size(draws) - 1)]; });
    // Whatever second the draw falls in, the first number's names are held by documents (of another
    // folder), with no file on disk.
    const int kitchen = catalogue->insertFolderToFolder(1, { .title = "Kitchen" }, 0);
    const auto now = kit::Date::now().timeIntervalSince1970;
    for (double second = -1; second <= 3; ++second) {
        const auto name = thumbnailFileName(kit::Date { now + second }, 5);
        // Zero means the file was not added; the name would then not be held and the test would
        // prove nothing.
        ASSERT_NE(catalogue->addFileToFolder(kitchen, { .title = "t", .file = "t.qlf", .thumbnail = name }), 0);
    }
    EXPECT_TRUE(catalogue->getThumbnailFileName(1).ends_with("_000000006.png"));
    EXPECT_EQ(next, 2u);
}

TEST_F(Naming, AReservedThumbnailNameIsTakenUntilReleased)
{
    // One second for every draw, and the number 7 drawn first each time.
    std::uint32_t draws[] = { 7, 7, 8, 7 };
    std::size_t next = 0;
    catalogue->setRandomSource([&] { return draws[std::min(next++, std::size(draws) - 1)]; });
    catalogue->setDateSource([] { return kit::Date { 1709499909 }; });
    // The reservation takes the first 7. The next request draws 7, finds it held and moves on to
    // 8; after the release the last 7 is accepted.
    const auto reserved = catalogue->reserveThumbnailName(1);
    EXPECT_TRUE(reserved.ends_with("_000000007.png"));
    // Neither on disk nor in the catalogue, yet not given again while held.
    EXPECT_TRUE(catalogue->getThumbnailFileName(1).ends_with("_000000008.png"));
    catalogue->releaseThumbnailName(reserved);
    EXPECT_EQ(catalogue->getThumbnailFileName(1), reserved);
}

TEST(StoreNames, XmlSafeTextReplacesMalformedBytesAndDropsForbiddenCharacters)
{
    struct Case {
        const char* name;
        std::string text;
        std::string safe;
    };
    // A byte that is not valid UTF-8 becomes U+FFFD, so the damage stays visible. Characters that
    // are well encoded but forbidden in XML, such as U+0001 and U+FFFE, vanish without a
    // substitute.
    const Case cases[] = {
        { "plain", "Plan 1 ü", "Plan 1 ü" },
        { "stray continuation byte", "a\x80z", "a\xEF\xBF\xBDz" },
        { "control character", "a\x01z", "az" },
        { "tab and newline kept", "a\tb\nc", "a\tb\nc" },
        { "noncharacter U+FFFE", "a\xEF\xBF\xBEz", "az" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(xmlSafeText(c.text), c.safe);
    }
}
