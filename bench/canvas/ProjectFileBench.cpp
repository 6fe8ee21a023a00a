// A project with a 12-megapixel JPEG photo and 200 objects:
// - opening it, from `loadFile` until the scene is complete (photo decoded and its texture made,
//   every object built and added), against `djpeg` decoding the same photo (target: 1.3 × `djpeg`);
// - one background autosave, from the request until the file is replaced (flushed to disk), against
//   `cp` of the same file (target: 2 × `cp`, which does not flush).
// The benchmarks run on a worker thread, which becomes the hidden canvas's GL thread, while the main
// thread serves the canvas's hops.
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
#include <thread>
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

void backgroundSave(benchmark::State& state)
{
    if (!project().saved) {
        state.SkipWithError("the project could not be saved");
        return;
    }
    const fs::path saved = project().folder / "autosaved.qlf";
    fs::copy_file(project().file, saved, fs::copy_options::overwrite_existing);
    BenchCanvas open;
    open.canvas->setCurrentOpenedProjectPath(saved.string());
    (void)open.canvas->loadFile();
    open.cycles(3);
    open.canvas->startAutosaveSession();
    auto& session = open.canvas->autosaveSession();
    for (auto _ : state) {
        open.canvas->performAutosaveShouldBeInBackground(true);
        // The segments are taken in the draw cycle after next, then written on the queue "autosave".
        while (session.autosaveStatus() == AutosaveSession::kSaving) {
            open.cycles(1);
            std::this_thread::yield();
        }
        if (session.autosaveStatus() != AutosaveSession::kReady) {
            state.SkipWithError("the autosave session ended");
            break;
        }
    }
    open.canvas->endAutosave();
}
BENCHMARK(backgroundSave)->Unit(benchmark::kMillisecond)->UseRealTime();

void cpProjectFile(benchmark::State& state)
{
    const std::string command
        = "cp '" + project().file.string() + "' '" + (project().folder / "copied.qlf").string() + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("cp could not copy the project");
    }
}
BENCHMARK(cpProjectFile)->Unit(benchmark::kMillisecond)->UseRealTime();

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
        { "one background autosave of that project / cp of its file", { "backgroundSave/real_time" },
            { "cpProjectFile/real_time" }, 2 },
    };
    bench::printRatios(reporter, claims);
    return 0;
}
