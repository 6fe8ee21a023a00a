/*
 * Checks picture objects from resizing and texture mapping through saving and loading to the
 * pixels they draw. A picture is written to a segment through ImageDrawRecord, with its image
 * nested as a segment of its own, and loading must bring back the same bytes even if that image
 * cannot be decoded. The drawing tests render over blue on a 64 × 64 canvas whose units run from
 * -1 to 1, so a frame from -0.5 to 0.5 covers pixels 16 to 48. Border and zoom settings are fixed
 * where exact pixels are compared.
 */
#include "app/drawing/DrawingOrder.h"
#include "app/drawing/ImageDrawObject.h"
#include "app/model/ImageDrawRecord.h"
#include "app/model/RawDataSystem.h"
#include "kit/ui/Device.h"
#include "tests/app/drawing/FrameTestSupport.h"
#include "tests/app/drawing/TestDrawObject.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"
#include "tests/support/drawing/ModelTestCanvas.h"
#include "tests/support/model/SegmentTestSupport.h"

#include "app/foundation/FMSDCont.h"

#include <gtest/gtest.h>

namespace {

using test::kBlue;
using test::kRed;

// The temporary home is a member, so it exists before SetUp() resets the process values and is
// still there while a test body runs.
class Pictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kit::Device::select("iphone-8"));
        FMSDCont::resetProcessValuesForTesting();
    }

    test::TempHome home;
};

// A picture of a `width` × `height` red image on the rectangle from (-0.5, 0.5), 1 × 1.
std::shared_ptr<ImageDrawObject> pictureOf(int width, int height)
{
    // The two points are the left-up and right-down corners, with y growing upwards.
    auto picture = ImageDrawObject::create({ -0.5f, 0.5f, 0 }, { 0.5f, -0.5f, 0 });
    picture->insertImage(test::solidImage(width, height, kRed));
    return picture;
}

// The nested image's pixels as the file stores them.
std::optional<kit::Image> storedImage(const RawDataSegment& segment)
{
    // The size of 1 × 1 has to match the one the segment was written with.
    const auto record = ImageDrawRecord::read(segment, { 1, 1 });
    if (!record)
        return std::nullopt;
    // There may be no result at all, or a result without an image; both come back as nullopt.
    auto image = RawDataSystem::imageFromRawDataInMemory(record->imageSegment.data());
    return image ? *image : std::nullopt;
}

} // namespace

TEST_F(Pictures, ContentTypeZeroCutsTheFrameToTheImage)
{
    struct Case {
        int imageWidth, imageHeight;
        float frameWidth, frameHeight, expectedWidth, expectedHeight;
    };
    // The frame shrinks along one side to the image's ratio. For 400 × 300 in 1.2 × 0.6 the height
    // stays and the width becomes 0.6 * 4 / 3 = 0.8; for 300 × 400 in 0.4 × 0.8 the width stays
    // and the height becomes 0.4 * 4 / 3 = 0.5333.
    const Case cases[] = {
        { 400, 300, 1.2f, 0.6f, 0.8f, 0.6f },
        { 300, 400, 0.4f, 0.8f, 0.4f, 0.533333f },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.imageWidth << " x " << c.imageHeight);
        auto picture = ImageDrawObject::create({ 0, 0, 0 }, { c.frameWidth, -c.frameHeight, 0 });
        picture->insertImage(test::solidImage(c.imageWidth, c.imageHeight, kRed));
        // The left-up corner is the fixed point of the resize.
        const Vector3f lu = picture->corners().lu;
        picture->controlPointTargetResize();
        EXPECT_EQ(picture->corners().lu, lu);
        EXPECT_NEAR(picture->getGLFrameSize().width, c.expectedWidth, 1e-5);
        EXPECT_NEAR(picture->getGLFrameSize().height, c.expectedHeight, 1e-5);
    }
}

TEST_F(Pictures, ContentTypeOneWithoutSnappingKeepsTheFrame)
{
    auto canvas = test::ModelTestCanvas::make(); // snapping off
    // Deliberately not square, unlike the 4 × 4 image: content type 0 would cut this frame, type 1
    // leaves it alone.
    auto picture = ImageDrawObject::create({ 0, 0, 0 }, { 1, -0.9f, 0 });
    picture->insertImage(test::solidImage(4, 4, kRed));
    picture->setContentType(1);
    picture->controlPointTargetResize();
    EXPECT_NEAR(picture->getGLFrameSize().width, 1, 1e-6);
    EXPECT_NEAR(picture->getGLFrameSize().height, 0.9, 1e-6);
    picture.reset();
    ASSERT_TRUE(canvas->tearDown());
}

TEST(PictureTextureCoordinates, StretchOrFillCentred)
{
    struct Case {
        const char* name;
        std::int32_t contentType;
        double imageRatio;
        Vector3f corner; // of a 2 × 1 frame
        Vector3f expected;
    };
    // Filling shows the middle of the image. A square image on a 2 × 1 frame shows half its
    // height, from 0.25 to 0.75; one of ratio 4 shows 2 / 4 of its width, so its right edge is at
    // 0.75. Texture y grows downwards, which puts the frame's lower edge at the larger value. A
    // ratio that is not a number falls back to stretching.
    const Case cases[] = {
        { "fill, square image, left-down", 1, 1, { -1, -0.5f, 0 }, { 0, 0.75f, 0 } },
        { "fill, square image, right-up", 1, 1, { 1, 0.5f, 0 }, { 1, 0.25f, 0 } },
        { "fill, tall image", 1, 4, { 1, 0.5f, 0 }, { 0.75f, 0, 0 } },
        { "stretch", 0, 1, { -1, 0.5f, 0 }, { 0, 0, 0 } },
        { "fill without image size", 1, std::nan(""), { 1, -0.5f, 0 }, { 1, 1, 0 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Vector3f actual = ImageDrawObject::textureCoordinate(c.corner, { 2, 1 }, c.contentType, c.imageRatio);
        EXPECT_FLOAT_EQ(actual.x, c.expected.x);
        EXPECT_FLOAT_EQ(actual.y, c.expected.y);
    }
}

TEST_F(Pictures, DrawingOrderKeepsBackPicturesBeneathOtherKinds)
{
    const auto a = pictureOf(2, 2);
    const auto b = pictureOf(2, 2);
    const std::shared_ptr<DrawObject> line = std::make_shared<test::TestDrawObject>();
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<DrawObject>> order;
        std::shared_ptr<DrawObject> brought;
        bool front;
        std::vector<std::shared_ptr<DrawObject>> expected;
    };
    // The end of the list is drawn on top. A back picture goes above the other pictures but stays
    // below the line; a front picture or another kind goes to the very end.
    const Case cases[] = {
        { "back picture", { a, line, b }, b, false, { a, b, line } },
        { "front picture", { a, line, b }, b, true, { a, line, b } },
        { "back picture from the bottom", { b, a, line }, b, false, { a, b, line } },
        { "only pictures", { b, a }, b, false, { a, b } },
        { "another kind", { line, a, b }, line, false, { a, b, line } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for each case, because the cases share the same object b.
        b->setCanBeInFront(c.front);
        auto order = c.order;
        DrawingOrder::bringToFront(order, c.brought);
        EXPECT_EQ(order, c.expected);
    }
}

TEST_F(Pictures, TypeZeroRoundTripRestoresEverything)
{
    auto picture = pictureOf(3, 2);
    picture->setFrameType(2);
    picture->setShapeColor(4);
    picture->setTransparency(0.25f);
    picture->setContentType(1);
    picture->setCanBeInFront(true);
    picture->setMaxScale(0.5f);
    picture->setGravityOrientation(3);
    picture->controlPointTargetRotate();
    const auto segment = picture->createRawDataSegment();
    ASSERT_TRUE(segment);
    EXPECT_EQ(segment->type(), segment_type::picture);

    // Starts from another frame and no image, so whatever matches below must come from the
    // segment.
    auto loaded = ImageDrawObject::create({ 0, 0, 0 }, { 0.1f, 0.1f, 0 });
    ASSERT_TRUE(loaded->loadFromRawDataSegment(*segment));
    const FrameCorners before = picture->corners();
    const FrameCorners after = loaded->corners();
    EXPECT_EQ(after.lu, before.lu);
    EXPECT_EQ(after.ld, before.ld);
    EXPECT_EQ(after.ru, before.ru);
    EXPECT_EQ(after.rd, before.rd);
    EXPECT_EQ(loaded->creationFrame(), picture->creationFrame());
    EXPECT_EQ(loaded->frameType(), 2);
    EXPECT_EQ(loaded->shapeColor(), 4);
    EXPECT_EQ(loaded->transparency(), 0.25f);
    EXPECT_EQ(loaded->contentType(), 1);
    EXPECT_TRUE(loaded->canBeInFront());
    EXPECT_EQ(loaded->maxScale(), 0.5f);
    EXPECT_EQ(loaded->gravityOrientation(), 3);
    EXPECT_EQ(loaded->imageSize(), (kit::Size { 3, 2 }));
    const auto again = loaded->createRawDataSegment();
    ASSERT_TRUE(again);
    // Saving what was loaded must give identical bytes, which also covers fields without a getter
    // checked above.
    EXPECT_EQ(*again, *segment);
    const auto image = storedImage(*again);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 3);
    const auto pixels = image->pixels();
    EXPECT_EQ(std::vector(pixels.begin(), pixels.begin() + 4), test::bytes({ 0, 0, 255, 255 })); // red, BGRA
}

TEST_F(Pictures, WithoutImageNoSegment)
{
    auto picture = ImageDrawObject::create({ 0, 0, 0 }, { 1, 1, 0 });
    EXPECT_FALSE(picture->hasImage());
    // Nothing was inserted or loaded, so there is nothing to write. A picture loaded with an
    // unreadable image differs: it has no image either, but still gives a segment.
    EXPECT_FALSE(picture->createRawDataSegment());
}

TEST_F(Pictures, UnreadableImageIsKeptByteForByte)
{
    // A PNG header promising 100000 × 100000 pixels, over the decoder's limits.
    const auto hugePng = test::bytes({ 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0,
        1, 0x86, 0xa0, 0, 1, 0x86, 0xa0, 8, 6, 0, 0, 0, 0x14, 0x1b, 0x6d, 0x28 });
    // The payload starts with a four-byte little-endian length and one more byte that the length
    // includes: 33 bytes of PNG give 34. The damaged case follows the same layout, 4 + 1 = 5.
    std::vector<std::uint8_t> hugeImage = test::bytes({ static_cast<int>(hugePng.size() + 1), 0, 0, 0, 0 });
    hugeImage.insert(hugeImage.end(), hugePng.begin(), hugePng.end());
    struct Case {
        const char* name;
        RawDataSegment nested;
    };
    const Case cases[] = {
        { "damaged PNG", RawDataSegment(segment_type::image, test::bytes({ 5, 0, 0, 0, 0, 0x89, 'P', 'N', 'G' })) },
        { "over the limits", RawDataSegment(segment_type::image, hugeImage) },
        { "not an image segment", RawDataSegment(segment_type::text, test::bytes({ 0, 0, 0, 0 })) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built by hand, since inserting an image could not produce these nested segments.
        ImageDrawRecord record;
        record.imageSegment = c.nested;
        record.geometry.corners = FrameCorners::fromRect(kit::Rect::make(0.1, 0.3, 0.25, 0.2), 1);
        record.geometry.frame = kit::Rect::make(0.1, 0.3, 0.25, 0.2);
        record.transparency = 0.3f;
        record.frameType = 1;
        const RawDataSegment stored = record.write({ 1, 1 });

        test::LogCapture log;
        auto picture = ImageDrawObject::create({ 0, 0, 0 }, { 1, 1, 0 });
        // An image that cannot be decoded is logged but does not fail the load; only hasImage()
        // tells of it.
        ASSERT_TRUE(picture->loadFromRawDataSegment(stored));
        EXPECT_TRUE(log.contains("error readin image data!"));
        EXPECT_FALSE(picture->hasImage());
        // The geometry is read all the same, so the picture shows where it was.
        EXPECT_EQ(picture->corners().lu, record.geometry.corners.lu);
        EXPECT_EQ(picture->transparency(), 0.3f);

        const auto saved = picture->createRawDataSegment();
        ASSERT_TRUE(saved);
        // The nested segment has to be kept as loaded. Encoding it again is impossible without
        // pixels, and dropping it would lose the user's image on the next save.
        EXPECT_EQ(*saved, stored);
        // And again through a second load and save, as an undo entry or the next session would.
        auto reloaded = ImageDrawObject::create({ 0, 0, 0 }, { 1, 1, 0 });
        ASSERT_TRUE(reloaded->loadFromRawDataSegment(*saved));
        EXPECT_EQ(reloaded->createRawDataSegment(), stored);
    }
}

TEST_F(Pictures, LoadedImageIsWrittenBackAsStoredAndDrawn)
{
    // Images that an insertion would store otherwise: a JPEG, and a PNG with an orientation code
    // that its pixels do not carry.
    struct Case {
        const char* name;
        RawDataSegment nested;
    };
    const Case cases[] = {
        { "JPEG", RawDataSystem::createRawDataSegmentWithImage(test::solidImage(6, 4, kRed)) },
        { "PNG turned right",
            RawDataSystem::createRawDataSegmentWithPNGImage(
                test::solidImage(6, 4, kRed).withScaleAndOrientation(1, kit::ImageOrientation::right)) },
    };
    auto canvas = test::ModelTestCanvas::make(64, 64);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto made = pictureOf(2, 2);
        made->setShapeColor(9); // no border
        // Takes a complete record from a real picture and swaps only the nested image, so that
        // geometry and style stay valid.
        auto record = ImageDrawRecord::read(made->createRawDataSegment().value(), { 1, 1 });
        ASSERT_TRUE(record);
        record->imageSegment = c.nested;
        const RawDataSegment stored = record->write({ 1, 1 });

        auto picture = ImageDrawObject::create({ 0, 0, 0 }, { 0.1f, 0.1f, 0 });
        ASSERT_TRUE(picture->loadFromRawDataSegment(stored));
        EXPECT_TRUE(picture->hasImage());
        // This is the size in pixels: the orientation code of the turned PNG does not swap the
        // sides.
        EXPECT_EQ(picture->imageSize(), (kit::Size { 6, 4 }));
        // Holds only if the loaded bytes are written back. A new encoding could change the JPEG's
        // data or lose the PNG's orientation code.
        EXPECT_EQ(picture->createRawDataSegment(), stored);
        const auto frame = test::renderObject(*canvas, *picture);
        // The tolerance of 8 leaves room for the JPEG's lossy colours; pixel (4, 4) lies outside
        // the frame and must be exactly blue.
        EXPECT_TRUE(test::nearColour(frame.pixel(32, 32), kRed, 8));
        EXPECT_EQ(frame.pixel(4, 4), kBlue);
    }
    ASSERT_TRUE(canvas->tearDown());
}

TEST_F(Pictures, DamagedSegmentLeavesThePictureAsItWas)
{
    auto picture = pictureOf(2, 2);
    const auto segment = picture->createRawDataSegment();
    ASSERT_TRUE(segment);
    const auto whole = segment->data();
    auto other = ImageDrawObject::create({ 0.2f, 0.2f, 0 }, { 0.3f, 0.1f, 0 });
    const Vector3f lu = other->corners().lu;
    // Ten bytes short at the end, so the start of the segment still reads well. The load must
    // notice the damage before it changes the corners or the image.
    const RawDataSegment cut(segment_type::picture, std::vector(whole.begin(), whole.end() - 10));
    EXPECT_FALSE(other->loadFromRawDataSegment(cut));
    EXPECT_EQ(other->corners().lu, lu);
    EXPECT_FALSE(other->hasImage());
}

TEST_F(Pictures, TransparentPictureOverTheBackground)
{
    auto canvas = test::ModelTestCanvas::make(64, 64);
    auto picture = pictureOf(4, 4);
    // Transparency is the share let through: red gets 0.75 * 255 = 191 and the blue beneath keeps
    // 0.25 * 255 = 64.
    picture->setTransparency(0.25f);
    picture->setShapeColor(9); // no border
    canvas->addDrawObject(picture);
    const auto frame = test::renderObject(*canvas, *picture);
    ASSERT_EQ(frame.width, 64);
    // Image at 0.75 over blue inside the frame (pixels 16 to 48), blue outside.
    EXPECT_TRUE(test::nearColour(frame.pixel(32, 32), { 191, 0, 64, 255 }));
    EXPECT_TRUE(test::nearColour(frame.pixel(20, 44), { 191, 0, 64, 255 }));
    EXPECT_EQ(frame.pixel(8, 32), kBlue);
    EXPECT_EQ(frame.pixel(32, 56), kBlue);
    picture.reset();
    ASSERT_TRUE(canvas->tearDown());
}

TEST_F(Pictures, EachFrameShapeDrawsImageAndBorder)
{
    // Declared before the registration and cleared from it at the end, because DrawObject keeps
    // only the pointer.
    std::atomic<float> editingZoom { 0.1f };
    DrawObject::setEditingZoomRef(&editingZoom);
    auto canvas = test::ModelTestCanvas::make(64, 64);
    const test::Pixel green { 0, 255, 0, 255 };
    struct Case {
        std::int32_t shape;
        test::Pixel nearCorner; // just inside the frame's left-down corner
    };
    // With the border reaching from about pixel 12.8 to 19.2, the square corner of shape 0 covers
    // pixel (17, 17). Shapes 1 and 2 leave their corners open, so the background shows there.
    const Case cases[] = { { 0, green }, { 1, kBlue }, { 2, kBlue } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        auto picture = pictureOf(4, 4);
        picture->setFrameType(c.shape);
        picture->setShapeColor(4); // green
        picture->setMaxScale(10); // a border of 0.2, 6.4 pixels wide, centred on the frame's edge
        const auto frame = test::renderObject(*canvas, *picture);
        EXPECT_EQ(frame.pixel(32, 32), kRed);
        EXPECT_EQ(frame.pixel(16, 32), green);
        EXPECT_EQ(frame.pixel(48, 32), green);
        // The lower edge lies at pixel 16, so 15 is on the outer half of the border and shows that
        // it is drawn to both sides of the edge.
        EXPECT_EQ(frame.pixel(32, 15), green);
        EXPECT_EQ(frame.pixel(17, 17), c.nearCorner);
        EXPECT_EQ(frame.pixel(4, 4), kBlue);
    }
    ASSERT_TRUE(canvas->tearDown());
    DrawObject::setEditingZoomRef(nullptr);
}

TEST_F(Pictures, WithoutImageShowsTheMissingImagePicture)
{
    auto canvas = test::ModelTestCanvas::make(64, 64);
    auto picture = ImageDrawObject::create({ -0.5f, 0.5f, 0 }, { 0.5f, -0.5f, 0 });
    picture->setShapeColor(9);
    const auto frame = test::renderObject(*canvas, *picture);
    // "err.png" is a thin red drawing on a clear ground: a reddish drawing covers some of the blue
    // inside the frame, none around it.
    int drawn = 0;
    for (int y = 16; y < 48; ++y)
        for (int x = 16; x < 48; ++x) {
            const auto pixel = frame.pixel(x, y);
            // Counts a pixel when something covers the blue and red outweighs green, so that
            // faint, blended edges of the thin lines count too.
            drawn += pixel[2] < 230 && pixel[0] > pixel[1];
        }
    // A low bar out of 32 * 32 = 1024 pixels, as thin lines cover little of the frame.
    EXPECT_GT(drawn, 20);
    EXPECT_EQ(frame.pixel(8, 32), kBlue);
    picture.reset();
    ASSERT_TRUE(canvas->tearDown());
}
