// Mailing 20 projects (12-megapixel photo, 200 objects each) as pictures from the file manager,
// through the whole application on the test host: the time per project, from the request until
// the composer holds every picture, beside `djpeg` plus `cjpeg -quality 80` of the same photo in
// the same run; and the longest main-thread stall during the export (target: none above 16 ms),
// the longest delay of a probe posted to the main thread every 2 ms, and that delay less the time the
// main thread meanwhile waited for a processor (what a loaded machine adds, not work on the thread).
// The benchmarks run on a worker thread while the main thread turns the run loop.
#include "app/canvas/MainDrawCanvas.h"
#include "app/foundation/FMSDCont.h"
#include "app/foundation/StaticDataContainer.h"
#include "app/model/RawDataSegment.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/MainViewController.h"
#include "app/shell/ProjectExports.h"
#include "bench/BaselineRatio.h"
#include "bench/RunLoopBenchmarks.h"
#include "bench/canvas/BenchScene.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/host/TestHost.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kObjects = 200;
constexpr int kProjects = 20;

// A home of its own, one project saved by a canvas and copied 20 times, and its photo's JPEG.
class Projects final {
public:
    Projects()
        : folder(fs::temp_directory_path() / ("quillon-bench-exports-" + std::to_string(::getpid())))
    {
        fs::create_directories(folder / "home");
        setenv("QUILLON_HOME", (folder / "home").c_str(), 1);
        const fs::path first = folder / "project0.qlf";
        auto canvas = MainDrawCanvas::create(kit::Rect::make(0, 0, 1024, 768));
        StaticDataContainer::shared().setMainDrawView(canvas);
        canvas->setDesktopImage(bench::bandedPhoto(4000, 3000));
        const kit::Image picture = bench::bandedPhoto(64, 64);
        for (int i = 0; i < kObjects; ++i)
            canvas->addDrawObject(bench::sceneObject(i, picture));
        for (int i = 0; i < 4; ++i)
            canvas->performThreadCycle();
        canvas->setCurrentOpenedProjectPath(first.string());
        const bool saved = canvas->saveFile().has_value();
        canvas->performThreadDestruction();
        StaticDataContainer::shared().setMainDrawView(nullptr);
        if (!saved)
            return;
        // The photo segment's payload: a count, the orientation byte, then the JPEG.
        std::ifstream project(first, std::ios::binary);
        project.seekg(RawDataSegment::kHeaderSize + 5);
        std::ofstream(photo, std::ios::binary) << project.rdbuf();
        for (int i = 0; i < kProjects; ++i) {
            const fs::path path = folder / ("project" + std::to_string(i) + ".qlf");
            if (i > 0)
                fs::copy_file(first, path);
            records.push_back(kit::Value::Dictionary {
                { "filePath", path.string() }, { "title", "Project " + std::to_string(i) + ".qlf" } });
        }
    }
    ~Projects()
    {
        unsetenv("QUILLON_HOME");
        fs::remove_all(folder);
    }

    const fs::path folder;
    const fs::path photo = folder / "photo.jpg";
    kit::Value::Array records;
};

Projects& projects()
{
    static Projects shared;
    return shared;
}

// The application, launched on the main thread before the benchmarks start.
std::shared_ptr<AppDelegate> application;

void mailImagesOfProjects(benchmark::State& state)
{
    if (projects().records.size() != kProjects || !application) {
        state.SkipWithError("the projects could not be saved");
        return;
    }
    auto& root = *application->mainViewController();
    double stall = 0;
    double held = 0;
    for (auto _ : state) {
        bench::StallProbe probe;
        std::atomic<bool> done { false };
        kit::dispatchMainSync([&] { root.shareMailImages(projects().records); });
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            kit::dispatchMainSync([&] { done = root.projectExports().progressView() == nullptr; });
        }
        stall = std::max(stall, probe.longestMilliseconds());
        held = std::max(held, probe.longestHeldMilliseconds());
        kit::dispatchMainSync([&] {
            const auto mail = root.projectExports().mailViewController();
            if (!mail || mail->message().attachments.size() != kProjects)
                state.SkipWithError("the composer did not get every picture");
            else
                mail->deleteDraft();
        });
    }
    state.counters["longest_main_stall_ms"] = stall;
    state.counters["longest_main_held_ms"] = held;
    state.SetLabel("one iteration = 20 projects; target: longest main stall <= 16 ms");
}
BENCHMARK(mailImagesOfProjects)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The export's own work for one picture, done by the JPEG tools: decode the photo, encode at 80.
void djpegCjpegPhoto(benchmark::State& state)
{
    const std::string command = "djpeg '" + projects().photo.string() + "' | cjpeg -quality 80 > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("djpeg | cjpeg failed");
            break;
        }
}
BENCHMARK(djpegCjpegPhoto)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    projects();
    kit::TestHost host("iphone-x");
    if (!kit::createHomeFolders())
        return 1;
    FMSDCont::resetProcessValuesForTesting();
    kit::UserDefaults::standard()->setBool("showSetupAsistant", false);
    application = std::make_shared<AppDelegate>();
    host.launch(application,
        kit::Value(kit::Value::Dictionary {
            { kit::kLaunchOptionsApplicationOptionsKey, kit::Value::Dictionary { { "--no-sharing", true } } } }));
    host.advance(1);
    bench::TimeRecordingReporter reporter;
    bench::runBesideMainRunLoop(&reporter);
    const bench::RatioClaim claims[] = {
        // Each photo must be decoded and a picture encoded: 20 times the tools is the floor on one
        // core, and several cores beat it.
        { "mail images of 20 projects / (djpeg | cjpeg -quality 80) of one photo",
            { "mailImagesOfProjects/iterations:2/real_time" }, { "djpegCjpegPhoto/iterations:5/real_time" }, 25 },
    };
    bench::printRatios(reporter, claims);
    application.reset();
    return 0;
}
