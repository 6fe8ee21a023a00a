/*
 * Drives a canvas under the test host with numbered fingers and checks what its single tap,
 * two-finger tap and pinch do to the drawing, the camera, the undo stack and the editing panels. A
 * finger enters on the main thread, the canvas passes work to its draw thread, and results come
 * back later, so the tests step the host with settle or beatUntil before they look. What panels do
 * is read from panelLog, what the editor is told from its recorded calls. Panel makers, interface
 * orientation and device orientation are shared by the whole process, which is why each test sets
 * them up and puts them back.
 */
#include "app/canvas/CanvasGestures.h"
#include "app/canvas/MainDrawCanvas.h"
#include "app/drawing/ArcDrawObject.h"
#include "app/drawing/EditingPanelSlots.h"
#include "app/drawing/LabelWithFrameDrawObject.h"
#include "app/drawing/LineDrawObject.h"
#include "app/foundation/QLPopup.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/Button.h"
#include "kit/ui/Device.h"
#include "kit/ui/PinchGestureRecognizer.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "tests/app/canvas/CanvasOnScreen.h"
#include "tests/app/drawing/RecordingPanel.h"
#include "tests/support/Artefacts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Phase = test::CanvasOnScreenTest::Phase;

bool contains(const std::vector<std::string>& list, const std::string& entry)
{
    return std::find(list.begin(), list.end(), entry) != list.end();
}

// The canvas on screen with the panels of lines and framed labels as recording panels.
class CanvasGesturesTest : public test::CanvasOnScreenTest {
protected:
    // The base goes first because it builds the canvas and waits until its activity indicator has
    // gone.
    void SetUp() override
    {
        test::CanvasOnScreenTest::SetUp();
        // The maker is held in static slots and captures this fixture, so a panel opened by any
        // gesture writes into this test's panelLog.
        LineDrawObject::lineEditingViews().setMaker(
            [this](bool) { return std::make_shared<test::RecordingPanel>("line", panelLog); });
        LabelWithFrameDrawObject::labelEditingViews().setMaker(
            [this](bool) { return std::make_shared<test::RecordingPanel>("label", panelLog); });
    }

    void TearDown() override
    {
        // The editing view is let go before the base tears the canvas down. The makers are cleared
        // before the fixture itself goes, since they hold a raw pointer to it and would outlive it
        // in their static slots.
        StaticDataContainer::shared().setCurrentEditingView(nullptr);
        StaticDataContainer::shared().setCurentInterfaceOrientation(1);
        kit::Device::setOrientation(1);
        kit::Device::setApplicationOrientations(kit::kInterfaceOrientationMaskAll);
        test::CanvasOnScreenTest::TearDown();
        LineDrawObject::lineEditingViews().setMaker(nullptr);
        LabelWithFrameDrawObject::labelEditingViews().setMaker(nullptr);
    }

    CanvasGestures& gestures() { return canvas->gestures(); }

    // A tap as a finger makes it, then what it started on the draw thread and back on the main
    // thread has run.
    void tapAt(kit::Point point)
    {
        host.tap(point);
        // Two rounds are needed: the first settle drains what the tap queued, the beat lets the
        // main thread react, and the second settle drains what that reaction queued in turn.
        settle();
        host.advance(1.0 / 60);
        settle();
        host.advance(1.0 / 60);
    }

    // Takes view points and converts them with the camera of the moment, so a label lands where a
    // later tap expects it only if the camera has not moved in between.
    std::shared_ptr<LabelWithFrameDrawObject> addLabel(kit::Point a, kit::Point b)
    {
        auto label = LabelWithFrameDrawObject::create(at(a), at(b));
        canvas->addDrawObject(label);
        settle();
        return label;
    }

    // Compares pointers, so another object with the same shape does not count as this one.
    bool inScene(const std::shared_ptr<DrawObject>& object) const
    {
        const auto scene = canvas->drawObjects();
        return std::find(scene.begin(), scene.end(), object) != scene.end();
    }

    // Gives -1 while no count has been reported, which keeps that apart from a reported empty
    // stack, 0.
    std::int64_t lastUndoCount() const
    {
        const auto counts = editor.editor->undoCounts();
        return counts.empty() ? -1 : counts.back();
    }

    // Panels of both kinds append here in the order things happen, as "line show" or "label show".
    // Tests clear it to see just what follows.
    std::vector<std::string> panelLog;
};

// Asks the filter directly instead of waiting for a recogniser to fire, so a wrong answer points
// at the filter and not at the timing of a gesture.
TEST_F(CanvasGesturesTest, FilterGivesEachRecogniserOnlyTheTouchesOfItsMode)
{
    enum Recogniser { single, twoFinger, pinch };
    struct Case {
        const char* name;
        Recogniser recogniser;
        // Fingers already on the canvas when the filter is asked; the probe touch is not among
        // them.
        int fingersDown;
        bool editing;
        bool measuring;
        bool editMode;
        int element;
        bool zoom;
        bool answer;
    };
    // The finger counts mark the limits: a single tap passes with 0 or 1 down and is refused at 2,
    // a two-finger tap passes with 1 or 2 and is refused at 3, a pinch passes with 2 and is
    // refused at 3. Edit mode refuses the last two but not the single tap.
    const Case cases[] = {
        { "single tap, editing", single, 0, true, false, false, 0, false, true },
        { "single tap, locked", single, 0, false, false, false, 1, true, false },
        { "single tap, locked but measuring", single, 1, false, true, false, 0, false, true },
        { "single tap, in edit mode", single, 1, true, false, true, 0, false, true },
        { "single tap, two down", single, 2, true, false, false, 1, true, false },
        { "two-finger tap, line mode", twoFinger, 1, true, false, false, 1, false, true },
        { "two-finger tap, label mode", twoFinger, 2, false, false, false, 3, false, true },
        { "two-finger tap, erase mode", twoFinger, 1, true, false, false, 5, true, false },
        { "two-finger tap, no mode", twoFinger, 0, true, false, false, 0, true, false },
        { "two-finger tap, three down", twoFinger, 3, true, false, false, 1, false, false },
        { "two-finger tap, edit mode", twoFinger, 1, true, false, true, 1, true, false },
        { "pinch, zoom on", pinch, 2, false, false, false, 0, true, true },
        { "pinch, zoom off", pinch, 1, true, false, false, 1, false, false },
        { "pinch, three down", pinch, 3, true, false, false, 1, true, false },
        { "pinch, edit mode", pinch, 0, true, false, true, 0, true, false },
    };
    const auto recogniser = [&](Recogniser which) -> kit::GestureRecognizer& {
        if (which == single)
            return *gestures().singleTapGesture();
        // The accessor speaks of a double tap, but this is the recogniser for two fingers.
        if (which == twoFinger)
            return *gestures().doubleTapGesture();
        return *gestures().zoomGesture();
    };
    // Built by hand and not sent through the host, so it does not add to the fingers that are
    // down.
    const auto probe = std::make_shared<kit::Touch>(canvas, canvas, kit::Point { 10, 10 }, 0, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both branches are spelled out because the rows share one canvas, and a switch left on by
        // one row would carry over into the next.
        if (c.editing)
            canvas->setViewModeTriggerOn(CanvasModes::objectEditing);
        else
            canvas->setViewModeTriggerOff(CanvasModes::objectEditing);
        if (c.zoom)
            canvas->setViewModeTriggerOn(CanvasModes::zoomAndMove);
        else
            canvas->setViewModeTriggerOff(CanvasModes::zoomAndMove);
        canvas->modes().setMeasurementToolMode(c.measuring);
        canvas->modes().setEditModeField(c.editMode);
        canvas->setElementMode(c.element);
        // Fingers land 40 points apart, so three of them stand at x 40, 80 and 120.
        for (int finger = 1; finger <= c.fingersDown; ++finger)
            down(finger, { 40.0 * finger, 100 });
        EXPECT_EQ(gestures().gestureRecognizerShouldReceiveTouch(recogniser(c.recogniser), *probe), c.answer);
        // Cancelled rather than ended, so that lifting the fingers is not taken for a tap and the
        // next row starts with none down.
        for (int finger = 1; finger <= c.fingersDown; ++finger)
            touch({ { finger, Phase::cancelled, { 40.0 * finger, 100 } } });
    }

    // A touch sequence older than half a second feeds no recogniser at all.
    canvas->setViewModeTriggerOn(CanvasModes::objectEditing);
    // Undoes the edit mode left by the last row. Editing is on and one finger is down, a state in
    // which a single tap is otherwise let through, so the refusal below comes from the age of the
    // touch.
    canvas->modes().setEditModeField(false);
    down(1, { 40, 100 });
    ASSERT_TRUE(beatUntil([&] { return touches().touchBlockGestures(); }));
    EXPECT_FALSE(gestures().gestureRecognizerShouldReceiveTouch(*gestures().singleTapGesture(), *probe));
    up(1, { 40, 100 });
}

TEST_F(CanvasGesturesTest, TapInEraseModeErasesTheObjectUnderItsHandle)
{
    struct Case {
        const char* name;
        bool labelOver;
    };
    // In the second row the label spans 110 to 210 by 200 to 280, so its middle is (160, 240),
    // exactly the middle of the line from x 60 to 260. One tap there hits both, and the label,
    // added later, is the one to go.
    const Case cases[] = { { "free end point", false }, { "middle under a framed label", true } };
    canvas->setElementMode(5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto line = addLine({ 60, 240 }, { 260, 240 });
        if (!c.labelOver) {
            // Only the end point's drag handle lies at the end; the tap handle misses there.
            tapAt({ 60, 240 });
            EXPECT_FALSE(inScene(line));
            continue;
        }
        const auto label = addLabel({ 110, 200 }, { 210, 280 });
        tapAt({ 160, 240 });
        // The line must survive: a single tap erases one object, not everything under the finger.
        EXPECT_TRUE(inScene(line));
        EXPECT_FALSE(inScene(label));
    }
}

TEST_F(CanvasGesturesTest, TapOpensTheTappedObjectAndIgnoresEmptyCanvasAndTheOpenOne)
{
    const auto line = addLine({ 60, 240 }, { 260, 240 });
    // This point lies 140 points above the line, clear of its handles.
    tapAt({ 160, 100 });
    EXPECT_TRUE(panelLog.empty());
    EXPECT_EQ(gestures().collectionObject(), nullptr);
    EXPECT_FALSE(canvas->editMode());

    tapAt({ 160, 240 });
    ASSERT_TRUE(contains(panelLog, "line show"));
    EXPECT_EQ(gestures().collectionObject(), line);
    EXPECT_TRUE(canvas->editMode());
    // The whole log is kept for comparison, so a panel closed and shown again would be noticed as
    // well as a second one.
    const auto opened = panelLog;

    // Again on the open object, and on empty canvas while it is open: the panel stays as it is.
    tapAt({ 160, 240 });
    tapAt({ 160, 100 });
    EXPECT_EQ(panelLog, opened);
    EXPECT_EQ(gestures().collectionObject(), line);
}

TEST_F(CanvasGesturesTest, MeasuringToolsToggleLinesAndALockedCanvasBlinks)
{
    const auto line = addLine({ 60, 240 }, { 260, 240 });
    // Only a line with a length can be picked.
    line->setValueWithUniversalValue(1.5);
    // While measuring, a tap on a line toggles its selection instead of opening its panel, which
    // is why panelLog stays empty below.
    canvas->modes().setMeasurementToolMode(true);
    canvas->setElementMode(1);
    tapAt({ 160, 240 });
    EXPECT_TRUE(line->selected());
    EXPECT_EQ(canvas->selectedArrowStack(), (MainDrawCanvas::DrawObjects { line }));
    // The editor hears of the selection some beats after the tap, so its calls are polled for and
    // not read at once.
    ASSERT_TRUE(beatUntil([&] { return contains(editor.editor->calls(), "updateToolViewText"); }));
    EXPECT_TRUE(contains(editor.editor->calls(), "autoMeasure"));
    EXPECT_TRUE(panelLog.empty());

    tapAt({ 160, 240 });
    EXPECT_FALSE(line->selected());
    EXPECT_TRUE(canvas->selectedArrowStack().empty());

    // A line the open tool takes is not selected.
    editor.editor->measures = true;
    tapAt({ 160, 240 });
    EXPECT_FALSE(line->selected());
    editor.editor->measures = false;

    // Selects the line once more, so that clearToolSelection has something to clear.
    tapAt({ 160, 240 });
    canvas->clearToolSelection();
    EXPECT_FALSE(line->selected());
    EXPECT_TRUE(canvas->selectedArrowStack().empty());

    // Measuring stays on, but with no element chosen the same tap selects nothing and sets the
    // locker blinking instead.
    canvas->setElementMode(0);
    tapAt({ 160, 240 });
    EXPECT_FALSE(line->selected());
    EXPECT_EQ(touches().lockerTimerState(), CanvasTouches::kBlink);
}

// The two fingers create a line as they go down, and lifting them also completes a two-finger tap,
// which creates objects too. Each row checks that the two paths do not both leave one behind.
TEST_F(CanvasGesturesTest, TwoFingerTapAfterATwoFingerCreationMakesNoSecondObject)
{
    struct Case {
        const char* name;
        bool zoomAndMove;
        bool together;
    };
    const Case cases[] = {
        { "tentative, lifted together", true, true },
        { "tentative, lifted one after the other", true, false },
        { "bound, lifted together", false, true },
        { "bound, lifted one after the other", false, false },
    };
    canvas->setElementMode(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.zoomAndMove)
            canvas->setViewModeTriggerOn(CanvasModes::zoomAndMove);
        else
            canvas->setViewModeTriggerOff(CanvasModes::zoomAndMove);
        // Counted afresh for each row, because the rows share one canvas.
        const std::size_t before = lines().size();
        // Both fingers arrive in a single event, which starts the creation; zoom mode decides
        // whether it begins as tentative or bound.
        touch({ { 1, Phase::began, { 100, 200 } }, { 2, Phase::began, { 220, 300 } } });
        if (c.together) {
            touch({ { 1, Phase::ended, { 100, 200 } }, { 2, Phase::ended, { 220, 300 } } });
        } else {
            up(1, { 100, 200 });
            // A twentieth of a second between the lifts stays far inside the half second after
            // which gestures are blocked, so the tap can still be recognised.
            host.advance(0.05);
            up(2, { 220, 300 });
        }
        settle();
        host.advance(1.0 / 60);
        settle();
        // A second object made by the tap would give before + 2 here.
        EXPECT_EQ(lines().size(), before + 1);
        EXPECT_EQ(touches().creationObject(), nullptr);
        EXPECT_TRUE(touches().currentTouches().empty());
        // The kept object keeps its creation entry: undo takes it away again.
        canvas->queueOnDrawThread([this] { canvas->popUndoStack(); });
        // The first settle covers the undo itself, the second anything the undo queues in turn.
        settle();
        settle();
        EXPECT_EQ(lines().size(), before);
        // A second's pause keeps the next row's fingers from being counted with this row's tap.
        host.advance(1);
    }
}

// Held past the gesture block, two fingers make no tap: a finger lifting is an end at once.
TEST_F(CanvasGesturesTest, FingersHeldPastTheGestureBlockLiftAtOnce)
{
    canvas->setElementMode(1);
    touch({ { 1, Phase::began, { 100, 200 } }, { 2, Phase::began, { 220, 300 } } });
    // Polls the block itself instead of advancing a fixed time, so the test does not depend on its
    // exact length.
    ASSERT_TRUE(beatUntil([&] { return touches().touchBlockGestures(); }));
    up(1, { 100, 200 });
    // No settle comes before this check: the lifted finger has to be gone as soon as its event is
    // handled.
    EXPECT_EQ(touches().currentTouches().size(), 1u);
    down(3, { 160, 400 });
    EXPECT_EQ(touches().currentTouches().size(), 2u);
    touch({ { 2, Phase::ended, { 220, 300 } }, { 3, Phase::ended, { 160, 400 } } });
    EXPECT_TRUE(touches().currentTouches().empty());
    settle();
    // The one line comes from the first two fingers; the third, joining after one had lifted,
    // starts no other.
    EXPECT_EQ(lines().size(), 1u);
}

// A first finger on a handle holds it, so the second one starts no creation: the tap makes the object.
TEST_F(CanvasGesturesTest, TwoFingerTapCreatesWhatTheFingersDidNot)
{
    struct Case {
        int element;
        const char* kind;
    };
    const Case cases[] = { { 1, "line" }, { 2, "arc" }, { 3, "label" } };
    // Its start point supplies the handle for the first finger at (60, 100).
    const auto line = addLine({ 60, 100 }, { 260, 100 });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        canvas->setElementMode(c.element);
        const auto before = canvas->drawObjects();
        // The fingers come down in two events, so the first already holds the handle when the
        // second arrives. Sent together, they could start a creation of their own.
        down(1, { 60, 100 });
        down(2, { 220, 300 });
        touch({ { 1, Phase::ended, { 60, 100 } }, { 2, Phase::ended, { 220, 300 } } });
        settle();
        const auto after = canvas->drawObjects();
        ASSERT_EQ(after.size(), before.size() + 1);
        // New objects go to the end of the scene, so the last entry is the one the tap made.
        const auto& made = after.back();
        const bool rightKind = c.element == 1 ? bool(std::dynamic_pointer_cast<LineDrawObject>(made))
            : c.element == 2                  ? bool(std::dynamic_pointer_cast<ArcDrawObject>(made))
                                              : bool(std::dynamic_pointer_cast<LabelWithFrameDrawObject>(made));
        EXPECT_TRUE(rightKind);
        host.advance(1);
    }
    // The first finger held this end without moving, so the line has to be where it was.
    expectAt(line->startPoint(), at({ 60, 100 }));
}

TEST_F(CanvasGesturesTest, PinchZoomsAboutItsCentreAndTheLimitsApplyWhenItEnds)
{
    canvas->setViewModeTriggerOn(CanvasModes::zoomAndMove);
    auto& camera = canvas->camera();
    // The draw thread reads the zoom from the camera at its next frame; the test reads it at once.
    const auto landed = [&] {
        // Reading the zoom scale is done for its effect: it brings the zoom factors checked below
        // up to date with the landed camera.
        const bool done = beatUntilCameraLanded();
        camera.currentZoomScale();
        return done;
    };

    // Out from 1 to 6 about the middle: back to 4.5 at the same place.
    host.pinch({ 160, 240 }, 40, 240);
    ASSERT_TRUE(landed());
    // The x of left is one over the zoom: spreading from 40 to 240 asks for 6, the limit brings it
    // back to 4.5, and 1 / 4.5 is about 0.222.
    EXPECT_NEAR(camera.currentCameraPair().left.x, 1 / 4.5f, 1e-5);
    EXPECT_NEAR(camera.currentCameraPair().eye.x, 0, 1e-5);
    EXPECT_NEAR(camera.currentCameraPair().eye.y, 0, 1e-5);
    EXPECT_FLOAT_EQ(camera.editingZoomFactor().load(), 4.5f);

    // In below 0.95: the whole photo again, centred.
    host.pinch({ 100, 300 }, 240, 40);
    // From 4.5, closing from 240 to 40 gives 4.5 × 40 / 240 = 0.75, which is under the limit, so
    // the view resets to zoom 1 with the eye at the origin.
    ASSERT_TRUE(landed());
    EXPECT_EQ(camera.currentCameraPair(), (CanvasCamera::CameraPair { {}, { 1, 0, 0 } }));
    EXPECT_FLOAT_EQ(camera.masterZoomFactor().load(), 1);

    // The point under the pinch centre stays put.
    const kit::Point centre { 100, 200 };
    // The drawing point under the centre is noted before the pinch. Afterwards the same view point
    // is converted with the new camera and must give the same result.
    const Vector3f under = at(centre);
    // The spread doubles from 60 to 120, so zoom 1 becomes 2.
    host.pinch(centre, 60, 120);
    ASSERT_TRUE(landed());
    EXPECT_NEAR(camera.masterZoomFactor().load(), 2, 0.05);
    expectAt(at(centre), under);

    // A view panned past the photo's right border is pushed back to it.
    camera.setCurrentCameraPair({ { 0.9f, 0, 0 }, { 0.5f, 0, 0 } });
    // With the eye at 0.9 and a half width of 0.5 the view reaches 1.4, past the border at 1. The
    // pinch by 1.1 narrows the half width to about 0.455, so the eye has to end near 0.545.
    camera.currentZoomScale();
    host.pinch({ 160, 240 }, 100, 110);
    ASSERT_TRUE(landed());
    const auto pair = camera.currentCameraPair();
    EXPECT_NEAR(pair.eye.x, 1 - pair.left.x, 1e-4);
}

TEST_F(CanvasGesturesTest, PinchAfterATentativeCreationFadesItAndTakesItAway)
{
    canvas->setViewModeTriggerOn(CanvasModes::zoomAndMove);
    canvas->setElementMode(1);
    // The same two fingers first start a tentative line, since element mode 1 is on, and then
    // spread far enough to be a pinch.
    host.pinch({ 160, 240 }, 40, 240);
    settle();
    host.advance(1.0 / 60);
    settle();
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(touches().creationObject(), nullptr);
    // Its creation entry went with it: the next entry is the only one.
    ASSERT_TRUE(beatUntil([&] { return lastUndoCount() == 1; }));
    const auto line = addLine({ 60, 240 }, { 260, 240 });
    canvas->pushObjectToUndoStack(line);
    EXPECT_TRUE(beatUntil([&] {
        // A count of 1 was already reported above, so the size check makes sure a newer report is
        // read. Had the creation entry stayed behind, the new one would raise the count to 2.
        const auto counts = editor.editor->undoCounts();
        return counts.size() >= 2 && counts.back() == 1;
    }));
}

TEST_F(CanvasGesturesTest, FirstEraseAsksAndAConfirmedDeleteNeedsNoMoreQuestions)
{
    canvas->setElementMode(5);
    // Makes the editor answer that nothing has been erased yet, which is what brings up the
    // question.
    editor.editor->eraseVirgin = true;
    const auto first = addLine({ 60, 140 }, { 260, 140 });
    const auto second = addLine({ 60, 340 }, { 260, 340 });

    // A failed ASSERT leaves just this lambda, not the test, and needs it to return nothing.
    const auto answer = [&](bool deleting) {
        const auto sheet = gestures().actionSheet();
        ASSERT_NE(sheet, nullptr);
        // Buttons are found by role, so the order in which the sheet lists them does not matter.
        const int index = deleting ? sheet->destructiveButtonIndex() : sheet->cancelButtonIndex();
        host.advance(0.5);
        host.tap(*sheet->buttonAtIndex(index));
        // Waits until the gestures have let go of the sheet's holder; the settle after it lets a
        // confirmed deletion reach the scene.
        ASSERT_TRUE(beatUntil([&] { return gestures().actionSheetView() == nullptr; }));
        settle();
    };

    tapAt({ 60, 140 });
    ASSERT_NE(gestures().actionSheetView(), nullptr);
    EXPECT_EQ(gestures().actionSheetView()->tag(), CanvasGestures::kConfirmationHolderTag);
    const auto sheet = gestures().actionSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->destructiveButtonIndex()), "Delete");
    EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->cancelButtonIndex()), "Cancel");
    host.advance(0.5);
    const auto png = host.screenshot();
    ASSERT_TRUE(png);
    test::keepArtefact(*png, "canvas-erase-confirmation.png");

    // Cancelling keeps the line and also keeps the question alive: the next tap has to ask again.
    answer(false);
    EXPECT_TRUE(inScene(first));
    tapAt({ 60, 140 });
    ASSERT_NE(gestures().actionSheet(), nullptr);
    answer(true);
    EXPECT_FALSE(inScene(first));
    EXPECT_TRUE(contains(editor.editor->calls(), "set_eraseModeIsVirgin NO"));

    // The confirmed delete has told the editor that erasing is no longer new, so this line goes
    // without a sheet.
    tapAt({ 60, 340 });
    EXPECT_EQ(gestures().actionSheet(), nullptr);
    EXPECT_FALSE(inScene(second));

    // Undo brings the last one back.
    canvas->queueOnDrawThread([this] { canvas->popUndoStack(); });
    settle();
    settle();
    // Just the second line is back; the first would take another undo.
    EXPECT_EQ(lines().size(), 1u);
}

TEST_F(CanvasGesturesTest, QuestionLeavesTheWindowWithTheCanvas)
{
    canvas->setElementMode(5);
    editor.editor->eraseVirgin = true;
    addLine({ 60, 140 }, { 260, 140 });
    tapAt({ 60, 140 });
    // Holding the view here keeps it alive past the canvas, so its superview can still be read
    // after the canvas is gone.
    const auto holder = gestures().actionSheetView();
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(holder->superview(), nullptr);
    destroyCanvas();
    EXPECT_EQ(holder->superview(), nullptr);
}

TEST_F(CanvasGesturesTest, TrashButtonAsksThroughThePopupAndDeletesThePanelsObject)
{
    struct Case {
        int orientation;
        bool upwards;
    };
    // Orientations 1 and 4 open the popup upwards, 2 and 3 downwards.
    const Case cases[] = { { 1, true }, { 2, false }, { 3, false }, { 4, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        // Sets the stored orientation alone; the device and the window are not turned, so the tap
        // points stay valid.
        StaticDataContainer::shared().setCurentInterfaceOrientation(c.orientation);
        const auto line = addLine({ 60, 240 }, { 260, 240 });
        tapAt({ 160, 240 });
        ASSERT_EQ(canvas->trashButton().alpha(), 1);
        host.tap(canvas->trashButton());
        std::shared_ptr<QLPopup> popup;
        // The popup hangs in the window, not in the canvas, and is found by its type. That works
        // because each row waits at its end until its popup has left.
        for (const auto& view : host.window().subviews())
            if (auto found = std::dynamic_pointer_cast<QLPopup>(view))
                popup = found;
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->directionUp(), c.upwards);
        const double centreY = canvas->trashButton().center().y;
        // View y grows downwards: with the button's centre at 400 the indicator would sit at 420
        // for an upward popup and at 380 for a downward one.
        EXPECT_EQ(popup->indicatorPoint().y, c.upwards ? centreY + 20 : centreY - 20);

        // Cleared after opening, so that the dismissal found below belongs to the deletion.
        panelLog.clear();
        popup->deleteObjectButtonAction();
        EXPECT_TRUE(contains(panelLog, "line dismiss"));
        settle();
        settle();
        EXPECT_FALSE(inScene(line));
        canvas->returnFromEditMode();
        // The next row needs a camera at rest for its points and a window without this popup.
        ASSERT_TRUE(beatUntil([&] { return !canvas->camera().transitionRunning() && popup->superview() == nullptr; }));
    }
}

TEST_F(CanvasGesturesTest, EditedObjectsViewFollowsItsDraggedEnd)
{
    addLine({ 60, 240 }, { 260, 240 });
    tapAt({ 160, 240 });
    ASSERT_TRUE(canvas->editMode());
    // The opening tap moves the camera too. It must have landed, or the check during the drag
    // would see that earlier move.
    ASSERT_TRUE(beatUntilCameraLanded());
    down(1, { 60, 240 });
    move(1, { 80, 300 });
    // The view stands still while the finger drags and sets off when it lifts, so the handle does
    // not slide away from under the finger.
    EXPECT_FALSE(canvas->camera().transitionRunning());
    up(1, { 80, 300 });
    EXPECT_TRUE(canvas->camera().transitionRunning());
    ASSERT_TRUE(beatUntilCameraLanded());
}

TEST_F(CanvasGesturesTest, EditModeLocksTheToolBarUntilThePanelReturns)
{
    addLine({ 60, 140 }, { 260, 140 });
    const auto label = addLabel({ 110, 300 }, { 210, 380 });
    auto& toolBar = *editor.editor->toolBar;

    tapAt({ 160, 140 });
    // The tool bar is locked some beats after the tap, so this is polled.
    ASSERT_TRUE(beatUntil([&] { return !toolBar.userInteractionEnabled(); }));
    EXPECT_TRUE(canvas->editMode());
    EXPECT_EQ(canvas->trashButton().alpha(), 1);

    // A device turn re-opens the edited object's panel for the new orientation.
    panelLog.clear();
    canvas->interfaceOrientationDidChange(3);
    host.advance(1.0 / 60);
    EXPECT_TRUE(contains(panelLog, "line show"));

    // The object's own view of it moved the camera; the return brings it back.
    const auto home = canvas->camera().originalCameraPair();
    canvas->camera().setCurrentCameraPair({ { 0.3f, 0.2f, 0 }, { 0.5f, 0, 0 } });
    canvas->returnFromEditMode();
    EXPECT_EQ(canvas->trashButton().alpha(), 0);
    EXPECT_FALSE(canvas->editMode());
    // The camera landing and the tool bar unlocking are awaited together, since either may come
    // last.
    ASSERT_TRUE(beatUntil([&] { return !canvas->camera().transitionRunning() && toolBar.userInteractionEnabled(); }));
    EXPECT_EQ(canvas->camera().currentCameraPair(), home);
    EXPECT_TRUE(contains(editor.editor->calls(), "repositionGUIToOrientation"));

    // Outside edit mode a turn opens nothing.
    panelLog.clear();
    canvas->interfaceOrientationDidChange(4);
    // One beat, as in the turn above, gives a wrongly opened panel the chance to show up in the
    // log.
    host.advance(1.0 / 60);
    EXPECT_TRUE(panelLog.empty());

    // A framed label is edited upright. The interface stays portrait here, so that the window keeps
    // its size while the device lies on its side.
    kit::Device::setApplicationOrientations(kit::kInterfaceOrientationMaskPortrait);
    // Stored and device orientation are both turned to 3, so the checks for 1 below prove that
    // opening the label reset each of them.
    StaticDataContainer::shared().setCurentInterfaceOrientation(3);
    kit::Device::setOrientation(3);
    // Guards the tap below: (160, 340) is the label's middle only while the window keeps its
    // portrait width.
    ASSERT_EQ(host.window().bounds().width(), 320);
    tapAt({ 160, 340 });
    EXPECT_TRUE(contains(panelLog, "label show"));
    EXPECT_EQ(StaticDataContainer::shared().curentInterfaceOrientation(), 1);
    EXPECT_EQ(kit::Device::orientation(), 1);
    EXPECT_EQ(gestures().collectionObject(), label);
}

} // namespace
