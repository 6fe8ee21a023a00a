// A new project measured with the camera in AR mode, through the whole application: the add menu's
// "Take Photo", AR mode in the AR stand-in's room, the floor ruler measured, the AR photo used, and
// the editor showing the measurement as an approximate dimension line saved in the new project.
#include "app/drawing/LineDrawObject.h"
#include "kit/devices/ARSession.h"
#include "tests/app/capture/ARMeasureFixture.h"
#include "tests/app/shell/CameraRoad.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class ARCameraRoad : public test::CameraRoad {
protected:
    void SetUp() override
    {
        kit::ARSession::setWorldTrackingSupported(true);
        CameraRoad::SetUp();
    }

    void TearDown() override
    {
        CameraRoad::TearDown();
        kit::ARSession::setWorldTrackingSupported(std::nullopt);
    }

    // Steps until `count` more AR frames were shown, so the frame work of the first has run.
    [[nodiscard]] bool frames(const QLCameraView& camera, int count = 2)
    {
        const auto& scene = *camera.arMeasureView()->sceneView();
        const auto target = scene.framesPresented() + count;
        return beatUntil([&] { return scene.framesPresented() >= target; });
    }
};

// Blue, green, red of an upright picture's pixel.
std::array<int, 3> photoPixel(const kit::Image& photo, double x, double y)
{
    const auto column = static_cast<std::size_t>(std::clamp(x, 0.0, photo.pixelWidth() - 1.0));
    const auto row = static_cast<std::size_t>(std::clamp(y, 0.0, photo.pixelHeight() - 1.0));
    const auto at = (row * static_cast<std::size_t>(photo.pixelWidth()) + column) * 4;
    const auto& pixels = photo.pixels();
    return { pixels[at], pixels[at + 1], pixels[at + 2] };
}

TEST_F(ARCameraRoad, TheMeasuredFloorRulerBecomesTheNewProjectsApproximateOneMetreLine)
{
    ASSERT_TRUE(openCamera());
    const auto camera = root().cameraView();
    ASSERT_TRUE(camera->arButton());
    app.host().tap(*camera->arButton());
    ASSERT_TRUE(camera->arMode());
    auto& session = *camera->arMeasureView()->sceneView()->session();
    const kit::ARRoom room = session.room();
    const kit::Vec3 eye {};

    // Detection: the crosshair on the ruler's first mark enables "Measure".
    session.setCameraTransform(lookingAt(eye, room.rulerStart));
    ASSERT_TRUE(beatUntil([&] { return camera->pointButton().enabled(); }));
    app.host().advance(1.3);
    EXPECT_EQ(camera->measureInfo().alpha(), 1);
    screenshot("ar-road-1-detected.png");

    app.host().tap(camera->pointButton());
    session.setCameraTransform(lookingAt(eye, room.rulerEnd));
    ASSERT_TRUE(frames(*camera));
    app.host().tap(camera->pointButton());
    ASSERT_EQ(camera->arMeasureView()->arrowNodes().size(), 1u);
    EXPECT_FALSE(camera->measuring());
    // Stepping back to see the whole ruler; the take-photo hint comes and is tapped away.
    session.setCameraTransform(lookingAt(eye, (room.rulerStart + room.rulerEnd) * 0.5f));
    ASSERT_TRUE(frames(*camera));
    ASSERT_TRUE(beatUntil([&] { return camera->takeARPhotoHint() != nullptr; }));
    app.host().advance(0.3);
    screenshot("ar-road-2-line-and-hint.png");
    app.host().tap(kit::Point { 20, 300 });
    app.host().advance(0.5);
    screenshot("ar-road-3-ar-mode-with-line.png");

    ASSERT_TRUE(camera->captureButton().enabled());
    app.host().tap(camera->captureButton());
    app.host().advance(1); // the preview slides in after 0.6 s
    ASSERT_EQ(camera->scrollView().contentOffset().x, camera->bounds().width());
    screenshot("ar-road-4-preview.png");

    app.host().tap(camera->usePhotoButton());
    ASSERT_TRUE(editorShown());
    EXPECT_FALSE(root().cameraView());
    screenshot("ar-road-5-editor-with-line.png");
    const auto scene = canvas().drawObjects();
    ASSERT_EQ(scene.size(), 1u);
    const auto* line = dynamic_cast<const LineDrawObject*>(scene[0].get());
    ASSERT_TRUE(line);
    EXPECT_EQ(line->prefixText(), "~");
    EXPECT_DOUBLE_EQ(line->universalValue(), 1.0);

    // Its ends lie on the ruler's red marks in the photo: the photo spans x −1 … 1 and y −r … r.
    const auto photo = canvas().currentDocumentImage();
    ASSERT_TRUE(photo);
    ASSERT_EQ(photo->orientation(), kit::ImageOrientation::up);
    const double width = photo->pixelWidth();
    const double height = photo->pixelHeight();
    const double r = height / width;
    for (const Vector3f end : { line->startPoint(), line->endPoint() }) {
        const double x = (end.x + 1) / 2 * width;
        const double y = (1 - end.y / r) / 2 * height;
        SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
        for (const auto& [dx, dy] : { std::pair { 0, 0 }, { 3, 0 }, { -3, 0 }, { 0, 3 }, { 0, -3 } }) {
            const auto [blue, green, red] = photoPixel(*photo, x + dx, y + dy);
            EXPECT_GT(red, 150);
            EXPECT_LT(green, 80);
            EXPECT_LT(blue, 80);
        }
    }

    app.host().tap(*root().openEditorView()->doneButton());
    ASSERT_TRUE(editorGone());
    screenshot("ar-road-6-new-tile.png");
    auto& catalogue = screen().getXMLTree();
    const auto* folder = catalogue.getFolderByKey(folderKey());
    ASSERT_TRUE(folder);
    const auto entry = getFileFromXMLElement(folder->child(0));
    ASSERT_TRUE(entry);
    const auto made = tile(entry->title);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->key(), 0);
    const std::string path = app.home() / "Library/Application Support/Documents/Local" / entry->filePath;
    EXPECT_EQ(test::lineSegmentsIn(path), 1u);
}

} // namespace
