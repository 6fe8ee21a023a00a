// File manager thumbnails of 20 projects (12-megapixel photo, 200 objects each), rendered off
// screen from a worker while the main thread runs its loop: thumbnails per second, and the longest
// main-thread stall during the run (target: none above 16 ms), measured as the longest delay of a
// probe posted to the main thread every 2 ms.
#include "app/canvas/MainDrawCanvas.h"
#include "app/canvas/OffscreenRender.h"
#include "app/foundation/StaticDataContainer.h"
#include "bench/RunLoopBenchmarks.h"
#include "bench/canvas/BenchScene.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kObjects = 200;
constexpr int kProjects = 20;

// The 20 project files, saved once by a canvas made for it and gone before the renders start.
class Projects final {
public:
    Projects()
        : folder(fs::temp_directory_path() / ("quillon-bench-offscreen-" + std::to_string(::getpid())))
    {
        fs::create_directories(folder);
        auto canvas = MainDrawCanvas::create(kit::Rect::make(0, 0, 1024, 768));
        StaticDataContainer::shared().setMainDrawView(canvas);
        canvas->setDesktopImage(bench::bandedPhoto(4000, 3000));
        const kit::Image picture = bench::bandedPhoto(64, 64);
        for (int i = 0; i < kObjects; ++i)
            canvas->addDrawObject(bench::sceneObject(i, picture));
        for (int i = 0; i < 4; ++i)
            canvas->performThreadCycle();
        for (int i = 0; i < kProjects; ++i) {
            const std::string path = (folder / ("project" + std::to_string(i) + ".qlf")).string();
            canvas->setCurrentOpenedProjectPath(path);
            if (canvas->saveFile())
                paths.push_back(path);
        }
        canvas->performThreadDestruction();
        StaticDataContainer::shared().setMainDrawView(nullptr);
    }
    ~Projects() { fs::remove_all(folder); }

    const fs::path folder;
    std::vector<std::string> paths;
};

void BM_ThumbnailsOfProjects(benchmark::State& state)
{
    Projects projects;
    if (projects.paths.size() != kProjects) {
        state.SkipWithError("the projects could not be saved");
        return;
    }
    double stall = 0;
    std::size_t made = 0;
    for (auto _ : state) {
        bench::StallProbe probe;
        made += OffscreenRender::createScreenShotsForFiles(projects.paths, { 200, 200 }).size();
        stall = std::max(stall, probe.longestMilliseconds());
    }
    state.counters["thumbnails_per_s"] = benchmark::Counter(double(made), benchmark::Counter::kIsRate);
    state.counters["longest_main_stall_ms"] = stall;
    state.SetLabel("one iteration = 20 thumbnails; target: longest main stall <= 16 ms");
}
BENCHMARK(BM_ThumbnailsOfProjects)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bench::runBesideMainRunLoop();
    return 0;
}
