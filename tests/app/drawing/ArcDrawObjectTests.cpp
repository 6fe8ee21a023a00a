/*
 * Checks an angle arc's text, saved form, handles, editing panel and drawing against a headless
 * test canvas. Each test makes its canvas first and tears it down last; arcs join it through
 * addDrawObject, which also gives them their computed angle. Point changes are made on the test
 * thread and followed by a move call, and the rebuilt text is read only after the canvas has
 * cycled. The panel maker and the current editing view are shared by the whole process, so the
 * test that sets them also puts them back.
 */
#include "app/drawing/ArcDrawObject.h"

#include "app/drawing/ControllPoint.h"
#include "app/drawing/EditingPanelSlots.h"
#include "app/drawing/LabelDrawObject.h"
#include "app/foundation/StaticDataContainer.h"
#include "app/model/ArcSegment.h"
#include "tests/app/drawing/RecordingPanel.h"
#include "tests/support/drawing/ModelTestCanvas.h"

#include "kit/ui/Touch.h"

#include <GLES2/gl2.h>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

using Parts = std::vector<std::string>;

// An absent fraction becomes a visible marker, so a missing part fails the comparison at its own
// place instead of shortening the list.
Parts partsOf(const FractionedString& value)
{
    Parts parts;
    for (std::int64_t i = 0; i < value.fractionCount(); ++i)
        parts.push_back(value.stringForFractionIndex(i).value_or("<absent>"));
    return parts;
}

using test::clockwise;

// The label is measured rather than given as a constant, so the length check below pins down only
// the arc's own bytes.
std::size_t serializedLabelSize(ArcDrawObject& arc)
{
    return arc.label().createRawDataSegment()->serializedSize();
}

} // namespace

// A new arc shows "?" until the canvas adds it; the computed value then follows point drags (rebuilt
// on the draw thread) until a reading is set, which stays.
TEST(ArcDrawObject, ValueFollowsDragsUntilAReadingIsSet)
{
    auto canvas = test::ModelTestCanvas::make();
    // The points are origin, target and centre. Clockwise from the origin leg (right) to the
    // target leg (up) is three quarters of a turn, hence the 270.00° below.
    auto arc = ArcDrawObject::makeWithOrigin({ 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 0 });
    arc->setMetricIndex(0);
    arc->setPrefixText("A = ");
    // The prefix is left out while there is no computed value: the text is a bare "?", not "A =
    // ?".
    EXPECT_EQ(arc->fullText(), "?");
    EXPECT_EQ(arc->label().text(), "?");
    arc->setPrefixText("");

    canvas->addDrawObject(arc);
    EXPECT_EQ(arc->fullText(), "270.00°");
    EXPECT_EQ(arc->label().text(), "270.00°");

    const Vector3f center = arc->geometry().center;
    arc->setPoints({ 0, 1, 0 }, clockwise(45.0625 - 90), center); // 45.0625° clockwise from straight up
    // The move call follows setPoints, and the text is read only after the cycle, because the draw
    // thread does the rebuilding.
    arc->controlPointTargetVectorMove();
    ASSERT_TRUE(canvas->cycle(2));
    // The parts are the digits on either side of the decimal point, without the degree sign:
    // 45.0625 gives "45" and "06".
    EXPECT_EQ(partsOf(arc->fractionedString()), (Parts { "45", "06" }));
    EXPECT_EQ(arc->label().text(), "45.06°");

    arc->setValueWithUniversalValue(30);
    EXPECT_FALSE(arc->defaultValue());
    // These points span 90° clockwise, from up to right, so a text that still followed the points
    // would no longer say 30°.
    arc->setPoints({ 0, 1, 0 }, { 1, 0, 0 }, center);
    arc->controlPointTargetVectorMove();
    ASSERT_TRUE(canvas->cycle(2));
    EXPECT_EQ(arc->fullText(), "30°");
    EXPECT_EQ(arc->label().text(), "30°");
    ASSERT_TRUE(canvas->tearDown());
}

TEST(ArcDrawObject, SegmentRoundTripsThroughTheArcTheCanvasLoadsInto)
{
    auto canvas = test::ModelTestCanvas::make();
    auto fresh = ArcDrawObject::makeWithOrigin({ 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 0 });
    // Pins the saved layout by size: 77 bytes plus the label. A field whose size changes fails
    // here even if saving and loading still agree with each other.
    EXPECT_EQ(fresh->createRawDataSegment()->length(), 35u + 9 + 9 + 24 + serializedLabelSize(*fresh));

    auto arc = ArcDrawObject::makeWithOrigin({ 0.5f, 0.25f, 0 }, { 1, 0, 0 }, { 0, 1, 0 });
    arc->setPrefixText("α = ");
    arc->setSufixText(" (roof)");
    arc->setArcShape(ArcShape::arrowsTransperent);
    arc->setLabelPosition(ArcLabelPosition::endLeg);
    arc->setMetricIndex(1);
    arc->setShapeColor(5);
    arc->setGravityOrientation(3);
    arc->setValueWithUniversalValue(30);
    const auto segment = arc->createRawDataSegment();
    ASSERT_TRUE(segment);

    // Starts from another origin and without the settings above, so what is read back comes from
    // the segment.
    auto loaded = ArcDrawObject::makeWithOrigin({ 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 });
    ASSERT_TRUE(loaded->loadFromRawDataSegment(*segment));
    EXPECT_EQ(loaded->geometry().origin, (Vector3f { 0.5f, 0.25f, 0 }));
    EXPECT_EQ(loaded->geometry().center, (Vector3f { 0, 1, 0 }));
    EXPECT_EQ(loaded->arcShape(), ArcShape::arrowsTransperent);
    EXPECT_EQ(loaded->labelPosition(), ArcLabelPosition::endLeg);
    EXPECT_EQ(loaded->shapeColor(), 5);
    EXPECT_EQ(loaded->gravityOrientation(), 3);
    EXPECT_FALSE(loaded->defaultValue());
    // The reading was given as 30 degrees; metric index 1 shows it in radians, 30 × π / 180 =
    // 0.523599, between prefix and suffix.
    EXPECT_EQ(loaded->fullText(), "α = 0.523599rad (roof)");
    // Saving again must give the same segment, which also covers fields that have no check of
    // their own above.
    EXPECT_EQ(loaded->createRawDataSegment(), segment);

    // Damaged: cut inside its label; the arc stays as loaded.
    const auto bytes = segment->data();
    const RawDataSegment cut(segment_type::angleArc, { bytes.begin(), bytes.end() - 1 });
    auto untouched = ArcDrawObject::makeWithOrigin({ 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 });
    // Taken before the failing load: comparing whole segments shows that no field was applied
    // before the damage was noticed.
    const auto before = untouched->createRawDataSegment();
    EXPECT_FALSE(untouched->loadFromRawDataSegment(cut));
    EXPECT_EQ(untouched->createRawDataSegment(), before);
    ASSERT_TRUE(canvas->tearDown());
}

TEST(ArcDrawObject, HandlesMovesAndSnapPoints)
{
    auto canvas = test::ModelTestCanvas::make();
    EXPECT_EQ(ArcDrawObject::make()->controllPoints().size(), 2u);
    auto arc = ArcDrawObject::makeWithOrigin({ 2, 0, 0 }, { 0, 2, 0 }, { 0, 0, 0 });
    ASSERT_EQ(arc->controllPoints().size(), 8u);
    EXPECT_EQ(arc->controlPointForIndex(0), arc->controllPoints()[1]);
    // An index without a handle gives null, so callers have to check the result.
    EXPECT_EQ(arc->controlPointForIndex(3), nullptr);
    // Two-finger creation: the first touch takes the label's move handle, the second the origin.
    const auto first = std::make_shared<kit::Touch>(nullptr, nullptr, kit::Point {}, 0, 1);
    arc->controlPointForIndex(0)->setTouchReference(first);
    EXPECT_EQ(arc->controlPointForIndex(1), arc->controllPoints()[2]);
    arc->controllPoints()[1]->setTouchReference(nullptr);

    canvas->addDrawObject(arc);
    const auto before = arc->geometry();
    const auto snaps = arc->advancedSnapPoints();
    ASSERT_EQ(snaps.size(), 3u);
    EXPECT_EQ(snaps[0], before.line1Center);

    // Moving the whole arc carries the label, but the snap points wait for the next point drag.
    const auto movable = arc->getMovableObjects();
    // The movable entries are indexes into the arc's point list, which the callback changes in
    // place.
    arc->withPoints([&](DrawObject::Points& points) {
        for (const auto index : movable)
            points[index] = points[index] + Vector3f { 1, 1, 0 };
    });
    arc->controlPointTargetObjectMove();
    const auto after = arc->geometry();
    EXPECT_EQ(after.labelPosition, (before.labelPosition + Vector3f { 1, 1, 0 }));
    EXPECT_EQ(after.line1Center, before.line1Center);
    EXPECT_EQ(after.arcCenter, before.arcCenter);
    // The hit area follows the label to its new place; the arc's centre is not part of it.
    EXPECT_TRUE(arc->radialHitForPosition(after.labelPosition));
    EXPECT_FALSE(arc->radialHitForPosition(before.center));

    const auto gravity = arc->gravityOrientation();
    arc->flip();
    arc->flip();
    EXPECT_EQ(arc->gravityOrientation(), gravity);
    ASSERT_TRUE(canvas->tearDown());
}

// Editing dismisses the open panel for the arc, enters edit mode with an undo entry, moves the view
// to 30 % and shows the shared panel of the layout; the panel's height then tunes the transition.
TEST(ArcDrawObject, EditingHandsTheArcToTheSharedPanel)
{
    auto canvas = test::ModelTestCanvas::make();
    auto& container = StaticDataContainer::shared();
    std::vector<std::string> log;
    int made = 0;
    // The maker and its panels write to this test's local log and counter, so they must be gone
    // before the test returns.
    ArcDrawObject::arcEditingViews().setMaker([&](bool phoneLandscape) {
        ++made;
        return std::make_shared<test::RecordingPanel>(phoneLandscape ? "landscape" : "normal", log);
    });
    auto arc = ArcDrawObject::makeWithOrigin({ 2, 0, 0 }, { 0, 2, 0 }, { 0, 0, 0 });
    canvas->addDrawObject(arc);
    const auto previous = std::make_shared<test::RecordingPanel>("previous", log);
    container.setCurrentEditingView(previous);
    // Adding the arc may already have recorded canvas calls; only those after this count belong to
    // editing.
    const std::size_t before = canvas->calls().size();

    arc->goToEditMode();
    EXPECT_EQ(log,
        (std::vector<std::string> {
            "previous dismiss", "normal setCenter", "normal setOwner", "normal updateFrame", "normal show" }));
    EXPECT_EQ(previous->dismissedFor.lock(), arc);
    const auto calls = canvas->calls();
    EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end()),
        (std::vector<std::string> { "setEditMode 1", "checkUndoStackForDiscartsForObject", "pushObjectToUndoStack" }));
    ASSERT_TRUE(container.currentEditingView());
    EXPECT_EQ(container.currentEditingView()->owner(), arc);
    EXPECT_FLOAT_EQ(arc->editingTransitionPercentage(), 0.3f);

    // A tall panel leaves less than 40 % of the screen: the transition follows its share.
    const double screen = container.screenHeight();
    arc->adjustTransitionAccordingToFrameHeight(0.75 * screen);
    EXPECT_FLOAT_EQ(arc->editingTransitionPercentage(), 0.75f);
    // Half the screen remains, which is not under 40 %, so the transition returns to 0.3 instead
    // of following the panel to 0.5.
    arc->adjustTransitionAccordingToFrameHeight(0.5 * screen);
    EXPECT_FLOAT_EQ(arc->editingTransitionPercentage(), 0.3f);

    log.clear();
    arc->resignResponder();
    EXPECT_EQ(log, std::vector<std::string> { "normal resignResponder" });
    // Editing, both height changes and resigning all used the one panel made for this layout.
    EXPECT_EQ(made, 1);

    ArcDrawObject::arcEditingViews().setMaker(nullptr);
    container.setCurrentEditingView(nullptr);
    // Clearing the maker only stops new panels; the flush drops the one already made.
    StaticDataContainer::flushMainEditingStaticObjectContainer();
    EXPECT_EQ(ArcDrawObject::arcEditingViews().panels()[0], nullptr);
    ASSERT_TRUE(canvas->tearDown());
}

// One headless frame of a real arc with its own pictures: its colour on the band, nothing far off.
TEST(ArcDrawObject, DrawsItsBandInItsColour)
{
    auto canvas = test::ModelTestCanvas::make(512, 512);
    auto arc = ArcDrawObject::makeWithOrigin({ -0.6f, 0.8f, 0 }, { 0.8f, -0.6f, 0 }, { -0.6f, -0.6f, 0 });
    arc->setShapeColor(2);
    arc->setLabelPosition(ArcLabelPosition::originLeg);
    canvas->addDrawObject(arc);
    std::array<std::uint8_t, 4> onBand {};
    std::array<std::uint8_t, 4> farOff {};
    // GL calls need the context of the draw thread, so clearing, drawing and reading back happen
    // together there.
    ASSERT_TRUE(canvas->onDrawThread([&] {
        glBindFramebuffer(GL_FRAMEBUFFER, canvas->mainFrameBuffer());
        glViewport(0, 0, 512, 512);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        arc->draw();
        // 45° along the band from the origin leg, at the radius 0.7.
        const Vector3f band = Vector3f { -0.6f, -0.6f, 0 } + Vector3f { 0.7071f, 0.7071f, 0 } * 0.7f;
        // Maps -1..1 to 512 pixels: x = -0.6 + 0.7071 × 0.7 ≈ -0.105, and (-0.105 + 1) × 256 gives
        // pixel 229, the same for y.
        glReadPixels(static_cast<int>((band.x + 1) * 256), static_cast<int>((band.y + 1) * 256), 1, 1, GL_RGBA,
            GL_UNSIGNED_BYTE, onBand.data());
        glReadPixels(500, 500, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, farOff.data());
    }));
    const RGBAColor& colour = DrawObject::shapeColor(2);
    // Colour parts run from 0 to 1 and are scaled to bytes; alpha is not compared, and 40 steps of
    // difference are allowed.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(onBand[i], colour[i] * 255, 40) << i;
    EXPECT_EQ(farOff, (std::array<std::uint8_t, 4> {}));
    ASSERT_TRUE(canvas->tearDown());
}
