// Objects drawn with two fingers in the open editor, as a user draws them: angle arcs and labels.
#include "app/drawing/ArcDrawObject.h"
#include "app/drawing/LabelWithFrameDrawObject.h"
#include "app/editor/LabelEditingView.h"
#include "app/editor/ToolBarButtonItem.h"
#include "app/editor/ToolbarSubBar.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Image.h"
#include "tests/app/editor/EditorTestOwner.h"
#include "tests/support/Artefacts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using Input = kit::Window::TouchInput;
using Phase = kit::TouchPhase;

constexpr double kDegreesPerRadian = 180 / std::numbers::pi;

Vector3f turned(Vector3f v, double radians)
{
    const auto c = static_cast<float>(std::cos(radians));
    const auto s = static_cast<float>(std::sin(radians));
    return { v.x * c - v.y * s, v.x * s + v.y * c, 0 };
}

class DrawnObjectsTest : public testing::Test, public test::EditorFixture {
protected:
    DrawnObjectsTest()
        : EditorFixture("iphone-x")
    {
        test::writeProject(path);
    }

    void SetUp() override { openProject(); }

    void openProject()
    {
        open(path);
        ASSERT_TRUE(controller);
    }

    // Insert, then the tool's item, as a finger taps them.
    void chooseTool(ToolBarButtonItem& tool)
    {
        host.tap(*view().insertObjectButton());
        host.advance(0.3);
        host.tap(tool);
        host.advance(0.3);
    }

    std::shared_ptr<ArcDrawObject> onlyArc()
    {
        std::shared_ptr<ArcDrawObject> found;
        for (const auto& object : canvas().drawObjects())
            if (auto arc = std::dynamic_pointer_cast<ArcDrawObject>(object)) {
                EXPECT_FALSE(found);
                found = arc;
            }
        return found;
    }

    // Two fingers land together; the arc they make is waited for.
    std::shared_ptr<ArcDrawObject> landTwoFingers(kit::Point first, kit::Point second)
    {
        host.touch({ Input { 1, Phase::began, first }, Input { 2, Phase::began, second } });
        std::shared_ptr<ArcDrawObject> arc;
        EXPECT_TRUE(beatUntil([&] { return (arc = onlyArc()) != nullptr; }));
        // The new arc's handles join the registry the fingers are searched in on the draw thread.
        host.advance(0.2);
        return arc;
    }

    void lift(kit::Point first, kit::Point second)
    {
        host.touch({ Input { 1, Phase::ended, first }, Input { 2, Phase::ended, second } });
        EXPECT_TRUE(onDrawThread([] {}));
        host.advance(0.5);
    }

    // The screen once the canvas has presented the frames drawn since.
    kit::Image keepScreenshot(const char* name)
    {
        for (int i = 0; i < 30; ++i) {
            host.advance(1.0 / 60);
            kit::RunLoop::main().runUntil([] { return false; }, 0.01);
        }
        const auto png = host.screenshot();
        EXPECT_TRUE(png);
        if (!png)
            return kit::Image::fromPixels(1, 1, std::vector<std::uint8_t>(4));
        test::keepArtefact(*png, name);
        const auto image = kit::Image::decode(*png);
        return image ? *image : kit::Image::fromPixels(1, 1, std::vector<std::uint8_t>(4));
    }

    std::vector<std::shared_ptr<LabelWithFrameDrawObject>> labels()
    {
        std::vector<std::shared_ptr<LabelWithFrameDrawObject>> found;
        for (const auto& object : canvas().drawObjects())
            if (auto label = std::dynamic_pointer_cast<LabelWithFrameDrawObject>(object))
                found.push_back(label);
        return found;
    }
};

// The desktop window's mirrored second finger lands to the left of the first one; fingers that land
// the other way round must make the same arc: the angle between the fingers, never its reflex.
TEST_F(DrawnObjectsTest, AnArcDrawnWithTwoFingersOpensBetweenThemWhicheverLandsFirst)
{
    struct Case {
        const char* name;
        kit::Point first;
        kit::Point second;
        const char* shot;
    };
    const Case cases[] = {
        { "first finger on the left", { 110, 560 }, { 250, 560 }, "editor-arc-first-finger-left.png" },
        { "first finger on the right (mirrored)", { 250, 560 }, { 110, 560 }, "editor-arc-first-finger-right.png" },
    };
    chooseTool(*view().angleButton());
    ASSERT_EQ(canvas().elementMode(), 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto arc = landTwoFingers(c.first, c.second);
        ASSERT_TRUE(arc);
        // The fingers spread apart, as the mirrored finger does when the mouse moves.
        const double outwards = c.first.x < c.second.x ? -1 : 1;
        kit::Point first = c.first;
        kit::Point second = c.second;
        for (int step = 0; step < 10; ++step) {
            first.x += outwards * 2;
            second.x -= outwards * 2;
            host.touch({ Input { 1, Phase::moved, first }, Input { 2, Phase::moved, second } });
            host.advance(1.0 / 60);
        }
        lift(first, second);
        keepScreenshot(c.shot);
        const ArcGeometry g = arc->geometry();
        const double degrees = g.currentAngle * kDegreesPerRadian;
        EXPECT_LT(degrees, 90) << arc->fullText();
        // Both legs still reach out to where the fingers lifted: no leg has folded onto the other.
        const float legs = length(normalized(g.origin - g.center) - normalized(g.end - g.center));
        EXPECT_GT(legs, 0.5f);
        // Undo back to before the arc; the touches may have left snapshots above its creation.
        for (int undo = 0; undo < 4 && onlyArc(); ++undo) {
            ASSERT_TRUE(onDrawThread([&] { canvas().popUndoStack(); }));
            ASSERT_TRUE(onDrawThread([] { }));
        }
        ASSERT_TRUE(beatUntil([&] { return onlyArc() == nullptr; }));
    }
}

// A value the drag wrote (hundredths cut) reads the same once the project is opened again, where the
// arc is refreshed from its stored points.
TEST_F(DrawnObjectsTest, AnArcsValueReadsTheSameWhenItsProjectOpensAgain)
{
    chooseTool(*view().angleButton());
    const kit::Point first { 110, 560 };
    const kit::Point second { 250, 560 };
    const auto arc = landTwoFingers(first, second);
    ASSERT_TRUE(arc);
    // The second finger drags the origin round, until the end leg lies 29.743° anticlockwise of it:
    // the arc then shows 330.257°, whose hundredths a drag cuts to 330.25.
    const ArcGeometry made = arc->geometry();
    const float leg = length(made.origin - made.center);
    const Vector3f origin = made.center + turned(normalized(made.end - made.center), -29.743 / kDegreesPerRadian) * leg;
    const kit::Point target = windowPointOf(origin);
    host.touch({ Input { 1, Phase::moved, first }, Input { 2, Phase::moved, target } });
    host.advance(1.0 / 60);
    lift(first, target);
    ASSERT_TRUE(beatUntil([&] { return arc->fullText() == "330.25°"; })) << arc->fullText();
    keepScreenshot("editor-arc-value-drawn.png");

    view().doneButtonPressed();
    ASSERT_TRUE(beatUntil([&] { return shell->exits.size() == 1 && !controller; }));
    ASSERT_NO_FATAL_FAILURE(openProject());
    std::shared_ptr<ArcDrawObject> reopened;
    ASSERT_TRUE(beatUntil([&] { return (reopened = onlyArc()) != nullptr; }));
    ASSERT_TRUE(onDrawThread([] {}));
    host.advance(0.5);
    keepScreenshot("editor-arc-value-reopened.png");
    EXPECT_EQ(reopened->fullText(), "330.25°");
}

// The Text tool's label starts without text. Drawn with the window's second finger, which lands
// level with the first, it still shows its frame where the fingers were, a tap opens its panel, and
// what is typed there is its text.
TEST_F(DrawnObjectsTest, ALabelDrawnWithTheTextToolShowsItsFrameAndATapOpensItsPanel)
{
    chooseTool(*view().labelButton());
    ASSERT_EQ(canvas().elementMode(), 3);
    const kit::Image before = keepScreenshot("editor-label-before.png");
    kit::Point first { 200, 420 };
    kit::Point second { 170, 420 };
    host.touch({ Input { 1, Phase::began, first }, Input { 2, Phase::began, second } });
    ASSERT_TRUE(beatUntil([&] { return labels().size() == 1; }));
    for (int step = 0; step < 10; ++step) {
        first = { first.x + 2, first.y + 2 };
        second = { second.x - 2, second.y - 2 };
        host.touch({ Input { 1, Phase::moved, first }, Input { 2, Phase::moved, second } });
        host.advance(1.0 / 60);
    }
    lift(first, second);
    ASSERT_EQ(labels().size(), 1u);
    const auto label = labels().front();
    EXPECT_EQ(label->text(), "");
    const kit::Image drawn = keepScreenshot("editor-label-drawn-empty.png");

    // Its frame is drawn around the place where the fingers landed.
    const kit::Point middle = windowPointOf(label->positionVector());
    EXPECT_NEAR(middle.x, 185, 30);
    EXPECT_NEAR(middle.y, 420, 30);
    const kit::Rect frame = label->frame();
    EXPECT_GE(frame.width(), 44);
    EXPECT_GE(frame.height(), 44);
    const double width = host.window().bounds().width();
    const auto pixel = [width](const kit::Image& shot, kit::Point at) {
        const double scale = shot.pixelWidth() / width;
        const auto index = (static_cast<std::size_t>(at.y * scale) * static_cast<std::size_t>(shot.pixelWidth())
                               + static_cast<std::size_t>(at.x * scale))
            * 4;
        return std::vector<std::uint8_t>(shot.pixels().begin() + long(index), shot.pixels().begin() + long(index) + 4);
    };
    EXPECT_NE(pixel(drawn, middle), pixel(before, middle));

    host.tap(middle);
    ASSERT_TRUE(beatUntil([&] { return StaticDataContainer::shared().currentEditingView() != nullptr; }));
    const auto panel = std::dynamic_pointer_cast<LabelEditingView>(StaticDataContainer::shared().currentEditingView());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->owner(), label);
    host.advance(LabelEditingView::kFocusDelay + 0.1);
    kit::RunLoop::main().runUntil([] { return false; }, 0.001);
    ASSERT_TRUE(panel->mainTextField().isFirstResponder());
    host.type("Door");
    EXPECT_EQ(label->text(), "Door");
    keepScreenshot("editor-label-typed.png");
}

} // namespace
