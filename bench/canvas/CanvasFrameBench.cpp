// The canvas's frame rate with a 12-megapixel photo and 200 mixed objects at 1024 × 768 (target:
// 60 frames a second or more), and an idle on-screen canvas over 5 s (targets: no frame drawn, next
// to no processor time). The benchmarks run on a worker thread, which becomes the hidden canvas's GL
// thread, while the main thread shows the frames handed to it.
#include "app/canvas/MainDrawCanvas.h"
#include "app/foundation/StaticDataContainer.h"
#include "bench/RunLoopBenchmarks.h"
#include "bench/canvas/BenchScene.h"
#include "kit/foundation/Dispatch.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr int kObjects = 200;

void BM_CanvasFrame(benchmark::State& state)
{
    auto canvas = MainDrawCanvas::create(kit::Rect::make(0, 0, 1024, 768));
    StaticDataContainer::shared().setMainDrawView(canvas);
    canvas->setDesktopImage(bench::bandedPhoto(4000, 3000));
    const kit::Image picture = bench::bandedPhoto(64, 64);
    for (int i = 0; i < kObjects; ++i)
        canvas->addDrawObject(bench::sceneObject(i, picture));
    for (int i = 0; i < 4; ++i)
        canvas->performThreadCycle();
    canvas->setShouldPresent(state.range(0) != 0);
    for (auto _ : state)
        canvas->drawView();
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(state.range(0) != 0 ? "one iteration = one presented frame of 200 objects"
                                       : "one iteration = one frame of 200 objects, not presented");
    canvas->performThreadDestruction();
    StaticDataContainer::shared().setMainDrawView(nullptr);
    canvas.reset();
}
// Argument 1: every frame also presented (read back and handed to the main thread); 0: drawn only.
BENCHMARK(BM_CanvasFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

double processorSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_IdleOnScreenCanvas(benchmark::State& state)
{
    for (auto _ : state) {
        std::atomic<int> frames { 0 };
        std::shared_ptr<MainDrawCanvas> canvas;
        kit::dispatchMainSync([&] {
            canvas = MainDrawCanvas::create(kit::Rect::make(0, 0, 1024, 768));
            canvas->framePresented = [&](const kit::Image&) { ++frames; };
            canvas->startAnimation();
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (frames.load() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the first frame's aftermath
        const int framesBefore = frames.load();
        const double processorBefore = processorSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        state.counters["frames_drawn"] = frames.load() - framesBefore;
        state.counters["cpu_seconds"] = processorSeconds() - processorBefore;
        kit::dispatchMainSync([&] {
            canvas->stopAnimation();
            canvas.reset();
        });
        if (!bench::waitUntilNoCanvasLives())
            state.SkipWithError("the canvas did not go");
    }
    state.SetLabel("5 s idle; targets: 0 frames, ~0 s processor time");
}
BENCHMARK(BM_IdleOnScreenCanvas)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    bench::runBesideMainRunLoop();
    return 0;
}
