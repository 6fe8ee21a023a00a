#include "app/drawing/ArcDrawObject.h"
#include "app/drawing/ControllPoint.h"
#include "app/drawing/FrameHandleSprites.h"
#include "app/drawing/ImageDrawObject.h"
#include "app/drawing/LabelWithFrameDrawObject.h"
#include "app/drawing/LineDrawObject.h"
#include "app/drawing/PictureTextures.h"
#include "app/foundation/FMSDCont.h"
#include "kit/ui/Device.h"
#include "kit/ui/Touch.h"
#include "tests/app/drawing/FrameTestSupport.h"
#include "tests/support/Artefacts.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"
#include "tests/support/drawing/ModelTestCanvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using test::kBlue;

int storedKind(HandleKind kind)
{
    return static_cast<int>(kind);
}

struct Kind {
    const char* name;
    std::function<std::shared_ptr<DrawObject>()> make;
};

// One object of each drawn kind, in the middle of the canvas.
const std::vector<Kind>& everyKind()
{
    static const std::vector<Kind> kinds {
        { "dimension line",
            [] {
                auto line = LineDrawObject::makeWithSourcePoint({ -0.6f, -0.2f, 0 }, { 0.6f, 0.2f, 0 });
                line->setValueWithUniversalValue(1.25);
                return std::shared_ptr<DrawObject>(line);
            } },
        { "angle arc",
            [] {
                auto arc = ArcDrawObject::makeWithOrigin({ 0.6f, 0, 0 }, { 0, 0.6f, 0 }, { 0, 0, 0 });
                return std::shared_ptr<DrawObject>(arc);
            } },
        { "framed label",
            [] {
                auto label = LabelWithFrameDrawObject::create({ -0.5f, 0.3f, 0 }, { 0.5f, -0.3f, 0 });
                return std::shared_ptr<DrawObject>(label);
            } },
        { "picture",
            [] {
                auto picture = ImageDrawObject::create({ -0.5f, 0.3f, 0 }, { 0.5f, -0.3f, 0 });
                picture->insertImage(test::solidImage(8, 8, { 255, 0, 0, 255 }));
                return std::shared_ptr<DrawObject>(picture);
            } },
    };
    return kinds;
}

// Shows every handle of the object: the framed kinds' handle pictures held steady, the crosses of
// the point handles as while a finger holds them.
void showHandles(DrawObject& object, const std::shared_ptr<kit::Touch>& finger)
{
    object.setControlPointDrawStrenght(-1);
    for (const auto& handle : object.controllPoints())
        handle->setTouchReference(finger);
}

// The pixels of a frame drawn over blue that are not blue.
int inkedPixels(const test::RenderedFrame& frame)
{
    int inked = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            inked += frame.pixel(x, y) == kBlue ? 0 : 1;
    return inked;
}

// The object, its handles and every cross, drawn over blue.
test::RenderedFrame drawWithHandles(test::ModelTestCanvas& canvas, DrawObject& object)
{
    struct WithCrosses final : DrawObject {
        explicit WithCrosses(DrawObject& object)
            : object(object)
        {
        }
        void draw() override { object.draw(); }
        void drawControlPoints() override
        {
            object.drawControlPoints();
            for (const auto& handle : object.controllPoints())
                handle->drawCross();
        }
        DrawObject& object;
    };
    WithCrosses drawn(object);
    return test::renderObject(canvas, drawn);
}

class EveryKind : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kit::Device::select("iphone-8"));
        FMSDCont::resetProcessValuesForTesting();
    }

    test::TempHome home;
    const std::shared_ptr<kit::Touch> finger = std::make_shared<kit::Touch>(nullptr, nullptr, kit::Point {}, 0, 1);
};

} // namespace

// A canvas whose programs could not be built reports each, and every kind then draws nothing
// (never a call through a missing program).
TEST_F(EveryKind, DrawsNothingWithoutItsPrograms)
{
    test::LogCapture log;
    auto canvas = test::ModelTestCanvas::make(128, 128);
    canvas->programNames = { "noSingleColorShader", "noColorMapShader", "noTextureShader", "noLineQuadShader" };
    ASSERT_TRUE(canvas->cycle(2)); // sets up GL
    for (const char* name : { "noSingleColorShader", "noColorMapShader", "noTextureShader", "noLineQuadShader" })
        EXPECT_TRUE(log.contains(std::string("Failed to compile vertex shader (") + name + ")")) << name;
    for (const auto& kind : everyKind()) {
        SCOPED_TRACE(kind.name);
        const auto object = kind.make();
        canvas->addDrawObject(object);
        ASSERT_TRUE(canvas->cycle(2));
        showHandles(*object, finger);
        const int inked = inkedPixels(drawWithHandles(*canvas, *object));
        EXPECT_EQ(inked, 0);
    }
    EXPECT_TRUE(canvas->tearDown());
}

// Every picture the kinds ask for is in the resources: drawn with all their handles shown, no
// picture is reported missing and no texture is 0 (which samples as opaque black).
TEST_F(EveryKind, FindsEveryPictureItAsksFor)
{
    test::LogCapture log;
    auto canvas = test::ModelTestCanvas::make(128, 128);
    ASSERT_TRUE(canvas->cycle(2));
    for (const auto& kind : everyKind()) {
        SCOPED_TRACE(kind.name);
        const auto object = kind.make();
        canvas->addDrawObject(object);
        ASSERT_TRUE(canvas->cycle(2));
        showHandles(*object, finger);
        const int inked = inkedPixels(drawWithHandles(*canvas, *object));
        EXPECT_GT(inked, 0);
    }
    ASSERT_TRUE(canvas->onDrawThread([] {
        for (int slot = 0; slot <= 12; ++slot)
            EXPECT_NE(DrawObject::segmentTexture(slot), 0u) << "segment slot " << slot;
        for (HandleKind type : { HandleKind::sideMove, HandleKind::rotate, HandleKind::sizeChange })
            EXPECT_NE(DrawObject::controlPointTextureForType(type), 0u) << "handle type " << storedKind(type);
    }));
    for (const auto& line : log.lines())
        EXPECT_EQ(line.find("missing"), std::string::npos) << line;
    EXPECT_FALSE(log.contains("could not load image"));
    EXPECT_FALSE(log.contains("file does not exist"));
    EXPECT_TRUE(canvas->tearDown());
}

// A framed label being edited shows its six grips as pictures: the light middle of each grip shows
// where a missing picture would leave a dark square.
TEST_F(EveryKind, FramedLabelShowsItsGrips)
{
    constexpr int kSide = 256;
    auto canvas = test::ModelTestCanvas::make(kSide, kSide);
    ASSERT_TRUE(canvas->cycle(2));
    const auto label = LabelWithFrameDrawObject::create({ -0.5f, 0.3f, 0 }, { 0.5f, -0.3f, 0 });
    canvas->addDrawObject(label);
    ASSERT_TRUE(canvas->cycle(2));
    showHandles(*label, finger);
    const auto frame = drawWithHandles(*canvas, *label);
    test::keepArtefact(frame.png(), "framed-label-grips.png");
    for (const auto& sprite : frameHandleSprites(label->corners(), DrawObject::Zoom(), FMSDCont::shared().iPad())) {
        SCOPED_TRACE(storedKind(sprite.textureType));
        const int x = static_cast<int>((sprite.center.x + 1) / 2 * kSide);
        const int y = static_cast<int>((sprite.center.y + 1) / 2 * kSide);
        const test::Pixel shown = frame.pixel(x, y);
        EXPECT_GT(shown[0], 150) << int(shown[0]) << "," << int(shown[1]) << "," << int(shown[2]);
        EXPECT_GT(shown[1], 150);
    }
    EXPECT_TRUE(canvas->tearDown());
}

// A picture that cannot be found is looked up once and reported once, however often it is asked for.
TEST_F(EveryKind, MissingPictureIsLookedUpOnce)
{
    auto canvas = test::ModelTestCanvas::make(64, 64);
    ASSERT_TRUE(canvas->cycle(2));
    int lookups = 0;
    PictureTextures textures([&](const std::string& name) -> std::optional<kit::Image> {
        ++lookups;
        if (name == "present.png")
            return test::solidImage(4, 4, { 255, 255, 255, 255 });
        return std::nullopt;
    });
    test::LogCapture log;
    ASSERT_TRUE(canvas->onDrawThread([&] {
        for (int frame = 0; frame < 3; ++frame) {
            EXPECT_EQ(textures.texture("absent.png"), 0u);
            EXPECT_NE(textures.texture("present.png"), 0u);
        }
        textures.clear();
    }));
    EXPECT_EQ(lookups, 2);
    const auto lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                  [](const std::string& line) { return line.find("picture") != std::string::npos; }),
        1);
    EXPECT_TRUE(log.contains("picture absent.png is missing; drawn without it"));
    EXPECT_TRUE(canvas->tearDown());
}
