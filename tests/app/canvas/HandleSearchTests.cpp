/*
 * Runs the handle search of a rigged canvas against small scenes and checks which handle, tap
 * handle or snap point it picks. Objects are added through the canvas and single handles through
 * the static registration of the view; a registration reaches the search only after the rig has
 * run its cycles, so the tests run cycles between filling a scene and searching it. Handles with a
 * fixed score isolate the choice between scores, while real lines, labels, pictures and arcs test
 * covering, visibility and snapping through their coordinates.
 */
#include "app/canvas/HandleSearch.h"
#include "app/canvas/MainDrawCanvas.h"
#include "app/drawing/ArcDrawObject.h"
#include "app/drawing/ControllPoint.h"
#include "app/drawing/ImageDrawObject.h"
#include "app/drawing/LabelWithFrameDrawObject.h"
#include "app/drawing/LineDrawObject.h"
#include "kit/ui/Touch.h"
#include "tests/app/canvas/CanvasTestRig.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

namespace {

// A handle that scores every point the same, to probe the search window.
class FixedScoreHandle final : public ControllPoint {
public:
    FixedScoreHandle(float score, HandleKind kind, const std::shared_ptr<DrawObject>& object)
        : ControllPoint(object)
        , score(score)
    {
        // The base constructor takes only the object, so the kind is set here. It matters to the
        // search: a move handle is passed over while two touches are down.
        setType(kind);
    }
    float getHitForPosition(Vector3f) override { return score; }

private:
    float score;
};

class HandleSearchTest : public testing::Test {
protected:
    HandleSearch& search() { return rig.canvas().handleSearch(); }

    // Adds the objects in order and lets the additions and registrations run.
    void add(const std::vector<std::shared_ptr<DrawObject>>& objects)
    {
        for (const auto& object : objects)
            rig.canvas().addDrawObject(object);
        // A failed assertion in this void helper leaves only the helper; the calling test is
        // marked as failed but runs on.
        ASSERT_TRUE(rig.cycles(2));
    }

    // Empties the canvas between the cases of one test, so that nothing from an earlier case can
    // compete with or cover the handles of the next.
    void clearScene()
    {
        for (const auto& object : rig.canvas().drawObjects()) {
            MainDrawView::removeControllPoints(object->controllPoints());
            rig.canvas().removeDrawObject(object);
        }
        // Handles registered on their own, such as the fixed score ones whose owner is never added
        // to the canvas, are in no drawn object's list. They have to be taken from the registry
        // itself.
        for (const auto& handle : rig.canvas().controllPointsSnapshot())
            MainDrawView::removeControllPoint(handle);
        ASSERT_TRUE(rig.cycles(2));
    }

    void setZoom(float zoom)
    {
        // The x of the second vector is the inverse of the zoom: zoom 4 is set as 0.25.
        rig.canvas().camera().setCurrentCameraPair({ {}, { 1 / zoom, 0, 0 } });
        rig.canvas().camera().currentZoomScale();
    }

    // A line keeps its start and end handles at indices 3 and 4, so end must be 0 for the start or
    // 1 for the end; the index is not checked.
    static std::shared_ptr<ControllPoint> endHandle(const std::shared_ptr<LineDrawObject>& line, int end)
    {
        return line->controllPoints()[std::size_t(3 + end)];
    }

    // Declared before the rig, so the temporary home exists when the canvas is made and is removed
    // only after the canvas is gone.
    test::TempHome home;
    test::CanvasRig rig;
};

TEST_F(HandleSearchTest, BestHandleIsTheLowestScoreInsideTheWindowAndTiesKeepTheEarlier)
{
    struct Case {
        const char* name;
        // In order of registration, which is what decides a tie.
        std::vector<std::pair<float, HandleKind>> handles;
        std::size_t touchesDown;
        int expected; // index into the handles, −1 for none
    };
    const auto vector = HandleKind::vectorMove;
    const auto move = HandleKind::move;
    // A handle replaces the best one only with a strictly lower score: after 2, a score of 0 wins,
    // but a second 2 does not. In the last two cases the move handle's 0.5 beats 0.8 with one
    // touch, while with two touches it is skipped and 0.8 wins although it is higher.
    const Case cases[] = {
        { "score -1 is a miss", { { -1, vector } }, 1, -1 },
        { "score -0.5 hits", { { -0.5f, vector } }, 1, 0 },
        { "score 0 hits", { { 0, vector } }, 1, 0 },
        { "score 2 hits", { { 2, vector } }, 1, 0 },
        { "score 1000 is never better than the start", { { 1000, vector } }, 1, -1 },
        { "a lower later score wins", { { 2, vector }, { 0, vector } }, 1, 1 },
        { "an equal later score keeps the earlier", { { 2, vector }, { 2, vector } }, 1, 0 },
        { "a miss does not end the search", { { -1, vector }, { 2, vector } }, 1, 1 },
        { "object move taken with one touch", { { 0.5f, move }, { 0.8f, vector } }, 1, 0 },
        { "object move skipped with two touches", { { 0.5f, move }, { 0.8f, vector } }, 2, 1 },
    };
    const auto owner = LineDrawObject::makeWithSourcePoint({ 5, 5, 0 }, { 6, 5, 0 }); // far from the probe
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearScene();
        std::vector<std::shared_ptr<ControllPoint>> handles;
        for (const auto& [score, kind] : c.handles) {
            handles.push_back(std::make_shared<FixedScoreHandle>(score, kind, owner));
            MainDrawView::addControllPoint(handles.back());
        }
        ASSERT_TRUE(rig.cycles(2));
        const auto found = search().bestHandleForTouch({ 0, 0, 0 }, c.touchesDown);
        // Compared by identity, so two handles with the same score can still be told apart.
        EXPECT_EQ(found, c.expected < 0 ? nullptr : handles[std::size_t(c.expected)]);
    }
}

TEST_F(HandleSearchTest, HandleRegisteredInTheTouchesCycleIsNotFoundYet)
{
    const auto owner = LineDrawObject::makeWithSourcePoint({ 5, 5, 0 }, { 6, 5, 0 });
    ASSERT_TRUE(rig.cycles(2));
    const auto handle = std::make_shared<FixedScoreHandle>(0.5f, HandleKind::vectorMove, owner);
    const auto touch = std::make_shared<kit::Touch>(nullptr, nullptr, kit::Point {}, 0, 1);
    // Set before the registration, so the null results below come from the pending registration
    // and not from a missing link to the touch.
    handle->setTouchReference(touch);
    MainDrawView::addControllPoint(handle);
    EXPECT_EQ(search().controllPointForTouch(touch), nullptr);
    EXPECT_EQ(search().bestHandleForTouch({}, 1), nullptr);
    ASSERT_TRUE(rig.cycles(2));
    EXPECT_EQ(search().controllPointForTouch(touch), handle);
    search().clearAssignedTouches();
    EXPECT_EQ(search().controllPointForTouch(touch), nullptr);
}

TEST_F(HandleSearchTest, FramedLabelsAndPicturesInFrontCoverHandlesLinesAndArcsNever)
{
    struct Case {
        const char* name;
        // Builds a fresh object for each case, because the covering cases move theirs later on.
        std::function<std::shared_ptr<DrawObject>()> make;
        bool inFront;
        bool covers;
    };
    const Case cases[] = {
        { "framed label in front",
            [] {
                return LabelWithFrameDrawObject::create({ 0.3f, -0.2f, 0 }, { 0.7f, 0.2f, 0 });
            },
            true, true },
        { "picture in front",
            [] {
                return ImageDrawObject::create({ 0.3f, -0.2f, 0 }, { 0.7f, 0.2f, 0 });
            },
            true, true },
        { "framed label behind",
            [] {
                return LabelWithFrameDrawObject::create({ 0.3f, -0.2f, 0 }, { 0.7f, 0.2f, 0 });
            },
            false, false },
        { "line in front",
            [] {
                return LineDrawObject::makeWithSourcePoint({ 0.5f, -0.5f, 0 }, { 0.5f, 0.5f, 0 });
            },
            true, false },
        { "arc in front",
            [] {
                return ArcDrawObject::makeWithOrigin({ 0.45f, -0.3f, 0 }, { 0.45f, 0.3f, 0 }, { 0.5f, 0, 0 });
            },
            true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearScene();
        const auto line = LineDrawObject::makeWithSourcePoint({ -0.5f, 0, 0 }, { 0.5f, 0, 0 });
        const auto other = c.make();
        // The object added later lies in front, so the order of the two is the whole difference
        // between a case in front and one behind.
        add(c.inFront ? std::vector<std::shared_ptr<DrawObject>> { line, other }
                      : std::vector<std::shared_ptr<DrawObject>> { other, line });
        const Vector3f end { 0.5f, 0, 0 };
        const Vector3f centre { 0, 0, 0 };
        EXPECT_EQ(search().checkLocationHiddenForObject(end, line), c.covers);
        const auto touched = search().bestHandleForTouch(end, 1);
        // Only the line's own end handle counts here. When it is covered, the search may still
        // return another handle, for example one of the cover.
        EXPECT_EQ(touched == endHandle(line, 1), !c.covers);
        if (c.covers) {
            // The same cover over the line's centre hides its tap handle from the tap search.
            (void)other->withPoints([](DrawObject::Points& points) {
                // Moves the cover from x 0.3 to 0.7 over to -0.2 to 0.2, so that it contains the
                // line's centre at 0.
                for (auto& point : points)
                    point.x -= 0.5f;
                return 0;
            });
            const auto tapped = search().bestTapHandle(centre);
            // The cover may offer a tap handle of its own at this point, so a null result and a
            // handle of another object both pass.
            EXPECT_TRUE(!tapped || tapped->bindedObject() != line);
        } else {
            const auto tapped = search().bestTapHandle(centre);
            ASSERT_NE(tapped, nullptr);
            EXPECT_EQ(tapped->bindedObject(), line);
        }
    }
}

TEST_F(HandleSearchTest, LocationSearchAppliesVisibilityButNotTheCoveringTest)
{
    const auto line = LineDrawObject::makeWithSourcePoint({ -0.5f, 0, 0 }, { 0.5f, 0, 0 });
    // The label's frame begins just right of the end: it holds the touch, not the handle's point.
    const auto label = LabelWithFrameDrawObject::create({ 0.53f, -0.2f, 0 }, { 0.9f, 0.2f, 0 });
    add({ line, label });
    const Vector3f touch { 0.56f, 0, 0 };
    // The handle's point at 0.5 lies left of the frame, which begins at 0.53, so the handle is
    // visible although the touch at 0.56 is inside the frame. The location search judges the
    // handle's point; the touch search also judges the place touched, and so rejects the same
    // handle.
    EXPECT_TRUE(search().controlPointVisible(*endHandle(line, 1)));
    EXPECT_EQ(search().controlPointAtLocation(touch), endHandle(line, 1));
    EXPECT_NE(search().bestHandleForTouch(touch, 1), endHandle(line, 1));

    // A frame over the handle's point hides it.
    (void)label->withPoints([](DrawObject::Points& points) {
        // The frame now runs from 0.43 to 0.8 and contains the handle's point at 0.5.
        for (auto& point : points)
            point.x -= 0.1f;
        return 0;
    });
    EXPECT_FALSE(search().controlPointVisible(*endHandle(line, 1)));
    EXPECT_NE(search().controlPointAtLocation({ 0.5f, 0, 0 }), endHandle(line, 1));
    // Visibility is judged for each handle by itself: the start at -0.5 is far from the frame.
    EXPECT_TRUE(search().controlPointVisible(*endHandle(line, 0)));
}

TEST_F(HandleSearchTest, EndPointsSnapWithinTheRadiusOfTheZoomAndNeverToTheDraggedObject)
{
    struct Case {
        float zoom;
        float offset;
        bool snaps;
    };
    // 0.05 / √zoom: 0.05 at zoom 1, 0.025 at zoom 4.
    const Case cases[] = {
        { 1, 0.049f, true },
        { 1, 0.051f, false },
        { 4, 0.024f, true },
        { 4, 0.026f, false },
    };
    const auto dragged = LineDrawObject::makeWithSourcePoint({ -0.5f, 0.5f, 0 }, { 0.25f, 0.5f, 0 });
    const auto other = LineDrawObject::makeWithSourcePoint({ 0.3f, 0.5f, 0 }, { 0.9f, 0.5f, 0 });
    add({ dragged, other });
    // The offsets go to the right of the other line's start at 0.3, away from the dragged line's
    // end at 0.25.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " offset " << c.offset);
        setZoom(c.zoom);
        const auto found = search().findControllPointNearPosition({ 0.3f + c.offset, 0.5f, 0 }, dragged);
        EXPECT_EQ(found, c.snaps ? endHandle(other, 0) : nullptr);
    }
    setZoom(1);
    // The dragged line's own end is only 0.01 away and the other line's start 0.04, yet the
    // farther one is found, because the dragged object is left out of the search.
    EXPECT_EQ(search().findControllPointNearPosition({ 0.26f, 0.5f, 0 }, dragged), endHandle(other, 0));
    EXPECT_EQ(search().findControllPointNearPosition({ -0.5f, 0.5f, 0 }, dragged), nullptr);
    EXPECT_EQ(search().findControllPointNearPosition({ 0.3f, 0.5f, 0 }, other), nullptr);
}

TEST_F(HandleSearchTest, ConstructionPointWinsOnlyWhenStrictlyNearer)
{
    // With nothing on the canvas there is no point to offer, and a null dragged object is
    // accepted.
    EXPECT_EQ(search().getAdvancedSnapPointAt({ 0, 0, 0 }, nullptr), std::nullopt);

    const auto dragged = LineDrawObject::makeWithSourcePoint({ -0.5f, -0.5f, 0 }, { -0.25f, -0.5f, 0 });
    // The other line's centre, its construction point, lies at 0.53125.
    const auto other = LineDrawObject::makeWithSourcePoint({ 0.5f, 0.5f, 0 }, { 0.5625f, 0.5f, 0 });
    add({ dragged, other });
    struct Case {
        const char* name;
        float x;
        float expectedX;
    };
    // The end at 0.5 and the centre at 0.53125 are equally far from 0.515625, and these values are
    // exact in binary, so the tie is a real one. At 0.52 the distances are 0.02 and 0.01125, so
    // the centre wins. At 0.7 the nearest point, 0.5625, is 0.1375 away, beyond the reach of 0.05,
    // and the position comes back unchanged.
    const Case cases[] = {
        { "end nearer", 0.51f, 0.5f },
        { "equally near: the end", 0.515625f, 0.5f },
        { "centre strictly nearer", 0.52f, 0.53125f },
        { "out of reach", 0.7f, 0.7f },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(search().snapTargetFor({ c.x, 0.5f, 0 }, dragged), (Vector3f { c.expectedX, 0.5f, 0 }));
    }

    // The result is a value of its own: moving the line afterwards must not change a point already
    // captured.
    const auto captured = search().getAdvancedSnapPointAt({ 0.53f, 0.5f, 0 }, dragged);
    ASSERT_TRUE(captured);
    other->setStartPoint({ 0.1f, 0.1f, 0 });
    other->setEndPoint({ 0.2f, 0.1f, 0 });
    EXPECT_EQ(*captured, (Vector3f { 0.53125f, 0.5f, 0 }));
}

} // namespace
