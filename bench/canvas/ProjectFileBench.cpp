// Opening a project with a 12-megapixel JPEG photo and 200 objects, from `loadFile` until the scene is
// complete (photo decoded and its texture made, every object built and added), against `djpeg`
// decoding the same photo (target: 1.3 × `djpeg` or less). The benchmarks run on a worker thread,
// which becomes the hidden canvas's GL thread, while the main thread serves the canvas's hops.
#include "app/canvas/MainDrawCanvas.h"
#include "app/foundation/StaticDataContainer.h"
#include "bench/BaselineRatio.h"
#include "bench/RunLoopBenchmarks.h"
#include "bench/canvas/BenchScene.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kObjects = 200;

// A hidden canvas registered for the objects it makes, torn down with its GL state.
class BenchCanvas final {
public:
    BenchCanvas()
        : canvas(MainDrawCanvas::create(kit::Rect::make(0, 0, 1024, 768)))
    {
        StaticDataContainer::shared().setMainDrawView(canvas);
    }
    ~BenchCanvas()
    {
        canvas->performThreadDestruction();
        StaticDataContainer::shared().setMainDrawView(nullptr);
    }
    void cycles(int count)
    {
        for (int i = 0; i < count; ++i)
            canvas->performThreadCycle();
    }

    std::shared_ptr<MainDrawCanvas> canvas;
};

// The project file, saved once by a canvas, and its photo's JPEG alone beside it.
class Project final {
public:
    Project()
        : folder(fs::temp_directory_path() / ("quillon-bench-project-" + std::to_string(::getpid())))
    {
        fs::create_directories(folder);
        BenchCanvas made;
        made.canvas->setDesktopImage(bench::bandedPhoto(4000, 3000));
        const kit::Image picture = bench::bandedPhoto(64, 64);
        for (int i = 0; i < kObjects; ++i)
            made.canvas->addDrawObject(bench::sceneObject(i, picture));
        made.cycles(4);
        made.canvas->setCurrentOpenedProjectPath(file.string());
        saved = made.canvas->saveFile().has_value();
        // The photo segment's payload: a count, the orientation byte, then the JPEG.
        std::ifstream project(file, std::ios::binary);
        project.seekg(RawDataSegment::kHeaderSize + 5);
        std::ofstream(photo, std::ios::binary) << project.rdbuf();
    }
    ~Project() { fs::remove_all(folder); }

    const fs::path folder;
    const fs::path file = folder / "project.qlf";
    const fs::path photo = folder / "photo.jpg";
    bool saved = false;
};

const Project& project()
{
    static const Project shared;
    return shared;
}

void openProject(benchmark::State& state)
{
    if (!project().saved) {
        state.SkipWithError("the project could not be saved");
        return;
    }
    BenchCanvas open;
    open.canvas->setCurrentOpenedProjectPath(project().file.string());
    for (auto _ : state) {
        const auto result = open.canvas->loadFile();
        // The photo's texture and the additions run one cycle after their push, the pictures'
        // raises one cycle later.
        open.cycles(3);
        if (!result.whole || !result.photo || open.canvas->drawObjects().size() != kObjects) {
            state.SkipWithError("the project did not open whole");
            break;
        }
    }
}
BENCHMARK(openProject)->Unit(benchmark::kMillisecond)->UseRealTime();

void djpegProjectPhoto(benchmark::State& state)
{
    // The photo's JPEG is cut from the project, so the project is made first.
    const std::string command = "djpeg -outfile /dev/null '" + project().photo.string() + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("djpeg could not decode the photo");
    }
}
BENCHMARK(djpegProjectPhoto)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bench::TimeRecordingReporter reporter;
    bench::runBesideMainRunLoop(&reporter);
    const bench::RatioClaim claims[] = {
        { "opening a project (12-megapixel photo, 200 objects) / djpeg of its photo", { "openProject/real_time" },
            { "djpegProjectPhoto/real_time" }, 1.3 },
    };
    bench::printRatios(reporter, claims);
    return 0;
}
