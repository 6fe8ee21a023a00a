/*
 * Runs eight session threads against one FileServer while the main thread keeps answering for the
 * same addresses and replacing the map. The delegate's calls hop to the main thread, so the
 * sessions get on only while the main loop is turned. Both sides meet in one atomic counter, which
 * ends the main loop once the last session is done; otherwise the deadline ends it.
 */
#include "kit/foundation/RunLoop.h"
#include "tests/app/sharing/FileServerTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 40;

// Keys start at 10, so T0 has key 10 and T7 key 17. The names must match the "/T" paths
// workInFolder builds.
std::string folders()
{
    std::string content;
    for (int index = 0; index < kThreads; ++index) {
        const std::string name = "T" + std::to_string(index);
        content
            += "<Folder key=\"" + std::to_string(index + 10) + "\" name=\"" + name + "\" systemName=\"" + name + "\"/>";
    }
    return content;
}

// What one session thread of a computer does, over and over, in its own folder.
void workInFolder(FileServer& server, int index)
{
    const std::string folder = "/T" + std::to_string(index);
    const std::string ip = "10.0.2." + std::to_string(index);
    for (int round = 0; round < kRounds; ++round) {
        const std::string file = folder + "/f" + std::to_string(round) + ".qlf";
        const std::string moved = folder + "/g" + std::to_string(round) + ".qlf";
        (void)server.canConnectToIp(ip, "", SharingServer::afp);
        // No result is asserted: the main thread can replace the map between the check and the
        // create, so a refused step just lets the round go on.
        if (server.canCreateFile(file, 1) && test::createFileAtOnce(server, file) == 0) {
            server.writeFileAtPath(file);
            (void)test::closeFileAtOnce(server, file);
        }
        (void)server.translatePath(file, 1);
        (void)server.getContentsOfDirectoryAtPath(folder, 1);
        if (server.canMoveFile(file, moved, 1))
            (void)test::moveAtOnce(server, file, moved);
        (void)server.isFolderAtPath(folder, 1);
        (void)test::removeAtOnce(server, moved, false);
        if (test::createDirectoryAtOnce(server, folder + "/d") == 0)
            (void)test::removeAtOnce(server, folder + "/d", true);
    }
}

} // namespace

TEST(FileServerThreads, SessionThreadsAndTheMainThreadNeverDeadlock)
{
    test::SharingFixture sharing(folders());
    sharing.delegate->hopToMainThread = true; // the catalogue changes where the screen would
    auto& server = *sharing.server;
    std::atomic<int> finished = 0;
    {
        std::vector<std::jthread> sessions;
        for (int index = 0; index < kThreads; ++index)
            sessions.emplace_back([&, index] {
                workInFolder(server, index);
                // Counted before the wake-up, so the main loop woken by the last thread finds its
                // condition true.
                ++finished;
                kit::RunLoop::main().wakeUp();
            });
        // The main thread meanwhile answers computers and replaces the map, serving the hops.
        int round = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (finished < kThreads && std::chrono::steady_clock::now() < deadline) {
            const std::string ip = "10.0.2." + std::to_string(round++ % kThreads);
            if (round % 2)
                server.allowConnectionToIp(ip);
            else
                server.denyConnectionToIp(ip);
            server.setXmlString(sharing.mapText(folders()));
            kit::RunLoop::main().runUntil([&] { return finished == kThreads; }, 0.002);
        }
        ASSERT_EQ(finished, kThreads) << "session threads still blocked after the deadline";
    }
    const auto calls = sharing.delegate->calls();
    // The minimum is a total over the threads, which are joined by now, not one create for each.
    EXPECT_GE(std::count_if(calls.begin(), calls.end(),
                  [](const std::string& call) { return call.starts_with("createFileStart"); }),
        kThreads);
}
