/*
 * Drives a canvas on a test host with scripted finger touches and checks what they do to lines,
 * pictures, the camera, the padlock, the hint and the loupe. Tests set the modes they need, send
 * touches in points of the view, and let the draw thread catch up with settle or beatUntil before
 * they look at objects changed there. Time is moved on with host.advance, so holds, blinks and
 * animations can be looked at partway. Expected places are finger places turned into canvas
 * coordinates by at.
 */
#include "app/canvas/CanvasTouches.h"
#include "app/canvas/MainDrawCanvas.h"
#include "app/drawing/ControllPoint.h"
#include "app/drawing/ImageDrawObject.h"
#include "app/drawing/LineDrawObject.h"
#include "app/drawing/LoupeDrawObject.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/foundation/RunLoop.h"
#include "kit/host/TestHost.h"
#include "kit/ui/Compositor.h"
#include "kit/ui/ImageView.h"
#include "tests/app/canvas/CanvasOnScreen.h"
#include "tests/app/canvas/CanvasTestRig.h"
#include "tests/kit/ui/Pixels.h"
#include "tests/support/Artefacts.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

using Phase = test::CanvasOnScreenTest::Phase;

class CanvasTouchesTest : public test::CanvasOnScreenTest { };

TEST_F(CanvasTouchesTest, TwoFingersInLineModeDrawOneLineBetweenThem)
{
    canvas->setElementMode(1);
    touch({ { 1, Phase::began, { 60, 200 } }, { 2, Phase::began, { 260, 300 } } });
    settle();
    ASSERT_EQ(lines().size(), 1u);
    const auto line = lines().front();
    expectAt(line->startPoint(), at({ 60, 200 }));
    expectAt(line->endPoint(), at({ 260, 300 }));

    // The fingers drag the ends on.
    touch({ { 1, Phase::moved, { 80, 150 } }, { 2, Phase::moved, { 240, 350 } } });
    touch({ { 1, Phase::ended, { 80, 150 } }, { 2, Phase::ended, { 240, 350 } } });
    settle();
    EXPECT_EQ(lines().size(), 1u);
    expectAt(line->startPoint(), at({ 80, 150 }));
    expectAt(line->endPoint(), at({ 240, 350 }));
    // Two fingers make one line and one undo entry. The count may reach the editor later, so the
    // last reported value is polled.
    EXPECT_TRUE(beatUntil([&] {
        const auto counts = editor.editor->undoCounts();
        return !counts.empty() && counts.back() == 1;
    }));
}

// As a new user would: a tool chosen, two fingers land, slide over a second and lift.
TEST_F(CanvasTouchesTest, TwoFingersSlidingOverThePhotoLeaveALineWhereTheyLifted)
{
    canvas->setElementMode(1);
    const kit::Point fromA { 70, 120 };
    const kit::Point fromB { 250, 140 };
    const kit::Point toA { 40, 360 };
    const kit::Point toB { 290, 420 };
    touch({ { 1, Phase::began, fromA }, { 2, Phase::began, fromB } });
    // The new line's handles join the registry the fingers are searched in on the draw thread.
    settle();
    // Sixty moves a sixtieth of a second apart make a slide of one second. At step 30, t is 0.5
    // and the fingers are at (55, 240) and (270, 280); at step 60, t is exactly 1, so the last
    // move already lies on the points where the fingers lift.
    for (int step = 1; step <= 60; ++step) {
        const double t = step / 60.0;
        host.advance(1.0 / 60);
        touch({ { 1, Phase::moved, { fromA.x + (toA.x - fromA.x) * t, fromA.y + (toA.y - fromA.y) * t } },
            { 2, Phase::moved, { fromB.x + (toB.x - fromB.x) * t, fromB.y + (toB.y - fromB.y) * t } } });
    }
    touch({ { 1, Phase::ended, toA }, { 2, Phase::ended, toB } });
    settle();
    ASSERT_EQ(lines().size(), 1u);
    // Within one point: 2 canvas units span the 320 points of the width.
    const double onePoint = 2.0 / 320;
    const auto line = lines().front();
    EXPECT_LT(length(line->startPoint() - at(toA)), onePoint);
    EXPECT_LT(length(line->endPoint() - at(toB)), onePoint);
    const int before = presented;
    ASSERT_TRUE(beatUntil([&] { return presented >= before + 1; }));
    const auto png = host.screenshot();
    ASSERT_TRUE(png);
    test::keepArtefact(*png, "canvas-two-finger-line.png");
}

TEST_F(CanvasTouchesTest, ThirdFingerTakesTheFirstEndAndARelandedFingerTheSecond)
{
    canvas->setElementMode(1);
    touch({ { 1, Phase::began, { 60, 200 } }, { 2, Phase::began, { 260, 300 } }, { 3, Phase::began, { 160, 400 } } });
    settle();
    ASSERT_EQ(lines().size(), 1u);
    const auto line = lines().front();
    const auto fingers = touches().currentTouches();
    ASSERT_EQ(fingers.size(), 3u);
    // Handle 0 is the line's start. The third finger takes it over from the first, which is why
    // the start is expected at (160, 400) and no longer at (60, 200).
    EXPECT_EQ(line->controlPointForIndex(0)->touchReference(), fingers[2]);
    expectAt(line->startPoint(), at({ 160, 400 }));
    touch({ { 1, Phase::ended, { 60, 200 } }, { 2, Phase::ended, { 260, 300 } }, { 3, Phase::ended, { 160, 400 } } });

    // Lifting one of two fingers and landing another binds the new one to the second end at once.
    touch({ { 4, Phase::began, { 40, 100 } }, { 5, Phase::began, { 280, 100 } } });
    settle();
    ASSERT_EQ(lines().size(), 2u);
    const auto second = lines().back();
    // Finger 5 held the second end. After it lifts, finger 6 is the last in the list of touches
    // and has to be bound to that same handle, without a third line being made.
    up(5, { 280, 100 });
    down(6, { 200, 420 });
    settle();
    EXPECT_EQ(second->controlPointForIndex(1)->touchReference(), touches().currentTouches().back());
    expectAt(second->endPoint(), at({ 200, 420 }));
    EXPECT_EQ(lines().size(), 2u);
    touch({ { 4, Phase::ended, { 40, 100 } }, { 6, Phase::ended, { 200, 420 } } });
}

TEST_F(CanvasTouchesTest, WithTwoFingersDownOnlyEndPointsFollow)
{
    const auto moved = addLine({ 40, 100 }, { 280, 100 });
    const auto other = addLine({ 40, 300 }, { 280, 300 });
    // One finger on a line's middle grabs its move handle; a second finger on a line's middle does not.
    down(1, { 160, 100 });
    down(2, { 160, 300 });
    // The point (160, 300) is the middle of the second line, which runs from 40 to 280, but with
    // another finger down no handle may be given out for it.
    EXPECT_EQ(canvas->handleSearch().controllPointForTouch(touches().currentTouches()[1]), nullptr);
    // The move handle no longer follows while an end point does.
    up(2, { 160, 300 });
    down(3, { 280, 300 });
    move(1, { 160, 140 });
    move(3, { 250, 340 });
    settle();
    expectAt(moved->startPoint(), at({ 40, 100 }));
    expectAt(other->endPoint(), at({ 250, 340 }));
    touch({ { 1, Phase::ended, { 160, 140 } }, { 3, Phase::ended, { 250, 340 } } });

    // Alone, the move handle follows.
    down(1, { 160, 100 });
    move(1, { 160, 140 });
    up(1, { 160, 140 });
    settle();
    expectAt(moved->startPoint(), at({ 40, 140 }));
}

TEST_F(CanvasTouchesTest, DraggedEndSnapsOntoAnotherLinesEndWithSnappingOn)
{
    const auto target = addLine({ 40, 300 }, { 160, 300 });
    const auto dragged = addLine({ 40, 100 }, { 280, 100 });
    canvas->setViewModeTriggerOn(CanvasModes::snap);
    down(1, { 280, 100 });
    move(1, { 200, 250 });
    move(1, { 163, 303 }); // a few points from the target's end
    up(1, { 163, 303 });
    settle();
    // The finger stopped 3 points off on both axes, about 4.2 away, and the end has to equal the
    // target's end exactly, not just lie near it.
    EXPECT_EQ(dragged->endPoint(), target->endPoint());

    canvas->setViewModeTriggerOff(CanvasModes::snap);
    // Both lines now end at (160, 300), and the finger is expected to take the target's end. With
    // snapping off, that end must stay where the finger lifted and not jump back onto the other
    // one.
    down(1, { 160, 300 });
    move(1, { 163, 297 });
    up(1, { 163, 297 });
    settle();
    expectAt(target->endPoint(), at({ 163, 297 }));
}

TEST_F(CanvasTouchesTest, HoldEndsAfterFiftyPointsOfRealMovementOnly)
{
    canvas->setViewModeTriggerOff(CanvasModes::objectEditing);
    addLine({ 40, 100 }, { 280, 100 });
    down(1, { 40, 100 });
    ASSERT_NE(touches().singleHoldTouch(), nullptr);
    // Two hundred tiny steps add no path.
    kit::Point at { 40, 100 };
    for (int i = 0; i < 200; ++i) {
        at.x += 0.05;
        move(1, at);
    }
    // The steps add up to 10 points of travel, but each is only 0.05 long and is not counted. The
    // single move of 51 that follows goes past the fifty allowed.
    EXPECT_EQ(touches().singleHoldTouchPath(), 0);
    ASSERT_NE(touches().singleHoldTouch(), nullptr);
    at.x += 51;
    move(1, at);
    EXPECT_EQ(touches().singleHoldTouch(), nullptr);
    EXPECT_EQ(touches().lockerTimerState(), CanvasTouches::kHoldFailed);
    up(1, at);
}

TEST_F(CanvasTouchesTest, HoldOnAPictureUnlocksItsHandleForTheSameFinger)
{
    canvas->setViewModeTriggerOff(CanvasModes::objectEditing);
    // The recording editor only notes the forced mode, so the test itself switches object editing
    // on, as the hold is meant to bring about.
    editor.editor->forcedMode = [this](std::int32_t) { canvas->setViewModeTriggerOn(CanvasModes::objectEditing); };
    const auto picture = ImageDrawObject::create(at({ 100, 150 }), at({ 220, 330 }));
    canvas->addDrawObject(picture);
    settle();
    const Vector3f before = picture->positionVector();

    down(1, { 160, 240 });
    EXPECT_EQ(touches().lockerTimerState(), 0);
    EXPECT_EQ(canvas->lockerView().alpha(), 0.8);
    // Ticks close the padlock by (1 − s^1.3) × 100.
    for (const int ticks : { 5, 11 }) {
        while (touches().lockerTimerState() < ticks * 0.03 / 0.65 - 1e-9)
            host.advance(0.03);
        const auto reference = LockerView::initWithScale(0.225);
        reference->setLockedPercentage((1 - std::pow(static_cast<float>(ticks * (0.03 / 0.65)), 1.3f)) * 100);
        EXPECT_NEAR(canvas->lockerView().shackleFrame().origin.y, reference->shackleFrame().origin.y, 1e-3)
            << ticks << " ticks";
    }
    host.runPostedWork();
    beatUntil([&] { return canvas->lockerView().alpha() > 0.79; });
    const auto png = host.screenshot();
    ASSERT_TRUE(png);
    test::keepArtefact(*png, "canvas-hold-padlock.png");
    const auto shot = kit::Image::decode(*png);
    ASSERT_TRUE(shot);
    // The padlock's golden body over the red photo quadrant at the middle of the canvas.
    const auto body = test::pixelAt(*shot, 150, 262);
    EXPECT_GT(body.red, 150);
    EXPECT_GT(body.green, 90);

    // At least 11 ticks, 0.33 s, have passed, so 0.4 more goes beyond the 0.65 s a full hold
    // takes.
    host.advance(0.4);
    EXPECT_EQ(touches().lockerTimerState(), CanvasTouches::kHoldSucceeded);
    const auto calls = editor.editor->calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "forceDrawObjectMode 4"), 1);
    EXPECT_EQ(canvas->elementMode(), 1);
    // The finger has not been lifted since it landed. Its move by (30, 20) has to shift the
    // picture by just as much from where it was before the hold.
    move(1, { 190, 260 });
    up(1, { 190, 260 });
    settle();
    expectAt(picture->positionVector(), before + (at({ 190, 260 }) - at({ 160, 240 })));
}

TEST_F(CanvasTouchesTest, SequenceHalfASecondOldBlocksGesturesAndAnEndedOnesTestIsDropped)
{
    down(1, { 160, 240 });
    host.advance(0.2);
    up(1, { 160, 240 });
    host.advance(0.1);
    down(2, { 100, 240 });
    host.advance(0.3); // the first sequence's test would fall here
    // Counted from the first landing, the second finger came down at 0.3 and it is now 0.6, past
    // the first sequence's half second at 0.5. The second sequence is only 0.3 old; another 0.25
    // makes it 0.55, and then it blocks.
    EXPECT_FALSE(touches().touchBlockGestures());
    host.advance(0.25);
    EXPECT_TRUE(touches().touchBlockGestures());
    up(2, { 100, 240 });
    EXPECT_FALSE(touches().touchBlockGestures());
}

TEST_F(CanvasTouchesTest, TouchOnAnEmptyLockedCanvasBlinksOnlyAtZoomOne)
{
    canvas->setViewModeTriggerOff(CanvasModes::objectEditing);
    canvas->setViewModeTriggerOn(CanvasModes::zoomAndMove);
    struct Case {
        float zoom;
        bool blinks;
    };
    for (const auto& c : { Case { 1, true }, Case { 1.5f, false } }) {
        SCOPED_TRACE(c.zoom);
        setZoom(c.zoom);
        down(1, { 160, 240 });
        host.advance(0.03);
        EXPECT_EQ(canvas->lockerView().alpha() > 0, c.blinks);
        up(1, { 160, 240 });
        host.advance(1);
        EXPECT_EQ(canvas->lockerView().alpha(), 0);
        EXPECT_FALSE(touches().lockerTimerRunning());
    }
}

TEST_F(CanvasTouchesTest, LastFingerUpWithAToolOnAnEmptyCanvasShowsTheTwoFingerHint)
{
    canvas->setElementMode(1);
    for (const bool zoomAndMove : { false, true }) {
        SCOPED_TRACE(zoomAndMove);
        // Switched on in the second round and left on, so the round without it has to come first.
        if (zoomAndMove)
            canvas->setViewModeTriggerOn(CanvasModes::zoomAndMove);
        // Moved past a tap: a tap plays the hint in either mode.
        down(1, { 160, 240 });
        move(1, { 160, 260 });
        up(1, { 160, 260 });
        const auto hint = touches().rokaView();
        EXPECT_EQ(hint != nullptr, !zoomAndMove);
        if (!hint)
            continue;
        EXPECT_EQ(hint->superview(), canvas.get());
        EXPECT_TRUE(hint->image());
        const auto step = [&](double seconds) {
            // Short steps of 0.005 give the chain many run-loop turns in which to begin its next
            // link. The 1e-9 keeps rounding from adding a step: 0.76 is meant to be 152 steps.
            for (double passed = 0; passed < seconds - 1e-9; passed += 0.005)
                host.advance(0.005);
        };
        step(0.76);
        EXPECT_NE(touches().rokaView(), nullptr);
        // The chain's steps each begin on the run-loop turn after the one before ended.
        step(0.04);
        EXPECT_EQ(touches().rokaView(), nullptr);
    }
}

TEST_F(CanvasTouchesTest, OneFingerPansOnlyTheZoomedPhotoAndOnlyAnEndedPanIsPulledBack)
{
    canvas->setViewModeTriggerOn(CanvasModes::zoomAndMove);
    setZoom(1);
    down(1, { 160, 240 });
    move(1, { 100, 240 });
    up(1, { 100, 240 });
    // At zoom 1 the whole width is in view, and a pan must leave the camera at the origin.
    EXPECT_EQ(canvas->camera().currentCameraPair().eye, (Vector3f {}));

    setZoom(2);
    down(1, { 160, 240 });
    move(1, { 100, 240 });
    const Vector3f panned = canvas->camera().currentCameraPair().eye;
    EXPECT_GT(panned.x, 0);
    // Far past the photo's right border: a cancelled touch leaves the camera there.
    for (int x = 100; x >= -400; x -= 50)
        move(1, { double(x), 240 });
    touch({ { 1, Phase::cancelled, { -400, 240 } } });
    EXPECT_FALSE(canvas->camera().transitionRunning());
    const Vector3f beyond = canvas->camera().currentCameraPair().eye;
    // At zoom 2 the view shows 1 of the photo's 2 canvas units across, so the border is reached
    // with the eye at (2 - 1) / 2 = 0.5. The cancelled pan leaves it further out, and the ended
    // pan below brings it back to that value.
    EXPECT_GT(beyond.x, 0.5f);

    down(1, { 160, 240 });
    move(1, { 140, 240 });
    up(1, { 140, 240 });
    EXPECT_TRUE(canvas->camera().transitionRunning());
    ASSERT_TRUE(beatUntil([&] { return !canvas->camera().transitionRunning(); }));
    EXPECT_NEAR(canvas->camera().currentCameraPair().eye.x, 0.5f, 1e-4);
}

TEST_F(CanvasTouchesTest, CreationAfterAZoomModeCreationKeepsItsUndoEntry)
{
    canvas->setElementMode(1);
    canvas->setViewModeTriggerOn(CanvasModes::zoomAndMove);
    touch({ { 1, Phase::began, { 60, 200 } }, { 2, Phase::began, { 260, 300 } } });
    touch({ { 1, Phase::ended, { 60, 200 } }, { 2, Phase::ended, { 260, 300 } } });
    settle();

    canvas->setViewModeTriggerOff(CanvasModes::zoomAndMove);
    touch({ { 3, Phase::began, { 60, 100 } }, { 4, Phase::began, { 260, 100 } } });
    touch({ { 3, Phase::ended, { 60, 100 } }, { 4, Phase::ended, { 260, 100 } } });
    settle();
    ASSERT_EQ(lines().size(), 2u);
    // The second creation's entry is on the stack: undoing it takes that line away.
    const auto second = lines().back();
    canvas->queueOnDrawThread([canvas = canvas.get()] { canvas->popUndoStack(); });
    settle();
    settle();
    ASSERT_EQ(lines().size(), 1u);
    // If the second creation had left no entry, the undo would have taken the first line away and
    // the second would be found here.
    EXPECT_NE(lines().front(), second);
}

TEST_F(CanvasTouchesTest, DraggedEndShowsALoupeInTheCornerAwayFromTheFinger)
{
    const auto line = addLine({ 60, 300 }, { 260, 300 });
    down(1, { 60, 300 });
    // A reference to the live list, so the check after the lift sees it empty without fetching it
    // again.
    const auto& shown = canvas->loupePlacement().loupeObjects();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front()->loupePosition(), 0);
    move(1, { 60, 320 });
    ASSERT_TRUE(beatUntil([&] { return shown.front()->dataCollected(); }));
    const int before = presented;
    ASSERT_TRUE(beatUntil([&] { return presented >= before + 2; }));
    const auto png = host.screenshot();
    ASSERT_TRUE(png);
    test::keepArtefact(*png, "canvas-loupe-top-left.png");
    const auto shot = kit::Image::decode(*png);
    ASSERT_TRUE(shot);
    // The top-left corner, red in the photo, shows the magnified blue around the dragged end.
    const auto inLoupe = test::pixelAt(*shot, 67, 125);
    EXPECT_GT(inLoupe.blue, inLoupe.red);
    // This point lies in the red quadrant outside the loupe. It shows that the blue found above
    // comes from the loupe and not from a shifted photo.
    const auto photo = test::pixelAt(*shot, 150, 200);
    EXPECT_GT(photo.red, photo.blue);
    up(1, { 60, 320 });
    EXPECT_TRUE(shown.empty());
    settle();
    expectAt(line->startPoint(), at({ 60, 320 }));
}

TEST_F(CanvasTouchesTest, TeardownDuringAHoldOrABlinkLeavesNothingPending)
{
    canvas->setViewModeTriggerOff(CanvasModes::objectEditing);
    addLine({ 40, 100 }, { 280, 100 });
    down(1, { 40, 100 });
    ASSERT_TRUE(touches().lockerTimerRunning());
    host.advance(0.1);
    // The canvas goes mid-hold: the hold test, the gesture block and the ticker must not reach it.
    destroyCanvas();
    // Time runs on past the end of the hold with the canvas gone, so a timer still aimed at it
    // would fire here.
    host.advance(1);

    // The fixture's set-up is run again to get a new canvas for the blink, since the first one is
    // gone.
    SetUp();
    canvas->performLockerBlink();
    host.advance(0.05); // the blink's animations have started
    destroyCanvas();
    host.advance(1);
}

} // namespace
