/*
 * Runs a project editor against a project file on disk and checks what the user and the file end
 * up with. The fixture opens the file, the bodies act on the view or canvas, and `beatUntil` waits
 * for results that arrive later, while work for the draw thread goes through `onDrawThread`.
 * Closing is read from three places: the flag added to `shell->exits` (true for a changed
 * project), the fixture's `controller` becoming null, and the bytes of the file. The file must be
 * written before `open`, which is why the fixtures differ in who does that.
 */
#include "app/canvas/ProjectFileReader.h"
#include "app/drawing/EditingPanelSlots.h"
#include "app/drawing/LineDrawObject.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/foundation/Bytes.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/Button.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/TextField.h"
#include "tests/app/drawing/RecordingPanel.h"
#include "tests/app/editor/EditorTestOwner.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <unistd.h>

namespace {

using test::sd;

// The objects of the opened project reach the canvas some time after `open`, so bodies that need
// the line first wait until `drawObjects()` has one entry.
class EditorTest : public testing::Test, public test::EditorFixture {
protected:
    void SetUp() override
    {
        test::writeProject(path);
        open(path);
    }
};

// Starts and stops are counted, so the spinner goes and touches return with the second stop, not
// the first. The stop too many must leave the count at 0: at -1 the next round's first start would
// only bring it back to 0 and show no spinner.
TEST_F(EditorTest, BusyIndicatorIsCountedFromAnyThread)
{
    const auto touchesOn = [&] { return view().userInteractionEnabled(); };
    struct Step {
        const char* name;
        bool start;
        bool spinnerAfter;
    };
    const Step steps[] = {
        { "first start", true, true },
        { "second start", true, true },
        { "first stop", false, true },
        { "second stop", false, false },
        { "a stop too many", false, false },
    };
    for (const bool fromDrawThread : { false, true }) {
        for (const auto& step : steps) {
            SCOPED_TRACE(std::string(step.name) + (fromDrawThread ? " from the draw thread" : " on main"));
            auto act = [&] { step.start ? view().startActivityIndicator() : view().stopActivityIndicator(); };
            if (fromDrawThread) {
                ASSERT_TRUE(onDrawThread(act));
                // Without this the checks below would still see the view as the previous step left
                // it.
                host.runPostedWork(); // the draw thread posts, and goes on
            } else {
                act();
            }
            EXPECT_EQ(view().activitiIndicator() != nullptr, step.spinnerAfter);
            EXPECT_EQ(touchesOn(), !step.spinnerAfter);
        }
        EXPECT_EQ(view().activityIndicatorRetainCount(), 0);
    }
}

// Pauses nest: two pauses and one continue leave one pause in force, so work queued for the draw
// thread has to wait for the second continue.
TEST_F(EditorTest, DrawThreadRunsAgainOnlyAfterTheLastContinue)
{
    view().pauseGLAnimation();
    view().pauseGLAnimation();
    view().continueGLAnimation();
    // The work is queued without waiting for it, and `ran` can be asked later whether it was
    // performed.
    const auto ran = pushToDrawThread([] {});
    for (int i = 0; i < 30; ++i) {
        host.advance(1.0 / 60);
        // The condition never holds, so the main loop gets its whole 0.005 each time; over 30
        // rounds, half a second of host time, the work has ample chance to run by mistake.
        kit::RunLoop::main().runUntil([] { return false; }, 0.005);
    }
    EXPECT_FALSE(ran()) << "still paused";
    view().continueGLAnimation();
    EXPECT_TRUE(beatUntil(ran));
}

// The rows form one sequence, each starting from the code the row before left. After the turn to
// 2, a second 2 tells the shell nothing, and 0, 5 and 6 leave 2 in force; the last row goes back
// to 1, which the part after the loop relies on.
TEST_F(EditorTest, DeviceTurnsMoveTheOrientationCode)
{
    struct Case {
        int device;
        int expected;
        bool told;
    };
    const Case cases[] = {
        { 3, 3, true },
        { 4, 4, true },
        { 2, 2, true },
        { 2, 2, false }, // the code in force
        { 0, 2, false },
        { 5, 2, false },
        { 6, 2, false },
        { 1, 1, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        shell->rotations.clear();
        kit::Device::setOrientation(c.device);
        EXPECT_EQ(sd().curentInterfaceOrientation(), c.expected);
        EXPECT_EQ(shell->rotations, c.told ? std::vector<int> { c.expected } : std::vector<int> {});
    }

    shell->rotations.clear();
    // One turn arrives while the orientation is locked and one during edit mode. Both are ignored,
    // and neither unlocking nor leaving edit mode makes up for them, so the code is still 1
    // although the device stands at 4.
    view().setOrientationLocked(true);
    kit::Device::setOrientation(3);
    view().setOrientationLocked(false);
    canvas().setEditMode(true);
    kit::Device::setOrientation(4);
    canvas().setEditMode(false);
    EXPECT_EQ(sd().curentInterfaceOrientation(), 1);
    EXPECT_TRUE(shell->rotations.empty());
    // Once the panel closes the controls catch up with the device.
    view().repositionGUIToOrientation();
    EXPECT_EQ(sd().curentInterfaceOrientation(), 4);
}

// The opener's orientation reaches the panel of an object being edited, laid out anew.
TEST_F(EditorTest, ForcedOrientationOpensTheEditedObjectsPanelAgain)
{
    // The panels live until the canvas goes, after this body.
    static std::vector<std::string> log;
    // The static log outlives the body, so a repeated run in the same process would otherwise
    // begin with old entries.
    log.clear();
    LineDrawObject::lineEditingViews().setMaker(
        [](bool) { return std::make_shared<test::RecordingPanel>("line", log); });
    ASSERT_TRUE(beatUntil([&] { return canvas().drawObjects().size() == 1; }));
    const auto line = std::dynamic_pointer_cast<LineDrawObject>(canvas().drawObjects().front());
    ASSERT_TRUE(line);
    // The line's middle on the screen, with the camera at home.
    const Vector3f middle = (line->startPoint() + line->endPoint()) * 0.5f;
    const kit::Rect ortho = canvas().camera().desktopOrthoRect();
    const kit::Size size = canvas().camera().viewSize();
    // Maps drawing coordinates, centred and with y upwards, to view points with y downwards. With
    // a half-width of 1 and a view 320 wide, x = 0.5 gives (0.5 + 1) * 320 / 2 = 240; y = 0 gives
    // half the height.
    const kit::Point onScreen { (middle.x / -ortho.minX() + 1) * size.width / 2,
        (1 - middle.y / -ortho.minY()) * size.height / 2 };

    // The counter-check: with no object being edited, a forced orientation opens no panel.
    view().forceGUIOrientation(1);
    host.advance(1.0 / 60);
    EXPECT_TRUE(log.empty());

    // As a tool of the tool bar would, editing is switched on.
    canvas().setViewModeTriggerOn(CanvasModes::objectEditing);
    host.tap(canvas().convertPointToView(onScreen, nullptr));
    ASSERT_TRUE(beatUntil([&] { return canvas().editMode(); }));
    // Drops what the tap's own opening logged, so the "line show" awaited below can only come from
    // the forced orientation.
    log.clear();
    view().forceGUIOrientation(1);
    ASSERT_TRUE(beatUntil([&] { return !log.empty() && log.back() == "line show"; }));

    sd().setCurrentEditingView(nullptr);
    canvas().returnFromEditMode();
    // The maker is reached through a static function and refers to this test's log, so it is taken
    // back before other tests edit a line.
    LineDrawObject::lineEditingViews().setMaker(nullptr);
}

// The expected matrix is a plain rotation: code 3 turns by a quarter, giving a = 0, b = 1, c = -1,
// d = 0. Code 6 gets no turn, like code 1. The tolerance is needed because the cosine of a rounded
// half pi is not exactly 0.
TEST_F(EditorTest, OrientationTransformTurnsControlsUpright)
{
    const std::pair<int, double> cases[]
        = { { 1, 0 }, { 2, std::numbers::pi }, { 3, std::numbers::pi / 2 }, { 4, -std::numbers::pi / 2 }, { 6, 0 } };
    for (const auto& [code, angle] : cases) {
        SCOPED_TRACE(code);
        sd().setCurentInterfaceOrientation(code);
        const auto transform = view().getCurrentOrientationTransform();
        EXPECT_NEAR(transform.a, std::cos(angle), 1e-9);
        EXPECT_NEAR(transform.b, std::sin(angle), 1e-9);
        EXPECT_NEAR(transform.c, -std::sin(angle), 1e-9);
        EXPECT_NEAR(transform.d, std::cos(angle), 1e-9);
    }
}

TEST_F(EditorTest, KeyboardSizeIsRemembered)
{
    auto field = std::make_shared<kit::TextField>(kit::Rect::make(10, 100, 200, 30));
    view().addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_EQ(view().lastKeyboardSize(), kit::Keyboard::shared().frame().size);
    // Two empty sizes would also be equal, so the height is checked on its own.
    EXPECT_GT(view().lastKeyboardSize().height, 0);
    field->resignFirstResponder();
}

// The file starts with one line and must end with two, while two presses of Done yield a single
// exit. Afterwards neither the shared data nor GLView may still point at the closed editor.
TEST_F(EditorTest, DoneSavesEveryLineAndHandsTheProjectBackOnce)
{
    ASSERT_EQ(test::lineSegmentsIn(path), 1u);
    ASSERT_TRUE(beatUntil([&] { return canvas().drawObjects().size() == 1; }));
    canvas().addDrawObject(LineDrawObject::makeWithSourcePoint({ -0.3f, -0.2f, 0 }, { 0.3f, -0.2f, 0 }));
    ASSERT_TRUE(beatUntil([&] { return canvas().drawObjects().size() == 2; }));
    // As a finished edit does: the background save writes the change.
    ASSERT_TRUE(onDrawThread([&] { canvas().performAutosaveShouldBeInBackground(true); }));
    ASSERT_TRUE(beatUntil([&] { return canvas().fileUpdated(); }));

    // A weak pointer does not keep the view alive, so `expired()` below shows that no owner is
    // left once the controller has gone.
    std::weak_ptr<ProjectEditingView> screen = controller->projectEditingView();
    view().doneButton()->sendActionsForControlEvents(kit::kControlEventTouchUpInside);
    // The second press comes before the test has waited for the first one's closing; a second
    // entry in `exits` would fail the comparison below.
    view().doneButton()->sendActionsForControlEvents(kit::kControlEventTouchUpInside);
    ASSERT_TRUE(beatUntil([&] { return !shell->exits.empty() && !controller; }));
    EXPECT_EQ(shell->exits, std::vector<bool> { true });
    EXPECT_EQ(test::lineSegmentsIn(path), 2u);
    EXPECT_TRUE(screen.expired());
    EXPECT_EQ(sd().projectEditingView(), nullptr);
    EXPECT_EQ(sd().mainDrawView(), nullptr);
    EXPECT_EQ(GLView::mainGLContext(), nullptr);
}

// After the save made by `saveFileWithCallback` the draw thread still performs work but presents
// no further frame. The counters are shared pointers captured by value, so a callback that comes
// late does not touch a local that has gone.
TEST_F(EditorTest, ClosingSaveLeavesTheLastFrameShown)
{
    ASSERT_TRUE(beatUntil([&] { return canvas().drawObjects().size() == 1; }));
    auto frames = std::make_shared<int>(0);
    canvas().framePresented = [frames](const kit::Image&) { ++*frames; };
    // Work performed on the draw thread brings a frame, which the next item's cycle follows.
    const auto framesAfterWork = [&] {
        *frames = 0;
        const bool ran = onDrawThread([] {}) && onDrawThread([] {});
        // A wait that failed returns -1, which keeps it apart from "no frame": the last check
        // expects exactly 0 and would otherwise pass on a draw thread that no longer answers.
        return ran ? *frames : -1;
    };
    EXPECT_GE(framesAfterWork(), 1);
    auto saved = std::make_shared<std::atomic<bool>>(false);
    ASSERT_TRUE(onDrawThread([&] { canvas().saveFileWithCallback([saved] { saved->store(true); }); }));
    ASSERT_TRUE(saved->load());
    EXPECT_EQ(framesAfterWork(), 0);
}

// Has no `SetUp`, because the body must read the file's bytes between writing and opening it, and
// passes its own flag to `open`.
class ReadonlyEditorTest : public testing::Test, public test::EditorFixture { };

// The line really is moved, so there is a change that could be saved; Done must still report false
// and leave the file byte for byte as it was.
TEST_F(ReadonlyEditorTest, DoneHandsBackUnchangedAndWritesNothing)
{
    test::writeProject(path);
    const auto before = test::readFile(path);
    open(path, true);
    ASSERT_TRUE(beatUntil([&] { return canvas().drawObjects().size() == 1; }));
    const auto line = canvas().drawObjects().front();
    ASSERT_TRUE(onDrawThread([&] {
        auto moved = std::static_pointer_cast<LineDrawObject>(line);
        canvas().pushObjectToUndoStack(moved);
        moved->setStartPoint({ 0.2f, 0.3f, 0 });
    }));
    view().doneButton()->sendActionsForControlEvents(kit::kControlEventTouchUpInside);
    ASSERT_TRUE(beatUntil([&] { return !shell->exits.empty() && !controller; }));
    EXPECT_EQ(shell->exits, std::vector<bool> { false });
    EXPECT_EQ(test::readFile(path), before);
}

// A closing save that cannot be written must cost nothing: no exit is reported, the spinner is
// gone, touches work, both lines are still on the canvas and the old file is whole.
TEST_F(EditorTest, RefusedClosingSaveKeepsTheEditorOpen)
{
    canvas().addDrawObject(LineDrawObject::makeWithSourcePoint({ -0.3f, -0.2f, 0 }, { 0.3f, -0.2f, 0 }));
    ASSERT_TRUE(beatUntil([&] { return canvas().drawObjects().size() == 2; }));
    const auto before = test::readFile(path);
    {
        // Half the old size is too little for a project that has gained a line: a file of 400
        // bytes would give a limit of 200. The limit ends with this block, before the file is read
        // again.
        const test::FileSizeLimit full(before.size() / 2);
        view().doneButton()->sendActionsForControlEvents(kit::kControlEventTouchUpInside);
        // Done becoming enabled again is the sign that the refused save has been dealt with.
        ASSERT_TRUE(beatUntil([&] { return view().doneButton()->enabled(); }));
    }
    EXPECT_TRUE(shell->exits.empty());
    EXPECT_EQ(view().activitiIndicator(), nullptr);
    EXPECT_TRUE(view().userInteractionEnabled());
    EXPECT_EQ(test::readFile(path), before);
    EXPECT_EQ(canvas().drawObjects().size(), 2u);
}

// The project of `writeProject` with a line cut short and a second whole line behind its line: the
// file's framing holds, so both whole lines can be read.
void writeDamagedProject(const std::filesystem::path& path)
{
    test::writeProject(path);
    std::ifstream file(path, std::ios::binary);
    const auto read = ProjectFileReader::readSegments(file);
    // The indexes below rest on this: segment 0 comes first in the file and segment 1 is the line.
    ASSERT_EQ(read.segments.size(), 2u);
    const RawDataSegment& line = read.segments[1];
    // The shortened payload goes into a new segment. Cutting 4 bytes out of the serialized file
    // instead would move the start of the segment behind it, and the second whole line could not
    // be found.
    const RawDataSegment cut(line.type(), std::vector<std::uint8_t>(line.data().begin(), line.data().end() - 4));
    const auto other = LineDrawObject::makeWithSourcePoint({ -0.4f, -0.3f, 0 }, { 0.4f, -0.3f, 0 });
    kit::ByteWriter bytes;
    for (const auto& segment : { read.segments[0], line, cut, *other->createRawDataSegment() })
        segment.serializeToMemory(bytes);
    ASSERT_TRUE(
        test::writeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.bytes().data()), bytes.size())));
}

class ProjectClosingTest : public testing::Test, public test::EditorFixture { };

// Closing without a change must not touch the file, damaged or not. Drawing on the damaged project
// rewrites it with 3 lines, the 2 that could be read and the new one, and the damaged bytes are
// kept under `keptOriginalPath`.
TEST_F(ProjectClosingTest, DoneRewritesOnlyAChangedProjectAndKeepsTheOriginalOfADamagedOne)
{
    struct Case {
        const char* name;
        bool damaged;
        bool drawn;
    };
    const Case cases[] = {
        { "whole, opened and closed", false, false },
        { "damaged in the middle, opened and closed", true, false },
        { "damaged in the middle, a line drawn", true, true },
    };
    const auto kept = ProjectFile::keptOriginalPath(path.string());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy kept by an earlier case would spoil the check that this one leaves none.
        std::filesystem::remove(kept);
        if (c.damaged)
            writeDamagedProject(path);
        else
            test::writeProject(path);
        const auto original = test::readFile(path);
        // The date reveals a rewrite with the same bytes, which comparing contents cannot show.
        const auto date = std::filesystem::last_write_time(path);
        shell->exits.clear();
        open(path);
        // The damaged project has three line segments but gives two objects: the cut one is left
        // out and reading goes on behind it.
        ASSERT_TRUE(beatUntil([&] { return canvas().drawObjects().size() == (c.damaged ? 2u : 1u); }));
        if (c.drawn) {
            canvas().addDrawObject(LineDrawObject::makeWithSourcePoint({ -0.3f, 0.3f, 0 }, { 0.3f, 0.3f, 0 }));
            ASSERT_TRUE(beatUntil([&] { return canvas().drawObjects().size() == 3; }));
        }
        view().doneButton()->sendActionsForControlEvents(kit::kControlEventTouchUpInside);
        ASSERT_TRUE(beatUntil([&] { return !shell->exits.empty() && !controller; }));
        EXPECT_EQ(shell->exits, std::vector<bool> { c.drawn });
        if (c.drawn) {
            EXPECT_TRUE(test::readFile(kept) == original);
            EXPECT_EQ(test::lineSegmentsIn(path), 3u);
        } else {
            EXPECT_TRUE(test::readFile(path) == original);
            EXPECT_EQ(std::filesystem::last_write_time(path), date);
            EXPECT_FALSE(std::filesystem::exists(kept));
        }
    }
}

TEST(EditorDeathTest, CanvasWithoutContextHandsTheProjectBackUntouched)
{
    // This style starts the test program afresh for the child instead of only forking, so the
    // child carries over no threads or display state from earlier tests. Its exit code is the
    // verdict: 0 needs the hand-back, a single false in `exits` and an unchanged file together.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a process of its own, where no GL display was opened yet: without an EGL vendor none opens.
    EXPECT_EXIT(
        {
            setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/egl-vendor.json", 1);
            test::EditorFixture fixture;
            test::writeProject(fixture.path);
            const auto before = test::readFile(fixture.path);
            fixture.open(fixture.path);
            const bool handedBack = fixture.beatUntil([&] { return !fixture.controller; });
            _exit(handedBack && fixture.shell->exits == std::vector<bool> { false }
                        && test::readFile(fixture.path) == before
                    ? 0
                    : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
