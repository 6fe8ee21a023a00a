// Soak run of the SMB1 server, not part of CI: 100 smbclient sessions at once, over and over, for
// ten minutes (or the seconds given as the first argument). Reports the failed sessions and the
// resident size after the first minute and at the end; it passes with no failure and a final size
// within 10 % of the first-minute one.
#include "app/sharing/FileServer.h"
#include "app/sharing/smb/smb1server.h"
#include "bench/ResidentMemory.h"
#include "bench/sharing/WelcomingScreen.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kSessions = 100;

} // namespace

int main(int argc, char** argv)
{
    kit::setLogSink([](kit::LogLevel, std::string_view) {});
    const double seconds = argc > 1 ? std::atof(argv[1]) : 600;
    const fs::path root = fs::temp_directory_path() / ("quillon-smb-soak-" + std::to_string(::getpid()));
    fs::create_directories(root / "volume");
    std::ofstream(root / "volume" / "Plan.qlf") << std::string(1 << 20, 'p');
    auto clock = std::make_shared<kit::ManualClock>();
    kit::RunLoop::main().setClock(clock);
    auto screen = std::make_shared<WelcomingScreen>();
    SharingSettings settings;
    settings.smbPort = 0;
    settings.bindAddress = "127.0.0.1";
    FileServer server(screen, screen,
        "<XML><Volume key=\"1\" volumeName=\"Quillon\" fullPath=\"" + (root / "volume").string()
            + "\" useXmlForFileStrucure=\"YES\"><File key=\"1\" name=\"Plan.qlf\" "
              "systemName=\"Plan.qlf\"/></Volume></XML>",
        settings);
    server.startServer();
    server.allowConnectionToIp("127.0.0.1");
    const std::uint16_t port = server.smbServer()->port();

    std::atomic<bool> stop = false;
    std::atomic<int> sessions = 0;
    std::atomic<int> failures = 0;
    std::atomic<int> finished = 0;
    std::vector<std::jthread> clients;
    for (int index = 0; index < kSessions; ++index) {
        clients.emplace_back([&, index] {
            const fs::path local = root / ("client" + std::to_string(index));
            fs::create_directories(local);
            const std::string command = "cd '" + local.string() + "' && timeout 120 smbclient //127.0.0.1/Quillon -p "
                + std::to_string(port) + " -N --option='client min protocol=NT1' --option='client max protocol=NT1'"
                + " -c 'ls; get Plan.qlf; put Plan.qlf Copy" + std::to_string(index) + ".qlf; rm Copy"
                + std::to_string(index) + ".qlf' >/dev/null 2>&1";
            while (!stop) {
                if (std::system(command.c_str()) != 0)
                    ++failures;
                ++sessions;
            }
            ++finished;
        });
    }
    const auto start = std::chrono::steady_clock::now();
    long firstMinute = 0;
    for (;;) {
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (elapsed >= seconds)
            break;
        if (firstMinute == 0 && elapsed >= std::min(60.0, seconds / 2))
            firstMinute = bench::residentKilobytes();
        if (server.smbServer()->heldConnectionCount() > 0)
            clock->advance(smb1server::kNameLookupSeconds);
        kit::RunLoop::main().runUntil([] { return false; }, 0.01); // serves the sessions meanwhile
    }
    stop = true;
    while (finished < kSessions) { // the sessions under way end while the server still serves them
        if (server.smbServer()->heldConnectionCount() > 0)
            clock->advance(smb1server::kNameLookupSeconds);
        kit::RunLoop::main().runUntil([&] { return finished == kSessions; }, 0.01);
    }
    const long final = bench::residentKilobytes();
    std::printf("sessions %d, failed %d, resident after the first minute %ld KiB, at the end %ld KiB\n",
        sessions.load(), failures.load(), firstMinute, final);
    const bool passed = failures == 0 && final <= firstMinute * 11 / 10;
    server.stopServer();
    std::error_code ignored;
    fs::remove_all(root, ignored);
    std::printf("%s\n", passed ? "passed" : "FAILED");
    return passed ? 0 : 1;
}
