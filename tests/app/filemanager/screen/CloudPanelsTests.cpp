#include "app/cloud/CloudSynchroniser.h"
#include "app/filemanager/browser/FMRenameItemView.h"
#include "app/filemanager/cloudpanels/FMKoofrShareView.h"
#include "app/filemanager/screen/FileManagerCloudPanels.h"
#include "app/filemanager/screen/FileManagerRename.h"
#include "app/foundation/FMSDCont.h"
#include "app/library/DocumentLibrary.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Device.h"
#include "tests/app/cloud/sync/CloudSyncTest.h"
#include "tests/app/filemanager/cloudpanels/MembersPanelSupport.h"
#include "tests/app/filemanager/screen/ScreenTestSupport.h"
#include "tests/support/Artefacts.h"
#include "tests/support/Patience.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Stage.h"
#include "tests/support/cloud/StandinProcess.h"
#include "tests/support/cloud/SynchroniserSupport.h"

namespace {

namespace fs = std::filesystem;

// Bob's device beside Ann's screen: a home of its own whose library a synchroniser works, with the
// recording screen of the synchroniser's own tests, signed in as "bob@example.com". The home and
// its settings follow $QUILLON_HOME, so Bob's device lives only for a turn, started from its disk
// as after a restart, while Ann's screen is idle.
class BobsDevice final {
public:
    explicit BobsDevice(fs::path folder)
        : folder(std::move(folder))
    {
        fs::create_directories(this->folder);
    }

    // A turn: sign-in, then a full pass from the roots run until `done` holds of the catalogue with
    // nothing left to do. False when that never came.
    bool pass(const std::function<bool(const FMXml&)>& done)
    {
        static_cast<void>(kit::UserDefaults::standard()->synchronize());
        test::ScopedEnvironment inBobsHome("QUILLON_HOME", folder.c_str());
        bool passed = start();
        if (passed) {
            sync->pass.syncKoofrMountsAndActivities(true, true);
            passed
                = kit::RunLoop::main().runUntil([&] { return idle() && done(store->getXMLTree()); }, test::kPatience);
        }
        if (store)
            static_cast<void>(store->writeXmlFile());
        sync.reset();
        store = nullptr;
        library.reset();
        screen.reset();
        static_cast<void>(kit::UserDefaults::standard()->synchronize());
        return passed;
    }
    // Bob's catalogue as last written, for a failure's message.
    std::string catalogueText() const
    {
        return kit::readFileContents((userData / "Files.xml").string()).value_or("(no catalogue)");
    }
    // The bytes of a document of Bob's library by its path under "Documents"; none when missing.
    std::optional<std::string> documentBytes(const std::string& path) const
    {
        return kit::readFileContents((userData / "Documents" / path).string());
    }

private:
    bool start()
    {
        if (!kit::createHomeFolders())
            return false;
        screen = std::make_shared<test::cloud::RecordingScreen>();
        auto created = DocumentLibrary::create(DocumentFolders::inHome());
        if (!created)
            return false;
        library = std::move(*created);
        store = &library->store();
        userData = store->folders().userDataFolder();
        if (!store->getXMLTree().getLocalRootKey())
            store->getXMLTree().addRoot("Local");
        sync = std::make_unique<CloudSynchroniser>(*library);
        sync->screen = screen;
        kit::UserDefaults::standard()->setBool(CloudSynchroniser::kLoginKey, true);
        sync->internetReachable = true;
        bool answered = false;
        static_cast<void>(sync->koofrLoginWithUserName(
            "bob@example.com", "pw", [&] { answered = true; },
            [&](const std::optional<kit::Error>&) { answered = true; }));
        return kit::RunLoop::main().runUntil([&] { return answered; }, 120) && sync->isLoggedInToKoofr()
            && kit::RunLoop::main().runUntil([&] { return idle(); }, test::kPatience);
    }
    bool idle() const { return test::cloud::atRest(*sync); }

    fs::path folder;
    fs::path userData;
    std::shared_ptr<test::cloud::RecordingScreen> screen;
    std::shared_ptr<DocumentLibrary> library;
    DocumentStore* store = nullptr; // the library's
    std::unique_ptr<CloudSynchroniser> sync;
};

// The library of `BrowsingTest` with the members panel: Kitchen (3) is the folder shared.
class MembersPanelScreenTest : public BrowsingTest {
protected:
    // `events` counts this test's own: the stand-in records for the whole process.
    void SetUp() override
    {
        BrowsingTest::SetUp();
        kit::analytics().clearRecordedHits();
    }
    void TearDown() override
    {
        if (auto shown = panel(); shown && shown->emailTextField())
            shown->prepareToClose();
        if (screen && standin)
            waitIdle();
        BrowsingTest::TearDown();
    }
    CloudSynchroniser& sync() { return screen->cloudSynchroniser(); }
    // A stand-in service with the accounts "ann@example.com" (signed in on the screen, "/Quillon"
    // holding the library with "Kitchen") and "bob@example.com".
    void startCloud(const std::string& device = "iphone-x")
    {
        openLibrary(device);
        // Each start has a service of its own: nothing shared before.
        standin = std::make_unique<test::cloud::StandinProcess>(home.path() / ("standin" + std::to_string(starts++)));
        config = std::make_unique<test::ScopedEnvironment>("QUILLON_CLOUD_CONFIG", standin->configFile.c_str());
        standin->account("ann@example.com");
        bobToken = standin->account("bob@example.com").first;
        for (const char* path : { "/Quillon", "/Quillon/Kitchen" })
            standin->control("files", { { "email", "ann@example.com" }, { "path", path } });
        ASSERT_TRUE(test::cloud::signIn(sync(), "ann@example.com", "pw",
            [](const std::function<bool()>& done) { return kit::RunLoop::main().runUntil(done, 120); }));
        waitIdle();
    }
    bool idle() { return test::cloud::atRest(sync()); }
    void waitIdle()
    {
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return idle(); }, 120));
    }
    std::shared_ptr<FMKoofrShareView> panel() { return screen ? screen->cloudPanels().shareView() : nullptr; }
    std::shared_ptr<FMFolderView> kitchen() { return std::dynamic_pointer_cast<FMFolderView>(paneFolder(3)); }
    // The folder tile's shared button, then the fade-in to its end.
    void openFromTile()
    {
        auto tile = kitchen();
        ASSERT_TRUE(tile);
        tile->sharedButton().sendActionsForControlEvents(kit::kControlEventTouchUpInside);
        host->advance(0.3);
        ASSERT_TRUE(panel());
    }
    // Types into the address field and taps Add; the request runs to its answer.
    void add(const std::string& address)
    {
        panel()->emailTextField()->setText(address);
        panel()->addMemberButtonAction();
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !panel()->addActivityIndicator(); }, 120));
    }
    // Answers the panel's question with its button; the request it starts runs to its end.
    void answer(int button, const std::function<bool()>& done)
    {
        const auto alert = panel()->shownAlert();
        ASSERT_TRUE(alert);
        alert->dismissWithClickedButtonIndex(button, false);
        host->advance(0.5);
        ASSERT_TRUE(kit::RunLoop::main().runUntil(done, 120));
    }
    std::shared_ptr<CustomKoofrShareViewCell> row(int index) { return test::members::row(*panel(), index); }
    // Bob's view of the service: the folder shared with him, by name, with his rights there.
    nlohmann::json bobsShare() { return test::members::importedShare(*standin, bobToken); }
    static int events(const std::string& action) { return test::members::cloudEvents(action); }
    kit::Rect expectedFrame() const
    {
        auto& sd = FMSDCont::shared();
        const double top = sd.toolbarHeight() + sd.statusBarHeight();
        return kit::Rect::make(0, top, sd.screenWidth(), sd.screenHeight() - top);
    }

    std::unique_ptr<test::cloud::StandinProcess> standin;
    std::unique_ptr<test::ScopedEnvironment> config;
    std::string bobToken;
    int starts = 0;
};

} // namespace

TEST_F(MembersPanelScreenTest, TheTilesSharedButtonOpensThePanelBelowTheToolbarFadingIn)
{
    startCloud("ipad");
    auto tile = kitchen();
    ASSERT_TRUE(tile);
    tile->sharedButton().sendActionsForControlEvents(kit::kControlEventTouchUpInside);
    ASSERT_TRUE(panel());
    EXPECT_EQ(screen->toolbar().state(), FMToolbar::kMembers);
    EXPECT_EQ(panel()->superview(), screen->view().get());
    EXPECT_EQ(panel()->frame(), expectedFrame());
    EXPECT_EQ(panel()->layer().presentation().opacity, 0);
    host->advance(0.1);
    EXPECT_GT(panel()->layer().presentation().opacity, 0);
    EXPECT_LT(panel()->layer().presentation().opacity, 1);
    host->advance(0.15);
    EXPECT_EQ(panel()->layer().presentation().opacity, 1);
    EXPECT_EQ(panel()->item(), tile);
    EXPECT_TRUE(panel()->canEdit() && panel()->isOwner()) << "a folder nobody shares yet";
    EXPECT_FALSE(screen->openKoofrShareViewForItem(*tile)) << "one panel at a time";
    // A turn keeps the frame the screen gives it.
    kit::Device::setOrientation(kit::kDeviceOrientationLandscapeLeft);
    host->advance(1);
    EXPECT_EQ(panel()->frame(), expectedFrame());
    EXPECT_DOUBLE_EQ(panel()->frame().width(), 1024);
    kit::Device::setOrientation(kit::kDeviceOrientationPortrait);
    host->advance(1);
    // Done in state 7 closes it: faded out, then gone and the tool bar back.
    panel()->emailTextField()->becomeFirstResponder();
    screen->onToolbarDone(screen->toolbar().doneButtonView());
    ASSERT_TRUE(panel());
    EXPECT_FALSE(panel()->emailTextField()->isFirstResponder()) << "prepared before the fade";
    host->advance(0.1);
    EXPECT_TRUE(panel()) << "still fading";
    host->advance(0.2);
    EXPECT_FALSE(panel());
    EXPECT_EQ(screen->toolbar().state(), FMToolbar::kNormal);
}

TEST_F(MembersPanelScreenTest, ClosingPutsTheToolbarBackAsThePanelFoundIt)
{
    struct Case {
        const char* name;
        std::int64_t openFolder;
        bool editMode;
        bool renamePanel;
        int state;
        std::string title;
    };
    const Case cases[] = {
        { "in Local: the application's title", 1, false, false, FMToolbar::kNormal, "Quillon" },
        { "in a folder: its title", 3, false, false, FMToolbar::kNormal, "Kitchen" },
        { "in edit mode: edit state", 1, true, false, FMToolbar::kEdit, "" },
        { "over the rename panel: its state", 1, false, true, FMToolbar::kRename, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openLibrary();
        openFolderByKey(c.openFolder);
        std::shared_ptr<ZEBItemView> tile = c.openFolder == 1 ? paneFolder(3) : paneFolder(5);
        ASSERT_TRUE(tile);
        if (c.editMode) {
            screen->enterEditMode();
            host->advance(0.5);
        }
        if (c.renamePanel) {
            screen->itemsViewBeginRenameItem(screen->filesView(), *tile);
            host->advance(1);
            ASSERT_TRUE(screen->renameHandling().renameView());
            screen->renameHandling().renameView()->shareButtonAction();
            EXPECT_TRUE(screen->renameHandling().renameView()->shareView());
        } else {
            ASSERT_TRUE(screen->openKoofrShareViewForItem(*tile));
        }
        host->advance(0.3);
        EXPECT_EQ(screen->toolbar().state(), FMToolbar::kMembers);
        screen->onToolbarDone(screen->toolbar().doneButtonView());
        host->advance(0.5);
        EXPECT_FALSE(panel());
        EXPECT_EQ(screen->toolbar().state(), c.state);
        if (!c.title.empty()) {
            EXPECT_EQ(screen->toolbar().title(), c.title);
        }
        if (c.renamePanel) {
            EXPECT_FALSE(screen->renameHandling().renameView()->shareView()) << "shareViewClosed";
        }
        if (c.editMode)
            screen->leaveEditMode();
        if (c.renamePanel) {
            screen->onToolbarCancel(screen->toolbar().cancelButtonView());
            host->advance(1);
        }
        finishThumbnails();
    }
}

TEST_F(MembersPanelScreenTest, SharingAFolderWithBobAtTheServiceAndChangingHisRights)
{
    startCloud();
    openFromTile();
    ASSERT_TRUE(panel()->isOwner());
    EXPECT_FALSE(kitchen()->sharedByMe());

    // An address the service does not know: "Add" back, the address kept, nothing else.
    add("nobody@example.com");
    EXPECT_EQ(panel()->addMemberButton()->currentTitle(), "Add");
    EXPECT_EQ(panel()->emailTextField()->text(), "nobody@example.com");
    EXPECT_EQ(events("memberAddedToSharedFolder"), 0);

    add("bob@example.com");
    EXPECT_EQ(panel()->emailTextField()->text(), "");
    EXPECT_EQ(panel()->addMemberButton()->currentTitle(), "Add");
    EXPECT_EQ(events("memberAddedToSharedFolder"), 1);
    EXPECT_TRUE(kitchen()->sharedByMe()) << "the tile's badge coloured";
    EXPECT_EQ(panel()->membersLabel().alpha(), 1);
    EXPECT_FALSE(panel()->bottomPannel().hidden());
    ASSERT_TRUE(panel()->koofrUsers());
    ASSERT_EQ(panel()->shareTableView().numberOfRowsInSection(0), 1);
    const auto share = bobsShare();
    ASSERT_TRUE(share.is_object()) << "Bob's account lists the share";
    EXPECT_EQ(share.value("name", ""), "Quillon.Kitchen");

    // Bob's row opened; "Can modify" off and saved: the service takes it, the row shows "read".
    const int bob = 0;
    ASSERT_TRUE(row(bob));
    auto bobRow = row(bob);
    bobRow->permissionsButtonAction();
    host->advance(0.5);
    EXPECT_EQ(panel()->expandedCell(), bob);
    if (auto png = host->screenshot())
        test::keepArtefact(*png, "members-panel-row-open-phone.png");
    const bool wrote = bobRow->canModify().isOn();
    bobRow->canModify().setOn(!wrote);
    bobRow->canModify().sendActionsForControlEvents(kit::kControlEventValueChanged);
    bobRow->saveChangesButtonAction();
    EXPECT_EQ(panel()->expandedCell(), -1) << "closed at once";
    ASSERT_TRUE(kit::RunLoop::main().runUntil(
        [&] { return bobsShare().value("permissions", nlohmann::json::object()).value("WRITE", wrote) != wrote; },
        120));
    host->advance(0.5);
    EXPECT_EQ(row(bob)->permissionsButton().currentTitle(), wrote ? "read" : "write");

    // A refused change puts the previous rights back into the record and the switches.
    const std::string members = "/api/v2/mounts/" + share.value("id", "") + "/users/";
    standin->control("fault",
        { { "match", members }, { "mode", "status" }, { "status", 403 }, { "body", { { "error", "Forbidden" } } } });
    bobRow = row(bob);
    bobRow->canModify().setOn(wrote);
    bobRow->canModify().sendActionsForControlEvents(kit::kControlEventValueChanged);
    bobRow->saveChangesButtonAction();
    const auto record = (*panel()->koofrUsers())[static_cast<std::size_t>(bob)];
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return record->permissions.WRITE != wrote; }, 120));
    EXPECT_EQ(row(bob)->canModify().isOn(), !wrote);

    // Bob removed after the question.
    row(bob)->deleteButtonAction();
    ASSERT_TRUE(panel()->shownAlert());
    EXPECT_EQ(panel()->shownAlert()->title(), kit::format("Remove %@ from this shared folder?", record->name));
    answer(1, [&] { return events("memberRemovedFromSharedFolder") == 1; });
    EXPECT_EQ(panel()->shareTableView().numberOfRowsInSection(0), 0);
    EXPECT_EQ(panel()->membersLabel().alpha(), 0) << "no member left";
    EXPECT_FALSE(bobsShare().is_object()) << "Bob no longer has the share";
}

TEST_F(MembersPanelScreenTest, StoppingSharingEmptiesThePanelAndANewAddSharesAgain)
{
    startCloud();
    openFromTile();
    add("bob@example.com");
    ASSERT_TRUE(kitchen()->sharedByMe());
    panel()->removeButtonAction();
    ASSERT_TRUE(panel()->shownAlert());
    EXPECT_EQ(panel()->shownAlert()->title(), "Stop sharing this folder?");
    EXPECT_EQ(panel()->shownAlert()->tag(), FMKoofrShareView::kStopSharingTag);
    answer(1, [&] { return events("sharedFolderRemoved") == 1; });
    EXPECT_FALSE(panel()->koofrUsers());
    EXPECT_EQ(panel()->shareTableView().numberOfRowsInSection(0), 0);
    EXPECT_TRUE(panel()->bottomPannel().hidden());
    EXPECT_TRUE(panel()->removeButton().hidden());
    EXPECT_EQ(panel()->membersLabel().alpha(), 0);
    EXPECT_FALSE(kitchen()->sharedByMe()) << "the badge grey";
    EXPECT_FALSE(bobsShare().is_object());
    EXPECT_TRUE(panel()->isOwner()) << "the rights stay as built";

    add("bob@example.com");
    EXPECT_TRUE(kitchen()->sharedByMe());
    EXPECT_EQ(panel()->shareTableView().numberOfRowsInSection(0), 1);
    EXPECT_FALSE(panel()->bottomPannel().hidden());
    EXPECT_TRUE(bobsShare().is_object());
}

TEST_F(MembersPanelScreenTest, StoppingSharingGreysTheTileAReloadMadeSinceThePanelOpened)
{
    startCloud();
    openFromTile();
    add("bob@example.com");
    const auto opened = kitchen();
    // A pass or a sort loads the pane again while the panel shows: the tile is made anew, shared.
    screen->loadFiles(static_cast<int>(screen->folder()->xmlKey()));
    ASSERT_NE(kitchen(), opened);
    ASSERT_TRUE(kitchen()->sharedByMe());
    panel()->removeButtonAction();
    answer(1, [&] { return events("sharedFolderRemoved") == 1; });
    EXPECT_FALSE(kitchen()->sharedByMe()) << "the badge of the tile on screen grey";
}

TEST_F(MembersPanelScreenTest, ScreenshotsOfThePanelWithThreeMembersAndOneRowOpen)
{
    for (const char* device : { "iphone-x", "ipad" }) {
        for (int theme : { 0, 3 }) {
            SCOPED_TRACE(kit::format("%@ theme %d", device, theme));
            if (standin) {
                panel()->prepareToClose();
                waitIdle();
                finishThumbnails();
            }
            standin = nullptr;
            config = nullptr;
            startCloud(device);
            standin->account("cy@example.com");
            standin->account("dan@example.com");
            FMSDCont::shared().setGUITheme(theme);
            screen->updateTheme();
            openFromTile();
            add("bob@example.com");
            add("cy@example.com");
            add("dan@example.com");
            ASSERT_EQ(panel()->shareTableView().numberOfRowsInSection(0), 3);
            row(1)->permissionsButtonAction();
            host->advance(0.5);
            const auto png = host->screenshot();
            ASSERT_TRUE(png);
            test::keepArtefact(*png, kit::format("members-panel-%@-theme%d.png", device, theme).c_str());
            const kit::Size window = host->window().bounds().size;
            // The stop-sharing button's red and the opened row's save button in the accent colour.
            const kit::Rect stop = panel()->removeButton().frame();
            const auto red = colorAt(*png, window, { stop.minX() + 10, panel()->frame().minY() + stop.minY() + 5 });
            EXPECT_GT(red[0], 180);
            EXPECT_LT(red[1], 90);
            auto opened = row(1);
            const kit::Rect save = opened->saveChangesButton().frame();
            const kit::Point inSave
                = opened->contentView().convertPointToView({ save.minX() + 4, save.minY() + 4 }, screen->view().get());
            const auto accent = colorAt(*png, window, inSave);
            const kit::Color expected = FMSDCont::shared().defaultSelectionColor();
            EXPECT_NEAR(accent[2], expected.blue * 255, 40);
            panel()->prepareToClose();
        }
    }
}

TEST_F(MembersPanelScreenTest, BobsDeviceFindsTheFolderAnnSharesWithHimUntilSheStops)
{
    startCloud();
    // Ann's "Kitchen" went up with its document at her sign-in.
    const std::string annsToken = standin->grant(
        { { "grant_type", "password" }, { "username", "ann@example.com" }, { "password", "pw" } })["access_token"];
    const auto cloudSink = [&] {
        const auto mounts = standin->call("GET", "/api/v2/mounts", annsToken).json();
        for (const auto& mount : mounts.value("mounts", nlohmann::json::array()))
            if (mount.value("type", "") == "device")
                return standin->call("GET",
                    "/api/v2/mounts/" + mount.value("id", "") + "/files/get?path=/Quillon/Kitchen/Sink.qlf", annsToken);
        return test::cloud::CurlAnswer {};
    };
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return cloudSink().status == 200; }, 120));
    EXPECT_EQ(cloudSink().body, "sink");
    BobsDevice bob(home.path() / "bobs-home");
    std::string shareName;
    const auto shareOf = [&](const FMXml& xml) -> const CatalogueElement* {
        const auto* shared = xml.getRootByTitle("Shared");
        for (std::size_t i = 0; shared && i < shared->childCount(); ++i)
            if (shared->child(i).isFolder())
                return &shared->child(i);
        return nullptr;
    };
    ASSERT_TRUE(bob.pass([&](const FMXml& xml) { return shareOf(xml) == nullptr; })) << "nothing shared yet";

    // Ann adds Bob from the tile's shared button.
    openFromTile();
    panel()->emailTextField()->becomeFirstResponder();
    host->type("bob@example.com");
    panel()->emailTextField()->resignFirstResponder();
    panel()->addMemberButtonAction();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !panel()->addActivityIndicator(); }, 120));
    ASSERT_EQ(panel()->shareTableView().numberOfRowsInSection(0), 1);
    ASSERT_TRUE(kitchen()->sharedByMe());

    // Bob's next pass brings the folder under "Shared" with Ann's document and its bytes.
    ASSERT_TRUE(bob.pass([&](const FMXml& xml) {
        const auto* share = shareOf(xml);
        if (share)
            shareName = share->attribute("title");
        for (std::size_t i = 0; share && i < share->childCount(); ++i)
            if (!share->child(i).isFolder() && share->child(i).attribute("file") == "Sink.qlf")
                return true;
        return false;
    })) << bob.catalogueText();
    EXPECT_EQ(bobsShare().value("name", ""), "Quillon.Kitchen");
    EXPECT_EQ(shareName, "Kitchen") << "the application's prefix dropped";
    EXPECT_EQ(bob.documentBytes("Shared/" + shareName + "/Sink.qlf"), std::optional<std::string>("sink"));

    // Ann takes "Can modify" from Bob: the service lists him without it, his row reads "read".
    row(0)->permissionsButtonAction();
    host->advance(0.5);
    auto bobsRow = row(0);
    ASSERT_TRUE(bobsRow->canModify().isOn());
    bobsRow->canModify().setOn(false);
    bobsRow->canModify().sendActionsForControlEvents(kit::kControlEventValueChanged);
    bobsRow->saveChangesButtonAction();
    ASSERT_TRUE(kit::RunLoop::main().runUntil(
        [&] { return !bobsShare().value("permissions", nlohmann::json::object()).value("WRITE", true); }, 120));
    // The service has the change before the panel has its answer: wait for the row, not the service.
    EXPECT_TRUE(kit::RunLoop::main().runUntil(
        [&] {
            host->advance(0.1);
            return row(0)->permissionsButton().currentTitle() == "read";
        },
        120))
        << row(0)->permissionsButton().currentTitle().value_or("");

    // Ann stops sharing: the folder leaves Bob's library at his next pass, Ann's badge is grey.
    panel()->removeButtonAction();
    answer(1, [&] { return events("sharedFolderRemoved") == 1; });
    // A pass may have loaded the pane again since the panel opened; the next one marks the new tile,
    // which the screen may still be laying out when the synchroniser comes to rest.
    sync().pass.syncKoofrMountsAndActivities(true, true);
    waitIdle();
    EXPECT_TRUE(test::settle(*host, [&] {
        const auto tile = kitchen();
        return tile && !tile->sharedByMe();
    }));
    ASSERT_TRUE(bob.pass([&](const FMXml& xml) { return shareOf(xml) == nullptr; }));
    EXPECT_FALSE(bob.documentBytes("Shared/" + shareName + "/Sink.qlf"));
}
