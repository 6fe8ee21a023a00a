// A document's note turning over into the notepad on the "ipad-2" profile: every frame of the
// 0.9 s flip composited at 60 frames a second of animation time, reported as the frames per
// second the compositor reaches (the claim: at least 30).
#include "app/filemanager/browser/FMFileView.h"
#include "app/filemanager/screen/FileManagerNotes.h"
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/foundation/FMSDCont.h"
#include "bench/filemanager/ScreenAnswers.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/host/TestHost.h"
#include "kit/ui/Compositor.h"
#include "kit/ui/Device.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// Builds a throwaway home whose catalogue holds one document with a note, shows the file manager
// over it, then repeatedly opens the note, steps through the flip and closes it. Animation time
// comes from the host's simulated clock, while the cost of each flip is read from the steady
// clock, so the reported rate can lie above or below 60. The home and its catalogue have to be on
// disk before the library and screen are created from them.
constexpr double kFrame = 1.0 / 60;

void noteFlipFrames(benchmark::State& state)
{
    const std::filesystem::path home
        = std::filesystem::temp_directory_path() / kit::format("quillon-note-bench-%d", ::getpid());
    ::setenv("QUILLON_HOME", home.c_str(), 1);
    if (!kit::createHomeFolders())
        std::abort();
    {
        // This inner block ends before the home is removed, so the host, screen and compositor go
        // away while their files still exist.
        kit::TestHost host("ipad-2");
        FMSDCont::resetProcessValuesForTesting();
        const std::filesystem::path data = kit::applicationSupportFolder();
        std::filesystem::create_directories(data / "Documents/Local");
        std::ofstream(data / "Documents/Local/Plan.qlf") << "plan";
        std::ofstream(data / "Files.xml") << R"(<XML version="2.00"><Folder key="1" title="Local" isRoot="YES">)"
                                             R"(<File key="1" title="Plan" file="Plan.qlf" note="Door 82 cm"></File>)"
                                             R"(</Folder><Folder key="2" title="Shared" isRoot="YES"></Folder></XML>)";
        kit::UserDefaults::standard()->setBool("preloadedFilesCopied", true);
        auto answers = std::make_shared<bench::ScreenAnswers>();
        auto screen = FileManagerViewController::create(answers, bench::homeLibrary());
        host.show(std::make_shared<kit::View>());
        kit::ViewController::setRootViewController(host.window(), screen);
        host.advance(1);
        std::shared_ptr<ZEBItemView> plan;
        for (const auto& item : screen->filesView().items())
            if (std::dynamic_pointer_cast<FMFileView>(item))
                plan = item;
        if (!plan)
            std::abort();
        kit::Compositor compositor(screen->view(), kit::Device::scale());
        // Drawing everything once here keeps the first full composition out of the timed frames.
        compositor.redraw();
        long long frames = 0;
        double seconds = 0;
        for (auto _ : state) {
            // Opening the note stays outside the timed span, which starts on the next line.
            screen->openNote(*plan);
            const auto start = std::chrono::steady_clock::now();
            // With a flip of 0.9 s and steps of 1/60 s this makes about 54 passes; rounding in the
            // repeated addition decides whether one more fits.
            for (double t = 0; t < FileManagerNotes::kFlipDuration; t += kFrame) {
                host.advance(kFrame);
                compositor.update();
                ++frames;
            }
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            seconds += took;
            state.SetIterationTime(took);
            // Closing and one further simulated second, both untimed, let the next iteration open
            // the note afresh.
            screen->noteFlip().noteView()->close();
            host.advance(1);
        }
        // An average over all iterations: 162 frames in 2.7 s would give 60.
        state.counters["frames_per_second"] = static_cast<double>(frames) / seconds;
    }
    std::filesystem::remove_all(home);
}
BENCHMARK(noteFlipFrames)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
