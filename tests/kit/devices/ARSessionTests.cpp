// The AR stand-in: the simulated room's hit tests agree with the scene view's projection, and its
// camera picture shows the room where the projection says.
#include "kit/devices/ARSceneView.h"
#include "kit/host/TestHost.h"
#include "tests/kit/ui/Pixels.h"

#include <gtest/gtest.h>

namespace {

kit::Transform3D lookingAt(kit::Vec3 eye, kit::Vec3 target, kit::Vec3 up = { 0, 1, 0 })
{
    // The rotation is applied first and the translation after it, so the camera ends exactly at
    // eye. The other way round, the eye would itself be swung about the origin.
    return kit::ar::inOrder({ kit::ar::lookRotation(target - eye, up), kit::ar::translation(eye) });
}

class ARStandInTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The host comes first because the view takes its size from the screen of the device
        // chosen here. Members are destroyed in reverse order, so the view goes before its host.
        host = std::make_unique<kit::TestHost>("iphone-8");
        view = kit::ARSceneView::create(kit::Device::screenBounds());
    }

    std::unique_ptr<kit::TestHost> host;
    std::shared_ptr<kit::ARSceneView> view;
};

TEST_F(ARStandInTest, AWorldPointProjectsToItsPixelAndAHitThereReturnsIt)
{
    struct Case {
        const char* name;
        kit::Transform3D camera;
        kit::Vec3 world;
    };
    // The session is given no room, so the points below, taken from a default room, lie on its
    // surfaces only while it uses the same defaults.
    const kit::ARRoom room;
    // Every point lies on the floor or the wall, as a hit returns a point on a surface. The last
    // one is 0.01 above the corner, where a small error would find the floor in place of the wall.
    const Case cases[] = {
        { "floor ahead", lookingAt({}, { 0, room.floorY, -1.2f }), { 0.13f, room.floorY, -1.05f } },
        { "ruler end from above", lookingAt({ 0.5f, 0, -1 }, { 0.5f, room.floorY, -1 }), room.rulerEnd },
        { "wall, turned camera", lookingAt({ 0.3f, 0.1f, 0 }, { -0.4f, 0, room.wallZ }), { -0.2f, 0.4f, room.wallZ } },
        { "wall foot", lookingAt({}, { 0, room.floorY, room.wallZ }), { 0.05f, room.floorY + 0.01f, room.wallZ } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->session()->setCameraTransform(c.camera);
        const kit::Vec3 shown = view->projectPoint(c.world);
        // A point off the screen would make the hit test below meaningless, so each case must
        // first land inside the view.
        ASSERT_GT(shown.x, 0);
        ASSERT_LT(shown.x, view->bounds().width());
        ASSERT_GT(shown.y, 0);
        ASSERT_LT(shown.y, view->bounds().height());
        const auto hit = view->hitTestFeaturePoints({ shown.x, shown.y });
        ASSERT_TRUE(hit);
        EXPECT_LT((kit::ar::translationPart(hit->worldTransform) - c.world).length(), 0.0001f);
    }
}

TEST_F(ARStandInTest, RaysOverTheWallOrPastEightMetresFindNothing)
{
    kit::ARRoom room;
    view->session()->setCameraTransform(lookingAt({}, { 0, 0, room.wallZ }));
    // The upper edge of the wall. Points 0.05 above and below it are tried, so an error in the
    // height larger than that shows up.
    const float top = room.floorY + room.wallHeight;
    const auto over = view->projectPoint({ 0, top + 0.05f, room.wallZ });
    EXPECT_FALSE(view->hitTestFeaturePoints({ over.x, over.y }));
    const auto under = view->projectPoint({ 0, top - 0.05f, room.wallZ });
    EXPECT_TRUE(view->hitTestFeaturePoints({ under.x, under.y }));

    // Moves the wall far back so that it does not stand in front of the floor at 8. The room here
    // is a copy and has no effect until setRoom.
    room.wallZ = -30;
    view->session()->setRoom(room);
    view->session()->setCameraTransform(lookingAt({}, { 0, room.floorY, -8 }));
    // Seen from the origin, a floor point at z = -8.2 is over 8 away whatever the floor's depth.
    // One at -7.8 stays under 8 if the floor is less than about 1.77 below the camera (60.84 +
    // 3.13 < 64).
    const auto far = view->projectPoint({ 0, room.floorY, -8.2f });
    EXPECT_FALSE(view->hitTestFeaturePoints({ far.x, far.y }));
    const auto near = view->projectPoint({ 0, room.floorY, -7.8f });
    EXPECT_TRUE(view->hitTestFeaturePoints({ near.x, near.y }));
}

TEST_F(ARStandInTest, TheCameraPictureShowsTheRulerEndsWhereTheyProject)
{
    const kit::ARRoom room;
    // Looks straight down from 1.2 above the floor. The view direction is then vertical, so the up
    // vector is given as -x to settle how the picture is turned.
    const kit::Transform3D camera
        = lookingAt({ 0, room.floorY + 1.2f, room.rulerStart.z }, { 0, room.floorY, room.rulerStart.z }, { -1, 0, 0 });
    view->session()->setCameraTransform(camera);
    const kit::Image picture = view->session()->capturedImage();
    ASSERT_EQ(picture.pixelWidth(), kit::ARViewport::kSensorWidth);
    ASSERT_EQ(picture.pixelHeight(), kit::ARViewport::kSensorHeight);
    // The picture is measured in the sensor's pixels and not in the view's points, so the ends are
    // projected with the sensor's viewport.
    const auto sensor = kit::ARViewport::forSensor(camera);
    for (const auto& end : { room.rulerStart, room.rulerEnd }) {
        const auto at = sensor.project(end);
        const auto pixel = test::pixelAt(picture, static_cast<int>(at.x), static_cast<int>(at.y));
        EXPECT_GT(pixel.red, 180);
        EXPECT_LT(pixel.green, 60);
    }
    const auto middle = sensor.project((room.rulerStart + room.rulerEnd) * 0.5f);
    // The ends have red above 180 and green below 60, a difference of at least 122. Staying under
    // 100 here shows that the red is confined to the ends and does not cover the ruler.
    EXPECT_LT(test::pixelAt(picture, static_cast<int>(middle.x), static_cast<int>(middle.y)).red
            - test::pixelAt(picture, static_cast<int>(middle.x), static_cast<int>(middle.y)).green,
        100);
}

TEST_F(ARStandInTest, TheKeysWalkTurnAndTiltTheRunningSessionsCamera)
{
    using Step = kit::ARSession::Step;
    struct Case {
        Step step;
        kit::Vec3 place; // after the step, from the origin looking along −z and a little down
        kit::Vec3 ahead; // the direction looked in, roughly
    };
    const kit::Transform3D start = lookingAt({}, { 0, -0.2f, -1 });
    // Walking covers 0.1 and stays level although the camera looks down. Turning and tilting go by
    // 5 degrees: the start looks about 11.3 degrees down, so tilting up leaves 6.3 (sine about
    // 0.11) and tilting down gives 16.3 (sine about 0.281).
    const Case cases[] = {
        { Step::forward, { 0, 0, -0.1f }, { 0, -0.196f, -0.981f } },
        { Step::back, { 0, 0, 0.1f }, { 0, -0.196f, -0.981f } },
        { Step::turnLeft, {}, { -0.0855f, -0.196f, -0.977f } },
        { Step::turnRight, {}, { 0.0855f, -0.196f, -0.977f } },
        { Step::tiltUp, {}, { 0, -0.111f, -0.994f } },
        { Step::tiltDown, {}, { 0, -0.281f, -0.960f } },
    };
    auto& session = *view->session();
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        // Set back in each round, so the steps do not add up. The session must be running, because
        // the static call below moves whichever session runs.
        session.setCameraTransform(start);
        session.run();
        kit::ARSession::stepRunningSession(c.step);
        const auto& moved = session.currentCamera().transform;
        EXPECT_LT((kit::ar::translationPart(moved) - c.place).length(), 1e-4f);
        // Looser than the check of the place, since the expected directions are written with only
        // about three decimals.
        EXPECT_LT((kit::ar::transformDirection(kit::ar::rotationPart(moved), { 0, 0, -1 }) - c.ahead).length(), 2e-3f);
    }
    session.pause();
    session.setCameraTransform(start);
    kit::ARSession::stepRunningSession(Step::forward); // no session runs: nothing moves
    EXPECT_EQ(session.currentCamera().transform, start);
}

TEST_F(ARStandInTest, APlayedPathMovesTheCameraFrameByFrame)
{
    auto& session = *view->session();
    const kit::Transform3D first = lookingAt({ 0, 0, 0 }, { 0, 0, -1 });
    const kit::Transform3D second = lookingAt({ 1, 0, -2 }, { 1, -1, -2 });
    session.run();
    session.playPath({ { 0, first }, { 1, second } });
    struct Case {
        double after; // seconds since the path began
        kit::Vec3 place;
        kit::Vec3 ahead;
    };
    // The place moves evenly between the two poses: a quarter of the way to (1, 0, -2) is (0.25,
    // 0, -0.5). The direction is not blended but stays the first pose's until the second is
    // reached. After the end, at 2 seconds, the last pose holds.
    const Case cases[] = {
        { 0, { 0, 0, 0 }, { 0, 0, -1 } },
        { 0.25, { 0.25f, 0, -0.5f }, { 0, 0, -1 } },
        { 0.75, { 0.75f, 0, -1.5f }, { 0, 0, -1 } },
        { 2, { 1, 0, -2 }, { 0, -1, 0 } },
    };
    double now = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        // The times count from the start of the path, while the host advances by a difference:
        // from 0.25 to 0.75 it is 0.5. The cases must therefore stay in rising order.
        host->advance(c.after - now);
        now = c.after;
        session.advanceFrame();
        const auto& pose = session.currentCamera().transform;
        EXPECT_LT((kit::ar::translationPart(pose) - c.place).length(), 1e-4f);
        EXPECT_LT((kit::ar::transformDirection(kit::ar::rotationPart(pose), { 0, 0, -1 }) - c.ahead).length(), 1e-4f);
    }
}

} // namespace
