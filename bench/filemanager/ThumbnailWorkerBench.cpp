// The file manager's thumbnail worker on a folder of 100 projects (copies of the samples) without
// thumbnails: every document rendered off screen and curled, and the folder composed, in the
// background, while a 60 Hz heartbeat on the main thread measures its longest wait (the claim: the
// main thread is never blocked longer than one frame, 16 ms, at a time). Thumbnails per second
// beside it.
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/foundation/FMSDCont.h"
#include "app/shell/MainViewController.h"
#include "bench/RunLoopBenchmarks.h"
#include "bench/filemanager/ScreenAnswers.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/host/TestHost.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kProjects = 100;

// A home whose "Local" root holds the folder "Projects" (key 3) with the 100 copies.
class Library final {
public:
    Library()
        : home(fs::temp_directory_path() / kit::format("quillon-thumbnail-bench-%d", ::getpid()))
    {
        ::setenv("QUILLON_HOME", home.c_str(), 1);
        if (!kit::createHomeFolders())
            std::abort();
        FMSDCont::resetProcessValuesForTesting();
        const fs::path data = kit::applicationSupportFolder();
        fs::create_directories(data / "Documents/Local/Projects");
        fs::create_directories(data / "Thumbnails/Local/Projects");
        const char* samples[] = { "Window-example.qlf", "Room-example.qlf", "Box-example.qlf" };
        std::ofstream xml(data / "Files.xml");
        xml << R"(<XML version="2.00"><Folder key="1" title="Local" isRoot="YES"><Folder key="3" title="Projects">)";
        for (int key = 1; key <= kProjects; ++key) {
            const std::string name = kit::format("Project %d.qlf", key);
            fs::copy_file(FMSDCont::shared().resourcePath(samples[key % 3]), data / "Documents/Local/Projects" / name);
            xml << kit::format(R"(<File key="%d" title="Project %d" file="%@"></File>)", key, key, name);
        }
        xml << "</Folder></Folder></XML>";
    }
    ~Library() { fs::remove_all(home); }

private:
    fs::path home;
};

// The screen and its root controller, made and released on the main thread.
struct Screen {
    std::unique_ptr<kit::TestHost> host;
    std::shared_ptr<MainViewController> root;
    std::shared_ptr<FileManagerViewController> screen;
};

void BM_ThumbnailsOfAFolderOfProjects(benchmark::State& state)
{
    Library library;
    Screen shown;
    kit::dispatchMainSync([&] {
        shown.host = std::make_unique<kit::TestHost>("iphone-x");
        kit::UserDefaults::standard()->setBool("preloadedFilesCopied", true);
        shown.root = std::make_shared<MainViewController>();
        shown.screen = FileManagerViewController::create(shown.root, bench::homeLibrary());
        shown.host->show(std::make_shared<kit::View>());
        kit::ViewController::setRootViewController(shown.host->window(), shown.screen);
        shown.host->advance(1);
    });
    // The worker's list belongs to the main thread, so it is asked there.
    const auto workerIdle = [&] {
        bool idle = false;
        kit::dispatchMainSync([&] { idle = shown.screen->thumbnailWorkerIdle(); });
        return idle;
    };
    double longestWait = 0;
    for (auto _ : state) {
        // Opening the folder (its tiles built on the main thread) is not part of the claim: the
        // heartbeat starts once the worker has its requests.
        kit::dispatchMainSync([&] { shown.screen->loadFiles(3); });
        bench::StallProbe heartbeat(std::chrono::microseconds(16'667));
        while (!workerIdle())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        longestWait = std::max(longestWait, heartbeat.longestMilliseconds());
    }
    state.counters["thumbnails_per_s"]
        = benchmark::Counter(double(kProjects) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["longest_main_wait_ms"] = longestWait;
    state.SetLabel("one iteration = 100 documents rendered and curled, the folder composed; target: longest main wait "
                   "<= 16 ms");
    kit::dispatchMainSync([&] {
        shown.screen.reset();
        shown.root.reset();
        shown.host.reset();
    });
}
BENCHMARK(BM_ThumbnailsOfAFolderOfProjects)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bench::runBesideMainRunLoop();
    return 0;
}
