// Throughput of the SMB1 server against outside baselines in the same run: 200 MB read (get) and
// written (put) by smbclient against our server and against Samba's smbd (NT1, started here with a
// temporary configuration on a free port), and a plain loopback socket copy of the same bytes. The
// targets: our time at most smbd's, and at most twice the socket copy's (at least half its speed).
// The AFP server moves the same 200 MB each way for a client in pieces of its request quantum; its
// time should stay at or below our SMB server's.
#include "app/sharing/FileServer.h"
#include "app/sharing/afp/MRFSServer.h"
#include "app/sharing/smb/smb1server.h"
#include "bench/BaselineRatio.h"
#include "bench/sharing/AFPBenchClient.h"
#include "bench/sharing/WelcomingScreen.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <optional>
#include <pwd.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kTotal = 200u << 20;

std::uint16_t freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

bool accepts(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// Samba's server, which lives in an sbin folder that an ordinary user's PATH often leaves out.
std::optional<fs::path> smbdProgram()
{
    std::vector<fs::path> folders;
    std::istringstream path(std::getenv("PATH") ? std::getenv("PATH") : "");
    for (std::string folder; std::getline(path, folder, ':');)
        folders.emplace_back(folder);
    for (const char* sbin : { "/usr/local/sbin", "/usr/sbin", "/sbin" })
        folders.emplace_back(sbin);
    for (const auto& folder : folders) {
        if (!folder.empty() && ::access((folder / "smbd").c_str(), X_OK) == 0)
            return folder / "smbd";
    }
    return std::nullopt;
}

// The account the benchmark runs as: smbd can serve its guests only as that account unless it runs
// as root.
std::string accountName()
{
    const passwd* account = ::getpwuid(::geteuid());
    return account ? account->pw_name : "nobody";
}

struct Setup {
    fs::path root = fs::temp_directory_path() / ("quillon-smb-bench-" + std::to_string(::getpid()));
    fs::path ours = root / "ours";
    fs::path samba = root / "samba";
    fs::path local = root / "local";
    std::shared_ptr<kit::ManualClock> clock = std::make_shared<kit::ManualClock>();
    std::shared_ptr<WelcomingScreen> screen = std::make_shared<WelcomingScreen>(ours);
    std::unique_ptr<FileServer> server;
    std::uint16_t sambaPort = freePort();
    pid_t smbd = -1;

    Setup()
    {
        for (const auto& folder : { ours, samba, local, root / "samba-state" })
            fs::create_directories(folder);
        // smbd running as an ordinary account lets a guest write only where everyone may.
        fs::permissions(samba, fs::perms::all);
        std::vector<char> block(1 << 20);
        for (std::size_t index = 0; index < block.size(); ++index)
            block[index] = static_cast<char>(index * 31);
        for (const auto& file : { ours / "Big.qlf", samba / "Big.qlf", local / "Up.qlf" }) {
            std::ofstream out(file, std::ios::binary);
            for (std::size_t done = 0; done < kTotal; done += block.size())
                out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        kit::RunLoop::main().setClock(clock);
        SharingSettings settings;
        settings.smbPort = 0;
        settings.bindAddress = "127.0.0.1";
        server = std::make_unique<FileServer>(screen, screen,
            "<XML><Volume key=\"1\" volumeName=\"Quillon\" fullPath=\"" + ours.string()
                + "\" useXmlForFileStrucure=\"YES\"><File key=\"1\" name=\"Big.qlf\" "
                  "systemName=\"Big.qlf\"/></Volume></XML>",
            settings);
        server->startServer();
        server->allowConnectionToIp("127.0.0.1");
        startSmbd();
    }

    ~Setup()
    {
        if (smbd > 0) {
            ::kill(smbd, SIGTERM);
            ::waitpid(smbd, nullptr, 0);
        }
        server.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    void startSmbd()
    {
        const auto program = smbdProgram();
        if (!program) {
            std::fprintf(stderr, "smbd not found on PATH nor in the sbin folders: no smbd baseline\n");
            return;
        }
        const auto state = root / "samba-state";
        const std::string account = accountName();
        std::ofstream(root / "smb.conf")
            << "[global]\n smb ports = " << sambaPort << "\n interfaces = lo\n bind interfaces only = yes\n"
            << " server min protocol = NT1\n map to guest = bad user\n guest account = " << account
            << "\n lock directory = " << state.string() << "\n state directory = " << state.string()
            << "\n cache directory = " << state.string() << "\n private dir = " << state.string()
            << "\n pid directory = " << state.string() << "\n ncalrpc dir = " << state.string()
            << "/ncalrpc\n log file = " << state.string() << "/log\n"
            << " disable netbios = yes\n load printers = no\n[Quillon]\n path = " << samba.string()
            << "\n guest ok = yes\n read only = no\n force user = " << account << "\n";
        smbd = ::fork();
        if (smbd == 0) {
            ::setsid(); // smbd signals its whole process group when it stops
            // smbd in the foreground ends when its standard input, if a pipe, reaches its end (as a
            // list piped to the benchmark does), so it gets none of the benchmark's.
            const int nothing = ::open("/dev/null", O_RDONLY);
            ::dup2(nothing, STDIN_FILENO);
            ::execl(program->c_str(), "smbd", "--foreground", "--no-process-group", "-s", (root / "smb.conf").c_str(),
                nullptr);
            ::_exit(127);
        }
        // smbd has no readiness signal: its port answering is the sign, unless it ended first.
        for (int tries = 0; tries < 200 && !accepts(sambaPort); ++tries) {
            if (::waitpid(smbd, nullptr, WNOHANG) == smbd) {
                // The log goes with the benchmark's folder, so it is shown here.
                std::ifstream log(state / "log");
                const std::string text { std::istreambuf_iterator<char>(log), {} };
                std::fprintf(stderr, "smbd ended at its start; its log:\n%s\n", text.c_str());
                smbd = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    // One smbclient run; the main loop serves our server meanwhile. Seconds of wall time.
    double smbclient(std::uint16_t port, const std::string& commands, bool servedByUs)
    {
        const std::string command = "cd '" + local.string() + "' && timeout 300 smbclient //127.0.0.1/Quillon -p "
            + std::to_string(port) + " -N --option='client min protocol=NT1' --option='client max protocol=NT1' -c '"
            + commands + "' >/dev/null 2>&1";
        std::atomic<bool> done = false;
        int status = -1;
        const auto start = std::chrono::steady_clock::now();
        std::jthread client([&] {
            status = std::system(command.c_str());
            done = true;
            kit::RunLoop::main().wakeUp();
        });
        while (!done) {
            if (servedByUs && server->smbServer()->heldConnectionCount() > 0)
                clock->advance(smb1server::kNameLookupSeconds);
            kit::RunLoop::main().runUntil([&] { return done.load(); }, 0.01);
        }
        client.join();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return status == 0 ? seconds : -1;
    }
};

Setup& setup()
{
    static Setup shared;
    return shared;
}

void runTransfer(benchmark::State& state, bool ours, const std::string& commands)
{
    auto& bench = setup();
    if (!ours && bench.smbd < 0) {
        state.SkipWithError("smbd did not start");
        return;
    }
    for (auto _ : state) {
        const double seconds
            = bench.smbclient(ours ? bench.server->smbServer()->port() : bench.sambaPort, commands, ours);
        if (seconds < 0) {
            state.SkipWithError("smbclient failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
}

void BM_OursGet(benchmark::State& state)
{
    runTransfer(state, true, "get Big.qlf");
}
void BM_SmbdGet(benchmark::State& state)
{
    runTransfer(state, false, "get Big.qlf");
}
void BM_OursPut(benchmark::State& state)
{
    runTransfer(state, true, "put Up.qlf; rm Up.qlf");
}
void BM_SmbdPut(benchmark::State& state)
{
    runTransfer(state, false, "put Up.qlf; rm Up.qlf");
}

// One AFP client run on its own thread while the main loop serves; seconds of wall time or -1.
double afpTransfer(bool download)
{
    auto& bench = setup();
    const std::uint16_t port = bench.server->afpServer()->listener().port();
    std::atomic<bool> done = false;
    bool ok = false;
    const auto start = std::chrono::steady_clock::now();
    std::jthread client([&] {
        AFPBenchClient afp(port);
        if (afp.login("Quillon"))
            ok = download ? afp.download("Big.qlf") == kTotal : afp.upload("Up.qlf", kTotal, true);
        done = true;
        kit::RunLoop::main().wakeUp();
    });
    while (!done)
        kit::RunLoop::main().runUntil([&] { return done.load(); }, 0.01);
    client.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::error_code ignored;
    fs::remove(bench.ours / "Up.qlf", ignored); // the screen's part of a removal, which WelcomingScreen skips
    return ok ? seconds : -1;
}

void runAfpTransfer(benchmark::State& state, bool download)
{
    for (auto _ : state) {
        const double seconds = afpTransfer(download);
        if (seconds < 0) {
            state.SkipWithError("the AFP transfer failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
}

void BM_AfpGet(benchmark::State& state)
{
    runAfpTransfer(state, true);
}
void BM_AfpPut(benchmark::State& state)
{
    runAfpTransfer(state, false);
}

// The same bytes through a loopback socket with blocking calls: the ceiling any server meets.
void BM_SocketCopy(benchmark::State& state)
{
    for (auto _ : state) {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener, 1);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        const int sender = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::connect(sender, reinterpret_cast<sockaddr*>(&address), sizeof address);
        const int receiver = ::accept(listener, nullptr, nullptr);
        const auto start = std::chrono::steady_clock::now();
        std::jthread reader([&] {
            std::vector<char> buffer(1 << 16);
            std::size_t got = 0;
            while (got < kTotal) {
                const ssize_t n = ::read(receiver, buffer.data(), buffer.size());
                if (n <= 0)
                    break;
                got += static_cast<std::size_t>(n);
            }
        });
        std::vector<char> block(1 << 16, 'x');
        for (std::size_t sent = 0; sent < kTotal;) {
            const ssize_t n = ::write(sender, block.data(), block.size());
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
        reader.join();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        for (const int fd : { sender, receiver, listener })
            ::close(fd);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
}

BENCHMARK(BM_OursGet)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmbdGet)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursPut)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmbdPut)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AfpGet)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AfpPut)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SocketCopy)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    kit::setLogSink([](kit::LogLevel, std::string_view) {});
    const bench::RatioClaim claims[] = {
        { "SMB get, ours / smbd", { "BM_OursGet/iterations:3/manual_time" }, { "BM_SmbdGet/iterations:3/manual_time" },
            1.0 },
        { "SMB put, ours / smbd", { "BM_OursPut/iterations:3/manual_time" }, { "BM_SmbdPut/iterations:3/manual_time" },
            1.0 },
        { "SMB get, ours / socket copy", { "BM_OursGet/iterations:3/manual_time" },
            { "BM_SocketCopy/iterations:3/manual_time" }, 2.0 },
        { "SMB put, ours / socket copy", { "BM_OursPut/iterations:3/manual_time" },
            { "BM_SocketCopy/iterations:3/manual_time" }, 2.0 },
        { "AFP get / SMB get, ours", { "BM_AfpGet/iterations:3/manual_time" },
            { "BM_OursGet/iterations:3/manual_time" }, 1.0 },
        { "AFP put / SMB put, ours", { "BM_AfpPut/iterations:3/manual_time" },
            { "BM_OursPut/iterations:3/manual_time" }, 1.0 },
    };
    return bench::runWithRatios(argc, argv, claims);
}
