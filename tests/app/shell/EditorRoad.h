#pragma once

// The editor road's fixture: the whole application launched on the file manager, with steps that
// wait for the editor to show and to go, draw a line with two fingers and keep screenshots.
#include "app/canvas/CanvasPresence.h"
#include "app/canvas/MainDrawCanvas.h"
#include "app/canvas/ProjectFileReader.h"
#include "app/editor/ProjectEditingView.h"
#include "app/editor/ProjectEditingViewController.h"
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/foundation/FMPopup.h"
#include "app/shell/MainViewController.h"
#include "kit/foundation/DateFormatter.h"
#include "kit/ui/NavigationController.h"
#include "tests/app/shell/LaunchedApplication.h"
#include "tests/support/Artefacts.h"
#include "tests/support/Stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

namespace test {

using Phase = kit::TouchPhase;
constexpr std::uint8_t kLineSegment = 1;

inline std::size_t lineSegmentsIn(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    const auto read = ProjectFileReader::readSegments(file);
    return static_cast<std::size_t>(std::count_if(read.segments.begin(), read.segments.end(),
        [](const RawDataSegment& segment) { return segment.type() == kLineSegment; }));
}

inline std::string minute(kit::Date date)
{
    kit::DateFormatter formatter;
    formatter.setDateFormat("yyyy-MM-dd HH:mm");
    return formatter.stringFromDate(date);
}

class EditorRoad : public testing::Test {
protected:
    explicit EditorRoad(const std::string& device = kit::Device::kDefaultProfile)
        : app(device)
    {
    }

    void SetUp() override
    {
        app.launch();
        app.host().advance(1);
        ASSERT_TRUE(app.fileManager());
        // The first start's tiles are drawn by the application after the start; a tile without its
        // picture yet does not open.
        ASSERT_TRUE(app.finishThumbnails());
    }

    FileManagerViewController& screen() { return *app.fileManager(); }
    MainViewController& root() { return app.rootController(); }
    int folderKey() { return static_cast<int>(screen().folder()->xmlKey()); }

    std::shared_ptr<FMFileView> tile(const std::string& title)
    {
        for (const auto& item : screen().filesView().items())
            if (auto file = std::dynamic_pointer_cast<FMFileView>(item); file && file->title() == title)
                return file;
        return nullptr;
    }

    // Steps the application a beat at a time until `done` holds; false after 120 s of real time.
    [[nodiscard]] bool beatUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            app.host().advance(1.0 / 60);
        }
        return true;
    }

    // The add menu when it shows; none otherwise.
    FMPopup* shownPopup()
    {
        for (const auto& view : screen().view()->subviews())
            if (auto* popup = dynamic_cast<FMPopup*>(view.get()))
                return popup;
        return nullptr;
    }

    // The tip on renaming a new project, shown a second after the editor closed, would take the
    // next tap: a tap beside it closes it.
    [[nodiscard]] bool closeRenameHint()
    {
        app.host().advance(1);
        if (screen().renameHint()) {
            app.host().tap(kit::Point { 10, 700 });
            return beatUntil([&] { return !screen().renameHint(); });
        }
        return true;
    }

    // Add, then the menu's tile named `menuTile`; the menu is kept as `menuShot` when one is named.
    // False when the add menu did not show.
    [[nodiscard]] bool chooseFromAddMenu(const char* menuTile, const char* menuShot = nullptr)
    {
        if (!closeRenameHint())
            return false;
        app.host().tap(screen().toolbar().addButtonView());
        app.host().advance(0.5);
        auto* popup = shownPopup();
        if (!popup)
            return false;
        if (menuShot)
            screenshot(menuShot);
        app.host().tap(*popup->tile(menuTile));
        return true;
    }

    // Shown on top with the push over, and frames of its photo presented.
    [[nodiscard]] bool editorShown()
    {
        const bool shown = beatUntil([&] {
            const auto& controller = root().openEditorController();
            return controller && onTop(controller) && canvas().currentDocumentImage();
        });
        if (!shown)
            return false;
        app.host().advance(0.5);
        auto frames = std::make_shared<int>(0);
        canvas().framePresented = [frames](const kit::Image&) { ++*frames; };
        canvas().setNeedsFrame();
        return beatUntil([&] {
            canvas().setNeedsFrame();
            return *frames >= 3;
        });
    }

    [[nodiscard]] bool editorGone()
    {
        const bool gone = beatUntil([&] {
            return !root().inEditMode() && GLView::mainGLContext() == nullptr && CanvasPresence::liveCanvasCount() == 0;
        });
        app.host().advance(0.5);
        return gone;
    }

    MainDrawCanvas& canvas() { return *root().openEditorView()->glView(); }

    // Runs `work` on a thread of its own while the main thread serves the hops it makes. The clock
    // stands still meanwhile: a slow peer on the other thread (a process starting on a busy
    // machine) must not look to the application like a silent one and meet its time-outs.
    void onAnotherThread(const std::function<void()>& work)
    {
        std::atomic<bool> done = false;
        std::thread worker([&] {
            work();
            done = true;
            kit::RunLoop::main().wakeUp();
        });
        EXPECT_TRUE(test::waitFor([&] { return done.load(); }));
        worker.join();
    }

    // Pushed on a phone, presented over the file manager on a tablet.
    bool onTop(const std::shared_ptr<kit::ViewController>& controller)
    {
        const auto* navigation = root().navigationController();
        return navigation
            && (navigation->topViewController() == controller || screen().presentedViewController() == controller);
    }

    void drawLine(kit::Point from, kit::Point to)
    {
        const std::size_t before = canvas().drawObjects().size();
        app.host().touch({ { 1, Phase::began, from }, { 2, Phase::began, to } });
        // The new line's handles join the registry the fingers are searched in on the draw thread.
        ASSERT_TRUE(beatUntil([&] { return canvas().drawObjects().size() == before + 1; }));
        app.host().advance(0.2);
        app.host().touch({ { 1, Phase::ended, from }, { 2, Phase::ended, to } });
    }

    kit::Image screenshot(const char* artefact)
    {
        auto png = app.host().screenshot();
        EXPECT_TRUE(png);
        if (!png)
            return kit::Image::fromPixels(1, 1, std::vector<std::uint8_t>(4));
        test::keepArtefact(*png, artefact);
        auto image = kit::Image::decode(*png);
        EXPECT_TRUE(image);
        return image ? *image : kit::Image::fromPixels(1, 1, std::vector<std::uint8_t>(4));
    }

    test::LaunchedApplication app;
};

// The pixel of a screenshot at a point of the screen.
inline std::array<std::uint8_t, 4> pixelAt(const kit::Image& shot, kit::Point point, double screenWidth)
{
    const double scale = shot.pixelWidth() / screenWidth;
    const auto x = static_cast<std::size_t>(point.x * scale);
    const auto y = static_cast<std::size_t>(point.y * scale);
    const auto at = (y * static_cast<std::size_t>(shot.pixelWidth()) + x) * 4;
    const auto pixels = shot.pixels();
    return { pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3] };
}

} // namespace test
