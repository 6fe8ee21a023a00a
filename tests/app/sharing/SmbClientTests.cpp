#include "app/sharing/smb/smb1server.h"
#include "app/sharing/volume/VolumeFiles.h"
#include "kit/foundation/RunLoop.h"
#include "tests/app/sharing/FileServerTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/net/ChildProcess.h"

#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using Calls = std::vector<std::string>;
using test::NameWait;
using test::nt1Options;
using test::peers;
using test::smbclient;

} // namespace

TEST(SmbClient, ListsGetsAndPutsDocuments)
{
    test::ManualClockScope time;
    // The catalogue shows "Plan.qlf" while the disk holds "Plan 2.qlf", so fetching the file by
    // its shown name proves that the server translates one into the other.
    test::SharingFixture sharing("<File key=\"2\" name=\"Plan.qlf\" systemName=\"Plan 2.qlf\"/>"
                                 "<Folder key=\"5\" name=\"A\" systemName=\"A\"/>");
    std::filesystem::create_directories(sharing.volume / "A");
    ASSERT_TRUE(test::writeFile(sharing.volume / "Plan 2.qlf", std::string(5000, 'p')));
    sharing.server->allowConnectionToIp("127.0.0.1");
    const auto local = sharing.home.path() / "local";
    std::filesystem::create_directories(local);
    std::string upload;
    // The bytes step by 7 and wrap at 256 (0, 7, ... 252, then 259 becomes 3), so the upload holds
    // every byte value, null and line ends included, and a copy that treated it as text would
    // differ.
    for (int index = 0; index < 300000; ++index)
        upload.push_back(static_cast<char>(index * 7));
    ASSERT_TRUE(test::writeFile(local / "New.qlf", upload));

    const std::string output = smbclient(*sharing.server, time, "ls; get Plan.qlf; put New.qlf", local);
    SCOPED_TRACE(output);
    EXPECT_NE(output.find("Plan.qlf"), std::string::npos);
    EXPECT_NE(output.find("exit=0"), std::string::npos);
    EXPECT_EQ(test::readFile(local / "Plan.qlf"), std::string(5000, 'p'));
    EXPECT_EQ(test::readFile(sharing.volume / "New.qlf"), upload);
    // The controller hears each step in order: a read, then the new file's check, entry, writes and
    // completion (one line per run of equal calls).
    auto calls = sharing.delegate->calls();
    // These two reports are left out of the comparison, which is about the steps of the copy and
    // not about how often traffic or access was reported.
    std::erase(calls, "message SMB");
    std::erase(calls, "canAccess 1");
    // Counted before the runs are merged: two completions in a row would become one below and pass
    // unnoticed.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "createFileComplete 100 0"), 1);
    // Only neighbours are merged, so a write reported again after the completion would still show
    // up as an extra entry.
    calls.erase(std::unique(calls.begin(), calls.end()), calls.end());
    EXPECT_EQ(calls,
        (Calls { "reading /Plan.qlf", "canCreate /New.qlf", "createFileStart New.qlf 0", "writing /New.qlf",
            "createFileComplete 100 0" }));
}

TEST(SmbClient, AFastCopyReportsItsTrafficOncePerTurnOfTheMainLoop)
{
    test::ManualClockScope time;
    test::SharingFixture sharing("<File key=\"2\" name=\"Big.qlf\" systemName=\"Big.qlf\"/>");
    // 8 << 20 is 8388608 bytes, enough that the copy takes many replies.
    const std::string content(8 << 20, 'b');
    ASSERT_TRUE(test::writeFile(sharing.volume / "Big.qlf", content));
    sharing.server->allowConnectionToIp("127.0.0.1");
    const auto local = sharing.home.path() / "local";
    std::filesystem::create_directories(local);

    // The copy runs while the main thread waits for its output: the main loop never turns, so each
    // kind of report is passed on once, however many replies the copy takes.
    test::ChildProcess copy("cd '" + local.string() + "' && timeout 30 smbclient //127.0.0.1/Quillon"
        + nt1Options(*sharing.server) + " -c 'get Big.qlf' 2>&1; echo \"exit=$?\"");
    // Blocks until the child's output ends, without turning the main loop. Using the smbclient
    // helper or runUntil here would defeat the test.
    const std::string output = copy.readAll();
    SCOPED_TRACE(output);
    ASSERT_NE(output.find("exit=0"), std::string::npos);
    EXPECT_EQ(test::readFile(local / "Big.qlf"), content);
    const auto calls = sharing.delegate->calls();
    // Exactly one is wanted: none would mean that the report was lost, more that it was passed on
    // for single replies.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "reading /Big.qlf"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "message SMB"), 1);
}

TEST(SmbClient, ChangesReachTheControllerInOrder)
{
    test::ManualClockScope time;
    test::SharingFixture sharing("<File key=\"2\" name=\"Plan.qlf\" systemName=\"Plan 2.qlf\"/>"
                                 "<Folder key=\"5\" name=\"A\" systemName=\"A\"/>");
    std::filesystem::create_directories(sharing.volume / "A");
    ASSERT_TRUE(test::writeFile(sharing.volume / "Plan 2.qlf", "plan"));
    // The delegate is told where folder 5 and file 2 in folder 0 lie. The file's path uses its
    // name on disk, not the one the share shows.
    sharing.delegate->folderPaths[5] = "/A";
    sharing.delegate->filePaths[{ 0, 2 }] = "/Plan 2.qlf";
    sharing.server->allowConnectionToIp("127.0.0.1");
    const auto local = sharing.home.path() / "local";
    std::filesystem::create_directories(local);

    struct Step {
        const char* commands;
        const char* expectedOutput;
        Calls calls;
    };
    // The steps build on each other and can't be reordered: Walls must exist before the file moves
    // into it, and must be empty again before rmdir. The empty call lists belong to commands that
    // are refused or only read, and so must not change the catalogue.
    const Step steps[] = {
        { "mkdir Walls", "exit=0", { "createFolderStart Walls 0" } },
        { "rename Plan.qlf Walls\\Moved.qlf", "exit=0",
            { "canMove /Plan.qlf /Walls/Moved.qlf", "moveFile 2 0 100 Moved.qlf" } },
        { "rename Walls\\Moved.qlf A", "NT_STATUS_OBJECT_NAME_COLLISION", {} },
        { "allinfo Walls\\Moved.qlf", "write_time", {} },
        { "du", "blocks of size", { "canAccess 1" } },
        { "rm Walls\\Moved.qlf", "exit=0", { "removeFile 101 100" } },
        { "rmdir Walls", "exit=0", { "removeFolder 100" } },
        { "rmdir A\\..\\..", "NT_STATUS_OBJECT_NAME_INVALID", {} },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.commands);
        // Each step starts with an empty record, so a call that shows up is this command's own.
        sharing.delegate->clearCalls();
        const std::string output = smbclient(*sharing.server, time, step.commands, local);
        SCOPED_TRACE(output);
        EXPECT_NE(output.find(step.expectedOutput), std::string::npos);
        auto calls = sharing.delegate->calls();
        std::erase(calls, "message SMB");
        std::erase(calls, "canAccess 1");
        auto expected = step.calls;
        // Taken out of the expectation as well, or the "du" step could never match: its list
        // becomes empty, like the recorded one.
        std::erase(expected, "canAccess 1");
        // Runs are not merged here, so a change reported twice fails the step.
        EXPECT_EQ(calls, expected);
    }
    EXPECT_FALSE(std::filesystem::exists(sharing.volume / "Walls"));
    // The file was moved into Walls and removed there, so nothing may be left under its first name
    // either.
    EXPECT_FALSE(std::filesystem::exists(sharing.volume / "Plan 2.qlf"));
}

TEST(SmbClient, TwoComputersListTheSharesAtOnce)
{
    test::ManualClockScope time;
    test::SharingFixture sharing("");
    sharing.server->allowConnectionToIp("127.0.0.1");
    const std::string list = "timeout 30 smbclient -L //127.0.0.1" + nt1Options(*sharing.server);
    // Both commands are handed over in one call so that they run side by side; one output comes
    // back for each.
    for (const auto& output : peers(*sharing.server, time, { list, list })) {
        SCOPED_TRACE(output);
        const auto share = output.find("Quillon         Disk");
        ASSERT_NE(share, std::string::npos);
        // The search stops at the end of the share's own line, because the IPC$ line rightly says
        // "Read Only".
        EXPECT_EQ(output.substr(share, output.find('\n', share) - share).find("Read Only"), std::string::npos)
            << "the documents take writes";
        EXPECT_NE(output.find("IPC$            IPC       (Read Only)"), std::string::npos);
        EXPECT_NE(output.find("exit=0"), std::string::npos);
    }
}

TEST(SmbClient, AClientWithoutSmb1IsToldAtOnceThatNoDialectFits)
{
    test::ManualClockScope time;
    test::SharingFixture sharing("");
    sharing.server->allowConnectionToIp("127.0.0.1");
    // The port and -N (no password) are spelled out because nt1Options is for clients that speak
    // SMB1, which these must not offer.
    const std::string port = " -p " + std::to_string(sharing.server->smbServer()->port()) + " -N";
    // Unanswered, each would wait out its 20-second time-out and then blame the network.
    const char* const offers[] = { "-m SMB2", "--option='client min protocol=SMB2'",
        "--option='client min protocol=SMB3' --option='client max protocol=SMB3'" };
    for (const char* offer : offers) {
        SCOPED_TRACE(offer);
        const std::string output
            = peers(*sharing.server, time, { "timeout 30 smbclient -L //127.0.0.1" + port + " " + offer })[0];
        SCOPED_TRACE(output);
        // This message means that a reply came and named no dialect the client could use; a silent
        // server would have led to a time-out instead.
        EXPECT_NE(output.find("protocol negotiation failed: NT_STATUS_INVALID_NETWORK_RESPONSE"), std::string::npos);
    }
}

TEST(SmbClient, RpcclientReadsServerWorkstationAndShareInformation)
{
    test::ManualClockScope time;
    test::SharingFixture sharing("");
    sharing.server->allowConnectionToIp("127.0.0.1");
    const struct {
        const char* command;
        std::vector<const char*> shown;
        // Rows that leave this out expect success; the failing ones name "exit=1" themselves.
        const char* exit = "exit=0";
    } cases[] = {
        { "srvinfo", { "ZEB-IPOD", "Samba 3.5.15", "platform_id     :\t500", "os version      :\t4.9" } },
        { "netshareenumall 1", { "netname: Quillon", "netname: IPC$", "remark:\t(Read Only)" } },
        { "netsharegetinfo Quillon 1", { "netname: Quillon" } },
        { "netsharegetinfo Other 1", { "NETNAMENOTFOUND" }, "exit=1" },
        { "netshareenumall 2", { "WERR_INVALID_LEVEL" }, "exit=1" },
        { "wkssvc_wkstagetinfo", {} }, // prints nothing; a refusal or an unreadable answer shows "result was"
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.command);
        const auto output = peers(*sharing.server, time,
            { "timeout 30 rpcclient //127.0.0.1" + nt1Options(*sharing.server) + " -U% -c '" + each.command + "'" })[0];
        SCOPED_TRACE(output);
        for (const char* text : each.shown)
            EXPECT_NE(output.find(text), std::string::npos) << text;
        EXPECT_NE(output.find(each.exit), std::string::npos);
        // Both sides must agree: a success prints no "result was", a failure must print it. For
        // "netsharegetinfo Other 1" both comparisons are false, which passes. The std::string is
        // needed because == on two char pointers would compare addresses.
        EXPECT_EQ(output.find("result was") == std::string::npos, std::string(each.exit) == "exit=0");
    }
}

namespace {

// The text smbclient prints after `label` up to the line's end.
std::string fieldOf(const std::string& output, const std::string& label)
{
    const auto start = output.find(label);
    // A missing label gives an empty string, which the caller has to check before it reads
    // anything into the text.
    if (start == std::string::npos)
        return {};
    const auto end = output.find('\n', start);
    // With the label "write_time:" at 0 and the line's end at 30, 30 - 0 - 11 leaves 19
    // characters, leading blanks included. Without a line end the count is huge and substr cuts it
    // to the rest of the output.
    return output.substr(start + label.size(), end - start - label.size());
}

} // namespace

TEST(SmbClient, ReportsTheCreationTimeBothProtocolsShare)
{
    test::ManualClockScope time;
    test::SharingFixture sharing("<File key=\"2\" name=\"Plan.qlf\" systemName=\"Plan 2.qlf\"/>");
    const auto file = sharing.volume / "Plan 2.qlf";
    ASSERT_TRUE(test::writeFile(file, "plan"));
    // Written long after it was made: the content's date is 2001, its birth is now.
    const timespec written[2] = { { 978307200, 0 }, { 978307200, 0 } };
    // This sets the access and modification times only; a birth time kept by the file system stays
    // as it was.
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), written, 0), 0);
    struct statx info { };
    // The birth time is asked for explicitly, but a file system that keeps none leaves it out, and
    // the call still succeeds.
    ASSERT_EQ(::statx(AT_FDCWD, file.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &info), 0);
    sharing.server->allowConnectionToIp("127.0.0.1");

    const std::string output = smbclient(*sharing.server, time, "allinfo Plan.qlf", sharing.home.path());
    SCOPED_TRACE(output);
    const std::string created = fieldOf(output, "create_time:");
    ASSERT_FALSE(created.empty());
    EXPECT_NE(fieldOf(output, "write_time:").find("2001"), std::string::npos);
    // Where the disk keeps a birth time it is the creation time, as AFP reports it; else the content's.
    const bool born = VolumeFiles::creationTime(info).tv_sec != info.stx_mtime.tv_sec;
    // With a birth time the two seconds differ, born is true and "2001" must be absent; without
    // one the content's date stands in and "2001" must be there. The test thus holds on either
    // kind of disk.
    EXPECT_EQ(created.find("2001") == std::string::npos, born);
}

TEST(SmbClient, EchoIsAnsweredAsOftenAsAsked)
{
    test::ManualClockScope time;
    test::SharingFixture sharing("");
    sharing.server->allowConnectionToIp("127.0.0.1");
    // Short of a reply smbclient waits a minute, and the timeout ends it first.
    const std::string output = smbclient(*sharing.server, time, "echo 3 hello", sharing.home.path());
    SCOPED_TRACE(output);
    EXPECT_NE(output.find("exit=0"), std::string::npos);
}

TEST(SmbClient, AnAllowedComputerIsServedWithoutWaitingForItsName)
{
    test::ManualClockScope time;
    test::SharingFixture sharing("");
    sharing.server->allowConnectionToIp("127.0.0.1");
    // With neverEnds the wait for a computer's name is not ended for the server, so a listing can
    // only come if an allowed address skips that wait.
    const std::string output = peers(*sharing.server, time,
        { "timeout 30 smbclient -L //127.0.0.1" + nt1Options(*sharing.server) }, NameWait::neverEnds)[0];
    SCOPED_TRACE(output);
    EXPECT_NE(output.find("Quillon         Disk"), std::string::npos);
    EXPECT_NE(output.find("exit=0"), std::string::npos);
}
