// Computers and the device touching one project at once: the editor's project is read but never
// replaced, renamed or deleted by a computer; a read sees one whole version; two creates of one
// name make one document. Real computers (smbclient, the AFP test client) on the library's servers.
#include "app/foundation/FMSDCont.h"
#include "app/library/DocumentLibrary.h"
#include "app/sharing/ServerCatalogue.h"
#include "app/sharing/afp/AFPListener.h"
#include "app/sharing/afp/MRFSServer.h"
#include "app/sharing/smb/smb1server.h"
#include "app/sharing/volume/VolumeMapBuilder.h"
#include "kit/devices/Analytics.h"
#include "kit/foundation/AtomicFile.h"
#include "kit/foundation/RunLoop.h"
#include "tests/app/sharing/AFPClientSession.h"
#include "tests/app/sharing/FileServerTestSupport.h"
#include "tests/app/sharing/LoopbackComputer.h"
#include "tests/support/Files.h"
#include "tests/support/LoopWaker.h"
#include "tests/support/Patience.h"
#include "tests/support/Stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

namespace open_project_sharing {

using Session = test::AFPClientSession;
using test::turnUntil;
constexpr std::uint32_t kRoot = 2;
constexpr std::int32_t kFPDenyConflict = -5006;
constexpr std::int32_t kFPDirNotEmpty = -5007;
constexpr std::int32_t kFPFileBusy = -5010;
constexpr std::int32_t kFPObjectExists = -5017;

// The library of a temporary home with its "Local" root, shared on loopback with no screen: what
// computers change goes straight to the library, as in the running application.
class OpenProjectSharing : public testing::Test {
protected:
    void SetUp() override
    {
        FMSDCont::resetProcessValuesForTesting(); // the folders of this home, not an earlier one's
        library = test::libraryWithLocalRoot();
        ASSERT_TRUE(library);
        local = library->catalogue().getLocalRootKey();
        catalogue = ServerCatalogue::create(*library);
        server = test::startedOnLoopback(delegate, catalogue, fileServerXmlText(library->catalogue()), dnsSd);
        server->allowConnectionToIp("127.0.0.1");
        std::filesystem::create_directories(outbox);
    }
    void TearDown() override { server.reset(); }

    std::string smbclient(const std::string& commands) { return test::smbclient(*server, time, commands, outbox); }
    struct SmbStep {
        const char* name;
        const char* commands;
    };
    // Each step is refused as a sharing violation, the answer a client shows as "in use".
    void expectEachRefused(std::initializer_list<SmbStep> steps)
    {
        for (const auto& step : steps) {
            SCOPED_TRACE(step.name);
            const std::string output = smbclient(step.commands);
            EXPECT_NE(output.find("NT_STATUS_SHARING_VIOLATION"), std::string::npos) << output;
        }
    }
    struct AfpStep {
        const char* name;
        std::function<std::optional<test::DSIFrameSeen>()> request;
        std::int32_t result;
    };
    // Each AFP request is answered with its step's error.
    static void expectEachAfpRefused(std::initializer_list<AfpStep> steps)
    {
        for (const auto& step : steps) {
            SCOPED_TRACE(step.name);
            const auto reply = step.request();
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->errorCode, step.result);
        }
    }
    std::future<std::string> smbclientAside(const std::string& commands)
    {
        return test::smbclientAside(*server, commands, outbox);
    }
    test::AFPClientSession afpSession()
    {
        return test::AFPClientSession(server->afpServer()->listener().port(), FMSDCont::shared().fileServerDriveName());
    }

    // A Mac writes `bytes` at the start of "Plan.qlf" through a fork it keeps open; the returned
    // step closes that fork.
    std::function<void()> afpWritesPlan(const std::string& bytes)
    {
        auto session = std::make_shared<Session>(
            server->afpServer()->listener().port(), FMSDCont::shared().fileServerDriveName());
        const auto fork = session->openFork(kRoot, "Plan.qlf", false, 3);
        EXPECT_TRUE(fork && fork->errorCode == 0);
        const auto forkID = fork ? static_cast<std::uint16_t>(Session::big(fork->payload, 2, 2)) : 0;
        EXPECT_EQ(session->writeExt(forkID, 0, Session::Bytes(bytes.begin(), bytes.end()))->errorCode, 0);
        return [session, forkID] { EXPECT_EQ(session->closeFork(forkID)->errorCode, 0); };
    }

    // Puts a project into the share through smbclient; its full path on disk.
    std::string shared(const std::string& name, const std::string& content)
    {
        EXPECT_TRUE(test::writeFile(outbox / name, content));
        const std::string output = smbclient("put " + name);
        EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
        return documents() / name;
    }
    std::filesystem::path documents() const
    {
        return std::filesystem::path(library->store().folders().userDataFolder()) / "Documents" / "Local";
    }
    // The catalogue's documents of the "Local" root titled `title`.
    std::size_t entriesTitled(const std::string& title) const
    {
        const auto* root = library->catalogue().getLocalRoot();
        std::size_t count = 0;
        for (std::size_t index = 0; index < root->childCount(); ++index)
            count += root->child(index).attribute("title") == title ? 1 : 0;
        return count;
    }
    // Waits, holding the main loop, until the servers asked the catalogue for `count` new documents.
    [[nodiscard]] static bool createsAsked(std::size_t count)
    {
        return test::waitHoldingTheMainLoop([count] {
            return static_cast<std::size_t>(std::ranges::count_if(kit::analytics().recordedHits(),
                       [](const kit::AnalyticsHit& hit) { return hit.action == "createFile"; }))
                >= count;
        });
    }
    static bool ready(const std::future<std::string>& output)
    {
        return output.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }

    test::TempHome home;
    const std::filesystem::path outbox = home.path() / "outbox";
    test::ManualClockScope time;
    std::shared_ptr<DocumentLibrary> library;
    int local = 0;
    std::shared_ptr<ServerCatalogue> catalogue;
    std::shared_ptr<test::RecordingFileServerDelegate> delegate = std::make_shared<test::RecordingFileServerDelegate>();
    std::shared_ptr<test::FakeDnsSd> dnsSd = std::make_shared<test::FakeDnsSd>();
    std::unique_ptr<FileServer> server;
};

TEST_F(OpenProjectSharing, TheEditorsProjectIsReadButNeitherReplacedRenamedNorDeletedUntilItCloses)
{
    const std::string project(64 << 10, 'p');
    const std::string path = shared("Plan.qlf", project);
    ASSERT_TRUE(test::writeFile(outbox / "Other.qlf", std::string(1000, 'o')));
    const int key = library->catalogue().getItemAtPath("Local/Plan.qlf")->intAttribute("key");
    library->writers().hold(path);

    expectEachRefused({
        { "a copy over it", "put Other.qlf Plan.qlf" },
        { "a rename", "rename Plan.qlf Renamed.qlf" },
        { "a delete", "del Plan.qlf" },
    });
    auto session = afpSession();
    expectEachAfpRefused({
        { "an open for writing", [&] { return session.openFork(kRoot, "Plan.qlf", false, 3); }, kFPDenyConflict },
        { "a create over it", [&] { return session.createFile(kRoot, "Plan.qlf", true); }, kFPFileBusy },
        { "a rename", [&] { return session.rename(kRoot, "Plan.qlf", "Renamed.qlf"); }, kFPDenyConflict },
        { "a delete", [&] { return session.remove(kRoot, "Plan.qlf"); }, kFPFileBusy },
    });

    // Reading stays free, and nothing of the project changed on disk or in the catalogue.
    const std::string read = smbclient("get Plan.qlf Back.qlf");
    EXPECT_NE(read.find("exit=0"), std::string::npos) << read;
    EXPECT_EQ(test::readFile(outbox / "Back.qlf"), project);
    const auto forReading = session.openFork(kRoot, "Plan.qlf", false, 1);
    ASSERT_TRUE(forReading);
    EXPECT_EQ(forReading->errorCode, 0);
    ASSERT_EQ(session.closeFork(static_cast<std::uint16_t>(test::AFPClientSession::big(forReading->payload, 2, 2)))
                  ->errorCode,
        0);
    EXPECT_EQ(test::readFile(path), project);
    const auto* entry = library->catalogue().getItemAtPath("Local/Plan.qlf");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->intAttribute("key"), key);
    EXPECT_EQ(entriesTitled("Plan"), 1u);
    EXPECT_FALSE(library->catalogue().getItemAtPath("Local/Renamed.qlf"));

    // The editor closed: the project is free again.
    library->writers().release();
    const std::string replaced = smbclient("put Other.qlf Plan.qlf");
    EXPECT_NE(replaced.find("exit=0"), std::string::npos) << replaced;
    EXPECT_EQ(test::readFile(path), std::string(1000, 'o'));
    EXPECT_EQ(session.rename(kRoot, "Plan.qlf", "Renamed.qlf")->errorCode, 0);
    EXPECT_TRUE(library->catalogue().getItemAtPath("Local/Renamed.qlf"));
    const std::string deleted = smbclient("del Renamed.qlf");
    EXPECT_NE(deleted.find("exit=0"), std::string::npos) << deleted;
    EXPECT_FALSE(library->catalogue().getItemAtPath("Local/Renamed.qlf"));
    EXPECT_FALSE(std::filesystem::exists(documents() / "Renamed.qlf"));
}

TEST_F(OpenProjectSharing, NoFolderOnTheEditorsProjectPathIsRenamedMovedOrRemoved)
{
    ASSERT_TRUE(test::writeFile(outbox / "Plan.qlf", std::string(5000, 'p')));
    const std::string made = smbclient("mkdir Site; mkdir Site/Inner; mkdir Other; cd Site/Inner; put Plan.qlf");
    ASSERT_NE(made.find("exit=0"), std::string::npos) << made;
    const std::string path = documents() / "Site/Inner/Plan.qlf";
    ASSERT_TRUE(std::filesystem::exists(path));
    library->writers().hold(path);

    expectEachRefused({
        { "a rename of the project's folder", "rename Site/Inner Site/Renamed" },
        { "a rename of a folder above it", "rename Site Renamed" },
        { "a move of a folder above it", "rename Site Other/Site" },
        { "a removal of the project's folder", "rmdir Site/Inner" },
    });
    auto session = afpSession();
    const std::uint32_t site = session.nodeID("Site");
    ASSERT_NE(site, 0u);
    expectEachAfpRefused({
        { "a rename of the project's folder", [&] { return session.rename(site, "Inner", "Renamed"); },
            kFPDenyConflict },
        { "a rename of a folder above it", [&] { return session.rename(kRoot, "Site", "Renamed"); }, kFPDenyConflict },
        { "a move of a folder above it",
            [&] { return session.moveAndRename(kRoot, "Site", session.nodeID("Other"), "", ""); }, kFPDenyConflict },
        { "a removal of the project's folder", [&] { return session.remove(site, "Inner"); }, kFPFileBusy },
    });
    // The editor's saves still find their place.
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(library->catalogue().getItemAtPath("Local/Site/Inner/Plan.qlf"));
    EXPECT_FALSE(library->catalogue().getItemAtPath("Local/Renamed"));
    EXPECT_FALSE(library->catalogue().getItemAtPath("Local/Other/Site"));

    // The editor closed: the folders move again.
    library->writers().release();
    const std::string renamed = smbclient("rename Site Renamed");
    EXPECT_NE(renamed.find("exit=0"), std::string::npos) << renamed;
    EXPECT_TRUE(std::filesystem::exists(documents() / "Renamed/Inner/Plan.qlf"));
}

// A folder's removal is answered where creates land: a document another computer put in it a
// moment before, which the removing computer's session had not seen yet, keeps it.
TEST_F(OpenProjectSharing, AFolderIsRemovedOnlyWhenTheCatalogueFindsItEmpty)
{
    ASSERT_TRUE(test::writeFile(outbox / "Source.qlf", std::string(5000, 's')));
    const std::string made = smbclient("mkdir Site; mkdir Roof; cd Roof; put Source.qlf Plan.qlf");
    ASSERT_NE(made.find("exit=0"), std::string::npos) << made;
    kit::analytics().clearRecordedHits();

    // The create reaches the servers, then the removal, both before the catalogue answers either.
    auto put = smbclientAside("cd Site; put Source.qlf New.qlf");
    ASSERT_TRUE(createsAsked(1));
    auto removal = smbclientAside("rmdir Site");
    ASSERT_TRUE(test::waitHoldingTheMainLoop([] {
        return std::ranges::any_of(kit::analytics().recordedHits(),
            [](const kit::AnalyticsHit& hit) { return hit.action == "deleteDirectory"; });
    }));
    ASSERT_TRUE(turnUntil([&] { return ready(put) && ready(removal); }));
    const std::string putOutput = put.get();
    const std::string removalOutput = removal.get();
    EXPECT_NE(putOutput.find("exit=0"), std::string::npos) << putOutput;
    EXPECT_NE(removalOutput.find("NT_STATUS_DIRECTORY_NOT_EMPTY"), std::string::npos) << removalOutput;
    EXPECT_EQ(test::readFile(documents() / "Site/New.qlf"), std::string(5000, 's'));
    EXPECT_TRUE(library->catalogue().getItemAtPath("Local/Site/New.qlf"));

    // A Mac hears the same of a folder holding a document.
    const auto refused = afpSession().remove(kRoot, "Roof");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->errorCode, kFPDirNotEmpty);
    EXPECT_TRUE(library->catalogue().getItemAtPath("Local/Roof/Plan.qlf"));

    // Emptied, it goes.
    const std::string emptied = smbclient("del Site/New.qlf; rmdir Site");
    EXPECT_NE(emptied.find("exit=0"), std::string::npos) << emptied;
    EXPECT_FALSE(std::filesystem::exists(documents() / "Site"));
    EXPECT_FALSE(library->catalogue().getItemAtPath("Local/Site"));
}

// A removal posted to the catalogue while the servers stop is refused, and the servers hear it as
// refused: the item stays, and the computers still see it.
TEST_F(OpenProjectSharing, ARemovalRefusedWhileTheServersStopIsAnError)
{
    ASSERT_TRUE(test::writeFile(outbox / "Plan.qlf", std::string(5000, 'p')));
    const std::string made = smbclient("mkdir Site; put Plan.qlf");
    ASSERT_NE(made.find("exit=0"), std::string::npos) << made;
    catalogue->serversStopping();
    struct Case {
        const char* name;
        const char* path;
        bool folder;
    };
    for (const Case c : { Case { "a document", "/Plan.qlf", false }, Case { "a folder", "/Site", true } }) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(test::removeAtOnce(*server, c.path, c.folder), 0);
        const auto listed = server->getContentsOfDirectoryAtPath("/", 1);
        EXPECT_NE(std::find(listed.begin(), listed.end(), c.path + 1), listed.end());
        EXPECT_TRUE(std::filesystem::exists(documents() / (c.path + 1)));
    }
    catalogue->serversStarting();
}

TEST_F(OpenProjectSharing, ANewProjectInTheEditorKeepsTheNameItsFirstSaveWillTake)
{
    // The editor's new project is not on disk nor in the catalogue before its first save.
    library->writers().hold(documents() / "Fresh.qlf");
    ASSERT_TRUE(test::writeFile(outbox / "Other.qlf", std::string(1000, 'o')));
    const std::string output = smbclient("put Other.qlf Fresh.qlf");
    EXPECT_NE(output.find("NT_STATUS_SHARING_VIOLATION"), std::string::npos) << output;
    const auto created = afpSession().createFile(kRoot, "Fresh.qlf");
    ASSERT_TRUE(created);
    EXPECT_EQ(created->errorCode, kFPFileBusy);
    EXPECT_FALSE(std::filesystem::exists(documents() / "Fresh.qlf"));
    EXPECT_EQ(entriesTitled("Fresh"), 0u);
}

// A document renamed or moved onto the new project's name would count as the editor's project, and
// its first save would write over it.
TEST_F(OpenProjectSharing, ANewProjectsNameRefusesARenameOrMoveOntoIt)
{
    ASSERT_TRUE(test::writeFile(outbox / "Other.qlf", std::string(1000, 'o')));
    const std::string made = smbclient("put Other.qlf; mkdir Site; put Other.qlf Site/Moved.qlf");
    ASSERT_NE(made.find("exit=0"), std::string::npos) << made;
    library->writers().hold(documents() / "Fresh.qlf");

    ASSERT_TRUE(test::writeFile(documents() / ".DS_Store", "finder"));
    expectEachRefused({
        { "a rename onto it", "rename Other.qlf Fresh.qlf" },
        { "a move onto it", "rename Site/Moved.qlf Fresh.qlf" },
        { "a computer's own file, which the catalogue does not list, renamed onto it", "rename .DS_Store Fresh.qlf" },
    });
    auto session = afpSession();
    const std::uint32_t site = session.nodeID("Site");
    ASSERT_NE(site, 0u);
    expectEachAfpRefused({
        { "a rename onto it", [&] { return session.rename(kRoot, "Other.qlf", "Fresh.qlf"); }, kFPDenyConflict },
        { "a move onto it", [&] { return session.moveAndRename(site, "Moved.qlf", kRoot, "", "Fresh.qlf"); },
            kFPDenyConflict },
        { "a computer's own file renamed onto it", [&] { return session.rename(kRoot, ".DS_Store", "Fresh.qlf"); },
            kFPDenyConflict },
    });
    EXPECT_FALSE(std::filesystem::exists(documents() / "Fresh.qlf"));
    EXPECT_EQ(entriesTitled("Fresh"), 0u);
    EXPECT_TRUE(std::filesystem::exists(documents() / "Other.qlf"));
    EXPECT_TRUE(std::filesystem::exists(documents() / "Site/Moved.qlf"));
}

// A folder standing at the new project's name would take the editor's first save, as a document would.
TEST_F(OpenProjectSharing, ANewProjectsNameRefusesAFolderMadeRenamedOrMovedOntoIt)
{
    const std::string made = smbclient("mkdir Site; mkdir Site/Inner; mkdir Other");
    ASSERT_NE(made.find("exit=0"), std::string::npos) << made;
    library->writers().hold(documents() / "Fresh.qlf");

    expectEachRefused({
        { "a folder made", "mkdir Fresh.qlf" },
        { "a folder renamed onto it", "rename Other Fresh.qlf" },
        { "a folder moved onto it", "rename Site/Inner Fresh.qlf" },
    });
    auto session = afpSession();
    const std::uint32_t site = session.nodeID("Site");
    ASSERT_NE(site, 0u);
    expectEachAfpRefused({
        { "a folder made", [&] { return session.createDir(kRoot, "Fresh.qlf"); }, kFPFileBusy },
        { "a folder renamed onto it", [&] { return session.rename(kRoot, "Other", "Fresh.qlf"); }, kFPDenyConflict },
        { "a folder moved onto it", [&] { return session.moveAndRename(site, "Inner", kRoot, "", "Fresh.qlf"); },
            kFPDenyConflict },
    });
    EXPECT_FALSE(std::filesystem::exists(documents() / "Fresh.qlf"));
    EXPECT_FALSE(library->catalogue().getItemAtPath("Local/Fresh.qlf"));
    EXPECT_TRUE(library->catalogue().getItemAtPath("Local/Other"));
    EXPECT_TRUE(library->catalogue().getItemAtPath("Local/Site/Inner"));
}

// The editor's first save would replace what the computer is writing, after the computer was told
// its copy succeeded.
TEST_F(OpenProjectSharing, TheEditorDoesNotTakeADocumentAComputerIsWritingInto)
{
    const std::string path = shared("Plan.qlf", std::string(64 << 10, 'p'));
    // A computer on SMB that opened the document with `access`, and the FID of its open.
    struct SmbOpen {
        std::shared_ptr<test::LoopbackComputer> computer;
        std::uint16_t fid = 0;
    };
    const auto openOverSmb = [&](std::uint32_t access) {
        auto computer = std::make_shared<test::LoopbackComputer>("127.0.0.1", server->smbServer()->port());
        computer->send(test::ntCreateRequest("\\Plan.qlf", 1, 0x40, 2, access)); // open it
        EXPECT_TRUE(turnUntil([&] { return computer->poll() || computer->received.size() > 40; }));
        EXPECT_EQ(test::statusOf(computer->received), 0u);
        const std::uint16_t fid = test::replyWord(computer->received, 38);
        computer->received.clear();
        return SmbOpen { computer, fid };
    };
    // The end of an SMB road: the computer leaves, its connection closing with its open.
    const auto leaves = [](SmbOpen open) {
        return std::function<void()>([computer = std::move(open.computer)]() mutable { computer.reset(); });
    };
    constexpr std::uint32_t kReadAndWrite = 0x0002019F;
    constexpr std::uint32_t kReadOnly = 0x00020089;
    struct Case {
        const char* name;
        bool writing; // whether the computer counts as writing the document, so the editor waits
        // Opens the document, maybe writes into it, and keeps it open until the returned end is called.
        std::function<std::function<void()>()> beginWriting;
    };
    const Case cases[] = {
        { "AFP", true, [&] { return afpWritesPlan(std::string(8000, 'm')); } },
        { "SMB, opened for writing, nothing written yet", true, [&] { return leaves(openOverSmb(kReadAndWrite)); } },
        { "SMB, opened for reading", false, [&] { return leaves(openOverSmb(kReadOnly)); } },
        { "SMB, written", true,
            [&] {
                auto open = openOverSmb(kReadAndWrite);
                open.computer->send(test::writeAndXRequest(open.fid, 0, test::Bytes(8000, 's'), 2, 10));
                EXPECT_TRUE(turnUntil([&] { return open.computer->poll() || !open.computer->received.empty(); }));
                EXPECT_EQ(test::statusOf(open.computer->received), 0u);
                // It leaves without a close: what it wrote stays, and the document is handed back.
                return leaves(open);
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto end = c.beginWriting();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_NE(library->writers().hold(path), c.writing);
        EXPECT_NE(library->writers().holds(path), c.writing);
        library->writers().release();
        end();
        EXPECT_TRUE(turnUntil([&] { return library->writers().hold(path); }));
        library->writers().release();
    }
}

// A computer writing a document in place is its writer as the editor is: another computer's delete or
// hard create would send its bytes to a file no longer there, after it was told each write landed.
TEST_F(OpenProjectSharing, ADocumentAComputerWritesIsNeitherDeletedNorCreatedOverByAnother)
{
    const std::string old(5'000, 'p');
    const std::string written(6'000, 'w'); // longer: the catalogue shows the writer's size once it closed
    const auto smbAnswered = [&](test::LoopbackComputer& computer, const test::Bytes& request) {
        computer.received.clear();
        computer.send(request);
        EXPECT_TRUE(turnUntil([&] { return computer.poll() || computer.received.size() > 38; }));
        return test::statusOf(computer.received);
    };
    struct Case {
        const char* name;
        // Opens "Plan.qlf", writes `written` over it, and keeps it open until the returned close.
        std::function<std::function<void()>()> beginWriting;
    };
    const Case cases[] = {
        { "SMB",
            [&] {
                auto computer = std::make_shared<test::LoopbackComputer>("127.0.0.1", server->smbServer()->port());
                EXPECT_EQ(smbAnswered(*computer, test::ntCreateRequest("\\Plan.qlf", 1, 0x40)), 0u);
                const std::uint16_t fid = test::replyWord(computer->received, 38);
                const auto write = test::writeAndXRequest(fid, 0, test::Bytes(written.begin(), written.end()));
                EXPECT_EQ(smbAnswered(*computer, write), 0u);
                return std::function<void()>(
                    [computer, fid, smbAnswered] { EXPECT_EQ(smbAnswered(*computer, test::closeRequest(fid)), 0u); });
            } },
        { "AFP", [&] { return afpWritesPlan(written); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = shared("Plan.qlf", old);
        const auto close = c.beginWriting();
        ASSERT_FALSE(HasFatalFailure());
        expectEachRefused({ { "a delete", "del Plan.qlf" } });
        auto other = afpSession();
        EXPECT_EQ(other.remove(kRoot, "Plan.qlf")->errorCode, kFPFileBusy);
        EXPECT_EQ(other.createFile(kRoot, "Plan.qlf", true)->errorCode, kFPFileBusy);
        close();
        EXPECT_TRUE(turnUntil([&] {
            const auto* element = library->catalogue().getItemAtPath("Local/Plan.qlf");
            const auto entry = element ? getFileFromXMLElement(*element) : std::nullopt;
            return entry && entry->fileSize == written.size();
        }));
        EXPECT_EQ(test::readFile(path), written);
    }

    // A computer giving up a copy it has open deletes it on its close: that is no other writer.
    test::LoopbackComputer computer("127.0.0.1", server->smbServer()->port());
    EXPECT_EQ(smbAnswered(computer, test::ntCreateRequest("\\Gone.qlf", 2, 0x40)), 0u);
    const std::uint16_t fid = test::replyWord(computer.received, 38);
    EXPECT_EQ(smbAnswered(computer, test::writeAndXRequest(fid, 0, test::Bytes(written.begin(), written.end()))), 0u);
    const test::Bytes deleteOnClose { static_cast<std::uint8_t>(fid), static_cast<std::uint8_t>(fid >> 8), 0x02, 0x01,
        0, 0 };
    EXPECT_EQ(smbAnswered(computer, test::trans2Request(8, deleteOnClose, { 1 })), 0u);
    EXPECT_EQ(smbAnswered(computer, test::closeRequest(fid)), 0u);
    EXPECT_FALSE(std::filesystem::exists(documents() / "Gone.qlf"));
    EXPECT_FALSE(library->catalogue().getItemAtPath("Local/Gone.qlf"));
}

TEST_F(OpenProjectSharing, EveryReadOfAnOpenSeesOneWholeVersionWhileSavesLand)
{
    // Two versions of one size, each of one byte throughout: a copy mixing them is torn.
    constexpr std::size_t kSize = 4'800'000;
    const std::string versions[] = { std::string(kSize, 'a'), std::string(kSize, 'b') };
    const std::string path = shared("Plan.qlf", versions[0]);
    constexpr int kReads = 50;
    std::string commands;
    for (int read = 0; read < kReads; ++read)
        commands += "get Plan.qlf copy" + std::to_string(read) + ".qlf; ";

    // The editor's saves: each written aside and moved into place, one after the other.
    std::atomic<bool> reading = true;
    std::atomic<int> saves = 0;
    std::jthread saver([&] {
        while (reading) {
            ASSERT_TRUE(kit::writeFileAtomically(path, versions[(saves + 1) % 2]));
            ++saves;
        }
    });
    const std::string output = test::peers(*server, time,
        { "cd '" + outbox.string() + "' && timeout 300 smbclient //127.0.0.1/Quillon" + test::nt1Options(*server)
            + " -b 16384 -c '" + commands + "'" })[0];
    reading = false;
    saver.join();
    ASSERT_NE(output.find("exit=0"), std::string::npos) << output;
    EXPECT_GT(saves.load(), 1) << "no save landed while the copies were read";

    int torn = 0;
    for (int read = 0; read < kReads; ++read) {
        const std::string copy = test::readFile(outbox / ("copy" + std::to_string(read) + ".qlf"));
        torn += copy == versions[0] || copy == versions[1] ? 0 : 1;
    }
    EXPECT_EQ(torn, 0) << "of " << kReads << " copies, " << saves.load() << " saves";
}

TEST_F(OpenProjectSharing, TwoCreatesOfOneNameMakeOneDocumentAndTheSecondComputerHearsTheNameExists)
{
    ASSERT_TRUE(test::writeFile(outbox / "Source.qlf", std::string(5000, 's')));
    // The computer's name is looked up once, while the main loop is served.
    const std::string listed = smbclient("ls");
    ASSERT_NE(listed.find("exit=0"), std::string::npos) << listed;
    struct Case {
        const char* name;
        const char* title;
        bool afp; // the second computer speaks AFP, else SMB
    };
    for (const Case c : { Case { "SMB + SMB", "Plan", false }, Case { "SMB + AFP", "Roof", true } }) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string(c.title) + ".qlf";
        kit::analytics().clearRecordedHits();
        auto session = afpSession();
        session.client.turnMainLoop = false;

        // Both creates reach the servers before the catalogue, on the held main thread, answers.
        auto first = smbclientAside("put Source.qlf " + name);
        std::future<std::string> secondSmb;
        std::uint16_t secondAfp = 0;
        if (c.afp)
            secondAfp = session.client.sendRequest(2, session.createFileRequest(kRoot, name));
        else
            secondSmb = smbclientAside("put Source.qlf " + name);
        ASSERT_TRUE(createsAsked(2));

        ASSERT_TRUE(turnUntil([&] { return ready(first) && (c.afp || ready(secondSmb)); }));
        std::vector<std::string> outputs { first.get() };
        if (!c.afp)
            outputs.push_back(secondSmb.get());
        const auto afpReply = c.afp ? session.client.replyTo(secondAfp) : std::nullopt;
        const auto succeeded = std::ranges::count_if(outputs, [](const auto& output) {
            return output.find("exit=0") != std::string::npos;
        }) + (afpReply && afpReply->errorCode == 0 ? 1 : 0);
        const auto collided = std::ranges::count_if(outputs, [](const auto& output) {
            return output.find("NT_STATUS_OBJECT_NAME_COLLISION") != std::string::npos;
        }) + (afpReply && afpReply->errorCode == kFPObjectExists ? 1 : 0);
        EXPECT_EQ(succeeded, 1) << outputs.front();
        EXPECT_EQ(collided, 1) << outputs.back();
        EXPECT_EQ(entriesTitled(c.title), 1u);
        // One file on disk, the one the entry names.
        EXPECT_TRUE(std::filesystem::exists(documents() / name));
        EXPECT_FALSE(std::filesystem::exists(documents() / (std::string(c.title) + " 2.qlf")));
    }
}

TEST_F(OpenProjectSharing, AComputersFailedCopyNeverTakesOutTheProjectTheEditorHolds)
{
    const std::string project(64 << 10, 'p');
    const std::string path = shared("Plan.qlf", project);
    const int key = library->catalogue().getItemAtPath("Local/Plan.qlf")->intAttribute("key");
    library->writers().hold(path);

    // What a computer's copy that failed against the hold reports, whichever server it came through.
    catalogue->fileServerAbandonFile(key, local);

    EXPECT_EQ(test::readFile(path), project);
    const auto* entry = library->catalogue().getItemAtPath("Local/Plan.qlf");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->intAttribute("key"), key);
}

} // namespace open_project_sharing
