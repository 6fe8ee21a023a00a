/*
 * Checks how the catalogue is brought back in line with a disk that was changed without it. A
 * survey compares a snapshot with the documents folder on a background thread, and its findings
 * are then applied to the live tree on the thread that owns it. A separate sweep deletes thumbnail
 * files that no entry names for the chosen resolution. The tests change the disk directly, run one
 * or both, and look at the tree, the reports and the files left behind.
 */
#include "app/library/CatalogueRepair.h"
#include "tests/app/library/StoreTestSupport.h"
#include "tests/app/library/StoreWorld.h"
#include "tests/support/Files.h"

#include <cctype>
#include <gtest/gtest.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

// A library in a fresh home whose disk is changed behind the catalogue's back, then repaired: the
// survey on a thread of its own, the changes on the test's thread, which owns the catalogue.
class CatalogueRepairTest : public testing::Test {
protected:
    // The snapshot is taken on the owning thread before the worker starts, so the worker never
    // reads the live tree. Joining at once keeps the captured locals alive for the worker and
    // makes its result visible before it is returned.
    CatalogueRepair::Survey surveyInBackground(const DocumentFolders& folders)
    {
        CatalogueRepair::Survey found;
        const auto snapshot = world.tree().snapshot();
        std::jthread([&] { found = CatalogueRepair::survey(*snapshot, folders); }).join();
        return found;
    }

    // True when applying the survey changed the catalogue, false when there was nothing to do.
    bool repair() { return CatalogueRepair::apply(surveyInBackground(world.store->folders()), world.tree(), files()); }

    // Uses folders of its own on the same data directory, so that choosing a resolution leaves the
    // store's setting alone. As with the survey, the worker gets a snapshot and is joined before
    // the count is read.
    int sweep(bool retina)
    {
        DocumentFolders folders(world.store->folders().userDataFolder());
        folders.setRetinaDisplay(retina);
        int deleted = 0;
        const auto snapshot = world.tree().snapshot();
        std::jthread([&] { deleted = CatalogueRepair::deleteGhostThumbnails(*snapshot, folders); }).join();
        return deleted;
    }

    const FMFileManager& files() const { return world.store->fileManager(); }
    fs::path documents() const { return world.documentsFolder(); }
    fs::path thumbnails() const { return world.documentsFolder().parent_path() / "Thumbnails"; }
    const CatalogueElement* at(const std::string& path) const { return world.store->getXMLTree().getItemAtPath(path); }

    test::StoreWorld world;
};

TEST_F(CatalogueRepairTest, AdoptsDocumentsAndDirectoriesFoundOnDisk)
{
    const int kitchen = world.addFolder(world.local, "Kitchen");
    world.addDocument(kitchen, "Plan");
    ASSERT_TRUE(test::writeFile(documents() / "Local/Kitchen/Copied in.qlf", "copied"));
    ASSERT_TRUE(test::writeFile(documents() / "Local/Kitchen/Attic/Inner.pdf", "inner"));

    EXPECT_TRUE(repair());

    // An adopted directory goes in front of what was there and an adopted document goes to the
    // end. The title is the file name without its extension, and the contents of a new directory
    // are adopted along with it.
    EXPECT_EQ(world.titlesIn(kitchen), (std::vector<std::string> { "Attic", "Plan", "Copied in" }));
    const auto* copied = at("Local/Kitchen/Copied in.qlf");
    ASSERT_NE(copied, nullptr);
    const auto item = world.file(copied->intAttribute("key"), kitchen);
    EXPECT_EQ(item.filePath, "Copied in.qlf");
    // An adopted document has no thumbnail yet. Its size is read from the disk: "copied" is 6
    // bytes.
    EXPECT_EQ(item.thumbnailPath, "");
    EXPECT_EQ(item.fileSize, 6u);
    // In the pattern d stands for any digit and the other characters for themselves, so a date
    // such as "2020-01-02 03:04" fits. The length is asserted first because the loop indexes both
    // strings by the pattern's size.
    const std::string pattern = "dddd-dd-dd dd:dd";
    ASSERT_EQ(item.modifiedDate.size(), pattern.size()) << item.modifiedDate;
    for (std::size_t i = 0; i < pattern.size(); ++i)
        EXPECT_EQ(pattern[i] == 'd' ? std::isdigit(static_cast<unsigned char>(item.modifiedDate[i])) != 0
                                    : item.modifiedDate[i] == pattern[i],
            true)
            << item.modifiedDate;
    ASSERT_NE(at("Local/Kitchen/Attic/Inner.pdf"), nullptr);
    EXPECT_EQ(at("Local/Kitchen/Attic/Inner.pdf")->attribute("title"), "Inner");

    // A survey that is applied twice (two repairs at once) adds nothing the second time.
    const auto stale = CatalogueRepair::Survey { {}, { { false, "Local/Kitchen", "Copied in.qlf", "x", 6 } } };
    // Applying looks at the tree as it is now and not only at the survey, since the tree may have
    // gained the entry after the survey was made. Without that check Kitchen would list the
    // document twice.
    EXPECT_FALSE(CatalogueRepair::apply(stale, world.tree(), files()));
    EXPECT_EQ(world.titlesIn(kitchen).size(), 3u);
}

// An entry below Shared may have no file on this disk, so only entries below Local are dropped
// when theirs is missing.
TEST_F(CatalogueRepairTest, DropsVanishedEntriesBelowLocalAndKeepsShared)
{
    const int shared = world.tree().getRootByTitle("Shared")->intAttribute("key");
    const int kitchen = world.addFolder(world.local, "Kitchen");
    const int attic = world.addFolder(kitchen, "Attic");
    world.addDocument(attic, "Lost with its folder");
    world.addDocument(kitchen, "Kept");
    world.addDocument(kitchen, "Lost");
    world.addDocument(shared, "Only in the cloud");
    fs::remove(documents() / "Local/Kitchen/Lost.qlf");
    fs::remove_all(documents() / "Local/Kitchen/Attic");
    fs::remove(documents() / "Shared/Only in the cloud.qlf");

    auto listener = std::make_shared<test::RecordingDelegate>();
    // A second catalogue is built from the same XML so that a delegate can listen from the start.
    // Its keys and paths equal those of the world's tree, which is why a survey of that tree can
    // be applied to it.
    auto catalogue = test::catalogueFrom(world.tree().xmlData(), world.store->folders(), listener);
    EXPECT_TRUE(CatalogueRepair::apply(surveyInBackground(world.store->folders()), *catalogue, files()));

    const auto k = std::to_string(kitchen);
    // The lost document goes first and leaves Attic and Kept, a count of 2; then Attic goes and
    // leaves 1. The document inside Attic is not reported separately, because it goes with its
    // folder.
    EXPECT_EQ(listener->calls,
        (std::vector<std::string> { "count " + k + " 2", "file removed Lost.qlf 2 - " + k, "count " + k + " 1",
            "folder removed Attic " + std::to_string(attic) + " " + k }));
    EXPECT_EQ(catalogue->getFolderByKey(attic), nullptr);
    EXPECT_NE(catalogue->getItemAtPath("Local/Kitchen/Kept.qlf"), nullptr);
    EXPECT_NE(catalogue->getItemAtPath("Shared/Only in the cloud.qlf"), nullptr);
}

TEST_F(CatalogueRepairTest, ChangesNothingWhenCatalogueAndDiskAgree)
{
    const int kitchen = world.addFolder(world.local, "Kitchen");
    world.addDocument(kitchen, "Plan");
    world.addDocument(world.local, "Room");
    const auto before = world.tree().xmlData();

    // An empty survey is the sign of agreement. Comparing the survey as well as the XML catches
    // findings that applying would silently pass over.
    EXPECT_EQ(surveyInBackground(world.store->folders()), CatalogueRepair::Survey {});
    EXPECT_FALSE(repair());
    EXPECT_EQ(world.tree().xmlData(), before);
}

// The last name is an ordinary document inside a directory that begins with a dot, so the survey
// must skip such a directory as a whole and not only test file names.
TEST_F(CatalogueRepairTest, NamesBeginningWithADotAreNoDocuments)
{
    const int kitchen = world.addFolder(world.local, "Kitchen");
    world.addDocument(kitchen, "Plan");
    // The original kept beside a damaged project, a file being replaced, a computer's bookkeeping.
    for (const char* name : { ".Plan.qlf.original", ".Plan.qlf.tmp-Ab12Cd", ".hidden/Inner.qlf" })
        ASSERT_TRUE(test::writeFile(documents() / "Local/Kitchen" / name, "bytes"));
    const auto before = world.tree().xmlData();

    EXPECT_EQ(surveyInBackground(world.store->folders()), CatalogueRepair::Survey {});
    EXPECT_FALSE(repair());
    EXPECT_EQ(world.tree().xmlData(), before);
}

TEST_F(CatalogueRepairTest, ComposedAndDecomposedNamesMatchAndStayAsTheyAre)
{
    const std::string composed = "Caf\xc3\xa9";
    const std::string decomposed = "Cafe\xcc\x81";
    // The entry is made in the tree alone and the file is written under the other spelling, so the
    // two agree only if names are compared regardless of form. A bytewise comparison would drop
    // one entry and adopt another.
    world.tree().addFileToFolder(world.local, { .title = composed, .file = composed + ".qlf" });
    ASSERT_TRUE(test::writeFile(documents() / "Local" / (decomposed + ".qlf"), "cafe"));
    world.addFolder(world.local, composed);
    fs::rename(documents() / "Local" / composed, documents() / "Local" / decomposed);

    EXPECT_FALSE(repair());
    EXPECT_TRUE(fs::exists(documents() / "Local" / (decomposed + ".qlf")));
    // Proves that the file was not renamed to the catalogue's spelling. It needs a file system
    // that keeps the two spellings apart.
    EXPECT_FALSE(fs::exists(documents() / "Local" / (composed + ".qlf")));
    EXPECT_TRUE(fs::is_directory(documents() / "Local" / decomposed));
    sweep(false);
    EXPECT_TRUE(fs::is_directory(thumbnails() / "Local" / composed)); // its documents directory is there
}

// Links must be neither adopted as documents or folders nor followed when thumbnails are deleted.
// Both kinds, to a file and to a directory, are placed in both trees.
TEST_F(CatalogueRepairTest, NeverFollowsALink)
{
    const auto outside = world.home.path() / "outside";
    ASSERT_TRUE(test::writeFile(outside / "target.qlf", "not the library's"));
    ASSERT_TRUE(test::writeFile(outside / "folder/inner.qlf", "nor this"));
    fs::create_symlink(outside / "target.qlf", documents() / "Local/Linked.qlf");
    fs::create_symlink(outside / "folder", documents() / "Local/Linked folder");
    fs::create_directories(thumbnails() / "Local");
    fs::create_symlink(outside / "target.qlf", thumbnails() / "Local/picture.png");
    fs::create_symlink(outside / "folder", thumbnails() / "Local/pictures");

    EXPECT_FALSE(repair());
    sweep(false);

    EXPECT_EQ(at("Local/Linked.qlf"), nullptr);
    EXPECT_EQ(at("Local/Linked folder"), nullptr);
    // fs::exists alone would follow the link and answer for its target. symlink_status looks at
    // the link itself, which the sweep has to remove while the target keeps its bytes.
    EXPECT_FALSE(fs::exists(fs::symlink_status(thumbnails() / "Local/picture.png")));
    EXPECT_EQ(test::readFile(outside / "target.qlf"), "not the library's");
    EXPECT_EQ(test::readFile(outside / "folder/inner.qlf"), "nor this");
}

TEST_F(CatalogueRepairTest, SweepsThumbnailsNoEntryNamesForThisScreen)
{
    const int shared = world.tree().getRootByTitle("Shared")->intAttribute("key");
    const int kitchen = world.addFolder(world.local, "Kitchen");
    const int plan = world.addDocument(kitchen, "Plan");
    const int cloud = world.addDocument(shared, "Cloud");
    const auto planPicture = thumbnails() / "Local/Kitchen" / world.file(plan, kitchen).thumbnailPath;
    const auto cloudPicture = thumbnails() / "Shared" / world.file(cloud, shared).thumbnailPath;
    // Gives the name of the retina version beside a picture: "a/b.png" becomes "a/b_2x.png".
    const auto retina = [](const fs::path& path) {
        return path.parent_path() / (path.stem().string() + "_2x" + path.extension().string());
    };
    ASSERT_TRUE(test::writeFile(retina(planPicture), "retina"));
    ASSERT_TRUE(test::writeFile(retina(cloudPicture), "retina"));
    ASSERT_TRUE(test::writeFile(thumbnails() / "Local/Kitchen/Thumbnail_stray.png", "stray"));
    ASSERT_TRUE(test::writeFile(thumbnails() / "Local/Gone/Deeper/Thumbnail_old.png", "orphan"));

    // For a retina screen only the "_2x" names of catalogued documents count as in use, below
    // Shared as well as Local. Plain versions, stray pictures and the whole directory Gone, which
    // has no documents directory, are removed, while directories that match a folder stay.
    sweep(true);

    EXPECT_TRUE(fs::exists(retina(planPicture)));
    EXPECT_TRUE(fs::exists(retina(cloudPicture)));
    EXPECT_FALSE(fs::exists(planPicture)); // the twin of the other resolution
    EXPECT_FALSE(fs::exists(cloudPicture));
    EXPECT_FALSE(fs::exists(thumbnails() / "Local/Kitchen/Thumbnail_stray.png"));
    EXPECT_FALSE(fs::exists(thumbnails() / "Local/Gone"));
    EXPECT_TRUE(fs::is_directory(thumbnails() / "Local/Kitchen"));
    EXPECT_TRUE(fs::is_directory(thumbnails() / "Shared"));
}

} // namespace
