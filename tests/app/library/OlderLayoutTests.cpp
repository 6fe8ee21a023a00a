/*
 * Checks the FMXml500 catalogue, whose folders sit directly under the root and directly under
 * "Documents". The tests fill an empty catalogue through addFolder and addFileToFolder and compare
 * its XML text character by character, so attribute order and defaults are part of what is fixed
 * here. Free names are asked for against files laid out on the disk. Its numbering rules differ
 * from those in the Naming tests, and the two must not be merged.
 */
#include "app/library/FMXml500.h"
#include "tests/app/library/StoreTestSupport.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

namespace {

class OlderLayout : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folders.createLayout()); }

    std::filesystem::path documents(const std::string& folderPath) const
    {
        return std::filesystem::path(folders.userDataFolder()) / "Documents" / folderPath;
    }

    test::TempHome home;
    DocumentFolders folders = DocumentFolders::inHome();
    std::unique_ptr<FMXml500> catalogue = FMXml500::initWithData(std::nullopt, folders);
};

} // namespace

TEST_F(OlderLayout, EmptyCatalogueIsStoredWithStartAndEndTag)
{
    // Markup cut off in the middle of a tag: data that cannot be parsed gives the same empty
    // catalogue as no data.
    const std::string garbage = "<XML><Folder";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(garbage.data());
    for (const auto& empty : { FMXml500::initWithData(std::nullopt, folders),
             FMXml500::initWithData(std::span(bytes, garbage.size()), folders) }) {
        EXPECT_EQ(empty->xmlData(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<XML version=\"2.00\"></XML>");
        ASSERT_TRUE(empty->writeXmlFile());
        EXPECT_TRUE(test::xmllintAccepts(std::filesystem::path(folders.userDataFolder()) / "Files.xml"));
    }
}

TEST_F(OlderLayout, FoldersSitUnderTheRootWithTheirAttributesInOrder)
{
    const int walls = catalogue->addFolder("Walls", 3, std::nullopt, false, std::nullopt, 0);
    const int kitchen = catalogue->addFolder("Kitchen", 0, "Thumbnail_1.png", true, "secret", 2);
    // A title with a slash is refused with key 0, and the expected XML below shows that it leaves
    // no folder behind.
    EXPECT_EQ(catalogue->addFolder("a/b", 0, std::nullopt, false, std::nullopt, 0), 0);
    EXPECT_EQ(walls, 1);
    EXPECT_EQ(kitchen, 2);
    // Four fields are set; the others still appear in the XML, as an empty text or a zero, and are
    // not left out.
    CatalogueFileFields plan;
    plan.title = "Plan";
    plan.file = "Plan.qlf";
    plan.modifiedDate = "2012-03-04 05:06";
    plan.fileSize = 12;
    // Files have their own count of keys: this one gets 1 although a folder already has that key.
    EXPECT_EQ(catalogue->addFileToFolder(kitchen, plan), 1);
    EXPECT_EQ(catalogue->getFolderPath(kitchen), "Kitchen");
    EXPECT_EQ(catalogue->getFullPath("Documents", kitchen, "Plan.qlf"), "Documents/Kitchen/Plan.qlf");
    EXPECT_EQ(catalogue->xmlData(),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<XML version=\"2.00\">"
        "<Folder key=\"1\" title=\"Walls\" color=\"3\" thumbnail=\"\" iCloud=\"NO\" password=\"\" passwordType=\"0\">"
        "</Folder>"
        "<Folder key=\"2\" title=\"Kitchen\" color=\"0\" thumbnail=\"Thumbnail_1.png\" iCloud=\"YES\" "
        "password=\"secret\" passwordType=\"2\">"
        "<File key=\"1\" title=\"Plan\" color=\"0\" file=\"Plan.qlf\" modified=\"2012-03-04 05:06\" fileSize=\"12\" "
        "thumbnail=\"\" note=\"\" curlAngle=\"0\" customData=\"\"></File></Folder></XML>");
}

TEST_F(OlderLayout, FindsFreeNamesByItsOwnRules)
{
    const int kitchen = catalogue->addFolder("Kitchen", 0, std::nullopt, false, std::nullopt, 0);
    struct Case {
        std::vector<std::string> onDisk;
        std::string wanted;
        std::string expected;
    };
    // The search starts again at 2 whatever number the name had, so "Kitchen 3" taken gives
    // "Kitchen 2". A zero does not count as such a number: "Kitchen 0" becomes "Kitchen 0 2". The
    // "A1" of "Room A1" is kept, and an empty name or a bare extension stands for "Project.qlf".
    const Case cases[] = {
        { {}, "", "Project.qlf" },
        { { "Project.qlf" }, "", "Project 2.qlf" },
        { { "Project.qlf" }, ".qlf", "Project 2.qlf" },
        { { "Kitchen 3.qlf" }, "Kitchen 3.qlf", "Kitchen 2.qlf" },
        { { "Kitchen 0.qlf" }, "Kitchen 0.qlf", "Kitchen 0 2.qlf" },
        { { "Kitchen Plan.qlf" }, "Kitchen Plan.qlf", "Kitchen Plan 2.qlf" },
        { { "Room A1.qlf" }, "Room A1.qlf", "Room A1 2.qlf" },
        { { "Walls.qlf", "Walls 2.qlf" }, "Walls.qlf", "Walls 3.qlf" },
    };
    for (const auto& c : cases) {
        // The number of files is added because the empty wish occurs twice and the trace could not
        // tell those cases apart.
        SCOPED_TRACE(c.wanted + " among " + std::to_string(c.onDisk.size()));
        std::filesystem::remove_all(documents("Kitchen"));
        std::filesystem::create_directories(documents("Kitchen"));
        for (const auto& name : c.onDisk)
            test::writeFile(documents("Kitchen") / name, "x");
        EXPECT_EQ(catalogue->getAvailableFileNameInsideFolder(kitchen, c.wanted), c.expected);
    }
}

TEST_F(OlderLayout, FreeFolderNamesAreTakenDirectlyUnderDocuments)
{
    std::filesystem::create_directories(documents("Walls"));
    // Key 0 means the documents folder itself; the folder on the disk blocks the name though the
    // catalogue has no entry for it.
    EXPECT_EQ(catalogue->getAvailableFolderNameInsideFolder(0, "Walls"), "Walls 2");
    EXPECT_EQ(catalogue->getAvailableFolderNameInsideFolder(0, "Doors"), "Doors");
}
