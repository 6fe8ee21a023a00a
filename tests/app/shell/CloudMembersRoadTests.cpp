// A folder shared from the whole application with a second account's device beside it: Ann adds
// Bob from the folder tile's members panel, Bob's device finds the folder with Ann's projects,
// Ann takes a right from him and at last stops sharing.
#include "app/cloud/CloudSynchroniser.h"
#include "app/filemanager/browser/FMFolderView.h"
#include "app/filemanager/cloudpanels/FMKoofrLoginView.h"
#include "app/filemanager/cloudpanels/FMKoofrShareView.h"
#include "app/filemanager/screen/FileManagerCloudLogin.h"
#include "app/filemanager/screen/FileManagerCloudPanels.h"
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/foundation/FMSDCont.h"
#include "kit/foundation/FileContents.h"
#include "kit/net/Reachability.h"
#include "tests/app/filemanager/cloudpanels/MembersPanelSupport.h"
#include "tests/app/shell/LaunchedApplication.h"
#include "tests/support/Artefacts.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Stage.h"
#include "tests/support/cloud/CloudHomeProcess.h"
#include "tests/support/cloud/StandinAccounts.h"
#include "tests/support/cloud/StandinProcess.h"
#include "tests/support/cloud/SynchroniserSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// The bytes of one of the application's sample projects.
std::string sampleProject(const char* name)
{
    return kit::readFileContents(FMSDCont::shared().resourcePath(name)).value_or(std::string());
}

class CloudMembersRoad : public testing::Test {
protected:
    // The network counts as up whatever this machine's routes say: the service is on loopback.
    CloudMembersRoad() { kit::net::Reachability::simulateStatus(kit::net::Reachability::kReachableViaWiFi); }
    ~CloudMembersRoad() override { kit::net::Reachability::simulateStatus(std::nullopt); }

    // The address field may still be editing, and the account's last answers may be on their way.
    void TearDown() override
    {
        if (!running)
            return;
        if (auto shown = panel())
            shown->prepareToClose();
        static_cast<void>(test::waitFor([&] { return idle(); }));
    }

    FileManagerViewController& screen() { return *app.fileManager(); }
    CloudSynchroniser& sync() { return screen().cloudSynchroniser(); }
    bool idle() { return test::cloud::atRest(sync()); }
    std::shared_ptr<FMKoofrShareView> panel() { return screen().cloudPanels().shareView(); }
    // The folder tile the pane shows now by that title (a pass may load the pane again).
    std::shared_ptr<FMFolderView> paneFolder(const std::string& title)
    {
        for (const auto& item : screen().filesView().items())
            if (auto folder = std::dynamic_pointer_cast<FMFolderView>(item); folder && folder->title() == title)
                return folder;
        return nullptr;
    }
    std::shared_ptr<CustomKoofrShareViewCell> row(int index) { return test::members::row(*panel(), index); }
    nlohmann::json bobsShare() const { return test::members::importedShare(standin, bobsToken); }
    // Ann's copy at the service of a document under "/Quillon"; none when it is not there.
    std::optional<std::string> annsCloudCopy(const std::string& path) const
    {
        return test::cloud::fileBytes(standin, annsToken, annsMount, "/Quillon/" + path);
    }
    // Ann's library: "Projects" in "Local" with two of the sample projects, in place of the first
    // start's samples.
    void writeAnnsLibrary()
    {
        const auto support = app.emptyLocalLibraryAfterFirstStart();
        fs::create_directories(support / "Documents/Local/Projects");
        std::ofstream(support / "Documents/Local/Projects/Window.qlf", std::ios::binary) << window;
        std::ofstream(support / "Documents/Local/Projects/Room.qlf", std::ios::binary) << room;
        std::ofstream(support / "Files.xml") << R"(<XML version="2.00"><Folder key="1" title="Local" isRoot="YES">)"
                                                R"(<Folder key="2" title="Projects">)"
                                                R"(<File key="1" title="Window" file="Window.qlf"></File>)"
                                                R"(<File key="2" title="Room" file="Room.qlf"></File>)"
                                                R"(</Folder></Folder></XML>)";
    }
    // Ann signs in through the sign-in panel, typing as a user does.
    void signInAsAnn()
    {
        screen().showKoofrLogin(false);
        app.host().advance(0.5);
        auto* signIn = screen().cloudLoginSide().panel();
        ASSERT_TRUE(signIn);
        app.host().tap(signIn->email());
        app.host().type("ann@example.com");
        app.host().tap(signIn->password());
        app.host().type("pw");
        app.host().tap(signIn->login());
        ASSERT_TRUE(test::waitFor([&] { return sync().isLoggedInToKoofr(); }));
        app.host().advance(0.5);
        ASSERT_FALSE(screen().cloudLoginSide().panel());
    }

    test::LaunchedApplication app { "iphone-x" };
    test::cloud::StandinProcess standin { app.home() / "standin" };
    test::ScopedEnvironment config { "QUILLON_CLOUD_CONFIG", standin.configFile.c_str() };
    bool running = false;
    std::string annsToken;
    std::string annsMount;
    std::string bobsToken;
    const std::string window = sampleProject("Window-example.qlf");
    const std::string room = sampleProject("Room-example.qlf");
};

} // namespace

TEST_F(CloudMembersRoad, BobsDeviceHasTheFolderAnnSharesFromItsTileUntilSheStops)
{
    ASSERT_FALSE(window.empty());
    ASSERT_FALSE(room.empty());
    std::tie(annsToken, annsMount) = standin.account("ann@example.com");
    bobsToken = standin.account("bob@example.com").first;
    writeAnnsLibrary();
    app.launch();
    app.host().advance(1);
    ASSERT_TRUE(app.fileManager());
    running = true;
    signInAsAnn();
    // Ann's projects went up with their folder at her sign-in.
    ASSERT_TRUE(
        test::waitFor([&] { return annsCloudCopy("Projects/Window.qlf") && annsCloudCopy("Projects/Room.qlf"); }));
    ASSERT_TRUE(test::waitFor([&] { return idle() && paneFolder("Projects"); }));
    EXPECT_FALSE(paneFolder("Projects")->sharedByMe());

    test::cloud::CloudHomeProcess bob(app.home() / "bobs-home", "bob@example.com", "pw");
    ASSERT_TRUE(bob.ready()) << bob.log();
    const fs::path bobsShareFolder = bob.home() / "Library/Application Support/Documents/Shared/Projects";

    // Ann opens the members panel from the tile's shared button and adds Bob.
    app.host().tap(paneFolder("Projects")->sharedButton());
    app.host().advance(0.3);
    ASSERT_TRUE(panel());
    EXPECT_EQ(screen().toolbar().state(), FMToolbar::kMembers);
    EXPECT_EQ(panel()->item()->title(), "Projects");
    app.host().tap(*panel()->emailTextField());
    app.host().type("bob@example.com");
    app.host().tap(*panel()->addMemberButton());
    ASSERT_TRUE(test::waitFor([&] { return !panel()->addActivityIndicator(); }));
    ASSERT_EQ(panel()->shareTableView().numberOfRowsInSection(0), 1);
    EXPECT_EQ(test::members::cloudEvents("memberAddedToSharedFolder"), 1);
    EXPECT_EQ(bobsShare().value("name", ""), "Quillon.Projects");
    ASSERT_TRUE(test::waitFor([&] { return idle(); }));
    ASSERT_TRUE(paneFolder("Projects"));
    EXPECT_TRUE(paneFolder("Projects")->sharedByMe()) << "the badge coloured";

    // Bob's pass brings "Shared/Projects" with Ann's projects, byte for byte.
    ASSERT_TRUE(bob.run("pass"));
    EXPECT_TRUE(bob.waitFor([&] {
        return bob.document("Shared/Projects/Window.qlf") == window && bob.document("Shared/Projects/Room.qlf") == room;
    })) << bob.log();
    const auto catalogue = bob.catalogue();
    ASSERT_TRUE(catalogue);
    EXPECT_NE(catalogue->find(R"(title="Projects")"), std::string::npos) << *catalogue;

    // Ann opens Bob's row, turns "Can modify" off and saves: the service lists him without WRITE
    // and his row reads "read".
    ASSERT_TRUE(row(0));
    app.host().tap(row(0)->permissionsButton());
    app.host().advance(0.5);
    ASSERT_EQ(panel()->expandedCell(), 0);
    auto bobsRow = row(0);
    ASSERT_TRUE(bobsRow->canModify().isOn());
    app.host().tap(bobsRow->canModify());
    EXPECT_FALSE(bobsRow->canModify().isOn());
    if (auto png = app.host().screenshot())
        test::keepArtefact(*png, "road-members-row-open.png");
    app.host().tap(bobsRow->saveChangesButton());
    ASSERT_TRUE(test::waitFor(
        [&] { return !bobsShare().value("permissions", nlohmann::json::object()).value("WRITE", true); }));
    ASSERT_TRUE(test::waitFor([&] { return idle(); }));
    app.host().advance(0.5);
    EXPECT_EQ(row(0)->permissionsButton().currentTitle(), "read");

    // Ann stops sharing: the badge goes grey, and Bob's next pass takes the folder away.
    app.host().tap(panel()->removeButton());
    app.host().advance(0.5);
    const auto question = panel()->shownAlert();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->title(), "Stop sharing this folder?");
    app.host().tap(*question->buttonAtIndex(1));
    app.host().advance(0.5); // the question fades out before its answer is acted on
    ASSERT_TRUE(test::waitFor([&] { return test::members::cloudEvents("sharedFolderRemoved") == 1; }));
    EXPECT_FALSE(bobsShare().is_object());
    ASSERT_TRUE(test::waitFor([&] { return idle(); }));
    app.host().advance(0.5);
    EXPECT_EQ(panel()->shareTableView().numberOfRowsInSection(0), 0);
    ASSERT_TRUE(paneFolder("Projects"));
    EXPECT_FALSE(paneFolder("Projects")->sharedByMe()) << "the badge grey";
    if (auto png = app.host().screenshot())
        test::keepArtefact(*png, "road-members-stopped.png");

    ASSERT_TRUE(bob.run("pass"));
    EXPECT_TRUE(bob.waitFor([&] { return !fs::exists(bobsShareFolder); })) << bob.log();
    const auto after = bob.catalogue();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->find(R"(title="Projects")"), std::string::npos) << *after;
}
