// A computer writing a document in place over the network is its writer: two homes of one account on
// the cloud stand-in, the first sharing its library with the real file servers, the AFP test client
// as the computer.
#include "app/foundation/FMSDCont.h"
#include "app/library/StoreOperations.h"
#include "app/sharing/ServerCatalogue.h"
#include "app/sharing/afp/AFPListener.h"
#include "app/sharing/afp/MRFSServer.h"
#include "app/sharing/volume/VolumeMapBuilder.h"
#include "kit/foundation/Dispatch.h"
#include "tests/app/cloud/sync/CloudTwoHomesTest.h"
#include "tests/app/sharing/AFPClientSession.h"
#include "tests/app/sharing/FileServerTestSupport.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <map>
#include <string>

namespace {

using test::cloud::CloudTwoHomesTest;

constexpr std::uint32_t kWrittenVolumeRoot = 2; // the AFP volume's root folder: "Local"
const std::string kComputerBytes = "plan from the computer";

class ComputerWritingCloudTest;

// Every landing thread waits until this goes, so that a finished download waits to land.
class LandingsHeld {
public:
    LandingsHeld()
    {
        for (std::size_t thread = 0; thread < CloudTransfers::kLandingThreads; ++thread)
            CloudTransfers::landingPool().dispatch([released = released] { released.wait(); });
    }
    ~LandingsHeld() { promise.set_value(); }
    LandingsHeld(const LandingsHeld&) = delete;
    LandingsHeld& operator=(const LandingsHeld&) = delete;

private:
    std::promise<void> promise;
    std::shared_future<void> released = promise.get_future().share();
};

// What the other home does to "Plan" while a computer has it open on the first, and what both homes
// and the cloud hold once everything settled.
struct OtherDevice {
    const char* name;
    std::function<void(ComputerWritingCloudTest&)> change;
    // Every document under "Local", by path: the same in both homes and in the cloud.
    std::map<std::string, std::string> documents;
    // Both sides changed the bytes: the user is told once.
    bool told = false;

    friend void PrintTo(const OtherDevice& road, std::ostream* out) { *out << road.name; }
};

// Both homes hold "Plan" and the folder "Archive" as the first sent them. The other home changes
// "Plan"; then the first home's computer opens "Plan" for writing, the first home's pass runs, and
// only then do the computer's bytes arrive and its close end the write.
class ComputerWritingCloudTest : public CloudTwoHomesTest, public ::testing::WithParamInterface<OtherDevice> {
public:
    using CloudTwoHomesTest::handBack;
    using CloudTwoHomesTest::local;
    using CloudTwoHomesTest::renameDocument;
    using CloudTwoHomesTest::standin;

    void SetUp() override
    {
        CloudTwoHomesTest::SetUp();
        if (HasFatalFailure())
            return;
        folder("Archive");
        addDocument("Plan.qlf", "plan v1");
        const Library sent = sendToHomeB();
        enter(homeA);
        passUntil(sent);
    }
    void TearDown() override
    {
        stopSharing();
        CloudTwoHomesTest::TearDown();
    }

    // The user of the other home deletes the document, as the file manager does.
    void deleteOnOtherHome()
    {
        StoreOperations operations(*store, {});
        ASSERT_TRUE(operations.deleteFileWithKey(keyOf("Local/Plan.qlf"), local));
    }

protected:
    void startSharing()
    {
        FMSDCont::resetProcessValuesForTesting(); // the folders of the home entered last
        catalogue = ServerCatalogue::create(*CloudSyncTest::library);
        server = test::startedOnLoopback(delegate, catalogue, mapOfLibrary(), dnsSd);
        server->allowConnectionToIp("127.0.0.1");
    }
    // The servers go before the home's library does.
    void stopSharing()
    {
        computer.reset();
        server.reset();
        catalogue.reset();
    }
    std::string mapOfLibrary() const { return fileServerXmlText(CloudSyncTest::library->catalogue()); }
    // Runs the main loop until the work posted before this call ran: a computer's finish posted
    // before its close was answered.
    static void runPostedWork()
    {
        bool reached = false;
        kit::dispatchMain([&reached] { reached = true; });
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return reached; }, test::kPatience));
    }

    // The homes take turns, A, B, A, until each settled: both, and the cloud, hold `documents` (every
    // document under "Local" by path), and the user was told once of a conflict if `told`.
    void expectEverywhereAfterTurns(const std::map<std::string, std::string>& documents, bool told)
    {
        Library inB;
        Library inA;
        for (const auto* next : { &homeA, &homeB, &homeA }) {
            enter(*next);
            settleTurn();
            (next == &homeA ? inA : inB) = library();
        }
        EXPECT_EQ(inA, inB);
        EXPECT_EQ(inA.files, documents);
        for (const auto& [path, bytes] : documents)
            EXPECT_EQ(cloudBytes(path), bytes) << path;
        EXPECT_EQ(alertsShown + screen->callsTo("showAlert").size(), told ? 1u : 0u);
    }

    std::shared_ptr<ServerCatalogue> catalogue;
    std::shared_ptr<test::RecordingFileServerDelegate> delegate = std::make_shared<test::RecordingFileServerDelegate>();
    std::shared_ptr<test::FakeDnsSd> dnsSd = std::make_shared<test::FakeDnsSd>();
    std::unique_ptr<FileServer> server;
    std::unique_ptr<test::AFPClientSession> computer;
};

TEST_P(ComputerWritingCloudTest, NoCloudChangeTouchesTheDocumentWhileTheComputerWritesIt)
{
    const OtherDevice& road = GetParam();
    enter(homeB);
    road.change(*this);
    ASSERT_FALSE(HasFatalFailure());
    waitIdle();
    enter(homeA);

    startSharing();
    computer = std::make_unique<test::AFPClientSession>(
        server->afpServer()->listener().port(), FMSDCont::shared().fileServerDriveName());
    const auto fork = computer->openFork(kWrittenVolumeRoot, "Plan.qlf", false, 3);
    ASSERT_TRUE(fork && fork->errorCode == 0);
    const auto forkID = static_cast<std::uint16_t>(test::AFPClientSession::big(fork->payload, 2, 2));
    settleTurn();
    // The file manager gives the servers the library's map after every change.
    server->setXmlString(mapOfLibrary());
    EXPECT_EQ(documentBytes("Plan.qlf"), "plan v1") << "the document changed under the computer";
    const auto wrote
        = computer->writeExt(forkID, 0, test::AFPClientSession::Bytes(kComputerBytes.begin(), kComputerBytes.end()));
    ASSERT_TRUE(wrote && wrote->errorCode == 0);
    const auto closed = computer->closeFork(forkID);
    ASSERT_TRUE(closed && closed->errorCode == 0);
    runPostedWork();
    stopSharing();

    expectEverywhereAfterTurns(road.documents, road.told);
}

// The first home's process ends while its computer writes "Plan" in place: the write was answered,
// its close never came. The other home changes "Plan" meanwhile; at the first home's next start what
// the computer wrote goes everywhere, beside the other home's version where both changed the bytes.
TEST_P(ComputerWritingCloudTest, AWriteInPlaceCutOffByTheProcessEndIsSentAtTheNextStart)
{
    const OtherDevice& road = GetParam();
    // The register as the servers call it at the computer's open for writing; then its bytes.
    catalogue = ServerCatalogue::create(*CloudSyncTest::library);
    const auto plan = DocumentWriters::FileIdentity::of(documentPath("Plan.qlf"));
    ASSERT_TRUE(plan);
    auto writing = catalogue->computerStartsWritingFile(*plan);
    ASSERT_TRUE(writing);
    writeDocument("Plan.qlf", kComputerBytes);
    // The process ends: nothing lets the write go or hands it back.
    catalogue.reset();
    writing.reset();

    enter(homeB);
    road.change(*this);
    ASSERT_FALSE(HasFatalFailure());
    waitIdle();
    expectEverywhereAfterTurns(road.documents, road.told);
}

// A third device puts a new "Plan" into the account, and the first home's pass brings it down; while
// it lands, the computer opens "Plan" to write it. It is refused until the download is in place;
// then what it writes goes everywhere.
TEST_F(ComputerWritingCloudTest, AComputerWritesADocumentOnlyOnceItsDownloadLanded)
{
    put("/Quillon/Plan.qlf", "plan from a third device");
    startSharing();
    computer = std::make_unique<test::AFPClientSession>(
        server->afpServer()->listener().port(), FMSDCont::shared().fileServerDriveName());
    const std::string plan = documentPath("Plan.qlf");
    {
        const LandingsHeld held;
        sync->pass.syncKoofrMountsAndActivities(true, true);
        ASSERT_TRUE(kit::RunLoop::main().runUntil(
            [&] { return !CloudSyncTest::library->writers().mayReplace(plan); }, test::kPatience))
            << "the landing download is no writer of the document";
        const auto fork = computer->openFork(kWrittenVolumeRoot, "Plan.qlf", false, 3);
        ASSERT_TRUE(fork);
        EXPECT_NE(fork->errorCode, 0) << "the computer writes the file the landing replaces";
    }
    ASSERT_TRUE(kit::RunLoop::main().runUntil(
        [&] { return test::cloud::atRest(*sync) && sync->comparison.listingsInFlight() == 0; }, test::kPatience));
    EXPECT_EQ(documentBytes("Plan.qlf"), "plan from a third device");

    server->setXmlString(mapOfLibrary());
    const auto fork = computer->openFork(kWrittenVolumeRoot, "Plan.qlf", false, 3);
    ASSERT_TRUE(fork && fork->errorCode == 0);
    const auto forkID = static_cast<std::uint16_t>(test::AFPClientSession::big(fork->payload, 2, 2));
    const auto wrote
        = computer->writeExt(forkID, 0, test::AFPClientSession::Bytes(kComputerBytes.begin(), kComputerBytes.end()));
    ASSERT_TRUE(wrote && wrote->errorCode == 0);
    const auto closed = computer->closeFork(forkID);
    ASSERT_TRUE(closed && closed->errorCode == 0);
    runPostedWork();
    stopSharing();

    // Written in place over the landed download: the computer's bytes from the start, the download's tail.
    const std::string downloaded = "plan from a third device";
    const std::string written = kComputerBytes + downloaded.substr(std::min(kComputerBytes.size(), downloaded.size()));
    expectEverywhereAfterTurns({ { "Plan.qlf", written } }, false);
}

const OtherDevice kOtherDevices[] = {
    { "Download", [](ComputerWritingCloudTest& t) { t.handBack("Local/Plan.qlf", "plan from the other device"); },
        { { "Plan.qlf", "plan from the other device" }, { CloudConflicts::conflictName("Plan.qlf"), kComputerBytes } },
        true },
    { "Delete", [](ComputerWritingCloudTest& t) { t.deleteOnOtherHome(); }, { { "Plan.qlf", kComputerBytes } } },
    { "Rename", [](ComputerWritingCloudTest& t) { t.renameDocument("Local/Plan.qlf", t.local, "Plan 2"); },
        { { "Plan 2.qlf", kComputerBytes } } },
    // The other device moves it in the account, as the service's own pages do.
    { "Move",
        [](ComputerWritingCloudTest& t) {
            t.standin.control("move",
                { { "email", "ann@example.com" }, { "path", "/Quillon/Plan.qlf" },
                    { "newPath", "/Quillon/Archive/Plan.qlf" } });
        },
        { { "Archive/Plan.qlf", kComputerBytes } } },
};

INSTANTIATE_TEST_SUITE_P(OtherDevice, ComputerWritingCloudTest, ::testing::ValuesIn(kOtherDevices),
    [](const ::testing::TestParamInfo<OtherDevice>& info) { return std::string(info.param.name); });

} // namespace
