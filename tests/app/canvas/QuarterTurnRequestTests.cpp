/*
 * Drives a quarter turn of an open project and checks both the file on disk and the scene on the
 * canvas. The tests write a project file, have the draw thread load it, ask for the turn and step
 * the host's clock until drawing, and after it presentation, resumes. A turn that worked is read
 * back from the file through its photo and tag, and from the canvas through the line's start
 * point. Where the turn can't be done, the scene must be the one from before the request.
 */
#include "app/canvas/MainDrawCanvas.h"
#include "app/canvas/QuarterTurnRequest.h"
#include "app/drawing/LineDrawObject.h"
#include "app/model/RawDataSystem.h"
#include "kit/foundation/Completion.h"
#include "tests/app/canvas/CanvasOnScreen.h"
#include "tests/app/canvas/ProjectFileBytes.h"
#include "tests/kit/ui/Pixels.h"
#include "tests/support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using test::Bytes;

// A project on the canvas on screen: a 60 × 40 photo of four coloured quadrants and one line.
class QuarterTurnTest : public test::CanvasOnScreenTest {
protected:
    void SetUp() override
    {
        test::CanvasOnScreenTest::SetUp();
        path = home.path() / "turned.qlp";
    }

    RawDataSegment photoSegment(int tag) const
    {
        // The callers here pass tag 0, the same value storedTag() expects after a turn, so a turn
        // has to show in the pixels and not in the tag.
        return RawDataSystem::createRawDataSegmentWithImage(
            test::quadrantPhoto(60, 40).withScaleAndOrientation(1, kit::imageOrientationFromCode(tag)));
    }

    RawDataSegment lineSegment() const
    {
        return *LineDrawObject::makeWithSourcePoint({ -0.5f, 0.2f, 0 }, { 0.4f, 0.3f, 0 })->createRawDataSegment();
    }

    // Writes the file and loads it onto the canvas, as the shell opens a project.
    void open(const Bytes& bytes)
    {
        test::writeBytes(path, bytes);
        canvas->setCurrentOpenedProjectPath(path.string());
        canvas->queueOnDrawThread([this] { (void)canvas->loadFile(); });
        settle();
        settle();
    }

    // Asks for the turn and waits until drawing resumed; presenting follows half a second later.
    // Then the scene the turn loaded is complete.
    void turn()
    {
        canvas->requestTurningScreen();
        // Checked before the clock moves: the request itself must stop presentation, not a later
        // beat.
        EXPECT_FALSE(canvas->shouldPresent());
        ASSERT_TRUE(beatUntil([&] { return !canvas->threadPaused(); }));
        presentationResumes();
        settle();
    }

    void presentationResumes()
    {
        EXPECT_FALSE(canvas->shouldPresent());
        // Brackets the delay from both sides: with half a second, the checks fall 0.45 s and 0.55
        // s after this call. It therefore has to run right after drawing resumed.
        host.advance(QuarterTurnRequest::kPresentationDelay - 0.05);
        EXPECT_FALSE(canvas->shouldPresent());
        host.advance(0.1);
        EXPECT_TRUE(canvas->shouldPresent());
        EXPECT_FALSE(canvas->quarterTurn().turning());
    }

    int storedTag() const
    {
        const auto read = test::segmentsIn(path);
        EXPECT_FALSE(read.segments.empty());
        // A file without segments gives -1, which no caller expects, instead of an access past the
        // end.
        return read.segments.empty() ? -1
                                     : *RawDataSystem::imageOrientationFromRawDataInMemory(read.segments[0].data());
    }

    kit::Image storedPhoto() const
    {
        const auto read = test::segmentsIn(path);
        return **RawDataSystem::imageFromRawDataInMemory(read.segments.at(0).data());
    }

    // The line's start point in photo units.
    Vector3f lineStart() const
    {
        const auto found = lines();
        EXPECT_EQ(found.size(), 1u);
        if (found.empty())
            return {};
        // Points are held as fractions of the normalization size. Scaling them back lets positions
        // be compared across a turn, which swaps the photo's sides.
        const kit::Size n = canvas->normalizationSize();
        const Vector3f p = found.front()->startPoint();
        return { static_cast<float>(p.x * n.width), static_cast<float>(p.y * n.height), 0 };
    }

    std::int64_t lastUndoCount() const
    {
        const auto counts = editor.editor->undoCounts();
        // -1 means that no count was ever reported, unlike 0, which is a reported empty stack.
        return counts.empty() ? -1 : counts.back();
    }

    fs::path path;
};

TEST_F(QuarterTurnTest, TwoTurnsTurnPhotoAndLineAndEmptyTheUndoStack)
{
    open(test::fileOf({ photoSegment(0), lineSegment() }));
    const Vector3f before = lineStart();
    canvas->pushObjectToUndoStack(lines().front());
    // Waiting for a count of 1 gives the later check for 0 its meaning: the turn emptied a stack
    // that had something on it.
    ASSERT_TRUE(beatUntil([&] { return lastUndoCount() == 1; }));

    turn();
    EXPECT_EQ(storedTag(), 0);
    const kit::Image photo = storedPhoto();
    ASSERT_EQ(std::pair(photo.pixelWidth(), photo.pixelHeight()), std::pair(40, 60));
    // A quarter turn counter-clockwise: the green top right comes to the top left, the red top left
    // to the bottom left.
    const auto topLeft = test::pixelAt(photo, 3, 3);
    // The turned photo is 40 × 60 with quadrants of 20 × 30, so row 56 lies well inside the bottom
    // left one.
    const auto bottomLeft = test::pixelAt(photo, 3, 56);
    EXPECT_GT(topLeft.green, 200);
    EXPECT_LT(topLeft.red, 60);
    EXPECT_GT(bottomLeft.red, 200);
    EXPECT_LT(bottomLeft.green, 60);
    const Vector3f once = lineStart();
    // Counter-clockwise with y pointing up takes (x, y) to (-y, x): a start at (-30, 12) would go
    // to (-12, -30), and after the second turn to (30, -12).
    EXPECT_NEAR(once.x, -before.y, 1e-3);
    EXPECT_NEAR(once.y, before.x, 1e-3);
    EXPECT_EQ(lastUndoCount(), 0);
    EXPECT_TRUE(canvas->fileUpdated());
    // The editor's indicator showed for the turn and went with it.
    const auto calls = editor.editor->calls();
    const auto started = std::find(calls.begin(), calls.end(), "startActivityIndicator");
    ASSERT_NE(started, calls.end());
    EXPECT_NE(std::find(started, calls.end(), "stopActivityIndicator"), calls.end());

    turn();
    EXPECT_EQ(storedTag(), 0);
    const Vector3f twice = lineStart();
    EXPECT_NEAR(twice.x, -before.x, 1e-3);
    EXPECT_NEAR(twice.y, -before.y, 1e-3);
}

TEST_F(QuarterTurnTest, FilesItCannotTurnAreLeftAsTheyAre)
{
    struct Case {
        const char* name;
        std::function<Bytes()> file;
    };
    const Case cases[] = {
        { "first segment not a photo",
            [&] {
                return test::fileOf({ test::notesSegment("notes first"), photoSegment(0), lineSegment() });
            } },
        { "photo that does not decode",
            [&] {
                Bytes bytes = test::fileOf({ photoSegment(0), lineSegment() });
                // The JPEG's start marker gone, nothing decodes it.
                const Bytes marker { 0xFF, 0xD8, 0xFF };
                const auto at = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
                EXPECT_NE(at, bytes.end());
                // Overwriting the bytes rather than removing them keeps the file's length, so only
                // the photo is damaged and not the layout around it.
                std::fill(at, at + 3, std::uint8_t(0));
                return bytes;
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = c.file();
        open(bytes);
        const auto scene = canvas->drawObjects();
        const Vector3f before = lineStart();
        // turn() makes the same demands here as for a turn that works: drawing resumes, and
        // presentation follows after the usual delay.
        turn();
        EXPECT_EQ(test::readBytes(path), bytes);
        EXPECT_EQ(canvas->drawObjects(), scene);
        expectAt(lineStart(), before);
        // Drawing runs again.
        const int shown = presented;
        canvas->setNeedsFrame();
        EXPECT_TRUE(beatUntil([&] { return presented > shown; }));
    }
}

TEST_F(QuarterTurnTest, UnopenableFileShowsTheErrorPictureAndKeepsTheScene)
{
    open(test::fileOf({ photoSegment(0), lineSegment() }));
    const auto scene = canvas->drawObjects();
    fs::remove(path);
    turn();
    EXPECT_EQ(canvas->drawObjects(), scene);
    const auto shown = canvas->currentDocumentImage();
    ASSERT_TRUE(shown);
    // The project's photo is 60 × 40, so another size shows that a different picture took its
    // place.
    EXPECT_NE(std::pair(shown->pixelWidth(), shown->pixelHeight()), std::pair(60, 40));
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(QuarterTurnTest, WriteCutShortKeepsTheOldFileAndItsScene)
{
    const Bytes old = test::fileOf({ photoSegment(0), lineSegment() });
    open(old);
    const Vector3f before = lineStart();
    {
        // Half the old size is too little for the turned project, which holds much the same
        // content, so its write breaks off part way.
        const test::FileSizeLimit full(old.size() / 2);
        turn();
    }
    EXPECT_EQ(test::readBytes(path), old);
    expectAt(lineStart(), before);
    EXPECT_FALSE(canvas->fileUpdated());
}

TEST_F(QuarterTurnTest, FrameInProgressEndsBeforeTheSceneChanges)
{
    const Bytes old = test::fileOf({ photoSegment(0), lineSegment() });
    open(old);
    auto entered = std::make_shared<kit::Completion>();
    auto release = std::make_shared<kit::Completion>();
    // Holds the draw thread inside a task, as a long frame would. The completions are shared with
    // the lambda, so they live as long as either side needs them.
    canvas->queueOnDrawThread([entered, release] {
        entered->signal();
        release->wait();
    });
    ASSERT_TRUE(beatUntil([&] { return entered->isSignalled(); }));
    const auto scene = canvas->drawObjects();
    canvas->requestTurningScreen();
    // Thirty beats are half a second of the host's clock, during which neither file nor scene may
    // change while the task is held.
    for (int beat = 0; beat < 30; ++beat)
        host.advance(1.0 / 60);
    EXPECT_EQ(test::readBytes(path), old);
    EXPECT_EQ(canvas->drawObjects(), scene);
    release->signal();
    ASSERT_TRUE(beatUntil([&] { return !canvas->threadPaused(); }));
    EXPECT_EQ(storedPhoto().pixelWidth(), 40);
    // Carries the clock past the presentation delay, so the turn is over before the fixture is
    // torn down.
    host.advance(1);
}

} // namespace
