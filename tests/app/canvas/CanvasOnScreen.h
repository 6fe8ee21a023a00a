#pragma once

#include "app/canvas/CanvasTouches.h"
#include "app/canvas/MainDrawCanvas.h"
#include "app/drawing/LineDrawObject.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/foundation/RunLoop.h"
#include "kit/host/TestHost.h"
#include "tests/app/canvas/CanvasTestRig.h"
#include "tests/support/Stage.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace test {

// A canvas showing a photo as the editor shows it, on the 320 × 480 screen of a phone without status
// bar offsets of its own, under the test host; fingers are numbered as the host numbers them.
class CanvasOnScreenTest : public testing::Test {
public:
    using Phase = kit::TouchPhase;

protected:
    void SetUp() override
    {
        canvas = MainDrawCanvas::create(kit::Rect::make(0, 0, 320, 480));
        canvas->framePresented = [this](const kit::Image&) { ++presented; };
        StaticDataContainer::shared().setMainDrawView(canvas);
        host.show(canvas);
        canvas->setDesktopImage(test::quadrantPhoto(320, 480));
        canvas->startAnimation();
        ASSERT_TRUE(beatUntil([&] { return canvas->activityIndicator() == nullptr; }));
        canvas->setViewModeTriggerOff(CanvasModes::crosses);
        canvas->setViewModeTriggerOff(CanvasModes::zoomAndMove);
        canvas->setViewModeTriggerOff(CanvasModes::snap);
        canvas->setViewModeTriggerOn(CanvasModes::objectEditing);
    }

    void TearDown() override
    {
        if (canvas)
            destroyCanvas();
    }

    void destroyCanvas()
    {
        StaticDataContainer::shared().setMainDrawView(nullptr);
        std::weak_ptr<GLView> released = canvas;
        canvas->stopAnimation();
        canvas.reset();
        host.window().setRootView(nullptr);
        EXPECT_TRUE(beatUntil([&] { return released.expired(); }));
    }

    // Steps the host until the camera's move has ended, the canvas takes touches again (the end
    // reaches the main thread after the draw thread has finished the move) and a frame has been drawn
    // since: points map to the drawing through the camera a frame takes up when it starts, and the
    // landing is told before the frame that follows it starts.
    bool beatUntilCameraLanded()
    {
        if (!beatUntil([&] { return !canvas->camera().transitionRunning() && canvas->userInteractionEnabled(); }))
            return false;
        const int landed = presented;
        canvas->setNeedsFrame();
        return beatUntil([&] { return presented > landed; });
    }

    // Steps the host a beat at a time until `done` holds; false after the tests' patience in real
    // time.
    bool beatUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(test::kPatience);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            host.advance(1.0 / 60);
            kit::RunLoop::main().runUntil([] { return false; }, 0.002);
        }
        return true;
    }

    // Beats until the draw thread has performed what was queued so far.
    void settle()
    {
        auto done = std::make_shared<std::atomic<bool>>(false);
        canvas->queueOnDrawThread([done] { done->store(true); });
        ASSERT_TRUE(beatUntil([&] { return done->load(); }));
    }

    void touch(std::vector<kit::Window::TouchInput> changes) { host.touch(changes); }
    void down(int finger, kit::Point at) { touch({ { finger, Phase::began, at } }); }
    void move(int finger, kit::Point at) { touch({ { finger, Phase::moved, at } }); }
    void up(int finger, kit::Point at) { touch({ { finger, Phase::ended, at } }); }

    Vector3f at(kit::Point point) const { return canvas->convertPointToGLCoordinates(point); }

    std::shared_ptr<LineDrawObject> addLine(kit::Point from, kit::Point to)
    {
        auto line = LineDrawObject::makeWithSourcePoint(at(from), at(to));
        canvas->addDrawObject(line);
        settle();
        return line;
    }

    std::vector<std::shared_ptr<LineDrawObject>> lines() const
    {
        std::vector<std::shared_ptr<LineDrawObject>> found;
        for (const auto& object : canvas->drawObjects())
            if (auto line = std::dynamic_pointer_cast<LineDrawObject>(object))
                found.push_back(line);
        return found;
    }

    void setZoom(float zoom)
    {
        canvas->camera().setCurrentCameraPair({ {}, { 1 / zoom, 0, 0 } });
        canvas->camera().currentZoomScale();
    }

    static void expectAt(Vector3f actual, Vector3f expected)
    {
        EXPECT_NEAR(actual.x, expected.x, 1e-4);
        EXPECT_NEAR(actual.y, expected.y, 1e-4);
    }

    CanvasTouches& touches() { return canvas->touches(); }

    test::TempHome home;
    test::RegisteredEditor editor;
    kit::TestHost host { "iphone-3gs" };
    std::shared_ptr<MainDrawCanvas> canvas;
    std::atomic<int> presented = 0;
};

} // namespace test
