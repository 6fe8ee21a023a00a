// The screen's entries from outside (received files, search picks, shortcuts, URL actions), their
// wait behind the password shade, and the system search index kept in step with the catalogue.
#include "app/filemanager/screen/FileManagerEntries.h"
#include "app/foundation/PopupResources.h"
#include "kit/devices/Analytics.h"
#include "kit/devices/SearchIndex.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/Url.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/AlertView.h"
#include "tests/app/filemanager/screen/ScreenTestSupport.h"
#include "tests/support/Artefacts.h"
#include "tests/support/Commands.h"
#include "tests/support/Files.h"
#include "tests/support/Stage.h"

#include <functional>

namespace fs = std::filesystem;

namespace {

// Tests feed the screen entries as the host would and then read the traces they leave: the
// delegate's roads and opened paths, recorded analytics hits, shown alerts, and files on disk.
// Time passes only where a test advances the host or lets a helper do it, so delays can be checked
// from both sides.
class Entries : public BrowsingTest {
protected:
    void SetUp() override
    {
        BrowsingTest::SetUp();
        // Event counts in the tests start from zero, whatever the base set-up recorded.
        kit::analytics().clearRecordedHits();
        delegate->renderColour = kit::Color::rgb255(30, 90, 200);
    }
    void TearDown() override
    {
        // Index work runs on after the call that caused it, so it is let finish before the base
        // class takes the fixture down.
        kit::searchIndex().waitUntilIdle();
        BrowsingTest::TearDown();
    }

    // The library without numbered documents, with the lock on when asked.
    void openScreen(bool locked = false)
    {
        useDevice("iphone-x");
        if (locked) {
            // Both settings are written before openLibrary, so the screen finds them while it is
            // being built and comes up behind its shade.
            kit::UserDefaults::standard()->setBool("usePasswordLock", true);
            // No test types a password: the unlock is made by calling fmPasswordValidated
            // directly, so nothing has to match this string.
            kit::UserDefaults::standard()->setString("appPassword", "0123456789abcdef0123456789abcdef");
        }
        // Zero leaves out the numbered documents only. The folders the tests name by key remain:
        // Local 1, Shared 2, Kitchen 3 with "Sink", Walls 4 and Drawers 5.
        openLibrary("iphone-x", 0);
        finishThumbnails();
    }

    // Below this folder the disk mirrors the catalogue's paths: the item
    // "Local/Walls/Room.QUILLON" is the file of that same relative path.
    fs::path documents() const { return userData() / "Documents"; }
    // importFromUrl is expected to leave this folder empty whether the import succeeds, fails or
    // is declined; a file received from elsewhere stays in place.
    fs::path inbox() const { return fs::path(kit::documentsFolder()) / "Inbox"; }

    // A file put into the Inbox as the host does; its URL.
    std::string received(const std::string& name, const std::string& bytes = "received project")
    {
        // EXPECT and not ASSERT, because a fatal assertion can only return from a function without
        // a result.
        EXPECT_TRUE(test::writeFile(inbox() / name, bytes));
        return kit::fileUrlWithPath((inbox() / name).string());
    }

    // Searches just the pane on show, so a document in another folder gives null. Items that are
    // not file tiles fail the cast and are passed over, so a folder of the same title is not
    // mistaken for the document.
    std::shared_ptr<FMFileView> tileTitled(const std::string& title)
    {
        for (const auto& item : screen->filesView().items())
            if (auto file = std::dynamic_pointer_cast<FMFileView>(item); file && file->title() == title)
                return file;
        return nullptr;
    }

    // The tag tells which question is asked without relying on its wording; null when no shown
    // alert carries it.
    std::shared_ptr<kit::AlertView> alertTagged(int tag) const
    {
        for (const auto& alert : test::shownAlerts())
            if (alert->tag() == tag)
                return alert;
        return nullptr;
    }

    // Answers with button 0, which is "Cancel" in the URL questions, so closing one starts
    // nothing. The half second lets the dismissal finish before the next case looks for alerts.
    void closeAlerts()
    {
        for (const auto& alert : test::shownAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        host->advance(0.5);
    }

    // Gives one element per matching hit, so callers read the size as the number of times the
    // event was sent.
    std::vector<std::string> events(const std::string& action) const
    {
        std::vector<std::string> found;
        for (const auto& hit : kit::analytics().recordedHits())
            if (hit.kind == kit::AnalyticsHit::Kind::event && hit.category == "fileManager" && hit.action == action)
                found.push_back(hit.action);
        return found;
    }

    // A failed ASSERT here leaves only this helper; the calling test goes on.
    void keepScreenshot(const char* name)
    {
        auto png = host->screenshot();
        ASSERT_TRUE(png);
        test::keepArtefact(*png, name);
    }

    // A document archive as another device makes it: a library of one document, zipped.
    void makeArchive(const fs::path& archive)
    {
        // Built in a folder of its own, so that the zip holds nothing but the library.
        const auto library = fs::path(kit::temporaryFolder()) / "library";
        ASSERT_TRUE(test::writeFile(library / "Files.xml",
            R"(<?xml version="1.0" encoding="UTF-8"?><XML version="2.00"><Folder key="1" title="Local" isRoot="YES">)"
            R"(<File key="1" title="Hall" file="Hall.qlf"></File></Folder></XML>)"));
        ASSERT_TRUE(test::writeFile(library / "Local/Hall.qlf", "hall"));
        // zip does not create missing folders, and the Inbox may not exist before the first file
        // is received.
        fs::create_directories(archive.parent_path());
        // Zipping from inside the library puts Files.xml at the archive's root. Because of the cd,
        // the archive's own path must be absolute.
        ASSERT_TRUE(test::commandOutput("cd '" + library.string() + "' && zip -qr '" + archive.string() + "' ."));
        fs::remove_all(library);
    }

    // The index file through jq: one line per result.
    static std::string jq(const std::string& filter)
    {
        // Catalogue changes reach the index file later, so reading before the index is idle could
        // show an older state. The filter is passed in single quotes and can therefore hold double
        // quotes but no single ones. Output keeps jq's final newline, which the expected strings
        // include.
        kit::searchIndex().waitUntilIdle();
        return test::commandOutput("jq -r '" + filter + "' '" + kit::searchIndexPath() + "'").value_or("jq failed");
    }
};

TEST_F(Entries, ReceivedProjectsLandFirstInTheOpenFolderAndOpenAfterThreeQuarterSeconds)
{
    struct Case {
        const char* name;
        // Folder 2 is Shared: its row shows that a project arriving there goes to Local instead,
        // while one arriving in Walls (4) stays in Walls.
        std::int64_t openBefore; // the folder open when it arrives
        const char* file;
        const char* title;
        const char* landsIn;
        // With a document already open the project still lands in the catalogue, but the delayed
        // opening is left out.
        bool editorOpen;
    };
    // The rows run on one screen and build on each other. The first Plan.qlf takes the name, which
    // is why the second becomes "Plan 2.qlf", and the last row opens the tile "Plan" that the
    // first one made. Reordering them breaks the expectations.
    const Case cases[] = {
        { "Plan.qlf", 1, "Plan.qlf", "Plan", "Local", false },
        { "Plan.qlf", 1, "Plan 2.qlf", "Plan 2", "Local", false },
        { "Room.QUILLON", 4, "Room.QUILLON", "Room", "Local/Walls", false },
        { "Shared.qlf", 2, "Shared.qlf", "Shared", "Local", false },
        { "Busy.qlf", 1, "Busy.qlf", "Busy", "Local", true },
    };
    openScreen();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        openFolderByKey(c.openBefore);
        if (c.editorOpen)
            screen->openFile(tileTitled("Plan"));
        // Paths gather over the rows, so each row compares with its own starting count; for the
        // busy row that count already includes "Plan".
        const auto opened = delegate->openedPaths.size();
        screen->importFromUrl(received(c.name));
        // The import also decides which folder is open afterwards: from Shared the screen has
        // moved to Local.
        EXPECT_EQ(screen->getXMLTree().getFolderPath(static_cast<int>(screen->folder()->xmlKey())), c.landsIn);
        const auto tile = tileTitled(c.title);
        ASSERT_TRUE(tile);
        EXPECT_EQ(tile->filePath(), c.file);
        const auto* entry = screen->getXMLTree().getItemAtPath(std::string(c.landsIn) + "/" + c.file);
        ASSERT_NE(entry, nullptr);
        // Comparing addresses shows that the entry is its parent's first child, ahead of whatever
        // was there.
        EXPECT_EQ(&entry->parent()->child(0), entry);
        EXPECT_EQ(test::readFile(documents() / c.landsIn / c.file), "received project");
        EXPECT_TRUE(fs::is_empty(inbox()));
        finishThumbnails();
        // 0.7 seconds is short of the three quarters and 0.1 more passes them, so the two checks
        // hold the delay between 0.7 and 0.8 seconds.
        host->advance(0.7);
        EXPECT_EQ(delegate->openedPaths.size(), opened);
        host->advance(0.1);
        EXPECT_EQ(delegate->openedPaths.size(), opened + (c.editorOpen ? 0 : 1));
        // Ends the opened document, or the next row would arrive at a busy editor and not be
        // opened.
        screen->openFileCanceled();
    }
    // Read from disk, so the changed name is shown to be stored and not just held in the tree.
    EXPECT_NE(test::readFile(userData() / "Files.xml").find("file=\"Plan 2.qlf\""), std::string::npos);
}

// The folder stays in the catalogue while its place on disk is taken by a file, so the failure
// comes at the move and not at the choice of a folder. What counts is that no entry is left for a
// file that never arrived.
TEST_F(Entries, AProjectThatCannotMoveInIsToldAndLeavesNoTileNorEntry)
{
    openScreen();
    openFolderByKey(4);
    // A file where the folder "Walls" should be on disk.
    fs::remove_all(documents() / "Local/Walls");
    ASSERT_TRUE(test::writeFile(documents() / "Local/Walls", "not a folder"));
    // The stored catalogue is compared whole afterwards, so a leftover entry or any other change
    // to it would show.
    const auto catalogue = test::readFile(userData() / "Files.xml");
    screen->importFromUrl(received("Lost.qlf"));
    host->advance(0.5);
    ASSERT_EQ(test::shownAlerts().size(), 1u);
    EXPECT_EQ(test::shownAlerts().front()->title(), "Error");
    // Only the start of the message is fixed here; the full text is printed when the check fails.
    EXPECT_TRUE(test::shownAlerts().front()->message().starts_with("Unable to import file "))
        << test::shownAlerts().front()->message();
    keepScreenshot("filemanager-received-project-error.png");
    EXPECT_FALSE(tileTitled("Lost"));
    EXPECT_EQ(test::readFile(userData() / "Files.xml"), catalogue);
    EXPECT_TRUE(fs::is_empty(inbox())); // the copy no road took is gone
    closeAlerts();
}

TEST_F(Entries, OtherReceivedFilesTakeTheArchiveOrTheNewProjectRoad)
{
    struct Case {
        const char* name;
        // Set on the delegate before the file arrives. Both rows with false expect no road, and
        // their copies leave the Inbox all the same.
        bool takesImports;
        const char* road; // empty: none
        // The archive is unpacked and so has to be a real zip; for the other rows a few bytes are
        // enough, as only the name and the road are checked.
        bool transfer;
    };
    const Case cases[] = {
        { "scan.png", true, "imported scan", false },
        { "photo.heic", false, "", false },
        { "notes.txt", false, "", false },
        { "library.pelloraArchive", true, "", true },
    };
    openScreen();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delegate->takesImports = c.takesImports;
        // Emptied for each row, so that the exact comparison below sees this row's roads alone.
        delegate->roads.clear();
        if (c.transfer)
            makeArchive(inbox() / c.name);
        screen->importFromUrl(
            c.transfer ? kit::fileUrlWithPath((inbox() / c.name).string()) : received(c.name, "bytes"));
        if (c.transfer) {
            EXPECT_TRUE(screen->transferViewShown());
            // Unpacking takes an unknown time, so the host is driven until the transfer view has
            // gone instead of for a fixed span.
            ASSERT_TRUE(test::settle(*host, [&] { return !screen->transferViewShown(); }));
            // The archive's library lies below Local, whose pane shows it after the reload.
            EXPECT_NE(screen->getXMLTree().getItemAtPath("Local/Local/Hall.qlf"), nullptr);
            // The key is given during the import and can't be known beforehand, so it is read from
            // the catalogue and then looked up among the pane's tiles.
            EXPECT_TRUE(paneFolder(screen->getXMLTree().getItemAtPath("Local/Local")->intAttribute("key")));
        }
        EXPECT_EQ(delegate->roads, c.road[0] ? std::vector<std::string> { c.road } : std::vector<std::string> {});
        EXPECT_TRUE(fs::is_empty(inbox()));
        screen->openFileCanceled();
    }
}

TEST_F(Entries, AReceivedFileOutsideTheInboxTakesItsRoadAndStaysWhereItIs)
{
    openScreen();
    // The same picture name as in the Inbox test gives the same road, so the place is the one
    // difference: only copies in the Inbox are cleared away.
    const auto picture = home.path() / "Pictures/scan.png";
    ASSERT_TRUE(test::writeFile(picture, "bytes"));
    screen->importFromUrl(kit::fileUrlWithPath(picture.string()));
    EXPECT_EQ(delegate->roads, std::vector<std::string> { "imported scan" });
    EXPECT_EQ(test::readFile(picture), "bytes");
    screen->openFileCanceled();
}

// Each kind of entry has one parking place, and an unlock empties just one of them. The others
// stay parked and are not lost, which the last check of each row reads.
TEST_F(Entries, EntriesWaitBehindTheShadeAndOnlyTheFirstRunsAtTheUnlock)
{
    struct Case {
        const char* name;
        // Takes the screen as an argument because each row opens a new one after this table has
        // been built.
        std::function<void(FileManagerViewController&)> arrive;
        // After the unlock: the import ran, a search pick opened, a road, what stays parked.
        bool imported;
        bool picked;
        std::vector<std::string> roads;
        bool alert;
        // Tells for each kind whether something still waits after the unlock.
        std::vector<bool> parked; // import, search item, shortcut, URL
    };
    // Rank decides and not arrival: import, search pick, shortcut, URL. The first row therefore
    // sends its imports last. A later import, pick or shortcut replaces the earlier one of its
    // kind, so "Old.qlf", "9_9" and the first "Camera" never run.
    const Case cases[] = {
        { "all four: the import",
            [this](FileManagerViewController& s) {
                s.openFromShortcut("Camera");
                s.performUrlSchemeAction("quillon://migrate");
                s.openFromSpotlight("3_1");
                s.importFromUrl(received("Old.qlf"));
                s.importFromUrl(received("Plan.qlf"));
            },
            true, false, {}, false, { false, true, true, true } },
        { "search, shortcut, URL: the search pick",
            [](FileManagerViewController& s) {
                s.performUrlSchemeAction("quillon://migrate");
                s.openFromShortcut("Scan");
                s.openFromSpotlight("9_9");
                s.openFromSpotlight("3_1");
            },
            false, true, {}, false, { false, false, true, true } },
        { "shortcut and URL: the newer shortcut",
            [](FileManagerViewController& s) {
                s.performUrlSchemeAction("quillon://migrate");
                s.openFromShortcut("Camera");
                s.openFromShortcut("ImportFromLibrary");
            },
            false, false, { "library" }, false, { false, false, false, true } },
        { "a URL alone", [](FileManagerViewController& s) { s.performUrlSchemeAction("quillon://Migrate"); }, false,
            false, {}, true, { false, false, false, false } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openScreen(true);
        // Opening the library may leave its own traces; from here on the lists hold only what the
        // entries cause.
        delegate->openedPaths.clear();
        delegate->roads.clear();
        // Without a shade the entries would run at once and the row would prove nothing about
        // waiting.
        ASSERT_TRUE(screen->passwordShadeView());
        c.arrive(*screen);
        EXPECT_TRUE(delegate->roads.empty());
        EXPECT_TRUE(test::shownAlerts().empty());
        EXPECT_FALSE(tileTitled("Plan"));
        if (c.imported) {
            // The second import took the parking place, and the file of the first is deleted with
            // it because no URL leads to it any more.
            EXPECT_EQ(screen->parkedImportUrl(), kit::fileUrlWithPath((inbox() / "Plan.qlf").string()));
            EXPECT_FALSE(fs::exists(inbox() / "Old.qlf")); // the copy of the replaced one is gone
        }
        // Stands for the correct password. The parked entry runs when the shade has faded, between
        // 0.2 and 0.3 seconds later.
        screen->fmPasswordValidated();
        host->advance(0.2);
        EXPECT_TRUE(delegate->roads.empty()); // not before the fade ends
        host->advance(0.1);
        EXPECT_EQ(tileTitled("Plan") != nullptr, c.imported);
        // The imported row expects 0 here: its tile is already in the pane, but the project opens
        // three quarters of a second after landing and only about 0.3 have passed.
        EXPECT_EQ(delegate->openedPaths.size(), c.picked ? 1u : 0u);
        EXPECT_EQ(delegate->roads, c.roads);
        EXPECT_EQ(alertTagged(FileManagerEntries::kMigrateAlertTag) != nullptr, c.alert);
        // Compared as one list, so a failure prints the four places together.
        EXPECT_EQ((std::vector<bool> { screen->parkedImportUrl().has_value(), screen->parkedSpotlightKey().has_value(),
                      screen->parkedShortcutKey().has_value(), screen->parkedUrlScheme().has_value() }),
            c.parked);
        closeAlerts();
        screen->openFileCanceled();
        kit::UserDefaults::standard()->setBool("usePasswordLock", false);
    }
}

TEST_F(Entries, SearchPicksShortcutsAndTheirEvents)
{
    openScreen();
    // A pick while the editor has a document is ignored.
    openFolderByKey(3);
    screen->openFile(tileTitled("Sink"));
    ASSERT_TRUE(screen->openedItem());
    const auto opened = delegate->openedPaths.size();
    // An identifier is the folder's key, an underscore and the document's key: "3_1" is document 1
    // of Kitchen, "Sink".
    screen->openFromSpotlight("3_1");
    EXPECT_EQ(delegate->openedPaths.size(), opened);
    EXPECT_TRUE(events("fileOpenedFromSpotlight").empty());
    // "Camera" with a document open only sends its event.
    screen->openFromShortcut("Camera");
    EXPECT_TRUE(delegate->roads.empty());
    EXPECT_EQ(events("startWithCamera").size(), 1u);
    screen->openFileCanceled();

    struct Case {
        const char* identifier;
        std::size_t opens;
    };
    // Only the first names a document. The others have a folder key of 0, no underscore, and a
    // folder part that is not a number; each must be passed over without opening anything.
    for (const auto& c : { Case { "3_1", 1 }, Case { "0_1", 0 }, Case { "31", 0 }, Case { "x_1", 0 } }) {
        SCOPED_TRACE(c.identifier);
        const auto before = delegate->openedPaths.size();
        screen->openFromSpotlight(c.identifier);
        // Time passes both before and after the thumbnails finish, so a late opening would be
        // counted too, above all in the rows that expect none.
        host->advance(1);
        finishThumbnails();
        host->advance(1);
        EXPECT_EQ(delegate->openedPaths.size(), before + c.opens);
        screen->openFileCanceled();
    }
    // One for each of the four identifiers, even those that opened nothing; the pick ignored
    // behind the open document sent none.
    EXPECT_EQ(events("fileOpenedFromSpotlight").size(), 4u);

    // Each road is ended before the next shortcut, since a screen with an open document may send
    // the event and take no road, as "Camera" did above.
    screen->openFromShortcut("ImportFromLibrary");
    screen->openFileCanceled();
    screen->openFromShortcut("Scan");
    screen->openFileCanceled();
    screen->openFromShortcut("Unknown");
    // "Scan" takes the same road as "Camera" and differs in its event; an unknown key adds no
    // road.
    EXPECT_EQ(delegate->roads, (std::vector<std::string> { "library", "camera" }));
    EXPECT_EQ(events("openLibraryFromShortcut").size(), 1u);
    EXPECT_EQ(events("scanFromShortcut").size(), 1u);
}

TEST_F(Entries, AShortcutBeforeTheViewsRunsAtTheEndOfViewBuilding)
{
    useDevice("iphone-x");
    // Made by hand and not through openLibrary, which would show it: at this point the controller
    // exists but its views do not.
    screen = FileManagerViewController::create(delegate, homeLibrary());
    screen->openFromShortcut("Camera");
    EXPECT_EQ(screen->parkedShortcutKey(), "Camera");
    EXPECT_TRUE(delegate->roads.empty());
    // A plain view gives the host its window; making the controller the window's root is what then
    // builds the views and releases the parked shortcut.
    host->show(std::make_shared<kit::View>());
    kit::ViewController::setRootViewController(host->window(), screen);
    host->advance(1);
    EXPECT_EQ(delegate->roads, (std::vector<std::string> { "camera" }));
    EXPECT_FALSE(screen->parkedShortcutKey());
    screen->openFileCanceled();
}

TEST_F(Entries, OutsideURLActionsAskFirstAndTheMigrationsOwnRebuildDoesNot)
{
    struct Case {
        const char* url;
        // Passed as the second argument. It marks the call as the migration's own and is what
        // spares the rebuild its question.
        bool own;
        int asks; // the question's tag, 0 for none
        bool rebuilds;
    };
    // Letter case in the action does not matter, but the scheme must be there: the bare word in
    // the third row does nothing. An unknown action is passed over without an alert.
    const Case cases[] = {
        { "quillon://REBUILDLOCALSTRUCTURE", false, FileManagerEntries::kRebuildAlertTag, false },
        { "quillon://migrate", false, FileManagerEntries::kMigrateAlertTag, false },
        { "rebuildlocalstructure", false, 0, false },
        { "quillon://other", false, 0, false },
        { "quillon://rebuildlocalstructure", true, 0, true },
    };
    openScreen();
    // No row before the last may alter this, so asking alone and answering "Cancel" are both shown
    // to leave the library as it was.
    const auto catalogue = test::readFile(userData() / "Files.xml");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        screen->performUrlSchemeAction(c.url, c.own);
        host->advance(0.5);
        const auto question = c.asks ? alertTagged(c.asks) : nullptr;
        EXPECT_EQ(test::shownAlerts().size(), c.asks ? 1u : 0u);
        if (question) {
            keepScreenshot(c.asks == FileManagerEntries::kMigrateAlertTag ? "filemanager-url-migrate-question.png"
                                                                          : "filemanager-url-rebuild-question.png");
            EXPECT_EQ(question->buttonTitleAtIndex(0), popup_resources::text("Cancel"));
            question->dismissWithClickedButtonIndex(0, false);
            // Two seconds give anything that "Cancel" had set going time to show in the checks
            // below.
            host->advance(2);
        }
        if (c.rebuilds) {
            // The rebuild runs on by itself and reports with an alert, which is the sign of its
            // end.
            ASSERT_TRUE(test::settle(*host, [&] { return test::shownAlerts().size() == 1; }));
            EXPECT_EQ(test::shownAlerts().front()->message(), "File index rebuilt");
            closeAlerts();
        } else {
            EXPECT_EQ(test::readFile(userData() / "Files.xml"), catalogue);
            EXPECT_FALSE(screen->transferViewShown());
        }
    }
    // Answered "Export": the library goes out as one archive.
    screen->performUrlSchemeAction("quillon://migrate", false);
    // Button 1 is "Export"; button 0, used above, is "Cancel".
    alertTagged(FileManagerEntries::kMigrateAlertTag)->dismissWithClickedButtonIndex(1, false);
    EXPECT_TRUE(screen->transferViewShown());
    // The transfer view comes first and its sharing menu only later, so each step is tested for
    // null while waiting.
    ASSERT_TRUE(test::settle(*host, [&] {
        const auto& transfer = screen->transferViewShown();
        return transfer && transfer->documentInteractionController()
            && transfer->documentInteractionController()->isPresented();
    }));
    // Closing the menu ends the export, and the transfer view goes with it.
    screen->transferViewShown()->documentInteractionController()->dismissMenu(true);
    ASSERT_TRUE(test::settle(*host, [&] { return !screen->transferViewShown(); }));
}

TEST_F(Entries, TheIndexHoldsEveryDocumentOnceAndFollowsTheCatalogue)
{
    openScreen();
    // The first start: the one document with the fields of its item.
    EXPECT_EQ(jq(".items[] | [.identifier, .domain, .title, .contentDescription, .contentType, .expiresNever] | "
                 "join(\" \")"),
        "3_1 1.3 Sink Local/Kitchen/Sink.qlf public.json true\n");
    // This mark keeps later starts from indexing the whole library again.
    EXPECT_TRUE(kit::UserDefaults::standard()->boolForKey("indexedToSpotlight"));

    auto& catalogue = screen->getXMLTree();
    CatalogueFileFields fields;
    fields.title = "Deep";
    fields.file = "Deep.qlf";
    // The index holds the size in millions of bytes, so 2,500,000 is read back as 2.5.
    fields.fileSize = 2'500'000;
    fields.thumbnail = "deep.png";
    // Only the catalogue is called from here on; the index has to follow its changes without
    // further help.
    const int deep = catalogue.insertFileToFolder(5, fields, 0);
    fields.title = "Late";
    fields.file = "Late.qlf";
    fields.thumbnail.reset();
    // Here the caller chooses the key, unlike the insert above, and both ways must reach the
    // index.
    ASSERT_EQ(catalogue.insertFileWithKey(300, 5, fields, 0), 300);
    EXPECT_EQ(jq(".items[] | select(.identifier == \"5_" + std::to_string(deep)
                  + "\") | [.domain, .fileSize, (.thumbnailURL | startswith(\"file://\") and contains(\"deep\"))] | "
                    "map(tostring) | join(\" \")"),
        "1.3.5 2.5 true\n");

    // A new title for the same key changes the item in place: three items remain, in their old
    // order.
    fields.title = "Deeper";
    fields.file = "Deep.qlf";
    ASSERT_TRUE(catalogue.updateFileWithKey(deep, 5, fields));
    EXPECT_EQ(jq("[.items[].title] | join(\",\")"), "Sink,Deeper,Late\n");
    // The document's key comes first and its folder's second, the reverse of the index identifier
    // "3_1".
    ASSERT_TRUE(catalogue.removeFileWithKey(1, 3));
    EXPECT_EQ(jq("[.items[].identifier] | join(\",\")"), "5_" + std::to_string(deep) + ",5_300\n");

    // Drawers (5) moves into Walls (4): its items change domain.
    ASSERT_TRUE(catalogue.moveFolder(5, 4, 0, "Drawers"));
    EXPECT_EQ(jq("[.items[].domain] | unique | join(\",\")"), "1.4.5\n");
    // Walls goes with the sub-folder and the document keyed 300: nothing of them is left.
    ASSERT_TRUE(catalogue.removeFolderWithKey(4));
    EXPECT_EQ(jq(".items | length"), "0\n");

    // With the lock on, new items show no picture.
    kit::UserDefaults::standard()->setBool("usePasswordLock", true);
    fields.thumbnail = "p.png";
    fields.file = "Pic.qlf";
    catalogue.insertFileToFolder(1, fields, 0);
    // The index was empty before, so the first item is the new one. A missing field would print as
    // "null"; a bare line means the field is there without an address.
    EXPECT_EQ(jq(".items[0].thumbnailURL"), "\n");
    kit::UserDefaults::standard()->setBool("usePasswordLock", false);
}

TEST_F(Entries, TheWholeLibraryIsIndexedOnlyOnTheFirstStart)
{
    openScreen();
    kit::searchIndex().waitUntilIdle();
    // The index file goes but the mark of the first start stays. Had the second opening indexed
    // the library, the file would be back.
    fs::remove(kit::searchIndexPath());
    open();
    kit::searchIndex().waitUntilIdle();
    EXPECT_FALSE(fs::exists(kit::searchIndexPath()));
}

} // namespace
