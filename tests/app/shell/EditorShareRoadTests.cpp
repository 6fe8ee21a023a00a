// Sharing the open project through the whole application: a project opened from the file manager,
// zoomed in, mailed as a PDF with the current view and the notes page through the Share tab; and
// roads whose file cannot be made or read, told to the user.
#include "app/canvas/CanvasModes.h"
#include "app/editor/ProjectEditingExports.h"
#include "app/editor/ToolBarButtonItem.h"
#include "app/foundation/ExportFiles.h"
#include "app/foundation/QLPopup.h"
#include "kit/devices/SharingFolders.h"
#include "kit/devices/SharingPanel.h"
#include "tests/app/shell/EditorRoad.h"
#include "tests/support/ExportReaders.h"
#include "tests/support/Files.h"
#include "tests/support/Stage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;

// Searched for in the finished PDF, where it must be on the third page and not on the first.
constexpr const char* kNotes = "Skirting: 4 lengths";

// Adds a way to open a sample under a chosen title, because the names of exported files and the
// mail's subject are checked against that title.
class EditorShareRoad : public test::EditorRoad {
protected:
    // The first sample, titled `title`, open in the editor; false when it did not open.
    [[nodiscard]] bool openSampleAs(const std::string& title)
    {
        auto file = tile("Window-example");
        if (!file)
            return false;
        // The title is changed on the tile before the tap, so the editor opens with it; the
        // project is still the first sample's.
        file->setTitle(title);
        app.host().advance(0.3);
        app.host().tap(*file);
        return editorShown();
    }
};

// Follows the Share tab from menu to sent mail, then reads the mail back from the outbox and
// checks its subject, its attachment and the pages of the PDF.
TEST_F(EditorShareRoad, ZoomedProjectMailedAsPdfWithCurrentViewAndNotes)
{
    ASSERT_TRUE(openSampleAs("Kitchen"));
    auto& editor = *root().openEditorView();
    editor.setNotesText(std::string(kNotes));

    canvas().setViewModeTriggerOn(CanvasModes::zoomAndMove);
    const kit::Point centre { canvas().bounds().midX(), canvas().bounds().midY() };
    // The fingers spread from 60 to 180, three times as far. The wait asks only for a scale above
    // 1.5, but also for a camera at rest, since the current view is about to be exported.
    app.host().pinch(centre, 60, 180);
    ASSERT_TRUE(beatUntil(
        [&] { return !canvas().camera().transitionRunning() && canvas().camera().currentZoomScale() > 1.5f; }));
    app.host().advance(0.5);

    app.host().tap(*editor.shareButton());
    app.host().advance(0.3);
    ASSERT_TRUE(editor.sharePopup());
    auto& menu = *editor.sharePopup();
    screenshot("editor-share-1-menu.png");
    app.host().tap(*menu.tile("mailButton"));
    app.host().advance(0.3);
    screenshot("editor-share-2-mail-formats.png");
    app.host().tap(*menu.tile("mailPdfButton"));
    app.host().advance(0.3);
    // These two buttons are checked before they are dereferenced by the taps below.
    ASSERT_TRUE(menu.currentViewButton() && menu.notesButton());
    app.host().tap(*menu.currentViewButton());
    app.host().tap(*menu.notesButton());
    app.host().advance(0.3);
    screenshot("editor-share-3-selection.png");
    app.host().tap(*menu.goButton());
    // The selection is a sum of flags: 1 for the project is set without a tap, the current view
    // adds 2 and the notes add 4. That gives 7, and one page for each in the PDF.
    EXPECT_EQ(editor.currentExportSelection(), 7);

    auto& roads = editor.exports();
    // It is not enough that the composer exists: its view must be in a window before it can be
    // tapped.
    ASSERT_TRUE(beatUntil([&] { return roads.mailComposer() && roads.mailComposer()->view()->window(); }));
    app.host().advance(0.5);
    screenshot("editor-share-4-mail-composer.png");
    // Emptied just before sending, so that the one file found afterwards can only be this mail.
    fs::remove_all(kit::outboxFolder());
    // Tapping the first row's value directs the typing to the recipient; the panel's right button
    // then sends.
    app.host().tap(*roads.mailComposer()->panel().rowValue(0));
    app.host().type("ann@example.com");
    app.host().tap(*roads.mailComposer()->panel().rightButton());
    app.host().advance(1);
    screenshot("editor-share-5-sent.png");

    std::vector<fs::path> sent;
    for (const auto& entry : fs::directory_iterator(kit::outboxFolder()))
        sent.push_back(entry.path());
    ASSERT_EQ(sent.size(), 1u);
    const fs::path parts = app.home() / "parts";
    const auto mail = test::readMail(sent.front(), parts);
    // The summary holds the subject first and then one "name|type" entry for each attachment.
    EXPECT_EQ(
        mail.summary(), (std::vector<std::string> { "Quillon Project (Kitchen)", "Kitchen.pdf|application/pdf" }));
    EXPECT_EQ(test::pdfPages(parts / "Kitchen.pdf").size(), 3u);
    // Pages are numbered from 1, so the notes are expected on the last of the three.
    EXPECT_NE(test::pdfPageText(parts / "Kitchen.pdf", 3).find(kNotes), std::string::npos);
    EXPECT_EQ(test::pdfPageText(parts / "Kitchen.pdf", 1).find(kNotes), std::string::npos);
    EXPECT_TRUE(canvas().shouldPresent());
    // Pauses and indicator holds are counted, so an export that takes one more than it gives back
    // would leave a number above zero here.
    EXPECT_EQ(editor.glAnimationPauseCount(), 0);
    EXPECT_EQ(editor.activityIndicatorRetainCount(), 0);

    app.host().tap(*editor.doneButton());
    ASSERT_TRUE(editorGone());
}

// Runs each export road against blocked paths in one open editor. Every case has to leave the
// editor free and its alert dismissed, because the next one starts from there.
TEST_F(EditorShareRoad, ExportsThatCannotBeMadeAreToldAndOpenNothing)
{
    ASSERT_TRUE(openSampleAs("Kitchen"));
    auto& editor = *root().openEditorView();
    auto& roads = editor.exports();
    // Only the project itself is selected, so the picture road has a single file to make and its
    // failure leaves nothing to send.
    editor.pushExportSelection(1);

    // Folders that hold a file stand where the files go and where the project's file is read: no
    // writer or reader, root or not, gets through, and none of them can be removed in passing.
    const fs::path folder = ExportFiles::exportFolder().value();
    const fs::path unreadable = app.home() / "Unreadable.qlf";
    const fs::path blocked[]
        = { folder / "pdfTemp.pdf", folder / "Kitchen.pdf", folder / "Kitchen.jpg", folder / "Kitchen.Quillon" };
    for (const auto& path : blocked)
        ASSERT_TRUE(test::writeFile(path / "taken", "x"));
    // The mail road gets this folder as the project's path, so here it is the reading that fails
    // and not the writing.
    fs::create_directories(unreadable);
    const char* const pdfNotMade = "The PDF could not be written. Nothing was printed or sent.";
    struct Case {
        const char* name;
        std::function<void()> share;
        const char* message;
    };
    const Case cases[] = {
        { "print", [&] { roads.print(); }, pdfNotMade },
        { "mail as PDF", [&] { roads.shareMailPdf(); }, pdfNotMade },
        { "mail the project", [&] { roads.performMailProjectExportWithPath(unreadable.string()); },
            "These projects could not be read and are not attached: Kitchen." },
        { "mail the picture", [&] { roads.shareMailImages(); },
            "These pictures could not be made and are not attached: Kitchen.jpg." },
        { "open in as PDF", [&] { roads.openInPdf(); }, pdfNotMade },
        { "open in as a picture", [&] { roads.openInPicture(); },
            "The picture could not be written. Nothing was sent." },
        { "open in as the project", [&] { roads.openInProject(); },
            "The project file could not be copied. Nothing was sent." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.share();
        // The road has ended once the canvas presents again and nothing holds the editor.
        ASSERT_TRUE(beatUntil([&] {
            return canvas().shouldPresent() && editor.glAnimationPauseCount() == 0
                && editor.activityIndicatorRetainCount() == 0;
        }));
        app.host().advance(0.5);
        EXPECT_FALSE(roads.mailComposer());
        // The print job is watched through a weak pointer; expired means that none is alive.
        EXPECT_TRUE(roads.printJob().expired());
        EXPECT_FALSE(roads.documentInteractionController());
        const auto alert = test::shownAlert();
        // An expectation followed by continue, not an assertion, so one silent road does not hide
        // the results of the rest.
        EXPECT_TRUE(alert) << "the user is told";
        if (!alert)
            continue;
        EXPECT_EQ(alert->message(), c.message);
        // Without this the next case could find the old alert and take it for its own.
        alert->dismissWithClickedButtonIndex(0, false);
        app.host().advance(0.5);
    }

    // One of two pictures left out: the mail goes with the other, and the user hears which.
    editor.pushExportSelection(3);
    // Selection 3 is 1 + 2, the project and the current view. Kitchen.jpg is still blocked while
    // "Kitchen detail.jpg" is free, so one picture fails and one succeeds.
    roads.shareMailImages();
    ASSERT_TRUE(beatUntil([&] { return roads.mailComposer() && roads.mailComposer()->view()->window(); }));
    app.host().advance(0.5);
    const auto alert = test::shownAlert();
    ASSERT_TRUE(alert);
    screenshot("editor-share-6-picture-left-out.png");
    EXPECT_EQ(alert->message(), "These pictures could not be made and are not attached: Kitchen.jpg.");
    // The alert is up together with the composer, so it has to go before the composer's rows are
    // tapped.
    alert->dismissWithClickedButtonIndex(0, false);
    app.host().advance(0.5);
    fs::remove_all(kit::outboxFolder());
    app.host().tap(*roads.mailComposer()->panel().rowValue(0));
    app.host().type("ann@example.com");
    app.host().tap(*roads.mailComposer()->panel().rightButton());
    app.host().advance(1);
    std::vector<fs::path> sent;
    for (const auto& entry : fs::directory_iterator(kit::outboxFolder()))
        sent.push_back(entry.path());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(test::readMail(sent.front(), app.home() / "parts").summary(),
        (std::vector<std::string> { "Quillon Project (Kitchen)", "Kitchen detail.jpg|image/jpeg" }));
    // The blocking folders are removed so that later exports can write under these names again.
    for (const auto& path : blocked)
        fs::remove_all(path);

    app.host().tap(*editor.doneButton());
    ASSERT_TRUE(editorGone());
}

} // namespace
