// Soak run of the file servers, started by hand (not by scripts/bench): 50 `smbclient` sessions at
// once listing the share and fetching a document, over and over, for two minutes (or the seconds
// given as the first argument); then the same over AFP with the benchmark's own client. For each
// it reports the failed sessions (target 0), the resident size once the sessions run and at the
// end (target: within 10 %), and the longest the main thread was held by one thing while they ran
// (target 16 ms, a frame): as measured, and less the time the main thread waited for a processor,
// which on a machine busy with other work is the system's doing, not the server's.
#include "app/sharing/FileServer.h"
#include "app/sharing/afp/AFPListener.h"
#include "app/sharing/afp/MRFSServer.h"
#include "app/sharing/smb/smb1server.h"
#include "bench/ResidentMemory.h"
#include "bench/RunLoopBenchmarks.h"
#include "bench/sharing/AFPBenchClient.h"
#include "bench/sharing/WelcomingScreen.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kSessions = 50;
constexpr std::uint64_t kDocumentSize = 1 << 20;
constexpr double kLongestStallMilliseconds = 16;

// Runs `command` through the shell as another computer's client would run; true when it ended with
// status 0. It is spawned, not forked: a fork copies this process's memory map holding its
// allocator's and its map's locks, which would hold the server's threads, the main one among them.
// And it runs in a session of its own, so that the system shares the processors between the
// clients and the server as between two programs, instead of between the server's main thread
// and fifty clients.
bool run(const std::string& command)
{
    const char* arguments[] = { "sh", "-c", command.c_str(), nullptr };
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t child = -1;
    const int spawned
        = ::posix_spawn(&child, "/bin/sh", nullptr, &attributes, const_cast<char* const*>(arguments), environ);
    ::posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        return false;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const char* verdict(bool met)
{
    return met ? "met" : "MISSED";
}

// Turns the main loop while the servers serve: the manual clock follows real time, so the servers'
// timers run as in the application. The loopback address is let in before the sessions start, so
// its connections are served at once and none waits for a name.
class MainLoop final {
public:
    explicit MainLoop(kit::ManualClock& clock)
        : clock(clock)
    {
    }

    void turnUntil(const std::function<bool()>& done)
    {
        while (!done()) {
            const auto now = std::chrono::steady_clock::now();
            clock.advance(std::chrono::duration<double>(now - last).count());
            last = now;
            static_cast<void>(kit::RunLoop::main().runUntil(done, 0.01));
        }
    }

private:
    kit::ManualClock& clock;
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
};

// Runs `session` on kSessions threads over and over for `seconds`, then reports.
void soak(const char* title, double seconds, MainLoop& loop, const std::function<bool(int)>& session)
{
    std::atomic<bool> stop = false;
    std::atomic<int> sessions = 0;
    std::atomic<int> failures = 0;
    std::atomic<int> finished = 0;
    bench::StallProbe probe;
    std::vector<std::jthread> clients;
    for (int index = 0; index < kSessions; ++index) {
        clients.emplace_back([&, index] {
            while (!stop) {
                if (!session(index))
                    ++failures;
                ++sessions;
            }
            ++finished;
            kit::RunLoop::main().wakeUp();
        });
    }
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed
        = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    // Measured once every client has had time for a round, so the start is the server under load.
    loop.turnUntil([&] { return elapsed() >= std::min(10.0, seconds / 4); });
    const long startKilobytes = bench::residentKilobytes();
    loop.turnUntil([&] { return elapsed() >= seconds; });
    stop = true;
    loop.turnUntil([&] { return finished == kSessions; }); // the sessions under way end while served
    clients.clear();
    const long endKilobytes = bench::residentKilobytes();
    const double growth
        = 100.0 * static_cast<double>(endKilobytes - startKilobytes) / static_cast<double>(startKilobytes);
    const double stall = probe.longestMilliseconds();
    std::printf("%s, %d sessions at once for %.0f s: %d sessions\n", title, kSessions, seconds, sessions.load());
    std::printf("  errors: %d (target 0: %s)\n", failures.load(), verdict(failures == 0));
    std::printf("  resident memory: %ld KiB at the start, %ld KiB at the end, %+.1f %% (target within 10 %%: %s)\n",
        startKilobytes, endKilobytes, growth, verdict(growth <= 10 && growth >= -10));
    std::printf("  longest main-thread stall: %.1f ms (target <= %.0f ms: %s)\n", stall, kLongestStallMilliseconds,
        verdict(stall <= kLongestStallMilliseconds));
    const double held = probe.longestHeldMilliseconds();
    double load = 0;
    ::getloadavg(&load, 1);
    std::printf("  the same less the main thread's wait for a processor: %.1f ms (target <= %.0f ms: %s; the "
                "machine's load meanwhile %.1f on %u processors)\n",
        held, kLongestStallMilliseconds, verdict(held <= kLongestStallMilliseconds), load,
        std::thread::hardware_concurrency());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    kit::setLogSink([](kit::LogLevel, std::string_view) {});
    const double seconds = argc > 1 ? std::atof(argv[1]) : 120;
    const fs::path root = fs::temp_directory_path() / ("quillon-sharing-soak-" + std::to_string(::getpid()));
    fs::create_directories(root / "volume");
    std::ofstream(root / "volume" / "Plan.qlf") << std::string(kDocumentSize, 'p');
    auto clock = std::make_shared<kit::ManualClock>();
    kit::RunLoop::main().setClock(clock);
    auto screen = std::make_shared<WelcomingScreen>(root / "volume");
    SharingSettings settings;
    settings.smbPort = 0;
    settings.afpPort = 0;
    settings.netbiosNamePort = 0;
    settings.netbiosDatagramPort = 0;
    settings.bindAddress = "127.0.0.1";
    FileServer server(screen, screen,
        "<XML><Volume key=\"1\" volumeName=\"Quillon\" fullPath=\"" + (root / "volume").string()
            + "\" useXmlForFileStrucure=\"YES\"><File key=\"1\" name=\"Plan.qlf\" "
              "systemName=\"Plan.qlf\"/></Volume></XML>",
        settings);
    server.startServer();
    server.allowConnectionToIp("127.0.0.1");
    if (!server.smbServer() || !server.afpServer()) {
        std::printf("the servers did not start\n");
        return 1;
    }
    MainLoop loop(*clock);

    const std::uint16_t smbPort = server.smbServer()->port();
    soak("SMB (smbclient)", seconds, loop, [&](int index) {
        const fs::path local = root / ("client" + std::to_string(index));
        fs::create_directories(local);
        const std::string command = "cd '" + local.string() + "' && timeout 60 smbclient //127.0.0.1/Quillon -p "
            + std::to_string(smbPort) + " -N --option='client min protocol=NT1' --option='client max protocol=NT1'"
            + " -c 'ls; get Plan.qlf' >/dev/null 2>&1";
        return run(command) && fs::file_size(local / "Plan.qlf") == kDocumentSize;
    });

    const std::uint16_t afpPort = server.afpServer()->listener().port();
    soak("AFP (the benchmark's client)", seconds, loop, [&](int) {
        AFPBenchClient client(afpPort);
        return client.login("Quillon") && client.list().value_or(0) > 0
            && client.download("Plan.qlf").value_or(0) == kDocumentSize && client.logout();
    });

    server.stopServer();
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
