#pragma once

#include "app/canvas/CanvasPresence.h"
#include "app/drawing/ArcDrawObject.h"
#include "app/drawing/ImageDrawObject.h"
#include "app/drawing/LabelWithFrameDrawObject.h"
#include "app/drawing/LineDrawObject.h"
#include "app/glview/GLView.h"
#include "kit/foundation/Dispatch.h"
#include "kit/graphics/BitmapContext.h"
#include "kit/graphics/Context.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

// The scene the canvas benchmarks measure: a banded photo and lines, arcs, framed labels and
// pictures in equal numbers, spread over it. Thread: the canvas's draw thread.
namespace bench {

inline kit::Image bandedPhoto(int width, int height)
{
    kit::BitmapContext bitmap({ double(width), double(height) }, true, 1);
    auto& context = bitmap.context();
    for (int band = 0; band < 8; ++band) {
        context.setFillColor(kit::Color::rgb(band / 8.0, 0.5, 1 - band / 8.0));
        context.fillRect(kit::Rect::make(0, band * height / 8.0, width, height / 8.0));
    }
    return bitmap.finishImage();
}

inline Vector3f around(int index, float radius)
{
    const float angle = static_cast<float>(index) * 0.37f;
    return { radius * std::cos(angle), radius * std::sin(angle), 0 };
}

inline std::shared_ptr<DrawObject> sceneObject(int index, const kit::Image& picture)
{
    const Vector3f a = around(index, 0.1f + 0.004f * static_cast<float>(index));
    const Vector3f b = around(index + 3, 0.3f + 0.003f * static_cast<float>(index));
    switch (index % 4) {
    case 0: {
        auto line = LineDrawObject::makeWithSourcePoint(a, b);
        line->setValueWithUniversalValue(0.01 * index);
        return line;
    }
    case 1:
        return ArcDrawObject::makeWithOrigin(a, b, (a + b) * 0.4f);
    case 2:
        return LabelWithFrameDrawObject::create(a, a + Vector3f { 0.2f, 0.1f, 0 });
    default: {
        auto image = ImageDrawObject::create(a, a + Vector3f { 0.15f, 0.15f, 0 });
        image->insertImage(picture);
        return image;
    }
    }
}

// Waits until the last canvas has gone with its draw thread and GL context: the application makes
// no canvas while another lives, and the process must not end under a draw thread still taking its
// canvas down. Thread: any but the main thread, while the main run loop turns. False after a minute.
inline bool waitUntilNoCanvasLives()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (;;) {
        bool gone = false;
        kit::dispatchMainSync(
            [&] { gone = GLView::mainGLContext() == nullptr && CanvasPresence::liveCanvasCount() == 0; });
        if (gone)
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace bench
