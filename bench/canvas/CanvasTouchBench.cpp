// The main thread's cost of a finger dragging an end point over a canvas of 200 mixed objects: each
// move event searches the handle registry for the finger's handle, looks for snap targets and
// queues the move to the draw thread. One iteration is 1,000 move events; the counter gives the time
// per event. The benchmark drives the main thread from a worker, as the frames of the running
// canvas need the main run loop turning between batches.
#include "app/canvas/MainDrawCanvas.h"
#include "app/drawing/ArcDrawObject.h"
#include "app/drawing/LabelWithFrameDrawObject.h"
#include "app/drawing/LineDrawObject.h"
#include "app/foundation/StaticDataContainer.h"
#include "bench/RunLoopBenchmarks.h"
#include "bench/canvas/BenchScene.h"
#include "kit/foundation/Dispatch.h"
#include "kit/ui/Touch.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

constexpr int kObjects = 200;
constexpr int kMovesPerIteration = 1000;
constexpr kit::Point kFinger { 300, 300 };

Vector3f around(int index, float radius)
{
    const float angle = static_cast<float>(index) * 0.37f;
    return { radius * std::cos(angle), radius * std::sin(angle), 0 };
}

std::shared_ptr<DrawObject> object(int index)
{
    const Vector3f a = around(index, 0.1f + 0.004f * static_cast<float>(index));
    const Vector3f b = around(index + 3, 0.3f + 0.003f * static_cast<float>(index));
    switch (index % 3) {
    case 0:
        return LineDrawObject::makeWithSourcePoint(a, b);
    case 1:
        return ArcDrawObject::makeWithOrigin(a, b, (a + b) * 0.4f);
    default:
        return LabelWithFrameDrawObject::create(a, a + Vector3f { 0.2f, 0.1f, 0 });
    }
}

void BM_CanvasTouchMoves(benchmark::State& state)
{
    std::shared_ptr<MainDrawCanvas> canvas;
    std::shared_ptr<kit::Touch> finger;
    kit::dispatchMainSync([&] {
        canvas = MainDrawCanvas::create(kit::Rect::make(0, 0, 1024, 768));
        StaticDataContainer::shared().setMainDrawView(canvas);
        canvas->setViewModeTriggerOn(CanvasModes::objectEditing);
        canvas->setViewModeTriggerOn(CanvasModes::snap);
        canvas->setViewModeTriggerOn(CanvasModes::crosses); // no loupes: no GL work is measured here
        // The dragged line first, with its end under the finger; the rest spread over the photo.
        canvas->addDrawObject(
            LineDrawObject::makeWithSourcePoint(canvas->convertPointToGLCoordinates(kFinger), { 0.9f, 0.9f, 0 }));
        for (int i = 1; i < kObjects; ++i)
            canvas->addDrawObject(object(i));
        canvas->startAnimation();
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (canvas->controllPointsSnapshot().size() < std::size_t(kObjects) * 3
        && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kit::dispatchMainSync([&] {
        finger = std::make_shared<kit::Touch>(nullptr, nullptr, kFinger, 0, 1);
        canvas->touches().touchesBegan({ finger });
    });

    for (auto _ : state) {
        double seconds = 0;
        kit::dispatchMainSync([&] {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kMovesPerIteration; ++i) {
                finger->update(kit::TouchPhase::moved, { kFinger.x + (i % 20), kFinger.y + (i % 7) }, 0);
                canvas->touches().touchesMoved({ finger });
            }
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        });
        state.SetIterationTime(seconds);
    }
    state.counters["us_per_event"] = benchmark::Counter(
        double(state.iterations()) * kMovesPerIteration, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel("one iteration = 1,000 move events over 200 objects");

    kit::dispatchMainSync([&] {
        canvas->touches().touchesEnded({ finger });
        StaticDataContainer::shared().setMainDrawView(nullptr);
        canvas->stopAnimation();
        canvas.reset();
    });
    if (!bench::waitUntilNoCanvasLives())
        state.SkipWithError("the canvas did not go");
}
BENCHMARK(BM_CanvasTouchMoves)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    bench::runBesideMainRunLoop();
    return 0;
}
