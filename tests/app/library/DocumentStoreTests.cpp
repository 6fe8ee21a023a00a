#include "app/library/DocumentStore.h"
#include "app/library/StoreNames.h"
#include "kit/foundation/DateFormatter.h"
#include "tests/app/library/StoreTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include <csignal>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sys/mount.h>
#include <sys/resource.h>

using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

// Names from outside that must never become a path component.
const std::string kHostileNames[] = { "../x", "a/b", "", ".", "..", "a\0b"s, std::string(300, 'n'), "../../../etc" };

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

std::set<std::string> entriesBelow(const fs::path& folder)
{
    std::set<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        entries.insert(fs::relative(entry.path(), folder).string());
    return entries;
}

std::unique_ptr<DocumentStore> openStore()
{
    auto store = DocumentStore::create(DocumentFolders::inHome(), {});
    EXPECT_TRUE(store);
    return store ? std::move(*store) : nullptr;
}

fs::path catalogueFile(const DocumentStore& store)
{
    return fs::path(store.folders().userDataFolder()) / "Files.xml";
}

} // namespace

TEST(DocumentStore, CreatesItsFolderLayoutUnderTheHome)
{
    test::TempHome home;
    const auto store = openStore();
    ASSERT_TRUE(store);
    const auto userData = home.path() / "Library" / "Application Support";
    EXPECT_EQ(store->folders().userDataFolder(), userData.string());
    EXPECT_TRUE(fs::is_directory(userData / "Documents"));
    EXPECT_TRUE(fs::is_directory(userData / "Thumbnails"));
    EXPECT_FALSE(fs::exists(userData / "Files.xml")); // the empty catalogue lives in memory until written
    EXPECT_EQ(store->getXMLTree().getRootNodes().size(), 2u);
}

TEST(DocumentStore, BuildsPathsUnderTheDataRoot)
{
    test::TempHome home;
    auto folders = DocumentFolders::inHome();
    folders.setRetinaDisplay(true);
    const auto catalogue = test::catalogueFrom(test::fixture("nested.xml"), folders);
    const StorePaths paths(folders, *catalogue);
    const auto root = folders.userDataFolder();

    const auto kitchen = paths.getFolderFromXMLWithKey(3);
    const auto plan = paths.getFileFromXMLWithKey(1, 3);
    ASSERT_TRUE(kitchen && plan);
    EXPECT_EQ(paths.getFullPathOfFile(*plan, *kitchen), root + "/Documents/Local/Kitchen/Plan.qlf");
    EXPECT_EQ(paths.getFullThumbnailPathOfFile(*plan, 3),
        root + "/Thumbnails/Local/Kitchen/Thumbnail_20240303_090509_000000042_2x.png");
    EXPECT_EQ(paths.getFullFolderThumbnailImagePath(*kitchen),
        root + "/Thumbnails/Local/Thumbnail_20240303_090509_000000007_2x.png");
    EXPECT_EQ(paths.getFullFolderPathWithKey(4), root + "/Documents/Local/Kitchen/Walls");
    EXPECT_EQ(paths.getFullFolderThumbnailPathWithKey(4), root + "/Thumbnails/Local/Kitchen/Walls");
    EXPECT_EQ(paths.getFullFolderThumbnailImagePath(*paths.getFolderFromXMLWithKey(1)), std::nullopt);
    EXPECT_EQ(paths.getFolderFromXMLWithKey(0), std::nullopt);
    // The same paths from the folder's element, for walkers standing on it.
    const auto& kitchenElement = *catalogue->getFolderByKey(3);
    EXPECT_EQ(paths.getFullFilePathInFolder("Plan.qlf", kitchenElement), root + "/Documents/Local/Kitchen/Plan.qlf");
    EXPECT_EQ(paths.getFullThumbnailPathInFolder(plan->thumbnailPath, kitchenElement),
        paths.getFullThumbnailPathOfFile(*plan, 3));
    EXPECT_EQ(paths.getFullThumbnailPathInFolder("", kitchenElement), std::nullopt);
    EXPECT_EQ(paths.getFullFilePathInFolder("Plan.qlf", catalogue->xmlDocument()), std::nullopt);
    // A folder of the cloud container has no path while there is no container.
    auto cloudKitchen = *kitchen;
    cloudKitchen.isCloud = true;
    EXPECT_EQ(paths.getFullFolderPath(cloudKitchen), std::nullopt);
}

TEST(DocumentStore, RefusesHostileNamesWithoutTouchingAnythingOutsideItsRoot)
{
    test::TempHome home;
    auto store = openStore();
    ASSERT_TRUE(store);
    auto& catalogue = store->getXMLTree();
    const int kitchen = catalogue.insertFolderToFolder(1, { .title = "Kitchen" }, 0);
    ASSERT_TRUE(store->fileManager().createDirectory("Documents/Local/Kitchen", false));
    const auto before = entriesBelow(home.path());
    const auto catalogueBefore = catalogue.xmlData();

    for (const auto& name : kHostileNames) {
        SCOPED_TRACE(xmlSafeText(name));
        test::LogCapture log;
        EXPECT_EQ(catalogue.insertFolderToFolder(1, { .title = name }, 0), 0);
        EXPECT_EQ(catalogue.addFileToFolder(kitchen, { .title = "t", .file = name }), 0);
        EXPECT_EQ(
            catalogue.insertFileToFolder(kitchen, { .file = "ok.qlf", .thumbnail = name.empty() ? "/" : name }, 0), 0);
        EXPECT_FALSE(catalogue.updateFolderWithKey(kitchen, { .title = name }));
        EXPECT_FALSE(catalogue.moveFolder(kitchen, 2, 0, name));
        EXPECT_EQ(catalogue.addRoot(name), 0);
        EXPECT_EQ(catalogue.getAvailableFolderNameInsideFolder(kitchen, name), std::nullopt);
        if (!name.empty()) {
            EXPECT_EQ(catalogue.getAvailableFileNameInsideFolder(kitchen, name), std::nullopt);
        }
        EXPECT_FALSE(log.lines().empty());
    }
    const std::string escaping[]
        = { "..", "../x", "Documents/../../x", "Documents/./Local", "a\0b"s, "Documents/" + std::string(300, 'n') };
    for (const auto& path : escaping) {
        SCOPED_TRACE(xmlSafeText(path));
        test::LogCapture log;
        EXPECT_FALSE(store->fileManager().createDirectory(path, false));
        EXPECT_FALSE(store->fileManager().copyFile("Documents/Local", false, path, false));
        EXPECT_FALSE(store->fileManager().moveFolder(path, false, "Documents/moved", false));
        store->fileManager().deleteFile(path, false);
        store->fileManager().deleteDirectory(path, false);
        EXPECT_FALSE(log.lines().empty());
    }
    EXPECT_EQ(catalogue.xmlData(), catalogueBefore);
    EXPECT_EQ(entriesBelow(home.path()), before);
}

TEST(DocumentStore, RefusesDocumentTitlesThatCannotNameAFileAtEveryEntryPoint)
{
    test::TempHome home;
    auto store = openStore();
    ASSERT_TRUE(store);
    auto& catalogue = store->getXMLTree();
    const int kitchen = catalogue.insertFolderToFolder(1, { .title = "Kitchen" }, 0);
    const int plan = catalogue.addFileToFolder(kitchen, { .title = "Plan", .file = "Plan.qlf" });
    ASSERT_NE(plan, 0);

    using EntryPoint = std::function<bool(const std::string& title)>;
    const std::pair<const char*, EntryPoint> entryPoints[] = {
        { "add",
            [&](const std::string& title) {
                return catalogue.addFileToFolder(kitchen, { .title = title, .file = "n.qlf" }) != 0;
            } },
        { "insert",
            [&](const std::string& title) {
                return catalogue.insertFileToFolder(kitchen, { .title = title, .file = "n.qlf" }, 0) != 0;
            } },
        { "insert with key",
            [&](const std::string& title) {
                return catalogue.insertFileWithKey(90, kitchen, { .title = title, .file = "n.qlf" }, 1) != 0;
            } },
        { "update",
            [&](const std::string& title) { return catalogue.updateFileWithKey(plan, kitchen, { .title = title }); } },
    };
    for (const auto& title : kHostileNames) {
        // Exported files are named "<title>.pdf": an untitled or long title still names a file in
        // the temporary folder; a path separator, NUL or a dot folder would not.
        const bool namesAFile = title.empty() || title == std::string(300, 'n');
        for (const auto& [name, entryPoint] : entryPoints) {
            SCOPED_TRACE(std::string(name) + " \"" + xmlSafeText(title) + "\"");
            const auto before = catalogue.xmlData();
            test::LogCapture log;
            EXPECT_EQ(entryPoint(title), namesAFile);
            if (!namesAFile) {
                EXPECT_EQ(catalogue.xmlData(), before);
                EXPECT_TRUE(log.contains("refused document title"));
            }
        }
    }
}

TEST(DocumentStore, GivesNoPathForHostileTitlesOfAnOlderCatalogue)
{
    test::TempHome home;
    const auto folders = DocumentFolders::inHome();
    const auto catalogue = test::catalogueFrom(
        "<XML><Folder key=\"1\" title=\"Local\" isRoot=\"YES\"><Folder key=\"2\" title=\"../..\"><File key=\"1\" "
        "file=\"a.qlf\"></File></Folder><Folder key=\"3\" title=\"a/b\"></Folder><File key=\"1\" "
        "file=\"../../x.qlf\"></File><File key=\"2\" file=\"ok.qlf\"></File></Folder></XML>",
        folders);
    const StorePaths paths(folders, *catalogue);
    EXPECT_EQ(paths.getFullFolderPathWithKey(2), std::nullopt);
    EXPECT_EQ(paths.getFullFolderPathWithKey(3), std::nullopt);
    EXPECT_EQ(paths.getFullPathOfFile(*paths.getFileFromXMLWithKey(1, 1), 1), std::nullopt);
    EXPECT_TRUE(paths.getFullPathOfFile(*paths.getFileFromXMLWithKey(2, 1), 1));
    EXPECT_EQ(paths.getFullFilePathInFolder("a.qlf", *catalogue->getFolderByKey(2)), std::nullopt);
    EXPECT_EQ(paths.getFullThumbnailPathInFolder("a.png", *catalogue->getFolderByKey(3)), std::nullopt);
    EXPECT_EQ(paths.getFullFilePathInFolder("../../x.qlf", *catalogue->getFolderByKey(1)), std::nullopt);
    kit::Value::Array list;
    catalogue->getListOfFilesInFolder(0, CatalogueTree::kFilePath, "", list, folders);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(*list[0].find("filePath")->string(), folders.userDataFolder() + "/Documents/Local/ok.qlf");
}

TEST(DocumentStore, AnInterruptedCatalogueWriteLeavesTheOldFile)
{
    test::TempHome home;
    auto store = openStore();
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->writeXmlFile());
    const auto old = test::readFile(catalogueFile(*store));
    store->getXMLTree().insertFolderToFolder(1, { .title = std::string(200, 'k') }, 0);
    test::LogCapture log;
    {
        FileSizeLimit full(64);
        EXPECT_FALSE(store->writeXmlFile());
    }
    EXPECT_EQ(test::readFile(catalogueFile(*store)), old);
    EXPECT_TRUE(log.contains("Catalogue: cannot write"));
    EXPECT_EQ(entriesBelow(catalogueFile(*store).parent_path()).count("Files.xml"), 1u);
    EXPECT_EQ(entriesBelow(catalogueFile(*store).parent_path()).size(), 3u); // Files.xml, Documents, Thumbnails
    EXPECT_TRUE(store->writeXmlFile());
}

TEST(DocumentStore, KeepsADamagedCatalogueAsideInsteadOfOverwritingIt)
{
    test::TempHome home;
    const auto userData = home.path() / "Library" / "Application Support";
    const std::string damaged = "<?xml version=\"1.0\"?>\n<XML version=\"2.00\"><Folder key=\"1\" title=\"Lo";
    test::writeFile(userData / "Files.xml", damaged);
    test::LogCapture log;
    auto store = openStore();
    ASSERT_TRUE(store);
    const auto& aside = store->damagedCatalogueCopy();
    ASSERT_TRUE(aside);
    EXPECT_EQ(fs::path(*aside).parent_path(), userData);
    EXPECT_TRUE(fs::path(*aside).filename().string().starts_with("Files.damaged-"));
    EXPECT_EQ(test::readFile(*aside), damaged);
    EXPECT_TRUE(log.contains("unreadable"));

    ASSERT_TRUE(store->writeXmlFile());
    EXPECT_EQ(test::readFile(*aside), damaged);
    EXPECT_EQ(test::readFile(userData / "Files.xml"), test::fixture("empty.xml"));
}

TEST(DocumentStore, NeverWritesOverADamagedCatalogueItCouldNotKeepAside)
{
    test::TempHome home;
    const auto userData = home.path() / "Library" / "Application Support";
    const std::string damaged = "<XML><Folder";
    test::writeFile(userData / "Files.xml", damaged);
    // Every name the copy could take in the next seconds is taken already.
    kit::DateFormatter formatter("en_US_POSIX");
    formatter.setDateFormat("yyyyMMdd-HHmmss");
    const auto now = kit::Date::now().timeIntervalSince1970;
    for (double second = -1; second <= 3; ++second)
        test::writeFile(
            userData / ("Files.damaged-" + formatter.stringFromDate(kit::Date { now + second }) + ".xml"), "");
    test::LogCapture log;
    const auto store = openStore();
    ASSERT_TRUE(store);
    EXPECT_FALSE(store->damagedCatalogueCopy());
    EXPECT_FALSE(store->writeXmlFile());
    EXPECT_EQ(test::readFile(userData / "Files.xml"), damaged);
    EXPECT_TRUE(log.contains("could not be kept aside"));
}

TEST(DocumentStore, AMissingOrEmptyCatalogueIsANewLibrary)
{
    test::TempHome home;
    const auto userData = home.path() / "Library" / "Application Support";
    test::writeFile(userData / "Files.xml", "");
    const auto store = openStore();
    ASSERT_TRUE(store);
    EXPECT_FALSE(store->damagedCatalogueCopy());
    EXPECT_EQ(store->getXMLTree().xmlData(), test::fixture("empty.xml"));
}

TEST(FMFileManager, DeletesThumbnailsInBothResolutionsAndNeverARoot)
{
    test::TempHome home;
    const auto store = openStore();
    ASSERT_TRUE(store);
    const auto& files = store->fileManager();
    const auto thumbnails = fs::path(store->folders().userDataFolder()) / "Thumbnails";
    for (const char* name : { "a.PNG", "a_2x.PNG", "b.jpg", "b_2x.jpg" })
        test::writeFile(thumbnails / name, "x");
    files.deleteThumbnail("Thumbnails/a.PNG", false);
    files.deleteThumbnail("Thumbnails/b.jpg", false);
    EXPECT_EQ(entriesBelow(thumbnails), (std::set<std::string> { "b.jpg", "b_2x.jpg" }));
    files.deleteFile("", false);
    files.deleteFile("/", false);
    files.deleteDirectory("Thumbnails/..", false);
    EXPECT_TRUE(fs::exists(thumbnails / "b.jpg"));
}

TEST(FMFileManager, MovesAndCopiesWithoutReplacingAnything)
{
    test::TempHome home;
    auto folders = DocumentFolders::inHome();
    folders.setRetinaDisplay(true);
    auto created = DocumentStore::create(folders, {});
    ASSERT_TRUE(created);
    const auto& files = (*created)->fileManager();
    const auto documents = fs::path(folders.userDataFolder()) / "Documents";
    test::writeFile(documents / "a.qlf", "a");
    test::writeFile(documents / "b.qlf", "b");
    test::LogCapture log;
    EXPECT_FALSE(files.moveFile("Documents/a.qlf", false, "Documents/b.qlf", false));
    EXPECT_FALSE(files.copyFile("Documents/a.qlf", false, "Documents/b.qlf", false));
    EXPECT_TRUE(log.contains("Unable to move file: "));
    EXPECT_TRUE(log.contains("Unable to copy file: "));
    EXPECT_EQ(test::readFile(documents / "b.qlf"), "b");

    const auto oldTime = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(documents / "a.qlf", oldTime);
    ASSERT_TRUE(files.moveFile("Documents/a.qlf", false, "Documents/c.qlf", false));
    EXPECT_GT(fs::last_write_time(documents / "c.qlf"), oldTime);
    ASSERT_TRUE(files.copyFile("Documents/c.qlf", false, "Documents/d.qlf", false));
    EXPECT_EQ(test::readFile(documents / "d.qlf"), "a");

    const auto saved
        = files.saveThumbnail(std::vector<std::uint8_t> { 0x89, 'P', 'N', 'G' }, "Thumbnails/t.png", false);
    EXPECT_EQ(saved, folders.userDataFolder() + "/Thumbnails/t_2x.png");
    ASSERT_TRUE(files.moveThumbnail("Thumbnails/t.png", false, "Thumbnails/u.png", false));
    EXPECT_TRUE(fs::exists(fs::path(folders.userDataFolder()) / "Thumbnails/u_2x.png"));
}

// A move to another file system copies, then removes the original. A copy that runs out of room
// part way goes again: nothing is left at the destination, whose name stays free for the next try,
// and the original stays whole.
TEST(FMFileManager, AMoveAcrossFileSystemsCutShortLeavesNothingAtItsDestination)
{
    test::TempHome home;
    auto created = DocumentStore::create(DocumentFolders::inHome(), {});
    ASSERT_TRUE(created);
    const auto& files = (*created)->fileManager();
    const auto documents = fs::path((*created)->folders().userDataFolder()) / "Documents";
    // A disk of 64 KiB, which a document of 128 KiB fills part way.
    const auto small = documents / "Small";
    fs::create_directories(small);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no small disk can be mounted here: " << std::strerror(errno);
    const std::unique_ptr<const fs::path, void (*)(const fs::path*)> unmount(
        &small, [](const fs::path* path) { ::umount2(path->c_str(), MNT_DETACH); });
    const std::string large(128 * 1024, 'b');
    test::writeFile(documents / "Site/a.qlf", std::string(16 * 1024, 'a'));
    test::writeFile(documents / "Site/b.qlf", large);
    test::writeFile(documents / "Big.qlf", large);

    struct Case {
        const char* name;
        std::function<bool()> move;
        fs::path source;
        fs::path destination;
    };
    const Case cases[] = {
        { "a folder", [&] { return files.moveFolder("Documents/Site", false, "Documents/Small/Site", false); },
            documents / "Site/b.qlf", small / "Site" },
        { "a document", [&] { return files.moveFile("Documents/Big.qlf", false, "Documents/Small/Big.qlf", false); },
            documents / "Big.qlf", small / "Big.qlf" },
    };
    test::LogCapture log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.move());
        EXPECT_FALSE(fs::exists(fs::symlink_status(c.destination))) << "a partial copy was left";
        EXPECT_EQ(test::readFile(c.source), large);
    }
    EXPECT_TRUE(fs::is_empty(small));
    EXPECT_EQ(test::readFile(documents / "Site/a.qlf"), std::string(16 * 1024, 'a'));

    // With room, the same move goes through under the same name.
    fs::remove(documents / "Site/b.qlf");
    ASSERT_TRUE(files.moveFolder("Documents/Site", false, "Documents/Small/Site", false));
    EXPECT_EQ(test::readFile(small / "Site/a.qlf"), std::string(16 * 1024, 'a'));
    EXPECT_FALSE(fs::exists(documents / "Site"));
}

TEST(DocumentStore, CloudFilesAreNeverDownloadingSoNoReaderWaits)
{
    test::TempHome home;
    auto store = openStore();
    ASSERT_TRUE(store);
    ASSERT_TRUE(test::writeFile(fs::path(DocumentFolders::inHome().userDataFolder()) / "Documents/Local/a.qlf", "q"));
    for (const char* path : { "Documents/Local/a.qlf", "Documents/Local/missing.qlf", "" }) {
        SCOPED_TRACE(path);
        EXPECT_EQ(store->fileManager().downloadFileIfNotAvailable(path), FMFileManager::kCloudFileNotTracked);
        EXPECT_EQ(store->fileManager().isiCloudFileAvailable(path), FMFileManager::kCloudFileNotTracked);
    }
}
