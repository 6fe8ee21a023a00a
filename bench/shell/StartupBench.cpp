// The application's start-up with warm caches: from launching `quillon` in a home used before (the
// setup assistant done, the sample projects in place) until its window first shows the file
// manager, against an empty SDL window started the same way in the same run (targets: at most
// 300 ms, and at most 3 × the empty window). Both run on the display in DISPLAY, else under
// xvfb-run. The moment of the first picture is seen by a probe loaded into each program
// (PresentProbe.cpp), so neither program is changed for the measurement.
#include "bench/BaselineRatio.h"
#include "bench/shell/DisplayedProgram.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Seconds from starting `command` until its first picture has reached the display server, or a
// negative number when none came. The program is ended afterwards, untimed.
double secondsToFirstPicture(const std::vector<std::string>& command)
{
    return bench::DisplayedProgram(command).secondsToFirstPicture();
}

// A home of its own for the benchmark, used the way a user's is: the first start shows the setup
// assistant, the second copies the sample projects into the file manager; later starts are the
// ones measured.
class UsedHome final {
public:
    UsedHome()
    {
        fs::create_directories(home);
        ::setenv("QUILLON_HOME", home.c_str(), 1);
        for (int start = 0; start < 2; ++start)
            if (secondsToFirstPicture(command()) < 0)
                ready = false;
    }
    ~UsedHome() { fs::remove_all(home); }
    UsedHome(const UsedHome&) = delete;
    UsedHome& operator=(const UsedHome&) = delete;

    static std::vector<std::string> command() { return { QUILLON_APPLICATION, "--no-sharing" }; }

    const fs::path home = fs::temp_directory_path() / ("quillon-startup-bench-" + std::to_string(::getpid()));
    bool ready = true;
};

void timeStarts(benchmark::State& state, const std::vector<std::string>& command)
{
    // Warms the caches: the program, its libraries and what it reads.
    if (secondsToFirstPicture(command) < 0) {
        state.SkipWithError("the program showed no picture");
        return;
    }
    for (auto _ : state) {
        const double seconds = secondsToFirstPicture(command);
        if (seconds < 0) {
            state.SkipWithError("the program showed no picture");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

void launchToFileManager(benchmark::State& state)
{
    static const UsedHome home;
    if (!home.ready) {
        state.SkipWithError("the application did not reach the file manager in its first starts");
        return;
    }
    timeStarts(state, UsedHome::command());
}
BENCHMARK(launchToFileManager)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void launchEmptySdlWindow(benchmark::State& state)
{
    timeStarts(state, { QUILLON_EMPTY_SDL_WINDOW });
}
BENCHMARK(launchEmptySdlWindow)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    bench::runOnADisplay(argc, argv);
    const bench::TimeClaim times[] = {
        { "launch to the file manager's first frame (warm caches)", "launchToFileManager/iterations:10/manual_time",
            0.3 },
    };
    const bench::RatioClaim ratios[] = {
        { "launch to the file manager's first frame / an empty SDL window's first frame",
            { "launchToFileManager/iterations:10/manual_time" }, { "launchEmptySdlWindow/iterations:10/manual_time" },
            3 },
    };
    return bench::runWithClaims(argc, argv, ratios, times);
}
