// The canvas's frame rate with a 12-megapixel photo and 200 mixed objects at 1024 × 768 (target:
// 60 frames a second or more), and an idle on-screen canvas over 5 s (targets: no frame drawn, next
// to no processor time). The benchmarks run on a worker thread, which becomes the hidden canvas's GL
// thread, while the main thread serves the frames' hops.
#include "app/canvas/MainDrawCanvas.h"
#include "app/drawing/ArcDrawObject.h"
#include "app/drawing/ImageDrawObject.h"
#include "app/drawing/LabelWithFrameDrawObject.h"
#include "app/drawing/LineDrawObject.h"
#include "app/foundation/StaticDataContainer.h"
#include "bench/RunLoopBenchmarks.h"
#include "kit/foundation/Dispatch.h"
#include "kit/graphics/BitmapContext.h"
#include "kit/graphics/Context.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

constexpr int kObjects = 200;

kit::Image photo(int width, int height)
{
    kit::BitmapContext bitmap({ double(width), double(height) }, true, 1);
    auto& context = bitmap.context();
    for (int band = 0; band < 8; ++band) {
        context.setFillColor(kit::Color::rgb(band / 8.0, 0.5, 1 - band / 8.0));
        context.fillRect(kit::Rect::make(0, band * height / 8.0, width, height / 8.0));
    }
    return bitmap.finishImage();
}

Vector3f around(int index, float radius)
{
    const float angle = static_cast<float>(index) * 0.37f;
    return { radius * std::cos(angle), radius * std::sin(angle), 0 };
}

// Lines, arcs, framed labels and pictures in equal numbers, spread over the photo.
std::shared_ptr<DrawObject> object(int index, const kit::Image& picture)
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

void BM_CanvasFrame(benchmark::State& state)
{
    auto canvas = MainDrawCanvas::create(kit::Rect::make(0, 0, 1024, 768));
    StaticDataContainer::shared().setMainDrawView(canvas);
    canvas->setDesktopImage(photo(4000, 3000));
    const kit::Image picture = photo(64, 64);
    for (int i = 0; i < kObjects; ++i)
        canvas->addDrawObject(object(i, picture));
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
            canvas->framePresented = [&](const kit::gl::FrameImage&) { ++frames; };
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
