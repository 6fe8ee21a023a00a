// Opening a folder of 1,000 documents with their thumbnail files: from `loadFiles` to the pane's
// first composited frame (the claim: at most 200 ms), and beside it the time until every thumbnail
// read in the background has reached its tile. The same folder sorted by name, by date and back to
// the user's order, and switched between grid and list, each to the next composited frame within
// the same 200 ms.
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/foundation/FMSDCont.h"
#include "bench/filemanager/ScreenAnswers.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/BitmapContext.h"
#include "kit/host/TestHost.h"
#include "kit/ui/Compositor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kDocuments = 1000;

// A home whose "Local" folder holds 1,000 documents, each with a 240 x 200 thumbnail file.
class Library final {
public:
    Library()
        : home(std::filesystem::temp_directory_path() / kit::format("quillon-folder-bench-%d", ::getpid()))
    {
        ::setenv("QUILLON_HOME", home.c_str(), 1);
        if (!kit::createHomeFolders())
            std::abort();
        const std::filesystem::path data = kit::applicationSupportFolder();
        std::filesystem::create_directories(data / "Thumbnails/Local");
        std::filesystem::create_directories(data / "Documents/Local");
        kit::BitmapContext bitmap(kit::Size { 240, 200 }, true, 1);
        bitmap.context().setFillColor(kit::Color::rgb255(200, 180, 150));
        bitmap.context().fillRect(kit::Rect::make(0, 0, 240, 200));
        const auto png = bitmap.makeImage().pngData();
        std::ofstream xml(data / "Files.xml");
        xml << R"(<XML version="2.00"><Folder key="1" title="Local" isRoot="YES">)";
        for (int key = 1; key <= kDocuments; ++key) {
            const std::string thumbnail = kit::format("t%d", key);
            std::ofstream(data / "Thumbnails/Local" / (thumbnail + "_2x.png"), std::ios::binary)
                .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
            xml << kit::format(R"(<File key="%d" title="Plan %d" file="Plan %d.qlf" thumbnail="%@.png" )"
                               R"(modified="2024-03-07 09:05"></File>)",
                key, key, key, thumbnail);
        }
        xml << R"(</Folder><Folder key="2" title="Shared" isRoot="YES"></Folder></XML>)";
    }
    ~Library() { std::filesystem::remove_all(home); }

private:
    std::filesystem::path home;
};

void openFolderOfThousandDocuments(benchmark::State& state)
{
    Library library;
    kit::TestHost host("iphone-x");
    FMSDCont::resetProcessValuesForTesting();
    kit::UserDefaults::standard()->setBool("preloadedFilesCopied", true);
    auto answers = std::make_shared<bench::ScreenAnswers>();
    auto screen = FileManagerViewController::create(answers, bench::homeLibrary());
    host.show(std::make_shared<kit::View>());
    kit::ViewController::setRootViewController(host.window(), screen);
    host.advance(1);
    kit::Compositor compositor(screen->view(), 3);
    double allThumbnails = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        screen->loadFiles(1);
        compositor.update();
        const auto shown = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
        while (screen->pendingThumbnailReads() > 0) {
            std::this_thread::yield();
            host.runPostedWork();
        }
        allThumbnails += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["every_thumbnail_ms"] = 1000 * allThumbnails / static_cast<double>(state.iterations());
}
BENCHMARK(openFolderOfThousandDocuments)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Argument: 0 by name, 1 by date, 2 back to the user's order, 3 grid to list, 4 list to grid.
void sortOrSwitchThousandDocuments(benchmark::State& state)
{
    Library library;
    kit::TestHost host("iphone-x");
    FMSDCont::resetProcessValuesForTesting();
    kit::UserDefaults::standard()->setBool("preloadedFilesCopied", true);
    auto answers = std::make_shared<bench::ScreenAnswers>();
    auto screen = FileManagerViewController::create(answers, bench::homeLibrary());
    host.show(std::make_shared<kit::View>());
    kit::ViewController::setRootViewController(host.window(), screen);
    host.advance(1);
    kit::Compositor compositor(screen->view(), 3);
    const auto step = state.range(0);
    for (auto _ : state) {
        // The state before the step, not timed.
        screen->changeDisplayTo(step == 4 ? 1 : 0, step == 2 ? 1 : 0, 0, false);
        compositor.update();
        const auto start = std::chrono::steady_clock::now();
        switch (step) {
        case 0:
            screen->changeDisplayTo(0, 1, 0, false);
            break;
        case 1:
            screen->changeDisplayTo(0, 2, 1, false);
            break;
        case 2:
            screen->changeDisplayTo(0, 0, 0, false);
            break;
        default:
            screen->changeDisplayTo(step == 3 ? 1 : 0, 0, 0, false);
            break;
        }
        compositor.update();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(sortOrSwitchThousandDocuments)
    ->DenseRange(0, 4)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace
