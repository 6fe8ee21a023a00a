// A computer's copy that never finished is never a document, however it was cut short: the servers
// stopped under it, its session ended before its first write, or an earlier run ended mid-copy. And
// what a writer finished stays: a clean-up takes out only its own copy, still unfinished.
// Real computers (smbclient, a raw SMB peer on a socket, the AFP test client) on the library's
// servers.
#include "app/foundation/FMSDCont.h"
#include "app/library/DocumentLibrary.h"
#include "app/library/LibraryListener.h"
#include "app/sharing/ServerCatalogue.h"
#include "app/sharing/ServerCatalogueObserver.h"
#include "app/sharing/afp/AFPListener.h"
#include "app/sharing/afp/MRFSServer.h"
#include "app/sharing/smb/smb1server.h"
#include "app/sharing/volume/VolumeMapBuilder.h"
#include "kit/foundation/AtomicFile.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "tests/app/sharing/AFPClientSession.h"
#include "tests/app/sharing/FileServerTestSupport.h"
#include "tests/app/sharing/LoopbackComputer.h"
#include "tests/support/Files.h"
#include "tests/support/Patience.h"
#include "tests/support/Stage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace copies_cut_short {

using Session = test::AFPClientSession;
using test::smbAsk;
using test::turnUntil;
constexpr std::uint32_t kRoot = 2;

// The library of a temporary home with its "Local" root, shared on loopback with no screen.
class CopiesCutShort : public testing::Test {
protected:
    void SetUp() override
    {
        FMSDCont::resetProcessValuesForTesting();
        ASSERT_NO_FATAL_FAILURE(openTheLibrary());
        startSharing();
        std::filesystem::create_directories(outbox);
    }
    void TearDown() override
    {
        killed.reset();
        server.reset();
    }

    // The application killed: nothing of this run ends, its parts live on until the test's end, and
    // the next run's library and catalogue read all from the disk.
    void killThisRun()
    {
        killed = Killed { std::move(library), std::move(catalogue), std::move(server) };
        openTheLibrary();
    }
    // The library and its catalogue as a run opens them, read from the disk.
    void openTheLibrary()
    {
        library = test::libraryWithLocalRoot();
        ASSERT_TRUE(library);
        catalogue = ServerCatalogue::create(*library);
    }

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
    // A raw SMB peer's create (or, with another disposition, open) of `name`, answered: its FID.
    static std::uint16_t smbCreate(test::LoopbackComputer& computer, const std::string& name,
        std::uint32_t disposition = 2, std::uint32_t access = 0x0002019F)
    {
        EXPECT_EQ(smbAsk(computer, test::ntCreateRequest("\\" + name, disposition, 0x40, 2, access)), 0u);
        return test::replyWord(computer.received, 38);
    }
    // A raw SMB peer's write of `content` at `offset`, and its size set, each answered done.
    static void smbWrite(
        test::LoopbackComputer& computer, std::uint16_t fid, std::uint32_t offset, const std::string& content)
    {
        EXPECT_EQ(
            smbAsk(computer, test::writeAndXRequest(fid, offset, test::Bytes(content.begin(), content.end()))), 0u);
    }
    static void smbSetSize(test::LoopbackComputer& computer, std::uint16_t fid, std::uint64_t size)
    {
        smbSetInformation(computer, fid, 0x0104, size); // end of file
    }
    // A raw SMB peer's set of the 8-byte information of `level` (end of file, allocation size).
    static void smbSetInformation(
        test::LoopbackComputer& computer, std::uint16_t fid, std::uint16_t level, std::uint64_t value)
    {
        test::Bytes data;
        test::putLittle(data, value, 8);
        EXPECT_EQ(smbAsk(computer, test::trans2Request(8, setFileParameters(fid, level), data)), 0u);
    }
    // The parameters of an SMB request setting the information of `level` of the open file `fid`.
    static test::Bytes setFileParameters(std::uint16_t fid, std::uint16_t level)
    {
        test::Bytes parameters;
        test::putLittle(parameters, fid, 2);
        test::putLittle(parameters, level, 2);
        test::putLittle(parameters, 0, 2);
        return parameters;
    }
    // The parameters of an SMB request to delete the open file `fid` on its close.
    static test::Bytes deleteOnClose(std::uint16_t fid) { return setFileParameters(fid, 0x0102); }
    // An AFP fork of `name` opened to write: its ID.
    static std::uint16_t afpOpen(Session& session, const std::string& name)
    {
        const auto fork = session.openFork(kRoot, name, false, 3);
        EXPECT_TRUE(fork && fork->errorCode == 0);
        return fork ? static_cast<std::uint16_t>(Session::big(fork->payload, 2, 2)) : std::uint16_t { 0 };
    }
    // An AFP create of `name`, opened for writing: its fork.
    static std::uint16_t afpCreate(Session& session, const std::string& name)
    {
        EXPECT_EQ(session.createFile(kRoot, name)->errorCode, 0);
        return afpOpen(session, name);
    }
    // Whether the document is on disk with `content`, and in the catalogue with its size.
    bool keeps(const std::string& name, const std::string& content) const
    {
        const auto* element = library->catalogue().getItemAtPath("Local/" + name);
        const auto entry = element ? getFileFromXMLElement(*element) : std::nullopt;
        EXPECT_TRUE(entry) << name << " left the catalogue";
        EXPECT_EQ(test::readFile(documents() / name), content);
        return entry && entry->fileSize == content.size() && test::readFile(documents() / name) == content;
    }
    // A computer's clean-ups run in the order it left its copies: one more, left last, is taken out
    // after the others were looked at. Named after the road's document, so each road has its own.
    static std::string probeFor(const std::string& document) { return "z" + document; }
    bool cleanedUp(const std::string& document) const { return leftNothingOf(probeFor(document)); }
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
    // What a killed run left, in the order its parts were made: its servers go before the library
    // they serve.
    struct Killed {
        std::shared_ptr<DocumentLibrary> library;
        std::shared_ptr<ServerCatalogue> catalogue;
        std::unique_ptr<FileServer> server;
    };
    std::optional<Killed> killed;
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
        // The server's map forgets the name once the catalogue answered, on the server's thread.
        EXPECT_TRUE(turnUntil([&] {
            return leftNothingOf(c.document) && server->getContentsOfDirectoryAtPath("/", 1).empty();
        })) << "the empty document stayed";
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
        ASSERT_NO_FATAL_FAILURE(openTheLibrary());
        EXPECT_EQ(library->catalogue().getItemAtPath("Local/" + c.document) != nullptr, c.catalogueWritten);

        startSharing();
        EXPECT_TRUE(leftNothingOf(c.document)) << "the copy an earlier run left stayed";
        EXPECT_FALSE(kit::UserDefaults::standard()->hasKey("fileServerArrivingDocuments"));
        server.reset();
    }
}

// The application was killed while a computer copied into a folder that another computer renamed or
// moved meanwhile: the next start finds the copy where its folder went.
TEST_F(CopiesCutShort, AStartFindsACopyLeftArrivingInAFolderMovedSince)
{
    const std::string made = test::smbclient(*server, time, "mkdir Site; mkdir Work; mkdir Other", outbox);
    ASSERT_NE(made.find("exit=0"), std::string::npos) << made;
    test::LoopbackComputer computer("127.0.0.1", server->smbServer()->port());
    smbWrite(computer, smbCreate(computer, "Site\\Half.qlf"), 0, std::string(9'000, 'h'));
    smbWrite(computer, smbCreate(computer, "Work\\Part.qlf"), 0, std::string(9'000, 'p'));
    const auto moved = test::smbclient(*server, time, "rename Site Moved; rename Work Other/Work", outbox);
    ASSERT_NE(moved.find("exit=0"), std::string::npos) << moved;
    ASSERT_TRUE(std::filesystem::exists(documents() / "Moved/Half.qlf"));
    ASSERT_TRUE(std::filesystem::exists(documents() / "Other/Work/Part.qlf"));

    // Killed: the next run reads the catalogue and the record from the disk.
    ASSERT_NO_FATAL_FAILURE(killThisRun());
    ASSERT_TRUE(library->catalogue().getItemAtPath("Local/Moved/Half.qlf"));
    startSharing();
    EXPECT_TRUE(leftNothingOf("Moved/Half.qlf")) << "the copy left in a renamed folder stayed";
    EXPECT_TRUE(leftNothingOf("Other/Work/Part.qlf")) << "the copy left in a moved folder stayed";
    EXPECT_TRUE(library->catalogue().getItemAtPath("Local/Moved"));
}

// Two SMB computers at once: what one finished, or never changed, the other's leaving keeps.
TEST_F(CopiesCutShort, AnSmbComputersLeavingKeepsWhatItDidNotLeaveUnfinished)
{
    const std::string whole(70'000, 'w');
    const std::string old(5'000, 'o');
    ASSERT_TRUE(test::writeFile(outbox / "Shared.qlf", whole));
    ASSERT_TRUE(test::writeFile(outbox / "Plan.qlf", old));
    struct Case {
        const char* name;
        std::string document;
        std::string content; // what the document holds once the computer left
        // Leaves the computer that goes at the end connected, its last create the probe.
        std::function<std::shared_ptr<test::LoopbackComputer>()> road;
    };
    const auto connected
        = [&] { return std::make_shared<test::LoopbackComputer>("127.0.0.1", server->smbServer()->port()); };
    const Case cases[] = {
        { "A creates it and closes it empty, B puts it whole, A leaves", "Shared.qlf", whole,
            [&] {
                auto a = connected();
                EXPECT_EQ(smbAsk(*a, test::closeRequest(smbCreate(*a, "Shared.qlf"))), 0u);
                const auto put = test::smbclient(*server, time, "put Shared.qlf", outbox);
                EXPECT_NE(put.find("exit=0"), std::string::npos) << put;
                smbCreate(*a, probeFor("Shared.qlf"));
                return a;
            } },
        { "A opens it to overwrite it and leaves before its first write", "Plan.qlf", old,
            [&] {
                const auto put = test::smbclient(*server, time, "put Plan.qlf", outbox);
                EXPECT_NE(put.find("exit=0"), std::string::npos) << put;
                auto a = connected();
                smbCreate(*a, "Plan.qlf", 5);
                smbCreate(*a, probeFor("Plan.qlf"));
                return a;
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto leaving = c.road();
        ASSERT_FALSE(HasFatalFailure());
        leaving.reset();
        ASSERT_TRUE(turnUntil([&] { return cleanedUp(c.document); }));
        EXPECT_TRUE(keeps(c.document, c.content));
    }
}

// A computer's copy another computer opened to write or replace is that computer's from its open:
// the clean-up of the one that made it (gone before its first write, or cut off halfway) keeps it.
TEST_F(CopiesCutShort, ACleanUpKeepsACopyAnotherComputerHasOpenToWrite)
{
    const std::string whole(50'000, 'b');
    const auto connected
        = [&] { return std::make_shared<test::LoopbackComputer>("127.0.0.1", server->smbServer()->port()); };
    // The other computer's open of the copy; the step returned writes it whole and closes it.
    using Writes = std::function<void()>;
    const auto smbOpens = [&](const std::string& document, std::uint32_t disposition) {
        auto b = connected();
        const auto fid = smbCreate(*b, document, disposition);
        return Writes([b, fid, &whole] {
            smbWrite(*b, fid, 0, whole);
            EXPECT_EQ(smbAsk(*b, test::closeRequest(fid)), 0u);
        });
    };
    const auto afpOpens = [&](const std::string& document) {
        std::shared_ptr<Session> b = macSession();
        const auto fork = afpOpen(*b, document);
        return Writes([b, fork, &whole] {
            EXPECT_EQ(b->writeExt(fork, 0, Session::Bytes(whole.begin(), whole.end()))->errorCode, 0);
            EXPECT_EQ(b->closeFork(fork)->errorCode, 0);
        });
    };
    struct Case {
        const char* name;
        std::string document;
        // A makes the copy and B opens it; A's last create is the probe, and A is returned to leave.
        std::function<std::pair<std::shared_ptr<test::LoopbackComputer>, Writes>(const std::string&)> road;
    };
    const Case cases[] = {
        { "A creates it empty, B opens it over SMB, A leaves", "Shared.qlf",
            [&](const std::string& document) {
                auto a = connected();
                smbCreate(*a, document);
                auto writes = smbOpens(document, 1);
                smbCreate(*a, probeFor(document));
                return std::pair(a, writes);
            } },
        { "A creates it empty, B opens it over AFP, A leaves", "MacShared.qlf",
            [&](const std::string& document) {
                auto a = connected();
                smbCreate(*a, document);
                auto writes = afpOpens(document);
                smbCreate(*a, probeFor(document));
                return std::pair(a, writes);
            } },
        { "A half-copies it, B opens it to replace it, A is cut off", "Twice.qlf",
            [&](const std::string& document) {
                auto a = connected();
                smbWrite(*a, smbCreate(*a, document), 0, std::string(9'000, 'a'));
                auto writes = smbOpens(document, 5);
                smbCreate(*a, probeFor(document));
                return std::pair(a, writes);
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [leaving, writes] = c.road(c.document);
        ASSERT_FALSE(HasFatalFailure());
        leaving.reset();
        // The probe, left last, goes once the clean-ups before it were done.
        ASSERT_TRUE(turnUntil([&] {
            return !library->catalogue().getItemAtPath("Local/" + probeFor(c.document))
                && !std::filesystem::exists(documents() / probeFor(c.document));
        }));
        writes();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(keeps(c.document, whole)) << "the copy another computer wrote was taken out";
    }
}

// A computer's copy cut off (halfway, or before its first write) while another computer had it open
// waits for that one: when it goes without changing the copy, the copy is still the half one left
// and goes too, as the clean-up that waited would have taken it.
TEST_F(CopiesCutShort, ACopyCutOffWhileAnotherHeldItDoesNotStayWhenThatOneLeavesUnwritten)
{
    const auto connected
        = [&] { return std::make_shared<test::LoopbackComputer>("127.0.0.1", server->smbServer()->port()); };
    // The other computer's open of the copy; the step returned lets it go without a change.
    using LetsGo = std::function<void()>;
    const auto smbOpens = [&](const std::string& document, std::uint32_t disposition, bool closes) {
        auto b = connected();
        const auto fid = smbCreate(*b, document, disposition);
        return LetsGo([b, fid, closes]() mutable {
            if (closes) {
                EXPECT_EQ(smbAsk(*b, test::closeRequest(fid)), 0u);
            }
            b.reset();
        });
    };
    const auto afpOpens = [&](const std::string& document, bool closes) {
        std::shared_ptr<Session> b = macSession();
        const auto fork = afpOpen(*b, document);
        return LetsGo([b, fork, closes] {
            if (closes) {
                EXPECT_EQ(b->closeFork(fork)->errorCode, 0);
            }
            b->client.sendRequest(1, {}); // DSICloseSession
            EXPECT_TRUE(b->client.waitClosed());
        });
    };
    // A's copy: half written, or made and never written.
    const auto halfCopy = [&](test::LoopbackComputer& a, const std::string& document) {
        smbWrite(a, smbCreate(a, document), 0, std::string(9'000, 'a'));
    };
    const auto emptyCopy = [&](test::LoopbackComputer& a, const std::string& document) { smbCreate(a, document); };
    struct Case {
        const char* name;
        std::string document;
        std::function<void(test::LoopbackComputer& a, const std::string& document)> copies;
        std::function<LetsGo(const std::string& document)> opens;
    };
    const Case cases[] = {
        { "B opens it to replace it over SMB and leaves", "Twice.qlf", halfCopy,
            [&](const std::string& document) { return smbOpens(document, 5, false); } },
        { "B opens it to write over SMB and closes it", "Open.qlf", halfCopy,
            [&](const std::string& document) { return smbOpens(document, 1, true); } },
        { "B opens its fork over AFP and closes it", "MacOpen.qlf", halfCopy,
            [&](const std::string& document) { return afpOpens(document, true); } },
        { "B opens its fork over AFP and its session ends", "MacLeft.qlf", halfCopy,
            [&](const std::string& document) { return afpOpens(document, false); } },
        { "A made it empty; B opens it to write over SMB and closes it", "Empty.qlf", emptyCopy,
            [&](const std::string& document) { return smbOpens(document, 1, true); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = connected();
        c.copies(*a, c.document);
        const auto letsGo = c.opens(c.document);
        smbCreate(*a, probeFor(c.document));
        ASSERT_FALSE(HasFatalFailure());
        a.reset();
        // The probe, left last, goes once A's clean-ups were done: its copy waits for B.
        ASSERT_TRUE(turnUntil([&] {
            return !library->catalogue().getItemAtPath("Local/" + probeFor(c.document))
                && !std::filesystem::exists(documents() / probeFor(c.document));
        }));
        ASSERT_TRUE(library->catalogue().getItemAtPath("Local/" + c.document));
        letsGo();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(turnUntil([&] { return leftNothingOf(c.document); })) << "the half copy stayed a document";
    }
}

// A computer's first change of the copy it made goes to that copy wherever another computer moved
// it, never into the document another computer put under its name meanwhile.
TEST_F(CopiesCutShort, AComputersFirstChangeGoesToItsOwnCopyWhereverItMoved)
{
    const std::string others(7'000, 'o');
    ASSERT_TRUE(test::writeFile(outbox / "Plan.qlf", others));
    const std::string written(25, 'w');
    struct Case {
        const char* name;
        // Opens what A changes through, before the other computer's move: the step returned makes A's
        // first change of its copy `fid` and closes A's opens.
        std::function<std::function<void()>(test::LoopbackComputer& a, std::uint16_t fid)> open;
        std::string draft; // what A's own copy holds then
    };
    const auto closes
        = [](test::LoopbackComputer& a, std::uint16_t fid) { EXPECT_EQ(smbAsk(a, test::closeRequest(fid)), 0u); };
    const Case cases[] = {
        { "writes 25 bytes at 0",
            [&](test::LoopbackComputer& a, std::uint16_t fid) {
                return std::function<void()>([&, fid] {
                    smbWrite(a, fid, 0, written);
                    closes(a, fid);
                });
            },
            written },
        { "sets the end of file to 5",
            [&](test::LoopbackComputer& a, std::uint16_t fid) {
                return std::function<void()>([&, fid] {
                    smbSetSize(a, fid, 5);
                    closes(a, fid);
                });
            },
            std::string(5, '\0') },
        { "writes through a handle first opened to read",
            [&](test::LoopbackComputer& a, std::uint16_t fid) {
                const auto reader = smbCreate(a, "Plan.qlf", 1, 0x00120089); // read access only
                return std::function<void()>([&, fid, reader] {
                    smbWrite(a, reader, 0, written);
                    closes(a, reader);
                    closes(a, fid);
                });
            },
            written },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::LoopbackComputer a("127.0.0.1", server->smbServer()->port());
        const auto fid = smbCreate(a, "Plan.qlf");
        const auto change = c.open(a, fid);
        const auto movedAndPut = test::smbclient(*server, time, "rename Plan.qlf Draft.qlf; put Plan.qlf", outbox);
        ASSERT_NE(movedAndPut.find("exit=0"), std::string::npos) << movedAndPut;
        change();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(keeps("Plan.qlf", others)) << "the change landed in the other computer's document";
        EXPECT_TRUE(keeps("Draft.qlf", c.draft)) << "the computer's own copy missed its change";
        const auto removed = test::smbclient(*server, time, "del Plan.qlf; del Draft.qlf", outbox);
        ASSERT_NE(removed.find("exit=0"), std::string::npos) << removed;
    }
}

// Runs a step in the catalogue's own step that made a computer's new copy, once: what another
// computer asks lands after the copy was made and before the answer reaches its computer.
struct OnceArriving final : ServerCatalogueObserver {
    void networkFileArriving(const FileItem& file, int, int) override
    {
        if (const auto step = std::exchange(then, {}))
            step(file);
    }
    std::function<void(const FileItem&)> then;
};

// Another computer renames a computer's new copy, and a third starts a new copy under its name,
// before the create's answer reaches the computer: its writes and its close go to its own copy.
TEST_F(CopiesCutShort, AComputersCreateKeepsItsOwnCopyWhateverTakesItsNameBeforeTheAnswer)
{
    const auto others = std::make_shared<OnceArriving>();
    catalogue->setObserver(others);
    others->then = [&](const FileItem& made) {
        EXPECT_GT(catalogue->fileServerMoveFile(made.xmlKey, 0, 0, "Draft.qlf"), 0);
        std::string diskName;
        EXPECT_GT(catalogue->fileServerCreateFileStart("Plan.qlf", 0, diskName), 0);
    };
    const std::string written(25, 'w');
    test::LoopbackComputer computer("127.0.0.1", server->smbServer()->port());
    const auto fid = smbCreate(computer, "Plan.qlf");
    ASSERT_FALSE(static_cast<bool>(others->then)) << "the other computers' steps never ran";
    smbWrite(computer, fid, 0, written);
    EXPECT_EQ(smbAsk(computer, test::closeRequest(fid)), 0u);
    EXPECT_TRUE(keeps("Draft.qlf", written)) << "the computer's own copy missed its write";
    EXPECT_EQ(test::readFile(documents() / "Plan.qlf"), "") << "the write landed in the third computer's copy";
    EXPECT_TRUE(library->writers().isArriving(documents() / "Plan.qlf")) << "the third computer's copy was finished";
}

// A Mac opens the fork of its new copy by name once its create was answered. Another computer renamed
// the copy away before that, and put a whole document or started a new copy under its name: the Mac's
// first write goes to its own copy, and a session ending before it takes out only its own copy.
TEST_F(CopiesCutShort, AMacsCopyIsItsOwnFileFromTheCreateWhateverTakesItsNameBeforeItsFork)
{
    const std::string others(7'000, 'o');
    const std::string written(25, 'w');
    // Each road has names of its own: the Mac's copy, and what its copy is renamed to.
    std::string plan;
    std::string draft;
    const auto arriving = std::make_shared<OnceArriving>();
    catalogue->setObserver(arriving);
    // Renames the Mac's copy to "Draft" and puts another document under its name.
    using Takes = std::function<void()>;
    const Takes afterTheAnswer = [&] {
        ASSERT_TRUE(test::writeFile(outbox / plan, others));
        const auto movedAndPut
            = test::smbclient(*server, time, "rename " + plan + " " + draft + "; put " + plan, outbox);
        EXPECT_NE(movedAndPut.find("exit=0"), std::string::npos) << movedAndPut;
    };
    // The same in the catalogue's step that made the copy, with a new copy started under its name.
    const auto beforeTheAnswer = [&] {
        arriving->then = [&](const FileItem& made) {
            EXPECT_GT(catalogue->fileServerMoveFile(made.xmlKey, 0, 0, draft), 0);
            std::string diskName;
            EXPECT_GT(catalogue->fileServerCreateFileStart(plan, 0, diskName), 0);
        };
    };
    struct Case {
        const char* name;
        bool hard; // a hard create over a document "Plan" there was
        std::function<void()> before; // before the create
        Takes after; // after its answer
        bool writes; // else the session ends first
        std::string other; // what "Plan" holds then
    };
    const Case cases[] = {
        { "renamed after the answer; the Mac writes", false, [] {}, afterTheAnswer, true, others },
        { "renamed after the answer; the session ends", false, [] {}, afterTheAnswer, false, others },
        { "a hard create, renamed after the answer; the Mac writes", true, [] {}, afterTheAnswer, true, others },
        { "renamed before the answer; the Mac writes", false, beforeTheAnswer, [] {}, true, "" },
        { "renamed before the answer; the session ends", false, beforeTheAnswer, [] {}, false, "" },
    };
    int road = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plan = "Plan" + std::to_string(++road) + ".qlf";
        draft = "Draft" + std::to_string(road) + ".qlf";
        if (c.hard) {
            ASSERT_TRUE(test::writeFile(outbox / "Old.qlf", "the old plan"));
            const auto put = test::smbclient(*server, time, "put Old.qlf " + plan, outbox);
            ASSERT_NE(put.find("exit=0"), std::string::npos) << put;
        }
        auto mac = macSession();
        c.before();
        EXPECT_EQ(mac->createFile(kRoot, plan, c.hard)->errorCode, 0);
        c.after();
        ASSERT_FALSE(HasFatalFailure());
        if (c.writes) {
            const auto fork = afpOpen(*mac, plan);
            EXPECT_EQ(mac->writeExt(fork, 0, Session::Bytes(written.begin(), written.end()))->errorCode, 0);
            EXPECT_EQ(mac->closeFork(fork)->errorCode, 0);
            EXPECT_TRUE(keeps(draft, written)) << "the Mac's own copy missed its write";
        } else {
            mac->client.sendRequest(1, {}); // DSICloseSession
            EXPECT_TRUE(mac->client.waitClosed());
            EXPECT_TRUE(turnUntil([&] { return !library->catalogue().getItemAtPath("Local/" + draft); }))
                << "the Mac's own copy stayed";
            EXPECT_FALSE(std::filesystem::exists(documents() / draft));
        }
        EXPECT_EQ(test::readFile(documents() / plan), c.other) << "the Mac's road reached the other document";
        EXPECT_TRUE(library->catalogue().getItemAtPath("Local/" + plan)) << "the other document was taken out";
    }
}

// A computer's copy is renamed away and a third computer starts a new copy under its name; the
// computer's first write then fails: its close takes out its own copy, not the new one.
TEST_F(CopiesCutShort, AFailedFirstWritesCloseTakesOutItsOwnCopyNotOneUnderItsName)
{
    const std::string third(4'000, 't');
    test::LoopbackComputer computer("127.0.0.1", server->smbServer()->port());
    const auto fid = smbCreate(computer, "Plan.qlf");
    const auto renamed = test::smbclient(*server, time, "rename Plan.qlf Draft.qlf", outbox);
    ASSERT_NE(renamed.find("exit=0"), std::string::npos) << renamed;
    test::LoopbackComputer newcomer("127.0.0.1", server->smbServer()->port());
    const auto copy = smbCreate(newcomer, "Plan.qlf");

    // Past the largest offset a file takes: the disk refuses the write.
    EXPECT_NE(smbAsk(computer, test::writeAndXRequest(fid, 0xFFFFFFF0, test::Bytes(25, 'w'), 2, 7, 0x7FFFFFFF)), 0u);
    EXPECT_EQ(smbAsk(computer, test::closeRequest(fid)), 0u); // answered once its clean-up ran
    EXPECT_FALSE(library->catalogue().getItemAtPath("Local/Draft.qlf")) << "the failed copy stayed";
    EXPECT_FALSE(std::filesystem::exists(documents() / "Draft.qlf"));
    ASSERT_TRUE(library->writers().isArriving(documents() / "Plan.qlf")) << "the new copy under its name was taken out";
    smbWrite(newcomer, copy, 0, third);
    EXPECT_EQ(smbAsk(newcomer, test::closeRequest(copy)), 0u);
    EXPECT_TRUE(keeps("Plan.qlf", third));
}

// A computer has a document open to read; another renames it away and a third starts a new copy under
// its name. The reader's write follows its own file, and its close takes out nothing of the new copy.
TEST_F(CopiesCutShort, AReadersFirstWriteAndCloseLeaveANewCopyUnderItsOldNameAlone)
{
    const std::string third(6'000, 't');
    ASSERT_TRUE(test::writeFile(outbox / "Plan.qlf", "the plan"));
    const auto put = test::smbclient(*server, time, "put Plan.qlf", outbox);
    ASSERT_NE(put.find("exit=0"), std::string::npos) << put;
    test::LoopbackComputer reader("127.0.0.1", server->smbServer()->port());
    const auto fid = smbCreate(reader, "Plan.qlf", 1, 0x00120089); // read access only
    const auto renamed = test::smbclient(*server, time, "rename Plan.qlf Moved.qlf", outbox);
    ASSERT_NE(renamed.find("exit=0"), std::string::npos) << renamed;
    test::LoopbackComputer newcomer("127.0.0.1", server->smbServer()->port());
    const auto copy = smbCreate(newcomer, "Plan.qlf");

    smbWrite(reader, fid, 0, "T");
    EXPECT_EQ(smbAsk(reader, test::closeRequest(fid)), 0u);
    smbWrite(newcomer, copy, 0, third);
    EXPECT_EQ(smbAsk(newcomer, test::closeRequest(copy)), 0u);
    EXPECT_TRUE(keeps("Plan.qlf", third)) << "the new copy under the old name was taken out or written";
    EXPECT_TRUE(keeps("Moved.qlf", "The plan"));
}

// An AFP session's copy left unwritten is another computer's "Draft" by its session's end, and a new
// copy arriving took its name: the clean-up takes out the session's own copy, not the new one.
TEST_F(CopiesCutShort, AnAfpSessionsCleanUpFindsItsCopyByTheFileNotItsName)
{
    const std::string third(4'000, 't');
    auto mac = macSession();
    EXPECT_EQ(mac->createFile(kRoot, "Plan.qlf")->errorCode, 0);
    const auto renamed = test::smbclient(*server, time, "rename Plan.qlf Draft.qlf", outbox);
    ASSERT_NE(renamed.find("exit=0"), std::string::npos) << renamed;
    test::LoopbackComputer newcomer("127.0.0.1", server->smbServer()->port());
    const auto copy = smbCreate(newcomer, "Plan.qlf");
    EXPECT_EQ(mac->createFile(kRoot, probeFor("Plan.qlf"))->errorCode, 0);

    mac->client.sendRequest(1, {}); // DSICloseSession
    EXPECT_TRUE(mac->client.waitClosed());
    ASSERT_TRUE(turnUntil([&] {
        return !library->catalogue().getItemAtPath("Local/" + probeFor("Plan.qlf"))
            && !library->catalogue().getItemAtPath("Local/Draft.qlf");
    })) << "the session's own copy stayed";
    EXPECT_FALSE(std::filesystem::exists(documents() / "Draft.qlf"));
    smbWrite(newcomer, copy, 0, third);
    EXPECT_EQ(smbAsk(newcomer, test::closeRequest(copy)), 0u);
    EXPECT_TRUE(keeps("Plan.qlf", third)) << "the new copy under the session's old name was taken out";
}

// A copy taken out without the name the computer knew it by (cut off and left when its last other
// writer went, found by its file after another computer renamed it, cut off by the servers' stop,
// left arriving by an earlier run and taken out by the start) leaves the names computers
// resolve with it: the next document takes its key, and a delete of its name, put anew, takes only
// the new copy.
TEST_F(CopiesCutShort, ACopyTakenOutLeavesNoNameBehindForTheDocumentTakingItsKey)
{
    const auto connected
        = [&] { return std::make_shared<test::LoopbackComputer>("127.0.0.1", server->smbServer()->port()); };
    struct Case {
        const char* name;
        std::string document; // the copy taken out, then put anew and deleted
        std::string other; // the next document, which takes its key
        // Leaves `document` an unfinished copy, taken out once the computers went.
        std::function<void(const std::string& document)> cutsOff;
    };
    const Case cases[] = {
        { "A half-copies it, B opens it to replace it, A is cut off, B leaves", "Twice.qlf", "Other.qlf",
            [&](const std::string& document) {
                auto a = connected();
                smbWrite(*a, smbCreate(*a, document), 0, std::string(9'000, 'a'));
                auto b = connected();
                smbCreate(*b, document, 5);
                smbCreate(*a, probeFor(document));
                a.reset();
                // The probe, left last, goes once A's clean-up left the copy to B.
                ASSERT_TRUE(turnUntil([&] {
                    return !library->catalogue().getItemAtPath("Local/" + probeFor(document))
                        && !std::filesystem::exists(documents() / probeFor(document));
                }));
                ASSERT_TRUE(library->catalogue().getItemAtPath("Local/" + document));
                b.reset();
            } },
        { "A makes it, another computer renames it, A leaves", "Draft.qlf", "Another.qlf",
            [&](const std::string& document) {
                auto a = connected();
                smbCreate(*a, "Plan.qlf");
                const auto renamed = test::smbclient(*server, time, "rename Plan.qlf " + document, outbox);
                ASSERT_NE(renamed.find("exit=0"), std::string::npos) << renamed;
                a.reset();
            } },
        { "A makes it and holds it, the servers stop and start again", "Held.qlf", "Next.qlf",
            [&](const std::string& document) {
                auto a = connected();
                smbCreate(*a, document);
                server->stopServer();
                server->startServer();
            } },
        { "an earlier run left it arriving, the next start", "Left.qlf", "Instead.qlf",
            [&](const std::string& document) {
                server.reset();
                {
                    auto earlier = ServerCatalogue::create(*library);
                    std::string diskName;
                    ASSERT_GT(earlier->fileServerCreateFileStart(document, 0, diskName), 0);
                    ASSERT_TRUE(test::writeFile(documents() / diskName, std::string(9'000, 'k')));
                    ASSERT_TRUE(library->store().writeXmlFile());
                }
                catalogue.reset();
                library = test::libraryWithLocalRoot();
                ASSERT_TRUE(library);
                catalogue = ServerCatalogue::create(*library);
                startSharing();
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.cutsOff(c.document);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(turnUntil([&] { return leftNothingOf(c.document); }));
        ASSERT_TRUE(test::writeFile(outbox / c.other, "other"));
        ASSERT_TRUE(test::writeFile(outbox / c.document, "anew"));
        const auto put = test::smbclient(*server, time, "put " + c.other + "; put " + c.document, outbox);
        ASSERT_NE(put.find("exit=0"), std::string::npos) << put;
        ASSERT_TRUE(keeps(c.document, "anew"));
        const auto removed = test::smbclient(*server, time, "del " + c.document, outbox);
        ASSERT_NE(removed.find("exit=0"), std::string::npos) << removed;
        EXPECT_TRUE(keeps(c.other, "other")) << "the delete took the document holding the copy's key now";
        EXPECT_TRUE(leftNothingOf(c.document)) << "the delete left the new copy";
    }
}

// A Mac knew a document by its name; another computer removed it or renamed it away: the name is
// free again for the Mac, whose create of it, or rename of another document onto it, makes it anew.
TEST_F(CopiesCutShort, ANameAnotherComputerTookAwayIsFreeAgainForAMac)
{
    struct Case {
        const char* name;
        std::function<void(const std::string& document)> takeAway;
        bool renamesOnto; // else the Mac creates the name
    };
    const auto smbclient = [&](const std::string& commands) {
        const auto output = test::smbclient(*server, time, commands, outbox);
        EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
    };
    const Case cases[] = {
        { "an SMB computer deletes it; the Mac creates it", [&](const auto& name) { smbclient("del " + name); },
            false },
        { "an SMB computer renames it away; the Mac creates it",
            [&](const auto& name) { smbclient("rename " + name + " Away" + name); }, false },
        { "another Mac deletes it; the Mac creates it",
            [&](const auto& name) { EXPECT_EQ(macSession()->remove(kRoot, name)->errorCode, 0); }, false },
        { "an SMB computer deletes it; the Mac renames another document onto it",
            [&](const auto& name) { smbclient("del " + name); }, true },
    };
    int road = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "Plan" + std::to_string(++road) + ".qlf";
        const std::string spare = "Spare" + std::to_string(road) + ".qlf";
        auto mac = macSession();
        for (const auto& document : { name, spare }) {
            const auto fork = afpCreate(*mac, document);
            EXPECT_EQ(mac->writeExt(fork, 0, Session::Bytes(10, 'm'))->errorCode, 0);
            EXPECT_EQ(mac->closeFork(fork)->errorCode, 0);
        }
        c.takeAway(name);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_FALSE(library->catalogue().getItemAtPath("Local/" + name));
        if (c.renamesOnto) {
            EXPECT_EQ(mac->rename(kRoot, spare, name)->errorCode, 0);
            EXPECT_TRUE(keeps(name, std::string(10, 'm')));
        } else {
            const auto created = mac->createFile(kRoot, name);
            ASSERT_TRUE(created);
            EXPECT_EQ(created->errorCode, 0);
            if (created->errorCode != 0)
                continue;
            const auto fork = afpOpen(*mac, name);
            EXPECT_EQ(mac->writeExt(fork, 0, Session::Bytes(3, 'n'))->errorCode, 0);
            EXPECT_EQ(mac->closeFork(fork)->errorCode, 0);
            EXPECT_TRUE(keeps(name, "nnn"));
        }
    }
}

// Hears which documents the library tells the cloud a computer wrote over.
struct RewrittenDocuments final : LibraryListener {
    void documentRewritten(ChangeOrigin origin, int fileKey, int) override
    {
        if (origin == ChangeOrigin::network)
            keys.push_back(fileKey);
    }
    std::vector<int> keys;
};

// Another computer renames the document a computer writes in place, and a third starts a new copy
// under its old name: what the writer wrote lands in the renamed document and reaches the catalogue
// and the cloud, and the new copy stays the third one's, still arriving.
TEST_F(CopiesCutShort, AWriteInPlaceFollowsItsDocumentThroughARename)
{
    const std::string old = "the plan as it was";
    const std::string written = "what the computer wrote into the plan, in place";
    struct Case {
        const char* name;
        std::string document;
        std::string renamed;
        // Opens the document to write it in place; the step returned writes it whole and closes it.
        std::function<std::function<void()>(const std::string& document)> open;
    };
    const Case cases[] = {
        { "SMB", "Plan.qlf", "Moved.qlf",
            [&](const std::string& document) {
                auto computer = std::make_shared<test::LoopbackComputer>("127.0.0.1", server->smbServer()->port());
                const auto fid = smbCreate(*computer, document, 1);
                return std::function<void()>([computer, fid, &written] {
                    smbWrite(*computer, fid, 0, written);
                    EXPECT_EQ(smbAsk(*computer, test::closeRequest(fid)), 0u);
                });
            } },
        { "AFP", "MacPlan.qlf", "MacMoved.qlf",
            [&](const std::string& document) {
                std::shared_ptr<Session> session = macSession();
                const auto fork = session->openFork(kRoot, document, false, 3);
                EXPECT_TRUE(fork && fork->errorCode == 0);
                const auto forkID
                    = fork ? static_cast<std::uint16_t>(Session::big(fork->payload, 2, 2)) : std::uint16_t { 0 };
                return std::function<void()>([session, forkID, &written] {
                    EXPECT_EQ(
                        session->writeExt(forkID, 0, Session::Bytes(written.begin(), written.end()))->errorCode, 0);
                    EXPECT_EQ(session->closeFork(forkID)->errorCode, 0);
                });
            } },
    };
    RewrittenDocuments cloud;
    const auto onFeed = library->feed().subscribe(cloud);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(test::writeFile(outbox / c.document, old));
        const auto put = test::smbclient(*server, time, "put " + c.document, outbox);
        ASSERT_NE(put.find("exit=0"), std::string::npos) << put;
        const auto writesAndCloses = c.open(c.document);
        const auto renamed = test::smbclient(*server, time, "rename " + c.document + " " + c.renamed, outbox);
        ASSERT_NE(renamed.find("exit=0"), std::string::npos) << renamed;
        EXPECT_FALSE(library->writers().hold(documents() / c.renamed)) << "the editor took the document being written";
        test::LoopbackComputer newcomer("127.0.0.1", server->smbServer()->port());
        smbCreate(newcomer, c.document);

        cloud.keys.clear();
        writesAndCloses();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(keeps(c.renamed, written));
        const auto* moved = library->catalogue().getItemAtPath("Local/" + c.renamed);
        const auto entry = moved ? getFileFromXMLElement(*moved) : std::nullopt;
        EXPECT_EQ(cloud.keys, std::vector<int>({ entry ? entry->xmlKey : -1 })) << "the cloud never heard of the write";
        EXPECT_EQ(test::readFile(documents() / c.document), "");
        EXPECT_TRUE(library->writers().isArriving(documents() / c.document)) << "the new copy was taken for finished";
    }
}

// The application stops sharing in the main thread's very next step after a computer wrote a
// document over in place and closed it or left: the stop takes what the servers were asked first,
// so the catalogue and the cloud hear of the new version.
TEST_F(CopiesCutShort, TheStopHandsBackWhatAComputerFinishedJustBeforeIt)
{
    const std::string old(5'000, 'o');
    const std::string rewritten(8'000, 'r');
    const Session::Bytes bytes(rewritten.begin(), rewritten.end());
    // Opens the document, writes it over whole and leaves it open: the step returned ends the write
    // without waiting for an answer.
    using Rewrite = std::function<std::function<void()>(const std::string& document)>;
    const auto smbRewrites = [&](bool closes) {
        return Rewrite([&, closes](const std::string& document) {
            auto computer = std::make_shared<test::LoopbackComputer>("127.0.0.1", server->smbServer()->port());
            const auto fid = smbCreate(*computer, document, 1);
            smbWrite(*computer, fid, 0, rewritten);
            return std::function<void()>([computer, fid, closes]() mutable {
                if (closes)
                    computer->send(test::closeRequest(fid));
                else
                    computer.reset();
            });
        });
    };
    const auto afpRewrites = [&](bool closes) {
        return Rewrite([&, closes](const std::string& document) {
            std::shared_ptr<Session> session = macSession();
            const auto fork = afpOpen(*session, document);
            EXPECT_EQ(session->writeExt(fork, 0, bytes)->errorCode, 0);
            return std::function<void()>([session, fork, closes] {
                if (closes) // FPCloseFork
                    session->client.sendRequest(
                        2, { 4, 0, static_cast<std::uint8_t>(fork >> 8), static_cast<std::uint8_t>(fork) });
                else // DSICloseSession
                    session->client.sendRequest(1, {});
            });
        });
    };
    struct Case {
        const char* name;
        std::string document;
        Rewrite rewrite;
    };
    const Case cases[] = {
        { "SMB, its close sent", "Plan.qlf", smbRewrites(true) },
        { "SMB, the computer leaves", "Left.qlf", smbRewrites(false) },
        { "AFP, its close sent", "MacPlan.qlf", afpRewrites(true) },
        { "AFP, the session ends", "MacLeft.qlf", afpRewrites(false) },
    };
    RewrittenDocuments cloud;
    const auto onFeed = library->feed().subscribe(cloud);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(test::writeFile(outbox / c.document, old));
        const auto put = test::smbclient(*server, time, "put " + c.document, outbox);
        ASSERT_NE(put.find("exit=0"), std::string::npos) << put;
        const std::string path = documents() / c.document;
        const auto ends = c.rewrite(c.document);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(library->writers().isOpen(path));

        cloud.keys.clear();
        ends();
        // The servers let the file go as they took the close or the end: what they ask of the
        // catalogue is posted to the main thread, which is not turned before the stop.
        ASSERT_TRUE(test::waitHoldingTheMainLoop([&] { return !library->writers().isOpen(path); }));
        server->stopServer();
        EXPECT_TRUE(keeps(c.document, rewritten));
        const auto* element = library->catalogue().getItemAtPath("Local/" + c.document);
        const auto entry = element ? getFileFromXMLElement(*element) : std::nullopt;
        EXPECT_EQ(cloud.keys, std::vector<int>({ entry ? entry->xmlKey : -1 })) << "the cloud never heard of the write";
        startSharing();
    }
}

// An SMB computer asking to delete the file it has open (delete on close), when another document
// took that file's name since: a computer renamed the file away and another put a new one in its place.
TEST_F(CopiesCutShort, AComputerDeletingTheFileItHasOpenTakesNoDocumentThatTookItsName)
{
    const std::string opened = "the plan the computer has open";
    const std::string newer = "the plan put since under its name";
    ASSERT_TRUE(test::writeFile(outbox / "Plan.qlf", opened));
    const auto first = test::smbclient(*server, time, "put Plan.qlf", outbox);
    ASSERT_NE(first.find("exit=0"), std::string::npos) << first;
    test::LoopbackComputer computer("127.0.0.1", server->smbServer()->port());
    const auto fid = smbCreate(computer, "Plan.qlf", 1);
    ASSERT_TRUE(test::writeFile(outbox / "Plan.qlf", newer));
    const auto renamedAndPut = test::smbclient(*server, time, "rename Plan.qlf Moved.qlf; put Plan.qlf", outbox);
    ASSERT_NE(renamedAndPut.find("exit=0"), std::string::npos) << renamedAndPut;

    EXPECT_NE(smbAsk(computer, test::trans2Request(8, deleteOnClose(fid), { 1 })), 0u) << "told deleted";
    // The computer still has its file open to write, under its new name, and the new document is free.
    EXPECT_FALSE(library->writers().hold(documents() / "Moved.qlf")) << "the editor took the file being written";
    EXPECT_TRUE(library->writers().hold(documents() / "Plan.qlf"));
    library->writers().release();
    EXPECT_EQ(smbAsk(computer, test::closeRequest(fid)), 0u);
    EXPECT_TRUE(keeps("Plan.qlf", newer));
    EXPECT_TRUE(keeps("Moved.qlf", opened));
}

// Another computer deletes the document a computer has open only to read: a write the reader tries
// later finds no file, is told so, and makes none outside the catalogue.
TEST_F(CopiesCutShort, AWriteIntoAFileDeletedUnderItsOpenIsRefused)
{
    ASSERT_TRUE(test::writeFile(outbox / "Plan.qlf", "the plan"));
    const auto put = test::smbclient(*server, time, "put Plan.qlf", outbox);
    ASSERT_NE(put.find("exit=0"), std::string::npos) << put;
    test::LoopbackComputer reader("127.0.0.1", server->smbServer()->port());
    const auto fid = smbCreate(reader, "Plan.qlf", 1, 0x00120089); // read access only
    const auto deleted = test::smbclient(*server, time, "del Plan.qlf", outbox);
    ASSERT_NE(deleted.find("exit=0"), std::string::npos) << deleted;

    EXPECT_NE(smbAsk(reader, test::writeAndXRequest(fid, 0, { 'w' })), 0u) << "told written";
    EXPECT_EQ(smbAsk(reader, test::closeRequest(fid)), 0u);
    EXPECT_FALSE(std::filesystem::exists(documents() / "Plan.qlf")) << "a file the catalogue does not name";
    EXPECT_FALSE(library->catalogue().getItemAtPath("Local/Plan.qlf"));
}

// A computer opens a document to replace it and closes it without a write, which empties it then: a
// copy another computer finished in between came after the replace, and stays.
TEST_F(CopiesCutShort, AReplaceLeftUnwrittenKeepsWhatAnotherComputerFinishedMeanwhile)
{
    const std::string newer = "the plan another computer put since";
    ASSERT_TRUE(test::writeFile(outbox / "Plan.qlf", "the old plan"));
    auto put = test::smbclient(*server, time, "put Plan.qlf", outbox);
    ASSERT_NE(put.find("exit=0"), std::string::npos) << put;
    test::LoopbackComputer replacing("127.0.0.1", server->smbServer()->port());
    const auto fid = smbCreate(replacing, "Plan.qlf", 5); // overwrite if there

    ASSERT_TRUE(test::writeFile(outbox / "Plan.qlf", newer));
    put = test::smbclient(*server, time, "put Plan.qlf", outbox);
    ASSERT_NE(put.find("exit=0"), std::string::npos) << put;
    EXPECT_EQ(smbAsk(replacing, test::closeRequest(fid)), 0u);
    EXPECT_TRUE(keeps("Plan.qlf", newer));
}

// An AFP session replaces a document with a hard create, which empties it at the first change through
// a fork the session opens to write it. What the session itself does to the document in between (its
// Finder information, its dates) keeps the replace; a copy another computer finished in between came
// after the replace, and stays whole.
TEST_F(CopiesCutShort, AnAfpReplaceEmptiesOnlyTheDocumentAsItReplacedIt)
{
    const std::string old = "the old plan, longer than any plan since";
    const std::string newer = "the plan another computer put since";
    const std::string written = "the new plan";
    const auto anotherComputerPuts = [&](Session&, const std::string& document) {
        ASSERT_TRUE(test::writeFile(outbox / document, newer));
        const auto put = test::smbclient(*server, time, "put " + document, outbox);
        ASSERT_NE(put.find("exit=0"), std::string::npos) << put;
    };
    // The session setting the document's parameters with the request `build` makes.
    const auto setting = [](std::function<Session::Bytes(Session&, const std::string& document)> build) {
        return [build](Session& session, const std::string& document) {
            const auto set = session.request(build(session, document));
            ASSERT_TRUE(set);
            EXPECT_EQ(set->errorCode, 0);
        };
    };
    const auto setsFinderInformation = setting([](Session& session, const std::string& document) {
        Session::Bytes information { 'Q', 'L', 'F', ' ', 'Q', 'U', 'I', 'L' };
        information.resize(32, 0);
        return session.setFinderInfoRequest(kRoot, document, information);
    });
    const auto setsModificationDate = setting([](Session& session, const std::string& document) {
        return session.setModificationDateRequest(kRoot, document, 0);
    });
    const auto writesThroughAnotherFork = [&](Session& session, const std::string& document) {
        const auto other = afpOpen(session, document);
        EXPECT_EQ(session.writeExt(other, 0, Session::Bytes(written.begin(), written.end()))->errorCode, 0);
        EXPECT_EQ(session.closeFork(other)->errorCode, 0);
    };
    struct Case {
        const char* name;
        std::string document;
        std::function<void(Session&, const std::string& document)> between; // the hard create and the write
        bool afterOpen; // `between` comes after the fork's open, not before
        std::string write; // through the session's fork before its close
        std::string content;
    };
    const Case cases[] = {
        { "another computer puts a new copy, the session closes without a write", "Plan.qlf", anotherComputerPuts,
            false, "", newer },
        { "the session sets the Finder information, then writes", "Sketch.qlf", setsFinderInformation, false, written,
            written },
        { "the session sets the modification date, then writes", "Draft.qlf", setsModificationDate, false, written,
            written },
        { "the session opens its fork, sets the modification date, then writes", "Notes.qlf", setsModificationDate,
            true, written, written },
        { "the session opens two forks, writes through the second", "Memo.qlf", writesThroughAnotherFork, true, "",
            written },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(test::writeFile(outbox / c.document, old));
        const auto put = test::smbclient(*server, time, "put " + c.document, outbox);
        ASSERT_NE(put.find("exit=0"), std::string::npos) << put;
        const auto session = macSession();
        EXPECT_EQ(session->createFile(kRoot, c.document, true)->errorCode, 0);
        if (!c.afterOpen)
            c.between(*session, c.document);
        const auto fork = afpOpen(*session, c.document);
        if (c.afterOpen)
            c.between(*session, c.document);
        ASSERT_FALSE(HasFatalFailure());
        if (!c.write.empty()) {
            EXPECT_EQ(session->writeExt(fork, 0, Session::Bytes(c.write.begin(), c.write.end()))->errorCode, 0);
        }
        // What the session reads through its fork is what the document holds.
        const auto read = session->readExt(fork, 0, 4096);
        ASSERT_TRUE(read);
        EXPECT_EQ(std::string(read->payload.begin(), read->payload.end()), c.content);
        EXPECT_EQ(session->closeFork(fork)->errorCode, 0);
        EXPECT_TRUE(keeps(c.document, c.content));
    }
}

// A Mac replaces a document with a hard create: the fork it opens on it counts the document as empty
// from the create, as it reads it, so a write at the end lands at its start.
TEST_F(CopiesCutShort, AnAfpReplaceCountsItsForkAsEmptyFromTheCreate)
{
    ASSERT_TRUE(test::writeFile(outbox / "Log.qlf", std::string(5'000, 'o')));
    const auto put = test::smbclient(*server, time, "put Log.qlf", outbox);
    ASSERT_NE(put.find("exit=0"), std::string::npos) << put;
    const auto session = macSession();
    EXPECT_EQ(session->createFile(kRoot, "Log.qlf", true)->errorCode, 0);
    const auto fork = afpOpen(*session, "Log.qlf");

    const std::string line(44, 'l');
    const auto written = session->writeExt(fork, 0, Session::Bytes(line.begin(), line.end()), true);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->errorCode, 0);
    EXPECT_EQ(Session::big(written->payload, 0, 8), line.size()) << "the Mac was told its write ended elsewhere";
    EXPECT_EQ(session->closeFork(fork)->errorCode, 0);
    EXPECT_TRUE(keeps("Log.qlf", line));
}

// A document is the only copy there is of what a computer wrote into it: whether the computer
// closes it or leaves first, what it wrote stays and reaches the catalogue (and so the cloud),
// also what came after the write that reached the size it announced.
TEST_F(CopiesCutShort, WhatAComputerWroteIntoADocumentStaysAndIsHandedBack)
{
    const std::string old(5'000, 'o');
    const std::string whole(3'000, 'w');
    const std::string more(3'000, 'm');
    struct Case {
        const char* name;
        std::string document;
        bool existing; // put whole (`old`) before the computer comes
        std::string content; // what the document holds once the computer left
        // Leaves the computer that goes at the end connected, its last create the probe.
        std::function<std::function<void()>(const std::string& document)> road;
    };
    const auto smbPeer
        = [&] { return std::make_shared<test::LoopbackComputer>("127.0.0.1", server->smbServer()->port()); };
    const auto smbLeaves = [&](std::shared_ptr<test::LoopbackComputer> computer, const std::string& document) {
        smbCreate(*computer, probeFor(document));
        return std::function<void()>([computer]() mutable { computer.reset(); });
    };
    const auto afpLeaves = [&](std::shared_ptr<Session> session, const std::string& document) {
        EXPECT_EQ(session->createFile(kRoot, probeFor(document))->errorCode, 0);
        return std::function<void()>([session] {
            session->client.sendRequest(1, {}); // DSICloseSession
            EXPECT_TRUE(session->client.waitClosed());
        });
    };
    // A new copy written to the size it announced, then past it: its file ID, still open.
    const auto smbGrowsPastItsSize = [&](test::LoopbackComputer& computer, const std::string& document) {
        const auto fid = smbCreate(computer, document);
        smbSetSize(computer, fid, whole.size());
        smbWrite(computer, fid, 0, whole);
        smbWrite(computer, fid, whole.size(), more);
        return fid;
    };
    const Case cases[] = {
        { "SMB: opened, written over, the computer leaves before its close", "Plan.qlf", true,
            whole + old.substr(3'000),
            [&](const std::string& document) {
                auto computer = smbPeer();
                smbWrite(*computer, smbCreate(*computer, document, 1), 0, whole);
                return smbLeaves(computer, document);
            } },
        { "SMB: opened, its size set shorter, closed", "Cut.qlf", true, old.substr(0, 2'000),
            [&](const std::string& document) {
                auto computer = smbPeer();
                const auto fid = smbCreate(*computer, document, 1);
                smbSetSize(*computer, fid, 2'000);
                EXPECT_EQ(smbAsk(*computer, test::closeRequest(fid)), 0u);
                return smbLeaves(computer, document);
            } },
        { "SMB: a new copy written to its announced size, then past it, closed", "Grown.qlf", false, whole + more,
            [&](const std::string& document) {
                auto computer = smbPeer();
                const auto fid = smbGrowsPastItsSize(*computer, document);
                EXPECT_EQ(smbAsk(*computer, test::closeRequest(fid)), 0u);
                return smbLeaves(computer, document);
            } },
        { "SMB: the same, the computer leaves before its close", "Left.qlf", false, whole + more,
            [&](const std::string& document) {
                auto computer = smbPeer();
                smbGrowsPastItsSize(*computer, document);
                return smbLeaves(computer, document);
            } },
        { "AFP: opened, written over, the session ends before its close", "MacPlan.qlf", true,
            whole + old.substr(3'000),
            [&](const std::string& document) {
                std::shared_ptr<Session> session = macSession();
                const auto fork = afpOpen(*session, document);
                EXPECT_EQ(session->writeExt(fork, 0, Session::Bytes(whole.begin(), whole.end()))->errorCode, 0);
                return afpLeaves(session, document);
            } },
        { "AFP: opened, its size set shorter, closed", "MacCut.qlf", true, old.substr(0, 2'000),
            [&](const std::string& document) {
                std::shared_ptr<Session> session = macSession();
                const auto fork = afpOpen(*session, document);
                EXPECT_EQ(session->setForkLength(fork, 2'000)->errorCode, 0);
                EXPECT_EQ(session->closeFork(fork)->errorCode, 0);
                return afpLeaves(session, document);
            } },
        { "AFP: created over (hard create), the session ends before its first write", "MacRedo.qlf", true, old,
            [&](const std::string& document) {
                std::shared_ptr<Session> session = macSession();
                EXPECT_EQ(session->createFile(kRoot, document, true)->errorCode, 0);
                return afpLeaves(session, document);
            } },
        { "AFP: created over (hard create), written shorter, closed", "MacNew.qlf", true, whole,
            [&](const std::string& document) {
                std::shared_ptr<Session> session = macSession();
                EXPECT_EQ(session->createFile(kRoot, document, true)->errorCode, 0);
                const auto fork = afpOpen(*session, document);
                EXPECT_EQ(session->writeExt(fork, 0, Session::Bytes(whole.begin(), whole.end()))->errorCode, 0);
                EXPECT_EQ(session->closeFork(fork)->errorCode, 0);
                return afpLeaves(session, document);
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.existing) {
            ASSERT_TRUE(test::writeFile(outbox / c.document, old));
            const auto put = test::smbclient(*server, time, "put " + c.document, outbox);
            ASSERT_NE(put.find("exit=0"), std::string::npos) << put;
        }
        const auto leave = c.road(c.document);
        ASSERT_FALSE(HasFatalFailure());
        leave();
        ASSERT_TRUE(turnUntil([&] { return cleanedUp(c.document); }));
        EXPECT_TRUE(keeps(c.document, c.content));
    }
}

// A new SMB copy is finished before its close only once every byte up to the end of file it set
// came: one cut off before that, however far its writes reached, never becomes a document. An
// allocation size is room the computer reserves, not where the copy ends.
TEST_F(CopiesCutShort, AnSmbCopyIsFinishedBeforeItsCloseOnlyOnceEveryByteUpToItsEndCame)
{
    struct Write {
        std::uint32_t offset;
        std::size_t length;
    };
    struct Case {
        const char* name;
        std::string document;
        std::uint16_t level; // of the size set: 0x0103 allocation, 0x0104 end of file
        std::uint64_t size;
        std::vector<Write> writes;
        bool finished; // stays once its computer is cut off
    };
    const Case cases[] = {
        { "allocation size reached, with a gap before it", "Gap.qlf", 0x0103, 4'096, { { 0, 1'000 }, { 3'000, 1'096 } },
            false },
        { "allocation size written whole, then past it", "Past.qlf", 0x0103, 4'096, { { 0, 4'096 }, { 4'096, 2'000 } },
            false },
        { "end of file reached, its first half never written", "Tail.qlf", 0x0104, 8'192, { { 4'096, 4'096 } }, false },
        { "end of file written whole, its halves out of order", "Whole.qlf", 0x0104, 8'192,
            { { 4'096, 4'096 }, { 0, 4'096 } }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto computer = std::make_unique<test::LoopbackComputer>("127.0.0.1", server->smbServer()->port());
        const auto fid = smbCreate(*computer, c.document);
        smbSetInformation(*computer, fid, c.level, c.size);
        for (const auto& write : c.writes)
            smbWrite(*computer, fid, write.offset, std::string(write.length, 'c'));
        smbCreate(*computer, probeFor(c.document));
        ASSERT_FALSE(HasFatalFailure());
        computer.reset(); // cut off before its close
        ASSERT_TRUE(turnUntil([&] { return cleanedUp(c.document); }));
        if (c.finished)
            EXPECT_TRUE(keeps(c.document, std::string(c.size, 'c')));
        else
            EXPECT_TRUE(leftNothingOf(c.document)) << "the half copy stayed a document";
    }
}

// AFP sessions: a close answered finished the document, whatever the session's clean-up or the
// servers' stop finds later.
TEST_F(CopiesCutShort, AnAfpCleanUpKeepsWhatAWriterFinished)
{
    const std::string whole(50'000, 'm');
    const auto writeWhole = [&](Session& session, const std::string& name) {
        const auto fork = session.openFork(kRoot, name, false, 3);
        ASSERT_TRUE(fork && fork->errorCode == 0);
        const auto forkID = static_cast<std::uint16_t>(Session::big(fork->payload, 2, 2));
        EXPECT_EQ(session.writeExt(forkID, 0, Session::Bytes(whole.begin(), whole.end()))->errorCode, 0);
        EXPECT_EQ(session.closeFork(forkID)->errorCode, 0);
    };
    const auto ends = [&](Session& session, const std::string& document) {
        EXPECT_EQ(session.createFile(kRoot, probeFor(document))->errorCode, 0);
        session.client.sendRequest(1, {}); // DSICloseSession
        EXPECT_TRUE(session.client.waitClosed());
        EXPECT_TRUE(turnUntil([&] { return cleanedUp(document); }));
    };
    struct Case {
        const char* name;
        std::string document;
        std::function<void()> road;
    };
    const Case cases[] = {
        { "A creates it, B writes it whole and closes it, A's session ends", "Shared.qlf",
            [&] {
                auto a = macSession();
                EXPECT_EQ(a->createFile(kRoot, "Shared.qlf")->errorCode, 0);
                writeWhole(*macSession(), "Shared.qlf");
                ends(*a, "Shared.qlf");
            } },
        { "created, deleted, created again, written whole and closed; the session ends", "Again.qlf",
            [&] {
                auto session = macSession();
                EXPECT_EQ(session->createFile(kRoot, "Again.qlf")->errorCode, 0);
                EXPECT_EQ(session->remove(kRoot, "Again.qlf")->errorCode, 0);
                EXPECT_EQ(session->createFile(kRoot, "Again.qlf")->errorCode, 0);
                writeWhole(*session, "Again.qlf");
                ends(*session, "Again.qlf");
            } },
        { "created as Draft, renamed Final, written whole and closed; the servers stop next", "Final.qlf",
            [&] {
                auto session = macSession();
                EXPECT_EQ(session->createFile(kRoot, "Draft.qlf")->errorCode, 0);
                EXPECT_EQ(session->rename(kRoot, "Draft.qlf", "Final.qlf")->errorCode, 0);
                writeWhole(*session, "Final.qlf");
                server->stopServer();
                startSharing();
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.road();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(keeps(c.document, whole));
    }
}

// The application was killed while a computer copied in; with sharing off the user put a document
// of their own where the copy was. Switching sharing on takes out the copy only, and it is gone.
TEST_F(CopiesCutShort, AStartKeepsWhatTookTheLeftCopysPlace)
{
    const std::string users(3'000, 'u');
    struct Case {
        const char* name;
        std::string document;
        // What the user did in the next run: the document's new content is `users`.
        std::function<void(int key)> instead;
    };
    const Case cases[] = {
        { "deleted it and imported another of its name, which took its key", "Kept.qlf",
            [&](int key) {
                ASSERT_TRUE(library->deleteFileWithKey(key, library->catalogue().getLocalRootKey()));
                ASSERT_TRUE(test::writeFile(documents() / "Kept.qlf", users));
                FileItem item { .title = "Kept", .filePath = "Kept.qlf", .fileSize = users.size() };
                ASSERT_EQ(library->catalogue().insertFileWithKey(
                              key, library->catalogue().getLocalRootKey(), CatalogueFileFields::of(item), 0),
                    key);
            } },
        { "opened it and saved it", "Edited.qlf",
            [&](int key) {
                ASSERT_TRUE(kit::writeFileAtomically(documents() / "Edited.qlf", users));
                auto item = library->store().paths().getFileFromXMLWithKey(key, library->catalogue().getLocalRootKey());
                ASSERT_TRUE(item);
                item->fileSize = users.size();
                ASSERT_TRUE(library->catalogue().updateFileWithKey(
                    key, library->catalogue().getLocalRootKey(), CatalogueFileFields::of(*item)));
            } },
    };
    server.reset();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string diskName;
        {
            auto earlier = ServerCatalogue::create(*library);
            ASSERT_GT(earlier->fileServerCreateFileStart(c.document, 0, diskName), 0);
            ASSERT_TRUE(test::writeFile(documents() / diskName, std::string(9'000, 'k')));
            ASSERT_TRUE(library->store().writeXmlFile());
        }
        catalogue.reset();
        ASSERT_NO_FATAL_FAILURE(openTheLibrary());
        const auto* left = library->catalogue().getItemAtPath("Local/" + c.document);
        ASSERT_TRUE(left);
        c.instead(left->intAttribute("key"));
        ASSERT_FALSE(HasFatalFailure());

        startSharing();
        EXPECT_TRUE(keeps(c.document, users));
        server.reset();
    }
}

// A computer's copy is cut off while another computer has it open; that one writes it whole and
// closes it, which makes it its own: the application killed then, the next start keeps it.
TEST_F(CopiesCutShort, ACopyCutOffThatAnotherComputerWroteWholeOutlivesARestart)
{
    const std::string whole(50'000, 'b');
    auto a = std::make_shared<test::LoopbackComputer>("127.0.0.1", server->smbServer()->port());
    smbWrite(*a, smbCreate(*a, "Twice.qlf"), 0, std::string(9'000, 'a'));
    auto b = std::make_shared<test::LoopbackComputer>("127.0.0.1", server->smbServer()->port());
    const auto held = smbCreate(*b, "Twice.qlf", 1);
    smbCreate(*a, probeFor("Twice.qlf"));
    a.reset();
    ASSERT_TRUE(turnUntil([&] { return !library->catalogue().getItemAtPath("Local/" + probeFor("Twice.qlf")); }));
    smbWrite(*b, held, 0, whole);
    EXPECT_EQ(smbAsk(*b, test::closeRequest(held)), 0u);
    // Killed now, with the other computer still connected.
    ASSERT_NO_FATAL_FAILURE(killThisRun());
    startSharing();
    EXPECT_TRUE(keeps("Twice.qlf", whole));
}

} // namespace copies_cut_short
