// A computer's copy that never finished is never a document, however it was cut short: the servers
// stopped under it, its session ended before its first write, or an earlier run ended mid-copy.
// Real computers (smbclient, a raw SMB peer on a socket, the AFP test client) on the library's
// servers.
#include "app/foundation/FMSDCont.h"
#include "app/library/DocumentLibrary.h"
#include "app/sharing/ServerCatalogue.h"
#include "app/sharing/afp/AFPListener.h"
#include "app/sharing/afp/MRFSServer.h"
#include "app/sharing/smb/smb1server.h"
#include "app/sharing/volume/VolumeMapBuilder.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "tests/app/sharing/AFPClientSession.h"
#include "tests/app/sharing/FileServerTestSupport.h"
#include "tests/app/sharing/LoopbackComputer.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace copies_cut_short {

using Session = test::AFPClientSession;
constexpr std::uint32_t kRoot = 2;

// The library of a temporary home with its "Local" root, shared on loopback with no screen.
class CopiesCutShort : public testing::Test {
protected:
    void SetUp() override
    {
        FMSDCont::resetProcessValuesForTesting();
        library = test::libraryWithLocalRoot();
        ASSERT_TRUE(library);
        catalogue = ServerCatalogue::create(*library);
        startSharing();
        std::filesystem::create_directories(outbox);
    }
    void TearDown() override { server.reset(); }

    void startSharing()
    {
        server.reset();
        server = test::startedOnLoopback(delegate, catalogue, fileServerXmlText(library->catalogue()), dnsSd);
        server->allowConnectionToIp("127.0.0.1");
    }
    std::filesystem::path documents() const
    {
        return std::filesystem::path(library->store().folders().userDataFolder()) / "Documents" / "Local";
    }
    std::unique_ptr<Session> macSession()
    {
        return std::make_unique<Session>(
            server->afpServer()->listener().port(), FMSDCont::shared().fileServerDriveName());
    }
    // Waits, serving the main loop, until `done` holds.
    [[nodiscard]] static bool turnUntil(const std::function<bool()>& done)
    {
        test::LoopWaker waker; // the servers answer on threads of their own
        return kit::RunLoop::main().runUntil(done, 30);
    }
    // A raw SMB peer's create of `name`, answered: its FID.
    static std::uint16_t smbCreate(test::LoopbackComputer& computer, const std::string& name)
    {
        computer.send(test::ntCreateRequest("\\" + name, 2, 0x40));
        EXPECT_TRUE(turnUntil([&] { return computer.poll() || computer.received.size() > 40; }));
        EXPECT_EQ(test::statusOf(computer.received), 0u);
        return test::replyWord(computer.received, 38);
    }
    // An AFP create of `name`, opened for writing: its fork.
    static std::uint16_t afpCreate(Session& session, const std::string& name)
    {
        EXPECT_EQ(session.createFile(kRoot, name)->errorCode, 0);
        const auto fork = session.openFork(kRoot, name, false, 3);
        EXPECT_TRUE(fork && fork->errorCode == 0);
        return fork ? static_cast<std::uint16_t>(Session::big(fork->payload, 2, 2)) : std::uint16_t { 0 };
    }
    bool leftNothingOf(const std::string& name) const
    {
        return !library->catalogue().getItemAtPath("Local/" + name) && !std::filesystem::exists(documents() / name)
            && library->writers().arrivingPaths().empty();
    }

    test::TempHome home;
    const std::filesystem::path outbox = home.path() / "outbox";
    test::ManualClockScope time;
    std::shared_ptr<DocumentLibrary> library;
    std::shared_ptr<ServerCatalogue> catalogue;
    std::shared_ptr<test::RecordingFileServerDelegate> delegate = std::make_shared<test::RecordingFileServerDelegate>();
    std::shared_ptr<test::FakeDnsSd> dnsSd = std::make_shared<test::FakeDnsSd>();
    std::unique_ptr<FileServer> server;
};

// The application goes to the background, or sharing is switched off, while computers copy in.
TEST_F(CopiesCutShort, TheServersStopTakesOutTheCopiesItCutOff)
{
    struct Case {
        const char* name;
        std::string document;
        // Leaves the copy unfinished; what it holds stays alive until the servers stopped.
        std::function<std::shared_ptr<void>(const std::string& document)> begin;
    };
    const Case cases[] = {
        { "SMB, half written", "Half.qlf",
            [&](const std::string& document) {
                auto computer = std::make_shared<test::LoopbackComputer>("127.0.0.1", server->smbServer()->port());
                const auto fid = smbCreate(*computer, document);
                computer->received.clear();
                computer->send(test::writeAndXRequest(fid, 0, test::Bytes(60000, 'h'), 2, 10));
                EXPECT_TRUE(turnUntil([&] { return computer->poll() || !computer->received.empty(); }));
                return computer;
            } },
        { "SMB, created, not written", "Empty.qlf",
            [&](const std::string& document) {
                auto computer = std::make_shared<test::LoopbackComputer>("127.0.0.1", server->smbServer()->port());
                smbCreate(*computer, document);
                return computer;
            } },
        { "AFP, half written", "MacHalf.qlf",
            [&](const std::string& document) {
                std::shared_ptr<Session> session = macSession();
                const auto fork = afpCreate(*session, document);
                EXPECT_EQ(session->writeExt(fork, 0, Session::Bytes(60000, 'm'))->errorCode, 0);
                return session;
            } },
        { "AFP, created, not written", "MacEmpty.qlf",
            [&](const std::string& document) {
                std::shared_ptr<Session> session = macSession();
                EXPECT_EQ(session->createFile(kRoot, document)->errorCode, 0);
                return session;
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto computer = c.begin(c.document);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(library->catalogue().getItemAtPath("Local/" + c.document));
        server->stopServer();
        EXPECT_TRUE(leftNothingOf(c.document)) << "the cut-off copy stayed";
        EXPECT_FALSE(kit::UserDefaults::standard()->hasKey("fileServerArrivingDocuments"));
        startSharing();
    }
}

TEST_F(CopiesCutShort, ADocumentWhoseComputerLeavesBeforeItsFirstWriteGoes)
{
    ASSERT_TRUE(test::writeFile(outbox / "Empty.qlf", ""));
    struct Case {
        const char* name;
        std::string document;
        std::function<void(const std::string& document)> road;
    };
    const Case cases[] = {
        { "smbclient puts an empty file", "Empty.qlf",
            [&](const std::string& document) {
                const std::string output = test::smbclient(*server, time, "put " + document, outbox);
                EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
            } },
        { "an SMB computer leaves after its create", "Left.qlf",
            [&](const std::string& document) {
                test::LoopbackComputer computer("127.0.0.1", server->smbServer()->port());
                smbCreate(computer, document);
            } },
        { "an AFP computer ends its session after its create", "MacLeft.qlf",
            [&](const std::string& document) {
                auto session = macSession();
                EXPECT_EQ(session->createFile(kRoot, document)->errorCode, 0);
                session->client.sendRequest(1, {}); // DSICloseSession
                EXPECT_TRUE(session->client.waitClosed());
            } },
        { "an AFP computer ends its session after opening it", "MacOpened.qlf",
            [&](const std::string& document) {
                auto session = macSession();
                const auto fork = afpCreate(*session, document);
                EXPECT_EQ(session->closeFork(fork)->errorCode, 0);
                session->client.sendRequest(1, {});
                EXPECT_TRUE(session->client.waitClosed());
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.road(c.document);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(turnUntil([&] { return leftNothingOf(c.document); })) << "the empty document stayed";
        EXPECT_EQ(server->getContentsOfDirectoryAtPath("/", 1), std::vector<std::string> {});
    }
}

// The application was killed mid-copy: the next start finds the document still noted as arriving.
TEST_F(CopiesCutShort, AStartTakesOutTheCopiesAnEarlierRunLeftArriving)
{
    server.reset();
    struct Case {
        const char* name;
        std::string document;
        bool catalogueWritten; // another change wrote the catalogue while the copy came in
    };
    const Case cases[] = {
        { "the catalogue kept its entry", "Kept.qlf", true },
        { "only the file on disk", "Unlisted.qlf", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The earlier run's catalogue, which never heard the servers stop.
            auto earlier = ServerCatalogue::create(*library);
            std::string diskName;
            ASSERT_GT(earlier->fileServerCreateFileStart(c.document, 0, diskName), 0);
            ASSERT_TRUE(test::writeFile(documents() / diskName, std::string(200'000, 'k')));
        }
        if (c.catalogueWritten) {
            ASSERT_TRUE(library->store().writeXmlFile());
        }
        // The next run reads the catalogue from the disk.
        catalogue.reset();
        library = test::libraryWithLocalRoot();
        ASSERT_TRUE(library);
        catalogue = ServerCatalogue::create(*library);
        EXPECT_EQ(library->catalogue().getItemAtPath("Local/" + c.document) != nullptr, c.catalogueWritten);

        startSharing();
        EXPECT_TRUE(leftNothingOf(c.document)) << "the copy an earlier run left stayed";
        EXPECT_FALSE(kit::UserDefaults::standard()->hasKey("fileServerArrivingDocuments"));
        server.reset();
    }
}

} // namespace copies_cut_short
