/*
 * Runs the file manager screen on a small library on disk and checks archive export, archive
 * import and the repair of the catalogue from the files found. The fixture writes the catalogue
 * and one document but does not open the screen, so a test can first change the disk and then call
 * open(). The operations take time: a test starts one and lets settle() run the host until a
 * condition holds, such as the menu being up, the transfer view gone or an alert shown. Results
 * are then read from the disk, the tree in memory and the written catalogue.
 */
#include "app/foundation/PopupResources.h"
#include "kit/devices/SharingFolders.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"
#include "kit/ui/Label.h"
#include "tests/app/filemanager/screen/ScreenTestSupport.h"
#include "tests/support/Artefacts.h"
#include "tests/support/Commands.h"
#include "tests/support/Files.h"
#include "tests/support/Stage.h"

#include <functional>

namespace fs = std::filesystem;

namespace {

// Two roots, with one document in Local/Kitchen. The fileSize of 9 fits the nine bytes of "plan
// data" that SetUp() writes, and the note "n" is looked up after an import to show that attributes
// travel with the document.
const std::string kLibrary
    = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<XML version=\"2.00\">"
      "<Folder key=\"1\" title=\"Local\" isRoot=\"YES\">"
      "<Folder key=\"3\" title=\"Kitchen\" color=\"0\" thumbnail=\"\" iCloud=\"NO\" password=\"\" "
      "passwordType=\"0\" permissions=\"0\">"
      "<File key=\"1\" title=\"Plan\" color=\"2\" file=\"Plan.qlf\" modified=\"2020-01-02 03:04\" "
      "fileSize=\"9\" thumbnail=\"\" note=\"n\" curlAngle=\"20\" customData=\"\"></File>"
      "</Folder></Folder><Folder key=\"2\" title=\"Shared\" isRoot=\"YES\"></Folder></XML>";

// The screen with a small library on disk, driven through its archive and repair operations.
class TransferTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        writeCatalogue(kLibrary);
        ASSERT_TRUE(test::writeFile(documents() / "Local/Kitchen/Plan.qlf", "plan data"));
    }

    fs::path documents() const { return userData() / "Documents"; }
    fs::path temporary() const { return kit::temporaryFolder(); }

    int alertsSaying(const std::string& message) const
    {
        // Counts instead of just finding, so that a test can tell one alert from the same alert
        // shown twice.
        int count = 0;
        for (const auto& alert : test::shownAlerts())
            count += alert->message() == message ? 1 : 0;
        return count;
    }

    bool menuUp() const
    {
        // Each link is tested in turn, because there may be no transfer, or a transfer without a
        // menu controller yet. That lets settle() ask this from the first moment of an export.
        const auto& transfer = screen->transferViewShown();
        return transfer && transfer->documentInteractionController()
            && transfer->documentInteractionController()->isPresented();
    }

    void keepScreenshot(const char* name)
    {
        auto png = host->screenshot();
        ASSERT_TRUE(png);
        test::keepArtefact(*png, name);
    }

    // A received archive made by the zip tool of a one-document library.
    fs::path receivedArchive()
    {
        // The checks here are EXPECTs because a function that returns a value cannot use ASSERT.
        const auto library = temporary() / "hand-built";
        EXPECT_TRUE(test::writeFile(library / "Files.xml", kLibrary));
        // The text differs from the "plan data" in the library, so a test can tell which of the
        // two documents it finds at a path.
        EXPECT_TRUE(test::writeFile(library / "Local/Kitchen/Plan.qlf", "imported plan"));
        const auto archive = temporary() / "received.pelloraArchive";
        // Zipped from inside the folder, so the entries are named Files.xml and
        // Local/Kitchen/Plan.qlf, without "hand-built/" in front.
        EXPECT_TRUE(test::commandOutput("cd '" + library.string() + "' && zip -qr '" + archive.string() + "' ."));
        // With the source folder gone, an import can get the document from the archive alone.
        fs::remove_all(library);
        return archive;
    }
};

TEST_F(TransferTest, ExportOffersTheArchiveAndAReceiverTakesIt)
{
    open();
    screen->startArchiveExport();
    ASSERT_TRUE(screen->transferViewShown());
    host->advance(0.2);
    keepScreenshot("filemanager-archive-progress.png");
    ASSERT_TRUE(test::settle(*host, [&] { return menuUp(); }));
    keepScreenshot("filemanager-archive-menu.png");
    const auto archive = temporary() / "transfer.pelloraArchive";
    EXPECT_TRUE(fs::is_regular_file(archive));
    // A separate tool tests the entries, so the archive is not judged just by the code that wrote
    // it.
    EXPECT_TRUE(test::commandOutput("unzip -tq '" + archive.string() + "'"));

    // Another transfer meanwhile is refused.
    const auto transfer = screen->transferViewShown();
    screen->startArchiveImport((temporary() / "other.pelloraArchive").string());
    // The same view as before means that the first transfer was neither replaced nor ended.
    EXPECT_EQ(screen->transferViewShown(), transfer);

    transfer->documentInteractionController()->sendToApplication(kit::OpenInMenu::kOutboxApplication);
    ASSERT_TRUE(test::settle(*host, [&] { return !screen->transferViewShown(); }));
    EXPECT_FALSE(fs::exists(archive)); // the receiver has its copy
    // "PK" are the first two bytes of a zip file, so the receiver got an archive and not an empty
    // file.
    EXPECT_EQ(test::readFile(fs::path(kit::outboxFolder()) / "transfer.pelloraArchive").substr(0, 2), "PK");
    // Asked through the local copy of the pointer, since the screen no longer returns the view at
    // this point.
    EXPECT_EQ(transfer->superview(), nullptr);
}

TEST_F(TransferTest, AMenuDismissedKeepsTheArchive)
{
    open();
    screen->startArchiveExport();
    ASSERT_TRUE(test::settle(*host, [&] { return menuUp(); }));
    screen->transferViewShown()->documentInteractionController()->dismissMenu(true);
    ASSERT_TRUE(test::settle(*host, [&] { return !screen->transferViewShown(); }));
    // Dismissing ends the transfer as sending does, but nobody has taken the archive, so it must
    // stay.
    EXPECT_TRUE(fs::is_regular_file(temporary() / "transfer.pelloraArchive"));
}

TEST_F(TransferTest, AnExportLackingDocumentsSaysHowManyBeforeTheMenu)
{
    // Removed before the screen opens: the catalogue still lists the document, so the export lacks
    // exactly one, the 1 put into the message below.
    fs::remove(documents() / "Local/Kitchen/Plan.qlf");
    open();
    screen->startArchiveExport();
    const auto told = kit::format(popup_resources::text("_DLG_ARCHIVE_INCOMPLETE_"), 1);
    ASSERT_TRUE(test::settle(*host, [&] { return alertsSaying(told) == 1; }));
    // A full second with the alert still up shows that the menu waits for the answer and is not
    // merely slow.
    host->advance(1);
    EXPECT_FALSE(menuUp());
    test::shownAlerts().front()->dismissWithClickedButtonIndex(0, false);
    EXPECT_TRUE(test::settle(*host, [&] { return menuUp(); }));
}

TEST_F(TransferTest, AWidthChangePresentsTheMenuAgain)
{
    open();
    screen->startArchiveExport();
    ASSERT_TRUE(test::settle(*host, [&] { return menuUp(); }));
    const auto transfer = screen->transferViewShown();
    const auto menu = transfer->documentInteractionController();
    // Width and height are swapped, as a rotation would do.
    transfer->setFrame(kit::Rect::make(0, 0, transfer->frame().size.height, transfer->frame().size.width));
    transfer->layoutIfNeeded();
    // The menu must first be seen to go down. Without this wait the next condition would hold at
    // once, met by the old presentation.
    ASSERT_TRUE(test::settle(*host, [&] { return !menu->isPresented(); }));
    ASSERT_TRUE(test::settle(*host, [&] { return menuUp(); }));
    EXPECT_EQ(screen->transferViewShown(), transfer);
    // The same controller is presented again; the export is not started a second time.
    EXPECT_EQ(transfer->documentInteractionController(), menu);
}

TEST_F(TransferTest, ImportAddsTheArchiveBelowLocalAndWritesTheCatalogue)
{
    open();
    const auto archive = receivedArchive();
    screen->startArchiveImport(archive.string());
    ASSERT_TRUE(test::settle(*host, [&] { return !screen->transferViewShown(); }));

    EXPECT_FALSE(fs::exists(archive));
    // The archive's own Local root becomes a folder below the library's Local. That is why the
    // path has "Local" twice and the existing Kitchen/Plan.qlf keeps its text.
    EXPECT_EQ(test::readFile(documents() / "Local/Local/Kitchen/Plan.qlf"), "imported plan");
    EXPECT_EQ(test::readFile(documents() / "Local/Kitchen/Plan.qlf"), "plan data");
    const auto* imported = screen->getXMLTree().getItemAtPath("Local/Local/Kitchen/Plan.qlf");
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(imported->attribute("note"), "n");
    // In the starting catalogue the title "Local" is followed by isRoot. A colour straight after
    // it can come only from the imported folder, so this shows that the file was written anew.
    EXPECT_NE(test::readFile(userData() / "Files.xml").find("Local\" color"), std::string::npos);
    EXPECT_EQ(test::shownAlerts().size(), 0u);
}

TEST_F(TransferTest, AnUnreadableArchiveIsToldOnceAndEndsTheTransfer)
{
    struct Case {
        const char* name;
        // No value means that no file is created at the path at all.
        std::optional<std::string> bytes;
    };
    const Case cases[] = { { "not a zip", "plain text, no archive" }, { "no file", std::nullopt } };
    open();
    // Taken after open(), so that the comparison shows changes made by the imports and not by the
    // opening.
    const auto before = test::readFile(userData() / "Files.xml");
    const std::string told = popup_resources::text("_DLG_ARCHIVE_UNREADABLE_");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = temporary() / "bad.pelloraArchive";
        // Both cases use one path; without this the "no file" case could find the text file of the
        // case before.
        fs::remove(path);
        if (c.bytes) {
            ASSERT_TRUE(test::writeFile(path, *c.bytes));
        }
        screen->startArchiveImport(path.string());
        ASSERT_TRUE(test::settle(*host, [&] { return !screen->transferViewShown(); }));
        EXPECT_EQ(alertsSaying(told), 1);
        // Clears the alerts away so that the next case counts its own message from zero.
        for (const auto& alert : test::shownAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        host->advance(1);
        EXPECT_EQ(test::readFile(userData() / "Files.xml"), before);
        EXPECT_FALSE(fs::exists(temporary() / "Archive"));
    }
}

TEST_F(TransferTest, RepairAdoptsWhatIsOnDiskBehindAnOverlayThenTells)
{
    // A document on disk that the catalogue does not know, which is what the repair has to find.
    ASSERT_TRUE(test::writeFile(documents() / "Local/Kitchen/Copied.qlf", "copied"));
    open();
    screen->rebuildLocalFileStructure();
    // A short step, so that the picture catches the overlay before the repair has finished.
    host->advance(0.05);
    keepScreenshot("filemanager-repair-overlay.png");
    ASSERT_TRUE(test::settle(*host, [&] { return alertsSaying("File index rebuilt") == 1; }));
    host->advance(1);
    keepScreenshot("filemanager-repair-done.png");
    EXPECT_EQ(test::shownAlerts().front()->buttonTitleAtIndex(0), "OK");
    EXPECT_EQ(test::shownAlerts().front()->title(), "");
    EXPECT_NE(screen->getXMLTree().getItemAtPath("Local/Kitchen/Copied.qlf"), nullptr);
    EXPECT_NE(test::readFile(userData() / "Files.xml").find("Copied.qlf"), std::string::npos);
    // Looks through the children of the screen's direct subviews for a label that still carries
    // the overlay's text; finding none means that the overlay is gone.
    for (const auto& child : screen->view()->subviews())
        for (const auto& part : child->subviews())
            if (auto* label = dynamic_cast<kit::Label*>(part.get())) {
                EXPECT_NE(label->text(), popup_resources::text("_DLG_REBUILD_XML_"));
            }
}

TEST_F(TransferTest, RepairWithNothingToDoLeavesTheCatalogueFile)
{
    open();
    const auto written = fs::last_write_time(userData() / "Files.xml");
    const auto before = test::readFile(userData() / "Files.xml");
    screen->rebuildLocalFileStructure();
    ASSERT_TRUE(test::settle(*host, [&] { return alertsSaying("File index rebuilt") == 1; }));
    EXPECT_EQ(test::readFile(userData() / "Files.xml"), before);
    // Equal text alone would also hold after a rewrite with the same content; the unchanged time
    // shows that the file was not written at all.
    EXPECT_EQ(fs::last_write_time(userData() / "Files.xml"), written);
}

TEST_F(TransferTest, ADamagedCatalogueIsRebuiltFromTheDiskOnceTheUserIsTold)
{
    // Replaces the good catalogue from SetUp() with one that breaks off inside a tag, while the
    // document stays on disk.
    writeCatalogue("<XML version=\"2.00\"><Folder");
    open();
    const auto copy = screen->documentStore().damagedCatalogueCopy();
    ASSERT_TRUE(copy);
    ASSERT_EQ(test::shownAlerts().size(), 1u);
    // The rebuild is awaited only after the user has closed the first alert, which must be the
    // only one at that point.
    test::shownAlerts().front()->dismissWithClickedButtonIndex(0, false);
    ASSERT_TRUE(test::settle(*host, [&] { return alertsSaying("File index rebuilt") == 1; }));

    EXPECT_NE(screen->getXMLTree().getItemAtPath("Local/Kitchen/Plan.qlf"), nullptr);
    EXPECT_NE(test::readFile(userData() / "Files.xml").find("Plan.qlf"), std::string::npos);
    // The copy still holds the damaged text unchanged after the rebuild has written a new
    // catalogue.
    EXPECT_EQ(test::readFile(*copy), "<XML version=\"2.00\"><Folder");
}

} // namespace
