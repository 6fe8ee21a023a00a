// The mail sheet through the whole application, watched as the desktop window shows it: one
// compositor kept from frame to frame as the window host keeps it, so a frame it fails to draw
// stays on the screen here as it would in the window.
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/foundation/FMPopup.h"
#include "app/foundation/FMSDCont.h"
#include "app/shell/MainViewController.h"
#include "app/shell/ProjectExports.h"
#include "kit/devices/DeliveryNotice.h"
#include "kit/devices/MailComposer.h"
#include "kit/devices/SharingFolders.h"
#include "kit/devices/SharingPanel.h"
#include "kit/foundation/FileContents.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/Compositor.h"
#include "kit/ui/Device.h"
#include "kit/ui/Label.h"
#include "kit/ui/Window.h"
#include "tests/app/shell/LaunchedApplication.h"
#include "tests/support/Artefacts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

using test::kRenderDeadline;
// One step of the clock at sixty frames a second, so `frames(0.5)` draws the window about thirty
// times.
constexpr double kFrame = 1.0 / 60;

// A resource that cannot be read gives an empty string, so the project file written from it is
// empty too.
std::string sampleProject(const char* name)
{
    return kit::readFileContents(FMSDCont::shared().resourcePath(name)).value_or(std::string());
}

std::vector<fs::path> filesIn(const std::string& folder)
{
    std::vector<fs::path> found;
    // With the error code given, opening a folder that does not exist raises nothing and the loop
    // has no entries, so a missing outbox reads as an empty one. The order of the entries is
    // unspecified; callers compare by membership, not by position.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        found.push_back(entry.path());
    return found;
}

class MailSheetRoad : public testing::Test {
protected:
    // "Local" holds the folder "Rooms" (with one project) and the project "Kitchen".
    void SetUp() override
    {
        // The whole library is put on disk before `launch()`, so it is in place when the
        // application starts.
        const auto support = app.emptyLocalLibraryAfterFirstStart();
        fs::create_directories(support / "Documents/Local/Rooms");
        std::ofstream(support / "Documents/Local/Rooms/Hall.qlf", std::ios::binary)
            << sampleProject("Room-example.qlf");
        std::ofstream(support / "Documents/Local/Kitchen.qlf", std::ios::binary) << sampleProject("Window-example.qlf");
        // Folder keys and file keys are counted apart: folder 2 is "Rooms" and file 2 is
        // "Kitchen". The titles here are what `select()` matches.
        std::ofstream(support / "Files.xml") << R"(<XML version="2.00"><Folder key="1" title="Local" isRoot="YES">)"
                                                R"(<Folder key="2" title="Rooms">)"
                                                R"(<File key="1" title="Hall" file="Hall.qlf"></File></Folder>)"
                                                R"(<File key="2" title="Kitchen" file="Kitchen.qlf"></File>)"
                                                R"(</Folder></XML>)";
        kit::MailComposer::setCanSendMail(true);
        app.launch();
        app.host().advance(2);
        ASSERT_TRUE(app.fileManager());
        ASSERT_TRUE(app.finishThumbnails());
        // Made once the thumbnails are done, then drawn for a second, so a test starts with a
        // surface that already holds the file manager.
        window = std::make_unique<kit::Compositor>(kit::Application::shared().keyWindow(), kit::Device::scale());
        frames(1);
    }

    FileManagerViewController& screen() { return *app.fileManager(); }
    ProjectExports& exports() { return app.rootController().projectExports(); }

    // The clock moves on frame by frame, and the window draws each frame as the window host does.
    void frames(double seconds)
    {
        // The update follows the step of the clock, so the surface ends on the state the last step
        // left. Advancing the host without updating would make `staleness()` report a window left
        // behind.
        for (double passed = 0; passed < seconds; passed += kFrame) {
            app.host().advance(kFrame);
            window->update();
        }
    }

    // What the window shows now against what the view tree holds: the largest difference of a
    // colour channel. A window drawn in parts blends an edge a level or so apart from one drawn
    // whole; a window left behind differs by far more than `kUpToDate`.
    static constexpr int kUpToDate = 2;
    int staleness()
    {
        // A second compositor draws the same key window from nothing, so it has no earlier frame
        // to keep and serves as the measure.
        kit::Compositor fresh(kit::Application::shared().keyWindow(), kit::Device::scale());
        fresh.redraw();
        const auto shown = window->surface().pixels();
        const auto held = fresh.surface().pixels();
        // Surfaces of different sizes cannot be compared byte by byte, so they count as the
        // greatest difference a channel can have. Otherwise a channel shown as 120 and held as 123
        // gives 3, already above `kUpToDate`.
        if (shown.size() != held.size())
            return 255;
        int largest = 0;
        for (std::size_t i = 0; i < held.size(); ++i)
            largest = std::max(largest, std::abs(int(shown[i]) - int(held[i])));
        return largest;
    }

    void keepWindow(const std::string& name)
    {
        const auto png = window->surface().pngData();
        ASSERT_TRUE(png);
        test::keepArtefact(*png, name.c_str());
    }

    void select(const std::vector<std::string>& titles)
    {
        for (const auto& item : screen().filesView().items())
            if (std::find(titles.begin(), titles.end(), item->title()) != titles.end()) {
                // Items are tapped in the order the view lists them, not in the order of `titles`.
                // The frames after the tap let the selection take effect before it is checked.
                app.host().tap(*item);
                frames(0.2);
                EXPECT_TRUE(item->selected()) << item->title();
            }
    }

    std::shared_ptr<FMPopup> popup()
    {
        // The popup is found by its type among the direct subviews of the file manager's view;
        // null means none is open.
        for (const auto& child : screen().view()->subviews())
            if (auto found = std::dynamic_pointer_cast<FMPopup>(child))
                return found;
        return nullptr;
    }

    // Edit, select, Share, Mail, then the chosen kind, as a user taps through them.
    void openMail(const std::vector<std::string>& titles, const char* kind)
    {
        // A failed ASSERT leaves this helper alone and not the test that called it, so the tests
        // check the mail controller again for themselves.
        app.host().tap(screen().toolbar().editButtonView());
        frames(0.5);
        select(titles);
        app.host().tap(screen().toolbar().shareButtonView());
        frames(0.5);
        auto shown = popup();
        ASSERT_TRUE(shown);
        app.host().tap(*shown->tile("mailButton"));
        frames(0.5);
        app.host().tap(*shown->tile(kind));
        // The export ends at no fixed moment, so the run loop is waited on up to the deadline.
        // That wait does not update `window`; the second of frames after it brings the sheet onto
        // the surface.
        ASSERT_TRUE(
            kit::RunLoop::main().runUntil([&] { return exports().mailViewController() != nullptr; }, kRenderDeadline));
        frames(1);
    }

    std::shared_ptr<kit::DeliveryNotice> notice()
    {
        // The notice is looked for in the key window itself, unlike the popup, which lies in the
        // file manager's view.
        for (const auto& child : kit::Application::shared().keyWindow()->subviews())
            if (auto found = std::dynamic_pointer_cast<kit::DeliveryNotice>(child))
                return found;
        return nullptr;
    }

    // Declared before `window` and so destroyed after it: the compositor goes while the
    // application it draws still stands.
    test::LaunchedApplication app;
    std::unique_ptr<kit::Compositor> window;
};

} // namespace

TEST_F(MailSheetRoad, TheSheetShowsInTheWindowAndSendLeavesItLiveWithThePath)
{
    struct Case {
        const char* name;
        std::vector<std::string> selected;
        const char* kind;
    };
    const Case cases[] = {
        { "mail-pdf-of-one-project", { "Kitchen" }, "mailPdfButton" },
        { "mail-project-of-a-folder-and-a-project", { "Rooms", "Kitchen" }, "mailProjectButton" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second case finds the first one's mail still listed if the outbox keeps it, so new
        // files are told by comparing with this list.
        const auto sentBefore = filesIn(kit::outboxFolder());
        openMail(c.selected, c.kind);
        // Holding the composer keeps its view alive to be asked for its superview after the
        // exports have let go of it.
        const auto composer = exports().mailViewController();
        ASSERT_TRUE(composer);
        EXPECT_LE(staleness(), kUpToDate) << "the window shows the sheet";
        keepWindow(std::string(c.name) + "-sheet.png");

        // The tap comes before the typing so that the first row is the one to receive the text.
        app.host().tap(*composer->panel().rowValue(0));
        app.host().type("ann@example.com");
        app.host().tap(*composer->panel().rightButton());
        frames(1);
        EXPECT_FALSE(exports().mailViewController());
        EXPECT_FALSE(composer->view()->superview());
        EXPECT_LE(staleness(), kUpToDate) << "the window shows the file manager again";
        std::vector<fs::path> sent;
        for (const auto& file : filesIn(kit::outboxFolder()))
            if (std::find(sentBefore.begin(), sentBefore.end(), file) == sentBefore.end())
                sent.push_back(file);
        ASSERT_EQ(sent.size(), 1U);
        EXPECT_EQ(sent.front().extension(), ".eml");
        const auto shown = notice();
        ASSERT_TRUE(shown) << "the user is told where the mail went";
        EXPECT_EQ(shown->pathLabel()->text(), sent.front().string());
        keepWindow(std::string(c.name) + "-sent.png");
        // One second past the notice's time, it must be gone from the view tree and its pixels
        // from the window too.
        frames(kit::DeliveryNotice::kShownSeconds + 1);
        EXPECT_FALSE(notice());
        EXPECT_LE(staleness(), kUpToDate);
    }
}

TEST_F(MailSheetRoad, CancelAndDeleteDraftLeaveTheWindowLiveAndSendNothing)
{
    openMail({ "Rooms", "Kitchen" }, "mailProjectButton");
    const auto composer = exports().mailViewController();
    ASSERT_TRUE(composer);
    // Cancel does not close the sheet yet: it asks about the draft, and the composer goes with the
    // destructive choice below.
    app.host().tap(*composer->panel().leftButton());
    frames(1);
    const auto sheet = composer->draftSheet();
    ASSERT_TRUE(sheet);
    EXPECT_LE(staleness(), kUpToDate) << "the window shows the draft choices";
    keepWindow("mail-cancel-draft-choices.png");
    app.host().tap(*sheet->buttonAtIndex(sheet->destructiveButtonIndex()));
    frames(1);
    EXPECT_FALSE(exports().mailViewController());
    EXPECT_FALSE(composer->view()->superview());
    EXPECT_LE(staleness(), kUpToDate) << "the window shows the file manager again";
    keepWindow("mail-cancelled.png");
    // No list is taken beforehand here, so the test counts on starting with an empty outbox.
    EXPECT_TRUE(filesIn(kit::outboxFolder()).empty());

    // The file manager answers again: a new edit starts and shows.
    app.host().tap(screen().toolbar().editButtonView());
    frames(0.5);
    EXPECT_EQ(screen().toolbar().state(), FMToolbar::kEdit);
    EXPECT_LE(staleness(), kUpToDate);
}
