// The Share tab of the open project: its menu and selection page, and every road out of it, read
// back by real outside peers (poppler, Python's email module, ImageMagick).
#include "app/editor/ProjectEditingExports.h"
#include "app/editor/ToolBarButtonItem.h"
#include "app/foundation/ExportFiles.h"
#include "app/foundation/PicturePdf.h"
#include "app/foundation/PopupResources.h"
#include "app/foundation/PrintingLibrary.h"
#include "app/foundation/QLPopup.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/devices/Analytics.h"
#include "kit/devices/PhotoLibrary.h"
#include "kit/devices/PrintController.h"
#include "kit/devices/SharingFolders.h"
#include "kit/foundation/Paths.h"
#include "kit/ui/Application.h"
#include "kit/ui/Device.h"
#include "kit/ui/HeadsUpNotice.h"
#include "kit/ui/Label.h"
#include "kit/ui/Pasteboard.h"
#include "tests/app/editor/EditorTestOwner.h"
#include "tests/support/Artefacts.h"
#include "tests/support/ExportReaders.h"
#include "tests/support/Files.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// The PDF checks search for this as one string, so it has to stay short enough not to wrap on the
// notes page.
constexpr const char* kNotes = "Tiles to order: 14 boxes";

using test::sd;

// Holds PDF page sizes as well as picture sizes. The tests compare the two directly, so a
// picture's page is expected to measure as many points as the picture's size.
struct PageSize {
    double width = 0;
    double height = 0;
};

// Reads the two leading numbers and ignores what follows, so "612 x 792 pts (letter)" gives 612
// and 792. Text that does not fit leaves zeros, which then fail the comparison with the expected
// page.
PageSize parsePage(const std::string& text)
{
    PageSize size;
    std::sscanf(text.c_str(), "%lf x %lf", &size.width, &size.height);
    return size;
}

// A missing folder counts as 0 instead of throwing, since a road that saved nothing may not have
// made it. Subfolders count as one entry and are not entered.
std::size_t filesIn(const fs::path& folder)
{
    std::error_code missing;
    return fs::exists(folder, missing) ? std::size_t(std::distance(fs::directory_iterator(folder), {})) : 0;
}

// Labels are compared exactly, so the default asks for a hit with an empty label, not for one with
// any label. Hits pile up over a test; the fixture clears them once, before the project is opened.
bool eventSent(const std::string& action, const std::string& label = "")
{
    for (const auto& hit : kit::analytics().recordedHits())
        if (hit.kind == kit::AnalyticsHit::Kind::event && hit.category == "documentEditor" && hit.action == action
            && hit.label == label)
            return true;
    return false;
}

class ShareRoadsTest : public testing::Test, public test::EditorFixture {
protected:
    // A small screen keeps the high-resolution snapshots small.
    explicit ShareRoadsTest(const std::string& device = "iphone-se")
        : test::EditorFixture(device)
        , library("QUILLON_PHOTO_LIBRARY", (home.path() / "Pictures").c_str())
    {
        test::writeProject(path);
        // The source of the names expected below: "Kitchen.pdf", "Kitchen detail.jpg" and the
        // subject "Quillon Project (Kitchen)".
        shell->documentName = "Kitchen";
        shell->documentPath = path.string();
        // Comes after `library` has set the folder's environment variable in the initializer list,
        // so the shared library starts over inside this test's temporary home.
        kit::PhotoLibrary::shared().reset();
        kit::analytics().clearRecordedHits();
        open(path);
    }

    // These switches belong to the process and not to the fixture: mail turned off here would
    // still be off for the next test.
    ~ShareRoadsTest() override
    {
        kit::MailComposer::setCanSendMail(true);
        kit::MessageComposer::setCanSendText(true);
        kit::MessageComposer::setCanSendAttachments(true);
        kit::PrintController::setPrintingAvailable(true);
        kit::PhotoLibrary::shared().reset();
        kit::Device::setOrientation(1);
    }

    void setZoom(float zoom)
    {
        // The second vector's x is the inverse of the zoom, so zoom 2 stores 0.5 and zoom 0.95
        // about 1.053. The first vector keeps the camera centred.
        ASSERT_TRUE(onDrawThread([&] { canvas().camera().setCurrentCameraPair({ { 0, 0, 0 }, { 1 / zoom, 0, 0 } }); }));
    }

    // By a tap, or by the tab's action when a menu of another road covers the tab.
    QLPopup& openShareMenu(bool tap = true)
    {
        if (tap)
            host.tap(*view().shareButton());
        else
            view().shareButtonPressed(view().shareButton().get());
        host.advance(0.3);
        EXPECT_TRUE(view().sharePopup());
        // The view holds the menu, so the reference is good only while `sharePopup()` still
        // returns it.
        return *view().sharePopup();
    }

    // Chooses `code`'s item in a new share menu, switching the selection page's rows to `mask` when
    // the menu asks (without the current view or notes to offer it exports the whole drawing).
    void share(int code, int mask = 1)
    {
        auto& menu = openShareMenu(false);
        switch (code) {
        case 3:
            menu.libraryButtonAction();
            break;
        case 4:
            menu.printButtonAction();
            break;
        case 29:
            menu.sendBySMSButtonAction();
            break;
        case 30:
            menu.copyToClipboardButtonAction();
            break;
        default:
            // Mail and Open In take two presses, first the road and then the format. Codes 5, 6
            // and 7 mail the PDF, the pictures and the project; 13, 18 and 19 open the same three
            // in another application.
            code == 13 || code == 18 || code == 19 ? menu.openInButtonAction() : menu.mailButtonAction();
            code == 5 || code == 13       ? menu.mailPdfButtonAction()
                : code == 6 || code == 18 ? menu.mailImagesButtonAction()
                                          : menu.mailProjectButtonAction();
            break;
        }
        // With no popup left the road started at once and `menu` must not be used any more, so the
        // rows are touched only in here.
        if (view().sharePopup()) {
            // Each row stands for one bit, so mask 5 is the whole drawing (1) with the notes (4).
            // A press flips a row, hence only rows that differ from the mask are pressed: for mask
            // 4 the whole drawing, selected at first, is switched off and the notes on. Rows the
            // menu does not offer are null and skipped.
            const std::pair<QLShareSelectionButton*, int> rows[]
                = { { menu.wholeProjectButton(), 1 }, { menu.currentViewButton(), 2 }, { menu.notesButton(), 4 } };
            for (const auto& [row, bit] : rows)
                if (row && row->selected() != ((mask & bit) != 0))
                    menu.switchButtonPressed(*row);
            menu.endExportSelection(*menu.goButton());
        }
        EXPECT_FALSE(view().sharePopup());
    }

    ProjectEditingExports& roads() { return view().exports(); }

    // The road handed over or ended: presentation on, no pause and nothing busy.
    bool settled()
    {
        return canvas().shouldPresent() && view().glAnimationPauseCount() == 0
            && view().activityIndicatorRetainCount() == 0;
    }
    // Also true when no road has begun, so where the hand-over matters the tests wait for that
    // first and call this afterwards.
    [[nodiscard]] bool roadEnded()
    {
        return beatUntil([&] { return settled(); });
    }
    [[nodiscard]] bool mailShown()
    {
        // The composer can exist before it is on screen; it counts as shown once its view is in a
        // window.
        return beatUntil([&] { return roads().mailComposer() && roads().mailComposer()->view()->window(); });
    }

    // Sends the shown mail and reads the message from the outbox.
    test::MailReading sendMail()
    {
        // Emptied first, so the message found below is the one sent now and not one from an
        // earlier road.
        fs::remove_all(kit::outboxFolder());
        roads().mailComposer()->setToRecipients({ "ann@example.com" }); // as the user types it
        roads().mailComposer()->send();
        host.advance(1);
        for (const auto& entry : fs::directory_iterator(kit::outboxFolder()))
            if (entry.path().extension() == ".eml")
                return test::readMail(entry.path(), parts);
        // The empty result lets the caller's comparisons fail normally instead of reading a
        // message that does not exist.
        ADD_FAILURE() << "no message in the outbox";
        return {};
    }

    // The size of the canvas's snapshot of the whole drawing or the current view.
    PageSize snapshotSize(bool useZoom)
    {
        // Both values are shared with the block, which may run after this function has given up
        // waiting.
        auto size = std::make_shared<PageSize>();
        auto done = std::make_shared<std::atomic<bool>>(false);
        (void)canvas().performBlockForSnapshotImageCreation(
            [size, done](const kit::Image& picture) {
                *size = { picture.size().width, picture.size().height };
                // Stored after the size has been written: whoever sees true here also sees the
                // finished size.
                done->store(true);
            },
            ScreenshotInfo { useZoom });
        EXPECT_TRUE(beatUntil([&] { return done->load(); }));
        return *size;
    }

    // The pixels of the frame the canvas shows, once it has shown new ones.
    std::vector<std::uint8_t> presentedFrame()
    {
        auto frames = std::make_shared<int>(0);
        canvas().framePresented = [frames](const kit::Image&) { ++*frames; };
        // Waits for a second frame because the first may already have been under way, with the old
        // picture, when the wait began. Each beat asks for a frame, so an idle canvas presents as
        // well.
        EXPECT_TRUE(beatUntil([&] {
            canvas().setNeedsFrame();
            return *frames >= 2;
        }));
        canvas().framePresented = nullptr;
        const auto& frame = canvas().layer().contents();
        // The pixels are copied, so the result stays as it is when later frames replace the
        // layer's contents.
        return frame ? std::vector<std::uint8_t>(frame->pixels().begin(), frame->pixels().end())
                     : std::vector<std::uint8_t> {};
    }

    // May be called with no alert on screen, as most cases of the exit table do; then only the
    // host's time moves on.
    void dismissAlert()
    {
        if (const auto alert = test::shownAlert())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        host.advance(1);
    }

    void screenshot(const char* name)
    {
        const auto png = host.screenshot();
        ASSERT_TRUE(png);
        test::keepArtefact(*png, name);
    }

    fs::path exportFolder() { return ExportFiles::exportFolder().value(); }

    // Where `readMail` puts the attachments, so tests open them here by the name they had in the
    // message.
    fs::path parts = home.path() / "parts";
    // Members are destroyed after the destructor's body, so the variable is still set while the
    // body resets the photo library.
    test::ScopedEnvironment library;
};

void expectPages(const std::vector<std::string>& pages, const std::vector<PageSize>& expected)
{
    // Stops here when the counts differ, as the loop uses one index for both lists. The half point
    // allowed below covers sizes rounded in the printed text.
    ASSERT_EQ(pages.size(), expected.size());
    for (std::size_t k = 0; k < pages.size(); ++k) {
        SCOPED_TRACE("page " + std::to_string(k + 1));
        const PageSize page = parsePage(pages[k]);
        EXPECT_NEAR(page.width, expected[k].width, 0.5);
        EXPECT_NEAR(page.height, expected[k].height, 0.5);
    }
}

TEST_F(ShareRoadsTest, MenuAsksForASelectionOnlyWhenThereIsMoreThanTheWholeDrawing)
{
    struct Case {
        float zoom;
        const char* notes;
    };
    // Zooms of 1.05 and 0.95 are close enough to 1 to offer no current view, and empty notes count
    // like absent ones. Only the whole drawing is left, so the road starts without a selection
    // page.
    for (const Case c : { Case { 1.05f, nullptr }, Case { 0.95f, "" } }) {
        SCOPED_TRACE(c.zoom);
        setZoom(c.zoom);
        view().setNotesText(c.notes ? std::optional<std::string>(c.notes) : std::nullopt);
        // Cleared so that the 1 read afterwards must have been set by this road.
        view().pushExportSelection(0);
        auto& menu = openShareMenu();
        menu.libraryButtonAction();
        EXPECT_FALSE(view().sharePopup()) << "code 3 at once";
        EXPECT_EQ(view().currentExportSelection(), 1);
        ASSERT_TRUE(roadEnded());
    }

    // Zoom 2 and real notes bring all three rows. The page opens with just the whole drawing
    // selected; Go is disabled when that is switched off and enabled again by the notes alone,
    // which gives selection 4.
    setZoom(2);
    view().setNotesText(std::string(kNotes));
    auto& menu = openShareMenu();
    screenshot("share-menu.png");
    menu.libraryButtonAction();
    host.advance(0.3);
    ASSERT_TRUE(view().sharePopup());
    ASSERT_TRUE(menu.wholeProjectButton() && menu.currentViewButton() && menu.notesButton());
    screenshot("share-menu-selection.png");
    EXPECT_TRUE(menu.wholeProjectButton()->selected());
    EXPECT_FALSE(menu.currentViewButton()->selected());
    EXPECT_FALSE(menu.notesButton()->selected());
    EXPECT_TRUE(menu.goButton()->enabled());
    menu.switchButtonPressed(*menu.wholeProjectButton());
    EXPECT_FALSE(menu.goButton()->enabled()) << "nothing to export";
    menu.switchButtonPressed(*menu.notesButton());
    EXPECT_TRUE(menu.goButton()->enabled());
    menu.endExportSelection(*menu.goButton());
    EXPECT_EQ(view().currentExportSelection(), 4);
    ASSERT_TRUE(roadEnded());
    EXPECT_TRUE(eventSent("shareLibrary"));
}

TEST_F(ShareRoadsTest, PrintWithoutAPrinterDoesNothingVisible)
{
    kit::PrintController::setPrintingAvailable(false);
    share(4, 1);
    // Gives a panel, an alert or a pause that comes late the time to appear; checked at once, the
    // test could pass too early.
    host.advance(1);
    EXPECT_TRUE(settled());
    EXPECT_FALSE(kit::PrintController::sharedPrintController().isPresented());
    EXPECT_FALSE(test::shownAlert());
    EXPECT_FALSE(eventSent("sharePrint"));
}

TEST_F(ShareRoadsTest, PicturesFollowTheSelection)
{
    setZoom(2);
    view().setNotesText(std::string(kNotes));
    // Both sizes are measured on the canvas at zoom 2 before any road runs, so the table depends
    // on no fixed screen size.
    const PageSize whole = snapshotSize(false);
    const PageSize detail = snapshotSize(true);
    const PageSize notes { 612, 792 };
    const std::string notesBody = std::string("Notes:\n") + kNotes;
    const fs::path printed = fs::path(kit::printFolder()) / (std::string(PrintingLibrary::kDataJobName) + ".pdf");
    const fs::path libraryFolder = kit::PhotoLibrary::shared().folder();

    struct Case {
        int mask;
        std::vector<PageSize> printPages;
        std::vector<PageSize> mailPages;
        std::vector<std::string> attachments;
        std::size_t libraryFiles;
    };
    // Notes come first in print but last in the mailed PDF. There they take the size of the page
    // before them: selection 7 prints notes, whole, detail, and mails whole, detail and a notes
    // page of the detail's size. Alone they get 612 x 792. As mailed pictures they are only the
    // body, so selection 4 has no attachment, while the photo library receives them as a picture
    // and selection 7 saves 3 files.
    const Case cases[] = {
        { 1, { whole }, { whole }, { "Kitchen.jpg|image/jpeg" }, 1 },
        { 3, { whole, detail }, { whole, detail }, { "Kitchen.jpg|image/jpeg", "Kitchen detail.jpg|image/jpeg" }, 2 },
        { 4, { notes }, { notes }, {}, 1 },
        { 7, { notes, whole, detail }, { whole, detail, detail },
            { "Kitchen.jpg|image/jpeg", "Kitchen detail.jpg|image/jpeg" }, 3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("selection " + std::to_string(c.mask));
        const bool withNotes = c.mask & 4;

        share(4, c.mask);
        auto& printer = kit::PrintController::sharedPrintController();
        ASSERT_TRUE(beatUntil([&] { return printer.isPresented(); }));
        if (c.mask == 7)
            screenshot("share-print-panel.png");
        // The job name is the same for each case, so without this a failed print could pass with
        // the previous case's file.
        fs::remove(printed);
        printer.print();
        host.advance(1);
        ASSERT_TRUE(roadEnded());
        expectPages(test::pdfPages(printed), c.printPages);
        if (withNotes) {
            EXPECT_NE(test::pdfPageText(printed, 1).find(kNotes), std::string::npos);
        }

        share(5, c.mask);
        ASSERT_TRUE(mailShown());
        auto mail = sendMail();
        ASSERT_TRUE(roadEnded());
        EXPECT_EQ(
            mail.summary(), (std::vector<std::string> { "Quillon Project (Kitchen)", "Kitchen.pdf|application/pdf" }));
        expectPages(test::pdfPages(parts / "Kitchen.pdf"), c.mailPages);
        if (withNotes) {
            // The notes page is the last one here, so the number of expected pages is also its
            // page number.
            EXPECT_NE(
                test::pdfPageText(parts / "Kitchen.pdf", int(c.mailPages.size())).find(kNotes), std::string::npos);
        }
        EXPECT_EQ(mail.body, withNotes ? notesBody : "");

        share(6, c.mask);
        ASSERT_TRUE(mailShown());
        mail = sendMail();
        ASSERT_TRUE(roadEnded());
        EXPECT_EQ(mail.attachments, c.attachments);
        EXPECT_EQ(mail.body, withNotes ? notesBody : "");
        // Attachments are listed as "name|type"; the part before the bar, such as "Kitchen.jpg",
        // is the file's name in `parts`.
        for (const auto& attachment : c.attachments)
            EXPECT_EQ(test::jpegQuality(parts / attachment.substr(0, attachment.find('|'))), "80");

        fs::remove_all(libraryFolder);
        // The view keeps its last notice, so from the second case on a non-null one proves
        // nothing. A different pointer shows that this save has finished.
        const auto previous = view().HUD();
        share(3, c.mask);
        ASSERT_TRUE(beatUntil([&] { return view().HUD() != previous; }));
        ASSERT_TRUE(roadEnded());
        EXPECT_EQ(filesIn(libraryFolder), c.libraryFiles);
    }
}

TEST_F(ShareRoadsTest, SingleSnapshotRoadsHandOverTheirFiles)
{
    // A project mail in a fresh editor has no body; after a selection with notes it carries them.
    view().setNotesText(std::string(kNotes));
    // The project road asks for no selection and follows the one already stored. A fresh editor
    // has none with notes, so the body is empty although notes were set.
    share(7);
    ASSERT_TRUE(mailShown());
    auto mail = sendMail();
    ASSERT_TRUE(roadEnded());
    EXPECT_EQ(mail.summary(),
        (std::vector<std::string> { "Quillon Project (Kitchen)", "Kitchen.Quillon|application/custom" }));
    EXPECT_EQ(mail.body, "");
    EXPECT_EQ(test::readFile(parts / "Kitchen.Quillon"), test::readFile(path));
    EXPECT_TRUE(eventSent("shareEmailProject"));

    // Selection 5 is the whole drawing (1) with the notes (4); the same road now carries the notes
    // as its body.
    view().pushExportSelection(5);
    share(7);
    ASSERT_TRUE(mailShown());
    EXPECT_EQ(sendMail().body, std::string("Notes:\n") + kNotes);
    ASSERT_TRUE(roadEnded());

    share(29);
    ASSERT_TRUE(beatUntil([&] { return roads().messageComposer() != nullptr; }));
    host.advance(0.5);
    screenshot("share-message-composer.png");
    fs::remove_all(kit::outboxFolder());
    roads().messageComposer()->send();
    host.advance(1);
    ASSERT_TRUE(roadEnded());
    // The outbox was emptied before sending, so the loop meets just this message.
    for (const auto& entry : fs::directory_iterator(kit::outboxFolder()))
        mail = test::readMail(entry.path(), parts);
    EXPECT_EQ(mail.attachments, (std::vector<std::string> { "Project.jpg|image/jpeg" }));
    EXPECT_EQ(test::jpegQuality(parts / "Project.jpg"), "60");

    share(13);
    ASSERT_TRUE(beatUntil([&] { return roads().documentInteractionController() != nullptr; }));
    ASSERT_TRUE(roadEnded());
    screenshot("share-open-in-menu.png");
    EXPECT_EQ(roads().documentInteractionController()->path(), (exportFolder() / "Kitchen.pdf").string());
    EXPECT_EQ(test::pdfPages(exportFolder() / "Kitchen.pdf").size(), 1u);

    // An older file under the same name must be replaced; the JPEG quality read below could not
    // come from this text.
    ASSERT_TRUE(test::writeFile(exportFolder() / "Kitchen.jpg", "an older picture"));
    share(18);
    // The controller of the PDF road is still there, so the wait looks at its path: being non-null
    // would hold before the picture is ready.
    ASSERT_TRUE(beatUntil(
        [&] { return roads().documentInteractionController()->path() == (exportFolder() / "Kitchen.jpg").string(); }));
    ASSERT_TRUE(roadEnded());
    EXPECT_EQ(test::jpegQuality(exportFolder() / "Kitchen.jpg"), "100");

    share(19);
    // Checked without waiting: the project is a copy of a file and needs no rendering, so the new
    // path has to be there when `share` returns.
    ASSERT_TRUE(roads().documentInteractionController());
    EXPECT_EQ(roads().documentInteractionController()->path(), (exportFolder() / "Kitchen.Quillon").string());
    EXPECT_EQ(test::readFile(exportFolder() / "Kitchen.Quillon"), test::readFile(path));
    EXPECT_EQ(view().currentExportSelection(), 5) << "no selection asked for these";

    // Puts a string in place of any picture, so the wait below ends only with the one copied by
    // this road.
    kit::Pasteboard::general().setString("before");
    share(30);
    ASSERT_TRUE(beatUntil([&] { return kit::Pasteboard::general().image().has_value(); }));
    ASSERT_TRUE(roadEnded());
    EXPECT_EQ(kit::Pasteboard::general().image()->size().width, snapshotSize(false).width);
}

TEST(NotesPage, ShrinksTheTextToFitAndStopsAtTenPoints)
{
    test::TempHome home;
    const std::string shortText = "Notes:\nTiles";
    std::string longText = "Notes:";
    // The 2500 words make about 21,000 characters, more than a page holds even at 10 points, so
    // the size has to stop at its lower limit.
    for (int k = 0; k < 2500; ++k)
        longText += " word" + std::to_string(k);
    longText += " lastword";
    EXPECT_EQ(PicturePdf::notesFontSize(shortText, PicturePdf::kDocumentBounds.size), 26);
    EXPECT_EQ(PicturePdf::notesFontSize(longText, PicturePdf::kDocumentBounds.size), 10);

    const fs::path file = home.path() / "notes.pdf";
    PicturePdf pdf(file.string());
    pdf.addNotesPage(PicturePdf::kDocumentBounds, shortText);
    pdf.addNotesPage(PicturePdf::kDocumentBounds, longText);
    ASSERT_TRUE(pdf.close());
    const auto large = test::pdfWords(file, 1);
    const auto small = test::pdfWords(file, 2);
    ASSERT_FALSE(large.empty());
    ASSERT_FALSE(small.empty());
    const double largeHeight = large.back().yMax - large.back().yMin;
    const double smallHeight = small.front().yMax - small.front().yMin;
    // The height of a word's box grows with the font, so 26 points against 10 gives the ratio 2.6.
    // This checks the sizes in the written file, not just the calculated ones.
    EXPECT_NEAR(largeHeight / smallHeight, 2.6, 0.15);
    EXPECT_LT(large.front().yMin, 26) << "from the page's top";
    for (const auto& word : small)
        EXPECT_NE(word.text, "lastword") << "runs off the page";
    // The page is 792 points high and y runs downwards, so the last word that fits must end within
    // two lines of the bottom: the text is cut by the page's edge and not earlier.
    EXPECT_GT(small.back().yMax, 792 - 2 * smallHeight);
}

// Every road ends with the canvas presenting, the draw thread running and nothing busy, whether
// its hand-over was used, cancelled, failed or never possible.
TEST_F(ShareRoadsTest, EveryExitGivesTheCanvasBack)
{
    struct Case {
        const char* name;
        int code;
        std::function<void()> before; // after the code, before the road reaches its hand-over
        std::function<void()> handOver;
        std::string alert; // the message of the alert the road ends with; empty for none
    };
    const std::string noMailAlert = popup_resources::text("_DLG_NO_MAIL_", "Quillon");
    const std::string pdfNotWrittenAlert = popup_resources::text("_DLG_PDF_NOT_CREATED_");
    const auto mailed = [&] {
        ASSERT_TRUE(mailShown());
        roads().mailComposer()->setToRecipients({ "ann@example.com" }); // as the user types it
        roads().mailComposer()->send();
    };
    const auto cancelled = [&] {
        ASSERT_TRUE(mailShown());
        roads().mailComposer()->deleteDraft();
    };
    const fs::path exports = fs::path(kit::temporaryFolder()) / ExportFiles::kFolderName;
    const auto failed = [&] {
        ASSERT_TRUE(mailShown());
        fs::remove_all(kit::outboxFolder());
        // A plain file where the outbox folder belongs makes the sending itself fail, after the
        // composer was shown as usual.
        ASSERT_TRUE(test::writeFile(kit::outboxFolder(), "not a folder"));
        roads().mailComposer()->setToRecipients({ "ann@example.com" }); // as the user types it
        roads().mailComposer()->send();
    };
    // Used after the menu item was accepted, so mail disappears while the road is under way and
    // the alert comes at its end.
    const auto noMail = [] { kit::MailComposer::setCanSendMail(false); };
    const auto message = [&](bool send) {
        // `send` is captured by value because the returned function runs long after `message` has
        // returned; `printer` and `openIn` do the same with their flags.
        return [&, send] {
            ASSERT_TRUE(beatUntil([&] { return roads().messageComposer() != nullptr; }));
            send ? roads().messageComposer()->send() : roads().messageComposer()->cancel();
        };
    };
    const auto printer = [&](bool print) {
        return [&, print] {
            auto& controller = kit::PrintController::sharedPrintController();
            ASSERT_TRUE(beatUntil([&] { return controller.isPresented(); }));
            print ? controller.print() : controller.cancel();
        };
    };
    const auto openIn = [&](bool send) {
        return [&, send] {
            ASSERT_TRUE(beatUntil([&] { return roads().documentInteractionController() != nullptr; }));
            const auto menu = roads().documentInteractionController();
            send ? menu->sendToApplication(kit::OpenInMenu::kOutboxApplication) : menu->dismissMenu(false);
        };
    };
    const Case cases[] = {
        { "mail PDF sent", 5, {}, mailed, {} },
        { "mail PDF cancelled", 5, {}, cancelled, {} },
        { "mail PDF failed", 5, {}, failed, {} },
        { "mail PDF, mail gone", 5, noMail, {}, noMailAlert },
        { "mail pictures sent", 6, {}, mailed, {} },
        { "mail pictures cancelled", 6, {}, cancelled, {} },
        { "mail pictures, mail gone", 6, noMail, {}, noMailAlert },
        { "mail project sent", 7, {}, mailed, {} },
        { "mail project, mail gone", 7, noMail, {}, noMailAlert },
        { "message sent", 29, {}, message(true), {} },
        { "message cancelled", 29, {}, message(false), {} },
        { "no messages", 29, [] { kit::MessageComposer::setCanSendText(false); }, {}, {} },
        { "no message attachments", 29, [] { kit::MessageComposer::setCanSendAttachments(false); }, {}, {} },
        { "printed", 4, {}, printer(true), {} },
        { "print cancelled", 4, {}, printer(false), {} },
        { "printer gone: job refused", 4, [] { kit::PrintController::setPrintingAvailable(false); }, {}, {} },
        { "open in picture sent", 18, {}, openIn(true), {} },
        { "open in PDF dismissed", 13, {}, openIn(false), {} },
        { "open in PDF, file not written", 13,
            [&] {
                // With a plain file in place of the export folder the PDF cannot be written, and
                // the road has to end with an alert instead of a menu.
                fs::remove_all(exports);
                ASSERT_TRUE(test::writeFile(exports, "not a folder"));
            },
            {}, pdfNotWrittenAlert },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        share(c.code, 1);
        // `share` has started the road but the host has not been advanced since, so the change
        // made here comes before the hand-over.
        if (c.before)
            c.before();
        if (c.handOver)
            c.handOver();
        host.advance(1);
        EXPECT_TRUE(roadEnded());
        EXPECT_FALSE(roads().mailComposer());
        EXPECT_FALSE(roads().messageComposer());
        EXPECT_FALSE(roads().documentInteractionController());
        // Checks both directions: a case with a message must show its alert, and one without must
        // show none, even when sending failed.
        EXPECT_EQ(test::shownAlert() != nullptr, !c.alert.empty());
        if (!c.alert.empty() && test::shownAlert()) {
            EXPECT_EQ(test::shownAlert()->message(), c.alert);
        }
        dismissAlert();
        kit::MailComposer::setCanSendMail(true);
        kit::MessageComposer::setCanSendText(true);
        kit::MessageComposer::setCanSendAttachments(true);
        kit::PrintController::setPrintingAvailable(true);
        fs::remove_all(kit::outboxFolder());
        // Takes away the plain file put there by the last case. A real folder stays, and a missing
        // path makes the removal do nothing.
        if (!fs::is_directory(exports))
            fs::remove(exports);
    }
    // Without mail the mail items render nothing.
    kit::MailComposer::setCanSendMail(false);
    // Here mail is off before the item is chosen, unlike the table's cases: the canvas is settled
    // and the alert up as soon as `share` returns, with no wait.
    for (int code : { 5, 6, 7 }) {
        share(code, 1);
        EXPECT_TRUE(settled());
        ASSERT_TRUE(test::shownAlert());
        dismissAlert();
    }
}

// The pictures of a road are drawn on the on-screen canvas, tile by tile through a camera moved
// onto each tile: once the road has ended the view shows the drawing as before, through the same
// camera.
TEST_F(ShareRoadsTest, EveryRoadLeavesTheViewAsItWas)
{
    view().setNotesText(std::string(kNotes));
    // Off centre and zoomed in, so a road that put the camera back to its home position instead of
    // this one would be noticed.
    ASSERT_TRUE(onDrawThread([&] { canvas().camera().setCurrentCameraPair({ { 0.3f, -0.2f, 0 }, { 0.5f, 0, 0 } }); }));
    const auto camera = canvas().camera().currentCameraPair();
    const std::vector<std::uint8_t> shown = presentedFrame();

    const auto mailed = [&] {
        ASSERT_TRUE(mailShown());
        roads().mailComposer()->setToRecipients({ "ann@example.com" }); // as the user types it
        roads().mailComposer()->send();
    };
    const auto openIn = [&] {
        ASSERT_TRUE(beatUntil([&] { return roads().documentInteractionController() != nullptr; }));
        roads().documentInteractionController()->dismissMenu(false);
    };
    struct Case {
        const char* name;
        int code;
        std::function<void()> handOver;
    };
    // The library case takes its `previous` notice while this table is built, before any road
    // runs, so its wait ends with the first new notice.
    const Case cases[] = {
        { "print", 4,
            [&] {
                auto& printer = kit::PrintController::sharedPrintController();
                ASSERT_TRUE(beatUntil([&] { return printer.isPresented(); }));
                printer.cancel();
            } },
        { "library", 3,
            [&, previous = view().HUD()] { ASSERT_TRUE(beatUntil([&] { return view().HUD() != previous; })); } },
        { "mail-pdf", 5, mailed },
        { "mail-images", 6, mailed },
        { "mail-project", 7, mailed },
        { "message", 29,
            [&] {
                ASSERT_TRUE(beatUntil([&] { return roads().messageComposer() != nullptr; }));
                roads().messageComposer()->cancel();
            } },
        { "more-pdf", 13, openIn },
        { "more-images", 18, openIn },
        { "more-project", 19, openIn },
        { "clipboard", 30,
            [&] { ASSERT_TRUE(beatUntil([&] { return kit::Pasteboard::general().image().has_value(); })); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the picture a road may have copied, so the clipboard case waits for its own.
        kit::Pasteboard::general().setString("before");
        // Selection 7 takes in the drawing, the current view and the notes, so roads that ask for
        // one go through as many pictures as they can.
        share(c.code, 7);
        c.handOver();
        ASSERT_TRUE(roadEnded());
        host.advance(0.5);
        EXPECT_EQ(canvas().camera().currentCameraPair(), camera);
        const auto& frame = canvas().layer().contents();
        ASSERT_TRUE(frame);
        // Compares the number of pixels' bytes and each value, and a mismatch does not print the
        // whole picture.
        EXPECT_TRUE(std::ranges::equal(frame->pixels(), shown)) << "the view shows another picture";
        screenshot((std::string("share-editor-after-") + c.name + ".png").c_str());
    }
}

TEST_F(ShareRoadsTest, TheMailComposerHoldsTheDeviceTurnsAndTheCanvas)
{
    share(5, 1);
    ASSERT_TRUE(mailShown());
    host.advance(0.5);
    screenshot("share-mail-composer.png");
    // One pause is held for as long as the composer shows, and it must be released exactly once
    // when the draft is deleted.
    EXPECT_EQ(view().glAnimationPauseCount(), 1);
    EXPECT_FALSE(canvas().shouldPresent());
    kit::Device::setOrientation(3);
    host.advance(0.3);
    EXPECT_EQ(sd().curentInterfaceOrientation(), 1) << "turns ignored while the composer shows";
    roads().mailComposer()->deleteDraft();
    host.advance(1);
    EXPECT_TRUE(settled());
    // The device already stands at 3 from the ignored turn. Going back to 1 first makes the next 3
    // a real change, which the controls then have to follow.
    kit::Device::setOrientation(1);
    kit::Device::setOrientation(3);
    host.advance(0.3);
    EXPECT_NE(sd().curentInterfaceOrientation(), 1) << "followed again";
}

TEST_F(ShareRoadsTest, HostileTitleNamesEveryFileInsideTheExportFolder)
{
    shell->documentName = "../x";
    share(6, 1);
    ASSERT_TRUE(mailShown());
    const auto mail = sendMail();
    ASSERT_TRUE(roadEnded());
    // The expected name comes from `exportFileName`, the same function that names the files, so
    // the test fixes where they land and not how the title is rewritten.
    EXPECT_EQ(mail.attachments, (std::vector<std::string> { ExportFiles::exportFileName("../x") + ".jpg|image/jpeg" }));
    share(18);
    ASSERT_TRUE(beatUntil([&] { return roads().documentInteractionController() != nullptr; }));
    share(19);
    for (const char* suffix : { ".jpg", ".Quillon" })
        EXPECT_TRUE(fs::exists(exportFolder() / (ExportFiles::exportFileName("../x") + suffix))) << suffix;
    // Used as it stands, the title would turn "../x.jpg" into x.jpg one level above the export
    // folder. So a file beginning with "x." anywhere under the temporary home is a failure.
    for (const auto& entry : fs::recursive_directory_iterator(home.path()))
        if (entry.path().filename().string().starts_with("x."))
            ADD_FAILURE() << entry.path() << " outside the export folder";
}

TEST_F(ShareRoadsTest, PhotoLibraryAnswersAccessSavedAndCount)
{
    auto& photos = kit::PhotoLibrary::shared();
    const fs::path folder = photos.folder();
    photos.setAuthorizationStatus(kit::PhotoAuthorizationStatus::denied);
    struct Case {
        int index;
        bool opensSettings;
    };
    // Button 1 leads to the settings, which shows as one more opened URL; button 0 just closes the
    // alert. With access denied nothing is rendered, so the canvas is settled while the alert is
    // still up.
    for (const Case c : { Case { 1, true }, Case { 0, false } }) {
        SCOPED_TRACE(c.index);
        const auto opened = kit::Application::shared().openedURLs().size();
        share(3, 1);
        const auto alert = test::shownAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->tag(), 1007);
        EXPECT_TRUE(settled());
        if (c.index == 1)
            screenshot("share-library-access-alert.png");
        alert->dismissWithClickedButtonIndex(c.index, false);
        host.advance(1);
        EXPECT_EQ(kit::Application::shared().openedURLs().size(), opened + (c.opensSettings ? 1 : 0));
        EXPECT_EQ(filesIn(folder), 0u);
    }

    photos.setAuthorizationStatus(kit::PhotoAuthorizationStatus::authorized);
    share(3, 1);
    ASSERT_TRUE(beatUntil([&] { return view().HUD() != nullptr; }));
    const auto notice = view().HUD();
    EXPECT_EQ(notice->captionLabel()->text(), "Saved");
    EXPECT_TRUE(settled());
    EXPECT_EQ(filesIn(folder), 1u);
    host.advance(0.5);
    screenshot("share-saved-notice.png");
    EXPECT_EQ(notice->superview(), &canvas());
    // Together with the 0.5 above, 1.5 seconds have passed: the notice was still on the canvas at
    // 0.5 and has to be gone now.
    host.advance(1.0);
    EXPECT_FALSE(notice->superview()) << "gone after a second";

    // A plain file in place of the folder makes the one picture fail, which the alert reports as 0
    // of 1.
    fs::remove_all(folder);
    test::writeFile(folder, "not a folder");
    share(3, 1);
    ASSERT_TRUE(beatUntil([&] { return test::shownAlert() != nullptr; }));
    EXPECT_TRUE(settled());
    EXPECT_EQ(test::shownAlert()->message(), "The photo library saved 0 of 1 pictures.");
    // The view still holds the earlier notice, so the same pointer means that no new one was made.
    EXPECT_EQ(view().HUD(), notice) << "no Saved";
    dismissAlert();
}

TEST_F(ShareRoadsTest, OpenInTwiceReleasesTheFirstMenu)
{
    share(19);
    // Weak, so the test does not itself keep the first menu alive; each `lock()` below holds it
    // just for its own statement.
    std::weak_ptr<kit::OpenInMenu> first = roads().documentInteractionController();
    ASSERT_TRUE(first.lock() && first.lock()->isPresented());
    share(19);
    EXPECT_NE(roads().documentInteractionController(), first.lock());
    // Either is accepted here, already released or merely no longer presented. Its release is
    // demanded after the host has advanced.
    EXPECT_FALSE(first.lock() && first.lock()->isPresented());
    host.advance(0.5);
    EXPECT_TRUE(first.expired());
    // A strong pointer, because the editor drops its own while the file is being sent.
    const auto second = roads().documentInteractionController();
    ASSERT_TRUE(second && second->isPresented());
    second->sendToApplication(kit::OpenInMenu::kOutboxApplication);
    host.advance(1);
    EXPECT_FALSE(roads().documentInteractionController());
    EXPECT_TRUE(eventSent("openIn", kit::OpenInMenu::kOutboxApplication));
    EXPECT_TRUE(fs::exists(fs::path(kit::outboxFolder()) / "Kitchen.Quillon"));
}

TEST_F(ShareRoadsTest, AnOpenShareMenuTurnsWithTheDevice)
{
    auto& menu = openShareMenu();
    kit::Device::setOrientation(3);
    host.advance(0.1);
    // The presentation layer gives the transform as drawn at this moment of the animation; the
    // layer's own value could already be the final one.
    const auto halfway = menu.pannel().layer().presentation().transform.affine();
    host.advance(0.2);
    const auto turned = menu.pannel().layer().presentation().transform.affine();
    // The angle follows from the matrix: a = 0 and b = 1 or -1 give a quarter turn, and the
    // absolute value leaves the direction open. At 0.1 seconds it must still be short of that, at
    // 0.3 it must be reached.
    EXPECT_NEAR(std::abs(std::atan2(turned.b, turned.a)), std::acos(-1.0) / 2, 1e-6);
    EXPECT_LT(std::abs(std::atan2(halfway.b, halfway.a)), std::acos(-1.0) / 2 - 1e-3) << "turning in 0.2 s";
}

} // namespace
