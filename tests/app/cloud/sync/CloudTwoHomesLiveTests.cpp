#include "tests/app/cloud/sync/CloudSyncTest.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/cloud/CloudHomeProcess.h"
#include "tests/support/cloud/SynchroniserSupport.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <span>

namespace {

namespace fs = std::filesystem;
using test::cloud::CloudHomeProcess;
using test::cloud::CloudSyncTest;

// Two homes signed in to one account, each with its events sockets open: home A is this process's
// synchroniser with its recording screen showing "Local", home B the cloud-home program beside it.
// Changes travel between them through the service's events alone: the test starts no pass.
class CloudTwoHomesLiveTest : public CloudSyncTest {
protected:
    void SetUp() override
    {
        CloudSyncTest::SetUp();
        // A signs in as the user does, so its client reports to the synchroniser and opens its
        // events sockets; the sign-in's own full pass sets the feed cursor.
        sync->koofrManager = nullptr;
        sync->koofrLogin = false;
        screen->openFolder = local;
        bool answered = false;
        bool signedIn = false;
        sync->koofrLoginWithUserName(
            "ann@example.com", "pw", [&] { answered = signedIn = true; },
            [&](const std::optional<kit::Error>&) { answered = true; });
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return answered; }, 120));
        ASSERT_TRUE(signedIn);
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return atRest() && eventsOpen(); }, 120));

        homeB = std::make_unique<CloudHomeProcess>(home.path() / "home-b", "ann@example.com", "pw");
        ASSERT_TRUE(homeB->ready()) << homeB->log();
        ASSERT_TRUE(homeB->run("rest")) << homeB->log();
    }
    void TearDown() override
    {
        if (homeB) {
            EXPECT_EQ(homeB->log().find("did not come to rest"), std::string::npos) << homeB->log();
        }
    }

    // Nothing queued or running in A, no pass under way.
    bool atRest() const { return test::cloud::atRest(*sync); }
    bool eventsOpen() const { return test::cloud::eventsSocketsOpen(*sync); }
    void waitAtRest()
    {
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return atRest(); }, 120));
    }

    // B's catalogue entry at `path` ("Local/Door.qlf"): its title, or none.
    std::optional<std::string> titleInB(const std::string& path)
    {
        const auto bytes = homeB->catalogue();
        if (!bytes)
            return std::nullopt;
        const auto tree = FMXml::initWithData(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()), store->folders(), {});
        const auto* item = tree->getItemAtPath(path);
        return item ? std::optional(item->attribute("title")) : std::nullopt;
    }
    std::size_t feedReads() const { return requestsTo("/api/v2/user/activity").size(); }

    test::ScopedEnvironment config { "QUILLON_CLOUD_CONFIG", standin.configFile.c_str() };
    std::unique_ptr<CloudHomeProcess> homeB;
};

TEST_F(CloudTwoHomesLiveTest, AnAddedDocumentAndItsRenameReachTheOtherHomeByItsEvents)
{
    // A document entered in A arrives in B's "Documents" and catalogue with A's bytes, and no pass
    // read the feed meanwhile: the events socket brought it.
    const auto readsBefore = feedReads();
    const int door = addDocument("Door.qlf", "door drawn in home A");
    ASSERT_TRUE(store->writeXmlFile());
    ASSERT_TRUE(homeB->waitFor([&] {
        return homeB->document("Local/Door.qlf") == std::string("door drawn in home A");
    })) << homeB->log();
    ASSERT_TRUE(homeB->run("rest")) << homeB->log();
    EXPECT_EQ(titleInB("Local/Door.qlf"), std::string("Door"));
    EXPECT_EQ(feedReads(), readsBefore);

    // B renames it; A, showing "Local", renames its copy in place and tells the open pane.
    waitAtRest();
    screen->calls.clear();
    ASSERT_TRUE(homeB->run("rename\tLocal\tDoor.qlf\tGate")) << homeB->log();
    const std::string told = "fileItemChanged " + std::to_string(door) + " " + std::to_string(local) + " Gate.qlf Gate";
    ASSERT_TRUE(kit::RunLoop::main().runUntil(
        [&] {
            return atRest() && documentBytes("Gate.qlf") == std::string("door drawn in home A")
                && !screen->callsTo(told).empty();
        },
        120))
        << ::testing::PrintToString(screen->calls);
    EXPECT_FALSE(fs::exists(documentPath("Door.qlf")));
    const auto* gate = xml().getItemAtPath("Local/Gate.qlf");
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->intAttribute("key"), door); // the same entry, renamed: not a new download
    EXPECT_EQ(gate->attribute("title"), "Gate");
    EXPECT_EQ(xml().getItemAtPath("Local/Door.qlf"), nullptr);

    // Both homes at rest, the account holds the one renamed document: nothing went back.
    ASSERT_TRUE(homeB->run("rest")) << homeB->log();
    waitAtRest();
    EXPECT_EQ(cloudNames(), std::vector<std::string> { "Gate.qlf" });
    EXPECT_EQ(cloudBytes("Gate.qlf"), std::string("door drawn in home A"));
    EXPECT_EQ(homeB->document("Local/Gate.qlf"), std::string("door drawn in home A"));
}

} // namespace
