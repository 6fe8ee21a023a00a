/*
 * Drives the path from selected projects to a mail with a PDF attached, using the application's
 * own toolbar, popup and mail composer. The fixture launches the application with mail available,
 * and its helper opens the share popup and taps through to PDF, after which a test waits for the
 * composer to appear in the root controller's exports. One test sends the mail and takes the
 * message in the outbox apart with command line tools; the other compares the frames drawn along
 * the way with whole redraws. Projects have to be selected and edit mode entered before the helper
 * is called.
 */
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/foundation/FMPopup.h"
#include "app/shell/MainViewController.h"
#include "app/shell/ProjectExports.h"
#include "kit/devices/MailComposer.h"
#include "kit/devices/SharingFolders.h"
#include "kit/foundation/RunLoop.h"
#include "tests/app/shell/LaunchedApplication.h"
#include "tests/support/Artefacts.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

using test::kRenderDeadline;

// Single quotes make the shell take a path with spaces as one argument. The path itself must not
// contain a single quote, which would end the quoting early.
std::string quoted(const fs::path& path)
{
    return "'" + path.string() + "'";
}

// Splits at newlines and drops them. A newline at the end adds no empty entry, so "a\nb\n" gives
// two lines, and empty text gives none.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        result.push_back(line);
    return result;
}

// The application started on its samples, with mail set up, showing the file manager.
class FileManagerShareRoad : public ::testing::Test {
protected:
    // A fatal failure here makes the test framework skip the test body, so the tests can use
    // `screen` without checking it again.
    void SetUp() override
    {
        kit::MailComposer::setCanSendMail(true);
        app.launch();
        app.host().advance(2);
        screen = app.fileManager();
        ASSERT_TRUE(screen);
    }

    // Share, Send Mail, PDF, tapped as the user taps them, for the projects selected in edit mode.
    void sendAsPdfByMail()
    {
        screen->onToolbarShare(screen->toolbar().shareButtonView());
        // The popup is looked for among the direct subviews of the screen's view; if there were
        // several, the last one would be taken.
        std::shared_ptr<FMPopup> popup;
        for (const auto& child : screen->view()->subviews())
            if (auto found = std::dynamic_pointer_cast<FMPopup>(child))
                popup = found;
        ASSERT_TRUE(popup);
        // The popup gets a second of host time before it is tapped, and another before the PDF
        // tile is looked up, because that tile belongs to the step that the mail tile opens.
        app.host().advance(1);
        app.host().tap(*popup->tile("mailButton"));
        app.host().advance(1);
        app.host().tap(*popup->tile("mailPdfButton"));
    }

    // Declared before `screen` so that it is destroyed after it: the fixture lets go of the
    // controller before the application is taken down.
    test::LaunchedApplication app;
    std::shared_ptr<FileManagerViewController> screen;
};

TEST_F(FileManagerShareRoad, TwoProjectsSentAsPdfByMailArriveInOneMessage)
{
    // Takes the first two project tiles and passes over items of other kinds. The count is
    // asserted because with a single project the page check at the end would prove nothing about
    // joining them.
    int selected = 0;
    for (const auto& item : screen->filesView().items())
        if (dynamic_cast<FMFileView*>(item.get()) && selected < 2) {
            item->setSelected(true);
            ++selected;
        }
    ASSERT_EQ(selected, 2) << "the sample projects";

    screen->onToolbarEdit(screen->toolbar().editButtonView());
    // An ASSERT inside the helper only returns from the helper, so this wrapper is needed to stop
    // the test as well.
    ASSERT_NO_FATAL_FAILURE(sendAsPdfByMail());
    auto& exports = app.rootController().projectExports();
    ASSERT_TRUE(
        kit::RunLoop::main().runUntil([&] { return exports.mailViewController() != nullptr; }, kRenderDeadline));
    app.host().advance(1);
    EXPECT_EQ(screen->toolbar().state(), FMToolbar::kNormal) << "mail leaves edit mode";
    exports.mailViewController()->setToRecipients({ "ann@example.com" }); // as the user types it
    exports.mailViewController()->send();
    app.host().advance(1);

    std::vector<fs::path> messages;
    for (const auto& entry : fs::directory_iterator(kit::outboxFolder()))
        if (entry.path().extension() == ".eml")
            messages.push_back(entry.path());
    // One message for both projects: a mail for each project would leave two .eml files and stop
    // the test here.
    ASSERT_EQ(messages.size(), 1U);
    const fs::path parts = app.home() / "parts";
    fs::create_directories(parts);
    const fs::path script = app.home() / "read.py";
    // The stream is a temporary, so the script is flushed and closed at the end of this statement,
    // before python3 reads it. The script saves each named PDF part into the folder given as its
    // second argument and prints the name, one to a line.
    std::ofstream(script) << "import email,sys,os\n"
                             "m=email.message_from_bytes(open(sys.argv[1],'rb').read())\n"
                             "for p in m.walk():\n"
                             "  n=p.get_filename()\n"
                             "  if n and p.get_content_type()=='application/pdf':\n"
                             "    open(os.path.join(sys.argv[2],n),'wb').write(p.get_payload(decode=True))\n"
                             "    print(n)\n";
    const auto names
        = lines(test::commandOutput("python3 " + quoted(script) + " " + quoted(messages[0]) + " " + quoted(parts))
                    .value_or(""));
    // The exports put several projects into one PDF, a page or more each.
    ASSERT_EQ(names, std::vector<std::string> { "Quillon Project.pdf" });
    const auto info = lines(test::commandOutput("pdfinfo " + quoted(parts / names[0])).value_or(""));
    // pdfinfo prints a line such as "Pages:   2". Cutting off the six characters of the label
    // leaves "   2", and `stoi` skips the spaces. Without such a line the count stays 0 and the
    // check below fails.
    int pages = 0;
    for (const auto& line : info)
        if (line.starts_with("Pages:"))
            pages = std::stoi(line.substr(6));
    EXPECT_GE(pages, 2);
}

} // namespace

namespace {

// Edit, every project selected, Share, Send Mail, PDF: each frame of the road, the export's
// progress overlay among them, shows what a whole redraw shows.
TEST_F(FileManagerShareRoad, ExportingToPdfDrawsEveryFrameAsAWholeRedraw)
{
    // Switched on before edit mode is entered, so the frames of the toolbar change and of the
    // selection are compared as well.
    app.host().checkFramesAgainstWholeRedraw();
    screen->onToolbarEdit(screen->toolbar().editButtonView());
    app.host().advance(0.5);
    // An item's centre is given in its superview's coordinates, while a tap needs window
    // coordinates; converting to a null view gives those.
    for (const auto& item : screen->filesView().items())
        if (dynamic_cast<FMFileView*>(item.get()))
            app.host().tap(item->superview()->convertPointToView(item->center(), nullptr));
    app.host().advance(0.5);
    ASSERT_NO_FATAL_FAILURE(sendAsPdfByMail());
    auto& exports = app.rootController().projectExports();
    // Advances in frames of a thirtieth of a second, not with one long wait, so that the progress
    // overlay is drawn and compared as it changes. The limit of 3000 steps is 100 seconds of host
    // time.
    for (int step = 0; step < 3000 && !exports.mailViewController(); ++step)
        app.host().advance(1.0 / 30);
    ASSERT_TRUE(exports.mailViewController());
    app.host().advance(1);
    // Discarding the draft closes the composer without sending, which puts the frames of its
    // leaving under the same comparison.
    exports.mailViewController()->deleteDraft();
    app.host().advance(1);
    for (const auto& f : app.host().framesUnlikeWholeRedraw())
        ADD_FAILURE() << f;
    if (auto png = app.host().screenshot())
        test::keepArtefact(*png, "filemanager-share-pdf-frames.png");
}

} // namespace
