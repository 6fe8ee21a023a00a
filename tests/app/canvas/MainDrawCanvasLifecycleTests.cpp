#include "app/canvas/MainDrawCanvas.h"
#include "app/drawing/LabelWithFrameDrawObject.h"
#include "app/drawing/LineDrawObject.h"
#include "app/foundation/StaticDataContainer.h"
#include "app/glview/TextureHelpers.h"
#include "app/model/RawDataSystem.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/RunLoop.h"
#include "kit/host/TestHost.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "tests/app/canvas/CanvasTestRig.h"
#include "tests/app/canvas/ProjectFileBytes.h"
#include "tests/support/Stage.h"
#include "tests/support/TempHome.h"
#include "tests/support/glview/CanvasTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Whether a frame shows each colour of a quadrant photo; stored as JPEG, near them.
bool showsQuadrantColours(const std::vector<std::uint8_t>& pixels)
{
    const auto shows = [&](std::array<int, 3> colour) {
        for (std::size_t at = 0; at + 3 < pixels.size(); at += 4) {
            int distance = 0;
            for (int channel = 0; channel < 3; ++channel)
                distance += std::abs(pixels[at + channel] - colour[channel]);
            if (distance < 60)
                return true;
        }
        return false;
    };
    return shows({ 255, 0, 0 }) && shows({ 0, 255, 0 }) && shows({ 0, 0, 255 });
}

TEST(CanvasLifecycle, HiddenCanvasShowsNoSpinnerAndHasNoSubviews)
{
    test::TempHome home;
    test::CanvasRig rig;
    EXPECT_EQ(rig.canvas().activityIndicator(), nullptr);
    EXPECT_TRUE(rig.canvas().subviews().empty()) << "no touch, panel or window reaches a hidden canvas";
}

TEST(CanvasLifecycle, TeardownEmptiesTheRegistriesAndFreesEveryTexture)
{
    test::TempHome home;
    const int texturesBefore = liveTextureCount();
    test::CanvasRig rig;
    ASSERT_TRUE(rig.run([&] {
        rig.canvas().setDesktopImage(test::quadrantPhoto(60, 40));
        rig.canvas().addDrawObject(LineDrawObject::makeWithSourcePoint({ -0.5f, 0, 0 }, { 0.5f, 0, 0 }));
        rig.canvas().addDrawObject(LabelWithFrameDrawObject::create({ 0, 0, 0 }, { 0.3f, 0.2f, 0 }));
    }));
    ASSERT_TRUE(rig.frame());
    ASSERT_TRUE(rig.run([&] {
        EXPECT_FALSE(rig.canvas().controllPoints().empty());
        EXPECT_FALSE(rig.canvas().tapControllPoints().empty());
        EXPECT_GT(liveTextureCount(), texturesBefore);
    }));
    ASSERT_TRUE(rig.tearDown());
    ASSERT_TRUE(rig.run([&] {
        EXPECT_TRUE(rig.canvas().controllPoints().empty());
        EXPECT_TRUE(rig.canvas().tapControllPoints().empty());
        EXPECT_TRUE(rig.canvas().drawObjects().empty());
        EXPECT_EQ(liveTextureCount(), texturesBefore);
    }));
}

TEST(CanvasLifecycle, ObjectsReadZoomOneOnceTheCanvasIsGone)
{
    test::TempHome home;
    {
        test::CanvasRig rig;
        rig.canvas().camera().setCurrentCameraPair({ {}, { 0.5f, 0, 0 } });
        ASSERT_TRUE(rig.frame());
        EXPECT_EQ(DrawObject::Zoom(), 2);
    }
    EXPECT_EQ(DrawObject::Zoom(), 1);
    EXPECT_EQ(DrawObject::editingZoom(), 1);
}

TEST(CanvasLifecycleDeathTest, ContextThatCannotBeMadeIsReported)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a process of its own, where no GL display was opened yet: without an EGL vendor none opens.
    EXPECT_EXIT(
        {
            setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/egl-vendor.json", 1);
            test::TempHome home;
            test::CanvasRig rig;
            bool reported = false;
            rig.canvas().contextFailed = [&] { reported = true; };
            (void)rig.cycles(2);
            kit::RunLoop::main().runUntil([&] { return reported; }, test::kPatience);
            _exit(reported && rig.canvas().contextState() == GLView::ContextState::failed ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// An on-screen canvas on its draw thread under the test host, whose frame clock beats once per step.
class OnScreenCanvasTest : public testing::Test {
protected:
    void SetUp() override
    {
        canvas = MainDrawCanvas::create(kit::Rect::make(0, 0, 320, 480));
        StaticDataContainer::shared().setMainDrawView(canvas);
        canvas->framePresented = [this](const kit::Image&) {
            ++presented;
            presentedFaded += fading && fading->controlPointDrawStrenght() == 0 ? 1 : 0;
        };
        host.show(canvas);
    }

    void TearDown() override
    {
        StaticDataContainer::shared().setMainDrawView(nullptr);
        std::weak_ptr<GLView> released = canvas;
        canvas->stopAnimation();
        canvas.reset();
        host.window().setRootView(nullptr);
        beatUntil([&] { return released.expired(); });
    }

    // Steps the host a beat at a time until `done` holds; false after the tests' patience in real time.
    bool beatUntil(const std::function<bool()>& done)
    {
        const auto deadline = patienceFromNow();
        while (!done()) {
            if (Clock::now() > deadline)
                return false;
            host.advance(1.0 / 60);
        }
        return true;
    }

    // A project of a quadrant photo and `lines` dimension lines becomes the canvas's.
    void setProjectOfLines(std::size_t lines)
    {
        std::vector<RawDataSegment> segments { RawDataSystem::createRawDataSegmentWithImage(
            test::quadrantPhoto(64, 48)) };
        for (std::size_t i = 0; i < lines; ++i) {
            const float x = 0.1f * static_cast<float>(i);
            segments.push_back(
                *LineDrawObject::makeWithSourcePoint({ x, 0, 0 }, { x, 0.2f, 0 })->createRawDataSegment());
        }
        const auto path = home.path() / "project.qlf";
        test::writeBytes(path, test::fileOf(segments));
        canvas->setCurrentOpenedProjectPath(path.string());
    }

    // `count` beats, each given time for a frame it may cause to reach the main thread.
    void beats(int count)
    {
        for (int i = 0; i < count; ++i) {
            host.advance(1.0 / 60);
            kit::RunLoop::main().runUntil([] { return false; }, 0.005);
        }
    }

    static Clock::time_point patienceFromNow()
    {
        return Clock::now()
            + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(test::kPatience));
    }

    test::TempHome home;
    test::RegisteredEditor editor;
    kit::TestHost host;
    std::shared_ptr<MainDrawCanvas> canvas;
    int presented = 0;
    std::shared_ptr<DrawObject> fading; // frames presented once its handles have faded count below
    int presentedFaded = 0;
};

TEST_F(OnScreenCanvasTest, SpinnerGoesWithTheFirstPresentedFrameAndIdleFramesAreNotDrawn)
{
    ASSERT_NE(canvas->activityIndicator(), nullptr);
    canvas->startAnimation();
    ASSERT_TRUE(beatUntil([&] { return canvas->activityIndicator() == nullptr; }));
    EXPECT_GE(presented, 1);
    const auto calls = editor.editor->calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "stopActivityIndicator"), calls.end());

    const int settled = presented;
    beats(60);
    EXPECT_EQ(presented, settled) << "nothing changed, nothing drawn";

    canvas->setDesktopImage(test::quadrantPhoto(60, 40));
    ASSERT_TRUE(beatUntil([&] { return presented > settled; }));
    beats(60);
    EXPECT_EQ(presented, settled + 1) << "one change, one frame";
}

TEST_F(OnScreenCanvasTest, OpenedProjectsFirstFrameShowsItsPhotoAndObjects)
{
    canvas->startAnimation();
    ASSERT_TRUE(beatUntil([&] { return canvas->activityIndicator() == nullptr; }));
    constexpr std::size_t kLines = 3;
    setProjectOfLines(kLines);

    // What each frame of the load shows: the objects in the scene and its pixels.
    struct Shown {
        std::size_t objects = 0;
        std::vector<std::uint8_t> pixels;
    };
    std::vector<Shown> shown;
    // Frames of the cycles before the load do not count: they were handed to the main thread before
    // the load posts its start there.
    bool loadBegun = false; // main thread
    canvas->framePresented = [&](const kit::Image& image) {
        if (loadBegun)
            shown.push_back({ canvas->drawObjects().size(), test::frameOf(image).pixels });
    };
    canvas->queueOnDrawThread([&loadBegun, opened = canvas.get()] {
        kit::dispatchMain([&loadBegun] { loadBegun = true; });
        (void)opened->loadFile();
    });
    ASSERT_TRUE(beatUntil([&] { return !shown.empty(); }));
    beats(30);
    canvas->setNeedsFrame();
    const auto before = shown.size();
    ASSERT_TRUE(beatUntil([&] { return shown.size() > before; }));
    // The settled scene, drawn again, shows the photo; the first frame was already it.
    const auto& settled = shown.back();
    EXPECT_TRUE(showsQuadrantColours(settled.pixels)) << "the photo is shown";
    EXPECT_EQ(shown.front().objects, kLines) << "no frame shows the scene before its objects are in";
    EXPECT_TRUE(shown.front().pixels == settled.pixels) << "nor before its photo";
}

TEST_F(OnScreenCanvasTest, ProjectReadInTheBackgroundAsTheCanvasStartsIsInItsFirstFrame)
{
    constexpr std::size_t kLines = 3;
    setProjectOfLines(kLines);
    std::vector<std::size_t> objectsShown;
    std::vector<std::uint8_t> firstPixels;
    canvas->framePresented = [&](const kit::Image& image) {
        if (objectsShown.empty())
            firstPixels = test::frameOf(image).pixels;
        objectsShown.push_back(canvas->drawObjects().size());
    };
    std::atomic<bool> loadedWhole = false;
    // As the editor opens a project: the draw thread starts, making its context, while the file is read.
    canvas->startAnimation();
    canvas->loadFileInBackground([&loadedWhole](ProjectFile::LoadResult loaded) {
        loadedWhole = loaded == ProjectFile::LoadResult { true, true, true };
    });
    ASSERT_TRUE(beatUntil([&] { return !objectsShown.empty(); }));
    EXPECT_TRUE(loadedWhole);
    EXPECT_EQ(objectsShown.front(), kLines) << "no frame is presented before the project is in";
    EXPECT_TRUE(showsQuadrantColours(firstPixels)) << "the first frame shows the photo";
}

TEST_F(OnScreenCanvasTest, HandleFadeDrawsItsFramesAndStops)
{
    canvas->startAnimation();
    ASSERT_TRUE(beatUntil([&] { return canvas->activityIndicator() == nullptr; }));
    const auto label = LabelWithFrameDrawObject::create({ 0, 0, 0 }, { 0.3f, 0.2f, 0 });
    canvas->addDrawObject(label);
    const int before = presented;
    ASSERT_TRUE(beatUntil([&] { return presented > before; }));
    beats(10);

    // The frame that takes the strength to zero asks for one more, which shows the handles gone.
    // Under load frames reach the main thread late, and one not yet shown gives way to the next, so
    // the fade has ended once a frame shown after it is followed by no other.
    fading = label;
    const int fadeStart = presented;
    label->setControlPointDrawStrenght(1);
    canvas->setNeedsFrame();
    ASSERT_TRUE(beatUntil([&] { return presentedFaded >= 1; }));
    beats(30);
    const int faded = presented;
    EXPECT_GT(faded - fadeStart, 2) << "the fade is drawn frame by frame";
    beats(60);
    EXPECT_EQ(presented, faded) << "and stops with it";
}

} // namespace
