/*
 * Drives a CanvasCamera against a recording owner and checks its geometry and its animated moves
 * without a draw thread. The camera asks its owner to push a fragment for each transition step,
 * and the tests count those pushes and run the steps themselves, so a whole move plays out
 * synchronously. View size, photo size and camera pair are set first, then the fit, the inverse
 * matrix or the transition is asked for and the result compared. The interface orientation is the
 * one input that lives outside the camera, in a shared container, and is put back after each test.
 */
#include "app/canvas/CanvasCamera.h"
#include "app/foundation/StaticDataContainer.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Records what the camera asks of its canvas; transition steps are run by the test, as the draw
// thread would run the pushed fragments.
class RecordingOwner final : public CanvasCameraOwner {
public:
    // Pushes are only counted and kept out of calls, so a test can compare calls as an exact
    // sequence however many steps a move takes.
    void pushPolarTransitionFragment() override { ++fragmentsPushed; }
    void setCameraInteractionEnabled(bool enabled) override { calls.push_back(enabled ? "enable" : "disable"); }
    void cameraInversionFailed() override { calls.push_back("inversion failed"); }

    int fragmentsPushed = 0;
    std::vector<std::string> calls;
};

class CanvasCameraTest : public testing::Test {
protected:
    // Runs the pushed fragments until the transition lands, recording the left vector after each.
    std::vector<Vector3f> runTransition()
    {
        std::vector<Vector3f> lefts;
        // A step may push the next one, so the count is taken down before the step runs and the
        // loop ends when a step pushes nothing. The cap of 20 ends the loop for a camera that
        // never lands; a normal move takes 7 steps.
        while (owner.fragmentsPushed > 0 && lefts.size() < 20) {
            --owner.fragmentsPushed;
            camera.polarTransitionFragment();
            lefts.push_back(camera.currentCameraPair().left);
        }
        return lefts;
    }

    // The orientation is shared by the whole process, so a value left by one test would turn the
    // targets in later ones.
    void TearDown() override { StaticDataContainer::shared().setCurentInterfaceOrientation(1); }

    // Declared before the camera, which is built from it, so it is constructed first and destroyed
    // last.
    RecordingOwner owner;
    CanvasCamera camera { owner };
};

void expectVectorNear(Vector3f actual, Vector3f expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST_F(CanvasCameraTest, DesktopOrthoRectSpansTwoUnitsAlongTheShorterSide)
{
    // The shorter side maps to 2 units and the longer one in proportion, centred on the origin:
    // 320 x 480 gives a height of 2 * 480 / 320 = 3, hence y from -1.5 to 1.5.
    struct Case {
        kit::Size view;
        kit::Rect rect;
    };
    const Case cases[] = {
        { { 320, 480 }, kit::Rect::make(-1, -1.5, 2, 3) },
        { { 480, 320 }, kit::Rect::make(-1.5, -1, 3, 2) },
        { { 400, 400 }, kit::Rect::make(-1, -1, 2, 2) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.view.width) + " x " + std::to_string(c.view.height));
        const kit::Rect rect = CanvasCamera::desktopOrthoRectForSize(c.view);
        EXPECT_NEAR(rect.origin.x, c.rect.origin.x, 1e-6);
        EXPECT_NEAR(rect.origin.y, c.rect.origin.y, 1e-6);
        EXPECT_NEAR(rect.size.width, c.rect.size.width, 1e-6);
        EXPECT_NEAR(rect.size.height, c.rect.size.height, 1e-6);
    }
}

TEST_F(CanvasCameraTest, PhotoFitTouchesTwoSidesOfTheView)
{
    // Scales are relative to a 2 x 2 square. In the 2 x 3 rect of a 320 x 480 view, a 1000 x 3000
    // photo is limited by height: it is 3 units high and 1 wide, so the scales are 1.5 and 0.5. A
    // 3000 x 4000 photo is limited by width instead: 2 wide and 2.6667 high, so 1 and 1.33333.
    struct Case {
        const char* name;
        kit::Size view;
        kit::Size photo;
        float scaleX, scaleY;
    };
    const Case cases[] = {
        { "wide photo in a portrait phone view", { 320, 480 }, { 3000, 4000 }, 1, 1.33333f },
        { "tall photo in a portrait phone view", { 320, 480 }, { 1000, 3000 }, 0.5f, 1.5f },
        { "landscape phone view", { 480, 320 }, { 3000, 4000 }, 0.75f, 1 },
        { "tablet view", { 768, 967 }, { 4000, 3000 }, 1, 0.75f },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera.setViewSize(c.view);
        camera.setLastImageSize(c.photo);
        camera.setFrameToImageSize();
        const Vector3f scale = camera.bgScale();
        EXPECT_NEAR(scale.x, c.scaleX, 1e-4);
        EXPECT_NEAR(scale.y, c.scaleY, 1e-4);
        EXPECT_EQ(scale.z, 1);
        // The normalization size is the reciprocal of the scale on each axis, so a scale of 0.5
        // gives 2.
        const kit::Size normalization = camera.normalizationSize();
        EXPECT_NEAR(normalization.width, 1 / c.scaleX, 1e-4);
        EXPECT_NEAR(normalization.height, 1 / c.scaleY, 1e-4);
    }
}

TEST_F(CanvasCameraTest, PhotoFitWithoutPhotoOrViewWidthKeepsTheLastGoodScale)
{
    struct Case {
        const char* name;
        kit::Size view;
        kit::Size photo;
    };
    const Case cases[] = {
        { "no photo yet", { 320, 480 }, { 0, 0 } },
        { "view of width 0", { 0, 480 }, { 3000, 4000 } },
        { "empty view", { 0, 0 }, { 3000, 4000 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new camera each round has no earlier fit to fall back on, unlike the fixture's camera,
        // which keeps the one made in the round before.
        CanvasCamera fresh(owner);
        test::LogCapture log;
        fresh.setViewSize(c.view);
        fresh.setLastImageSize(c.photo);
        fresh.setFrameToImageSize();
        EXPECT_EQ(fresh.normalizationSize(), (kit::Size { 1, 1 })) << "the fit of a square photo";
        EXPECT_TRUE(log.contains("photo fit refused"));

        // A good fit comes first, with width scale 0.5 and so normalization width 2. That differs
        // from the starting value of 1, which tells a kept fit apart from a reset one.
        camera.setViewSize({ 320, 480 });
        camera.setLastImageSize({ 1000, 3000 });
        camera.setFrameToImageSize();
        camera.setViewSize(c.view);
        camera.setLastImageSize(c.photo);
        camera.setFrameToImageSize();
        EXPECT_NEAR(camera.normalizationSize().width, 2, 1e-5) << "the previous fit stays";
    }
}

TEST_F(CanvasCameraTest, ViewPointsConvertToCanvasPointsAtTheHomeCamera)
{
    camera.setViewSize({ 320, 480 });
    ASSERT_TRUE(camera.updateInvertedMatrix());
    // The middle of the view is the canvas origin. View y runs down and canvas y runs up, so the
    // top left corner becomes (-1, 1.5).
    expectVectorNear(camera.convertPointToGLCoordinates({ 160, 240 }), { 0, 0, 0 });
    expectVectorNear(camera.convertPointToGLCoordinates({ 0, 0 }), { -1, 1.5f, 0 });
    expectVectorNear(camera.convertPointToGLCoordinates({ 320, 480 }), { 1, -1.5f, 0 });
}

TEST_F(CanvasCameraTest, CanvasPointThroughTheForwardCameraConvertsBackToItself)
{
    const kit::Size view { 320, 480 };
    camera.setViewSize(view);
    // Zoom 2, turned by 30 degrees, moved off the centre.
    const float turn = 0.5235988f;
    // The left vector carries both zoom and turn: its length is 1 / zoom, here 0.5 for zoom 2, and
    // its direction is the angle.
    camera.setCurrentCameraPair({ { 0.3f, -0.4f, 0 }, { 0.5f * std::cos(turn), 0.5f * std::sin(turn), 0 } });
    ASSERT_TRUE(camera.updateInvertedMatrix());
    GLKMatrixSystem model;
    camera.multiplyCamera(model);
    const kit::Rect rect = camera.desktopOrthoRect();
    const Vector3f points[] = { { 0, 0, 0 }, { 0.25f, 0.5f, 0 }, { -0.6f, -0.2f, 0 } };
    for (const auto& point : points) {
        SCOPED_TRACE(std::to_string(point.x) + ", " + std::to_string(point.y));
        // The forward path is worked out here by hand, so the camera's inverse is checked against
        // its own forward matrix and not against itself.
        const auto gl = model.top().transform(point.x, point.y, point.z);
        // View GL units to view points: x from the left edge, y down from the top edge.
        const kit::Point onView { (gl[0] - rect.origin.x) / rect.size.width * view.width,
            (rect.origin.y + rect.size.height - gl[1]) / rect.size.height * view.height };
        expectVectorNear(camera.convertPointToGLCoordinates(onView), point);
    }
}

TEST_F(CanvasCameraTest, CameraThatCannotBeInvertedKeepsThePreviousInverseAndReturns)
{
    camera.setViewSize({ 320, 480 });
    camera.setCurrentCameraPair({ { 0.2f, 0.1f, 0 }, { 0.5f, 0, 0 } });
    ASSERT_TRUE(camera.updateInvertedMatrix());
    // The original pair is where the camera returns after a failed inversion, so it is stored
    // while the camera is still known to be invertible.
    camera.updateOriginalPair();
    const Matrix4 good = camera.currentInvertedMatrix();

    // A zero left vector has no direction or finite zoom, and the other two put non-finite numbers
    // into the matrix.
    const Vector3f badLefts[] = { { 0, 0, 0 }, { NAN, 0, 0 }, { INFINITY, 1, 0 } };
    for (const auto& left : badLefts) {
        SCOPED_TRACE(std::to_string(left.x));
        // Assigning in place clears the count and the calls while the camera goes on using the
        // same owner object.
        owner = {};
        test::LogCapture log;
        camera.setCurrentCameraPair({ { 0, 0, 0 }, left });
        EXPECT_FALSE(camera.updateInvertedMatrix());
        EXPECT_EQ(camera.currentInvertedMatrix(), good);
        EXPECT_TRUE(log.contains("inversion not successfull!"));
        EXPECT_EQ(owner.calls, (std::vector<std::string> { "disable", "inversion failed" }));
        // No enable is expected before this point, since interaction comes back only as the
        // transition lands. Starting from a NaN left vector, the landing must set the target
        // outright, because interpolated values would stay NaN. Each round so ends at the original
        // pair, and the good matrix holds for the next.
        runTransition();
        EXPECT_EQ(camera.currentCameraPair(), camera.originalCameraPair()) << "the return lands";
        EXPECT_TRUE(camera.updateInvertedMatrix());
    }
}

TEST_F(CanvasCameraTest, ZoomTransitionStepsLinearlyAndLandsOnTheSeventhStep)
{
    camera.polarTransitionToPosition({ 0, 0, 0 }, { 0.5f, 0, 0 });
    EXPECT_EQ(owner.calls, std::vector<std::string> { "disable" });
    EXPECT_TRUE(camera.transitionRunning());
    const auto lefts = runTransition();
    // Each step adds 0.16 of the way from length 1 to 0.5, so the first gives 1 - 0.5 * 0.16 =
    // 0.92. Six steps reach 0.96 of the way, or 0.52, and the seventh would overshoot, so it lands
    // on the target itself.
    const float expected[] = { 0.92f, 0.84f, 0.76f, 0.68f, 0.60f, 0.52f };
    ASSERT_EQ(lefts.size(), 7u);
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(length(lefts[i]), expected[i], 1e-5);
        EXPECT_NEAR(lefts[i].y, 0, 1e-6) << "no turn";
    }
    EXPECT_EQ(lefts[6], (Vector3f { 0.5f, 0, 0 })) << "exactly the target";
    EXPECT_EQ(owner.calls, (std::vector<std::string> { "disable", "enable" }));
    EXPECT_FALSE(camera.transitionRunning());
    EXPECT_EQ(camera.currentZoomScale(), 2);
}

TEST_F(CanvasCameraTest, TurnTakesTheShorterWay)
{
    // The last target lies 225 degrees counter-clockwise but only 135 clockwise from the start, so
    // y must go negative first.
    struct Case {
        const char* name;
        Vector3f target;
        float firstStepSign; // the sign of y after the first step
    };
    const Case cases[] = {
        { "a quarter turn counter-clockwise", { 0, 1, 0 }, 1 },
        { "a quarter turn clockwise", { 0, -1, 0 }, -1 },
        { "three quarters of the way round counter-clockwise", { -0.7071f, -0.7071f, 0 }, -1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to the home camera, since the previous case left it at its own target and the signs
        // assume a start along positive x.
        camera.setCurrentCameraPair({});
        camera.polarTransitionToPosition({ 0, 0, 0 }, c.target);
        const auto lefts = runTransition();
        ASSERT_FALSE(lefts.empty());
        EXPECT_GT(lefts.front().y * c.firstStepSign, 0);
        for (const auto& left : lefts)
            EXPECT_NEAR(length(left), 1, 1e-5) << "the zoom stays";
        expectVectorNear(lefts.back(), c.target);
    }
}

TEST_F(CanvasCameraTest, OrientationVariantTurnsTheTargetForTheInterfaceOrientation)
{
    // Orientations 2, 3 and 4 turn the left vector by 180, 90 and -90 degrees, and a value outside
    // these, such as 7, leaves it as 1 does. The eye is not turned in any case.
    struct Case {
        int orientation;
        Vector3f left;
    };
    const Case cases[] = {
        { 1, { 0.5f, 0, 0 } },
        { 2, { -0.5f, 0, 0 } },
        { 3, { 0, 0.5f, 0 } },
        { 4, { 0, -0.5f, 0 } },
        { 7, { 0.5f, 0, 0 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        StaticDataContainer::shared().setCurentInterfaceOrientation(c.orientation);
        camera.polarTransitionWithOrientationToPosition({ 0.1f, 0.2f, 0 }, { 0.5f, 0, 0 });
        runTransition();
        expectVectorNear(camera.currentCameraPair().left, c.left);
        expectVectorNear(camera.currentCameraPair().eye, { 0.1f, 0.2f, 0 });
    }
}

TEST_F(CanvasCameraTest, NewStartMidMoveContinuesFromTheCurrentCamera)
{
    camera.polarTransitionToPosition({ 1, 0, 0 }, { 1, 0, 0 });
    for (int i = 0; i < 3; ++i) {
        --owner.fragmentsPushed;
        camera.polarTransitionFragment();
    }
    const Vector3f reached = camera.currentCameraPair().eye;
    // Three steps of 0.16 cover 0.48 of a move one unit long.
    EXPECT_NEAR(reached.x, 0.48f, 1e-5);

    const Vector3f target { 0, 1, 0 };
    camera.polarTransitionToPosition(target, { 1, 0, 0 });
    EXPECT_EQ(camera.polarTransitionPercentage(), 0);
    --owner.fragmentsPushed;
    camera.polarTransitionFragment();
    // The first step is measured from where the old move was broken off: from (0.48, 0) towards
    // (0, 1) it reaches (0.4032, 0.16). A start from the old origin would give x 0.
    expectVectorNear(camera.currentCameraPair().eye, reached + (target - reached) * 0.16f);
    runTransition();
    EXPECT_EQ(camera.currentCameraPair().eye, target);
}

TEST_F(CanvasCameraTest, ScalePowerDoublesOnlyAboveZoomThree)
{
    struct Case {
        float zoom;
        float power;
    };
    // The limit is exclusive: 3 itself still gives 1, and 3.001 already gives 2.
    const Case cases[] = { { 1, 1 }, { 3, 1 }, { 3.001f, 2 }, { 8, 2 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zoom);
        camera.setCurrentCameraPair({ {}, { 1 / c.zoom, 0, 0 } });
        // The zoom is worked out from the new left vector before the power is asked for; its
        // return value is not needed here.
        camera.currentZoomScale();
        EXPECT_EQ(camera.findScalePower(), c.power);
    }
}

TEST_F(CanvasCameraTest, GLLengthsInViewPointsFollowTheSideThatSpansTwoUnits)
{
    struct Case {
        kit::Size view;
        double points;
    };
    // One unit is half the shorter side, whichever way the view is turned: 320 / 2 = 160 and 768 /
    // 2 = 384.
    const Case cases[] = { { { 320, 480 }, 160 }, { { 480, 320 }, 160 }, { { 768, 967 }, 384 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.view.width);
        camera.setViewSize(c.view);
        EXPECT_NEAR(camera.GLLenghtToView(1), c.points, 1e-9);
    }
}

} // namespace
