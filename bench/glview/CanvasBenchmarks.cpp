// The canvas's work-queue cycle and the cost of presenting one frame (read-back and the hand-over
// to the main thread). The benchmarks run on a worker thread, as canvases do, while the main thread
// shows the frames handed to it.
#include "app/glview/GLView.h"
#include "bench/RunLoopBenchmarks.h"

#include <benchmark/benchmark.h>

namespace {

// An inline canvas with its context and framebuffer made (its first item needs two cycles).
std::shared_ptr<GLView> readyCanvas(double width, double height)
{
    auto canvas = std::make_shared<GLView>(kit::Rect::make(0, 0, width, height));
    canvas->performThreadCycle();
    canvas->performThreadCycle();
    return canvas;
}

void BM_EmptyCanvasCycle(benchmark::State& state)
{
    auto canvas = readyCanvas(0, 0);
    for (auto _ : state)
        canvas->performThreadCycle();
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("items = cycles");
    canvas->performThreadDestruction();
}
BENCHMARK(BM_EmptyCanvasCycle)->UseRealTime();

void BM_PresentFrame(benchmark::State& state)
{
    const auto width = static_cast<int>(state.range(0));
    const auto height = static_cast<int>(state.range(1));
    auto canvas = readyCanvas(width, height);
    std::uint8_t seen = 0;
    canvas->framePresented = [&](const kit::Image& image) { seen ^= image.pixels()[image.pixels().size() / 2]; };
    for (auto _ : state)
        canvas->drawView();
    benchmark::DoNotOptimize(seen);
    state.SetBytesProcessed(state.iterations() * canvas->bufferSize());
    canvas->performThreadDestruction();
}
BENCHMARK(BM_PresentFrame)->Args({ 1024, 768 })->Args({ 2048, 1536 })->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    bench::runBesideMainRunLoop();
    return 0;
}
