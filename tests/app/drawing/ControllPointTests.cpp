/*
 * Checks how the handles of a drawn object score a touch and how they change the object's points
 * when dragged. The scoring tests build a handle for a fresh four-point object, set the zoom and
 * compare the result with a number worked out by hand; a smaller score is the better hit, and
 * kMiss stands for none. The moving tests compare the points afterwards and the target name the
 * object was told. Two more concerns are degenerate geometry, where a direction has length zero,
 * and lifetime, where a handle outlasts its object. The last test follows such a handle through
 * the view's two registries.
 */
#include "app/drawing/ControllPoint.h"
#include "app/drawing/DrawObject.h"
#include "app/drawing/MainDrawView.h"
#include "kit/ui/Device.h"
#include "tests/app/drawing/TestDrawObject.h"
#include "tests/support/drawing/ModelTestCanvas.h"

#include "app/foundation/FMSDCont.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>

namespace {

using test::TestDrawObject;
using HandleMaker = std::function<std::shared_ptr<ControllPoint>(const std::shared_ptr<TestDrawObject>&)>;

using Indexes = ControllPoint::PointIndexes;
using Sides = std::array<ControllPoint::PointIndex, 4>;
// The points form a unit square in this order, so a and b share a side, while a and c are opposite
// corners.
constexpr auto kA = TestDrawObject::kA;
constexpr auto kB = TestDrawObject::kB;
constexpr auto kC = TestDrawObject::kC;
constexpr auto kD = TestDrawObject::kD;

// A phone (device factor 1.5) and the canvas's zoom factor.
class Handles : public ::testing::Test {
protected:
    // The device is chosen and the process values are reset before a test builds its handles, so
    // nothing carries over from an earlier test. DrawObject gets a pointer to the fixture's zoom,
    // not a copy, which lets a test change the factor by plain assignment.
    void SetUp() override
    {
        ASSERT_TRUE(kit::Device::select("iphone-8"));
        FMSDCont::resetProcessValuesForTesting();
        DrawObject::setZoomRef(&zoom);
    }
    // The zoom is a member of the fixture and dies with it, so the pointer has to be withdrawn
    // here or it would dangle into the next test.
    void TearDown() override { DrawObject::setZoomRef(nullptr); }

    std::atomic<float> zoom { 1 };
};

// The object's points: a (0, 0), b (1, 0), c (1, 1), d (0, 1).
const HandleMaker vectorOnA = [](const auto& o) { return std::make_shared<VectorMoveControllPoint>(kA, o); };
// The side runs along x, so moving across it means moving along y.
const HandleMaker sideAB = [](const auto& o) { return std::make_shared<SideMoveControllPoint>(kA, kB, o); };
const HandleMaker moveAB = [](const auto& o) {
    return std::make_shared<ObjectMoveControllPoint>(Indexes { kA, kB }, o);
};
const HandleMaker shapeAB = [](const auto& o) {
    return std::make_shared<ShapeEditControllPoint>(kA, kB, o);
};
// The handle sits on the first index, c, and turns about the second, a.
const HandleMaker rotateCAroundA
    = [](const auto& o) { return std::make_shared<ObjectRotateControllPoint>(kC, kA, o); };
// The four indexes are two pairs, the sides (b, c) and (d, c) that meet in the corner. The corner
// is therefore listed twice and follows the movement of both sides.
const HandleMaker sizeAtC = [](const auto& o) {
    return std::make_shared<SizeChangeControllPoint>(Sides { kB, kC, kD, kC }, kC, o);
};
const HandleMaker editOnA = [](const auto& o) { return std::make_shared<EditControllPoint>(kA, o); };

TEST_F(Handles, ScoresByKindPositionAndZoom)
{
    constexpr float kMiss = ControllPoint::kMiss;
    // Height above the middle of ab from which the side is seen under 160 degrees. Half the side
    // is 0.5 and each half takes 80 degrees, so the height is 0.5 / tan(80°), about 0.088. A touch
    // on the middle itself sees the side under 180 degrees.
    const float seenUnder160 = 0.5f / std::tan(80 * std::numbers::pi_v<float> / 180);
    struct Case {
        const char* name;
        HandleMaker make;
        Vector3f touch;
        float zoom;
        float score;
    };
    // Scores grow with the squared distance. A touch 0.05 off the side gives 1.2 × 0.0025 + 0.01 =
    // 0.013; the added 0.01 keeps sides and moves behind a vector handle touched at its point,
    // which scores 0. Pairs of rows enclose a limit: at zoom 2 the vector handle still answers at
    // 0.08 but not at 0.09, whereas the edit handle answers at 0.1 under the same zoom.
    const Case cases[] = {
        { "vector at zoom 2 within 0.08", vectorOnA, { 0.08f, 0, 0 }, 2, 0.8f * 0.0064f },
        { "vector at zoom 2 misses at 0.09", vectorOnA, { 0.09f, 0, 0 }, 2, kMiss },
        { "vector exactly on its point", vectorOnA, { 0, 0, 0 }, 1, 0 },
        { "side near its middle", sideAB, { 0.5f, 0.05f, 0 }, 1, 0.0025f * 1.2f + 0.01f },
        { "side beyond its end on its own line", sideAB, { 1.05f, 0, 0 }, 1, kMiss },
        { "side too far across", sideAB, { 0.5f, 0.1f, 0 }, 1, kMiss },
        { "move along its segment", moveAB, { 0.5f, 0.05f, 0 }, 1, 0.0025f + 0.01f },
        { "move on the end point", moveAB, { 0, 0, 0 }, 1, 0.01f },
        { "shape edit at the midpoint", shapeAB, { 0.5f, 0, 0 }, 1, 1 },
        { "shape edit seen under 160 degrees", shapeAB, { 0.5f, seenUnder160, 0 }, 1, kMiss },
        { "shape edit on an end point", shapeAB, { 0, 0, 0 }, 1, kMiss },
        { "rotate within its radius", rotateCAroundA, { 1.1f, 1, 0 }, 1, 0.01f },
        { "rotate just outside", rotateCAroundA, { 1.13f, 1, 0 }, 1, kMiss },
        { "size change within its radius", sizeAtC, { 1.12f, 1, 0 }, 1, 0.0144f },
        { "size change just outside", sizeAtC, { 1.125f, 1, 0 }, 1, kMiss },
        { "edit ignores the zoom", editOnA, { 0.1f, 0, 0 }, 2, 0.01f },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the score is asked for, since the handle's reach can depend on it.
        zoom = c.zoom;
        auto object = std::make_shared<TestDrawObject>();
        EXPECT_NEAR(c.make(object)->getHitForPosition(c.touch), c.score, 1e-6f);
    }
}

// In these modes the object's area counts, not just the handle's point. The middle of the square
// is about 0.71 away from a and still gives the edit handle a flat 1, while a touch outside the
// square misses.
TEST_F(Handles, RadialModesScoreInsideTheObject)
{
    auto object = std::make_shared<TestDrawObject>();
    auto edit = std::make_shared<EditControllPoint>(kA, object);
    edit->setUseOwnerRadialHit(true);
    EXPECT_EQ(edit->getHitForPosition({ 0.5f, 0.5f, 0 }), 1.0f);
    EXPECT_EQ(edit->getHitForPosition({ 2, 0, 0 }), ControllPoint::kMiss);

    auto move = std::make_shared<ObjectMoveControllPoint>(Indexes { kA, kB }, object);
    move->setRadialMode(true);
    EXPECT_NEAR(move->getHitForPosition({ 0.5f, 0, 0 }), 0.25f + 0.005f, 1e-6f);
}

TEST_F(Handles, EndPointBeatsMoveSideAndShapeEdit)
{
    auto object = std::make_shared<TestDrawObject>();
    // Just off a, where the handles compete. The vector handle scores 0.8 × 0.000002 here, far
    // below the 0.01 that a side or a move starts from.
    const Vector3f onA { 0.001f, 0.001f, 0 };
    const float end = vectorOnA(object)->getHitForPosition(onA);
    for (const auto& other : { sideAB, moveAB, shapeAB }) {
        const float score = other(object)->getHitForPosition(onA);
        // A miss is accepted on its own, so the check doesn't depend on how kMiss compares with a
        // real score.
        EXPECT_TRUE(score == ControllPoint::kMiss || score > end) << score << " against " << end;
    }
}

TEST_F(Handles, DisabledOrOrphanedHandlesMissAndMoveNothing)
{
    auto object = std::make_shared<TestDrawObject>();
    auto handle = std::make_shared<VectorMoveControllPoint>(kA, object);
    // The touch lies exactly on the point, the best possible hit, so only the disabled flag can
    // turn it into a miss.
    handle->setDisabled(true);
    EXPECT_EQ(handle->getHitForPosition({ 0, 0, 0 }), ControllPoint::kMiss);

    auto orphan = std::make_shared<SideMoveControllPoint>(kA, kB, object);
    // The handle must not keep its object alive. With the object still there, this touch on the
    // middle of the side would score 0.01.
    object.reset();
    EXPECT_EQ(orphan->getHitForPosition({ 0.5f, 0, 0 }), ControllPoint::kMiss);
    orphan->moveFor({ 0, 1, 0 }); // reaches into no freed object (ASan)
}

TEST_F(Handles, MovesChangeThePointsAndTellTheObject)
{
    struct Case {
        const char* name;
        std::function<void(const std::shared_ptr<TestDrawObject>&)> move;
        std::vector<Vector3f> abcd;
        const char* target;
    };
    // In the last case the gap of 0.02 falls below the limit of 0.001 only when squared, as
    // 0.0004. The second side moves away from the first and is therefore carried out, so one side
    // may move while the other stays.
    const Case cases[] = {
        { "vector moves its point to the touch",
            [](const auto& o) {
                VectorMoveControllPoint(kA, o).moveTo({ 0.2f, 0.3f, 0.5f });
            },
            { { 0.2f, 0.3f, 0.5f }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } }, "vectorMove" },
        { "subsystem vector tells its own target",
            [](const auto& o) {
                VectorMoveControllPointSubsystem(kB, o).moveTo({ 2, 0, 0 });
            },
            { { 0, 0, 0 }, { 2, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } }, "vectorMoveSubsystem" },
        { "side moves only across itself",
            [](const auto& o) {
                // The part along the side, 0.3, is dropped and only the 0.5 across it remains.
                SideMoveControllPoint(kA, kB, o).moveFor({ 0.3f, 0.5f, 0 });
            },
            { { 0, 0.5f, 0 }, { 1, 0.5f, 0 }, { 1, 1, 0 }, { 0, 1, 0 } }, "sideMove" },
        { "object move shifts the movable points",
            [](const auto& o) {
                ObjectMoveControllPoint(Indexes { kA, kB }, o).moveFor({ 0.5f, -1, 0 });
            },
            { { 0.5f, -1, 0 }, { 1.5f, -1, 0 }, { 1, 1, 0 }, { 0, 1, 0 } }, "objectMove" },
        { "size change moves both sides beside the corner",
            [](const auto& o) {
                // The corner goes from (1, 1) to (0.5, 0.5). Side (b, c) takes the x part and side
                // (d, c) the y part, so a stays put.
                sizeAtC(o)->moveTo({ 0.5f, 0.5f, 0 });
            },
            { { 0, 0, 0 }, { 0.5f, 0, 0 }, { 0.5f, 0.5f, 0 }, { 0, 0.5f, 0 } }, "resize" },
        { "size change keeps a side that would come within 0.001 of the other side",
            [](const auto& o) {
                // Sides (b, c) and (a', d) with a' = (0, 0): the first would land 0.02 from a'.
                SizeChangeControllPoint(Sides { kB, kC, kA, kD }, kC, o).moveFor({ -0.98f, 0, 0 });
            },
            { { -0.98f, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { -0.98f, 1, 0 } }, "resize" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto object = std::make_shared<TestDrawObject>();
        c.move(object);
        const std::vector<Vector3f> abcd { object->point(kA), object->point(kB), object->point(kC), object->point(kD) };
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(abcd[i].x, c.abcd[i].x, 1e-6f) << i;
            EXPECT_NEAR(abcd[i].y, c.abcd[i].y, 1e-6f) << i;
            EXPECT_NEAR(abcd[i].z, c.abcd[i].z, 1e-6f) << i;
        }
        // Compares the whole list, so a move that tells the object twice fails too, even where two
        // sides were moved.
        EXPECT_EQ(object->targets, std::vector<std::string> { c.target });
    }
}

// One call covers only part of the way: the touch is 90 degrees off, but the first step turns
// about 26.6. Repeated calls approach the touch, and the distances to the centre must survive the
// many small turns.
TEST_F(Handles, RotationTurnsTowardsTheTouchKeepingDistances)
{
    auto object = std::make_shared<TestDrawObject>();
    object->set(kA, { 1, 1, 0 }); // the centre
    object->set(kB, { 1.5f, 1, 0 }); // the handle's position, half a unit to the right
    object->set(kC, { 1, 2, 0 }); // one unit above the centre
    object->movableExtras = { kC };
    const auto a = [&] { return object->point(kA); };
    const auto b = [&] { return object->point(kB); };
    const auto c = [&] { return object->point(kC); };
    ObjectRotateControllPoint rotate(kB, kA, object);
    rotate.rotateTo({ 1, 5, 0 }); // straight up: the first step turns by atan(0.5)
    EXPECT_EQ(a(), (Vector3f { 1, 1, 0 })) << "the centre stays";
    EXPECT_NEAR(length(b() - a()), 0.5f, 1e-5f);
    EXPECT_NEAR(length(c() - a()), 1, 1e-5f);
    EXPECT_NEAR(std::atan2(b().y - 1, b().x - 1), std::atan(0.5f), 1e-5f);
    for (int i = 0; i < 30; ++i)
        rotate.rotateTo({ 1, 5, 0 });
    EXPECT_NEAR(b().x, 1, 1e-3f);
    EXPECT_NEAR(b().y, 1.5f, 1e-3f);
    EXPECT_NEAR(c().x, 0, 1e-3f) << "c turned a quarter turn with it";
    EXPECT_NEAR(c().y, 1, 1e-3f);
    // One notification per call, the first one plus the thirty in the loop.
    EXPECT_EQ(object->targets.size(), 31u);
}

// A vector of length zero can't be normalised; dividing by its length would put NaN into the
// points. Such a move has to leave the affected points exactly as they were.
TEST_F(Handles, ZeroLengthDirectionsLeaveTheObjectUnchanged)
{
    using Point = ControllPoint::PointIndex;
    struct Case {
        const char* name;
        std::function<void(TestDrawObject&)> setup;
        std::function<void(const std::shared_ptr<TestDrawObject>&)> move;
        std::vector<Point> unchanged;
    };
    const Case cases[] = {
        { "touch on the rotation centre", [](auto&) {},
            [](const auto& o) { ObjectRotateControllPoint(kC, kA, o).rotateTo(o->point(kA)); },
            { kA, kB, kC } },
        { "movable point on the centre under another index",
            [](auto& o) {
                o.set(kD, o.point(kA));
                o.movableExtras = { kD };
            },
            [](const auto& o) {
                // The handle's own point c may turn here, so it isn't among the unchanged points;
                // d lies on the centre and has no direction to turn.
                ObjectRotateControllPoint(kC, kA, o).rotateTo({ -5, 5, 0 });
            },
            { kA, kD } },
        { "side whose ends coincide", [](auto& o) { o.set(kB, o.point(kA)); },
            [](const auto& o) {
                SideMoveControllPoint(kA, kB, o).moveFor({ 1, 1, 0 });
            },
            { kA, kB } },
        { "size change whose sides have coincident ends",
            [](auto& o) {
                o.set(kB, o.point(kC));
                o.set(kD, o.point(kC));
            },
            [](const auto& o) {
                SizeChangeControllPoint(Sides { kB, kC, kD, kC }, kC, o).moveFor({ 1, 1, 0 });
            },
            { kB, kC, kD } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto object = std::make_shared<TestDrawObject>();
        c.setup(*object);
        // Read after the setup, which itself moves points.
        std::vector<Vector3f> before;
        for (Point point : c.unchanged)
            before.push_back(object->point(point));
        c.move(object);
        for (std::size_t i = 0; i < c.unchanged.size(); ++i)
            EXPECT_EQ(object->point(c.unchanged[i]), before[i]) << i;
    }
}

TEST(HandleRegistry, ObjectDestroyedWhileItsHandleRemovalIsQueued)
{
    auto canvas = test::ModelTestCanvas::make();
    auto object = std::make_shared<TestDrawObject>();
    auto handle = std::make_shared<VectorMoveControllPoint>(kA, object);
    object->addHandle(handle);
    MainDrawView::addControllPoint(handle);
    MainDrawView::addTapControllPoint(handle);
    ASSERT_TRUE(canvas->cycle(2));
    ASSERT_EQ(canvas->controllPoints().size(), 1u);
    ASSERT_EQ(canvas->tapControllPoints().size(), 1u);

    // From here until the next cycle the registries hold a handle without an object, and a touch
    // could still reach it.
    object.reset(); // queues the removal; the registries still list the handle
    ASSERT_EQ(canvas->controllPoints().size(), 1u);
    auto listed = canvas->controllPoints().front();
    EXPECT_TRUE(listed->disabled());
    EXPECT_EQ(listed->getHitForPosition({ 0, 0, 0 }), ControllPoint::kMiss);
    listed->moveTo({ 1, 1, 0 }); // would write into the freed object
    EXPECT_EQ(listed->location(), handle->location());
    // The test gives up its own references, so it isn't what keeps the handle alive when the
    // queued removal runs.
    handle.reset();
    listed.reset();

    ASSERT_TRUE(canvas->cycle(2));
    EXPECT_TRUE(canvas->controllPoints().empty());
    EXPECT_TRUE(canvas->tapControllPoints().empty());
    ASSERT_TRUE(canvas->tearDown());
}

} // namespace
