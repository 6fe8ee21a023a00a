/*
 * Exercises the document library against real files in a temporary home, checking that the
 * catalogue in memory, the stored Files.xml, the document and thumbnail directories and the
 * reports on the feed agree after an operation. A listener turns reports into text lines, so tests
 * compare order, origin and keys as plain strings. Most failure tests take a snapshot of catalogue
 * and disk, make the disk or the catalogue file refuse, run the operation, lift the fault and
 * expect the snapshot unchanged. Tests that stand for a process ending drop the library and open
 * it again on the same home.
 */
#include "app/library/CatalogueCodec.h"
#include "app/library/DocumentLibrary.h"
#include "app/library/StoreOperations.h"
#include "kit/devices/CloudContainer.h"
#include "kit/foundation/FileContents.h"
#include "kit/foundation/Md5.h"
#include "kit/foundation/Paths.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Gives the word for an origin that the expected lines contain, so changing a word here breaks the
// comparisons throughout the tests.
const char* nameOf(ChangeOrigin origin)
{
    // There is no default label, so compilers that check enum switches can point out a new origin
    // that lacks a case. A value outside the listed ones falls through to "?" and would show up in
    // a failing comparison.
    switch (origin) {
    case ChangeOrigin::user:
        return "user";
    case ChangeOrigin::network:
        return "network";
    case ChangeOrigin::networkArriving:
        return "networkArriving";
    case ChangeOrigin::cloud:
        return "cloud";
    case ChangeOrigin::maintenance:
        return "maintenance";
    }
    return "?";
}

// Writes down each report as "<listener> <report> <origin> <keys>".
class RecordingListener final : public LibraryListener {
public:
    // The listener keeps a reference to the vector it is given, not a copy. Several listeners can
    // therefore write into one vector, and the order of its lines is the order in which they were
    // called. The vector has to outlive the listener.
    RecordingListener(std::string name, std::vector<std::string>& lines)
        : name(std::move(name))
        , lines(lines)
    {
    }
    // Optional hook that runs inside the report, after the line is written down. It lets a test
    // change the feed while a report is still being handed from listener to listener; left empty,
    // it does nothing.
    std::function<void()> onFileAdded;

    // Recorded as folder key, then the new number of children. In these tests the count line comes
    // before the line that names the added file or folder, and subfolders count as children along
    // with documents.
    void folderWithKeyChangedChildCound(ChangeOrigin origin, int folderKey, int count) override
    {
        say("count", origin, std::to_string(folderKey) + " " + std::to_string(count));
    }
    void xmlFileWithKeyAddedToFolderWithKey(ChangeOrigin origin, int fileKey, int folderKey) override
    {
        say("fileAdded", origin, std::to_string(fileKey) + " " + std::to_string(folderKey));
        if (onFileAdded)
            onFileAdded();
    }
    void xmlFolderWithKeyAdded(ChangeOrigin origin, int folderKey) override
    {
        say("folderAdded", origin, std::to_string(folderKey));
    }
    // The line carries the title the folder had before, not the new one: renaming "Walls" to "Roof
    // 2" gives "folderRenamed user <key> Walls".
    void xmlFolderWithKeyRenamedOldFolderName(ChangeOrigin origin, int folderKey, const std::string& oldTitle) override
    {
        say("folderRenamed", origin, std::to_string(folderKey) + " " + oldTitle);
    }
    void operationFailed(ChangeOrigin origin, const std::string& title) override
    {
        say("operationFailed", origin, title);
    }
    void catalogueNotSaved(ChangeOrigin origin) override { say("catalogueNotSaved", origin, ""); }
    // Written down as "copied", which keeps it apart from the plain "fileAdded" line of a newly
    // entered document. The target's file and folder keys come first, then the word "from" and the
    // source's two keys.
    void fileAdded(ChangeOrigin origin, int fileKey, int folderKey, int sourceKey, int sourceFolderKey) override
    {
        say("copied", origin,
            std::to_string(fileKey) + " " + std::to_string(folderKey) + " from " + std::to_string(sourceKey) + " "
                + std::to_string(sourceFolderKey));
    }
    void fileRemoved(ChangeOrigin origin, int fileKey, int folderKey) override
    {
        say("removed", origin, std::to_string(fileKey) + " " + std::to_string(folderKey));
    }
    void fileOrDirChanged(ChangeOrigin origin) override { say("changedOnDisk", origin, ""); }

private:
    // Joins the four parts with single blanks. A report without keys passes an empty string and so
    // ends in a blank, as in "screen catalogueNotSaved user "; the expected strings must keep that
    // trailing blank, or an exact comparison or count finds no match.
    void say(const char* report, ChangeOrigin origin, const std::string& keys)
    {
        lines.push_back(name + " " + report + " " + nameOf(origin) + " " + keys);
    }

    std::string name;
    std::vector<std::string>& lines;
};

// Opens the library in whatever home is current, so a TempHome has to exist before the call. A
// failure is recorded as a test failure and answered with null, which callers check before they
// use the library.
std::shared_ptr<DocumentLibrary> openLibrary()
{
    auto library = DocumentLibrary::create(DocumentFolders::inHome());
    EXPECT_TRUE(library);
    return library ? std::move(*library) : nullptr;
}

// Enters a document in the catalogue alone, with no file behind it, which is enough for tests of
// the feed. Repeated calls use the same title and file name, so the entries differ by key only.
// File keys are counted within a folder, so an entry is named by its file key and folder key
// together.
int addDocument(DocumentLibrary& library, int folderKey)
{
    CatalogueFileFields fields;
    fields.title = "Plan";
    fields.file = "Plan.qlf";
    return library.catalogue().addFileToFolder(folderKey, fields);
}

// A document with its file in the local root's documents folder.
int addDocumentOnDisk(DocumentLibrary& library, int folderKey, const std::string& title)
{
    // The directory is "Documents/Local" whatever folder key is passed, so the helper matches the
    // disk only for a root titled "Local".
    const fs::path documents = fs::path(library.store().folders().userDataFolder()) / "Documents" / "Local";
    fs::create_directories(documents);
    // The file's content is its own title. Tests rely on this when they compare a copy with "Plan"
    // or take the MD5 of the title as the hash of the content. The stream is a temporary, so the
    // file is closed and flushed before the entry is made.
    std::ofstream(documents / (title + ".qlf")) << title;
    CatalogueFileFields fields;
    fields.title = title;
    fields.file = title + ".qlf";
    return library.catalogue().addFileToFolder(folderKey, fields);
}

// The directory that holds Files.xml and the "Documents" and "Thumbnails" trees; paths in the
// assertions start from here.
fs::path userData(const DocumentLibrary& library)
{
    return library.store().folders().userDataFolder();
}

// Reads byte for byte, which pictures need. A file that cannot be opened reads as an empty string,
// so a missing file fails a comparison instead of throwing.
std::string contentOf(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// A folder of the root with its documents and thumbnails directories, a file in each.
int addFolderOnDisk(DocumentLibrary& library, int rootKey, const std::string& title)
{
    // Both trees are filled because folder operations have to carry both. The "kept" file in each
    // makes it visible whether a directory was really moved with its contents or only made anew
    // under the new name.
    for (const char* tree : { "Documents", "Thumbnails" }) {
        const fs::path directory = userData(library) / tree / "Local" / title;
        fs::create_directories(directory);
        std::ofstream(directory / "kept") << tree;
    }
    return library.catalogue().insertFolderToFolder(rootKey, { .title = title }, 0);
}

// Whether the folder's documents and thumbnails directories are both there with their files.
bool folderOnDisk(const DocumentLibrary& library, const std::string& title)
{
    // Looks for the files inside, not the directories, so an empty directory under the right title
    // does not pass, nor does a folder for which only one of the two trees was moved.
    return fs::exists(userData(library) / "Documents" / "Local" / title / "kept")
        && fs::exists(userData(library) / "Thumbnails" / "Local" / title / "kept");
}

// Every file and directory under the documents and thumbnails folders, by its path from there.
std::vector<std::string> filesOnDisk(const DocumentLibrary& library)
{
    std::vector<std::string> paths;
    for (const char* tree : { "Documents", "Thumbnails" })
        if (fs::exists(userData(library) / tree))
            for (const auto& entry : fs::recursive_directory_iterator(userData(library) / tree))
                paths.push_back(fs::relative(entry.path(), userData(library)).string());
    // Directory iteration has no defined order. Sorting makes two listings equal whenever the same
    // names exist. Only paths are compared, so a file whose content changed in place has to be
    // checked separately.
    std::ranges::sort(paths);
    return paths;
}

// Lets the disk refuse one kind of step ("move", "delete", "create") until the scope ends.
class RefusingDisk final {
public:
    RefusingDisk(DocumentLibrary& library, std::string step)
        : files(library.store().fileManager())
    {
        // The file manager asks the injector before a step and passes its kind. An empty error
        // code lets the step go ahead, while permission_denied makes it fail as a real disk would.
        // The step's name is moved into the lambda, which therefore does not depend on this
        // object.
        files.setFaultInjector([step = std::move(step)](std::string_view kind) {
            return kind == step ? std::make_error_code(std::errc::permission_denied) : std::error_code();
        });
    }
    // An empty function takes the injector away again. Because the destructor clears whatever
    // injector is set, two of these on one library would not nest: the first to go would lift the
    // other's fault as well.
    ~RefusingDisk() { files.setFaultInjector({}); }

private:
    // A reference into the library's store, so the library has to stay open until this object is
    // gone.
    FMFileManager& files;
};

// Reads what is on disk now, as opposed to catalogue().xmlData(), which is the live state in
// memory. A missing Files.xml gives an empty string.
std::string storedCatalogue(const DocumentLibrary& library)
{
    std::ifstream file(fs::path(library.store().folders().userDataFolder()) / "Files.xml");
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Until the scope ends the catalogue file cannot be replaced: a folder stands where it goes.
class BlockedCatalogueFile final {
public:
    explicit BlockedCatalogueFile(const DocumentLibrary& library)
        : path(fs::path(library.store().folders().userDataFolder()) / "Files.xml")
    {
        // The stored file has to go first, since a directory cannot be created under a name that a
        // file holds. The "blocker" inside keeps the directory from being empty, so it can neither
        // be removed with a plain delete nor be replaced by a rename.
        fs::remove(path);
        fs::create_directories(path / "blocker");
    }
    // Removes the directory but does not bring the earlier Files.xml back. After the scope there
    // is no stored catalogue until the next write, so a later match between the stored and live
    // catalogues proves that a new write took place.
    ~BlockedCatalogueFile() { fs::remove_all(path); }

private:
    fs::path path;
};

// A library in a temporary home of its own with a "Local" root, and the "screen" listener writing
// down every report on its feed.
class DocumentLibraryTest : public testing::Test {
protected:
    // The initialisers below tolerate a library that failed to open, so that this check reports
    // it. A fatal failure here keeps the test body from running with a null library.
    void SetUp() override { ASSERT_TRUE(library); }

    // Members are initialised in the order they are declared and destroyed in reverse. The home
    // has to come first so that the library opens inside it and is closed before it goes.
    test::TempHome home;
    std::shared_ptr<DocumentLibrary> library = openLibrary();
    // Made before the subscription below, so the adding of this root is not among the recorded
    // lines. The catalogue also has a local root of its own, the first titled "Local"; tests that
    // name items by path take that one through getLocalRootKey() instead.
    int local = library ? library->catalogue().addRoot("Local") : 0;
    std::vector<std::string> lines;
    RecordingListener screen { "screen", lines };
    // Belongs to the feed of the library opened above. A test that drops the library and opens
    // another does not subscribe again, so it reads `lines` only for what happened before the
    // reopening.
    CatalogueFeed::Subscription onFeed = library ? library->feed().subscribe(screen) : CatalogueFeed::Subscription();
    // Optional, so that a lambda in a table of cases can put the fault up later with emplace(),
    // and the code that runs the cases can take it down with reset(). Resetting one that was never
    // set does nothing.
    std::optional<BlockedCatalogueFile> blocked;
    std::optional<RefusingDisk> refusing;

    // The fault is set up just before the operation and taken away right after it, so that what
    // the operation left behind can be compared with what was there.
    void expectRefusedLeavingAllAsItWas(const std::function<void()>& fault, const std::function<bool()>& operation)
    {
        // Both snapshots are taken before the fault goes up. The blocking directory stands beside
        // the two trees, outside what filesOnDisk() lists, so it cannot disturb the comparison of
        // the disk.
        const std::string catalogueBefore = library->catalogue().xmlData();
        const auto diskBefore = filesOnDisk(*library);
        fault();
        EXPECT_FALSE(operation());
        // Either fault may be the one in place, so both are lifted. If the operation left
        // something half done, it shows as a difference in the catalogue's text or in the list of
        // paths.
        blocked.reset();
        refusing.reset();
        EXPECT_EQ(library->catalogue().xmlData(), catalogueBefore);
        EXPECT_EQ(filesOnDisk(*library), diskBefore);
    }
};

} // namespace

TEST(DocumentLibrary, EveryListenerHearsEachChangeWithTheOriginItWasMadeUnder)
{
    test::TempHome home;
    auto library = openLibrary();
    ASSERT_TRUE(library);
    const int local = library->catalogue().addRoot("Local");
    std::vector<std::string> lines;
    RecordingListener tiles("tiles", lines);
    RecordingListener cloud("cloud", lines);
    const auto first = library->feed().subscribe(tiles);
    const auto second = library->feed().subscribe(cloud);
    // Bound by reference, since the origin set by changeAs() has to apply to the feed that the
    // library itself reports on.
    auto& feed = library->feed();

    const int plan = addDocument(*library, local);
    int walls = 0;
    // The inner changeAs() sets the cloud's origin for the folder alone. When it returns, the
    // outer origin is in force again, so the document added next reports as maintenance and not as
    // cloud or user.
    feed.changeAs(ChangeOrigin::maintenance, [&] {
        feed.changeAs(ChangeOrigin::cloud,
            [&] { walls = library->catalogue().insertFolderToFolder(local, { .title = "Walls" }, 0); });
        addDocument(*library, walls);
    });
    feed.changeAs(ChangeOrigin::network, [&] { addDocument(*library, local); });
    // With no changeAs() around it the change counts as the user's, which shows that the scopes
    // above left nothing behind.
    addDocument(*library, walls);

    const std::string l = std::to_string(local);
    const std::string w = std::to_string(walls);
    // Reports go to the listeners in the order they subscribed, and one report reaches both before
    // the next begins. The root's count goes 1 for the first document, 2 for "Walls" and 3 for the
    // network's document. "Walls" counts its own documents from key 1, so its two are 1 and 2
    // while the root's second document is plan + 1.
    const std::vector<std::string> expected {
        "tiles count user " + l + " 1",
        "cloud count user " + l + " 1",
        "tiles fileAdded user " + std::to_string(plan) + " " + l,
        "cloud fileAdded user " + std::to_string(plan) + " " + l,
        "tiles count cloud " + l + " 2",
        "cloud count cloud " + l + " 2",
        "tiles folderAdded cloud " + w,
        "cloud folderAdded cloud " + w,
        "tiles count maintenance " + w + " 1",
        "cloud count maintenance " + w + " 1",
        "tiles fileAdded maintenance 1 " + w,
        "cloud fileAdded maintenance 1 " + w,
        "tiles count network " + l + " 3",
        "cloud count network " + l + " 3",
        "tiles fileAdded network " + std::to_string(plan + 1) + " " + l,
        "cloud fileAdded network " + std::to_string(plan + 1) + " " + l,
        "tiles count user " + w + " 2",
        "cloud count user " + w + " 2",
        "tiles fileAdded user 2 " + w,
        "cloud fileAdded user 2 " + w,
    };
    EXPECT_EQ(lines, expected);
}

TEST(DocumentLibrary, AListenerHearsNothingOnceItsSubscriptionEnds)
{
    test::TempHome home;
    auto library = openLibrary();
    ASSERT_TRUE(library);
    const int local = library->catalogue().addRoot("Local");
    std::vector<std::string> lines;
    RecordingListener leaving("leaving", lines);
    RecordingListener dropped("dropped", lines);
    RecordingListener staying("staying", lines);
    // Not const, unlike the third subscription, because these two are ended by assigning an empty
    // one over them.
    auto leavingOnFeed = library->feed().subscribe(leaving);
    auto droppedOnFeed = library->feed().subscribe(dropped);
    const auto stayingOnFeed = library->feed().subscribe(staying);
    // One listener ends another's place while a report is handed on: that one hears no more of it.
    leaving.onFileAdded = [&] { droppedOnFeed = CatalogueFeed::Subscription(); };
    // All three hear the count. On fileAdded, "leaving" comes first, writes its line and then ends
    // the second subscription; the feed has to notice this in the middle of its round, pass over
    // "dropped" and still reach "staying".
    addDocument(*library, local);
    // From here only "staying" is left, so the second document gives exactly two lines, with the
    // count at 2 and the file key 2.
    leavingOnFeed = CatalogueFeed::Subscription();
    addDocument(*library, local);

    const std::string l = std::to_string(local);
    EXPECT_EQ(lines,
        (std::vector<std::string> { "leaving count user " + l + " 1", "dropped count user " + l + " 1",
            "staying count user " + l + " 1", "leaving fileAdded user 1 " + l, "staying fileAdded user 1 " + l,
            "staying count user " + l + " 2", "staying fileAdded user 2 " + l }));
}

TEST(DocumentLibrary, ASubscriptionMayOutliveTheLibrary)
{
    test::TempHome home;
    auto library = openLibrary();
    ASSERT_TRUE(library);
    std::vector<std::string> lines;
    RecordingListener listener("late", lines);
    auto onFeed = library->feed().subscribe(listener);
    // Destroys the library, and its feed with it, while the subscription object still exists.
    // Ending the subscription afterwards must not reach into the destroyed feed.
    library.reset();
    onFeed = CatalogueFeed::Subscription(); // ends without a feed to leave
    EXPECT_TRUE(lines.empty());
}

TEST(DocumentLibrary, AHomeThatRefusesItsFoldersGivesAnEmptyLibraryInTheTemporaryFolder)
{
    test::TempHome home;
    // Asks for the path the library would use, so that the obstacle can be put exactly there
    // before anything is opened.
    const fs::path userData = DocumentFolders::inHome().userDataFolder();
    fs::create_directories(userData.parent_path());
    fs::remove_all(userData);
    // A regular file stands where the data folder should be, so neither the folder nor anything
    // below it can be created.
    std::ofstream(userData) << "not a folder";
    test::LogCapture log;

    // In contrast to create(), which can fail, this way of opening still answers with a library
    // and falls back to another folder. The argument comes back through retinaDisplay(), which
    // shows that the fallback keeps it.
    const auto library = DocumentLibrary::openInHome(true);

    ASSERT_TRUE(library);
    EXPECT_EQ(library->store().folders().userDataFolder(), kit::temporaryFolder());
    EXPECT_TRUE(library->store().folders().retinaDisplay());
    // Compared as text with a newly made empty catalogue, so nothing may have been picked up from
    // the temporary folder or left over from the failed attempt.
    EXPECT_EQ(library->catalogue().xmlData(), CatalogueCodec::write(*CatalogueCodec::emptyCatalogue()));
    EXPECT_TRUE(log.contains("Document library"));
}

TEST_F(DocumentLibraryTest, TheStoreOperationsReportOnTheFeedWithTheOriginOfTheOperation)
{
    const int plan = addDocumentOnDisk(*library, local, "Plan");
    const int door = addDocumentOnDisk(*library, local, "Door");
    const auto reports = [&] {
        std::vector<std::string> kept;
        // Takes the recorded lines out and leaves the vector empty, so each call sees only what
        // happened since the last one. Lines for "count" and "fileAdded" are left out; the blanks
        // around the search words keep them from matching part of a longer word.
        for (const auto& line : std::exchange(lines, {}))
            if (line.find(" count ") == std::string::npos && line.find(" fileAdded ") == std::string::npos)
                kept.push_back(line);
        return kept;
    };
    const std::string l = std::to_string(local);

    const int copy = library->copyFile(plan, local, local, false);
    // Key 0 stands for no copy made. The test stops here because the expected lines below are
    // built from the key.
    ASSERT_NE(copy, 0);
    EXPECT_EQ(reports(),
        (std::vector<std::string> {
            "screen copied user " + std::to_string(copy) + " " + l + " from " + std::to_string(plan) + " " + l,
            "screen changedOnDisk user " }));

    // The same operation run by the cloud carries the cloud's origin.
    ASSERT_TRUE(library->deleteFileWithKey(copy, local, ChangeOrigin::cloud));
    EXPECT_EQ(reports(),
        (std::vector<std::string> {
            "screen removed cloud " + std::to_string(copy) + " " + l, "screen changedOnDisk cloud " }));

    // Two refusals of the disk in one user-level operation are told once, as the user's.
    library->store().fileManager().setFaultInjector([](std::string_view step) {
        return step == "delete" ? std::make_error_code(std::errc::permission_denied) : std::error_code();
    });
    // Both deletes fail, but inside one user operation only the first failure is told. "Door" is
    // tried first, so its title is in the single line and "Plan" is not mentioned.
    library->asOneUserOperation([&] {
        EXPECT_FALSE(library->deleteFileWithKey(door, local));
        EXPECT_FALSE(library->deleteFileWithKey(plan, local));
    });
    EXPECT_EQ(reports(), std::vector<std::string> { "screen operationFailed user Door" });
}

TEST_F(DocumentLibraryTest, ANewDocumentIsEnteredWrittenOrLeftOut)
{
    CatalogueFileFields roof;
    roof.title = "Roof";
    roof.file = "Roof.qlf";

    const auto entered = library->enterNewDocument(local, roof);
    ASSERT_TRUE(entered);
    const auto entry = library->store().paths().getFileFromXMLWithKey(*entered, local);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->filePath, "Roof.qlf");
    // Searches the stored text, not the live catalogue, to show that entering a document includes
    // the write and needs no separate call.
    EXPECT_NE(storedCatalogue(*library).find("file=\"Roof.qlf\""), std::string::npos);

    CatalogueFileFields shed;
    shed.title = "Shed";
    shed.file = "Shed.qlf";
    lines.clear();
    {
        BlockedCatalogueFile blocked(*library);
        EXPECT_FALSE(library->enterNewDocument(local, shed));
    }
    // Only "Roof" is left: the entry for "Shed" was made in memory and has to be taken out again
    // once the write failed.
    EXPECT_EQ(library->catalogue().getFolderByKey(local)->childCount(), 1u);
    EXPECT_EQ(std::ranges::count(lines, "screen catalogueNotSaved user "), 1);
    // The blocking directory took the stored file with it, so the catalogue is written anew. If
    // "Shed" had stayed in memory, this write would bring it to disk.
    ASSERT_TRUE(library->store().writeXmlFile());
    EXPECT_EQ(storedCatalogue(*library).find("Shed"), std::string::npos);

    // A folder the catalogue does not hold takes nothing.
    EXPECT_FALSE(library->enterNewDocument(local + 100, shed));
}

TEST_F(DocumentLibraryTest, AStoredEntryIsWrittenOrPutBackAsItWas)
{
    CatalogueFileFields before;
    before.title = "Plan";
    before.file = "Plan.qlf";
    before.note = "first";
    const int plan = library->catalogue().addFileToFolder(local, before);
    CatalogueFileFields measured = before;
    measured.note = "measured";
    // Looks the entry up at each call, so it shows the present state of the live catalogue and not
    // an item fetched earlier.
    const auto noteOfPlan = [&] { return library->store().paths().getFileFromXMLWithKey(plan, local)->note; };

    ASSERT_TRUE(library->storeCatalogueEntry(plan, local, measured, before));
    EXPECT_EQ(noteOfPlan(), "measured");
    EXPECT_NE(storedCatalogue(*library).find("measured"), std::string::npos);

    CatalogueFileFields remeasured = before;
    remeasured.note = "remeasured";
    {
        BlockedCatalogueFile blocked(*library);
        // The last argument is the entry as it stands now. It is `measured` and no longer
        // `before`, since the first store succeeded; after the failed write the note has to read
        // "measured" again.
        EXPECT_FALSE(library->storeCatalogueEntry(plan, local, remeasured, measured));
    }
    EXPECT_EQ(noteOfPlan(), "measured");
    EXPECT_EQ(std::ranges::count(lines, "screen catalogueNotSaved user "), 1);

    // An entry the catalogue does not hold is refused without a write.
    lines.clear();
    EXPECT_FALSE(library->storeCatalogueEntry(plan + 100, local, remeasured, measured));
    EXPECT_EQ(std::ranges::count(lines, "screen catalogueNotSaved user "), 0);
}

TEST_F(DocumentLibraryTest, ADropOfManyOperationsIsWrittenOnceTheyAreDone)
{
    const int plan = addDocumentOnDisk(*library, local, "Plan");
    const int door = addDocumentOnDisk(*library, local, "Door");
    const int walls = addFolderOnDisk(*library, local, "Walls");
    // Writes the starting state first, so that a stored file which still has both documents in the
    // root would differ from the live catalogue at the end.
    ASSERT_TRUE(library->store().writeXmlFile());
    const auto paths = library->store().paths();

    library->asOneUserOperation([&] {
        for (const int key : { plan, door }) {
            auto item = paths.getFileFromXMLWithKey(key, local);
            // A fatal assertion inside a lambda leaves the lambda only. The test goes on after the
            // operation and the checks below would then fail as well.
            ASSERT_TRUE(item);
            EXPECT_TRUE(
                library->moveFile(*item, *paths.getFolderFromXMLWithKey(local), *paths.getFolderFromXMLWithKey(walls)));
        }
    });

    EXPECT_EQ(library->catalogue().getFolderByKey(walls)->childCount(), 2u);
    // Equality shows that the file on disk holds both moves. If only the first move had been
    // written, it would still have "Door" in the root.
    EXPECT_EQ(storedCatalogue(*library), library->catalogue().xmlData());
}

TEST_F(DocumentLibraryTest, AFolderRenameMovesItsDirectoriesAndIsWrittenOrUndoneWhole)
{
    const int walls = addFolderOnDisk(*library, local, "Walls");
    addFolderOnDisk(*library, local, "Roof");
    const auto titleOf = [&] { return library->store().paths().getFolderFromXMLWithKey(walls)->title; };
    // Starts from the folder's present fields, so that the rename changes the colour and the title
    // and nothing else. The value set as `color` here is read back from the item as
    // `titleBGColor`.
    CatalogueFolderFields red = CatalogueFolderFields::of(*library->store().paths().getFolderFromXMLWithKey(walls));
    red.color = 3;
    lines.clear();

    // A name taken among its siblings gives the next free one.
    EXPECT_EQ(library->renameFolder(walls, "Roof", red), "Roof 2");
    EXPECT_TRUE(folderOnDisk(*library, "Roof 2"));
    EXPECT_FALSE(fs::exists(userData(*library) / "Documents" / "Local" / "Walls"));
    EXPECT_EQ(library->store().paths().getFolderFromXMLWithKey(walls)->titleBGColor, 3);
    EXPECT_NE(storedCatalogue(*library).find("title=\"Roof 2\""), std::string::npos);
    // The whole list is compared, so a rename gives this one line and no failure or second rename
    // report. The title in it is the old one.
    EXPECT_EQ(lines, std::vector<std::string> { "screen folderRenamed user " + std::to_string(walls) + " Walls" });

    struct Case {
        const char* name;
        std::function<void()> fault;
        const char* told;
    };
    // The two faults strike at different stages. With the catalogue blocked, the directories may
    // already have moved and have to come back; with moves refused, the disk part itself fails.
    // They are also told differently: as an unsaved catalogue in the first case, as a failure on
    // the folder's present title in the second.
    const Case cases[] = {
        { "the catalogue cannot be written", [&] { blocked.emplace(*library); }, "screen catalogueNotSaved user " },
        { "the disk refuses the move",
            [&] {
                library->store().fileManager().setFaultInjector([](std::string_view step) {
                    return step == "move" ? std::make_error_code(std::errc::permission_denied) : std::error_code();
                });
            },
            "screen operationFailed user Roof 2" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = library->catalogue().xmlData();
        lines.clear();
        c.fault();
        EXPECT_FALSE(library->renameFolder(walls, "Attic", red));
        // Both faults are lifted whichever was set, so the next case starts from a disk that
        // works.
        blocked.reset();
        library->store().fileManager().setFaultInjector({});
        EXPECT_EQ(titleOf(), "Roof 2");
        EXPECT_EQ(library->catalogue().xmlData(), before);
        // Checks the contents in both trees, since a folder could be put back in one tree and stay
        // renamed in the other.
        EXPECT_TRUE(folderOnDisk(*library, "Roof 2"));
        EXPECT_FALSE(fs::exists(userData(*library) / "Documents" / "Local" / "Attic"));
        EXPECT_EQ(std::ranges::count(lines, c.told), 1);
    }
}

TEST_F(DocumentLibraryTest, ANewFolderComesWithItsDirectoriesOrLeavesNothing)
{
    const auto made = library->enterNewFolder(local, false);
    ASSERT_TRUE(made);
    // The library picks the title for a new folder, so the test reads it from the entry and builds
    // the expected paths from it.
    const std::string title = library->store().paths().getFolderFromXMLWithKey(*made)->title;
    EXPECT_TRUE(fs::is_directory(userData(*library) / "Documents" / "Local" / title));
    EXPECT_TRUE(fs::is_directory(userData(*library) / "Thumbnails" / "Local" / title));
    EXPECT_NE(storedCatalogue(*library).find("title=\"" + title + "\""), std::string::npos);

    lines.clear();
    {
        BlockedCatalogueFile blocked(*library);
        EXPECT_FALSE(library->enterNewFolder(local, false));
    }
    EXPECT_EQ(library->catalogue().getFolderByKey(local)->childCount(), 1u);
    // A default directory iterator is the end, so the distance is the number of entries in the
    // directory. One in each tree means that the second folder's directories were removed again,
    // or never stayed.
    EXPECT_EQ(std::distance(fs::directory_iterator(userData(*library) / "Documents" / "Local"), {}), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(userData(*library) / "Thumbnails" / "Local"), {}), 1);
    // The second folder would have been called "<title> 2", and the failure is told under that
    // name although no such entry is left. It is reported as a failed operation, not as an unsaved
    // catalogue.
    EXPECT_EQ(std::ranges::count(lines, "screen operationFailed user " + title + " 2"), 1);

    // A thumbnails directory of the next free name, left by something else, is not the new folder's:
    // a folder that cannot be made leaves it and what it holds.
    const fs::path stray = userData(*library) / "Thumbnails" / "Local" / (title + " 2");
    fs::create_directories(stray);
    std::ofstream(stray / "kept.png") << "kept";
    {
        BlockedCatalogueFile blocked(*library);
        EXPECT_FALSE(library->enterNewFolder(local, false));
    }
    // The undo may remove only directories it made itself. The documents directory of that name
    // was new and has to go, while the thumbnails directory was there before and keeps its file.
    EXPECT_TRUE(fs::exists(stray / "kept.png"));
    EXPECT_FALSE(fs::exists(userData(*library) / "Documents" / "Local" / (title + " 2")));
}

TEST_F(DocumentLibraryTest, ANoteKeepsTheDocumentsDateAndCloudHashAndIsWritten)
{
    CatalogueFileFields stored;
    stored.title = "Plan";
    stored.file = "Plan.qlf";
    stored.modifiedDate = "2026-01-02 03:04";
    stored.koofrHash = "abc";
    const int plan = library->catalogue().insertFileToFolder(local, stored, 0);
    // Stands for a screen that holds outdated fields: a later date and no hash. Storing the note
    // must take neither of them into the entry.
    CatalogueFileFields shown = stored;
    shown.modifiedDate = "2026-12-14 09:00";
    shown.koofrHash = "";

    EXPECT_TRUE(library->storeNote(plan, local, shown, "measured twice"));

    const auto entry = library->store().paths().getFileFromXMLWithKey(plan, local);
    EXPECT_EQ(entry->note, "measured twice");
    EXPECT_EQ(entry->modifiedDate, "2026-01-02 03:04");
    EXPECT_EQ(entry->koofrHash, "abc");
    EXPECT_NE(storedCatalogue(*library).find("measured twice"), std::string::npos);
    EXPECT_FALSE(library->storeNote(plan + 100, local, shown, "lost"));
}

// A computer wrote one document in place and opened another to write without writing it; the process
// ended before either was handed back. The next start finds the one it changed, with its size now.
TEST_F(DocumentLibraryTest, ADocumentAComputerWroteInPlaceUntilTheProcessEndedIsFoundAtTheNextStart)
{
    // Keeps the two documents' keys by title, because the entry found after the reopening has to
    // be matched with the right one.
    std::map<std::string, int> keys;
    for (const std::string title : { "Written", "Opened" }) {
        keys[title] = addDocumentOnDisk(*library, local, title);
        auto fields = CatalogueFileFields::of(*library->store().paths().getFileFromXMLWithKey(keys[title], local));
        fields.koofrHash = kit::md5Hex(title); // in step with the cloud
        // The entry gets the hash of the content as it is now. After the change in place this hash
        // no longer fits the file, and the test later expects it to be kept.
        ASSERT_TRUE(library->catalogue().updateFileWithKey(keys[title], local, fields));
        // Both files are marked as being written, by the identity of the file on disk, which
        // requires that the file exists. Nothing ends the marking before the library goes, so both
        // marks are still there at the next start.
        ASSERT_TRUE(library->writers().startsWriting(
            *DocumentWriters::FileIdentity::of((userData(*library) / "Documents/Local" / (title + ".qlf")).string())));
    }
    ASSERT_TRUE(library->writeCatalogue());
    // Happens after the catalogue was written, so the stored entry still describes the old file.
    // The content grows from the 7 bytes of "Written" to the 16 of "written in place"; "Opened"
    // stays as it was and so must not be reported.
    std::ofstream(userData(*library) / "Documents/Local/Written.qlf", std::ios::trunc) << "written in place";
    library.reset(); // the process ends

    library = openLibrary();
    const auto left = library->documentsLeftWrittenInPlace();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].folderKey, local);
    EXPECT_EQ(left[0].changed.xmlKey, keys["Written"]);
    EXPECT_EQ(left[0].changed.fileSize.value_or(0), std::string("written in place").size());
    EXPECT_EQ(left[0].changed.koofrHash, kit::md5Hex("Written")) << "the cloud version the change was made from";
    // Until this call the marks stay on record. Opening the library once more afterwards has to
    // give an empty list, which shows that the forgetting itself outlasts the process.
    library->writers().forgetWritesLeftInPlace();
    library.reset();
    library = openLibrary();
    EXPECT_TRUE(library->documentsLeftWrittenInPlace().empty());
}

// A new project's first save made its file under `folders` ("Local/Outer/Inner") and the process
// ended before its entry was written, with the folders entered below their root where the
// catalogue holds it; then the entry of the folder at `removed`, if any, went, its directory
// staying with the file. Answers the file's full path.
fs::path newProjectLeftByTheLastRun(DocumentLibrary& library, const std::string& folders, const std::string& removed)
{
    auto& catalogue = library.catalogue();
    const fs::path path(folders);
    // The first component names the root and is never created here. For "Local/Outer/Inner" the
    // loop enters "Outer" under "Local", extends `parent` to "Local/Outer" and then enters "Inner"
    // there.
    std::string parent = path.begin()->string();
    for (auto part = std::next(path.begin()); part != path.end(); ++part) {
        const auto* holder = catalogue.getItemAtPath(parent);
        // For a path such as "Elsewhere/Sub" no root is found, so the loop stops at once and no
        // folder is entered. The directories are still made below, which gives a file that no root
        // of the catalogue covers.
        if (!holder)
            break;
        EXPECT_NE(catalogue.insertFolderToFolder(holder->intAttribute("key"), { .title = part->string() }, 0), 0);
        parent += "/" + part->string();
    }
    const fs::path file = userData(library) / "Documents" / path / "New.qlf";
    fs::create_directories(file.parent_path());
    // The path is held before the file exists, in the order a first save goes. That record is what
    // the next start has to go by, since the catalogue has no entry for the file.
    EXPECT_TRUE(library.writers().hold(file.string()));
    std::ofstream(file) << "first save";
    if (!removed.empty()) {
        // Takes out the entry only, along with the entries below it; removing "Local/Outer"
        // therefore loses "Inner" too. The directories stay on disk.
        EXPECT_TRUE(catalogue.removeFolderWithKey(catalogue.getItemAtPath(removed)->intAttribute("key")));
    }
    EXPECT_TRUE(library.writeCatalogue());
    return file;
}

TEST_F(DocumentLibraryTest, ANewProjectsFileLeftByTheLastRunIsEnteredWhereItIsAndTheLogSaysWhetherItWas)
{
    struct Case {
        const char* name;
        std::string folders;
        std::string removed;
        bool entered;
    };
    // The cases run on one home, each with folders of its own, and each continues with the library
    // the one before reopened.
    const Case cases[] = {
        { "in its folder", "Local/Kept", "", true },
        { "its folder's entry gone", "Local/Gone", "Local/Gone", true },
        { "the entries of its folder and of the one holding it gone", "Local/Outer/Inner", "Local/Outer", true },
        { "under no root of the catalogue", "Elsewhere/Sub", "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = newProjectLeftByTheLastRun(*library, c.folders, c.removed);
        library.reset(); // the process ends
        // Has to be in place before the library opens, because the file is entered, and the
        // message logged, during opening.
        test::LogCapture log;

        library = openLibrary();

        // Finding the document by its full path also shows that the missing folder entries above
        // it were made again: for "Local/Outer/Inner" both "Outer" and "Inner" have to be back.
        const auto* entry = library->catalogue().getItemAtPath(c.folders + "/New.qlf");
        EXPECT_EQ(entry != nullptr, c.entered);
        if (entry) {
            EXPECT_EQ(entry->attribute("file"), "New.qlf");
        }
        EXPECT_EQ(kit::readFileContents(file.string()).value_or(""), "first save") << "the file is kept";
        // One of the two messages has to appear and the other must not, each with the file's full
        // path, so the log cannot claim both outcomes.
        EXPECT_EQ(log.contains("is entered: " + file.string()), c.entered);
        EXPECT_EQ(log.contains("could not be entered: " + file.string()), !c.entered);
    }
}

TEST_F(DocumentLibraryTest, ARepairIsUpkeepAndIsWrittenWhenItChangedTheCatalogue)
{
    const fs::path documents = userData(*library) / "Documents" / "Local";
    fs::create_directories(documents);
    std::ofstream(documents / "Found.qlf") << "found";
    // Surveys the catalogue and the folders anew at each call and applies what it found. The
    // answer tells whether the catalogue was changed.
    const auto repair = [&] {
        return library->applyRepair(
            CatalogueRepair::survey(*library->catalogue().snapshot(), library->store().folders()));
    };

    EXPECT_TRUE(repair());
    // Found under the catalogue's own local root, the first of that title.
    const int localRoot = library->catalogue().getLocalRootKey();
    EXPECT_EQ(std::ranges::count(lines, "screen fileAdded maintenance 1 " + std::to_string(localRoot)), 1);
    EXPECT_NE(storedCatalogue(*library).find("Found.qlf"), std::string::npos);

    // Nothing left to mend: nothing is written.
    fs::remove(userData(*library) / "Files.xml");
    EXPECT_FALSE(repair());
    EXPECT_FALSE(fs::exists(userData(*library) / "Files.xml"));
}

// A move's disk part done by a run that ended before its catalogue landed: the entry follows its
// file to the new place as upkeep, as the move would have made it there, not written until the
// step that brings all of that run's changes in writes once; while its file is still where the
// entry names it, or no file waits at the new place, nothing changes.
TEST_F(DocumentLibraryTest, AnEntryFollowsItsFileMovedByARunThatEndedBeforeItsCatalogueLanded)
{
    // The catalogue's own local root, which its paths name.
    const int root = library->catalogue().getLocalRootKey();
    const int sub = addFolderOnDisk(*library, root, "Sub");
    const int plan = addDocumentOnDisk(*library, root, "Plan");
    auto fields = CatalogueFileFields::of(*library->store().paths().getFileFromXMLWithKey(plan, root));
    fields.koofrHash = kit::md5Hex("Plan"); // in step with the cloud
    ASSERT_TRUE(library->catalogue().updateFileWithKey(plan, root, fields));
    const fs::path documents = userData(*library) / "Documents" / "Local";
    // Names the entry by its old keys and the target by catalogue path. The entry's keys stay
    // valid until the one call that succeeds.
    const auto follow = [&](const std::string& cataloguePath) {
        return library->enterMovedFileAt({ .fileKey = plan, .folderKey = root }, cataloguePath);
    };

    lines.clear();

    // The file is still at its old place.
    fs::copy_file(documents / "Plan.qlf", documents / "Sub" / "Plan.qlf");
    // The first lambda is an empty fault. The helper then only checks that a refusal leaves
    // catalogue and disk alone.
    expectRefusedLeavingAllAsItWas([] {}, [&] { return follow("Local/Sub/Plan.qlf"); });
    fs::remove(documents / "Plan.qlf");
    // No file at the new place, or a place the catalogue lacks.
    fs::create_directories(documents / "Elsewhere");
    fs::copy_file(documents / "Sub" / "Plan.qlf", documents / "Elsewhere" / "Plan.qlf");
    // "Sub" has an entry but holds no "Site.qlf", while "Elsewhere" holds the file but has no
    // entry. Both the file and the entry of its folder have to be there.
    for (const char* path : { "Local/Sub/Site.qlf", "Local/Elsewhere/Plan.qlf" }) {
        SCOPED_TRACE(path);
        expectRefusedLeavingAllAsItWas([] {}, [&] { return follow(path); });
    }
    EXPECT_TRUE(lines.empty());

    // Taken just before the change, so that the comparison shows whether the call wrote the
    // catalogue by itself.
    const auto onDisk = storedCatalogue(*library);
    ASSERT_TRUE(follow("Local/Sub/Plan.qlf"));
    EXPECT_EQ(storedCatalogue(*library), onDisk) << "written once the whole step is done";
    const auto keys = library->catalogue().getDocumentKeysAtPath("Local/Sub/Plan.qlf");
    // The keys are looked up by path again, because the document's entry under its new folder may
    // carry another file key.
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->folderKey, sub);
    EXPECT_EQ(std::ranges::count(
                  lines, "screen fileAdded maintenance " + std::to_string(keys->fileKey) + " " + std::to_string(sub)),
        1);
    EXPECT_FALSE(library->catalogue().getItemAtPath("Local/Plan.qlf"));
    EXPECT_EQ(library->catalogue().getItemAtPath("Local/Sub/Plan.qlf")->attribute("koofrHash"), "")
        << "the cloud holds no copy at the new place before the move's upload";
    // This write stands for the end of the whole step; after reopening, the document has to be at
    // the new path and not at the old one.
    ASSERT_TRUE(library->writeCatalogue());
    library.reset(); // the process ends
    library = openLibrary();
    EXPECT_TRUE(library->catalogue().getDocumentKeysAtPath("Local/Sub/Plan.qlf"));
    EXPECT_FALSE(library->catalogue().getItemAtPath("Local/Plan.qlf"));
}

// The same move named by the keys of the entry it left: another file at the old place, made or moved
// there after the move, does not hold the entry back; it stays, named by no entry, a document of its own.
TEST_F(DocumentLibraryTest, AnEntryNamedByItsKeysFollowsItsFileThoughAnotherFileTookItsOldPlace)
{
    const int root = library->catalogue().getLocalRootKey();
    const int sub = addFolderOnDisk(*library, root, "Sub");
    const int plan = addDocumentOnDisk(*library, root, "Plan");
    const fs::path documents = userData(*library) / "Documents" / "Local";
    fs::rename(documents / "Plan.qlf", documents / "Sub" / "Plan.qlf");
    std::ofstream(documents / "Plan.qlf") << "new plan";

    // The final true makes the difference to the test before, where a file still at the old place
    // stopped the change. Here the keys leave no doubt which entry is meant, so the "Plan.qlf" now
    // at the old place does not count.
    ASSERT_TRUE(library->enterMovedFileAt({ .fileKey = plan, .folderKey = root }, "Local/Sub/Plan.qlf", true));
    const auto keys = library->catalogue().getDocumentKeysAtPath("Local/Sub/Plan.qlf");
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->folderKey, sub);
    EXPECT_FALSE(library->catalogue().getItemAtPath("Local/Plan.qlf"));
    // With the entry gone, the other file is one no entry names, and the library gives its full
    // path when asked for the catalogue path.
    EXPECT_EQ(library->unnamedFileAt("Local/Plan.qlf"), (documents / "Plan.qlf").string());
}

// A folder's rename, move or delete whose disk part a run that ended before its catalogue landed
// did: the entry follows its directory with what it holds, or goes, as upkeep, not written until
// the step that brings all of that run's changes in writes once; while the directory is still
// where the entry names it, or none waits at the new place, nothing changes.
TEST_F(DocumentLibraryTest, AFolderEntryFollowsItsDirectoryChangedByARunThatEndedBeforeItsCatalogueLanded)
{
    // The catalogue's own local root, which its paths name.
    const int root = library->catalogue().getLocalRootKey();
    const int sub = addFolderOnDisk(*library, root, "Sub");
    const int walls = addFolderOnDisk(*library, root, "Walls");
    const int gone = addFolderOnDisk(*library, root, "Gone");
    CatalogueFileFields fields;
    fields.title = "Plan";
    fields.file = "Plan.qlf";
    const int plan = library->catalogue().addFileToFolder(walls, fields);
    fields.koofrHash = kit::md5Hex("plan"); // in step with the cloud
    ASSERT_TRUE(library->catalogue().updateFileWithKey(plan, walls, fields));
    const fs::path documents = userData(*library) / "Documents" / "Local";
    // Moves a folder's directories in both trees directly on disk, past the library, as a run
    // would have left them that ended before it wrote the catalogue.
    const auto moveDirectories = [&](const std::string& from, const std::string& to) {
        for (const char* tree : { "Documents", "Thumbnails" })
            fs::rename(userData(*library) / tree / "Local" / from, userData(*library) / tree / "Local" / to);
    };
    lines.clear();

    // The directories are still at their old places.
    fs::create_directories(documents / "Files");
    expectRefusedLeavingAllAsItWas([] {}, [&] { return library->enterMovedFolderAt("Local/Walls", "Local/Files"); });
    expectRefusedLeavingAllAsItWas([] {}, [&] { return library->dropFolderGoneAt("Local/Gone"); });
    fs::remove(documents / "Files");
    moveDirectories("Walls", "Sub/Walls");
    // No directory at the new place, one an entry names, or a place the catalogue lacks.
    fs::create_directories(documents / "Elsewhere" / "Walls");
    // The directory "Files" is gone again by now, "Sub" belongs to another entry, and "Elsewhere"
    // exists on disk without an entry. Each path fails for a different reason.
    for (const char* path : { "Local/Files", "Local/Sub", "Local/Elsewhere/Walls" }) {
        SCOPED_TRACE(path);
        expectRefusedLeavingAllAsItWas([] {}, [&] { return library->enterMovedFolderAt("Local/Walls", path); });
    }
    EXPECT_TRUE(lines.empty());

    const auto onDisk = storedCatalogue(*library);
    // The order matters. "Walls" first goes under "Sub", and when "Sub" then becomes "Shed" it
    // takes "Walls" along, which is why its final path is "Local/Shed/Walls" although no call
    // names that path.
    ASSERT_TRUE(library->enterMovedFolderAt("Local/Walls", "Local/Sub/Walls"));
    moveDirectories("Sub", "Shed");
    ASSERT_TRUE(library->enterMovedFolderAt("Local/Sub", "Local/Shed"));
    // Only the documents directory is deleted. The thumbnails directory of "Gone" stays, and the
    // entry is dropped all the same.
    fs::remove_all(documents / "Gone");
    ASSERT_TRUE(library->dropFolderGoneAt("Local/Gone"));
    EXPECT_EQ(storedCatalogue(*library), onDisk) << "written once the whole step is done";
    EXPECT_EQ(std::ranges::count(lines, "screen folderRenamed maintenance " + std::to_string(sub) + " Sub"), 1);
    EXPECT_TRUE(std::ranges::none_of(lines, [](const std::string& line) {
        return line.find(" user ") != std::string::npos || line.find(" cloud ") != std::string::npos;
    })) << "upkeep, never a change for the cloud";
    ASSERT_TRUE(library->writeCatalogue());
    library.reset(); // the process ends
    library = openLibrary();
    const auto& tree = library->catalogue();
    EXPECT_EQ(tree.getFolderPath(sub), "Local/Shed");
    EXPECT_EQ(tree.getFolderPath(walls), "Local/Shed/Walls");
    EXPECT_FALSE(tree.getFolderByKey(gone));
    const auto* moved = tree.getItemAtPath("Local/Shed/Walls/Plan.qlf");
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->intAttribute("key"), plan);
    // The document inside a moved folder keeps its cloud hash and its key, unlike a document that
    // is moved on its own, whose hash is cleared.
    EXPECT_EQ(moved->attribute("koofrHash"), kit::md5Hex("plan")) << "the version its cloud records guard";
}

TEST_F(DocumentLibraryTest, AnImportedArchiveIsTheUsersChangeAndIsWrittenOrToldUnwritten)
{
    const fs::path extracted = fs::path(kit::temporaryFolder()) / "Archive";
    // Called again before the second import, since the extracted files do not stay there for
    // another one. The last import of the test runs without it and has to fail.
    const auto extract = [&] {
        fs::create_directories(extracted / "Local");
        std::ofstream(extracted / "Files.xml")
            << R"(<XML version="2.00"><Folder key="1" title="Local" isRoot="YES">)"
               R"(<File key="1" title="Hall" file="Hall.qlf"></File></Folder></XML>)";
        std::ofstream(extracted / "Local" / "Hall.qlf") << "hall";
    };
    extract();
    const auto added = library->importArchive(extracted.string());
    ASSERT_TRUE(added);
    // The answer is the number of documents added, not a key; the archive holds one document.
    EXPECT_EQ(*added, 1);
    EXPECT_TRUE(
        std::ranges::any_of(lines, [](const std::string& line) { return line.starts_with("screen fileAdded user "); }));
    EXPECT_NE(storedCatalogue(*library).find("Hall.qlf"), std::string::npos);

    // The documents stay in the live catalogue when it cannot be written, which the feed tells.
    extract();
    blocked.emplace(*library);
    const auto unwritten = library->importArchive(extracted.string());
    blocked.reset();
    ASSERT_TRUE(unwritten);
    // An unwritable catalogue does not undo the import: the second call still counts its document.
    // This differs from entering a new document, which is taken back when the write fails.
    EXPECT_EQ(*unwritten, 1);
    EXPECT_EQ(std::ranges::count(lines, "screen catalogueNotSaved user "), 1);

    // An extraction without its catalogue adds nothing.
    EXPECT_FALSE(library->importArchive(extracted.string()));
}

TEST_F(DocumentLibraryTest, TheCloudsDeletionsAndMovesChangeDiskAndCatalogueWholeOrNotAtAll)
{
    const int roof = addFolderOnDisk(*library, local, "Roof");
    const int walls = addFolderOnDisk(*library, local, "Walls");
    const int attic = addFolderOnDisk(*library, local, "Attic");
    const int plan = addDocumentOnDisk(*library, local, "Plan");
    const int door = addDocumentOnDisk(*library, local, "Door");
    const auto paths = library->store().paths();
    // Fetches the folder afresh on each call, so the later cases see it as the earlier ones left
    // it.
    const auto folder = [&](int key) { return *paths.getFolderFromXMLWithKey(key); };
    const auto moveDocument = [&](int key) {
        auto item = paths.getFileFromXMLWithKey(key, local);
        return item && library->moveFile(*item, folder(local), folder(roof), ChangeOrigin::cloud);
    };

    struct Case {
        const char* name;
        const char* refusedStep;
        std::function<bool()> operation;
        const char* title;
        const char* goneFromDisk;
    };
    // The cases share one library and build on each other. Each operation is run twice, first
    // refused and then for real, so a refused run has to leave the entries usable under the same
    // keys. "Roof" takes in what the last two move.
    const Case cases[] = {
        { "a document deleted", "delete", [&] { return library->deleteFileWithKey(plan, local, ChangeOrigin::cloud); },
            "Plan", "Documents/Local/Plan.qlf" },
        { "a folder deleted", "delete", [&] { return library->deleteFolderWithKey(walls, ChangeOrigin::cloud); },
            "Walls", "Documents/Local/Walls" },
        { "a document moved", "move", [&] { return moveDocument(door); }, "Door", "Documents/Local/Door.qlf" },
        { "a folder moved", "move",
            [&] { return library->moveSubFolder(folder(attic), folder(roof), ChangeOrigin::cloud).has_value(); },
            "Attic", "Documents/Local/Attic" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string catalogueBefore = library->catalogue().xmlData();
        const auto diskBefore = filesOnDisk(*library);
        lines.clear();
        {
            // Lives only for this inner scope, so the injector is gone when the snapshot is
            // compared and before the same operation runs again.
            RefusingDisk refusing(*library, c.refusedStep);
            EXPECT_FALSE(c.operation());
        }
        EXPECT_EQ(library->catalogue().xmlData(), catalogueBefore);
        EXPECT_EQ(filesOnDisk(*library), diskBefore);
        // Comparing the whole list shows that the refusal is told once, with the cloud's origin
        // and the item's title, and that no change was announced before it failed.
        EXPECT_EQ(lines, std::vector<std::string> { std::string("screen operationFailed cloud ") + c.title });

        lines.clear();
        EXPECT_TRUE(c.operation());
        EXPECT_NE(library->catalogue().xmlData(), catalogueBefore);
        EXPECT_FALSE(fs::exists(userData(*library) / c.goneFromDisk));
        EXPECT_EQ(std::ranges::count(lines, "screen changedOnDisk cloud "), 1);
        EXPECT_TRUE(std::ranges::none_of(lines, [](const std::string& line) {
            return line.find(" user ") != std::string::npos || line.find("operationFailed") != std::string::npos;
        }));
    }
    // Holds "Door" and "Attic", the two that were moved. The deleted document and folder never
    // went there.
    EXPECT_EQ(library->catalogue().getFolderByKey(roof)->childCount(), 2u);
    EXPECT_TRUE(fs::exists(userData(*library) / "Documents" / "Local" / "Roof" / "Door.qlf"));
    EXPECT_TRUE(fs::exists(userData(*library) / "Documents" / "Local" / "Roof" / "Attic" / "kept"));
}

TEST_F(DocumentLibraryTest, TheCloudsRenamesAreWrittenWholeOrChangeNothing)
{
    const int walls = addFolderOnDisk(*library, local, "Walls");
    addFolderOnDisk(*library, local, "Roof");
    const int plan = addDocumentOnDisk(*library, local, "Plan");
    addDocumentOnDisk(*library, local, "Door");
    // Colour and note are set so that the rename has something to lose. The cloud sends only a
    // name, and both have to be the same afterwards.
    auto planFields = CatalogueFileFields::of(*library->store().paths().getFileFromXMLWithKey(plan, local));
    planFields.color = 3;
    planFields.note = "measured";
    ASSERT_TRUE(library->catalogue().updateFileWithKey(plan, local, planFields));
    ASSERT_TRUE(library->writeCatalogue());

    const std::function<void()> noFault = [] {};
    const auto refuseMoves = [&] { refusing.emplace(*library, "move"); };
    const auto blockTheCatalogue = [&] { blocked.emplace(*library); };
    const auto renameWalls = [&](const char* name) { return library->renameFolderFromCloud(walls, name); };
    const auto renamePlan = [&](const char* name) { return library->renameDocumentFromCloud(plan, local, name); };
    struct Case {
        const char* name;
        std::function<void()> fault;
        std::function<bool()> operation;
    };
    // A taken name is refused here, while a rename by the user would go to the next free one, such
    // as "Roof 2". The root is refused without any fault in place. The folder and document cases
    // are tried with the disk and with the catalogue failing, because either part may have to be
    // undone.
    const Case refused[] = {
        { "a folder, the disk refusing", refuseMoves, [&] { return renameWalls("Attic"); } },
        { "a folder, the catalogue unwritable", blockTheCatalogue, [&] { return renameWalls("Attic"); } },
        { "a folder, to a name taken", noFault, [&] { return renameWalls("Roof"); } },
        { "a root", noFault, [&] { return library->renameFolderFromCloud(local, "Other"); } },
        { "a document, the disk refusing", refuseMoves, [&] { return renamePlan("Site.qlf"); } },
        { "a document, the catalogue unwritable", blockTheCatalogue, [&] { return renamePlan("Site.qlf"); } },
        { "a document, to a name taken", noFault, [&] { return renamePlan("Door.qlf"); } },
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        expectRefusedLeavingAllAsItWas(c.fault, c.operation);
    }

    lines.clear();
    EXPECT_TRUE(renameWalls("Attic"));
    // The cloud gives the file name with its ending. The entry's title becomes "Site" and the file
    // "Site.qlf".
    EXPECT_TRUE(renamePlan("Site.qlf"));
    EXPECT_TRUE(folderOnDisk(*library, "Attic"));
    EXPECT_TRUE(fs::exists(userData(*library) / "Documents" / "Local" / "Site.qlf"));
    const auto site = library->store().paths().getFileFromXMLWithKey(plan, local);
    EXPECT_EQ(site->title, "Site");
    EXPECT_EQ(site->titleBGColor, 3);
    EXPECT_EQ(site->note, "measured");
    // The blocked cases above removed Files.xml, so the match can only come from the renames
    // writing the catalogue themselves.
    EXPECT_EQ(storedCatalogue(*library), library->catalogue().xmlData());
    EXPECT_EQ(std::ranges::count(lines, "screen folderRenamed cloud " + std::to_string(walls) + " Walls"), 1);
    EXPECT_TRUE(std::ranges::none_of(lines, [](const std::string& line) {
        return line.find(" user ") != std::string::npos || line.find("NotSaved") != std::string::npos;
    }));
}

TEST_F(DocumentLibraryTest, TheScreensDiskAndCatalogueOperationsAreWrittenWholeOrUndoneWhole)
{
    const int walls = addFolderOnDisk(*library, local, "Walls");
    const int team = addFolderOnDisk(*library, local, "Team");
    const int plan = addDocumentOnDisk(*library, local, "Plan");
    const fs::path teamDocuments = userData(*library) / "Documents" / "Local" / "Team";
    std::ofstream(teamDocuments / "Roof.qlf") << "roof";
    CatalogueFileFields roof;
    roof.title = "Roof";
    roof.file = "Roof.qlf";
    library->catalogue().addFileToFolder(team, roof);
    // The file "kept" from the helper has no entry so far. This one gives its name an entry under
    // "Team", so that the directory holds nothing the catalogue does not name.
    library->catalogue().insertFolderToFolder(team, { .title = "kept" }, 0);
    std::ofstream(userData(*library) / "Thumbnails" / "Local" / "team.png") << "picture";
    auto teamFields = CatalogueFolderFields::of(*library->store().paths().getFolderFromXMLWithKey(team));
    teamFields.thumbnail = "team.png";
    ASSERT_TRUE(library->catalogue().updateFolderWithKey(team, teamFields));
    const fs::path sample = home.path() / "Sample.qlf";
    std::ofstream(sample) << "sample";
    const std::vector<std::uint8_t> png { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    std::vector<std::string> madeFiles;
    // As the screen stores them: without a cloud hash, which the entry keeps, and with the folder's
    // permissions.
    const auto planFields = [&] {
        auto fields = CatalogueFileFields::of(*library->store().paths().getFileFromXMLWithKey(plan, local));
        fields.koofrHash.reset();
        return fields;
    };
    // Serves as the entry as it was before the change, with permissions 0; the case below switches
    // them to 2.
    auto wallsFields = CatalogueFolderFields::of(*library->store().paths().getFolderFromXMLWithKey(walls));
    wallsFields.permissions = 0;
    const auto localFile
        = [&](const char* name) { return fs::exists(userData(*library) / "Documents" / "Local" / name); };

    const auto blockTheCatalogue = [&] { blocked.emplace(*library); };
    struct Case {
        const char* name;
        std::function<void()> fault;
        std::function<bool()> operation;
        std::function<bool()> done;
    };
    // Each case has the operation and a separate check of its result. The operation has to be
    // repeatable, because it runs once with the fault and once without.
    const Case cases[] = {
        { "a sample copied in", blockTheCatalogue,
            [&] {
                // Cleared at each run, so that paths reported by the refused attempt do not count
                // towards the two expected from the successful one.
                madeFiles.clear();
                CatalogueFileFields fields;
                fields.title = "Sample";
                fields.file = "Sample.qlf";
                return library
                    ->enterSampleDocument(local, sample.string(), fields, png,
                        [&](const std::string& path) { madeFiles.push_back(path); })
                    .has_value();
            },
            [&] {
                // Two files are reported, the document and its picture. The last one has to exist,
                // and exactly one document may be announced.
                return localFile("Sample.qlf") && madeFiles.size() == 2 && fs::exists(madeFiles.back())
                    && std::ranges::count_if(
                           lines, [](const std::string& line) { return line.starts_with("screen fileAdded user "); })
                    == 1;
            } },
        { "a document renamed", blockTheCatalogue,
            [&] {
                const auto before = planFields();
                // The file on disk already has its new name when the entry is stored. If that
                // write fails, storing the entry has to give the file its old name back too, or
                // the comparison of the disk would find "Door.qlf".
                const auto name = library->renameDocumentFile(local, "Plan.qlf", "Door");
                auto fields = before;
                fields.file = name;
                fields.title = "Door";
                return name && library->storeCatalogueEntry(plan, local, fields, before);
            },
            [&] { return localFile("Door.qlf") && !localFile("Plan.qlf") && planFields().file == "Door.qlf"; } },
        { "a folder's synchronisation switched off", blockTheCatalogue,
            [&] {
                auto fields = wallsFields;
                fields.permissions = 2;
                return library->storeFolderEntry(walls, fields, wallsFields).has_value();
            },
            [&] { return library->catalogue().getFolderByKey(walls)->intAttribute("permissions") == 2; } },
        { "a folder emptied", [&] { refusing.emplace(*library, "delete"); }, [&] { return library->emptyFolder(team); },
            [&] {
                // The directory itself stays, empty, and the folder's own picture goes as well.
                // The count is announced with the cloud's origin although the operation was called
                // without naming one.
                return fs::is_directory(teamDocuments) && fs::is_empty(teamDocuments)
                    && library->catalogue().getFolderByKey(team)->childCount() == 0
                    && !fs::exists(userData(*library) / "Thumbnails" / "Local" / "team.png")
                    && std::ranges::count(lines, "screen count cloud " + std::to_string(team) + " 0") == 1;
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Kept for the check after the successful run. The helper takes a snapshot of its own and
        // expects no change, while this one has to differ in the end.
        const std::string catalogueBefore = library->catalogue().xmlData();
        expectRefusedLeavingAllAsItWas(c.fault, c.operation);

        lines.clear();
        EXPECT_TRUE(c.operation());
        EXPECT_TRUE(c.done());
        EXPECT_NE(library->catalogue().xmlData(), catalogueBefore);
        EXPECT_EQ(storedCatalogue(*library), library->catalogue().xmlData());
    }
}

TEST_F(DocumentLibraryTest, AnEmptiedFolderLosesItsDocumentsFromDiskAndCatalogueTogether)
{
    // The cloud container exists for this test only.
    struct ContainerScope {
        // The container folder is a setting of the whole process and not of the library. The
        // destructor clears it even when a fatal assertion leaves the test early, so other tests
        // do not inherit it.
        explicit ContainerScope(const fs::path& folder) { kit::setUbiquityContainerFolder(folder.string()); }
        ~ContainerScope() { kit::setUbiquityContainerFolder(std::nullopt); }
    } container(home.path() / "container");
    struct Case {
        const char* name;
        bool iCloud;
        int refusedDelete; // which of the disk's deletes is refused, counted from 1; 0: none
        bool emptied;
    };
    // The first delete concerns the documents and decides the outcome: refused, everything stays.
    // Once the documents are gone, a refused second or third delete no longer stops the folder
    // from being emptied. In the container case no delete is refused.
    const Case cases[] = {
        { "its documents refused", false, 1, false },
        { "its thumbnails refused", false, 2, true },
        { "its picture refused", false, 3, true },
        { "in the cloud container", true, 0, true },
    };
    const auto paths = library->store().paths();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int team = library->catalogue().insertFolderToFolder(
            local, { .title = c.name, .thumbnail = "team.png", .iCloud = c.iCloud }, 0);
        CatalogueFileFields roofFields;
        roofFields.title = "Roof";
        roofFields.file = "Roof.qlf";
        roofFields.thumbnail = "roof.png";
        const int roof = library->catalogue().addFileToFolder(team, roofFields);
        const auto folder = paths.getFolderFromXMLWithKey(team);
        const auto file = paths.getFileFromXMLWithKey(roof, team);
        ASSERT_TRUE(folder && file);
        // The paths come from the library and are not put together by hand, because the case in
        // the cloud container has its files in another place than the local ones.
        const auto document = paths.getFullPathOfFile(*file, *folder);
        const auto thumbnail = paths.getFullThumbnailPathOfFile(*file, *folder);
        const auto picture = paths.getFullFolderThumbnailImagePath(*folder);
        ASSERT_TRUE(document && thumbnail && picture);
        for (const auto& path : { *document, *thumbnail, *picture }) {
            fs::create_directories(fs::path(path).parent_path());
            std::ofstream(path) << "made";
        }
        ASSERT_TRUE(library->writeCatalogue());
        const std::string catalogueBefore = library->catalogue().xmlData();
        // Starts again at 0 for each case, and the injector holds it by reference.
        int deletes = 0;
        library->store().fileManager().setFaultInjector([&](std::string_view step) {
            // The counter advances only for deletes, since the second half is skipped for other
            // steps. With refusedDelete at 2, the first delete passes, the second is refused and
            // the third passes. At 0 the comparison never holds, because the first delete already
            // counts as 1.
            const bool refused = step == "delete" && ++deletes == c.refusedDelete;
            return refused ? std::make_error_code(std::errc::permission_denied) : std::error_code();
        });

        EXPECT_EQ(library->emptyFolder(team), c.emptied);

        library->store().fileManager().setFaultInjector({});
        EXPECT_EQ(fs::exists(*document), !c.emptied);
        // Holds in every case: emptying removes what is in the directory but leaves the directory
        // itself.
        EXPECT_TRUE(fs::is_directory(fs::path(*document).parent_path()));
        EXPECT_EQ(library->catalogue().getFolderByKey(team)->childCount(), c.emptied ? 0u : 1u);
        if (!c.emptied) {
            EXPECT_EQ(library->catalogue().xmlData(), catalogueBefore);
        }
        EXPECT_EQ(storedCatalogue(*library), library->catalogue().xmlData());
    }
}

TEST_F(DocumentLibraryTest, AFoldersComposedPictureIsDroppedFromTheDiskOnly)
{
    const int walls = addFolderOnDisk(*library, local, "Walls");
    const fs::path picture = userData(*library) / "Thumbnails" / "Local" / "walls.png";
    std::ofstream(picture) << "picture";
    auto folder = *library->store().paths().getFolderFromXMLWithKey(walls);
    // Set on the item in hand only, not in the catalogue. The picture to remove is therefore named
    // by the item passed in, and the entry has no reason to change.
    folder.thumbnailPath = "walls.png";
    const std::string catalogueBefore = library->catalogue().xmlData();

    library->dropFolderPicture(folder);

    EXPECT_FALSE(fs::exists(picture));
    EXPECT_TRUE(folderOnDisk(*library, "Walls"));
    EXPECT_EQ(library->catalogue().xmlData(), catalogueBefore);
}

TEST_F(DocumentLibraryTest, TheCloudsEntriesAreWrittenWholeOrChangeNothing)
{
    const int walls = addFolderOnDisk(*library, local, "Walls");
    const int plan = addDocumentOnDisk(*library, local, "Plan");
    ASSERT_TRUE(library->writeCatalogue());
    auto wallsBefore = CatalogueFolderFields::of(*library->store().paths().getFolderFromXMLWithKey(walls));
    wallsBefore.permissions = 0;
    auto wallsShared = wallsBefore;
    wallsShared.permissions = 3;
    CatalogueFileFields arriving;
    arriving.title = "Roof";
    arriving.file = "Roof.qlf";
    auto planHashed = *library->store().paths().getFileFromXMLWithKey(plan, local);
    planHashed.koofrHash = "5d41402abc4b2a76b9719d911017c592";
    auto gone = planHashed;
    // A full copy of the document's item except for the key, so the refusal can only come from the
    // entry being absent.
    gone.xmlKey = plan + 100;
    CatalogueFileFields unsafe = arriving;
    // The name would lead out of the folder's directory into the one above, and has to be refused
    // before an entry is made.
    unsafe.file = "../Roof.qlf";

    const std::function<void()> noFault = [] {};
    const auto blockTheCatalogue = [&] { blocked.emplace(*library); };
    const auto enterAttic = [&] { return library->enterFolderFromCloud(local, "Attic", 1).has_value(); };
    const auto shareWalls
        = [&] { return library->storeFolderEntry(walls, wallsShared, wallsBefore, ChangeOrigin::cloud).has_value(); };
    struct Case {
        const char* name;
        std::function<void()> fault;
        std::function<bool()> operation;
    };
    // For the new folder, the disk and the catalogue are each made to fail, since its entry and
    // directories have to come together. The cases without a fault are refused for their input: a
    // slash in a root's name, a path leading upwards, and a key with no entry.
    const Case refused[] = {
        { "a root, the catalogue unwritable", blockTheCatalogue, [&] { return library->addRootFromCloud("Koofr"); } },
        { "a root of a name refused", noFault, [&] { return library->addRootFromCloud("Koo/fr"); } },
        { "a folder, the disk refusing", [&] { refusing.emplace(*library, "create"); }, enterAttic },
        { "a folder, the catalogue unwritable", blockTheCatalogue, enterAttic },
        { "a folder's permissions, the catalogue unwritable", blockTheCatalogue, shareWalls },
        { "a document coming down, of a name refused", noFault,
            [&] { return library->enterDocumentFromCloud(local, unsafe).has_value(); } },
        { "a document gone", noFault, [&] { return library->storeDocumentFromCloud(gone, local); } },
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        expectRefusedLeavingAllAsItWas(c.fault, c.operation);
    }

    lines.clear();
    EXPECT_TRUE(library->addRootFromCloud("Koofr"));
    EXPECT_TRUE(enterAttic());
    EXPECT_TRUE(shareWalls());
    EXPECT_TRUE(fs::is_directory(userData(*library) / "Documents" / "Local" / "Attic"));
    EXPECT_TRUE(fs::is_directory(userData(*library) / "Thumbnails" / "Local" / "Attic"));
    EXPECT_TRUE(library->catalogue().getRootByTitle("Koofr"));
    EXPECT_EQ(library->catalogue().getFolderByKey(walls)->intAttribute("permissions"), 3);
    // Compared after three changes. A root, a folder and a folder's permissions are each written,
    // in contrast to the documents below.
    EXPECT_EQ(storedCatalogue(*library), library->catalogue().xmlData());

    // A document's download and upload change the catalogue; the synchroniser writes it in batches.
    const std::string writtenBefore = storedCatalogue(*library);
    const auto roof = library->enterDocumentFromCloud(local, arriving);
    ASSERT_TRUE(roof);
    // A document entered from the cloud comes first among the folder's children, before the
    // folders and documents already there.
    EXPECT_EQ(library->catalogue().getFolderByKey(local)->child(0).intAttribute("key"), *roof);
    const auto dateBefore = library->catalogue().getFileByKey(plan, local)->attribute("modified");
    // A date the entry must not take over. Storing the document brings in the new hash, and the
    // entry's own modified date stays.
    planHashed.modifiedDate = "2001-01-01 00:00";
    EXPECT_TRUE(library->storeDocumentFromCloud(planHashed, local));
    const auto* stored = library->catalogue().getFileByKey(plan, local);
    EXPECT_EQ(stored->attribute("koofrHash"), planHashed.koofrHash);
    EXPECT_EQ(stored->attribute("modified"), dateBefore);
    // Neither of the two document changes has touched the stored file, although the live catalogue
    // holds both.
    EXPECT_EQ(storedCatalogue(*library), writtenBefore);
    EXPECT_TRUE(std::ranges::none_of(lines, [](const std::string& line) {
        return line.find(" user ") != std::string::npos || line.find("NotSaved") != std::string::npos;
    }));
    EXPECT_EQ(
        std::ranges::count(lines, "screen fileAdded cloud " + std::to_string(*roof) + " " + std::to_string(local)), 1);
}

// A listener that cannot store what a move or a delete would make it store (the cloud, while the
// settings its records go to refuse writes) refuses it.
class MoveRefusingListener final : public LibraryListener {
public:
    // The feed asks this before a move, rename or delete touches the disk, and a listener that
    // answers with an error stops the operation. The plans are ignored, so this listener refuses
    // whatever it is asked.
    kit::Expected<void> moveWillChangeTheDisk(
        ChangeOrigin, std::span<const PlannedMove>, std::span<const PlannedFolderMove>) override
    {
        return kit::Unexpected(kit::Error { "test", 1, "the change's records cannot be stored" });
    }
};

TEST_F(DocumentLibraryTest, AMoveOrDeleteAListenerCannotStoreIsRefusedBeforeTheDiskChangesAndToldAsItsFailure)
{
    const int walls = addFolderOnDisk(*library, local, "Walls");
    const int team = addFolderOnDisk(*library, local, "Team");
    const int plan = addDocumentOnDisk(*library, local, "Plan");
    MoveRefusingListener cloud;
    // Declared after the listener, so it ends first and the feed never holds a listener that is
    // already gone.
    const auto refusing = library->feed().subscribe(cloud);
    const auto folderItem = [&](int key) { return *library->store().paths().getFolderFromXMLWithKey(key); };
    struct Case {
        const char* name;
        std::function<bool()> move;
        std::string failedOn;
    };
    // None of the cases sets a fault, so only the listener stands in the way. A refused rename is
    // told under the present title "Team", not under the wanted "Crew".
    const Case cases[] = {
        { "a document",
            [&] {
                auto item = *library->store().paths().getFileFromXMLWithKey(plan, local);
                return library->moveFile(item, folderItem(local), folderItem(walls));
            },
            "Plan" },
        { "a folder", [&] { return library->moveSubFolder(folderItem(team), folderItem(walls)).has_value(); }, "Team" },
        { "a folder's rename",
            [&] {
                return library->renameFolder(team, "Crew", CatalogueFolderFields::of(folderItem(team))).has_value();
            },
            "Team" },
        { "a document's delete", [&] { return library->deleteFileWithKey(plan, local); }, "Plan" },
        { "a folder's delete", [&] { return library->deleteFolderWithKey(team); }, "Team" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        expectRefusedLeavingAllAsItWas([] {}, c.move);
        // Exactly one line per case shows that the refusal is told as a failure on the item and
        // that nothing was announced as changed before.
        EXPECT_EQ(lines, std::vector<std::string> { "screen operationFailed user " + c.failedOn });
    }
}

// Records each ask before a move changes the disk, with the documents and folders it names, and
// refuses it while `refuses` holds.
class MoveAsksRecorder final : public LibraryListener {
public:
    // One question with all it names. The defaulted comparison lets a test compare whole lists of
    // questions, so an extra one fails it as much as a wrong name does.
    struct Ask {
        std::vector<PlannedMove> documents;
        std::vector<PlannedFolderMove> folders;
        friend bool operator==(const Ask&, const Ask&) = default;
    };

    kit::Expected<void> moveWillChangeTheDisk(
        ChangeOrigin, std::span<const PlannedMove> documents, std::span<const PlannedFolderMove> folders) override
    {
        // Copies the elements, because a span only refers to the caller's storage, which need not
        // outlive the call. The question is recorded before the answer is decided, so refused ones
        // are listed too.
        asks.push_back({ { documents.begin(), documents.end() }, { folders.begin(), folders.end() } });
        if (refuses)
            return kit::Unexpected(kit::Error { "test", 1, "the move's records cannot be stored" });
        return {};
    }

    bool refuses = false;
    std::vector<Ask> asks;
};

TEST_F(DocumentLibraryTest, ACutOfASelectionIsAskedOnceWithEachItemItMovesBeforeAnyOfItMoves)
{
    const int walls = addFolderOnDisk(*library, local, "Walls");
    const int team = addFolderOnDisk(*library, local, "Team");
    const int plan = addDocumentOnDisk(*library, local, "Plan");
    const int roof = addDocumentOnDisk(*library, local, "Roof");
    // "Walls" holds a "Team" of its own.
    library->catalogue().insertFolderToFolder(walls, { .title = "Team" }, 0);
    // The inner "Team" is there on disk as well as in the catalogue, so the name is taken in both
    // when the cut folder arrives.
    fs::create_directories(userData(*library) / "Documents/Local/Walls/Team");
    // Fills the clipboard anew each time, as the test pastes twice: once refused and once carried
    // out.
    const auto cutAll = [&] {
        library->clipboard() = { StoreOperations::fileRecord(plan, local), StoreOperations::folderRecord(team, local),
            StoreOperations::fileRecord(roof, local) };
        library->setClipboardState(kClipboardCut);
        library->pasteFromClipboardToFolder(walls);
    };
    // Pasted from the last record, as they are asked for; the folder as the move its copy and removal
    // amount to, under the name its copy takes.
    const MoveAsksRecorder::Ask all { { { roof, local, walls, "Roof.qlf" }, { plan, local, walls, "Plan.qlf" } },
        { { team, walls, "Team 2" } } };

    MoveAsksRecorder cloud;
    const auto subscribed = library->feed().subscribe(cloud);
    cloud.refuses = true;
    lines.clear();
    const std::string catalogueBefore = library->catalogue().xmlData();
    const auto diskBefore = filesOnDisk(*library);
    cutAll();
    EXPECT_EQ(cloud.asks, std::vector<MoveAsksRecorder::Ask> { all });
    EXPECT_EQ(library->catalogue().xmlData(), catalogueBefore);
    EXPECT_EQ(filesOnDisk(*library), diskBefore);
    // The failure is told once for the whole paste, under "Roof", the last record and therefore
    // the first to be moved.
    EXPECT_EQ(lines, std::vector<std::string> { "screen operationFailed user Roof" });

    cloud.refuses = false;
    cloud.asks.clear();
    cutAll();
    EXPECT_EQ(cloud.asks, std::vector<MoveAsksRecorder::Ask> { all });
    // The four are the inner "Team" from before, "Team 2" and the two documents.
    EXPECT_EQ(library->catalogue().getFolderByKey(walls)->childCount(), 4u);
    EXPECT_EQ(library->catalogue().getFolderByKey(local)->childCount(), 1u); // "Walls"
    const auto disk = filesOnDisk(*library);
    for (const char* moved : { "Documents/Local/Walls/Plan.qlf", "Documents/Local/Walls/Roof.qlf" })
        EXPECT_TRUE(std::ranges::count(disk, moved)) << moved;
    EXPECT_TRUE(fs::is_directory(userData(*library) / "Documents/Local/Walls/Team 2"));
}

TEST_F(DocumentLibraryTest, AMovedSelectionIsAskedOnceWithEachItemUnderItsNewNameBeforeAnyOfItMoves)
{
    const int walls = addFolderOnDisk(*library, local, "Walls");
    const int team = addFolderOnDisk(*library, local, "Team");
    const int plan = addDocumentOnDisk(*library, local, "Plan");
    const int roof = addDocumentOnDisk(*library, local, "Roof");
    // Takes the name on disk only, with no entry for it. That is enough for the moved document to
    // become "Plan 2.qlf", and the question asked beforehand already has to say so.
    std::ofstream(userData(*library) / "Documents/Local/Walls/Plan.qlf") << "taken";
    const kit::Value::Array selection { StoreOperations::fileRecord(plan, local),
        StoreOperations::folderRecord(team, local), StoreOperations::fileRecord(roof, local) };
    bool movesRan = false;
    // Each item by its own move, last first, as a drop of tiles moves them.
    const auto moveAll = [&] {
        // The library first works out the plan and asks the listeners, and runs the given moves
        // only if none of them refuses. The moves have to follow the selection from its last item,
        // so that the names they take are the ones announced.
        return library->moveSelectionAsOneUserOperation(selection, walls, [&] {
            movesRan = true;
            // Items are fetched inside the moves and not when the lambda is built, so they
            // describe the catalogue at the moment of moving.
            const auto paths = library->store().paths();
            const auto into = *paths.getFolderFromXMLWithKey(walls);
            auto roofItem = *paths.getFileFromXMLWithKey(roof, local);
            EXPECT_TRUE(library->moveFile(roofItem, *paths.getFolderFromXMLWithKey(local), into));
            EXPECT_TRUE(library->moveSubFolder(*paths.getFolderFromXMLWithKey(team), into));
            auto planItem = *paths.getFileFromXMLWithKey(plan, local);
            EXPECT_TRUE(library->moveFile(planItem, *paths.getFolderFromXMLWithKey(local), into));
        });
    };
    // One ask names the documents and the folder, each under the name its move gives it.
    const MoveAsksRecorder::Ask asked { { { roof, local, walls, "Roof.qlf" }, { plan, local, walls, "Plan 2.qlf" } },
        { { team, walls, "Team" } } };

    MoveAsksRecorder cloud;
    const auto subscribed = library->feed().subscribe(cloud);
    cloud.refuses = true;
    lines.clear();
    expectRefusedLeavingAllAsItWas([] {}, moveAll);
    // The refusal has to come before the first move, not in the middle: the function with the
    // moves is never entered.
    EXPECT_FALSE(movesRan);
    EXPECT_EQ(cloud.asks, std::vector<MoveAsksRecorder::Ask> { asked });
    EXPECT_EQ(lines, std::vector<std::string> { "screen operationFailed user Roof" });

    cloud.refuses = false;
    cloud.asks.clear();
    EXPECT_TRUE(moveAll());
    // The moves as planned, the folder's among them, ask no more.
    EXPECT_EQ(cloud.asks, std::vector<MoveAsksRecorder::Ask> { asked });
    // "Roof", "Team" and the renamed "Plan". The file that held the name has no entry and is not
    // counted.
    EXPECT_EQ(library->catalogue().getFolderByKey(walls)->childCount(), 3u);
    const auto disk = filesOnDisk(*library);
    for (const char* moved :
        { "Documents/Local/Walls/Plan 2.qlf", "Documents/Local/Walls/Roof.qlf", "Documents/Local/Walls/Team/kept" })
        EXPECT_TRUE(std::ranges::count(disk, moved)) << moved;
    EXPECT_EQ(storedCatalogue(*library), library->catalogue().xmlData());
}

// Two documents of one name, from two folders, moved into a third by one operation: the second
// one's move finds the name the first one's took there.
TEST_F(DocumentLibraryTest, DocumentsOfOneNameMovedTogetherAreAskedUnderTheNamesTheirMovesGive)
{
    struct Case {
        std::string name;
        bool cut; // else moved item by item, last first, as a drop of tiles moves them
    };
    const Case cases[] = { { "cut", true }, { "dropped", false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's name is part of each folder title, so the second run does not meet the
        // folders and documents of the first.
        const int sub = addFolderOnDisk(*library, local, c.name + " Sub");
        const int a = addFolderOnDisk(*library, local, c.name + " A");
        const int b = addFolderOnDisk(*library, local, c.name + " B");
        const auto planIn = [&](int folderKey) {
            const auto folder = library->catalogue().getFolderPath(folderKey);
            // The content is the path of the folder the document comes from. Since both files are
            // called "Plan.qlf", this is the only way to tell afterwards which one landed under
            // which name.
            std::ofstream(userData(*library) / "Documents" / *folder / "Plan.qlf") << *folder;
            CatalogueFileFields fields;
            fields.title = "Plan";
            fields.file = "Plan.qlf";
            return library->catalogue().addFileToFolder(folderKey, fields);
        };
        const int planA = planIn(a);
        const int planB = planIn(b);
        const kit::Value::Array selection { StoreOperations::fileRecord(planA, a),
            StoreOperations::fileRecord(planB, b) };
        MoveAsksRecorder cloud;
        const auto subscribed = library->feed().subscribe(cloud);
        if (c.cut) {
            library->clipboard() = selection;
            library->setClipboardState(kClipboardCut);
            library->pasteFromClipboardToFolder(sub);
        } else {
            // The list of pairs runs B before A, the reverse of the selection, which is the order
            // in which the names were planned. In the other order, A would take "Plan.qlf" and the
            // moves would no longer match what the listener was asked.
            EXPECT_TRUE(library->moveSelectionAsOneUserOperation(selection, sub, [&] {
                const auto paths = library->store().paths();
                for (const auto& [folder, plan] : { std::pair { b, planB }, std::pair { a, planA } }) {
                    auto item = *paths.getFileFromXMLWithKey(plan, folder);
                    EXPECT_TRUE(library->moveFile(
                        item, *paths.getFolderFromXMLWithKey(folder), *paths.getFolderFromXMLWithKey(sub)));
                }
            }));
        }
        // Walked from the last, B's document takes the name first; the moves, as planned, ask no more.
        const std::vector<PlannedMove> planned { { planB, b, sub, "Plan.qlf" }, { planA, a, sub, "Plan 2.qlf" } };
        // One question with both documents and no folders. A plan that looked only at the
        // directory as it was before the moves would name "Plan.qlf" twice.
        EXPECT_EQ(cloud.asks, (std::vector<MoveAsksRecorder::Ask> { { planned, {} } }));
        const fs::path landed = userData(*library) / "Documents/Local" / (c.name + " Sub");
        EXPECT_EQ(contentOf(landed / "Plan.qlf"), "Local/" + c.name + " B");
        EXPECT_EQ(contentOf(landed / "Plan 2.qlf"), "Local/" + c.name + " A");
    }
}

TEST_F(DocumentLibraryTest, TheScreensDirectoriesPicturesAndCopiesAreMadeWholeOrLeaveNothing)
{
    const int plan = addDocumentOnDisk(*library, local, "Plan");
    // Entered in the catalogue only, so that making its directories is left to the operation under
    // test.
    const int walls = library->catalogue().insertFolderToFolder(local, { .title = "Walls" }, 0);
    const fs::path thumbnails = userData(*library) / "Thumbnails" / "Local";
    fs::create_directories(thumbnails);
    std::ofstream(thumbnails / "plan.png") << "older";
    // The same picture at double resolution. Once the plain one is replaced this file is outdated,
    // so storing the new picture has to remove it, but only if the new one was really written.
    std::ofstream(thumbnails / "plan_2x.png") << "older, retina";
    const std::vector<std::uint8_t> png { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };

    struct Case {
        const char* name;
        const char* refusedStep;
        std::function<bool()> operation;
        std::function<bool()> done;
    };
    const Case cases[] = {
        { "a folder's directories", "create", [&] { return library->makeFolderDirectories(walls); },
            [&] {
                return fs::is_directory(userData(*library) / "Documents" / "Local" / "Walls")
                    && fs::is_directory(thumbnails / "Walls");
            } },
        { "an opened document's picture", "write",
            [&] { return library->storeDocumentThumbnail(local, "plan.png", png, false) == "plan.png"; },
            [&] {
                return contentOf(thumbnails / "plan.png") == std::string(png.begin(), png.end())
                    && !fs::exists(thumbnails / "plan_2x.png");
            } },
    };
    const std::string catalogueBefore = library->catalogue().xmlData();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto diskBefore = filesOnDisk(*library);
        // The refused steps are "create" and "write" here, so the disk fails while making
        // something new, not while moving or deleting.
        refusing.emplace(*library, c.refusedStep);
        EXPECT_FALSE(c.operation());
        refusing.reset();
        EXPECT_EQ(filesOnDisk(*library), diskBefore);
        // The list of paths says nothing about content, so the older double-resolution picture is
        // read as well to show that the failed attempt left it alone.
        EXPECT_EQ(contentOf(thumbnails / "plan_2x.png"), "older, retina");

        EXPECT_TRUE(c.operation());
        EXPECT_TRUE(c.done());
        // Directories and pictures are matters of the disk alone; the catalogue's text stays the
        // same even when the operation succeeds.
        EXPECT_EQ(library->catalogue().xmlData(), catalogueBefore);
    }
    const auto named = library->storeDocumentThumbnail(local, "", png, false);
    ASSERT_TRUE(named);
    EXPECT_TRUE(fs::exists(thumbnails / *named));

    // A copy handed to another application, out of the store.
    const auto planItem = *library->store().paths().getFileFromXMLWithKey(plan, local);
    const auto localFolder = *library->store().paths().getFolderFromXMLWithKey(local);
    auto gone = planItem;
    // Points to a file that does not exist, so the copy fails at its source.
    gone.filePath = "Gone.qlf";
    const fs::path copy = home.path() / "Plan.Quillon";
    std::ofstream(copy) << "stale";
    EXPECT_FALSE(library->copyDocumentOut(gone, localFolder, copy.string()));
    // The older file at the target is gone even though the copying failed. Whoever is handed that
    // path cannot mistake the stale content for the document.
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_TRUE(library->copyDocumentOut(planItem, localFolder, copy.string()));
    EXPECT_EQ(contentOf(copy), "Plan");
    // Removes the copy outside the store. It needs no library object, and the last check shows
    // that the document it was made from is still there.
    DocumentLibrary::dropCopy(copy.string());
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_EQ(contentOf(userData(*library) / "Documents" / "Local" / "Plan.qlf"), "Plan");
}

TEST_F(DocumentLibraryTest, AFileFromOutsideMovesIntoItsPlaceWholeOrStaysWhereItWas)
{
    addDocumentOnDisk(*library, local, "Plan");
    const auto localFolder = *library->store().paths().getFolderFromXMLWithKey(local);
    const fs::path outside = home.path() / "Received.qlf";
    const fs::path place = userData(*library) / "Documents" / "Local" / "Received.qlf";
    // An item made up in the test without a catalogue entry. Moving a file in or out works with
    // the item's file name and the folder, and needs no entry.
    FileItem received;
    received.title = "Received";
    received.filePath = "Received.qlf";
    auto taken = received;
    taken.filePath = "Plan.qlf";
    auto unsafe = received;
    unsafe.filePath = "../Received.qlf";
    std::ofstream(outside) << "received";

    // The first name is held by the document "Plan", the second leads out of the folder's
    // directory. In both cases the file has to stay outside, so that it is not lost.
    for (const auto& refused : { taken, unsafe }) {
        SCOPED_TRACE(refused.filePath);
        const auto diskBefore = filesOnDisk(*library);
        EXPECT_FALSE(library->moveFileIn(outside.string(), refused, localFolder));
        EXPECT_TRUE(fs::exists(outside));
        EXPECT_EQ(filesOnDisk(*library), diskBefore);
    }

    const auto moved = library->moveFileIn(outside.string(), received, localFolder);
    ASSERT_TRUE(moved);
    EXPECT_EQ(fs::path(*moved), place);
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_TRUE(fs::exists(place));

    // Back out when its entry could not be made; a taken place outside keeps both files.
    std::ofstream(outside) << "another";
    EXPECT_FALSE(library->moveFileOut(received, localFolder, outside.string()));
    EXPECT_TRUE(fs::exists(place));
    fs::remove(outside);
    EXPECT_TRUE(library->moveFileOut(received, localFolder, outside.string()));
    EXPECT_FALSE(fs::exists(place));
    std::ifstream file(outside);
    // Reads "received" and not "another", so the file that came back is the one first moved in.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "received");
}
