/*
 * Runs the exports of projects as mail, message, PDF, print, photo library, clipboard and open-in
 * menu, and examines what comes out of them. The fixture launches the application, puts copies of
 * three samples into a folder and swaps in a shell that counts the activity indicator. A test
 * starts an export, runs the main loop until the overlay, panel or alert shows that it has ended,
 * and then reads the files it left. Exports work on in the background after the call returns, so
 * results must not be read before that wait.
 */
#include "app/shell/ProjectExports.h"

#include "app/canvas/OffscreenRender.h"
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/foundation/ExportFiles.h"
#include "app/foundation/FMSDCont.h"
#include "app/foundation/ShellServices.h"
#include "app/foundation/StaticDataContainer.h"
#include "app/shell/MainViewController.h"
#include "kit/devices/Analytics.h"
#include "kit/devices/DeliveryNotice.h"
#include "kit/devices/OpenInMenu.h"
#include "kit/devices/PhotoLibrary.h"
#include "kit/devices/PrintController.h"
#include "kit/devices/SharingFolders.h"
#include "kit/devices/SharingPanel.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Application.h"
#include "kit/ui/Label.h"
#include "kit/ui/Pasteboard.h"
#include "kit/ui/Window.h"
#include "tests/app/shell/LaunchedApplication.h"
#include "tests/support/Artefacts.h"
#include "tests/support/Commands.h"
#include "tests/support/ExportReaders.h"
#include "tests/support/Files.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

using test::kRenderDeadline;

// The shell's full-screen indicator as the exports drive it.
class IndicatorShell final : public ShellServices {
public:
    // An export that ends properly leaves `starts` equal to `stops`; the tests use this to see
    // that an indicator was taken down again. The other overrides do nothing and are there because
    // the interface asks for them.
    void startActivityIndicator() override { ++starts; }
    void stopActivityIndicator() override { ++stops; }
    void editingViewInitialized() override { }
    void exitEditMode(bool) override { }
    void autosaveToFileManager() override { }
    std::optional<std::string> getNotesFormFM() override { return std::nullopt; }
    void forceNotesSave(const std::optional<std::string>&) override { }
    void rotateToInterfaceOrientation(int) override { }
    std::string currentNewDocumentPath() override { return {}; }
    std::string currentNewDocumentName() override { return {}; }
    int starts = 0;
    int stops = 0;
};

// Builds an item in the form the share calls take. The title may end in ".qlf", as it does for the
// fixture's own items: "Kitchen.qlf" still gives the subject "Quillon Project (Kitchen)".
kit::Value record(const fs::path& path, const std::string& title)
{
    return kit::Value(kit::Value::Dictionary { { "filePath", path.string() }, { "title", title } });
}

// Looks through all hits recorded so far, so it tells that the event was sent at some time, not
// that it was the last one. Action and label must match exactly.
bool eventSent(const std::string& action, const std::string& label)
{
    for (const auto& hit : kit::analytics().recordedHits())
        if (hit.kind == kit::AnalyticsHit::Kind::event && hit.category == "fileManager" && hit.action == action
            && hit.label == label)
            return true;
    return false;
}

// The mean difference of the pixel bytes of two pictures; the largest when their sizes differ.
double meanDifference(const kit::Image& a, const kit::Image& b)
{
    // Empty pictures count as entirely different too, which also keeps the division below from
    // dividing by zero.
    if (a.pixels().size() != b.pixels().size() || a.pixels().empty())
        return 255;
    // Each byte adds its distance, and the sum is divided by the number of bytes: bytes 10 and 20
    // against 13 and 15 give (3 + 5) / 2 = 4. Equal pictures give 0.
    double sum = 0;
    for (std::size_t i = 0; i < a.pixels().size(); ++i)
        sum += std::abs(int(a.pixels()[i]) - int(b.pixels()[i]));
    return sum / static_cast<double>(a.pixels().size());
}

// The whole application on a phone, with three projects (copies of the samples) in its documents.
class ProjectExportsTest : public testing::Test {
protected:
    // The device has to be known when `app` is built, so a fixture for another device passes its
    // name through here instead of changing it in SetUp.
    explicit ProjectExportsTest(const char* device = "iphone-x")
        : app(device)
    {
    }

    // The counting shell is put in after the launch and its first second, so the counts of a test
    // start at zero. The copies give the tests projects with known names that they can export
    // without touching the samples.
    void SetUp() override
    {
        app.launch();
        app.host().advance(1);
        ASSERT_TRUE(app.fileManager());
        StaticDataContainer::shared().setShell(indicator);
        fs::create_directories(documents);
        // Three different samples are used so that the pictures differ and a mix-up between
        // projects can be noticed.
        for (const auto& [sample, name] : { std::pair { "Window-example.qlf", "Kitchen.qlf" },
                 std::pair { "Room-example.qlf", "Hall.qlf" }, std::pair { "Box-example.qlf", "Garage.qlf" } })
            fs::copy_file(FMSDCont::shared().resourcePath(sample), documents / name);
        // An existing path that is no project: exports that draw pictures get none from it.
        fs::create_directories(documents / "Folder");
    }

    // The container is shared and outlives the fixture, so the counting shell is taken out before
    // the next test.
    void TearDown() override { StaticDataContainer::shared().setShell(nullptr); }

    ProjectExports& exports() { return app.rootController().projectExports(); }

    kit::Value item(const std::string& name) { return record(documents / (name + ".qlf"), name + ".qlf"); }

    // Runs the main loop until `done`, then moves the clock on so fades end.
    bool waitAndEndFades(const std::function<bool()>& done)
    {
        // Waits in two steps: the main loop runs until the condition holds or the deadline passes,
        // and then the host's clock is moved by a second for the animations. The answer tells
        // whether the condition was reached; the second is added in both cases.
        const bool reached = test::waitFor(done, kRenderDeadline);
        app.host().advance(1);
        return reached;
    }

    // The notice a sharing stand-in shows over the window after it delivered, while it shows.
    static std::shared_ptr<kit::DeliveryNotice> deliveryNotice()
    {
        // Searches the direct children of the key window and takes the first match.
        for (const auto& child : kit::Application::shared().keyWindow()->subviews())
            if (auto found = std::dynamic_pointer_cast<kit::DeliveryNotice>(child))
                return found;
        return nullptr;
    }

    bool overlayGone()
    {
        // True at once when no overlay is up, so it also serves exports that show none. A test
        // that needs to know the overlay appeared must check that before calling this.
        return waitAndEndFades([&] { return exports().progressView() == nullptr; });
    }

    // Runs the main loop until the progress overlay is gone, keeping each text it showed in order.
    std::vector<std::string> recordProgressUntilGone()
    {
        // The overlay is held here because the exports let go of it at the end, while its label is
        // still read.
        const auto overlay = exports().progressView();
        std::vector<std::string> texts;
        if (!overlay)
            return texts;
        // The text shown before the loop runs is kept first; without this the "0%" could be
        // missed.
        texts.push_back(overlay->textLabel().text());
        const bool gone = kit::RunLoop::main().runUntil(
            [&] {
                // A text is added only when it differs from the last one, so repeated looks at the
                // same percentage give one entry. It is read before the test for the end, so the
                // final text is caught as well.
                if (texts.back() != overlay->textLabel().text())
                    texts.push_back(overlay->textLabel().text());
                return exports().progressView() == nullptr;
            },
            kRenderDeadline);
        EXPECT_TRUE(gone) << "the progress overlay stayed";
        // Unlike `overlayGone`, this does not move the clock on, so the overlay may still be
        // fading out when the texts are returned.
        return texts;
    }

    // Sends the shown mail or message and answers the message file in the outbox.
    fs::path sendMail()
    {
        // The mail composer goes first; the message composer is used when no mail is open. With
        // neither, nothing is sent.
        if (const auto mail = exports().mailViewController()) {
            mail->setToRecipients({ "ann@example.com" }); // as the user types it
            mail->send();
        } else if (exports().messageComposer())
            exports().messageComposer()->send();
        app.host().advance(1);
        // The first message file found is answered, and a directory is listed in no particular
        // order. Tests that send several times therefore empty the outbox before each export. The
        // path is empty when there is no message.
        for (const auto& entry : fs::directory_iterator(kit::outboxFolder()))
            if (entry.path().extension() == ".eml")
                return entry.path();
        return {};
    }

    // The subject, then "name|type" per attachment, whose bytes go into `parts`.
    std::vector<std::string> readMessage(const fs::path& eml) { return test::readMail(eml, parts).summary(); }

    // Each picture read from `parts`, named after its project, is nearer that project's render than
    // any other's of the list.
    void expectMailedPicturesOfTheirOwnProjects(const std::vector<std::string>& names)
    {
        // The projects are rendered again here to have something to compare with. The attachments
        // must already lie in `parts`, so `readMessage` has to be called first.
        std::vector<kit::Image> expected;
        std::vector<std::string> paths;
        for (const auto& name : names)
            paths.push_back((documents / (name + ".qlf")).string());
        OffscreenRender::performBlockForScreenShotsForFiles(
            [&](const kit::Image& picture) { expected.push_back(picture); }, paths, false);
        // Pictures and names are matched by index below, which holds only when each project gave
        // exactly one picture.
        ASSERT_EQ(expected.size(), names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(names[i]);
            const auto mailed = kit::Image::decodeFile((parts / (names[i] + ".jpg")).string());
            ASSERT_TRUE(mailed);
            for (std::size_t j = 0; j < names.size(); ++j)
                if (j != i) {
                    // JPEG changes the pixels, so the mailed picture cannot be expected to equal
                    // the render; it is enough that it is nearer to its own project than to
                    // another. A mailed picture of the wrong size scores 255 against its own
                    // render and fails.
                    EXPECT_LT(meanDifference(*mailed, expected[i]), meanDifference(*mailed, expected[j])) << names[j];
                }
        }
    }

    // Members are built in the order they are declared, and the folders and the photo library
    // setting below need `app.home()`. `app` must therefore stay first.
    test::LaunchedApplication app;
    std::shared_ptr<IndicatorShell> indicator = std::make_shared<IndicatorShell>();
    fs::path documents = app.home() / "Documents" / "Exports test";
    fs::path parts = app.home() / "parts";
    // The tests empty and replace the photo library's folder: never the pictures of whoever runs them.
    test::ScopedEnvironment library { "QUILLON_PHOTO_LIBRARY", (app.home() / "Pictures").c_str() };
};

// The subject names the project when there is one and counts the items when there are several.
// Attachments follow the same idea for PDFs, where several projects share one file with a common
// name, while pictures and project files are attached one by one.
TEST_F(ProjectExportsTest, MailsNameTheirAttachmentsAndSubjects)
{
    // `share` gets the exports as an argument, because the table is written before any of them is
    // started.
    struct Case {
        const char* name;
        std::function<void(ProjectExports&)> share;
        std::vector<std::string> expected; // subject, then "name|type" per attachment
    };
    const Case cases[] = {
        { "PDF of one project", [&](auto& e) { e.shareMailPdf({ item("Kitchen") }); },
            { "Quillon Project (Kitchen)", "Kitchen.pdf|application/pdf" } },
        { "PDF of three projects",
            [&](auto& e) {
                e.shareMailPdf({ item("Kitchen"), item("Hall"), item("Garage") });
            },
            { "Quillon Project (3 files)", "Quillon Project.pdf|application/pdf" } },
        { "images",
            [&](auto& e) {
                e.shareMailImages({ item("Kitchen"), item("Hall") });
            },
            { "Quillon Project (2 images)", "Kitchen.jpg|image/jpeg", "Hall.jpg|image/jpeg" } },
        { "project file", [&](auto& e) { e.shareMailProject({ item("Kitchen") }); },
            { "Quillon  (Kitchen)", "Kitchen.Quillon|application/custom" } },
        { "a hostile title names nothing outside",
            [&](auto& e) { e.shareMailImages({ record(documents / "Hall.qlf", "../x.qlf") }); },
            { "Quillon Project (../x)", ExportFiles::exportFileName("../x") + ".jpg|image/jpeg" } },
        { "message", [&](auto& e) { e.shareSMSImages({ item("Hall") }); },
            { "Quillon Project (Hall)", "Hall.jpg|image/jpeg" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the outbox so that the message read below is the one this case has sent.
        fs::remove_all(kit::outboxFolder());
        c.share(exports());
        ASSERT_TRUE(overlayGone());
        const auto eml = sendMail();
        ASSERT_FALSE(eml.empty());
        EXPECT_EQ(readMessage(eml), c.expected);
    }
    // These files were left in `parts` by the cases above. "Hall.jpg" is attached by the images
    // case and again by the message case, so the message case has to come later for its quality to
    // be the one checked here.
    EXPECT_EQ(test::readFile(parts / "Kitchen.Quillon"), test::readFile(documents / "Kitchen.qlf"));
    EXPECT_EQ(test::pdfPages(parts / "Quillon Project.pdf").size(), 3u);
    EXPECT_EQ(test::jpegQuality(parts / "Hall.jpg"), "60") << "messages at 0.6";
}

TEST_F(ProjectExportsTest, MailedPicturesFollowTheExportQuality)
{
    struct Case {
        int quality;
        const char* expected;
    };
    // Settings 0 and 1 both give quality 60, and 2 gives 80. The setting is written before the
    // export starts, and each round writes "Kitchen.jpg" anew.
    for (const Case c : { Case { 0, "60" }, Case { 1, "60" }, Case { 2, "80" } }) {
        SCOPED_TRACE(c.quality);
        kit::UserDefaults::standard()->setInteger("ql_export_quality", c.quality);
        fs::remove_all(kit::outboxFolder());
        exports().shareMailImages({ item("Kitchen") });
        ASSERT_TRUE(overlayGone());
        readMessage(sendMail());
        EXPECT_EQ(test::jpegQuality(parts / "Kitchen.jpg"), c.expected);
    }
}

TEST_F(ProjectExportsTest, PdfPagesTakeTheirPicturesSizesAndLeaveMissingProjectsOut)
{
    std::vector<std::string> texts;
    // "Missing" has no file behind it, so three items must give two pages, and the PDF still has
    // the name for several projects.
    exports().shareMailPdf({ item("Kitchen"), item("Missing"), item("Hall") });
    ASSERT_TRUE(exports().progressView());
    // Read before the main loop has run again, so it is the text the overlay opens with.
    texts.push_back(exports().progressView()->textLabel().text());
    ASSERT_TRUE(overlayGone());
    // Reading the message is what puts the PDF into `parts`, where the next line looks for it.
    const auto lines = readMessage(sendMail());
    const auto pages = test::pdfPages(parts / "Quillon Project.pdf");
    ASSERT_EQ(pages.size(), 2u);
    for (const auto& size : pages)
        EXPECT_NE(size, "612 x 792");
    EXPECT_EQ(texts.front(), "Exporting to PDF 0%");
    // The working file belongs inside the export folder, not beside it, and it is still there
    // after the mail has gone.
    EXPECT_FALSE(fs::exists(ExportFiles::exportFolder().value() + "/../pdfTemp.pdf"));
    EXPECT_TRUE(fs::exists(fs::path(ExportFiles::exportFolder().value()) / "pdfTemp.pdf"));
}

TEST_F(ProjectExportsTest, ProgressCountsThePicturesAndTheOverlayLeavesAfterTheLast)
{
    exports().copyToClipboard({ item("Kitchen"), item("Hall"), item("Garage") });
    // Kept by the test, since the exports forget the overlay while it is still fading and its
    // `superview` is asked for later.
    const auto overlay = exports().progressView();
    ASSERT_TRUE(overlay);
    const auto texts = recordProgressUntilGone();
    // The percentage is cut, not rounded: with three pictures the steps are 0, 33, 66 and 100,
    // where 2 of 3 would round to 67.
    EXPECT_EQ(texts,
        (std::vector<std::string> {
            "Creating images... 0%", "Creating images... 33%", "Creating images... 66%", "Creating images... 100%" }));
    // The exports have dropped the overlay by now, yet it stays in its parent view until the fade
    // is over: still there at 0.7 s, gone at 0.8 s.
    EXPECT_TRUE(overlay->superview());
    app.host().advance(0.7);
    EXPECT_TRUE(overlay->superview()) << "fading out after 0.55 s";
    app.host().advance(0.1);
    EXPECT_FALSE(overlay->superview());
    std::vector<kit::Image> expected;
    OffscreenRender::performBlockForScreenShotsForFiles([&](const kit::Image& picture) { expected.push_back(picture); },
        { (documents / "Kitchen.qlf").string(), (documents / "Hall.qlf").string(),
            (documents / "Garage.qlf").string() },
        false);
    // Both counts are asserted because the loops below use one index for the copied and the
    // rendered pictures.
    ASSERT_EQ(expected.size(), 3u);
    const auto& copied = kit::Pasteboard::general().images();
    ASSERT_EQ(copied.size(), 3u);
    // Each copied picture is its own project's render, not another's.
    for (std::size_t i = 0; i < copied.size(); ++i) {
        for (std::size_t j = 0; j < expected.size(); ++j) {
            if (j != i) {
                EXPECT_LT(meanDifference(copied[i], expected[i]), meanDifference(copied[i], expected[j])) << i;
            }
        }
    }
}

TEST_F(ProjectExportsTest, MailedPicturesAreTheirOwnProjectsInOrderAndProgressOnlyRises)
{
    // Encoded on several workers while the next projects are drawn, in buffers handed from picture
    // to picture: still one picture per project that gave one, each its own, in the items' order.
    fs::remove_all(kit::outboxFolder());
    // The folder stands second in the list, so the pictures of Hall and Garage would be attached
    // under wrong names if a missing picture shifted the ones behind it.
    exports().shareMailImages(
        { item("Kitchen"), record(documents / "Folder", "Folder"), item("Hall"), item("Garage") });
    ASSERT_TRUE(exports().progressView());
    const auto texts = recordProgressUntilGone();
    ASSERT_FALSE(texts.empty());
    // The overlay is still fading after the recording; this second lets it end before the composer
    // is used.
    app.host().advance(1);
    const std::string prefix = "Attaching images to Email... ";
    EXPECT_EQ(texts.front(), prefix + "0%");
    // Progress counts pictures made against items asked for: 3 of 4 is 75%, and the overlay leaves
    // without reaching 100%.
    EXPECT_EQ(texts.back(), prefix + "75%") << "the folder yields no picture, as before";
    std::vector<int> percents;
    // `atoi` stops at the percent sign, so "25%" gives 25.
    for (const auto& text : texts)
        percents.push_back(std::atoi(text.substr(prefix.size()).c_str()));
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));

    // The subject counts the four items that were asked for, although three pictures are attached.
    EXPECT_EQ(readMessage(sendMail()),
        (std::vector<std::string> {
            "Quillon Project (4 images)", "Kitchen.jpg|image/jpeg", "Hall.jpg|image/jpeg", "Garage.jpg|image/jpeg" }));
    expectMailedPicturesOfTheirOwnProjects({ "Kitchen", "Hall", "Garage" });
}

TEST_F(ProjectExportsTest, ADamagedProjectAmongSeveralIsLoggedAndTheOthersStillGoOutWhole)
{
    // Read ahead and encoded on several workers at once, a damaged project in the middle of the
    // run: it goes out as what could be drawn of it (the error picture), in its place, and is
    // logged by its path; the others go out whole in the items' order; the outbox holds the one
    // whole message.
    const fs::path damaged = documents / "Attic.qlf";
    std::ofstream(damaged, std::ios::binary) << "not a project";
    fs::remove_all(kit::outboxFolder());
    // The capture has to be in place before the export starts, as the damaged project is logged
    // while it is being drawn.
    test::LogCapture log;
    exports().shareMailImages({ item("Kitchen"), item("Hall"), item("Attic"), item("Garage") });
    ASSERT_TRUE(overlayGone());
    EXPECT_EQ(readMessage(sendMail()),
        (std::vector<std::string> { "Quillon Project (4 images)", "Kitchen.jpg|image/jpeg", "Hall.jpg|image/jpeg",
            "Attic.jpg|image/jpeg", "Garage.jpg|image/jpeg" }));
    // A single entry also shows that no partly written message was left beside the finished one.
    EXPECT_EQ(std::distance(fs::directory_iterator(kit::outboxFolder()), {}), 1);
    const auto logged = [&](const std::string& name) {
        // The space at the end closes the path, so a longer path that merely begins the same way
        // does not match.
        return log.contains("off-screen render: " + (documents / (name + ".qlf")).string() + " ");
    };
    EXPECT_TRUE(logged("Attic"));
    for (const char* name : { "Kitchen", "Hall", "Garage" })
        EXPECT_FALSE(logged(name)) << name;
    // "Attic" can be compared like the others, because rendering the same damaged file again gives
    // what was drawn for the mail.
    expectMailedPicturesOfTheirOwnProjects({ "Kitchen", "Hall", "Attic", "Garage" });
}

TEST_F(ProjectExportsTest, ThePhotoLibraryAlertCountsThePicturesItTook)
{
    // The two cases share their three items and differ in whether the library's folder can be
    // made.
    struct Case {
        const char* name;
        bool writable;
        const char* message;
    };
    const Case cases[] = {
        { "a folder yields no picture", true, "2 photos saved to photo library" },
        { "the library refuses", false, "0 photos saved to photo library" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture log;
        auto& library = kit::PhotoLibrary::shared();
        const fs::path folder = library.folder();
        fs::remove_all(folder);
        if (!c.writable)
            std::ofstream(folder) << "not a folder";
        exports().shareSaveToPhotoLibrary({ item("Kitchen"), record(documents / "Folder", "Folder"), item("Hall") });
        // This export ends with an alert, so the alert is waited for and the overlay must be gone
        // by then.
        ASSERT_TRUE(waitAndEndFades([&] { return test::shownAlert() != nullptr; }));
        EXPECT_FALSE(exports().progressView());
        const auto alert = test::shownAlert();
        EXPECT_EQ(alert->message(), c.message);
        // Kitchen and Hall give a picture each and the folder gives none. When the library accepts
        // them there are two files; when it refuses there are two log lines, one for each picture
        // that was not stored.
        if (c.writable)
            EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 2);
        else
            EXPECT_EQ(std::ranges::count_if(
                          log.lines(), [](const auto& line) { return line.starts_with("Export to photo library:"); }),
                2);
        // Dismissed so that the next case does not take this alert for its own.
        alert->dismissWithClickedButtonIndex(0, false);
        app.host().advance(1);
        // Removes the folder of the first case or the plain file of the second.
        fs::remove_all(folder);
    }
}

TEST_F(ProjectExportsTest, AFileThatCannotBeWrittenIsToldAndOpensNoPanelMailOrMenu)
{
    // Folders stand where the files go: no writer, root or not, can make them.
    const fs::path folder = ExportFiles::exportFolder().value();
    // These are the names the four cases write to: the working PDF, and the PDF and picture named
    // after the title "Kitchen".
    for (const char* name : { "pdfTemp.pdf", "Kitchen.pdf", "Kitchen.jpg" })
        fs::create_directories(folder / name);
    // Printing has to be available here, or the print case would end before it tried to write a
    // PDF.
    kit::PrintController::setPrintingAvailable(true);
    auto& printer = kit::PrintController::sharedPrintController();
    const auto kitchen = documents / "Kitchen.qlf";
    const auto anchor = kit::Rect::make(10, 10, 40, 40);
    const kit::Value::Array two { item("Kitchen"), item("Hall") };
    const char* const pdfNotMade = "The PDF could not be written. Nothing was printed or sent.";
    struct Case {
        const char* name;
        std::function<void()> share;
        const char* message;
    };
    const Case cases[] = {
        { "print", [&] { exports().sharePrint({ item("Kitchen") }, anchor); }, pdfNotMade },
        { "mail as PDF", [&] { exports().shareMailPdf(two); }, pdfNotMade },
        { "open in as PDF", [&] { exports().openInPdfFromRect(anchor, kitchen.string(), "Kitchen"); }, pdfNotMade },
        { "open in as a picture", [&] { exports().openInImageFromRect(anchor, kitchen.string(), "Kitchen"); },
            "The picture could not be written. Nothing was sent." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.share();
        // The road has ended once its overlay or its indicator is gone.
        ASSERT_TRUE(waitAndEndFades([&] { return !exports().progressView() && indicator->starts == indicator->stops; }));
        // None of the ways out may have opened, since each would offer a file that does not exist.
        EXPECT_FALSE(printer.isPresented());
        EXPECT_FALSE(exports().mailViewController());
        EXPECT_FALSE(exports().documentInteractionController());
        // The screen is locked while an export is being prepared; a failure must unlock it as
        // well, or the user could not go on.
        EXPECT_TRUE(app.fileManager()->view()->userInteractionEnabled());
        const auto alert = test::shownAlert();
        EXPECT_TRUE(alert) << "the user is told";
        // Goes on with the next case instead of using an alert that is not there.
        if (!alert)
            continue;
        EXPECT_EQ(alert->message(), c.message);
        alert->dismissWithClickedButtonIndex(0, false);
        app.host().advance(1);
    }
}

TEST_F(ProjectExportsTest, AMailedProjectThatCannotBeReadIsNamedAndLeftOut)
{
    // A folder stands where the project's file is expected: no reader, root or not, gets its bytes.
    fs::create_directories(documents / "Attic.qlf");
    // `mailed` empty means that no composer may open.
    struct Case {
        const char* name;
        kit::Value::Array items;
        const char* message;
        std::vector<std::string> mailed; // subject, then "name|type" per attachment; none when no mail opens
    };
    // "Attic" is there but cannot be read and "Missing" is not there at all; both are named in the
    // alert in the order of the items. What could be read is still mailed, and the subject counts
    // just that: two items with one unreadable give the subject for Kitchen alone.
    const Case cases[] = {
        { "one of two", { item("Kitchen"), item("Attic") },
            "These projects could not be read and are not attached: Attic.",
            { "Quillon  (Kitchen)", "Kitchen.Quillon|application/custom" } },
        { "none", { item("Attic"), item("Missing") },
            "These projects could not be read and are not attached: Attic, Missing.", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(kit::outboxFolder());
        exports().shareMailProject(c.items);
        // A fixed second is enough here; the test waits for no overlay.
        app.host().advance(1);
        const auto alert = test::shownAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->message(), c.message);
        // The alert is closed before the mail is sent, and before the next case looks for an alert
        // of its own.
        alert->dismissWithClickedButtonIndex(0, false);
        app.host().advance(1);
        if (c.mailed.empty()) {
            EXPECT_FALSE(exports().mailViewController());
            // Nothing was mailed, so there is no message to send or read.
            continue;
        }
        EXPECT_EQ(readMessage(sendMail()), c.mailed);
        EXPECT_EQ(test::readFile(parts / "Kitchen.Quillon"), test::readFile(documents / "Kitchen.qlf"));
    }
}

TEST_F(ProjectExportsTest, PrintGoesToThePrinterOrEndsAtOnce)
{
    test::LogCapture log;
    // Without printing, the export has to end within the call itself: the indicator is started and
    // stopped, the screen is usable, and neither a print folder nor a working PDF is made. No loop
    // is run before these checks.
    kit::PrintController::setPrintingAvailable(false);
    exports().sharePrint({ item("Kitchen") }, kit::Rect::make(10, 10, 40, 40));
    EXPECT_EQ(indicator->starts, 1);
    EXPECT_EQ(indicator->stops, 1);
    EXPECT_TRUE(app.fileManager()->view()->userInteractionEnabled());
    EXPECT_FALSE(fs::exists(kit::printFolder()));
    EXPECT_FALSE(fs::exists(fs::path(ExportFiles::exportFolder().value()) / "pdfTemp.pdf"));

    kit::PrintController::setPrintingAvailable(true);
    exports().sharePrint({ item("Kitchen"), item("Hall") }, kit::Rect::make(10, 10, 40, 40));
    // While the pages are being made the screen takes no input; it does again once the print panel
    // is up.
    EXPECT_FALSE(app.fileManager()->view()->userInteractionEnabled());
    auto& printer = kit::PrintController::sharedPrintController();
    ASSERT_TRUE(waitAndEndFades([&] { return printer.isPresented(); }));
    // One stop from the refused attempt above and one from this print.
    EXPECT_EQ(indicator->stops, 2);
    EXPECT_TRUE(app.fileManager()->view()->userInteractionEnabled());
    EXPECT_EQ(printer.printInfo().jobName, FMSDCont::shared().applicationTitle());
    printer.print();
    app.host().advance(1);
    // The printed file is named after the job, which carries the application's title and not that
    // of a project.
    const fs::path printed = fs::path(kit::printFolder()) / (FMSDCont::shared().applicationTitle() + ".pdf");
    EXPECT_EQ(test::pdfPages(printed).size(), 2u);
    EXPECT_TRUE(eventSent("sharePrint", "2 files"));
    const auto notice = deliveryNotice();
    ASSERT_TRUE(notice) << "the user is told where the pages went";
    EXPECT_EQ(notice->pathLabel()->text(), printed.string());
}

TEST_F(ProjectExportsTest, SavingToTheOutboxTellsWhereTheFileWent)
{
    // A file is saved through the open-in menu, which appears once the PDF has been written.
    exports().openInPdfFromRect(kit::Rect::make(20, 30, 44, 44), (documents / "Hall.qlf").string(), "Hall");
    ASSERT_TRUE(waitAndEndFades([&] { return exports().documentInteractionController() != nullptr; }));
    auto* panel = exports().documentInteractionController()->panel();
    ASSERT_TRUE(panel);
    // The first choice of the panel is the one that saves to the outbox, as the path below shows.
    app.host().tap(*panel->choiceAtIndex(0));
    app.host().advance(1);
    const fs::path saved = fs::path(kit::outboxFolder()) / "Hall.pdf";
    // One project gives one page.
    EXPECT_EQ(test::pdfPages(saved).size(), 1u);
    const auto notice = deliveryNotice();
    ASSERT_TRUE(notice) << "the user is told where the file went";
    EXPECT_EQ(notice->pathLabel()->text(), saved.string());
    auto png = app.host().screenshot();
    ASSERT_TRUE(png);
    // The picture is kept for people to look at; the test compares nothing with it.
    test::keepArtefact(*png, "project-exports-saved-to-outbox-notice.png");
}

TEST_F(ProjectExportsTest, MessagesNeedADeviceThatSendsAttachments)
{
    kit::MessageComposer::setCanSendAttachments(false);
    exports().shareSMSImages({ item("Kitchen") });
    // The switch is static and would stay off for later tests, so it is put back right after the
    // call.
    kit::MessageComposer::setCanSendAttachments(true);
    // Neither the composer nor the overlay may appear: the export has to stop before it draws
    // anything.
    EXPECT_FALSE(exports().messageComposer());
    EXPECT_FALSE(exports().progressView());
}

// The file manager screen's share menu sends the records of the catalogue's items: here the two
// first samples of a fresh home, mailed as pictures.
TEST_F(ProjectExportsTest, SamplesMailedAsPicturesThroughTheWholeApplication)
{
    fs::remove_all(kit::outboxFolder());
    kit::Value::Array records;
    for (const auto& sample : app.rootController().getPreloadedFilesList()) {
        const std::string file = *sample.find("file")->string();
        fs::path found;
        // The list gives a bare file name, so the home is searched for the place where the sample
        // was stored.
        for (const auto& entry : fs::recursive_directory_iterator(app.home()))
            if (entry.path().filename() == file)
                found = entry.path();
        ASSERT_FALSE(found.empty()) << file;
        records.push_back(record(found, *sample.find("title")->string()));
        // Two samples are enough to have several attachments, and they fix the subject expected
        // below.
        if (records.size() == 2)
            break;
    }
    // Goes through the root controller and not straight to the exports, so the way from the screen
    // to the exports is covered too.
    app.rootController().shareMailImages(records);
    // Moves the clock far enough for a picture with the overlay in view; the wait for its end
    // comes after the screenshot.
    app.host().advance(0.3);
    auto overlay = app.host().screenshot();
    ASSERT_TRUE(overlay);
    test::keepArtefact(*overlay, "project-exports-mail-images-overlay.png");
    ASSERT_TRUE(overlayGone());
    auto composer = app.host().screenshot();
    ASSERT_TRUE(composer);
    test::keepArtefact(*composer, "project-exports-mail-images-composer.png");
    const auto lines = readMessage(sendMail());
    EXPECT_EQ(lines,
        (std::vector<std::string> {
            "Quillon Project (2 images)", "Window-example.jpg|image/jpeg", "Room-example.jpg|image/jpeg" }));
    EXPECT_EQ(std::distance(fs::directory_iterator(kit::outboxFolder()), {}), 1);
}

TEST_F(ProjectExportsTest, OpenInOffersOneFileAndReplacesTheEarlierOne)
{
    const kit::Rect from = kit::Rect::make(20, 30, 44, 44);
    // The title tries to climb out of the folder. The file has to lie directly in the export
    // folder all the same.
    exports().openInImageFromRect(from, (documents / "Kitchen.qlf").string(), "../x");
    ASSERT_TRUE(waitAndEndFades([&] { return exports().documentInteractionController() != nullptr; }));
    const auto first = exports().documentInteractionController();
    const fs::path folder = ExportFiles::exportFolder().value();
    EXPECT_EQ(fs::path(first->path()).parent_path(), folder) << "a hostile title stays inside";
    // Pictures for other applications are written at quality 100, unlike the 60 and 80 used for
    // mail.
    EXPECT_EQ(test::jpegQuality(first->path()), "100");
    EXPECT_TRUE(first->isPresented());

    // Read now, because the next export writes to the same path.
    const std::string firstBytes = test::readFile(first->path());

    exports().openInImageFromRect(from, (documents / "Hall.qlf").string(), "../x");
    // The controller is compared with the one held in `first`. No controller at all would also end
    // this wait, hence the assertion that follows.
    ASSERT_TRUE(waitAndEndFades([&] { return exports().documentInteractionController() != first; }));
    ASSERT_TRUE(exports().documentInteractionController());
    EXPECT_FALSE(first->isPresented()) << "the earlier menu is released";
    // The same title gives the same path, so the second project takes the place of the first
    // instead of getting a numbered name.
    EXPECT_EQ(exports().documentInteractionController()->path(), first->path());
    EXPECT_NE(test::readFile(first->path()), firstBytes) << "the earlier file of that name is replaced";

    exports().openInPdfFromRect(from, (documents / "Hall.qlf").string(), "Hall");
    ASSERT_TRUE(waitAndEndFades([&] { return exports().documentInteractionController()->path() != first->path(); }));
    EXPECT_EQ(exports().documentInteractionController()->path(), (folder / "Hall.pdf").string());
    EXPECT_EQ(test::pdfPages(folder / "Hall.pdf").size(), 1u);

    // The folder yields no page, so no new menu appears that could be waited for. One more stop of
    // the indicator shows that the export has ended.
    const int stops = indicator->stops;
    exports().openInPdfFromRect(from, (documents / "Folder").string(), "Folder");
    ASSERT_TRUE(waitAndEndFades([&] { return indicator->stops == stops + 1; }));
    // An export that produced nothing leaves the earlier menu as it was.
    EXPECT_EQ(exports().documentInteractionController()->path(), (folder / "Hall.pdf").string());
}

// Runs the same setup on an iPad, where panels are placed by the rectangle that is handed in.
class TabletProjectExportsTest : public ProjectExportsTest {
protected:
    TabletProjectExportsTest()
        : ProjectExportsTest("ipad")
    {
    }
};

// On a tablet the print panel and the open-in menu stand beside the share button that asked.
TEST_F(TabletProjectExportsTest, PanelsStandBesideTheShareButton)
{
    // The button reaches from y = 20 to 20 + 44 = 64, so a panel below it must begin at 64 or
    // lower on the screen.
    const kit::Rect button = kit::Rect::make(600, 20, 44, 44);
    exports().sharePrint({ item("Kitchen") }, button);
    auto& printer = kit::PrintController::sharedPrintController();
    ASSERT_TRUE(waitAndEndFades([&] { return printer.isPresented(); }));
    EXPECT_GE(printer.panel()->frame().minY(), button.maxY());
    auto shown = app.host().screenshot();
    ASSERT_TRUE(shown);
    test::keepArtefact(*shown, "project-exports-print-tablet.png");
    // The print panel is closed first so that it does not cover the open-in menu in the next
    // screenshot.
    printer.cancel();
    app.host().advance(1);

    exports().openInPdfFromRect(button, (documents / "Hall.qlf").string(), "Hall");
    ASSERT_TRUE(waitAndEndFades([&] { return exports().documentInteractionController() != nullptr; }));
    const auto menu = exports().documentInteractionController();
    ASSERT_TRUE(menu->isPresented());
    // The menu follows the same rule as the print panel, measured against the same button.
    EXPECT_GE(menu->panel()->frame().minY(), button.maxY());
    shown = app.host().screenshot();
    ASSERT_TRUE(shown);
    test::keepArtefact(*shown, "project-exports-open-in-tablet.png");
}

} // namespace
