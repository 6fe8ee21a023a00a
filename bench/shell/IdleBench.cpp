// Processor time of the whole application idle in the file manager on a display, from the moment it
// has settled: with the add arrow bouncing (a home where "+" was never used) and, beside it, the
// same window with nothing moving (the same home once "+" has been used). Each iteration is one
// second of the idle application, and its time is the processor time the process used in that
// second, all threads, user and system: 30 ms reads as 3 % of a core. Target: the bouncing arrow
// (a 15 by 11 point area) at most 10 ms per second; an animation costs what it changes, neither the
// whole window nor a walk of the whole view tree every frame.
// The application runs on the display in DISPLAY, else under xvfb-run.
#include "bench/BaselineRatio.h"
#include "bench/shell/DisplayedProgram.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// What the start does after its first picture (thumbnails, the search index, the tool bar's fades)
// is over by then on a loaded machine; what follows is idle.
constexpr auto kSettle = std::chrono::seconds(8);

// A home of its own, used as a user's is: the first start shows the setup assistant, the second
// puts the sample projects in the file manager. Where "+" counts as used, the arrow stays away.
class IdleHome final {
public:
    explicit IdleHome(bool plusButtonUsed)
    {
        fs::create_directories(home);
        for (int start = 0; start < 2; ++start)
            if (bench::DisplayedProgram(command()).secondsToFirstPicture() < 0)
                ready = false;
        if (plusButtonUsed)
            ready = ready && markPlusButtonUsed();
    }
    ~IdleHome() { fs::remove_all(home); }
    IdleHome(const IdleHome&) = delete;
    IdleHome& operator=(const IdleHome&) = delete;

    std::vector<std::string> command() const
    {
        // The home is the program's own: each start is given it in its environment.
        return { "/usr/bin/env", "QUILLON_HOME=" + home.string(), QUILLON_APPLICATION, "--no-sharing" };
    }

    bool ready = true;

private:
    // The user defaults are an XML property list: the key goes in before the dictionary closes.
    bool markPlusButtonUsed() const
    {
        const fs::path defaults = home / "Library" / "Preferences" / "quillon.plist";
        std::stringstream text;
        text << std::ifstream(defaults).rdbuf();
        std::string plist = text.str();
        const auto end = plist.rfind("</dict>");
        if (end == std::string::npos)
            return false;
        plist.insert(end, "\t<key>plusButtonUsed</key>\n\t<true/>\n");
        std::ofstream(defaults, std::ios::trunc) << plist;
        return true;
    }

    const fs::path home = fs::temp_directory_path()
        / ("quillon-idle-bench-" + std::to_string(::getpid()) + "-" + std::to_string(++made));
    static inline int made = 0;
};

void processorTimePerSecond(benchmark::State& state, bool plusButtonUsed)
{
    const IdleHome home(plusButtonUsed);
    if (!home.ready) {
        state.SkipWithError("the application did not reach the file manager in its first starts");
        return;
    }
    bench::DisplayedProgram application(home.command());
    if (application.secondsToFirstPicture() < 0) {
        state.SkipWithError("the application showed no picture");
        return;
    }
    std::this_thread::sleep_for(kSettle);
    for (auto _ : state) {
        const double before = application.processorSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double after = application.processorSeconds();
        if (before < 0 || after < 0) {
            state.SkipWithError("the application ended");
            break;
        }
        state.SetIterationTime(after - before);
    }
}

void idleWithAddArrow(benchmark::State& state)
{
    processorTimePerSecond(state, false);
}
BENCHMARK(idleWithAddArrow)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void idleWithNothingMoving(benchmark::State& state)
{
    processorTimePerSecond(state, true);
}
BENCHMARK(idleWithNothingMoving)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    bench::runOnADisplay(argc, argv);
    const bench::TimeClaim times[] = {
        { "idle file manager with the add arrow bouncing, processor time per second",
            "idleWithAddArrow/iterations:10/manual_time", 0.01 },
    };
    return bench::runWithClaims(argc, argv, {}, times);
}
