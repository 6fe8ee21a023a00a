/*
 * Checks off-screen rendering of project files into pictures: sizes, label scale, threads, order,
 * damaged input, reuse of buffers and GL objects, and the refusal to run beside a living canvas.
 * The first fixture writes real project files with a canvas and renders them through the several
 * entry points, comparing pixels with reference renders or known colours. The second keeps a
 * canvas on screen and steps its frames by hand. The registered canvas, the label scale, the
 * device profile and the shell are shared process state, so a run has to leave them as it found
 * them and the fixtures reset what they change.
 */
#include "app/canvas/OffscreenRender.h"

#include "app/canvas/MainDrawCanvas.h"
#include "app/drawing/LineDrawObject.h"
#include "app/foundation/FMSDCont.h"
#include "app/foundation/MainEditingStaticObjectContainerProtocol.h"
#include "app/foundation/StaticDataContainer.h"
#include "app/glview/GLShelf.h"
#include "app/glview/ImageHelpers.h"
#include "kit/foundation/Completion.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/SerialQueue.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/gl/GLContext.h"
#include "kit/graphics/BitmapContext.h"
#include "kit/graphics/Context.h"
#include "kit/host/TestHost.h"
#include "kit/ui/Device.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "tests/app/canvas/CanvasTestRig.h"
#include "tests/app/canvas/ProjectFileBytes.h"
#include "tests/kit/ui/Pixels.h"
#include "tests/support/Artefacts.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Patience.h"
#include "tests/support/Stage.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numeric>
#include <thread>

namespace {

using test::meanDifference;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const test::Pixel kPhotoBlue { 0, 0, 255, 255 };

// Compares channel by channel and ignores alpha. The wide default allows for the changes that
// scaling and drawing make to a flat colour.
bool roughlyNear(test::Pixel pixel, test::Pixel colour, int tolerance = 40)
{
    return std::abs(pixel.red - colour.red) <= tolerance && std::abs(pixel.green - colour.green) <= tolerance
        && std::abs(pixel.blue - colour.blue) <= tolerance;
}

// One flat colour all over, so a pixel of another colour inside the photo must come from something
// drawn on it.
kit::Image plainPhoto(int width, int height, kit::Color colour)
{
    kit::BitmapContext bitmap({ double(width), double(height) }, true, 1);
    bitmap.context().setFillColor(colour);
    bitmap.context().fillRect(kit::Rect::make(0, 0, width, height));
    return bitmap.finishImage();
}

// A shell that counts the file manager's notes it is asked for: an editor's load asks for them.
class ProbeShell final : public ShellServices {
public:
    void startActivityIndicator() override { }
    void stopActivityIndicator() override { }
    void editingViewInitialized() override { }
    void exitEditMode(bool) override { }
    void forceNotesSave(const std::optional<std::string>&) override { }
    void rotateToInterfaceOrientation(int) override { }
    std::string currentNewDocumentPath() override { return {}; }
    std::string currentNewDocumentName() override { return {}; }
    void autosaveToFileManager() override { }
    std::optional<std::string> getNotesFormFM() override
    {
        ++notesAsked;
        return std::nullopt;
    }
    int notesAsked = 0; // main thread
};

// Bound to the hidden canvas's GL context, so let go at its teardown, inside the run: notes the run's
// label scale and the registered canvas's size at that moment.
class RunProbe final : public MainEditingStaticObjectContainerProtocol {
public:
    struct Seen {
        float labelScale;
        kit::Size canvas;
    };
    void releaseStaticObjects() override
    {
        // Reads the state while the run is still in progress; once the run has returned, the old
        // label scale is back and no canvas is registered. An unregistered canvas is noted as an
        // empty size, which no case expects.
        const auto canvas = StaticDataContainer::shared().mainDrawView();
        seen.push_back(
            { StaticDataContainer::shared().labelScaleFactor(), canvas ? canvas->frame().size : kit::Size {} });
    }
    std::vector<Seen> seen; // the render queue, read once the run has returned
};

// A phone whose editor canvas is 320 × 437 points, project files written by a canvas's own save
// into Documents, high-resolution pictures at full export quality.
class OffscreenRenderTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kit::Device::select("iphone-3gs"));
        // The reset follows the choice of device, so that the view size asserted next is the
        // chosen phone's and not one kept from an earlier profile.
        FMSDCont::resetProcessValuesForTesting();
        ASSERT_EQ(StaticDataContainer::shared().glViewSize(), (kit::Size { 320, 437 }));
        kit::UserDefaults::standard()->setInteger("ql_export_quality", 2);
        fs::create_directories(documents);
        good = writeProject("good.qlf", plainPhoto(300, 200, kit::Color::rgb(0, 0, 1)), true);
    }

    // Undoes the process-wide changes of the tests, including another profile chosen in the middle
    // of one. The home folder and its projects go with the fixture's members.
    void TearDown() override
    {
        StaticDataContainer::shared().setShell(nullptr);
        StaticDataContainer::shared().setLabelScaleFactor(1);
        ASSERT_TRUE(kit::Device::select(kit::Device::kDefaultProfile));
        FMSDCont::resetProcessValuesForTesting();
    }

    // A project saved by a canvas: the photo, notes, one line across the middle when asked.
    std::string writeProject(const std::string& name, const kit::Image& photo, bool withLine)
    {
        const std::string path = (documents / name).string();
        test::RegisteredEditor editor;
        editor.editor->setNotes("notes of " + name);
        test::CanvasRig rig;
        EXPECT_TRUE(rig.run([&] {
            rig.canvas().setDesktopImage(photo);
            if (withLine)
                rig.canvas().addDrawObject(LineDrawObject::makeWithSourcePoint({ -0.6f, 0, 0 }, { 0.6f, 0, 0 }));
            rig.canvas().setCurrentOpenedProjectPath(path);
        }));
        // Lets the queued photo and line take effect before the save; the file should hold them
        // both.
        EXPECT_TRUE(rig.cycles(4));
        EXPECT_TRUE(rig.run([&] { EXPECT_TRUE(rig.canvas().saveFile()); }));
        return path;
    }

    // The caller keeps the returned pointer to read the count after the run.
    std::shared_ptr<ProbeShell> probe()
    {
        auto shell = std::make_shared<ProbeShell>();
        StaticDataContainer::shared().setShell(shell);
        return shell;
    }

    test::TempHome home;
    const fs::path documents = home.path() / "Documents";
    std::string good;
};

TEST_F(OffscreenRenderTest, RunsAtItsSizeAndLabelScaleAndPutsTheOldScaleBack)
{
    // The canvas keeps the editor's proportions: 100 points wide gives 437 × 100 / 320 = 136.5625
    // high and a label scale of 100 / 320 = 0.3125. The closure form draws at twice the editor's
    // size with scale 2. At the editor size the scale in force, 0.75, is kept.
    struct Case {
        const char* name;
        std::function<void(const std::vector<std::string>&)> render;
        kit::Size canvas;
        float labelScale;
    };
    const Case cases[] = {
        { "thumbnails 100 × 100",
            [](const auto& paths) {
                (void)OffscreenRender::createScreenShotsForFiles(paths, { 100, 100 });
            },
            { 100, 136.5625 }, 0.3125f },
        { "closure per picture",
            [](const auto& paths) { OffscreenRender::performBlockForScreenShotsForFiles(nullptr, paths, false); },
            { 640, 874 }, 2.0f },
        { "pictures at the editor size",
            [](const auto& paths) { (void)OffscreenRender::generateScreenShotsForFiles(paths, false); }, { 320, 437 },
            0.75f },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A value other than the default 1, so putting back a fixed 1 would be noticed at the end
        // of the case.
        StaticDataContainer::shared().setLabelScaleFactor(0.75f);
        const auto shell = probe();
        const auto run = std::make_shared<RunProbe>();
        // Must be added before the run, since its release at the canvas's teardown is what takes
        // the readings.
        StaticDataContainer::addObjectToGLContextBindedObjectContainer(run);
        // The missing file fails between the two good ones.
        c.render({ good, (documents / "missing.qlf").string(), good });
        // One release for three paths shows that a single canvas serves the whole list, the
        // missing file included.
        ASSERT_EQ(run->seen.size(), 1u) << "the hidden canvas is torn down in the run";
        EXPECT_EQ(run->seen.front().labelScale, c.labelScale);
        EXPECT_EQ(run->seen.front().canvas, c.canvas);
        // Anything the run posted to the main thread runs before this.
        bool served = false;
        kit::dispatchMain([&served] { served = true; });
        ASSERT_TRUE(test::waitFor([&] { return served; }));
        EXPECT_EQ(shell->notesAsked, 0) << "a hidden canvas's loads tell the shell nothing of their notes";
        EXPECT_EQ(StaticDataContainer::shared().labelScaleFactor(), 0.75f);
        // Nothing may stay registered: a canvas left here would have the next case refused.
        EXPECT_EQ(StaticDataContainer::shared().mainDrawView(), nullptr);
        EXPECT_EQ(GLView::mainGLContext(), nullptr);
    }
}

TEST_F(OffscreenRenderTest, RendersWhileTheMainThreadIsHeld)
{
    // Declared before the thread, as is the list, so both outlive it: the jthread joins in its
    // destructor. The pictures are written before the flag is set and read after it is seen, which
    // makes the plain vector readable from this thread.
    std::atomic<bool> done = false;
    std::vector<kit::Image> pictures;
    std::jthread caller([&] {
        pictures = OffscreenRender::createScreenShotsForFiles({ good }, { 100, 100 });
        done = true;
    });
    // As a busy screen holds the main thread: the render waits for no other thread.
    EXPECT_TRUE(test::waitHoldingTheMainLoop([&] { return done.load(); }, test::kPatience));
    // If the render did need the main thread, the check above has failed by now. This wait turns
    // the loop, so the render can still finish before the thread is joined.
    ASSERT_TRUE(test::waitFor([&] { return done.load(); }));
    EXPECT_EQ(pictures.size(), 1u);
}

TEST_F(OffscreenRenderTest, EmptyListMakesAndTearsDownTheCanvasAndAnswersNothing)
{
    test::LogCapture log;
    int calls = 0;
    EXPECT_TRUE(OffscreenRender::createScreenShotsForFiles({}, { 100, 100 }).empty());
    EXPECT_TRUE(OffscreenRender::generateScreenShotsForFiles({}, true).empty());
    OffscreenRender::performBlockForScreenShotsForFiles([&](const kit::Image&) { ++calls; }, {}, true);
    EXPECT_EQ(calls, 0);
    const auto lines = log.lines();
    // Three of each, one for every entry point called: an empty list still makes a canvas and
    // takes it down again.
    EXPECT_EQ(std::ranges::count(lines, std::string("maindraw allocated")), 3);
    EXPECT_EQ(std::ranges::count(lines, std::string("maindraw view dealloced")), 3);
    EXPECT_EQ(GLView::mainGLContext(), nullptr);
    EXPECT_EQ(StaticDataContainer::shared().mainDrawView(), nullptr);
}

TEST_F(OffscreenRenderTest, UnreadableFilesShowTheErrorPictureAndDamagedOnesTheirGoodObjects)
{
    const auto lined = writeProject("lined.qlf", plainPhoto(300, 200, kit::Color::rgb(0, 0, 1)), true);
    const std::string damaged = (documents / "damaged.qlf").string();
    // The extra bytes come after a complete project, so the photo and the line ahead of them can
    // still be read.
    test::writeBytes(damaged, test::append(test::readBytes(lined), { 4, 0xff, 0xff, 0, 0, 1, 2 }));
    const std::string photoless = (documents / "photoless.qlf").string();
    // A well-formed file with notes but no photo: it has nothing to draw, and must give the same
    // error picture as a file that does not exist.
    test::writeBytes(photoless, test::fileOf({ test::notesSegment("only notes") }));
    const auto pictures = OffscreenRender::generateScreenShotsForFiles(
        { (documents / "missing.qlf").string(), photoless, damaged }, false);
    ASSERT_EQ(pictures.size(), 3u);

    const auto err = imageTurnedToPortrait(StaticDataContainer::shared().imageNamed("err.png").value(), false);
    for (std::size_t index = 0; index < 2; ++index) {
        SCOPED_TRACE(index == 0 ? "missing" : "without photo");
        const auto& picture = pictures[index];
        test::keepArtefact(picture.pngData().value(), index == 0 ? "offscreen-missing.png" : "offscreen-photoless.png");
        EXPECT_NEAR(picture.pixelWidth(), picture.pixelHeight(), 2) << "the square error picture";
        // Where the error picture draws, the render is reddish; where it is clear, it is not.
        int agreeing = 0;
        int probes = 0;
        const kit::Image scaled = err.scaled(picture.pixelWidth(), picture.pixelHeight());
        for (int y = 4; y < picture.pixelHeight(); y += 8)
            for (int x = 4; x < picture.pixelWidth(); x += 8) {
                const auto drawn = test::pixelAt(scaled, x, y);
                // Half-transparent pixels of the error picture blend with what lies behind and
                // could fall on either side of the colour test, so only nearly clear and nearly
                // solid ones count.
                if (drawn.alpha > 40 && drawn.alpha < 215)
                    continue;
                const auto shown = test::pixelAt(picture, x, y);
                const bool reddish = shown.red > shown.green + 60;
                // The two sides agree when a solid pixel shows reddish or a clear one does not. A
                // pixel of alpha 230 must have red more than 60 above green; one of alpha 10 must
                // not.
                agreeing += reddish == (drawn.alpha >= 215);
                ++probes;
            }
        // Nine in ten leaves room for edges that scaling has moved. With no probes at all this
        // compares 0 with 0 and fails, so an empty sample cannot pass.
        EXPECT_GT(agreeing, probes * 9 / 10);
    }
    const auto& kept = pictures[2];
    test::keepArtefact(kept.pngData().value(), "offscreen-damaged.png");
    const int w = kept.pixelWidth();
    const int h = kept.pixelHeight();
    // An eighth of the way down is well above the line in the middle, so the plain photo must show
    // there.
    EXPECT_TRUE(roughlyNear(test::pixelAt(kept, w / 2, h / 8), kPhotoBlue)) << "the photo";
    int lineRows = 0;
    // Thirteen rows around the middle, at a quarter of the width, where the line crosses the
    // column. One row that is not photo blue is enough.
    for (int y = h / 2 - 6; y <= h / 2 + 6; ++y)
        lineRows += !roughlyNear(test::pixelAt(kept, w / 4, y), kPhotoBlue);
    EXPECT_GT(lineRows, 0) << "the line before the damage is drawn";
}

TEST_F(OffscreenRenderTest, HighResolutionPicturesAreTwiceTheBackingSizeAndReachTheCallingThread)
{
    const auto plain = OffscreenRender::generateScreenShotsForFiles({ good }, false);
    const auto high = OffscreenRender::generateScreenShotsForFiles({ good }, true);
    ASSERT_EQ(plain.size(), 1u);
    ASSERT_EQ(high.size(), 1u);
    EXPECT_NEAR(plain[0].pixelWidth(), 320, 1);
    EXPECT_NEAR(high[0].pixelWidth(), 2 * plain[0].pixelWidth(), 2);
    EXPECT_NEAR(high[0].pixelHeight(), 2 * plain[0].pixelHeight(), 2);
    // Scaled down to the plain size, the tiled picture must look the same; a tile missing or in
    // the wrong place would raise the mean.
    EXPECT_LT(meanDifference(high[0].scaled(plain[0].pixelWidth(), plain[0].pixelHeight()), plain[0]), 8);

    struct Case {
        const char* name;
        bool fromWorker;
    };
    const Case cases[] = { { "main thread", false }, { "worker", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::thread::id> threads;
        std::thread::id caller;
        auto render = [&] {
            caller = std::this_thread::get_id();
            // The closure form draws on a canvas of twice the editor's width, and high resolution
            // doubles that again: 4 × 320 = 1280 pixels.
            OffscreenRender::performBlockForScreenShotsForFiles(
                [&](const kit::Image& picture) {
                    threads.push_back(std::this_thread::get_id());
                    EXPECT_NEAR(picture.pixelWidth(), 4 * plain[0].pixelWidth(), 4) << "a 640-point canvas, tiled";
                },
                { good, good }, true);
        };
        if (c.fromWorker) {
            auto done = std::make_shared<kit::Completion>();
            std::jthread worker([&] {
                render();
                done->signal();
            });
            ASSERT_TRUE(done->waitFor(120));
        } else {
            render();
        }
        // Two files give two calls, both on the thread that asked, whether or not that is the main
        // one.
        EXPECT_EQ(threads, std::vector<std::thread::id>(2, caller));
    }
}

TEST_F(OffscreenRenderTest, FilesDrawnInTurnAreNamedByTheirPlaceAndMatchTheOnesDrawnAlone)
{
    const auto red = writeProject("red.qlf", plainPhoto(300, 200, kit::Color::rgb(1, 0, 0)), false);
    // A folder stands for a path that exists but is no project. The test does not fix whether it
    // gives a picture, just that the answer is the same alone and in turn.
    const std::string folder = documents.string();
    std::vector<std::optional<kit::Image>> alone;
    for (const auto& path : { good, folder, red }) {
        // Stays empty when the closure is not called, which is how a file without a picture is
        // told apart.
        std::optional<kit::Image> picture;
        OffscreenRender::performBlockForScreenShotsForFiles(
            [&](const kit::Image& drawn) { picture = drawn; }, { path }, false);
        alone.push_back(picture);
    }
    ASSERT_TRUE(alone[0] && alone[2]);
    std::vector<std::size_t> indices;
    std::vector<std::optional<kit::Image>> inTurn;
    OffscreenRender::PictureBuffers spare;
    OffscreenRender::renderFilesInTurn(
        { good, folder, red }, false,
        [&](std::size_t index, std::optional<kit::Image> picture) {
            indices.push_back(index);
            inTurn.push_back(std::move(picture));
        },
        spare);
    // The index is the file's place in the list, and a file without a picture still takes its
    // turn. Skipping one would shift the later pictures onto the wrong files.
    EXPECT_EQ(indices, (std::vector<std::size_t> { 0, 1, 2 }));
    ASSERT_EQ(inTurn.size(), 3u);
    for (std::size_t i = 0; i < inTurn.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(inTurn[i].has_value(), alone[i].has_value());
        if (inTurn[i]) {
            EXPECT_LT(meanDifference(*inTurn[i], *alone[i]), 2);
        }
    }
}

TEST_F(OffscreenRenderTest, ACanvasHeldElsewhereWhenItsRunEndsGoesOnTheRenderQueueAndTheNextRunDraws)
{
    // Another thread may reach a run's canvas through the registry (the application's activity
    // changes do) and let it go last, after the run has ended: the canvas still goes on the render
    // queue, whose shelf takes its GL objects back, and the next run draws on them.
    std::shared_ptr<MainDrawView> held;
    std::atomic<bool> taken = false;
    std::thread run([&] {
        OffscreenRender::PictureBuffers spare;
        OffscreenRender::renderFilesInTurn(
            { good }, false,
            [&](std::size_t, std::optional<kit::Image>) {
                // The receiver runs while the canvas is still registered, so this takes a second
                // reference to the run's own canvas.
                held = StaticDataContainer::shared().mainDrawView();
                taken = true;
            },
            spare);
    });
    // Nothing wakes the main loop when the run lets go: it is not turned meanwhile.
    ASSERT_TRUE(test::waitHoldingTheMainLoop([&] { return taken && held.use_count() == 1; }))
        << "the run lets its canvas go";
    // Watches the canvas without owning it; another shared pointer would keep it alive past the
    // reset.
    const std::weak_ptr<MainDrawView> canvas = held;
    held.reset();
    run.join();
    EXPECT_TRUE(canvas.expired());
    EXPECT_EQ(StaticDataContainer::shared().mainDrawView(), nullptr);
    EXPECT_EQ(GLView::mainGLContext(), nullptr);
    std::size_t drawn = 0;
    OffscreenRender::performBlockForScreenShotsForFiles([&](const kit::Image&) { ++drawn; }, { good }, false);
    EXPECT_EQ(drawn, 1u);
}

TEST_F(OffscreenRenderTest, PicturesInTurnAreWrittenIntoTheBuffersTheirReceiversGaveBack)
{
    const auto red = writeProject("red.qlf", plainPhoto(300, 200, kit::Color::rgb(1, 0, 0)), false);
    // Reference pictures in list order, made by the closure form, which is given no spare buffers.
    std::vector<kit::Image> alone;
    OffscreenRender::performBlockForScreenShotsForFiles(
        [&](const kit::Image& drawn) { alone.push_back(drawn); }, { good, red, good }, false);
    ASSERT_EQ(alone.size(), 3u);

    OffscreenRender::PictureBuffers spare;
    std::vector<const std::uint8_t*> buffers;
    std::size_t drawn = 0;
    OffscreenRender::renderFilesInTurn(
        { good, red, good }, false,
        [&](std::size_t index, std::optional<kit::Image> picture) {
            // A fatal check inside a closure leaves just the closure, not the test. The count of
            // pictures is therefore asserted after the run, before the buffers are indexed.
            ASSERT_TRUE(picture);
            ++drawn;
            SCOPED_TRACE(index);
            EXPECT_LT(meanDifference(*picture, alone[index]), 2) << "nothing of the earlier picture shows";
            // The address identifies the buffer. It is noted before the picture is moved away, and
            // moving hands over this picture's hold on the pixels so that they can be lent out
            // again.
            buffers.push_back(picture->pixels().data());
            spare.giveBack(std::move(*picture));
        },
        spare);
    ASSERT_EQ(drawn, 3u);
    // One buffer goes round: the first picture gives it back before the second is drawn, and so
    // on. Having red between two blue files would show up any pixels left from the picture before.
    EXPECT_EQ(buffers[1], buffers[0]);
    EXPECT_EQ(buffers[2], buffers[0]);
    EXPECT_TRUE(spare.take().size() > 0) << "the last buffer is back";
    // The pool held a single buffer, so a second take finds none and answers with an empty one.
    EXPECT_TRUE(spare.take().empty());

    // A picture still shared elsewhere keeps its pixels; its buffer is not lent out.
    const kit::Image kept = alone.front();
    // The copy above shares these pixels. Lending them out would let a later render overwrite a
    // picture somebody still holds.
    spare.giveBack(alone.front());
    EXPECT_TRUE(spare.take().empty());
    EXPECT_EQ(meanDifference(kept, alone.front()), 0);
}

// More files than are read ahead at once, read on several threads, with damaged ones among them:
// each picture still comes at its place in the list and is its own file's, and the run goes on past
// each damaged file after logging it by its path.
TEST_F(OffscreenRenderTest, ARunLongerThanItsReadAheadKeepsItsOrderAndLogsEachDamagedFile)
{
    const auto red = writeProject("red.qlf", plainPhoto(300, 200, kit::Color::rgb(1, 0, 0)), false);
    const auto lined = writeProject("lined.qlf", plainPhoto(300, 200, kit::Color::rgb(0, 1, 0)), true);
    const std::string damaged = (documents / "damaged.qlf").string();
    // Made from the project with the green photo, so the damaged file's picture should equal that
    // of its undamaged neighbour in the list.
    test::writeBytes(damaged, test::append(test::readBytes(lined), { 4, 0xff, 0xff, 0, 0, 1, 2 }));
    const std::string photoless = (documents / "photoless.qlf").string();
    test::writeBytes(photoless, test::fileOf({ test::notesSegment("only notes") }));
    const std::string missing = (documents / "missing.qlf").string();
    // Eight entries with repeats, so a picture must be matched by its place and not by its path.
    // Good, damaged and missing files are mixed to have failures fall between files that draw.
    const std::vector<std::string> paths { good, red, damaged, lined, missing, red, photoless, good };
    std::vector<std::optional<kit::Image>> alone;
    for (const auto& path : paths) {
        std::optional<kit::Image> picture;
        OffscreenRender::performBlockForScreenShotsForFiles(
            [&](const kit::Image& drawn) { picture = drawn; }, { path }, false);
        alone.push_back(picture);
    }

    // Started after the reference renders, which go through the same damaged files; their log
    // lines would otherwise be counted too.
    test::LogCapture log;
    std::vector<std::size_t> indices;
    std::vector<std::optional<kit::Image>> inTurn;
    OffscreenRender::PictureBuffers spare;
    OffscreenRender::renderFilesInTurn(
        paths, false,
        [&](std::size_t index, std::optional<kit::Image> picture) {
            indices.push_back(index);
            inTurn.push_back(std::move(picture));
        },
        spare);
    std::vector<std::size_t> inOrder(paths.size());
    std::iota(inOrder.begin(), inOrder.end(), 0);
    EXPECT_EQ(indices, inOrder);
    ASSERT_EQ(inTurn.size(), paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        // The damaged and missing files must give a picture as well, since an error picture or the
        // readable objects are drawn for them.
        ASSERT_TRUE(inTurn[i] && alone[i]);
        EXPECT_LT(meanDifference(*inTurn[i], *alone[i]), 2);
    }
    const auto lines = log.lines();
    const auto logged = [&](const std::string& path) {
        // The space after the path closes it, so a path that merely begins with this one is not
        // counted.
        return std::ranges::count_if(
            lines, [&](const std::string& line) { return line.starts_with("off-screen render: " + path + " "); });
    };
    for (const auto& path : { damaged, missing, photoless })
        EXPECT_EQ(logged(path), 1) << path;
    for (const auto& path : { good, red, lined })
        EXPECT_EQ(logged(path), 0) << path;
}

// A view-sized picture of `path` drawn on a new hidden canvas of the editor's size, made, cycled
// and torn down on the calling thread as an off-screen render does it, and the context it drew in.
// The canvas takes its GL objects from `shelf`, when there is one, and leaves them there.
struct DrawnAlone {
    std::optional<kit::Image> picture;
    const kit::gl::GLContext* context = nullptr;
};

// Registers the canvas before loading and gives it the shelf before anything is drawn, so its GL
// objects can come from there. A null shelf gives the canvas nothing to draw on from an earlier
// one. Callers must stay on one thread from creation to teardown, because a GL context is current
// per thread.
DrawnAlone drawnOnNewCanvas(const std::string& path, GLShelf* shelf)
{
    DrawnAlone drawn;
    auto canvas = MainDrawCanvas::create(kit::Rect::make(0, 0, 320, 437));
    canvas->setShouldPresent(false);
    canvas->setGLShelf(shelf);
    StaticDataContainer::shared().setMainDrawView(canvas);
    canvas->setCurrentOpenedProjectPath(path);
    (void)canvas->loadFile();
    canvas->setLowResolutionImage(true);
    // The canvas drops the low-resolution flag once the picture has been taken, which ends the
    // loop. Each frame runs two cycles ahead of its draw, and after four frames the loop gives up,
    // so a picture that never comes cannot hang the test.
    for (int frame = 0; frame < 4 && canvas->lowResolutionImage(); ++frame) {
        canvas->performThreadCycle();
        canvas->performThreadCycle();
        canvas->drawView();
    }
    // The picture and the context are read before the destruction below, which tears down what
    // they come from.
    drawn.picture = canvas->callbackImage();
    drawn.context = kit::gl::GLContext::current();
    canvas->performThreadDestruction();
    // Clears the registry so that the next canvas, or a render after it, finds no canvas there.
    StaticDataContainer::shared().setMainDrawView(nullptr);
    return drawn;
}

TEST_F(OffscreenRenderTest, ACanvasOnTheGLObjectsOfThePreviousOneDrawsWhatAFreshCanvasDraws)
{
    const auto quadrants = writeProject("quadrants.qlf", test::quadrantPhoto(300, 200), true);
    // One serial queue runs the three canvases in turn on the same thread, as the shared context
    // requires.
    kit::SerialQueue renderThread("keptGLObjects");
    DrawnAlone fresh;
    DrawnAlone first;
    DrawnAlone second;
    renderThread.dispatchSync([&] {
        // The reference, drawn without a shelf, for comparison with the same document drawn on
        // used GL objects.
        fresh = drawnOnNewCanvas(quadrants, nullptr);
        // Lives inside the block, so it outlasts both canvases that use it and is destroyed on the
        // queue that made its GL objects.
        GLShelf shelf;
        first = drawnOnNewCanvas(good, &shelf);
        second = drawnOnNewCanvas(quadrants, &shelf);
    });
    ASSERT_TRUE(fresh.picture && first.picture && second.picture);
    EXPECT_EQ(second.context, first.context) << "the second canvas draws in the first one's context";
    // Guards the comparison below: if both documents looked alike, leftovers of the first could
    // not be told from the second.
    EXPECT_GT(meanDifference(*first.picture, *fresh.picture), 20) << "two different documents";
    ASSERT_EQ(second.picture->pixelWidth(), fresh.picture->pixelWidth());
    ASSERT_EQ(second.picture->pixelHeight(), fresh.picture->pixelHeight());
    // Exact equality, not a mean: state left in the reused objects, such as a blend or a texture
    // setting, may change just a few pixels.
    EXPECT_TRUE(std::ranges::equal(second.picture->pixels(), fresh.picture->pixels()));
    EXPECT_EQ(StaticDataContainer::shared().mainDrawView(), nullptr);
    EXPECT_EQ(GLView::mainGLContext(), nullptr);
}

TEST_F(OffscreenRenderTest, PictureOfOneFileIsWrittenOnlyIntoTheTemporaryFolder)
{
    const auto before = test::readBytes(good);
    const std::string location = StaticDataContainer::shared().temporaryFolderPath("tmpThumb.png");
    struct Case {
        const char* name;
        bool high;
        int width;
    };
    const Case cases[] = { { "plain", false, 320 }, { "high resolution", true, 640 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = OffscreenRender::generateScreenshotForFile(good, location, c.high);
        ASSERT_TRUE(image);
        EXPECT_NEAR(image->pixelWidth(), c.width, 2);
        const auto stored = kit::Image::decodeFile(location);
        ASSERT_TRUE(stored);
        // The returned picture equals the decoded file pixel for pixel, so the two cannot have
        // been drawn separately or stored with loss.
        EXPECT_TRUE(std::ranges::equal(image->pixels(), stored->pixels())) << "the picture read back from the file";
        EXPECT_TRUE(roughlyNear(test::pixelAt(*image, image->pixelWidth() / 2, image->pixelHeight() / 8), kPhotoBlue));
    }
    const std::string outside = (documents / "tmpThumb.png").string();
    EXPECT_FALSE(OffscreenRender::generateScreenshotForFile(good, outside, false));
    // This path begins with the temporary folder but leads out of it, so comparing the beginning
    // of the text would not be enough to refuse it.
    EXPECT_FALSE(
        OffscreenRender::generateScreenshotForFile(good, kit::temporaryFolder() + "/../Documents/escaped.png", false));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(documents))
        names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    // Neither refused call left a picture here: the project written at set-up is the one entry.
    // Its bytes are compared next, as rendering must not save anything back.
    EXPECT_EQ(names, std::vector<std::string> { "good.qlf" }) << "Documents untouched";
    EXPECT_EQ(test::readBytes(good), before);
}

// The line across the middle of a picture, scanned down a column at a quarter of its width: the rows
// its ink covers, and of those the rows that blend one colour into the next. The line's fill and its
// outline each run over several rows once drawn at a larger scale; a blended row matches neither
// neighbour, and a stretched picture has as many more of them as it was stretched.
struct LineInk {
    int rows = 0;
    int blended = 0;
};

// Scans the middle half of the height, which keeps the rows above and below inside the picture.
// For a column of blue, mix, ink, ink, blue it counts 3 rows, of which 1 is blended: the mix
// matches neither neighbour, while each ink row matches the other.
LineInk lineInk(const kit::Image& picture)
{
    const int x = picture.pixelWidth() / 4;
    LineInk ink;
    for (int y = picture.pixelHeight() / 4; y < picture.pixelHeight() * 3 / 4; ++y) {
        const auto shown = test::pixelAt(picture, x, y);
        if (roughlyNear(shown, kPhotoBlue, 24))
            continue;
        ++ink.rows;
        ink.blended += !roughlyNear(shown, test::pixelAt(picture, x, y - 1), 24)
            && !roughlyNear(shown, test::pixelAt(picture, x, y + 1), 24);
    }
    return ink;
}

TEST_F(OffscreenRenderTest, ExportsAreDrawnAtTheScreenScaleAndThumbnailsAtTheirPixelSize)
{
    // Drawn on the fixture's phone at one pixel per point, before another profile is chosen; the
    // later measures are compared with it.
    const auto atOne = OffscreenRender::generateScreenShotsForFiles({ good }, false);
    ASSERT_EQ(atOne.size(), 1u);
    const LineInk inkAtOne = lineInk(atOne[0]);
    ASSERT_GT(inkAtOne.rows, 0);
    const std::string location = StaticDataContainer::shared().temporaryFolderPath("tmpThumb.png");
    struct Case {
        const char* profile;
        double scale;
    };
    const Case cases[] = { { "iphone-4s", 2 }, { "iphone-8-plus", 3 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        ASSERT_TRUE(kit::Device::select(c.profile));
        // Without this the view size read on the next line could still be the previous phone's.
        FMSDCont::resetProcessValuesForTesting();
        const double width = StaticDataContainer::shared().glViewSize().width * c.scale;

        const auto plain = OffscreenRender::generateScreenShotsForFiles({ good }, false);
        const auto high = OffscreenRender::generateScreenShotsForFiles({ good }, true);
        ASSERT_EQ(plain.size(), 1u);
        ASSERT_EQ(high.size(), 1u);
        EXPECT_NEAR(plain[0].pixelWidth(), width, 1) << "the editor canvas's backing width";
        EXPECT_NEAR(high[0].pixelWidth(), 2 * width, 2);
        std::vector<int> widths;
        OffscreenRender::performBlockForScreenShotsForFiles(
            [&](const kit::Image& picture) { widths.push_back(picture.pixelWidth()); }, { good }, false);
        ASSERT_EQ(widths.size(), 1u);
        EXPECT_NEAR(widths[0], 2 * width, 2) << "a canvas of twice the editor's size";
        const auto file = OffscreenRender::generateScreenshotForFile(good, location, false);
        ASSERT_TRUE(file);
        EXPECT_NEAR(file->pixelWidth(), width, 1);
        const auto thumbnails = OffscreenRender::createScreenShotsForFiles({ good }, { 240, 200 });
        ASSERT_EQ(thumbnails.size(), 1u);
        // Thumbnails are asked for in pixels, so the screen scale must not multiply them: 240
        // stays 240 at scales 2 and 3.
        EXPECT_NEAR(thumbnails[0].pixelWidth(), 240, 1) << "the stored thumbnail's pixel size";

        test::keepArtefact(plain[0].pngData().value(), ("offscreen-export-" + std::string(c.profile) + ".png").c_str());
        // Drawn at the scale, not stretched: the line is as many more pixels thick as the picture is
        // wider, and its edges blend over no more rows than at one pixel per point.
        const LineInk ink = lineInk(plain[0]);
        const double wider = plain[0].pixelWidth() / double(atOne[0].pixelWidth());
        // At twice the width, a line of 5 rows should cover about 10, give or take 3. The slack
        // grows with the scale because an edge may fall one source row to either side.
        EXPECT_NEAR(ink.rows, inkAtOne.rows * wider, wider + 1);
        // A picture merely stretched to twice the size would have about twice the blended rows;
        // one drawn at that size keeps about the same number.
        EXPECT_LE(ink.blended, inkAtOne.blended + 1);
    }
}

TEST_F(OffscreenRenderTest, AThumbnailOfALargePhotoMatchesOneOfTheSamePhotoAtASmallSize)
{
    // The large photo is decoded at a fraction for the thumbnail's small texture; the small one is
    // drawn from all its pixels. Both must show the same quadrants in the same places.
    const auto large = writeProject("large.qlf", test::quadrantPhoto(2400, 1800), false);
    const auto small = writeProject("small.qlf", test::quadrantPhoto(240, 180), false);
    const auto thumbnails = OffscreenRender::createScreenShotsForFiles({ large, small }, { 240, 200 });
    ASSERT_EQ(thumbnails.size(), 2u);
    ASSERT_EQ(thumbnails[0].pixelWidth(), thumbnails[1].pixelWidth());
    ASSERT_EQ(thumbnails[0].pixelHeight(), thumbnails[1].pixelHeight());
    EXPECT_LT(meanDifference(thumbnails[0], thumbnails[1]), 4);
    test::keepArtefact(thumbnails[0].pngData().value(), "offscreen-thumbnail-large-photo.png");
}

TEST_F(OffscreenRenderTest, SizesThatCannotBeDrawnGiveNoPicture)
{
    // Zero, negative, infinite, not a number and far too large. NaN fails every ordered
    // comparison, so a check written as "too small or too large" would let it through.
    const double cases[]
        = { 0, -5, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 100000 };
    for (const double width : cases) {
        SCOPED_TRACE(width);
        EXPECT_TRUE(OffscreenRender::createScreenShotsForFiles({ good }, { width, 100 }).empty());
        // The scale must still be 1: a size is refused without leaving a scale derived from it
        // behind.
        EXPECT_EQ(StaticDataContainer::shared().labelScaleFactor(), 1.0f);
    }
}

// An on-screen canvas under the test host, with a photo of quadrants.
class OpenCanvasTest : public testing::Test {
protected:
    void SetUp() override
    {
        canvas = MainDrawCanvas::create(kit::Rect::make(0, 0, 320, 480));
        StaticDataContainer::shared().setMainDrawView(canvas);
        // Counts into an atomic, so a test can wait for frames wherever the canvas reports them.
        canvas->framePresented = [this](const kit::Image&) { ++presented; };
        host.show(canvas);
        canvas->setDesktopImage(test::quadrantPhoto(600, 400));
        kit::UserDefaults::standard()->setInteger("ql_export_quality", 2);
    }

    // Every owner lets go in turn: the registry, the fixture, then the window. The beats
    // afterwards let pending work on the main loop and the draw thread drop its references, and
    // the weak pointer proves that none remains.
    void TearDown() override
    {
        StaticDataContainer::shared().setMainDrawView(nullptr);
        std::weak_ptr<GLView> released = canvas;
        canvas->stopAnimation();
        canvas.reset();
        host.window().setRootView(nullptr);
        EXPECT_TRUE(beatUntil([&] { return released.expired(); }));
    }

    // Asks the condition first, so one already met costs no frame. Each round advances the host by
    // a sixtieth of a second and then turns the main loop for 2 ms, its predicate never being
    // true. The 30-second limit is real time, not host time.
    bool beatUntil(const std::function<bool()>& done)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (Clock::now() > deadline)
                return false;
            host.advance(1.0 / 60);
            kit::RunLoop::main().runUntil([] { return false; }, 0.002);
        }
        return true;
    }

    // The snapshot's picture, delivered on the draw thread.
    std::optional<kit::Image> snapshot(std::optional<ScreenshotInfo> info)
    {
        // Shared with the closure, so both still exist if the wait times out and this function
        // returns before the picture comes. The image is stored before the flag, so seeing the
        // flag means that the image is complete.
        auto delivered = std::make_shared<std::optional<kit::Image>>();
        auto done = std::make_shared<std::atomic<bool>>(false);
        EXPECT_TRUE(canvas->performBlockForSnapshotImageCreation(
            [delivered, done](const kit::Image& image) {
                EXPECT_FALSE(kit::isMainThread());
                *delivered = image;
                done->store(true);
            },
            info));
        EXPECT_TRUE(beatUntil([&] { return done->load(); }));
        return *delivered;
    }

    test::TempHome home;
    test::RegisteredEditor editor;
    kit::TestHost host;
    std::shared_ptr<MainDrawCanvas> canvas;
    std::atomic<int> presented { 0 };
};

TEST_F(OpenCanvasTest, SnapshotShowsTheWholePhotoUnlessTheZoomedViewIsAsked)
{
    canvas->startAnimation();
    const auto atHome = snapshot(std::nullopt);
    // Half the home value in x magnifies twice, so a snapshot that followed the camera would
    // differ clearly from the one at home.
    canvas->camera().setCurrentCameraPair({ {}, { 0.5f, 0, 0 } });
    const auto whole = snapshot(std::nullopt);
    const auto zoomed = snapshot(ScreenshotInfo { true });
    ASSERT_TRUE(atHome && whole && zoomed);
    test::keepArtefact(whole->pngData().value(), "offscreen-snapshot-whole.png");
    test::keepArtefact(zoomed->pngData().value(), "offscreen-snapshot-zoomed.png");
    EXPECT_EQ(whole->pixelWidth(), atHome->pixelWidth());
    EXPECT_EQ(whole->pixelHeight(), atHome->pixelHeight());
    EXPECT_LT(meanDifference(*whole, *atHome), 6) << "the whole photo, as at the home camera";
    const int width = 2 * canvas->bufferWidth();
    const int height = 2 * canvas->bufferHeight();
    EXPECT_EQ(zoomed->pixelWidth(), width);
    EXPECT_EQ(zoomed->pixelHeight(), height) << "the view, not cut to the photo";
    // Zoomed in twice, the photo's middle fills the view's width: red left, green right above the middle.
    EXPECT_TRUE(roughlyNear(test::pixelAt(*zoomed, width / 20, height * 2 / 5), { 255, 0, 0, 255 }));
    EXPECT_TRUE(roughlyNear(test::pixelAt(*zoomed, width * 19 / 20, height * 2 / 5), { 0, 255, 0, 255 }));
}

TEST_F(OpenCanvasTest, TapsAreIgnoredWhileTilesAreDrawn)
{
    int taps = 0;
    canvas->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>([&](kit::GestureRecognizer&) { ++taps; }));
    // The test moves the step itself instead of waiting for tiles: taps must be ignored at 4 and
    // still at 1, the last step before 0, and be heard again at 0.
    canvas->startHighResolutionImageStep();
    EXPECT_EQ(canvas->highResolutionImageStep(), 4);
    // Beside the spinner in the middle.
    const kit::Point point { 60, 120 };
    host.tap(point);
    EXPECT_EQ(taps, 0);
    canvas->setHighResolutionImageStep(1);
    host.tap(point);
    EXPECT_EQ(taps, 0);
    canvas->setHighResolutionImageStep(0);
    host.tap(point);
    EXPECT_EQ(taps, 1);
}

TEST_F(OpenCanvasTest, HiddenRenderIsRefusedWhileTheCanvasLivesAndLeavesItAsItWas)
{
    canvas->startAnimation();
    canvas->camera().setCurrentCameraPair({ {}, { 0.5f, 0, 0 } });
    // Waits for a first frame, so the zoom recorded below is the one the canvas has drawn with.
    ASSERT_TRUE(beatUntil([&] { return presented.load() > 0; }));
    StaticDataContainer::shared().setLabelScaleFactor(0.75f);
    const float zoom = DrawObject::Zoom();
    // This file does not exist, and a run that was allowed would draw the error picture for it.
    // Getting nothing back therefore shows the refusal, not a failed load.
    const std::string project = (home.path() / "Documents" / "none.qlf").string();
    test::LogCapture log;
    int calls = 0;
    EXPECT_TRUE(OffscreenRender::createScreenShotsForFiles({ project }, { 100, 100 }).empty());
    EXPECT_TRUE(OffscreenRender::generateScreenShotsForFiles({ project }, true).empty());
    OffscreenRender::performBlockForScreenShotsForFiles([&](const kit::Image&) { ++calls; }, { project }, false);
    EXPECT_FALSE(OffscreenRender::generateScreenshotForFile(
        project, StaticDataContainer::shared().temporaryFolderPath("tmpThumb.png"), false));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(log.contains("off-screen render refused"));
    // Refused before a hidden canvas is even made, since making one could disturb the zoom, the
    // label scale or the registration checked next.
    EXPECT_FALSE(log.contains("maindraw allocated"));
    EXPECT_EQ(DrawObject::Zoom(), zoom);
    EXPECT_EQ(StaticDataContainer::shared().labelScaleFactor(), 0.75f);
    EXPECT_EQ(StaticDataContainer::shared().mainDrawView(), canvas);
    // Taken just before asking for a frame, so a frame that the canvas presented earlier does not
    // count as proof that it still draws.
    const int before = presented.load();
    canvas->setNeedsFrame();
    EXPECT_TRUE(beatUntil([&] { return presented.load() > before; })) << "the canvas keeps drawing";
    // This fixture's tear-down does not touch the label scale, so the test puts it back itself.
    StaticDataContainer::shared().setLabelScaleFactor(1);
}

} // namespace
