#include "tests/app/cloud/sync/CloudTwoHomesTest.h"

#include "app/library/StoreOperations.h"

#include <functional>

namespace {

namespace fs = std::filesystem;
using test::cloud::CloudTwoHomesTest;

TEST_F(CloudTwoHomesTest, EachHomesChangesReachTheOtherAndBothEndAlike)
{
    // Home A makes a library and sends it.
    addDocument("Plan.qlf", "plan v1");
    const int walls = folder("Walls");
    addDocument("Door.qlf", "door v1", walls);
    addDocument("Window.qlf", "window v1", walls);
    const int attic = folder("Attic");
    addDocument("Beam.qlf", "beam v1", attic);
    waitIdle();
    const Library madeInA = library();
    ASSERT_EQ(madeInA.files.size(), 4u);
    passUntil(madeInA); // the feed cursor from here on

    // Home B starts empty and receives it.
    enter(homeB);
    passUntil(madeInA);

    // B edits, renames, moves, deletes and adds.
    const int wallsInB = keyOf("Local/Walls");
    const int atticInB = keyOf("Local/Attic");
    edit("Local/Walls/Door.qlf", wallsInB, "door v2 from the second home");
    renameDocument("Local/Plan.qlf", local, "Site");
    {
        StoreOperations operations(*store, {});
        auto beam = *document(keyOf("Local/Attic/Beam.qlf"), atticInB);
        ASSERT_TRUE(operations.moveFile(beam, *store->paths().getFolderFromXMLWithKey(atticInB),
            *store->paths().getFolderFromXMLWithKey(wallsInB)));
        EXPECT_TRUE(operations.deleteFileWithKey(keyOf("Local/Walls/Window.qlf"), wallsInB));
    }
    addDocument("Roof.qlf", "roof from the second home", atticInB);
    waitIdle();
    const Library changedInB = library();

    // A takes its turn and ends like B.
    enter(homeA);
    passUntil(changedInB);
    EXPECT_EQ(cloudBytes("Walls/Door.qlf"), "door v2 from the second home");

    // A's next change reaches B, and a pass with nothing new changes nothing in either.
    edit("Local/Site.qlf", local, "site v3 from the first home");
    waitIdle();
    const Library changedInA = library();
    enter(homeB);
    passUntil(changedInA);
    const auto changes = changingRequests();
    passUntil(changedInA);
    EXPECT_EQ(changingRequests(), changes);
}

// Another device moves a document and a folder, each under a new name in the same step: here each
// takes its new place and name, and the next edits here reach the cloud's copies, not beside them.
TEST_F(CloudTwoHomesTest, AMoveThatAlsoRenamesBringsTheNewName)
{
    addDocument("Plan.qlf", "plan v1");
    addDocument("Door.qlf", "door v1", folder("Walls"));
    folder("Box");
    waitIdle();
    passUntil(library());

    moveInCloud("/Quillon/Plan.qlf", "/Quillon/Box/Site.qlf");
    moveInCloud("/Quillon/Walls", "/Quillon/Box/Rooms");
    settleTurn();
    using Files = std::map<std::string, std::string>;
    EXPECT_EQ(library().files, (Files { { "Box/Rooms/Door.qlf", "door v1" }, { "Box/Site.qlf", "plan v1" } }));

    edit("Local/Box/Site.qlf", keyOf("Local/Box"), "plan v2");
    edit("Local/Box/Rooms/Door.qlf", keyOf("Local/Box/Rooms"), "door v2");
    waitIdle();
    settleTurn();
    EXPECT_EQ(library().files, (Files { { "Box/Rooms/Door.qlf", "door v2" }, { "Box/Site.qlf", "plan v2" } }));
    EXPECT_EQ(cloudFiles(), library().files);
    EXPECT_EQ(alertsShown + screen->callsTo("showAlert").size(), 0u);
}

// Home B moves the folder holding a project out of its parent, then renames that parent, while home
// A's editor has the project open: A's pass leaves the project's folders, file and entry where the
// editor saves them.
TEST_F(CloudTwoHomesTest, FoldersChangedElsewhereLeaveTheOpenProjectWhereTheEditorSavesIt)
{
    addDocument("Door.qlf", "door v1", folder("Inner", folder("Walls")));
    sendToHomeB();
    auto& libraryB = *CloudSyncTest::library;
    const auto inner = store->paths().getFolderFromXMLWithKey(keyOf("Local/Walls/Inner"));
    const auto root = store->paths().getFolderFromXMLWithKey(local);
    ASSERT_TRUE(inner && root && libraryB.moveSubFolder(*inner, *root));
    const auto walls = store->paths().getFolderFromXMLWithKey(keyOf("Local/Walls"));
    ASSERT_TRUE(walls && libraryB.renameFolder(walls->xmlKey, "Rooms", CatalogueFolderFields::of(*walls)));
    waitIdle();

    enter(homeA);
    const int innerInA = keyOf("Local/Walls/Inner");
    CloudSyncTest::library->writers().hold(documentPath("Door.qlf", innerInA));
    settleTurn();
    EXPECT_TRUE(xml().getItemAtPath("Local/Walls/Inner/Door.qlf"));
    EXPECT_EQ(documentBytes("Door.qlf", innerInA), "door v1");

    // Done: the folders take the places the cloud gave them, and the edit goes up where the
    // project is now, leaving nothing under the old names.
    CloudSyncTest::library->writers().release();
    handBack("Local/Walls/Inner/Door.qlf", "door from A");
    waitIdle();
    settleTurn();
    const Library inA = library();
    EXPECT_EQ(inA.catalogue, (std::vector<std::string> { "Inner/", "Inner/Door (Door.qlf)", "Rooms/" }));
    EXPECT_EQ(inA.files, (std::map<std::string, std::string> { { "Inner/Door.qlf", "door from A" } }));
    EXPECT_EQ(cloudNames(), (std::vector<std::string> { "Inner", "Rooms" }));
    EXPECT_EQ(cloudBytes("Inner/Door.qlf"), "door from A");
    enter(homeB);
    passUntil(inA);
}

// Home B renames or moves the project home A has open, or its folder, once and again; A's pass reads
// the activity while the project is open. At A's Done the changes apply as one chain: the one
// document, where B put it last, holds A's edit, on both homes and in the cloud.
class CloudOpenProjectChainTest;
struct Chain {
    const char* name;
    std::function<void(CloudOpenProjectChainTest&)> changeOnB;
    std::string place; // the project's path under "Local" at the end
    // When set, "Draft" ("draft") is in "Site" beside the project from the start, and here at the end.
    std::string draftPlace = "";
    // When set, the title home A's user gives the project at Done.
    std::string titleAtDone = "";
    friend void PrintTo(const Chain& chain, std::ostream* out) { *out << chain.name; }
};

class CloudOpenProjectChainTest : public CloudTwoHomesTest, public ::testing::WithParamInterface<Chain> {
public:
    using CloudTwoHomesTest::folder;
    using CloudTwoHomesTest::keyOf;
    using CloudTwoHomesTest::local;
    using CloudTwoHomesTest::moveInCloud;
    using CloudTwoHomesTest::removeInCloud;
    using CloudTwoHomesTest::renameDocument;
    using CloudTwoHomesTest::settleTurn;
    using CloudTwoHomesTest::waitIdle;

    void renameFolder(const std::string& path, const std::string& title)
    {
        const auto folder = store->paths().getFolderFromXMLWithKey(keyOf(path));
        ASSERT_TRUE(folder);
        ASSERT_TRUE(CloudSyncTest::library->renameFolder(folder->xmlKey, title, CatalogueFolderFields::of(*folder)));
        waitIdle();
    }
    // The editor's Done with a new title renames the project as the file manager does, before the
    // closing save is handed back: its path then.
    std::string titleProject(const std::string& path, const std::string& title)
    {
        const int folderKey = keyOf(kit::deletingLastPathComponent(path));
        const int key = keyOf(path);
        const auto before = CatalogueFileFields::of(*document(key, folderKey));
        const auto name = CloudSyncTest::library->renameDocumentFile(folderKey, kit::lastPathComponent(path), title);
        EXPECT_TRUE(name);
        auto fields = before;
        fields.title = title;
        fields.file = name.value_or(*before.file);
        EXPECT_TRUE(CloudSyncTest::library->storeCatalogueEntry(key, folderKey, fields, before).has_value());
        return kit::deletingLastPathComponent(path) + "/" + *fields.file;
    }
};

TEST_P(CloudOpenProjectChainTest, ChangesMadeElsewhereOneAfterAnotherEndAsOneDocumentHoldingTheEdit)
{
    const int siteOnA = folder("Site");
    addDocument("Plan.qlf", "plan v1", siteOnA);
    if (!GetParam().draftPlace.empty())
        addDocument("Draft.qlf", "draft", siteOnA);
    sendToHomeB();
    GetParam().changeOnB(*this);
    ASSERT_FALSE(HasFatalFailure());
    waitIdle();

    enter(homeA);
    const int site = keyOf("Local/Site");
    CloudSyncTest::library->writers().hold(documentPath("Plan.qlf", site));
    settleTurn();
    EXPECT_EQ(documentBytes("Plan.qlf", site), "plan v1");
    std::string project = "Local/Site/Plan.qlf";
    if (!GetParam().titleAtDone.empty())
        project = titleProject(project, GetParam().titleAtDone);
    CloudSyncTest::library->writers().release();
    handBack(project, "plan from A");
    waitIdle();
    settleTurn();

    const Library inA = library();
    std::map<std::string, std::string> expected { { GetParam().place, "plan from A" } };
    if (!GetParam().draftPlace.empty())
        expected[GetParam().draftPlace] = "draft";
    EXPECT_EQ(inA.files, expected);
    EXPECT_EQ(cloudFiles(), inA.files);
    enter(homeB);
    passUntil(inA);
    EXPECT_EQ(alertsShown + screen->callsTo("showAlert").size(), 0u);
}

const Chain kChains[] = {
    { "RenamedTwice",
        [](CloudOpenProjectChainTest& t) {
            const int site = t.keyOf("Local/Site");
            t.renameDocument("Local/Site/Plan.qlf", site, "Plan 2");
            t.waitIdle();
            t.renameDocument("Local/Site/Plan 2.qlf", site, "Plan 3");
        },
        "Site/Plan 3.qlf" },
    { "RenamedThenMoved",
        [](CloudOpenProjectChainTest& t) {
            t.renameDocument("Local/Site/Plan.qlf", t.keyOf("Local/Site"), "Plan 2");
            t.waitIdle();
            t.moveInCloud("/Quillon/Site/Plan 2.qlf", "/Quillon/Plan 2.qlf");
        },
        "Plan 2.qlf" },
    { "MovedThenRenamed",
        [](CloudOpenProjectChainTest& t) {
            t.moveInCloud("/Quillon/Site/Plan.qlf", "/Quillon/Plan.qlf");
            t.settleTurn();
            t.renameDocument("Local/Plan.qlf", t.local, "Plan 3");
        },
        "Plan 3.qlf" },
    // The second rename is refused while the open project still holds the name it takes.
    { "RenamedAwayThenAnotherTakesItsName",
        [](CloudOpenProjectChainTest& t) {
            const int site = t.keyOf("Local/Site");
            t.renameDocument("Local/Site/Plan.qlf", site, "Plan old");
            t.waitIdle();
            t.renameDocument("Local/Site/Draft.qlf", site, "Plan");
        },
        "Site/Plan old.qlf", "Site/Plan.qlf" },
    // However the user names the project at Done, the changes made elsewhere arrive whole.
    { "RenamedThenTitledAtDone",
        [](CloudOpenProjectChainTest& t) { t.renameDocument("Local/Site/Plan.qlf", t.keyOf("Local/Site"), "Plan 2"); },
        "Site/Final.qlf", "", "Final" },
    { "MovedThenTitledAtDone",
        [](CloudOpenProjectChainTest& t) { t.moveInCloud("/Quillon/Site/Plan.qlf", "/Quillon/Plan.qlf"); }, "Final.qlf",
        "", "Final" },
    // A move that gives the project, or its folder, another name in the same step.
    { "MovedAndRenamedInOneStep",
        [](CloudOpenProjectChainTest& t) { t.moveInCloud("/Quillon/Site/Plan.qlf", "/Quillon/Final.qlf"); },
        "Final.qlf" },
    { "FolderMovedAndRenamedInOneStep",
        [](CloudOpenProjectChainTest& t) {
            t.folder("Box");
            t.waitIdle();
            t.moveInCloud("/Quillon/Site", "/Quillon/Box/Rooms");
        },
        "Box/Rooms/Plan.qlf" },
    { "MovedAndRenamedThenTitledAtDone",
        [](CloudOpenProjectChainTest& t) { t.moveInCloud("/Quillon/Site/Plan.qlf", "/Quillon/Final.qlf"); }, "Last.qlf",
        "", "Last" },
    { "MovedAndRenamedThenTitledAtDoneAsTheCloudNamedIt",
        [](CloudOpenProjectChainTest& t) { t.moveInCloud("/Quillon/Site/Plan.qlf", "/Quillon/Final.qlf"); },
        "Final.qlf", "", "Final" },
    { "MovedAndRenamedWithinItsFolder",
        [](CloudOpenProjectChainTest& t) { t.moveInCloud("/Quillon/Site/Plan.qlf", "/Quillon/Site/Final.qlf"); },
        "Site/Final.qlf" },
    { "MovedAndRenamedWithinItsFolderThenTitledAtDone",
        [](CloudOpenProjectChainTest& t) { t.moveInCloud("/Quillon/Site/Plan.qlf", "/Quillon/Site/Final.qlf"); },
        "Site/Last.qlf", "", "Last" },
    { "MovedAndRenamedThenRenamedAgain",
        [](CloudOpenProjectChainTest& t) {
            t.moveInCloud("/Quillon/Site/Plan.qlf", "/Quillon/Final.qlf");
            t.moveInCloud("/Quillon/Final.qlf", "/Quillon/Last.qlf");
        },
        "Last.qlf" },
    { "MovedAndRenamedThenDeleted",
        [](CloudOpenProjectChainTest& t) {
            t.moveInCloud("/Quillon/Site/Plan.qlf", "/Quillon/Final.qlf");
            t.removeInCloud("/Quillon/Final.qlf");
        },
        "Final.qlf" },
    { "MovedAndRenamedOntoTheNameTheDraftLeft",
        [](CloudOpenProjectChainTest& t) {
            t.moveInCloud("/Quillon/Site/Draft.qlf", "/Quillon/Old.qlf");
            t.moveInCloud("/Quillon/Site/Plan.qlf", "/Quillon/Site/Draft.qlf");
        },
        "Site/Draft.qlf", "Old.qlf" },
    { "MovedAndRenamedOntoTheDraftsNameOnceTheDraftLeft",
        [](CloudOpenProjectChainTest& t) {
            t.moveInCloud("/Quillon/Site/Draft.qlf", "/Quillon/Draft.qlf");
            t.moveInCloud("/Quillon/Site/Plan.qlf", "/Quillon/Site/Draft.qlf");
            t.moveInCloud("/Quillon/Draft.qlf", "/Quillon/Site/Plan.qlf");
        },
        "Site/Draft.qlf", "Site/Plan.qlf" },
    { "FolderMovedAndRenamedWithinItsParent",
        [](CloudOpenProjectChainTest& t) { t.moveInCloud("/Quillon/Site", "/Quillon/Rooms"); }, "Rooms/Plan.qlf" },
    { "FolderMovedAndRenamedThenTitledAtDone",
        [](CloudOpenProjectChainTest& t) {
            t.folder("Box");
            t.waitIdle();
            t.moveInCloud("/Quillon/Site", "/Quillon/Box/Rooms");
        },
        "Box/Rooms/Last.qlf", "", "Last" },
    { "FolderMovedAndRenamedThenRenamedAgain",
        [](CloudOpenProjectChainTest& t) {
            t.moveInCloud("/Quillon/Site", "/Quillon/Rooms");
            t.moveInCloud("/Quillon/Rooms", "/Quillon/Halls");
        },
        "Halls/Plan.qlf" },
    { "FolderRenamedTwice",
        [](CloudOpenProjectChainTest& t) {
            t.renameFolder("Local/Site", "Site 2");
            t.renameFolder("Local/Site 2", "Site 3");
        },
        "Site 3/Plan.qlf" },
};

std::string chainName(const ::testing::TestParamInfo<Chain>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Chains, CloudOpenProjectChainTest, ::testing::ValuesIn(kChains), chainName);

// Another device moves the project home A has open; A's pass reads the move while the project is
// open, and A's process ends before Done. At its next start the move applies: one document, where
// the other device put it, on both homes and in the cloud.
TEST_F(CloudTwoHomesTest, AChangeWaitingForTheOpenProjectOutlivesTheProcess)
{
    folder("Archive");
    addDocument("Plan.qlf", "plan v1");
    sendToHomeB();
    moveInCloud("/Quillon/Plan.qlf", "/Quillon/Archive/Plan.qlf");
    enter(homeA);
    CloudSyncTest::library->writers().hold(documentPath("Plan.qlf"));
    settleTurn();
    EXPECT_EQ(documentBytes("Plan.qlf"), "plan v1") << "the move did not wait for the open project";

    enter(homeA); // the process ended; the next start finds the project closed
    settleTurn();
    const Library inA = library();
    EXPECT_EQ(inA.files, (std::map<std::string, std::string> { { "Archive/Plan.qlf", "plan v1" } }));
    EXPECT_EQ(cloudFiles(), inA.files);
    enter(homeB);
    passUntil(inA);
}

// A computer copies a document in over the network while a pass runs: the pass leaves the copy alone,
// and once finished it goes up whole, once, and reaches the other home as one document.
TEST_F(CloudTwoHomesTest, ADocumentAComputerIsStillWritingGoesUpOnceItIsWhole)
{
    addDocument("Plan.qlf", "plan v1");
    waitIdle();
    passUntil(library());
    writeDocument("Survey.qlf", "the first half");
    CatalogueFileFields fields;
    fields.title = "Survey";
    fields.file = "Survey.qlf";
    int survey = 0;
    CloudSyncTest::library->feed().changeAs(
        ChangeOrigin::networkArriving, [&] { survey = xml().insertFileToFolder(local, fields, 0); });
    ASSERT_GT(survey, 0);
    settleTurn();
    EXPECT_EQ(cloudNames(), std::vector<std::string> { "Plan.qlf" });

    const std::string whole = "the first half and the second";
    writeDocument("Survey.qlf", whole);
    auto finished = *document(survey);
    finished.fileSize = whole.size();
    ASSERT_TRUE(CloudSyncTest::library->finishNetworkDocument(finished, local, true));
    waitIdle();
    settleTurn();
    EXPECT_EQ(cloudNames(), (std::vector<std::string> { "Plan.qlf", "Survey.qlf" }));
    EXPECT_EQ(cloudBytes("Survey.qlf"), whole);
    const auto puts = requestsTo("/files/put");
    EXPECT_EQ(std::count_if(puts.begin(), puts.end(),
                  [](const auto& put) {
                      return put["query"].template get<std::string>().find("filename=Survey") != std::string::npos;
                  }),
        1);
    const Library inA = library();
    EXPECT_EQ(inA.catalogue, (std::vector<std::string> { "Plan (Plan.qlf)", "Survey (Survey.qlf)" }));
    enter(homeB);
    passUntil(inA);
}

} // namespace
