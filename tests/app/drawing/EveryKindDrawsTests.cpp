#include "app/drawing/ArcDrawObject.h"
#include "app/drawing/ControllPoint.h"
#include "app/drawing/ImageDrawObject.h"
#include "app/drawing/LabelWithFrameDrawObject.h"
#include "app/drawing/LineDrawObject.h"
#include "app/foundation/FMSDCont.h"
#include "kit/ui/Device.h"
#include "kit/ui/Touch.h"
#include "tests/app/drawing/FrameTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"
#include "tests/support/drawing/ModelTestCanvas.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr test::Pixel kBlue { 0, 0, 255, 255 };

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
    const std::shared_ptr<kit::Touch> finger
        = std::make_shared<kit::Touch>(nullptr, nullptr, kit::Point {}, 0, 1);
};

} // namespace

// A canvas whose programs could not be built reports each, and every kind then draws nothing
// (never a call through a missing program).
TEST_F(EveryKind, DrawsNothingWithoutItsPrograms)
{
    test::LogCapture log;
    auto canvas = test::ModelTestCanvas::make(128, 128);
    canvas->programNames = { "noSingleColorShader", "noColorMapShader", "noTextureShader" };
    ASSERT_TRUE(canvas->cycle(2)); // sets up GL
    for (const char* name : { "noSingleColorShader", "noColorMapShader", "noTextureShader" })
        EXPECT_TRUE(log.contains(std::string("Failed to compile vertex shader (") + name + ")")) << name;
    for (const auto& kind : everyKind()) {
        SCOPED_TRACE(kind.name);
        const auto object = kind.make();
        canvas->addDrawObject(object);
        ASSERT_TRUE(canvas->cycle(2));
        showHandles(*object, finger);
        const auto frame = drawWithHandles(*canvas, *object);
        int inked = 0;
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x)
                inked += frame.pixel(x, y) == kBlue ? 0 : 1;
        EXPECT_EQ(inked, 0);
    }
    EXPECT_TRUE(canvas->tearDown());
}
