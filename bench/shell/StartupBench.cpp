// The application's start-up with warm caches: from launching `quillon` in a home used before (the
// setup assistant done, the sample projects in place) until its window first shows the file
// manager, against an empty SDL window started the same way in the same run (targets: at most
// 300 ms, and at most 3 × the empty window). Both run on the display in DISPLAY, else under
// xvfb-run. The moment of the first picture is seen by a probe loaded into each program
// (PresentProbe.cpp), so neither program is changed for the measurement.
#include "bench/BaselineRatio.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The descriptor the probe writes to in the started program.
constexpr int kProbeDescriptor = 100;
constexpr int kFirstPictureLimitMs = 60'000;
constexpr int kExitLimitMs = 30'000;

// Waits until the process has ended, asking it to end first; after the limit it is killed.
void endProcess(pid_t pid)
{
    ::kill(pid, SIGTERM);
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (handle >= 0) {
        pollfd ended { handle, POLLIN, 0 };
        if (::poll(&ended, 1, kExitLimitMs) != 1)
            ::kill(pid, SIGKILL);
        ::close(handle);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// Seconds from starting `command` with the probe loaded until its first picture has reached the
// display server, or a negative number when none came. The program is ended afterwards, untimed.
double secondsToFirstPicture(const std::vector<std::string>& command)
{
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, channel[1], kProbeDescriptor);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> environment { std::string("LD_PRELOAD=") + QUILLON_PRESENT_PROBE,
        "QUILLON_PRESENT_FD=" + std::to_string(kProbeDescriptor) };
    for (char** entry = environ; *entry; ++entry)
        if (!std::string_view(*entry).starts_with("LD_PRELOAD="))
            environment.emplace_back(*entry);
    std::vector<char*> arguments;
    for (const auto& argument : command)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    std::vector<char*> variables;
    for (auto& variable : environment)
        variables.push_back(variable.data());
    variables.push_back(nullptr);

    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, arguments[0], &actions, nullptr, arguments.data(), variables.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(channel[1]);
    double seconds = -1;
    if (spawned == 0) {
        pollfd presented { channel[0], POLLIN, 0 };
        char byte = 0;
        if (::poll(&presented, 1, kFirstPictureLimitMs) == 1 && ::read(channel[0], &byte, 1) == 1)
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
        endProcess(pid);
    }
    ::close(channel[0]);
    return seconds;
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

// Without a display the run goes on under a virtual one of its own.
void runOnADisplay(int argc, char** argv)
{
    if (std::getenv("DISPLAY"))
        return;
    std::vector<char*> arguments { const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
        const_cast<char*>("-screen 0 1280x1024x24") };
    for (int index = 0; index < argc; ++index)
        arguments.push_back(argv[index]);
    arguments.push_back(nullptr);
    ::execvp(arguments[0], arguments.data());
    std::perror("xvfb-run");
    std::exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    runOnADisplay(argc, argv);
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
