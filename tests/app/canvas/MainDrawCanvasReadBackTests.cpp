/*
 * Checks the pictures a canvas gives back of its own drawing: the thumbnail, the picture of view
 * size and the larger one put together from tiles. The fixture shows a photo of coloured quadrants
 * in a 320 × 480 canvas. A request only sets things going, and frames have to be run before a
 * result reaches its receiver or callbackImage(). Results are compared with the presented frame,
 * the render buffer or one another, so a mirrored, shifted or wrongly cut picture shows up as a
 * difference in colour.
 */
#include "app/canvas/MainDrawCanvas.h"
#include "app/drawing/LineDrawObject.h"
#include "app/drawing/LoupeDrawObject.h"
#include "kit/foundation/UserDefaults.h"
#include "tests/app/canvas/CanvasTestRig.h"
#include "tests/kit/ui/Pixels.h"
#include "tests/support/Artefacts.h"
#include "tests/support/TempHome.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

using test::meanDifference;

// Alpha is left out. The pure quadrant colours differ by 255 in at least one channel, so a
// tolerance of 24 forgives resampling without confusing two quadrants.
bool near(test::Pixel pixel, test::Pixel colour, int tolerance = 24)
{
    return std::abs(pixel.red - colour.red) <= tolerance && std::abs(pixel.green - colour.green) <= tolerance
        && std::abs(pixel.blue - colour.blue) <= tolerance;
}

const test::Pixel kRed { 255, 0, 0, 255 };
const test::Pixel kGreen { 0, 255, 0, 255 };
const test::Pixel kBlue { 0, 0, 255, 255 };

void keep(const kit::Image& image, const char* name)
{
    const auto png = image.pngData();
    // A failure here returns from this helper only; the calling test is marked as failed but runs
    // on.
    ASSERT_TRUE(png);
    test::keepArtefact(*png, name);
}

TEST(CanvasReadBack, TilesAreCentredOnTheQuartersOfTheView)
{
    const kit::Rect rect = kit::Rect::make(-1, -1.5, 2, 3);
    struct Case {
        std::int64_t step;
        float x, y;
    };
    // The steps count down from 4 to 1, one tile each. With a factor of 2 the offsets are a
    // quarter of the rectangle's sides: 2 / 4 = 0.5 across and 3 / 4 = 0.75 up or down, with a
    // different pair of signs for each step.
    const Case cases[] = { { 4, 0.5f, 0.75f }, { 3, -0.5f, -0.75f }, { 2, -0.5f, 0.75f }, { 1, 0.5f, -0.75f } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        const Vector3f offset = CanvasReadBack::tileCameraOffset(c.step, 2, rect);
        EXPECT_FLOAT_EQ(offset.x, c.x);
        EXPECT_FLOAT_EQ(offset.y, c.y);
    }
}

// A 320 × 480 canvas with a 600 × 400 photo of quadrants and one line across its upper half; export
// factor 1.
class CanvasReadBackTest : public testing::Test {
protected:
    void SetUp() override
    {
        kit::UserDefaults::standard()->setInteger("ql_export_quality", 2);
        showPhoto(kit::ImageOrientation::up);
        ASSERT_TRUE(rig.run([&] {
            rig.canvas().addDrawObject(LineDrawObject::makeWithSourcePoint({ -0.8f, 0.3f, 0 }, { 0.8f, 0.3f, 0 }));
        }));
        // One frame is drawn up front, so that each test starts from a canvas that already shows
        // the photo and the line.
        ASSERT_TRUE(rig.frame());
    }

    void showPhoto(kit::ImageOrientation orientation)
    {
        ASSERT_TRUE(rig.run([&] { rig.canvas().setDesktopImage(test::quadrantPhoto(600, 400, orientation)); }));
    }

    // The view-sized read-back of the next frame.
    std::optional<kit::Image> viewSized()
    {
        // The request holds for a single frame: drawing clears the flag again, which is checked
        // before the picture is fetched.
        rig.canvas().setLowResolutionImage(true);
        EXPECT_TRUE(rig.frame());
        EXPECT_FALSE(rig.canvas().lowResolutionImage());
        return rig.canvas().callbackImage();
    }

    // The high-resolution picture, from frames run until the step is back at 0.
    std::optional<kit::Image> highResolution()
    {
        // The receiver writes into this local by reference, so the frames that deliver the picture
        // have to run before this method returns.
        std::optional<kit::Image> delivered;
        rig.canvas().performBlockForSnapshotImageCreation(
            [&](const kit::Image& image) { delivered = image; }, std::nullopt);
        EXPECT_TRUE(rig.cycles(2));
        EXPECT_EQ(rig.canvas().highResolutionImageStep(), 4);
        EXPECT_FALSE(rig.canvas().userInteractionEnabled()) << "no touches while the tiles are drawn";
        // One tile is drawn per call, so four calls suffice. The bound turns a step that never
        // gets back to 0 into a failed check instead of an endless loop.
        for (int frame = 0; frame < 4 && rig.canvas().highResolutionImageStep() != 0; ++frame)
            EXPECT_TRUE(rig.run([&] { rig.canvas().drawView(); }));
        EXPECT_EQ(rig.canvas().highResolutionImageStep(), 0);
        EXPECT_TRUE(rig.canvas().userInteractionEnabled());
        return delivered;
    }

    // Declared before the rig, so the temporary home exists before the canvas is made and is
    // removed only after the canvas is gone.
    test::TempHome home;
    test::CanvasRig rig;
};

TEST_F(CanvasReadBackTest, ThumbnailComesInTheThirdFrameCutToThePhotoAndUpright)
{
    struct Case {
        const char* name;
        kit::ImageOrientation orientation;
        int width, height;
        test::Pixel topLeft, topRight;
    };
    // The longer side becomes 320: 600 × 400 gives 320 × 213, as 320 * 400 / 600 = 213.3. Tagged
    // right, the photo is shown turned a quarter clockwise, so the sides swap, the blue bottom
    // left corner comes to the top left and the red one to the top right.
    const Case cases[] = {
        { "tagged up", kit::ImageOrientation::up, 320, 213, kRed, kGreen },
        { "tagged right", kit::ImageOrientation::right, 213, 320, kBlue, kRed },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showPhoto(c.orientation);
        std::optional<kit::Image> thumbnail;
        ASSERT_TRUE(rig.canvas().performBlockForThumbnailCreation([&](const kit::Image& image) { thumbnail = image; }));
        ASSERT_TRUE(rig.cycles(2));
        // The first request is still waiting for its frame, so a second one is refused and its
        // receiver is not taken.
        EXPECT_FALSE(rig.canvas().performBlockForThumbnailCreation([](const kit::Image&) {}))
            << "one thumbnail at a time";
        for (int frame = 1; frame <= 2; ++frame) {
            ASSERT_TRUE(rig.run([&] { rig.canvas().drawView(); }));
            EXPECT_FALSE(thumbnail) << "skipped frame " << frame;
        }
        // The third draw delivers the thumbnail and ends the request, after which a new one is
        // accepted in the next case.
        ASSERT_TRUE(rig.run([&] { rig.canvas().drawView(); }));
        ASSERT_TRUE(thumbnail);
        EXPECT_FALSE(rig.canvas().thumbnailCreationInProgress());
        EXPECT_NEAR(thumbnail->pixelWidth(), c.width, 1);
        EXPECT_NEAR(thumbnail->pixelHeight(), c.height, 1);
        EXPECT_TRUE(near(test::pixelAt(*thumbnail, 4, 4), c.topLeft));
        EXPECT_TRUE(near(test::pixelAt(*thumbnail, thumbnail->pixelWidth() - 5, 4), c.topRight));
    }
}

TEST_F(CanvasReadBackTest, ViewSizedPictureIsThePhotoOfTheFrameToThePixel)
{
    // Read from the render buffer with only the photo's rows: the same pixels as the presented
    // frame shows between the bands above and below the photo.
    const auto picture = viewSized();
    ASSERT_TRUE(picture);
    // This has to be the very frame the picture was read from; another frame in between would make
    // the exact comparison below meaningless.
    const auto frame = rig.lastFrame();
    ASSERT_EQ(picture->pixelWidth(), frame.width);
    ASSERT_NEAR(picture->pixelHeight(), 214, 1);
    // The photo is centred, so half of the remaining rows lie above it: (480 - 214) / 2 = 133.
    const int top = (frame.height - picture->pixelHeight()) / 2;
    const auto photo = kit::gl::imageFromFrame(frame, 1).cropped(
        kit::Rect::make(0, top, picture->pixelWidth(), picture->pixelHeight()));
    ASSERT_TRUE(photo);
    EXPECT_EQ(meanDifference(*picture, *photo), 0);
    EXPECT_TRUE(near(test::pixelAt(*picture, 4, 4), kRed));
    EXPECT_TRUE(near(test::pixelAt(*picture, 4, picture->pixelHeight() - 5), kBlue));
}

TEST_F(CanvasReadBackTest, AFrameNotPresentedDrawsOnlyThePhotoItReadsBack)
{
    const auto presented = viewSized();
    ASSERT_TRUE(presented);
    // A marker colour in the render buffer, which the next frame draws over only where it draws.
    const auto bufferPixel = [&](int x, int y) {
        std::array<std::uint8_t, 4> rgba {};
        EXPECT_TRUE(rig.run([&] {
            glBindFramebuffer(GL_FRAMEBUFFER, rig.canvas().mainFrameBuffer());
            glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        }));
        return rgba;
    };
    // Magenta occurs neither in the photo nor in the backdrop, so a pixel that still has it was
    // not drawn over.
    ASSERT_TRUE(rig.run([&] {
        glBindFramebuffer(GL_FRAMEBUFFER, rig.canvas().mainFrameBuffer());
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }));
    rig.canvas().setShouldPresent(false);
    const auto hidden = viewSized();
    // Switched back on before the checks, as the last part of the test needs a presented frame.
    rig.canvas().setShouldPresent(true);
    ASSERT_TRUE(hidden);
    EXPECT_EQ(meanDifference(*hidden, *presented), 0);
    const std::array<std::uint8_t, 4> marker { 255, 0, 255, 255 };
    EXPECT_EQ(bufferPixel(160, 2), marker) << "the band below the photo is left alone";
    EXPECT_EQ(bufferPixel(160, 477), marker) << "the band above the photo is left alone";
    EXPECT_NE(bufferPixel(160, 240), marker) << "the photo is drawn";
    const auto next = viewSized();
    ASSERT_TRUE(next);
    EXPECT_NE(bufferPixel(160, 2), marker) << "a presented frame draws the whole view again";
}

TEST_F(CanvasReadBackTest, HighResolutionPictureScaledDownMatchesTheViewSizedOne)
{
    const auto small = viewSized();
    const auto large = highResolution();
    ASSERT_TRUE(small);
    ASSERT_TRUE(large);
    keep(*large, "canvas-high-resolution.png");
    EXPECT_NEAR(large->pixelWidth(), 2 * small->pixelWidth(), 2);
    EXPECT_NEAR(large->pixelHeight(), 2 * small->pixelHeight(), 2);
    // Bringing the large picture down to the small one's size allows a comparison pixel by pixel.
    // Resampling changes edges a little, hence a small mean difference is allowed instead of 0.
    const kit::Image scaled = large->scaled(small->pixelWidth(), small->pixelHeight());
    EXPECT_TRUE(near(test::pixelAt(scaled, 4, 4), kRed));
    EXPECT_TRUE(near(test::pixelAt(scaled, scaled.pixelWidth() - 5, 4), kGreen));
    EXPECT_LT(meanDifference(scaled, *small), 6) << "tiles mirrored or misplaced";
    EXPECT_FALSE(std::filesystem::exists(home.path() / "Documents" / "hhresI2.png"));
}

TEST_F(CanvasReadBackTest, HighResolutionPictureWithoutReceiverStaysInTheCanvas)
{
    // With no receiver to hand the picture to, the canvas keeps it as its callback image. Its
    // width is twice that of the view, 2 * 320 = 640.
    rig.canvas().performBlockForSnapshotImageCreation(nullptr, std::nullopt);
    ASSERT_TRUE(rig.cycles(2));
    for (int frame = 0; frame < 4; ++frame)
        ASSERT_TRUE(rig.run([&] { rig.canvas().drawView(); }));
    EXPECT_EQ(rig.canvas().highResolutionImageStep(), 0);
    ASSERT_TRUE(rig.canvas().callbackImage());
    EXPECT_NEAR(rig.canvas().callbackImage()->pixelWidth(), 640, 2);
    EXPECT_FALSE(std::filesystem::exists(home.path() / "Documents" / "hhresI2.png"));
}

TEST_F(CanvasReadBackTest, LoupesAreDrawnOnTheFrameButNeverReadBack)
{
    const auto withoutLoupe = viewSized();
    const auto framePlain = rig.lastFrame();
    // Both loupes are given the address of this one point, which is therefore declared ahead of
    // them.
    Vector3f centre { 0.5f, 0.5f, 0 };
    std::shared_ptr<LoupeDrawObject> placed;
    std::shared_ptr<LoupeDrawObject> unplaced;
    ASSERT_TRUE(rig.run([&] {
        placed = std::make_shared<LoupeDrawObject>();
        placed->setAssignedLocation(&centre);
        placed->setShouldRefresh(true);
        // Apart from where they lie, this call is the only difference between the two loupes:
        // without it a loupe is rendered but does not appear on the frame.
        placed->setLoupePosition(0);
        placed->setCurrentPosition({ 0, -0.3f, 0 }, false);
        unplaced = std::make_shared<LoupeDrawObject>();
        unplaced->setAssignedLocation(&centre);
        unplaced->setShouldRefresh(true);
        unplaced->setCurrentPosition({ 0, 0.3f, 0 }, false);
        rig.canvas().addLoupe(placed);
        rig.canvas().addLoupe(unplaced);
    }));
    const auto withLoupe = viewSized();
    const auto frameWithLoupe = rig.lastFrame();
    const auto png = kit::gl::imageFromFrame(frameWithLoupe, 1).pngData();
    ASSERT_TRUE(png);
    test::keepArtefact(*png, "canvas-loupe.png");
    ASSERT_TRUE(withoutLoupe && withLoupe);
    EXPECT_EQ(meanDifference(*withoutLoupe, *withLoupe), 0) << "the read-back shows no loupe";
    // The loupe at (0, -0.3) has its centre at column (0 + 1) * 160 = 160 and row (1.5 + 0.3) *
    // 160 = 288; the one at (0, 0.3) at row (1.5 - 0.3) * 160 = 192.
    EXPECT_NE(frameWithLoupe.pixel(160, 288), framePlain.pixel(160, 288)) << "the placed loupe is drawn";
    EXPECT_TRUE(unplaced->dataCollected()) << "the unplaced loupe is rendered";
    EXPECT_EQ(frameWithLoupe.pixel(160, 192), framePlain.pixel(160, 192)) << "but not drawn";
    // The loupes are still in the canvas here, so the tiles must leave them out as well to match
    // the picture taken without them.
    const auto large = highResolution();
    ASSERT_TRUE(large);
    EXPECT_LT(meanDifference(large->scaled(withoutLoupe->pixelWidth(), withoutLoupe->pixelHeight()), *withoutLoupe), 6);

    placed->setShouldBeDeleted(true);
    unplaced->setShouldBeDeleted(true);
    // The test's own references are dropped on the canvas's thread, and the draw that follows
    // removes the marked loupes from the canvas.
    ASSERT_TRUE(rig.run([&] {
        placed.reset();
        unplaced.reset();
        rig.canvas().drawView();
    }));
    EXPECT_EQ(rig.canvas().loupeCount(), 0u);
    ASSERT_TRUE(rig.frame());
    EXPECT_EQ(rig.lastFrame().pixel(160, 288), framePlain.pixel(160, 288));
}

} // namespace
