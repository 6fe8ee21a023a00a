// 200 documents of the cloud account arriving in the folder the file manager screen shows: the
// sign-in's pass downloads them one after another, each tile inserted framed and ringed, then
// unlocked. A 60 Hz heartbeat on the main thread measures its longest wait while they arrive
// (the claim: never longer than one frame, 16 ms), beside documents per second; the same
// synchronisation with no screen runs in the same program, against the same stand-in service.
#include "app/cloud/CloudSynchroniser.h"
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/foundation/FMSDCont.h"
#include "app/library/DocumentLibrary.h"
#include "bench/RunLoopBenchmarks.h"
#include "bench/filemanager/ScreenAnswers.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/host/TestHost.h"
#include "tests/support/cloud/StandinProcess.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kDocuments = 200;
constexpr std::size_t kDocumentBytes = 16 * 1024;

// One stand-in service whose account holds "/Quillon/Inbox" with the 200 documents, for the run.
struct Service {
    Service()
        : folder(fs::temp_directory_path() / kit::format("quillon-cloud-downloads-bench-%d", ::getpid()))
    {
        fs::create_directories(folder);
        standin = std::make_unique<test::cloud::StandinProcess>(folder / "standin");
        standin->account("bench@example.com");
        for (const char* path : { "/Quillon", "/Quillon/Inbox" })
            standin->control("files", { { "email", "bench@example.com" }, { "path", path } });
        for (int index = 1; index <= kDocuments; ++index)
            standin->control("files",
                { { "email", "bench@example.com" }, { "path", kit::format("/Quillon/Inbox/Doc %d.qlf", index) },
                    { "content", std::string(kDocumentBytes, static_cast<char>('a' + index % 26)) } });
        ::setenv("QUILLON_CLOUD_CONFIG", standin->configFile.c_str(), 1);
    }
    ~Service()
    {
        standin.reset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    fs::path folder;
    std::unique_ptr<test::cloud::StandinProcess> standin;
};

Service& service()
{
    static Service shared;
    return shared;
}

// A fresh home whose "Local" root (1) holds the empty folder "Inbox" (3).
class Home final {
public:
    explicit Home(int run)
        : root(service().folder / kit::format("home-%d", run))
    {
        ::setenv("QUILLON_HOME", root.c_str(), 1);
        if (!kit::createHomeFolders())
            std::abort();
        FMSDCont::resetProcessValuesForTesting();
        kit::UserDefaults::standard()->setBool("preloadedFilesCopied", true);
        kit::UserDefaults::standard()->setBool(CloudSynchroniser::kLoginKey, true);
        const fs::path data = kit::applicationSupportFolder();
        fs::create_directories(data / "Documents/Local/Inbox");
        std::ofstream(data / "Files.xml") << R"(<XML version="2.00"><Folder key="1" title="Local" isRoot="YES">)"
                                             R"(<Folder key="3" title="Inbox"></Folder></Folder>)"
                                             R"(<Folder key="2" title="Shared" isRoot="YES"></Folder></XML>)";
    }
    ~Home()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    std::size_t arrived() const
    {
        std::size_t count = 0;
        std::error_code ignored;
        for (const auto& entry :
            fs::directory_iterator(fs::path(kit::applicationSupportFolder()) / "Documents/Local/Inbox", ignored))
            count += entry.is_regular_file();
        return count;
    }

private:
    fs::path root;
};

// The heartbeat's longest wait, and the same less the main thread's wait for a processor: on a
// loaded machine the first also counts time the process was ready but not running.
struct Waits {
    double longest = 0;
    double held = 0;
};

// Signs in (main thread) and returns once the 200 documents are on disk and the queue is idle;
// the heartbeat runs meanwhile. Returns the longest waits in milliseconds, or none when the
// sign-in failed.
std::optional<Waits> downloadAll(CloudSynchroniser& sync, const Home& home)
{
    bool failed = false;
    kit::dispatchMainSync([&] {
        sync.internetReachable = true;
        static_cast<void>(sync.koofrLoginWithUserName(
            "bench@example.com", "pw", [] {}, [&failed](const std::optional<kit::Error>&) { failed = true; }));
    });
    bench::StallProbe heartbeat(std::chrono::microseconds(16'667));
    for (;;) {
        bool done = false;
        kit::dispatchMainSync([&] {
            const auto& queue = sync.queue;
            done = failed
                || (home.arrived() == static_cast<std::size_t>(kDocuments) && !sync.pass.fetchingMounts
                    && !sync.pass.fetchingActivities && !queue.koofrActionExecuting
                    && (!queue.koofrQueue || queue.koofrQueue->empty()));
        });
        if (done)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (failed)
        return std::nullopt;
    return Waits { heartbeat.longestMilliseconds(), heartbeat.longestHeldMilliseconds() };
}

// Runs the downloads and keeps their time and the longest waits.
void measure(benchmark::State& state, CloudSynchroniser& sync, const Home& home, Waits& most, double& seconds)
{
    const auto start = std::chrono::steady_clock::now();
    const auto waits = downloadAll(sync, home);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!waits) {
        state.SkipWithError("the sign-in failed");
        return;
    }
    most.longest = std::max(most.longest, waits->longest);
    most.held = std::max(most.held, waits->held);
}

void report(benchmark::State& state, const Waits& most, double seconds)
{
    state.counters["documents_per_s"] = double(kDocuments) * double(state.iterations()) / seconds;
    state.counters["longest_main_wait_ms"] = most.longest;
    state.counters["longest_main_held_ms"] = most.held;
}

void BM_DownloadsIntoTheOpenFolder(benchmark::State& state)
{
    static_cast<void>(service());
    Waits most;
    double seconds = 0;
    int run = 0;
    for (auto _ : state) {
        Home home(++run);
        std::unique_ptr<kit::TestHost> host;
        const auto answers = std::make_shared<bench::ScreenAnswers>();
        std::shared_ptr<FileManagerViewController> screen;
        kit::dispatchMainSync([&] {
            host = std::make_unique<kit::TestHost>("iphone-x");
            screen = FileManagerViewController::create(answers, bench::homeLibrary());
            host->show(std::make_shared<kit::View>());
            kit::ViewController::setRootViewController(host->window(), screen);
            host->advance(1);
            screen->loadFiles(3);
        });
        measure(state, screen->cloudSynchroniser(), home, most, seconds);
        kit::dispatchMainSync([&] {
            screen.reset();
            host.reset();
        });
    }
    report(state, most, seconds);
    state.SetLabel("200 documents of 16 kB into the open folder; target: longest main wait <= 16 ms");
}
BENCHMARK(BM_DownloadsIntoTheOpenFolder)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void BM_DownloadsWithNoScreen(benchmark::State& state)
{
    static_cast<void>(service());
    Waits most;
    double seconds = 0;
    int run = 100;
    for (auto _ : state) {
        Home home(++run);
        std::shared_ptr<DocumentLibrary> library;
        std::unique_ptr<CloudSynchroniser> sync;
        kit::dispatchMainSync([&] {
            library = bench::homeLibrary();
            sync = std::make_unique<CloudSynchroniser>(*library);
        });
        measure(state, *sync, home, most, seconds);
        kit::dispatchMainSync([&] {
            sync.reset();
            library.reset();
        });
    }
    report(state, most, seconds);
    state.SetLabel("the same 200 documents, synchroniser alone");
}
BENCHMARK(BM_DownloadsWithNoScreen)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bench::runBesideMainRunLoop();
    return 0;
}
