/*
 * Exercises the folder catalogue held by FMXml on a small XML tree that the fixture loads afresh
 * for each test. Edits go through FMXml, which reports them to a RecordingDelegate; the tests
 * compare the recorded strings in order, so both the wording and the sequence of reports are
 * pinned. Refused edits must leave the XML as it was, log a line and report nothing. Snapshots are
 * separate copies, so the live tree can be changed while a test checks what the copy still shows.
 * The last test holds edits to the thread that owns the catalogue.
 */
#include "app/library/FMXml.h"
#include "tests/app/library/StoreTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Local(1)/Kitchen(3, read-only)/Walls(4, not synchronised)/Report.Pages(5); Local/Plan.qlf;
// Shared(2)/Team(7).
const char* const kTree = "<XML version=\"2.00\">"
                          "<Folder key=\"1\" title=\"Local\" isRoot=\"YES\">"
                          "<Folder key=\"3\" title=\"Kitchen\" permissions=\"1\">"
                          "<File key=\"1\" title=\"A\" file=\"A.qlf\"></File>"
                          "<Folder key=\"4\" title=\"Walls\" permissions=\"2\">"
                          "<Folder key=\"5\" title=\"Report.Pages\"><File key=\"1\" file=\"x\"></File></Folder>"
                          "<File key=\"1\" title=\"N\" file=\"N.qlf\"></File>"
                          "<File key=\"4\" title=\"S\" file=\"S.qlf\"></File>"
                          "<File key=\"2\" title=\"E\" file=\"E.qlf\"></File>"
                          "</Folder></Folder>"
                          "<File key=\"1\" title=\"Plan\" file=\"Plan.qlf\" koofrHash=\"h1\"></File>"
                          "</Folder>"
                          "<Folder key=\"2\" title=\"Shared\" isRoot=\"YES\"><Folder key=\"7\" title=\"Team\" "
                          "permissions=\"2\"></Folder></Folder>"
                          "</XML>";

// Members are built from top to bottom, so the temporary home exists before
// DocumentFolders::inHome() runs, and the folders and delegate exist before the catalogue is made
// from them. Keep that order. The delegate is held here as well as handed over, so a test can read
// or clear its calls.
class CatalogueOperations : public ::testing::Test {
protected:
    test::TempHome home;
    DocumentFolders folders = DocumentFolders::inHome();
    std::shared_ptr<test::RecordingDelegate> delegate = std::make_shared<test::RecordingDelegate>();
    std::unique_ptr<FMXml> catalogue = test::catalogueFrom(kTree, folders, delegate);
};

} // namespace

TEST_F(CatalogueOperations, GivesGlobalFolderKeysAndPerFolderFileKeys)
{
    // A new key is the largest one in use plus one. Folder keys are counted over the whole tree,
    // where 7 is the largest, giving 8. File keys are counted within one folder, so Walls with 1,
    // 4 and 2 gives 5 and the gap at 3 stays open.
    EXPECT_EQ(CatalogueTree::getNewFolderKey(1, catalogue->xmlDocument()), 8);
    EXPECT_EQ(catalogue->getFileKeyForFolder(4), 5);
    EXPECT_EQ(catalogue->getFileKeyForFolder(7), 1);
    // An absent folder is answered like an empty one: no keys are in use, so the first is 1.
    EXPECT_EQ(catalogue->getFileKeyForFolder(99), 1);
    EXPECT_EQ(catalogue->insertFolderToFolder(2, { .title = "New" }, 0), 8);
    EXPECT_EQ(catalogue->addFileToFolder(4, { .title = "T", .file = "T.qlf" }), 5);
    // A removed largest key is given out again.
    ASSERT_TRUE(catalogue->removeFolderWithKey(8));
    EXPECT_EQ(catalogue->insertFolderToFolder(1, { .title = "Again" }, 0), 8);
}

TEST_F(CatalogueOperations, LooksUpPathsRootsPermissionsAndCounts)
{
    EXPECT_EQ(catalogue->getFolderPath(4), "Local/Kitchen/Walls");
    // Key 0 is the catalogue root and has an empty path. Callers must tell that apart from
    // nullopt, the answer for a key that is nowhere in the tree.
    EXPECT_EQ(catalogue->getFolderPath(0), "");
    EXPECT_EQ(catalogue->getFolderPath(42), std::nullopt);
    EXPECT_EQ(catalogue->getFullPath("Documents", 4, "N.qlf"), "Documents/Local/Kitchen/Walls/N.qlf");
    EXPECT_EQ(catalogue->getParentKey(4), 3);
    EXPECT_EQ(catalogue->getParentKey(1), 0);
    // Ancestry is strict: 5 lies below 1 by way of 4 and 3, but a folder is not its own parent. In
    // the same way a root folder has no root above it, so asking for the root of Local gives a
    // null pointer.
    EXPECT_TRUE(catalogue->itemWithKeyHasParentWithKey(5, 1));
    EXPECT_FALSE(catalogue->itemWithKeyHasParentWithKey(5, 5));
    EXPECT_EQ(catalogue->getRootForFolderWithKey(5)->attribute("title"), "Local");
    EXPECT_EQ(catalogue->getRootForFolderWithKey(1), nullptr);
    EXPECT_EQ(catalogue->getLocalRootKey(), 1);
    EXPECT_EQ(catalogue->getRootNodes().size(), 2u);
    EXPECT_EQ(catalogue->getRootByTitle("Shared")->intAttribute("key"), 2);

    // Permissions gather down the path as bits: Walls has 2 of its own and gets 1 from Kitchen,
    // which makes 3. Team has only its own 2, because Shared sets none, and an unknown folder
    // gives 0.
    EXPECT_EQ(catalogue->getPermissionsForFolderWithKey(4), 3);
    EXPECT_EQ(catalogue->getPermissionsForFolderWithKey(7), 2);
    EXPECT_EQ(catalogue->getPermissionsForFolderWithKey(42), 0);

    const auto* walls = catalogue->getFolderByKey(4);
    // The plain count takes the direct children of Walls, the folder Report.Pages and three files.
    // The recursive count from Local is A, N, S, E, Plan and one for Report.Pages with its single
    // file; Kitchen and Walls add nothing themselves.
    EXPECT_EQ(CatalogueTree::getFileCountInFolder(*walls, false), 4);
    EXPECT_EQ(CatalogueTree::getFileCountInFolder(*catalogue->getFolderByKey(1), true), 6);

    const auto withoutLocal = test::catalogueFrom("<XML><Folder key=\"1\" title=\"Default\"></Folder></XML>", folders);
    // Without a root titled Local the document element itself stands in, so callers get a usable
    // element rather than null. The addresses are compared because it must be that very element,
    // not a copy.
    EXPECT_EQ(withoutLocal->getLocalRoot(), &withoutLocal->xmlDocument());
}

// Path lookup treats the composed and decomposed spellings of a letter as equal in both
// directions, and it ignores a leading or doubled slash. Letter case still counts, so "caf" does
// not find "Caf", and a path that goes on below a file matches nothing.
TEST_F(CatalogueOperations, FindsItemsByPathInComposedAndDecomposedForms)
{
    const std::string composedE = "\xc3\xa9"; // é as one code point
    const std::string decomposedE = "e\xcc\x81"; // e + combining acute
    ASSERT_TRUE(catalogue->insertFolderToFolder(1, { .title = "Caf" + composedE }, 0));
    ASSERT_TRUE(catalogue->addFileToFolder(4, { .title = "R", .file = "R" + decomposedE + "sum" + ".qlf" }));
    struct Case {
        std::string path;
        const char* expected; // the element's title or file, none for no match
    };
    const Case cases[] = {
        { "Local/Caf" + composedE, "Caf\xc3\xa9" },
        { "Local/Caf" + decomposedE, "Caf\xc3\xa9" },
        { "/Local//Kitchen/Walls/R" + composedE + "sum.qlf", "Re\xcc\x81sum.qlf" },
        { "Local/Kitchen/Walls/R" + decomposedE + "sum.qlf", "Re\xcc\x81sum.qlf" },
        { "Local/caf" + composedE, nullptr },
        { "Local/Kitchen/A.qlf/deeper", nullptr },
        { "Local/Nothing", nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto* element = catalogue->getItemAtPath(c.path);
        if (!c.expected) {
            EXPECT_EQ(element, nullptr);
            continue;
        }
        ASSERT_NE(element, nullptr);
        // Folders are found by title and files by their disk name, hence the choice of attribute.
        // The stored spelling comes back unchanged, whichever form the path used.
        EXPECT_EQ(element->attribute(element->isFolder() ? "title" : "file"), c.expected);
    }
    // A path without any components names the catalogue root.
    EXPECT_EQ(catalogue->getItemAtPath("/"), &catalogue->xmlDocument());
}

TEST_F(CatalogueOperations, MovesAFolderAfterTheNthFolderOfItsDestination)
{
    // Destination Local(1) holds Kitchen, then Plan.qlf; the new parent of Team gets it after Kitchen.
    ASSERT_TRUE(catalogue->insertFolderToFolder(1, { .title = "Bath" }, 2)); // Kitchen, Plan, Bath
    // Inserting Bath has already been reported, so the record is emptied to leave only the calls
    // of the move.
    delegate->calls.clear();
    ASSERT_TRUE(catalogue->moveFolder(7, 1, 1, "Team 2"));
    const auto* local = catalogue->getFolderByKey(1);
    ASSERT_EQ(local->childCount(), 4u);
    // The position counts folders, not children: 1 means after the first folder, so Kitchen, Plan,
    // Bath becomes Kitchen, Team 2, Plan, Bath.
    EXPECT_EQ(local->child(1).attribute("title"), "Team 2");
    // The child counts come first, 0 for the moved folder and 4 for its destination. The move
    // itself follows with the key, the former parent 2 and the former title, which a listener
    // could no longer read from the tree.
    EXPECT_EQ(delegate->calls, (std::vector<std::string> { "count 7 0", "count 1 4", "folder moved 7 2 Team" }));

    // Position 0 puts the folder in front of everything. A position beyond the last folder, here
    // 9, is no error and puts it at the end. Both moves stay within the same parent.
    ASSERT_TRUE(catalogue->moveFolder(7, 1, 0, "Team 2"));
    EXPECT_EQ(local->child(0).intAttribute("key"), 7);
    ASSERT_TRUE(catalogue->moveFolder(7, 1, 9, "Team 2"));
    EXPECT_EQ(local->child(3).intAttribute("key"), 7);
}

// Folder 5 lies below 3 through 4, so either move would hang Kitchen beneath itself and cut the
// whole branch off from the root. The refusal must come before anything is detached, which the
// unchanged XML shows.
TEST_F(CatalogueOperations, NeverMovesAFolderIntoItselfOrItsDescendant)
{
    const auto before = catalogue->xmlData();
    test::LogCapture log;
    EXPECT_FALSE(catalogue->moveFolder(3, 3, 0, "Kitchen"));
    EXPECT_FALSE(catalogue->moveFolder(3, 5, 0, "Kitchen"));
    EXPECT_EQ(catalogue->xmlData(), before);
    EXPECT_TRUE(delegate->calls.empty());
    EXPECT_TRUE(log.contains("into itself"));
}

TEST_F(CatalogueOperations, OperationsOnAbsentItemsChangeNothingAndLog)
{
    struct Case {
        const char* name;
        // True means that the operation claims to have worked. Methods that return a new key give
        // 0 on failure, so their cases compare with 0 to fit the same form.
        std::function<bool(FMXml&)> operation;
    };
    const Case cases[] = {
        { "add to absent folder", [](FMXml& c) { return c.addFileToFolder(42, { .file = "a.qlf" }) != 0; } },
        { "insert into absent folder", [](FMXml& c) { return c.insertFileToFolder(42, { .file = "a.qlf" }, 0) != 0; } },
        { "folder into absent parent", [](FMXml& c) { return c.insertFolderToFolder(42, { .title = "x" }, 0) != 0; } },
        { "update absent document", [](FMXml& c) { return c.updateFileWithKey(9, 1, { .title = "x" }); } },
        { "remove absent document", [](FMXml& c) { return c.removeFileWithKey(9, 1); } },
        { "update absent folder", [](FMXml& c) { return c.updateFolderWithKey(42, { .title = "x" }); } },
        { "remove absent folder", [](FMXml& c) { return c.removeFolderWithKey(42); } },
        { "remove the catalogue root", [](FMXml& c) { return c.removeFolderWithKey(0); } },
        { "move absent folder", [](FMXml& c) { return c.moveFolder(42, 1, 0, "x"); } },
        { "reorder past the end", [](FMXml& c) { return c.moveFileFromIndex(5, 0, 1); } },
        { "reorder negative", [](FMXml& c) { return c.moveFileFromIndex(-1, 0, 1); } },
    };
    const auto before = catalogue->xmlData();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A capture of its own for each case, so a line logged by an earlier case cannot satisfy
        // the check. The catalogue can be shared because no case may change it.
        test::LogCapture log;
        EXPECT_FALSE(c.operation(*catalogue));
        EXPECT_EQ(catalogue->xmlData(), before);
        EXPECT_FALSE(log.lines().empty());
    }
    EXPECT_TRUE(delegate->calls.empty());
}

// The child count of the folder is reported before the item that was added or removed. A changed
// disk name is reported as a rename with the old name, then as an update; an update of the title
// alone gives only the latter. A folder's rename carries its old title.
TEST_F(CatalogueOperations, ReportsChangesInOrder)
{
    ASSERT_EQ(catalogue->addFileToFolder(3, { .title = "B", .file = "B.qlf" }), 2);
    ASSERT_TRUE(catalogue->updateFileWithKey(2, 3, { .title = "B2", .file = "B2.qlf" }));
    ASSERT_TRUE(catalogue->updateFileWithKey(2, 3, { .title = "B3" }));
    // The report of a removal has to carry the disk name and the hash, since the entry is gone
    // from the tree when the listener hears of it.
    ASSERT_TRUE(catalogue->removeFileWithKey(1, 1));
    ASSERT_EQ(catalogue->insertFolderToFolder(3, { .title = "Sub" }, 0), 8);
    ASSERT_TRUE(catalogue->updateFolderWithKey(8, { .title = "Sub2", .permissions = 1 }));
    ASSERT_TRUE(catalogue->removeFolderWithKey(4));
    EXPECT_EQ(delegate->calls,
        (std::vector<std::string> { "count 3 3", "file added 2 3", "file renamed 2 3 B.qlf", "file updated 2 3",
            "file updated 2 3", "count 1 1", "file removed Plan.qlf 1 h1 1", "count 3 4", "folder added 8",
            "folder renamed 8 Sub", "count 3 3", "folder removed Walls 4 3" }));
    EXPECT_EQ(catalogue->getFolderByKey(8)->attribute("permissions"), "1");
}

TEST_F(CatalogueOperations, ReordersChildrenByPosition)
{
    // The target index is limited to the end: Local has two children, so moving the first to 9
    // makes it the last. A source index out of range is refused instead, as the cases for absent
    // items show.
    ASSERT_TRUE(catalogue->moveFileFromIndex(0, 9, 1));
    const auto* local = catalogue->getFolderByKey(1);
    EXPECT_EQ(local->child(0).attribute("file"), "Plan.qlf");
    EXPECT_EQ(local->child(1).attribute("title"), "Kitchen");
}

TEST_F(CatalogueOperations, SnapshotsDoNotFollowLaterChanges)
{
    const auto snapshot = catalogue->snapshot();
    // Removing Kitchen takes Walls with it, while the snapshot still resolves the full path
    // through both.
    ASSERT_TRUE(catalogue->removeFolderWithKey(3));
    EXPECT_EQ(catalogue->getFolderByKey(4), nullptr);
    ASSERT_NE(snapshot->getFolderByKey(4), nullptr);
    EXPECT_EQ(snapshot->getFolderPath(4), "Local/Kitchen/Walls");
}

// Asking twice without an edit must give the same pointer, so readers pay for one copy per change.
// Each kind of edit gets its own case, because an edit that failed to drop the shared copy would
// leave readers with old data.
TEST_F(CatalogueOperations, ReadersShareOneSnapshotUntilTheNextChange)
{
    struct Case {
        const char* name;
        std::function<bool(FMXml&)> change;
        std::function<bool(const CatalogueTree&)> shows;
    };
    const Case cases[] = {
        { "a document added",
            [](FMXml& tree) { return tree.addFileToFolder(4, { .title = "Oven", .file = "Oven.qlf" }) > 0; },
            [](const CatalogueTree& tree) { return tree.getItemAtPath("Local/Kitchen/Walls/Oven.qlf") != nullptr; } },
        { "a document renamed", [](FMXml& tree) { return tree.updateFileWithKey(1, 3, { .title = "Hob" }); },
            [](const CatalogueTree& tree) { return tree.getFileByKey(1, 3)->attribute("title") == "Hob"; } },
        { "a document removed", [](FMXml& tree) { return tree.removeFileWithKey(1, 3); },
            [](const CatalogueTree& tree) { return tree.getFileByKey(1, 3) == nullptr; } },
        { "a folder added",
            [](FMXml& tree) { return tree.insertFolderToFolder(1, { .title = std::string("Attic") }, 0) > 0; },
            [](const CatalogueTree& tree) { return tree.getItemAtPath("Local/Attic") != nullptr; } },
        { "a folder moved", [](FMXml& tree) { return tree.moveFolder(4, 1, 0, "Walls"); },
            [](const CatalogueTree& tree) { return tree.getParentKey(4) == 1; } },
        { "a folder removed", [](FMXml& tree) { return tree.removeFolderWithKey(3); },
            [](const CatalogueTree& tree) { return tree.getFolderByKey(3) == nullptr; } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto tree = test::catalogueFrom(kTree, folders, delegate);
        const auto before = tree->snapshot();
        EXPECT_EQ(tree->snapshot(), before) << "no change, so no new copy";
        ASSERT_TRUE(c.change(*tree));
        const auto after = tree->snapshot();
        // The earlier snapshot is still held here, so its address cannot be used again for the new
        // one and comparing pointers is meaningful.
        EXPECT_NE(after, before);
        EXPECT_TRUE(c.shows(*after));
        // The old copy must not show the change. This also proves that the condition was false
        // before the edit and does not hold by accident.
        EXPECT_FALSE(c.shows(*before));
    }
}

TEST_F(CatalogueOperations, ListsFileRecordsOfASubtree)
{
    // With a retina display the thumbnail path gets "_2x" before the extension, so the stored
    // t.png is listed as t_2x.png.
    folders.setRetinaDisplay(true);
    ASSERT_TRUE(catalogue->updateFileWithKey(1, 3, { .title = "A", .fileSize = 77, .thumbnail = "t.png" }));
    kit::Value::Array list;
    catalogue->getListOfFilesInFolder(3, 127, "", list, folders);
    // A, the Walls thumbnail record, the package's thumbnail record and its file, then N, S, E.
    ASSERT_EQ(list.size(), 7u);
    const auto root = folders.userDataFolder();
    EXPECT_EQ(list[0],
        kit::Value(kit::Value::Dictionary { { "filePath", root + "/Documents/Local/Kitchen/A.qlf" },
            { "relativePath", "A.qlf" }, { "title", "A" },
            { "thumbnailPath", root + "/Thumbnails/Local/Kitchen/t_2x.png" }, { "fileKey", 1 }, { "folderKey", 3 },
            { "fileSize", std::int64_t { 77 } } }));
    // Paths are relative to the folder that was listed, so Kitchen itself is left out. The record
    // of a file inside a package carries the key of the package folder, 5.
    EXPECT_EQ(*list[3].find("relativePath")->string(), "Walls/Report.Pages/x");
    EXPECT_EQ(*list[3].find("folderKey")->integer(), 5);
    EXPECT_EQ(*list[4].find("thumbnailPath")->string(), "");

    // The flags choose which fields are filled in. Here the relative path starts at the root
    // folder Local, unlike in a listing, and a file key that is not in the folder gives no result.
    const auto info = catalogue->getFileInfo(1, 4, CatalogueTree::kRelativePath | CatalogueTree::kKeys, folders);
    ASSERT_TRUE(info);
    EXPECT_EQ(*info->find("relativePath")->string(), "Local/Kitchen/Walls/N.qlf");
    EXPECT_FALSE(catalogue->getFileInfo(9, 4, 127, folders));
}

TEST_F(CatalogueOperations, RefusesChangesFromAnotherThread)
{
    // The statement starts a thread, so the death test runs in the style that executes the test
    // program anew instead of only forking it. A change from a foreign thread ends the process,
    // and the message must name ownerThread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(std::thread([&] { catalogue->addRoot("Elsewhere"); }).join(), "ownerThread");
}
