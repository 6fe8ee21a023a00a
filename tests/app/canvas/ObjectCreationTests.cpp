/*
 * Checks what ObjectCreation puts on a canvas and where: arcs worked out from two points, tool bar
 * inserts placed by the camera and the interface orientation, pictures raised to the front, and
 * objects drawn between two fingers. The fixture drives a canvas rig, and inserted objects are
 * looked for in the canvas's list after the rig has run some cycles. Recorded analytics hits, the
 * interface orientation and the zoom-and-move mode are shared state, so they are cleared or put
 * back around each fixture test.
 */
#include "app/canvas/MainDrawCanvas.h"
#include "app/canvas/ObjectCreation.h"
#include "app/drawing/ArcDrawObject.h"
#include "app/drawing/ControllPoint.h"
#include "app/drawing/ImageDrawObject.h"
#include "app/drawing/LabelWithFrameDrawObject.h"
#include "app/drawing/LineDrawObject.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/devices/Analytics.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/Touch.h"
#include "tests/app/canvas/CanvasTestRig.h"
#include "tests/support/Patience.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

class ObjectCreationTest : public testing::Test {
protected:
    // Hits are recorded process-wide, so those of an earlier test would otherwise show up in
    // eventActions().
    void SetUp() override { kit::analytics().clearRecordedHits(); }
    void TearDown() override
    {
        StaticDataContainer::shared().setCurentInterfaceOrientation(1);
        rig.canvas().setViewModeTriggerOff(CanvasModes::zoomAndMove);
    }

    ObjectCreation& creation() { return rig.canvas().objectCreation(); }

    // A touch at a view point of the 320 × 480 canvas.
    static std::shared_ptr<kit::Touch> touchAt(kit::Point point)
    {
        return std::make_shared<kit::Touch>(nullptr, nullptr, point, 0, 1);
    }

    // Checks the category and the empty label of each hit while collecting, so a test needs to
    // compare the action names alone. The checks are non-fatal and the list is returned whole even
    // when one fails.
    std::vector<std::string> eventActions() const
    {
        std::vector<std::string> actions;
        for (const auto& hit : kit::analytics().recordedHits()) {
            EXPECT_EQ(hit.category, "documentEditor");
            EXPECT_EQ(hit.label, "");
            actions.push_back(hit.action);
        }
        return actions;
    }

    // Members are built in this order and destroyed in reverse: the rig goes first, while the
    // editor and the temporary home still exist.
    test::TempHome home;
    test::RegisteredEditor editor;
    test::CanvasRig rig;
};

void expectNear(Vector3f actual, Vector3f expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5);
    EXPECT_NEAR(actual.y, expected.y, 1e-5);
    EXPECT_NEAR(actual.z, expected.z, 1e-5);
}

// The centre sits one segment length from the midpoint, at a right angle to the segment. For A
// (-0.5, 0.5) and B (0.5, 0.5) the length is 1 and the midpoint (0, 0.5), so the candidates are
// (0, 1.5) and (0, -0.5), and the second is nearer the origin. Which input becomes the arc's
// origin depends on the side chosen: in all three cases the way from origin to end runs clockwise
// round the centre.
TEST(ObjectCreationArc, CentreLiesOnTheBisectorOnTheSideNearerTheOrigin)
{
    struct Case {
        const char* name;
        Vector3f a;
        Vector3f b;
        ObjectCreation::ArcPoints expected;
    };
    const Case cases[] = {
        // Symmetric about the origin: both candidates equally far, C1 taken with B as the origin.
        { "symmetric", { 0.2f, 0.1f, 0 }, { -0.2f, -0.1f, 0 },
            { { -0.2f, -0.1f, 0 }, { 0.2f, 0.1f, 0 }, { 0.2f, -0.4f, 0 } } },
        // Above the origin: C2, below the segment, is nearer; A stays the origin.
        { "above the origin", { -0.5f, 0.5f, 0 }, { 0.5f, 0.5f, 0 },
            { { -0.5f, 0.5f, 0 }, { 0.5f, 0.5f, 0 }, { 0, -0.5f, 0 } } },
        // Below the origin: C1, above the segment.
        { "below the origin", { -0.5f, -0.5f, 0 }, { 0.5f, -0.5f, 0 },
            { { 0.5f, -0.5f, 0 }, { -0.5f, -0.5f, 0 }, { 0, 0.5f, 0 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto points = ObjectCreation::arcPointsFrom(c.a, c.b);
        expectNear(points.origin, c.expected.origin);
        expectNear(points.end, c.expected.end);
        expectNear(points.center, c.expected.center);
    }
}

TEST_F(ObjectCreationTest, ToolBarLineIsCentredOnTheCameraAndKeepsItsScreenLength)
{
    // The ends are offsets from the camera at zoom 1; the loop scales them by 1 / zoom.
    struct Case {
        int orientation;
        Vector3f start;
        Vector3f end;
    };
    const Case cases[] = {
        { 1, { -0.5f, 0, 0 }, { 0.5f, 0, 0 } }, { 2, { 0.5f, 0, 0 }, { -0.5f, 0, 0 } },
        { 3, { 0, 0.5f, 0 }, { 0, -0.5f, 0 } }, { 4, { 0, -0.5f, 0 }, { 0, 0.5f, 0 } },
        { 7, { -0.5f, 0, 0 }, { 0.5f, 0, 0 } }, // any other code is upright
    };
    const Vector3f eye { 0.1f, -0.2f, 0 };
    for (const float zoom : { 1.0f, 2.0f }) {
        // The pair's second vector carries 1 / zoom in x. At zoom 2 and orientation 1 the line
        // runs from (0.1 - 0.25, -0.2) to (0.1 + 0.25, -0.2): its length of 0.5 in canvas units,
        // magnified twice, looks as long as the 1 at zoom 1.
        rig.canvas().camera().setCurrentCameraPair({ eye, { 1 / zoom, 0, 0 } });
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "zoom " << zoom << " orientation " << c.orientation);
            StaticDataContainer::shared().setCurentInterfaceOrientation(c.orientation);
            const auto line = creation().insertGenericLineDrawObject();
            expectNear(line->startPoint(), eye + c.start * (1 / zoom));
            expectNear(line->endPoint(), eye + c.end * (1 / zoom));
            EXPECT_NEAR(line->lenght(), 1 / zoom, 1e-5);
        }
    }
}

TEST_F(ObjectCreationTest, InsertsAtTheirPlaceAreRecordedForUndoWithoutEvents)
{
    StaticDataContainer::shared().setCurentInterfaceOrientation(3);
    const auto label = creation().insertGenericLabelObject();
    const auto arc = creation().insertGenericArcDrawObject();
    // With orientation 3 the arc's two ends stand one above the other, at x = 0.5. Going through
    // arcPointsFrom ties the insert to the rule tested above; index 0 is the arc's origin and
    // index 2 its centre.
    const auto expectedArc = ObjectCreation::arcPointsFrom({ 0.5f, 0.5f, 0 }, { 0.5f, -0.5f, 0 });
    expectNear(arc->point(0), expectedArc.origin);
    expectNear(arc->point(2), expectedArc.center);
    // A hit at 0.05 and a miss at 0.3 place the label at the middle of the canvas and bound its
    // size.
    EXPECT_TRUE(label->radialHitForPosition({ 0.05f, 0, 0 }));
    EXPECT_FALSE(label->radialHitForPosition({ 0.3f, 0, 0 }));
    ASSERT_TRUE(rig.cycles(2));
    EXPECT_EQ(rig.canvas().drawObjects().size(), 2u);
    // The stack's size reaches the editor on the main thread.
    EXPECT_TRUE(kit::RunLoop::main().runUntil(
        [&] {
            // The counts may still be empty while the loop turns, and back() on an empty vector is
            // undefined. The expected 2 is one undo step for each insert.
            const auto counts = editor.editor->undoCounts();
            return !counts.empty() && counts.back() == 2;
        },
        test::kPatience));
    EXPECT_TRUE(eventActions().empty());
}

TEST_F(ObjectCreationTest, InsertedPictureIsFrontmostOnceItsRaiseRan)
{
    const auto first = creation().insertGenericImageObject();
    const auto second = creation().insertGenericImageObject();
    ASSERT_TRUE(rig.cycles(2));
    // Raising the older picture first makes the list differ from insertion order, so the check on
    // the third picture tests a raise on top of an earlier one.
    rig.canvas().bringDrawObjectToFront(first);
    ASSERT_TRUE(rig.cycles(4));
    ASSERT_EQ(rig.canvas().drawObjects().size(), 2u);
    EXPECT_EQ(rig.canvas().drawObjects().back(), first);

    const auto third = creation().insertGenericImageObject();
    // The raise is queued, not done by the insert itself: the new picture becomes the last in the
    // list, which is the frontmost, after the cycles below.
    EXPECT_NE(rig.canvas().drawObjects().back(), third);
    ASSERT_TRUE(rig.cycles(4));
    EXPECT_EQ(rig.canvas().drawObjects().back(), third);
}

TEST_F(ObjectCreationTest, CentredPictureLiesAtTheCamera)
{
    // An eye away from the origin, so a picture left at a default place of zero would fail.
    const Vector3f eye { 0.25f, 0.125f, 0 };
    rig.canvas().camera().setCurrentCameraPair({ eye, { 1, 0, 0 } });
    const auto picture = creation().insertGenericImageObject();
    creation().centerTheImageObject(picture);
    expectNear(picture->positionVector(), eye);
}

TEST_F(ObjectCreationTest, TwoFingerCreationBindsTheTouchesUnlessZoomAndMoveMakeItTentative)
{
    struct Case {
        const char* name;
        bool zoomAndMove;
        std::function<std::shared_ptr<DrawObject>(
            ObjectCreation&, std::shared_ptr<kit::Touch>, std::shared_ptr<kit::Touch>)>
            make;
        const char* event;
    };
    // Each lambda hands its object back as a plain DrawObject, so one table can run lines, arcs
    // and labels through the same checks.
    const auto line = [](ObjectCreation& c, auto a, auto b) -> std::shared_ptr<DrawObject> {
        return c.insertNewLineDrawObjectWithSourceTouch(a, b);
    };
    const auto arc = [](ObjectCreation& c, auto a, auto b) -> std::shared_ptr<DrawObject> {
        return c.insertNewArcDrawObjectWithSourceTouch(a, b);
    };
    const auto label = [](ObjectCreation& c, auto a, auto b) -> std::shared_ptr<DrawObject> {
        return c.insertLabelObjectWithSourceTouch(a, b);
    };
    const Case cases[] = {
        { "line", false, line, "arrowObjectCreated" },
        { "tentative line", true, line, "arrowObjectCreated" },
        { "arc", false, arc, "arcObjectCreated" },
        { "tentative arc", true, arc, "arcObjectCreated" },
        { "tentative label", true, label, "textObjectCreated" },
    };
    // Zoom 4: the scale power is 2, so new objects scale at most by a half.
    rig.canvas().camera().setCurrentCameraPair({ {}, { 0.25f, 0, 0 } });
    rig.canvas().camera().currentZoomScale();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kit::analytics().clearRecordedHits();
        // Starts from the opposite of the value expected afterwards, so the later check proves
        // that the creation changed it: 0 becomes 100 for a tentative object, 100 becomes 0 for a
        // bound one.
        creation().setCreationTreshold(c.zoomAndMove ? 0 : 100);
        if (c.zoomAndMove)
            rig.canvas().setViewModeTriggerOn(CanvasModes::zoomAndMove);
        else
            rig.canvas().setViewModeTriggerOff(CanvasModes::zoomAndMove);
        const auto a = touchAt({ 100, 200 });
        const auto b = touchAt({ 220, 260 });
        const auto object = c.make(creation(), a, b);
        EXPECT_EQ(object->maxScale(), 0.5f);
        EXPECT_EQ(eventActions(), std::vector<std::string> { c.event });
        if (c.zoomAndMove) {
            EXPECT_EQ(creation().creationTreshold(), 100);
            // A tentative object leaves both fingers free: none of its handles refers to a touch.
            for (const auto& handle : object->controllPoints())
                EXPECT_EQ(handle->touchReference(), nullptr);
        } else {
            EXPECT_EQ(creation().creationTreshold(), 0);
            const auto& handles = object->controllPoints();
            // Counts over all handles instead of naming an index, because the kinds need not order
            // their handles alike. Exactly one match means that a finger drags one handle and no
            // two share it.
            for (const auto& touch : { a, b })
                EXPECT_EQ(std::count_if(handles.begin(), handles.end(),
                              [&](const auto& handle) { return handle->touchReference() == touch; }),
                    1);
        }
    }
}

TEST_F(ObjectCreationTest, TwoFingerLineRunsBetweenTheFingersWhichHoldItsEnds)
{
    const auto a = touchAt({ 100, 200 });
    const auto b = touchAt({ 220, 260 });
    const auto line = creation().insertNewLineDrawObjectWithSourceTouch(a, b);
    // The expected ends come from the canvas's own conversion of the view points, so the test
    // holds no assumption about the GL scale. The first touch must own the start and the second
    // the end; swapped, each finger would drag the far end.
    expectNear(line->startPoint(), rig.canvas().convertPointToGLCoordinates({ 100, 200 }));
    expectNear(line->endPoint(), rig.canvas().convertPointToGLCoordinates({ 220, 260 }));
    EXPECT_EQ(line->controlPointForIndex(0)->touchReference(), a);
    EXPECT_EQ(line->controlPointForIndex(1)->touchReference(), b);
}

} // namespace
