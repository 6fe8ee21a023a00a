// The application lock through the whole application: a project open in the editor is covered when
// the application comes back from the background, and is still there after the unlock.
#include "app/canvas/MainDrawCanvas.h"
#include "app/editor/ProjectEditingView.h"
#include "app/editor/ProjectEditingViewController.h"
#include "app/filemanager/lock/FMPassword.h"
#include "app/filemanager/lock/PasswordDigest.h"
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/foundation/FMSDCont.h"
#include "app/shell/MainViewController.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Application.h"
#include "kit/ui/BlurView.h"
#include "kit/ui/Device.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/NavigationController.h"
#include "tests/app/shell/LaunchedApplication.h"
#include "tests/support/Artefacts.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace {

// Starts the application unlocked on its samples and only then turns the password lock on, so a
// test first meets the lock when it sends the application to the background or starts it again.
class LockRoad : public testing::Test {
protected:
    void SetUp() override
    {
        app.launch();
        app.host().advance(1);
        ASSERT_TRUE(app.fileManager());
        auto& defaults = *kit::UserDefaults::standard();
        defaults.setBool("usePasswordLock", true);
        // The defaults hold a digest of the password, not its text. The tests type the matching
        // text, so both have to change together.
        defaults.setString("appPassword", PasswordDigest::make("sesame"));
    }

    FileManagerViewController& screen() { return *app.fileManager(); }
    MainViewController& root() { return app.rootController(); }

    // Advances the host a sixtieth of a second at a time until the condition holds. The limit is
    // 30 seconds of real time, not of host time, so slow work on other threads has a chance to
    // finish. A condition that already holds returns true without a step.
    [[nodiscard]] bool beatUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            app.host().advance(1.0 / 60);
        }
        return true;
    }

    std::shared_ptr<FMFileView> firstDocument()
    {
        // Items of other kinds are skipped. The answer is null when the library shows no project.
        for (const auto& item : screen().filesView().items())
            if (auto file = std::dynamic_pointer_cast<FMFileView>(item))
                return file;
        return nullptr;
    }

    // Keeps a screenshot and answers the pixel in the middle of the screen.
    std::array<std::uint8_t, 4> keepScreenshot(const char* artefact)
    {
        auto png = app.host().screenshot();
        // ASSERT cannot be used in a function that returns a value, so a failure is recorded here
        // and four zero bytes are returned.
        EXPECT_TRUE(png);
        if (!png)
            return {};
        test::keepArtefact(*png, artefact);
        const auto image = kit::Image::decode(*png);
        EXPECT_TRUE(image);
        if (!image)
            return {};
        const auto x = static_cast<std::size_t>(image->pixelWidth() / 2);
        // The sample is taken at half the width but three quarters of the way down.
        const auto y = static_cast<std::size_t>(image->pixelHeight() * 3 / 4);
        // Pixels are stored row by row with four bytes each. In an image 100 wide and 200 high the
        // sample is at x 50, y 150, so its first byte is at (150 * 100 + 50) * 4 = 60200.
        const auto at = (y * static_cast<std::size_t>(image->pixelWidth()) + x) * 4;
        const auto pixels = image->pixels();
        return { pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3] };
    }

    test::LaunchedApplication app;
};

// The largest step between neighbouring pixels inside `area` (window points): what makes edges,
// and so names and pictures, visible.
int sharpestStep(const kit::Image& image, const kit::Rect& area)
{
    const double scale = kit::Device::scale();
    const auto pixels = image.pixels();
    const auto width = static_cast<std::size_t>(image.pixelWidth());
    // Returns int so that the differences below can be negative before `abs` is applied.
    const auto channel
        = [&](std::size_t x, std::size_t y, std::size_t c) { return int(pixels[(y * width + x) * 4 + c]); };
    // The area is in points and the image in pixels, hence the scale. A negative edge is raised to
    // 0 before the conversion, since a negative number has no valid value in an unsigned type.
    const auto fromX = static_cast<std::size_t>(std::max(0.0, area.minX() * scale));
    // The bounds stop one short of the last column and row, because each pixel is compared with
    // its right and lower neighbours, which must still lie inside the image.
    const auto toX = std::min(width - 1, static_cast<std::size_t>(area.maxX() * scale));
    const auto fromY = static_cast<std::size_t>(std::max(0.0, area.minY() * scale));
    const auto toY
        = std::min(static_cast<std::size_t>(image.pixelHeight()) - 1, static_cast<std::size_t>(area.maxY() * scale));
    // An even surface gives 0, as does an area with no pixels in the image. Neighbours of 200 and
    // 90 in one channel give 110. The fourth byte of a pixel is not compared.
    int sharpest = 0;
    for (std::size_t y = fromY; y < toY; ++y)
        for (std::size_t x = fromX; x < toX; ++x)
            for (std::size_t c = 0; c < 3; ++c)
                sharpest = std::max({ sharpest, std::abs(channel(x, y, c) - channel(x + 1, y, c)),
                    std::abs(channel(x, y, c) - channel(x, y + 1, c)) });
    return sharpest;
}

} // namespace

TEST_F(LockRoad, NothingOfTheLibraryCanBeReadBehindTheShade)
{
    struct Case {
        int theme;
        kit::BlurView::Style style;
        const char* artefact;
    };
    const Case cases[] = {
        { 3, kit::BlurView::Style::dark, "lock-shade-over-library-theme3.png" },
        { 0, kit::BlurView::Style::light, "lock-shade-over-library-theme0.png" },
    };
    auto& application = kit::Application::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.theme);
        FMSDCont::shared().setGUITheme(c.theme);
        app.host().advance(0.5);
        // Measured once in window coordinates and used for both screenshots, so that the open and
        // the covered library are compared over the same area.
        const kit::Rect files = screen().filesView().convertRectToView(screen().filesView().bounds(), nullptr);
        const auto open = app.host().screenshot();
        ASSERT_TRUE(open);
        const auto library = kit::Image::decode(*open);
        ASSERT_TRUE(library);
        // Shows that the measure really finds detail in this area. Without it, a blank or wrongly
        // placed area would pass the check of the covered screen.
        ASSERT_GT(sharpestStep(*library, files), 100) << "names and pictures show while unlocked";

        // What the application switcher keeps of the application, and what shows until the unlock.
        application.enterBackground();
        // The cast also checks the kind of view: a shade that is not a blur view gives null and
        // stops the test.
        const auto shade = std::dynamic_pointer_cast<kit::BlurView>(screen().passwordShadeView());
        ASSERT_TRUE(shade);
        EXPECT_EQ(shade->style(), c.style);
        app.host().advance(0.1);
        const auto png = app.host().screenshot();
        ASSERT_TRUE(png);
        test::keepArtefact(*png, c.artefact);
        const auto covered = kit::Image::decode(*png);
        ASSERT_TRUE(covered);
        // A blurred surface may still change gently from pixel to pixel, so a small step is
        // allowed, far below the 100 that the open library must exceed.
        EXPECT_LT(sharpestStep(*covered, files), 6);

        application.enterForeground();
        app.host().advance(0.1);
        auto panel = std::dynamic_pointer_cast<FMPassword>(screen().passwordPanel());
        ASSERT_TRUE(panel);
        app.host().type("sesame");
        // Typing is enough to start the check, with no confirming tap. The check may still be
        // running when `type` returns, so the main loop runs until it is done, and the half second
        // after it lets the lock leave the screen.
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !panel->isChecking(); }, test::kPatience));
        app.host().advance(0.5);
        // Besides proving the unlock, this is the state the next theme needs, as it takes its open
        // screenshot first.
        EXPECT_FALSE(screen().passwordShadeView());
    }
}

TEST_F(LockRoad, TheEditorIsCoveredUntilTheUnlockAndStillThereAfterIt)
{
    struct Case {
        int theme;
        const char* shadeShot;
        const char* passwordShot;
        bool dark;
    };
    const Case cases[] = {
        { 3, "lock-shade-over-editor-theme3.png", "lock-password-over-editor-theme3.png", true },
        { 0, "lock-shade-over-editor-theme0.png", "lock-password-over-editor-theme0.png", false },
    };
    screen().openFile(firstDocument());
    // Opening takes some time: the controller has to exist and also be on top of the navigation
    // stack before the application may be sent to the background.
    ASSERT_TRUE(beatUntil([&] {
        const auto& editor = root().openEditorController();
        return editor && root().navigationController()->topViewController() == editor;
    }));
    app.host().advance(1);
    // Held so that the checks after the unlock can tell this same editor from one that was opened
    // anew.
    const auto editor = root().openEditorController();
    auto& application = kit::Application::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.theme);
        FMSDCont::shared().setGUITheme(c.theme);
        application.enterBackground();
        const auto shade = screen().passwordShadeView();
        ASSERT_TRUE(shade);
        // The file manager's screen owns the shade, but the editor lies over that screen, so the
        // shade has to be inside the editor's view to cover it.
        EXPECT_EQ(shade->superview(), editor->view().get());
        app.host().advance(0.1);
        const auto shaded = keepScreenshot(c.shadeShot);
        // The light shade blurs the dark editor behind its tint: lighter than 200, not white.
        EXPECT_EQ(shaded[0] < 40, c.dark);
        // Together the two comparisons demand a clear result. A middle value such as 120 fails the
        // first one in the dark theme and this one in the light theme.
        EXPECT_EQ(shaded[0] > 200, !c.dark);

        application.enterForeground();
        app.host().advance(0.1);
        auto panel = std::dynamic_pointer_cast<FMPassword>(screen().passwordPanel());
        ASSERT_TRUE(panel);
        // The password panel, too, has to be inside the editor's view, or it would be hidden
        // behind the editor.
        EXPECT_EQ(panel->superview(), editor->view().get());
        keepScreenshot(c.passwordShot);
        app.host().type("sesame");
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !panel->isChecking(); }, test::kPatience));
        app.host().advance(0.5);
        // The local pointers keep the panel and the shade alive, so their removal is seen by the
        // missing superview and not by the objects being gone.
        EXPECT_FALSE(panel->superview());
        EXPECT_FALSE(shade->superview());
        EXPECT_FALSE(kit::Keyboard::shared().isVisible()) << "the keyboard goes with the password field";
        // The unlock must lead back to the editor that was covered, still open and visible, and
        // not to the library.
        EXPECT_EQ(root().openEditorController(), editor);
        EXPECT_EQ(root().navigationController()->visibleViewController(), editor);
    }
    // A shared pointer of its own, so the canvas can still be asked about its drawing thread after
    // the editor has closed.
    const std::shared_ptr<GLView> canvas = root().openEditorView()->glView();
    ASSERT_TRUE(canvas && canvas->drawThreadRunning());
    app.host().tap(*root().openEditorView()->doneButton());
    // Closing takes several frames. It counts as finished when the root controller has left edit
    // mode and has also let go of the editor.
    EXPECT_TRUE(beatUntil([&] { return !root().inEditMode() && !root().openEditorController(); }));
    // The closed editor is still held here, as anything may hold a screen for a while: its canvas
    // draws no more all the same, so nothing of it runs on when the process ends.
    EXPECT_TRUE(beatUntil([&] { return !canvas->drawThreadRunning(); })) << "the closed editor still draws";
    app.host().advance(0.5);
}

TEST_F(LockRoad, TheLockOfAColdStartTakesTheOnScreenKeys)
{
    // The fixture turned the lock on after its first launch. The defaults stay in the same home,
    // so this second start finds the lock on and shows the password panel without a trip to the
    // background.
    app.quit();
    app.launch();
    app.host().advance(1);
    ASSERT_TRUE(app.fileManager());
    auto panel = std::dynamic_pointer_cast<FMPassword>(screen().passwordPanel());
    ASSERT_TRUE(panel);
    // Only five of the six letters at first, so that the panel can be looked at while the password
    // is still incomplete.
    for (const char* key : { "s", "e", "s", "a", "m" }) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(app.host().tapKey(key)) << "the keys show over the lock";
    }
    // The check of the incomplete password has to end before the text is read and the screenshot
    // taken; the panel must still be there with what was typed.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !panel->isChecking(); }, test::kPatience));
    EXPECT_EQ(panel->passwordField()->text(), "sesam");
    keepScreenshot("lock-cold-start-typing-on-the-screen-keyboard.png");
    // The last letter completes the password, and the lock goes without a further key.
    ASSERT_TRUE(app.host().tapKey("e"));
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !panel->isChecking(); }, test::kPatience));
    app.host().advance(0.5);
    EXPECT_FALSE(screen().passwordShadeView());
    EXPECT_FALSE(panel->superview());
}
