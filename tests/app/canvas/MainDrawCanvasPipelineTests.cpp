#include "app/canvas/MainDrawCanvas.h"
#include "app/drawing/ArcDrawObject.h"
#include "app/drawing/ControllPoint.h"
#include "app/drawing/ImageDrawObject.h"
#include "app/drawing/LabelWithFrameDrawObject.h"
#include "app/drawing/LineDrawObject.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/BitmapContext.h"
#include "kit/graphics/Context.h"
#include "kit/ui/Touch.h"
#include "tests/app/canvas/CanvasTestRig.h"
#include "tests/support/Artefacts.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

namespace {

using Rgba = std::array<std::uint8_t, 4>;

// Whether the pixel is the colour within a tolerance per channel.
bool near(Rgba pixel, Rgba colour, int tolerance = 24)
{
    for (std::size_t i = 0; i < 3; ++i)
        if (std::abs(int(pixel[i]) - int(colour[i])) > tolerance)
            return false;
    return true;
}

// The summed channel difference of two frames over a square around (x, y).
int differenceAround(const kit::gl::FrameImage& a, const kit::gl::FrameImage& b, int x, int y, int radius)
{
    int sum = 0;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            for (std::size_t i = 0; i < 3; ++i)
                sum += std::abs(int(a.pixel(x + dx, y + dy)[i]) - int(b.pixel(x + dx, y + dy)[i]));
    return sum;
}

kit::Image solidPicture(kit::Color colour)
{
    kit::BitmapContext bitmap({ 32, 32 }, true, 1);
    bitmap.context().setFillColor(colour);
    bitmap.context().fillRect(kit::Rect::make(0, 0, 32, 32));
    return bitmap.finishImage();
}

void keep(const kit::gl::FrameImage& frame, const char* name)
{
    const auto png = kit::gl::imageFromFrame(frame, 1).pngData();
    ASSERT_TRUE(png);
    test::keepArtefact(*png, name);
}

// A 320 × 480 canvas showing a 600 × 400 photo of four quadrants: the photo covers rows 133 to 347
// and the backdrop the bands above and below. A line, an arc, a framed label and a magenta picture
// lie over it, away from the probed corners of the quadrants.
class CanvasPipelineTest : public testing::Test {
protected:
    void SetUp() override
    {
        kit::UserDefaults::standard()->setInteger("ql_export_quality", 2);
        ASSERT_TRUE(rig.run([&] {
            auto& canvas = rig.canvas();
            canvas.setDesktopImage(test::quadrantPhoto(600, 400));
            line = LineDrawObject::makeWithSourcePoint({ -0.8f, 0.1f, 0 }, { 0.8f, 0.1f, 0 });
            const auto arc = ArcDrawObject::makeWithOrigin({ 0.2f, -0.3f, 0 }, { 0.5f, -0.5f, 0 }, { 0.2f, -0.5f, 0 });
            const auto label = LabelWithFrameDrawObject::create({ 0.1f, 0.5f, 0 }, { 0.6f, 0.3f, 0 });
            const auto picture = ImageDrawObject::create({ -0.6f, -0.2f, 0 }, { -0.1f, -0.5f, 0 });
            picture->insertImage(solidPicture(kit::Color::rgb(1, 0, 1)));
            for (const std::shared_ptr<DrawObject> object :
                { std::shared_ptr<DrawObject>(line), std::shared_ptr<DrawObject>(arc),
                    std::shared_ptr<DrawObject>(label), std::shared_ptr<DrawObject>(picture) })
                canvas.addDrawObject(object);
        }));
        ASSERT_TRUE(rig.cycles(4));
    }

    kit::gl::FrameImage drawn()
    {
        EXPECT_TRUE(rig.frame());
        return rig.lastFrame();
    }

    test::TempHome home;
    test::CanvasRig rig;
    std::shared_ptr<LineDrawObject> line;
};

TEST_F(CanvasPipelineTest, PhotoFitsBetweenBackdropBandsWithObjectsOverIt)
{
    rig.canvas().setViewModeTriggerOff(CanvasModes::crosses);
    const auto frame = drawn();
    keep(frame, "canvas-photo-with-objects.png");
    ASSERT_EQ(frame.width, 320);
    ASSERT_EQ(frame.height, 480);
    const Rgba backdrop { 0x2b, 0x2b, 0x2e, 255 };
    EXPECT_TRUE(near(frame.pixel(160, 40), backdrop, 6));
    EXPECT_TRUE(near(frame.pixel(160, 440), backdrop, 6));
    struct Probe {
        const char* name;
        int x, y;
        Rgba colour;
    };
    const Probe probes[] = {
        { "red top left", 20, 145, { 255, 0, 0, 255 } },
        { "green top right", 300, 145, { 0, 255, 0, 255 } },
        { "blue bottom left", 20, 335, { 0, 0, 255, 255 } },
        { "yellow bottom right", 300, 335, { 255, 255, 0, 255 } },
        { "magenta picture", 104, 300, { 255, 0, 255, 255 } },
    };
    for (const auto& probe : probes) {
        SCOPED_TRACE(probe.name);
        EXPECT_TRUE(near(frame.pixel(probe.x, probe.y), probe.colour));
    }
    EXPECT_FALSE(near(frame.pixel(60, 224), { 255, 0, 0, 255 }, 60)) << "the line lies over the red quadrant";
}

TEST_F(CanvasPipelineTest, CrossesMarkHeldHandlesOnlyWithBitTwoOutsideEditMode)
{
    auto& canvas = rig.canvas();
    // A finger on the arc's centre handle, at (0.2, -0.5): pixel (192, 320).
    const auto finger = std::make_shared<kit::Touch>(nullptr, nullptr, kit::Point {}, 0, 1);
    ASSERT_TRUE(rig.run([&] {
        for (const auto& handle : canvas.controllPoints())
            if (handle->location() && *handle->location() == Vector3f { 0.2f, -0.5f, 0 })
                handle->setTouchReference(finger);
    }));
    canvas.setViewModeTriggerOff(CanvasModes::crosses);
    const auto plain = drawn();
    canvas.setViewModeTriggerOn(CanvasModes::crosses);
    const auto crossed = drawn();
    keep(crossed, "canvas-crosses.png");
    canvas.setEditMode(true);
    const auto editing = drawn();
    // On the cross's arms, away from the objects: in the yellow quadrant and in the backdrop.
    for (const auto& [x, y] : { std::pair { 300, 320 }, { 192, 420 } }) {
        SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
        EXPECT_GT(differenceAround(plain, crossed, x, y, 3), 100);
        EXPECT_EQ(differenceAround(plain, editing, x, y, 3), 0);
    }
}

// Canvas units to pixels of the 320 × 480 frame, whose view spans x -1..1 and y -1.5..1.5.
std::pair<int, int> pixelAt(float x, float y)
{
    return { static_cast<int>((x + 1) * 160), static_cast<int>((1.5f - y) * 160) };
}

// A framed label whose text has ink only near the top of its line ("¯") and a picture of four
// quadrants over a grey photo: both come out as they are, neither mirrored.
TEST(CanvasFramedObjects, TextAndPicturesStayUpright)
{
    test::TempHome home;
    test::CanvasRig rig;
    ASSERT_TRUE(rig.run([&] {
        auto& canvas = rig.canvas();
        canvas.setDesktopImage(solidPicture(kit::Color::white(0.5)));
        const auto label = LabelWithFrameDrawObject::create({ -0.6f, 0.7f, 0 }, { 0.6f, 0.1f, 0 });
        label->setText("\u00af\u00af\u00af\u00af");
        const auto picture = ImageDrawObject::create({ -0.6f, -0.1f, 0 }, { 0.6f, -0.7f, 0 });
        picture->insertImage(test::quadrantPhoto(64, 64));
        canvas.addDrawObject(label);
        canvas.addDrawObject(picture);
    }));
    ASSERT_TRUE(rig.cycles(4));
    ASSERT_TRUE(rig.frame());
    const auto frame = rig.lastFrame();
    keep(frame, "canvas-framed-objects-upright.png");

    // Light text pixels inside the label's border, above and below its middle row.
    const auto [left, top] = pixelAt(-0.6f, 0.7f);
    const auto [right, bottom] = pixelAt(0.6f, 0.1f);
    const int middle = (top + bottom) / 2;
    int above = 0;
    int below = 0;
    for (int y = top + 8; y < bottom - 8; ++y)
        for (int x = left + 8; x < right - 8; ++x)
            if (near(frame.pixel(x, y), { 255, 255, 255, 255 }, 40))
                ++(y < middle ? above : below);
    EXPECT_GT(above, 20);
    EXPECT_LT(below, above / 4);

    struct Probe {
        const char* name;
        float x, y;
        Rgba colour;
    };
    const Probe probes[] = {
        { "red top left", -0.3f, -0.25f, { 255, 0, 0, 255 } },
        { "green top right", 0.3f, -0.25f, { 0, 255, 0, 255 } },
        { "blue bottom left", -0.3f, -0.55f, { 0, 0, 255, 255 } },
        { "yellow bottom right", 0.3f, -0.55f, { 255, 255, 0, 255 } },
    };
    for (const auto& probe : probes) {
        SCOPED_TRACE(probe.name);
        const auto [x, y] = pixelAt(probe.x, probe.y);
        EXPECT_TRUE(near(frame.pixel(x, y), probe.colour));
    }
}

} // namespace
