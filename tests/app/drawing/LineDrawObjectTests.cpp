/*
 * Checks a dimension line on a test canvas: the style it takes from the shared defaults, its
 * handles, label side and unit text, copying and splitting, the quarter turn, the saved segment,
 * and the handover to a shared editing panel. The fixture sets known defaults and restores the old
 * ones, because they live in a process-wide container. Most tests add a line to the canvas, act on
 * it, and compare either its points and texts or the ordered names of the calls the canvas
 * recorded. Panel tests read a second log, written by panels from the fixture's maker.
 */
#include "app/drawing/LineDrawObject.h"

#include "app/drawing/ControllPoint.h"
#include "app/drawing/DefaultDrawObject.h"
#include "app/drawing/EditingPanelSlots.h"
#include "app/drawing/LabelDrawObject.h"
#include "app/foundation/StaticDataContainer.h"
#include "tests/app/drawing/RecordingPanel.h"
#include "tests/support/drawing/ModelTestCanvas.h"


#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Tests start from colour 3, shape 2 and unit 2, so expected styles and unit texts below can be
// read off these numbers.
class LineDrawObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        canvas = test::ModelTestCanvas::make(400, 400);
        auto& defaults = StaticDataContainer::shared().defaultLineDrawObject();
        // Saved before the setters overwrite them; TearDown writes these three values back.
        saved = { defaults.shapeColor(), defaults.lineShape(), defaults.metricIndex() };
        defaults.setShapeColor(3);
        defaults.setLineShape(2);
        defaults.setMetricIndex(2); // metres
    }

    void TearDown() override
    {
        auto& container = StaticDataContainer::shared();
        // The maker may capture this fixture, so it is removed first. The current view is cleared
        // before the flush so that the container does not hold on to a panel that is being
        // released.
        LineDrawObject::lineEditingViews().setMaker(nullptr);
        container.setCurrentEditingView(nullptr);
        StaticDataContainer::flushMainEditingStaticObjectContainer();
        container.setCurentInterfaceOrientation(1);
        auto& defaults = container.defaultLineDrawObject();
        defaults.setShapeColor(saved.color);
        defaults.setLineShape(saved.shape);
        defaults.setMetricIndex(saved.unit);
        EXPECT_TRUE(canvas->tearDown());
        canvas.reset();
    }

    // Canvas calls from index `first` on, for checking one action without the set-up before it.
    // `first` must not exceed the number of calls; tests take it from an earlier calls().size().
    // The list is copied once, so both iterators belong to the same vector.
    std::vector<std::string> callsFrom(std::size_t first) const
    {
        const auto calls = canvas->calls();
        return { calls.begin() + static_cast<std::ptrdiff_t>(first), calls.end() };
    }

    // Gives null when the object is not a line.
    std::shared_ptr<LineDrawObject> lineAt(std::shared_ptr<DrawObject> object) const
    {
        return std::dynamic_pointer_cast<LineDrawObject>(object);
    }

    // Call it before the edit that should open a panel: without a maker, goToEditMode leaves the
    // current editing view empty.
    void installRecordingPanels()
    {
        LineDrawObject::lineEditingViews().setMaker([this](bool phoneLandscape) {
            ++panelsMade;
            auto panel = std::make_shared<test::RecordingPanel>(phoneLandscape ? "landscape" : "normal", panelLog);
            // Showing or hiding a panel sets the owner's edit mode. An owner that is not a line is
            // ignored.
            panel->shownChanged = [](const std::shared_ptr<DrawObject>& owner, bool shown) {
                if (const auto line = std::dynamic_pointer_cast<LineDrawObject>(owner))
                    line->setInEditMode(shown);
            };
            panels.push_back(panel);
            return panel;
        });
    }

    struct Saved {
        std::int32_t color;
        std::int32_t shape;
        std::int64_t unit;
    } saved {};
    std::shared_ptr<test::ModelTestCanvas> canvas;
    // One log for all panels, so the order of calls between two panels can be checked as well.
    std::vector<std::string> panelLog;
    // Weak on purpose: expired entries show that the panels were really destroyed, which strong
    // references here would prevent.
    std::vector<std::weak_ptr<test::RecordingPanel>> panels;
    int panelsMade = 0;
};

// Compares x and y within 1e-6, for points that went through float arithmetic; z is not checked.
void expectNear(Vector3f actual, Vector3f expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-6);
    EXPECT_NEAR(actual.y, expected.y, 1e-6);
}

TEST_F(LineDrawObjectTest, NewLineTakesTheStyleDefaultsAndSevenHandles)
{
    const auto line = LineDrawObject::makeWithSourcePoint({ 0, 0, 0 }, { 1, 0, 0 });
    // A new line has no value and shows a question mark without a unit.
    EXPECT_EQ(line->text(), "?");
    EXPECT_EQ(line->prefixText(), "");
    EXPECT_EQ(line->sufixText(), "");
    EXPECT_EQ(line->fullText(), "?");
    EXPECT_EQ(line->shapeColor(), 3);
    EXPECT_EQ(line->lineShape(), LineShape::lineArrows);
    EXPECT_EQ(line->metricIndex(), 2);
    EXPECT_EQ(line->labelPosition(), LineLabelPosition::center);
    EXPECT_EQ(line->maxScale(), 1);
    EXPECT_EQ(line->label().fontSize(), FMSDCont::shared().iPad() ? 20 : 16);
    EXPECT_EQ(line->strokeColor(), (RGBAColor { 0, 0, 0, 0.7f }));

    const auto& handles = line->controllPoints();
    ASSERT_EQ(handles.size(), 7u);
    using enum HandleKind;
    // Tests and controlPointForIndex rely on these positions: 3 and 4 are the start and end
    // handles, and 5 moves the whole line.
    const HandleKind types[] = { edit, edit, vectorMove, vectorMove, vectorMove, move, move };
    for (std::size_t i = 0; i < handles.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(handles[i]->type(), types[i]);
        // The second edit handle and the first vectorMove handle start disabled, yet both are
        // expected in a registry below: disabling does not keep a handle out.
        EXPECT_EQ(handles[i]->disabled(), i == 1 || i == 2);
        EXPECT_EQ(handles[i]->bindedObject(), line);
    }
    ASSERT_TRUE(canvas->cycle(2));
    const auto registered = [](const auto& registry, const std::shared_ptr<ControllPoint>& handle) {
        return std::find(registry.begin(), registry.end(), handle) != registry.end();
    };
    // Together the two index lists cover all seven handles, three for taps and four for dragging.
    for (const std::size_t tap : { 0, 1, 6 })
        EXPECT_TRUE(registered(canvas->tapControllPoints(), handles[tap])) << tap;
    for (const std::size_t drag : { 2, 3, 4, 5 })
        EXPECT_TRUE(registered(canvas->controllPoints(), handles[drag])) << drag;

    // A line made for loading has only the first three.
    EXPECT_EQ(LineDrawObject::make()->controllPoints().size(), 3u);
}

// Two-finger creation binds its touches to indexes 0 and 1: the two ends, held or not.
TEST_F(LineDrawObjectTest, CreationIndexesAnswerTheTwoEnds)
{
    const auto line = LineDrawObject::makeWithSourcePoint({ 0, 0, 0 }, { 1, 0, 0 });
    const auto& handles = line->controllPoints();
    EXPECT_EQ(line->controlPointForIndex(2), nullptr);
    EXPECT_EQ(line->controlPointForIndex(-1), nullptr);
    // The creation index is offset by three from the handle index: 0 gives handle 3 and 1 gives
    // handle 4. A line made for loading has only three handles, so index 0 gives null there.
    EXPECT_EQ(line->controlPointForIndex(0), handles[3]);
    EXPECT_EQ(line->controlPointForIndex(1), handles[4]);
    EXPECT_EQ(LineDrawObject::make()->controlPointForIndex(0), nullptr);

    line->controlPointForIndex(1)->moveTo({ 2, 1, 0 });
    EXPECT_EQ(line->endPoint(), (Vector3f { 2, 1, 0 }));
}

TEST_F(LineDrawObjectTest, EndHandleDraggedAcrossFlipsTheLabelAndFlipTurnsItBack)
{
    const auto line = LineDrawObject::makeWithSourcePoint({ 0, 0, 0 }, { 1, 0, 0 });
    canvas->addDrawObject(line);
    EXPECT_FALSE(line->flipText());
    // The label sits halfway between the ends, and the first advanced snap point is the same spot.
    EXPECT_EQ(line->positionVector(), (Vector3f { 0.5f, 0, 0 }));
    EXPECT_EQ(line->advancedSnapPoints().at(0), (Vector3f { 0.5f, 0, 0 }));

    // The end passes to the left of the start, so an unflipped label would read upside down.
    line->controllPoints()[4]->moveTo({ -1, 0.5f, 0 }); // the end handle, across the start
    EXPECT_EQ(line->endPoint(), (Vector3f { -1, 0.5f, 0 }));
    EXPECT_TRUE(line->flipText());
    EXPECT_EQ(line->advancedSnapPoints().at(0), (Vector3f { -0.5f, 0.25f, 0 }));
    // Half of start minus end: x is (0 + 1) / 2 = 0.5 and y is (0 - 0.5) / 2 = -0.25.
    EXPECT_EQ(line->leftVector(), (Vector3f { 0.5f, -0.25f, 0 })); // reversed while flipped

    // Flipping switches the gravity orientation between 1 and 2 and the reading side with it, so
    // two flips restore the first state.
    line->flip();
    EXPECT_EQ(line->gravityOrientation(), 2);
    EXPECT_FALSE(line->flipText());
    line->flip();
    EXPECT_EQ(line->gravityOrientation(), 1);
    EXPECT_TRUE(line->flipText());

    // Moving the whole line keeps the reading side even where a fresh decision would differ.
    line->setGravityOrientation(2);
    // Under orientation 2 this same line read unflipped a moment ago, so a true flipText after the
    // move shows that the side was kept, not decided again. The middle moves from (-0.5, 0.25) by
    // 1 to (0.5, 0.25).
    line->controllPoints()[5]->moveFor({ 1, 0, 0 });
    EXPECT_TRUE(line->flipText());
    EXPECT_EQ(line->positionVector(), (Vector3f { 0.5f, 0.25f, 0 }));
}

TEST_F(LineDrawObjectTest, LaserValueArrivesInTheLinesUnitAndMakesItSelectable)
{
    const auto line = LineDrawObject::makeWithSourcePoint({ 0, 0, 0 }, { 1, 0, 0 });
    canvas->addDrawObject(line);
    line->setPrefixText("~");
    // The request is dropped without an error, so callers have to read selected() to learn the
    // outcome.
    line->setSelected(true);
    EXPECT_FALSE(line->selected()) << "a line without a value cannot be picked";

    // The value is handed over through the base class, and the line must still take it in its own
    // unit.
    DrawObject& object = *line;
    object.setValueWithUniversalValue(2.5);
    EXPECT_EQ(line->text(), "2.5");
    EXPECT_EQ(line->label().text(), "~2.5 m");
    line->setSelected(true);
    EXPECT_TRUE(line->selected());
    line->setSelected(false);
    EXPECT_FALSE(line->selected());

    // The value comes in metres whatever unit the line shows: 0.4 with unit 1 reads 40 cm. The
    // prefix stays in front and the unit follows the number.
    line->setMetricIndex(1);
    object.setValueWithUniversalValue(0.4);
    EXPECT_EQ(line->label().text(), "~40 cm");
    // Selection was possible with the values before, so the refusal after this call comes from the
    // 0 itself.
    object.setValueWithUniversalValue(0);
    line->setSelected(true);
    EXPECT_FALSE(line->selected()) << "a value of 0 reads as none";
}

TEST_F(LineDrawObjectTest, ColourIndexPicksTheOutlineAndTheLabelColour)
{
    const auto line = LineDrawObject::makeWithSourcePoint({ 0, 0, 0 }, { 1, 0, 0 });
    line->setShapeColor(0);
    // Index 0 gets a white outline, while index 5 below gets a black one, both at 0.7 opacity.
    EXPECT_EQ(line->strokeColor(), (RGBAColor { 1, 1, 1, 0.7f }));
    EXPECT_EQ(line->label().shapeColor(), 0);
    EXPECT_EQ(line->getShapeBackgroundColor(), DrawObject::whiteStrokeColor());
    EXPECT_EQ(line->getShapeForegroundColor(), DrawObject::shapeColor(0));
    line->setShapeColor(5);
    EXPECT_EQ(line->strokeColor(), (RGBAColor { 0, 0, 0, 0.7f }));
    EXPECT_EQ(line->label().shapeColor(), 5);
    EXPECT_EQ(line->getShapeBackgroundColor(), DrawObject::blackStrokeColor());

    // Dimmed while the measurement tools pick other lines.
    canvas->picked.push_back(LineDrawObject::makeWithSourcePoint({ 0, 0, 0 }, { 1, 0, 0 }));
    // Dimming multiplies the alpha of both colours by 0.3; the colour index stays as it was.
    EXPECT_FLOAT_EQ(line->getShapeForegroundColor()[3], 0.3f * DrawObject::shapeColor(5)[3]);
    EXPECT_FLOAT_EQ(line->getShapeBackgroundColor()[3], 0.3f * DrawObject::blackStrokeColor()[3]);
    // The value must come before the selection, since a line without one cannot be selected. Once
    // selected, the line is back at full strength although another one is picked.
    line->setValueWithUniversalValue(1);
    line->setSelected(true);
    EXPECT_EQ(line->getShapeForegroundColor(), DrawObject::shapeColor(5));
}

TEST_F(LineDrawObjectTest, DuplicateAddsACopyOpenedForEditing)
{
    const auto line = LineDrawObject::makeWithSourcePoint({ 0, 0, 0 }, { 1, 0, 0 });
    canvas->addDrawObject(line);
    line->setPrefixText("a=");
    line->setSufixText(" max");
    line->setValueWithUniversalValue(1.25);
    line->setShapeColor(7);
    // Taken after the set-up, so the call list below covers only the duplication.
    const std::size_t before = canvas->calls().size();

    line->duplicateArrowToTagDirection(0);
    const auto added = canvas->addedObjects();
    ASSERT_EQ(added.size(), 2u);
    const auto copy = lineAt(added.back());
    ASSERT_TRUE(copy);
    // Tag 0 puts the copy before the start: it runs from (-1, 0) to (0, 0), as long as the
    // original and ending where that begins.
    EXPECT_EQ(copy->startPoint(), (Vector3f { -1, 0, 0 }));
    EXPECT_EQ(copy->endPoint(), (Vector3f { 0, 0, 0 }));
    EXPECT_EQ(copy->fullText(), "a=1.25 m max");
    EXPECT_EQ(copy->shapeColor(), 3) << "style from the defaults, not from the original";
    // The copy is added and recorded as new first; the last three calls are the ones goToEditMode
    // makes for any line, so the copy opens for editing.
    EXPECT_EQ(callsFrom(before),
        (std::vector<std::string> { "addDrawObject", "pushObjectToUndoStackThatWasJustCreated", "setEditMode 1",
            "checkUndoStackForDiscartsForObject", "pushObjectToUndoStack" }));

    line->flip(); // a turned label swaps the user's sides: tag 0 now continues beyond the end
    line->duplicateArrowToTagDirection(0);
    const auto beyond = lineAt(canvas->addedObjects().back());
    // Beyond the end the copy runs backwards, from (2, 0) to (1, 0), so its end point is the one
    // that touches the original.
    EXPECT_EQ(beyond->startPoint(), (Vector3f { 2, 0, 0 }));
    EXPECT_EQ(beyond->endPoint(), (Vector3f { 1, 0, 0 }));

    const std::size_t count = canvas->calls().size();
    // A tag without a direction is ignored and leaves no trace on the canvas.
    line->duplicateArrowToTagDirection(4);
    EXPECT_EQ(canvas->calls().size(), count);
}

TEST_F(LineDrawObjectTest, SplitSharesTheValueAndKeepsTheMiddlePiece)
{
    const auto line = LineDrawObject::makeWithSourcePoint({ 0, 0, 0 }, { 3, 0, 0 });
    canvas->addDrawObject(line);
    line->setValueWithUniversalValue(3);
    line->setSufixText(" wall");

    // The original is not replaced: it shrinks to the middle piece, and only the two outer pieces
    // are added, in order from the start. The value 3 is divided by 3, and each piece keeps the
    // suffix.
    line->segmentToArrowCount(3);
    const auto added = canvas->addedObjects();
    ASSERT_EQ(added.size(), 3u);
    const LineEnds expected[] = { { { 0, 0, 0 }, { 1, 0, 0 } }, { { 2, 0, 0 }, { 3, 0, 0 } } };
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto piece = lineAt(added[i + 1]);
        expectNear(piece->startPoint(), expected[i].start);
        expectNear(piece->endPoint(), expected[i].end);
        EXPECT_EQ(piece->fullText(), "1 m wall");
    }
    expectNear(line->startPoint(), { 1, 0, 0 });
    expectNear(line->endPoint(), { 2, 0, 0 });
    EXPECT_EQ(line->fullText(), "1 m wall");
    EXPECT_EQ(line->label().text(), "1 m wall");

    const auto calls = canvas->calls();
    // One entry for each added piece; the shortened original does not count as new.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "pushObjectToUndoStackThatWasJustCreated"), 2);
    EXPECT_EQ(calls.back(), "pushObjectToUndoStack") << "opened for editing";

    const auto even = LineDrawObject::makeWithSourcePoint({ 0, 0, 0 }, { 3, 0, 0 });
    canvas->addDrawObject(even);
    // With two pieces there is no middle, and the original keeps the second half, from 1.5 to 3;
    // the first half becomes the new line.
    even->segmentToArrowCount(2);
    expectNear(even->startPoint(), { 1.5f, 0, 0 });
    expectNear(even->endPoint(), { 3, 0, 0 });
    EXPECT_EQ(even->text(), "?") << "no value to share";
    const auto half = lineAt(canvas->addedObjects().back());
    expectNear(half->startPoint(), { 0, 0, 0 });
    expectNear(half->endPoint(), { 1.5f, 0, 0 });

    const std::size_t count = canvas->calls().size();
    // Counts of zero and below must return before dividing or touching the canvas.
    even->segmentToArrowCount(0);
    even->segmentToArrowCount(-2);
    EXPECT_EQ(canvas->calls().size(), count);
    expectNear(even->startPoint(), { 1.5f, 0, 0 });
}

TEST_F(LineDrawObjectTest, QuarterTurnMovesPointsAndOrientation)
{
    const auto line = LineDrawObject::makeWithSourcePoint({ 1, 0, 0 }, { 1, 2, 0 });
    canvas->addDrawObject(line);
    line->rotateTheWholeObjectAround0();
    // The turn maps (x, y) to (-y, x): (1, 0) becomes (0, 1) and (1, 2) becomes (-2, 1). The
    // orientation goes from 1 to 4.
    expectNear(line->startPoint(), { 0, 1, 0 });
    expectNear(line->endPoint(), { -2, 1, 0 });
    expectNear(line->advancedSnapPoints().at(0), { -1, 1, 0 });
    EXPECT_EQ(line->gravityOrientation(), 4);

    // On a canvas that is not square the turn also has to rescale. With 2 by 1, the start (0, 1)
    // gets x = -1 * 1 / 2 = -0.5. The orientation goes on from 4 to 2.
    canvas->normalization = { 2, 1 };
    line->rotateTheWholeObjectAround0();
    expectNear(line->startPoint(), { -0.5f, 0, 0 });
    EXPECT_EQ(line->gravityOrientation(), 2);
}

TEST_F(LineDrawObjectTest, SegmentRoundTripsThroughTheNormalisationSize)
{
    // The sides differ, so mixing up width and height while writing or reading would move the
    // points.
    canvas->normalization = { 1000, 750 };
    const auto line = LineDrawObject::makeWithSourcePoint({ 0.5f, 0.2f, 0 }, { -0.3f, 0.6f, 0 });
    canvas->addDrawObject(line);
    line->setPrefixText("~");
    line->setSufixText(" door");
    line->setMetricIndex(4);
    // 1.67641 metres is almost exactly 66 inches, which unit 4 writes as 5'-6".
    line->setValueWithUniversalValue(1.67641);
    line->setLineShape(LineShape::segmentedArrows);
    line->setLabelPosition(LineLabelPosition::down);
    line->setShapeColor(8);
    line->setMaxScale(0.5f);
    // Changes the gravity orientation to 2, so the flipped state has to survive saving too.
    line->flip();

    const auto segment = line->createRawDataSegment();
    ASSERT_TRUE(segment);
    EXPECT_EQ(segment->type(), segment_type::dimensionLine);

    // Loaded first and added to the canvas afterwards, so reading works on a line that is not on a
    // canvas yet.
    const auto read = LineDrawObject::make();
    ASSERT_TRUE(read->loadFromRawDataSegment(*segment));
    canvas->addDrawObject(read);
    expectNear(read->startPoint(), { 0.5f, 0.2f, 0 });
    expectNear(read->endPoint(), { -0.3f, 0.6f, 0 });
    EXPECT_EQ(read->fullText(), "~5'-6\" door");
    EXPECT_EQ(read->label().text(), "~5'-6\" door");
    EXPECT_EQ(read->lineShape(), LineShape::segmentedArrows);
    EXPECT_EQ(read->labelPosition(), LineLabelPosition::down);
    EXPECT_EQ(read->shapeColor(), 8);
    EXPECT_EQ(read->maxScale(), 0.5f);
    EXPECT_EQ(read->gravityOrientation(), 2);
    EXPECT_EQ(read->flipText(), line->flipText());
    EXPECT_EQ(read->label().fontSize(), line->label().fontSize());
    EXPECT_EQ(read->createRawDataSegment(), segment) << "writes back byte for byte";

    // A damaged segment changes nothing.
    std::vector<std::uint8_t> cut(segment->data().begin(), segment->data().end() - 1);
    EXPECT_FALSE(read->loadFromRawDataSegment(RawDataSegment(segment_type::dimensionLine, cut)));
    EXPECT_EQ(read->createRawDataSegment(), segment);
}

TEST_F(LineDrawObjectTest, EditingHandsTheLineToTheSharedPanel)
{
    const auto line = LineDrawObject::makeWithSourcePoint({ 0, 0, 0 }, { 1, 0, 0 });
    canvas->addDrawObject(line);
    line->goToEditMode();
    EXPECT_EQ(StaticDataContainer::shared().currentEditingView(), nullptr) << "no panel before the editor's maker";

    installRecordingPanels();
    auto& container = StaticDataContainer::shared();
    const auto previous = std::make_shared<test::RecordingPanel>("previous", panelLog);
    container.setCurrentEditingView(previous);
    // A unit other than the default, so the change to 2 checked below is visible.
    line->setMetricIndex(9);
    const std::size_t before = canvas->calls().size();
    line->goToEditMode();

    // The old panel is dismissed before the new one is touched, and the owner is set before the
    // frame update and the show.
    EXPECT_EQ(panelLog, (std::vector<std::string> { "previous dismiss", "normal setCenter", "normal setOwner",
                            "normal updateFrame", "normal show" }));
    // The dismissed panel is told which line comes next.
    EXPECT_EQ(previous->dismissedFor.lock(), line);
    EXPECT_EQ(callsFrom(before),
        (std::vector<std::string> { "setEditMode 1", "checkUndoStackForDiscartsForObject", "pushObjectToUndoStack" }));
    ASSERT_EQ(panels.size(), 1u);
    {
        // The strong reference lives only in this block; kept longer, it would stop the panel from
        // expiring at the flush below.
        const auto panel = panels[0].lock();
        ASSERT_TRUE(panel);
        EXPECT_EQ(container.currentEditingView(), panel);
        EXPECT_EQ(panel->owner(), line);
        EXPECT_EQ(panel->center, container.screenCenter());
    }
    EXPECT_EQ(line->metricIndex(), 2) << "a line without a value takes the default unit";

    // A second line takes the same panel over; a valued line keeps its unit.
    const auto other = LineDrawObject::makeWithSourcePoint({ 0, 0, 0 }, { 1, 0, 0 });
    canvas->addDrawObject(other);
    other->setMetricIndex(1);
    other->setValueWithUniversalValue(1);
    panelLog.clear();
    other->goToEditMode();
    // The panel is dismissed for its old owner even though it is used again at once. It is not
    // centred a second time, because that happened when it was made.
    EXPECT_EQ(panelLog, (std::vector<std::string> { "normal dismiss", "normal setOwner", "normal updateFrame",
                            "normal show" }));
    EXPECT_EQ(panelsMade, 1);
    EXPECT_EQ(other->metricIndex(), 1);

    // Phones in landscape get the other layout; both panels then take the keyboard calls.
    container.setCurentInterfaceOrientation(3);
    line->goToEditMode();
    // An iPad uses one panel for both orientations, so no second one is made there.
    EXPECT_EQ(panelsMade, FMSDCont::shared().iPad() ? 1 : 2);
    panelLog.clear();
    line->resignResponder();
    // Each panel made so far logs exactly one call, whether it is on show or not.
    EXPECT_EQ(panelLog.size(), static_cast<std::size_t>(panelsMade));

    // The editor's flush releases the panels; the next edit makes new ones.
    container.setCurrentEditingView(nullptr);
    panelLog.clear();
    StaticDataContainer::flushMainEditingStaticObjectContainer();
    EXPECT_EQ(std::count(panelLog.begin(), panelLog.end(), "normal releaseStaticObjects"), 1);
    EXPECT_TRUE(std::all_of(panels.begin(), panels.end(), [](const auto& weak) { return weak.expired(); }));
    line->goToEditMode();
    // Only the panel for the current orientation is made again, so the count grows by one.
    EXPECT_EQ(panelsMade, FMSDCont::shared().iPad() ? 2 : 3);
}

TEST_F(LineDrawObjectTest, PanelHeightDecidesTheEditingTransition)
{
    const auto line = LineDrawObject::makeWithSourcePoint({ 0, 0, 0 }, { 1, 0, 0 });
    auto& container = StaticDataContainer::shared();
    const double height = container.screenHeight();
    // The share of the screen height decides: a panel at half the height gives 0.3, one at 0.7 of
    // it gives 0.7.
    line->adjustTransitionAccordingToFrameHeight(0.5 * height);
    EXPECT_FLOAT_EQ(line->editingTransitionPercentage(), 0.3f);
    line->adjustTransitionAccordingToFrameHeight(0.7 * height);
    EXPECT_FLOAT_EQ(line->editingTransitionPercentage(), 0.7f);
    container.setCurentInterfaceOrientation(4);
    // In orientation 4 the panel's height is measured against the screen width, the side that is
    // then upright.
    line->adjustTransitionAccordingToFrameHeight(0.7 * container.screenWidth());
    EXPECT_FLOAT_EQ(line->editingTransitionPercentage(), 0.7f);
}

} // namespace
