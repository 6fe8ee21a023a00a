/*
 * Tests signing in to the cloud from the file manager screen, through the login panel and through
 * the settings, and what the panes show afterwards. The fixture adds lookups for the panel, tiles,
 * alerts and analytics events on top of the cloud test base. Cloud results are awaited with the
 * run loop until a condition holds, while animations are moved on with the host's clock, so many
 * steps need both. The longest test goes from a signed-out screen to synchronised folders, a later
 * change and a shared folder.
 */
#include "tests/app/filemanager/screen/CloudScreenTestSupport.h"

#include "app/cloud/RefreshTokenStore.h"
#include "app/filemanager/cloudpanels/FMKoofrLoginView.h"
#include "app/filemanager/screen/FileManagerCloudLogin.h"
#include "app/filemanager/settings/FMSettings.h"
#include "app/foundation/FMSDCont.h"
#include "kit/devices/Analytics.h"
#include "kit/foundation/FileContents.h"
#include "kit/ui/Application.h"
#include "kit/ui/Device.h"
#include "kit/ui/Keyboard.h"
#include "tests/support/Artefacts.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Stage.h"

#include <filesystem>

namespace {

class CloudLoginScreenTest : public CloudScreenTest {
protected:
    void TearDown() override
    {
        // The fields give up the keyboard while the screen still exists, and the clock lets it
        // slide away before the base class tears things down. Both checks matter when a test
        // failed before it had a panel or a host.
        if (auto* panel = loginPanel())
            for (auto* field : { &panel->email(), &panel->password(), &panel->createEmail(), &panel->createPassword(),
                     &panel->createConfirmPassword() })
                field->resignFirstResponder();
        if (host)
            host->advance(0.5);
        CloudScreenTest::TearDown();
    }
    // Null both before the screen opens and while no panel is up. The pointer owns nothing, so it
    // is fetched anew after each close.
    FMKoofrLoginView* loginPanel() { return screen ? screen->cloudLoginSide().panel() : nullptr; }
    // The alert on screen as "title|message|button", tapped away; empty when none shows.
    std::string takeAlert()
    {
        const auto alert = test::shownAlert();
        // An alert that exists but is no longer visible counts as none.
        if (!alert || !alert->isVisible())
            return {};
        // The text is put together before the dismissal. An alert without a title starts with the
        // bar, as in "|Login Failed!|OK".
        const std::string seen = alert->title() + "|" + alert->message() + "|" + alert->buttonTitleAtIndex(0);
        alert->dismissWithClickedButtonIndex(0, false);
        host->advance(0.3);
        return seen;
    }
    int cloudEvents(const std::string& action) const
    {
        int count = 0;
        // Each hit adds 1 when category and action both match, else 0; the label plays no part.
        for (const auto& hit : kit::analytics().recordedHits())
            count += hit.category == "Cloud" && hit.action == action;
        return count;
    }
    std::shared_ptr<ZEBItemView> paneTileTitled(const std::string& title)
    {
        // Titles carry no file extension: "Door.qlf" is found as "Door". The first match wins, and
        // null means that the pane does not show it yet, which the waiting loops rely on.
        for (const auto& item : screen->filesView().items())
            if (item->title() == title)
                return item;
        return nullptr;
    }
    std::shared_ptr<ZEBItemView> sharedRootTile()
    {
        // The title alone is not enough, since an ordinary folder could be called "Shared" too.
        for (const auto& item : screen->foldersView().items())
            if (item->isRoot() && item->title() == "Shared")
                return item;
        return nullptr;
    }
    // "bob@example.com" shares his library's folder "Team", holding "Notes.qlf", with Ann, as the
    // application names a share: "Quillon.Team". Shares named otherwise are not the application's.
    void bobSharesTeamWithAnn()
    {
        const auto [token, device] = standin->account("bob@example.com");
        // The file is stored first, because its path is what brings the folder "Team" into being.
        // The share call returns a value only when it was refused.
        ASSERT_TRUE(
            test::cloud::putFile(*standin, "bob@example.com", "/Quillon/Team/Notes.qlf", std::string(512, 'n')));
        const auto refused = test::cloud::shareFolder(*standin, token, device, "/Quillon/Team", "ann@example.com");
        ASSERT_FALSE(refused) << *refused;
    }
};

} // namespace

TEST_F(CloudLoginScreenTest, ThePanelOpensOnceOverTheScreenAndFollowsATurn)
{
    openLibrary("ipad");
    screen->showKoofrLogin(false);
    const auto* first = loginPanel();
    ASSERT_NE(first, nullptr);
    // A second call while the panel is open keeps the same panel and its page: it asks for the
    // new-account page, yet the sign-in page stays.
    screen->showKoofrLogin(true);
    EXPECT_EQ(loginPanel(), first);
    EXPECT_FALSE(loginPanel()->createShown());
    EXPECT_EQ(loginPanel()->superview(), screen->view().get());
    EXPECT_DOUBLE_EQ(screen->animatedArrow().alpha(), 0);

    kit::Device::setOrientation(kit::kDeviceOrientationLandscapeLeft);
    host->advance(1);
    // The panel takes the whole screen again after the turn. The comparison of its sides shows
    // that the screen really became wider than high.
    EXPECT_EQ(loginPanel()->frame(), FMSDCont::shared().screenRect());
    EXPECT_GT(loginPanel()->frame().width(), loginPanel()->frame().height());
    kit::Device::setOrientation(kit::kDeviceOrientationPortrait);
    host->advance(1);

    loginPanel()->close();
    host->advance(0.5);
    EXPECT_EQ(loginPanel(), nullptr);
    EXPECT_EQ(screen->koofrLoginPanel(), nullptr);
    // The settings' "Create account" opens the new-account page.
    screen->settingChanged("createCloudAccount");
    ASSERT_NE(loginPanel(), nullptr);
    EXPECT_TRUE(loginPanel()->createShown());
}

TEST_F(CloudLoginScreenTest, SettingsSignInTellsTheSettingsScreenOrSaysItFailed)
{
    startCloud();
    openLibrary();
    sync().internetReachable = true;
    screen->openSettings();
    host->advance(1);
    ASSERT_NE(screen->settings(), nullptr);
    test::LogCapture log;

    screen->settingChanged("koofrLogin",
        kit::Value(kit::Value::Dictionary {
            { "koofrEmail", kit::Value("ann@example.com") }, { "koofrPassword", kit::Value("wrong-secret") } }));
    // The failed attempt leaves no signed-in state to wait for, so the end of the attempt is
    // awaited instead.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !sync().koofrLoginInProgress; }, 120));
    host->advance(0.3);
    EXPECT_EQ(takeAlert(), "|Login Failed!|OK");
    // The preference stays on after a failure, while the settings screen still shows no address.
    EXPECT_TRUE(kit::UserDefaults::standard()->boolForKey("loginToKoofr"));
    EXPECT_EQ(screen->settings()->koofrUserEmailLabel()->text(), "");

    screen->settingChanged("koofrLogin",
        kit::Value(kit::Value::Dictionary {
            { "koofrEmail", kit::Value("ann@example.com") }, { "koofrPassword", kit::Value("pw") } }));
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return sync().isLoggedInToKoofr(); }, 120));
    waitIdle();
    host->advance(0.5);
    // A sign-in that worked shows no alert, and the settings screen gets the address without being
    // opened again.
    EXPECT_EQ(takeAlert(), "");
    EXPECT_EQ(screen->settings()->koofrUserEmailLabel()->text(), "ann@example.com");
    // The password of the failed attempt must not turn up in any line logged during the test.
    for (const auto& line : log.lines())
        EXPECT_EQ(line.find("wrong-secret"), std::string::npos) << line;
}

TEST_F(CloudLoginScreenTest, TheSettingsAskForTheSignedInUserOnly)
{
    startCloud();
    openLibrary();
    // The questions and the answers use different keys: "koofrUserName" is answered as "userName",
    // made of the first and last name with a space between them.
    const kit::Value::Dictionary wanted { { "koofrUserName", kit::Value(true) }, { "koofrUserEmail", kit::Value(true) },
        { "koofrUserProfilePicture", kit::Value(true) } };
    kit::Value::Dictionary answers;
    screen->cloudLoginSide().addCustomValues(wanted, answers);
    EXPECT_TRUE(answers.empty());

    signIn();
    sync().getKoofrManager()->userFirstName = "Ann";
    sync().getKoofrManager()->userLastName = "Lee";
    screen->cloudLoginSide().addCustomValues(wanted, answers);
    ASSERT_TRUE(answers.contains("userName"));
    EXPECT_EQ(*answers["userName"].string(), "Ann Lee");
    EXPECT_EQ(*answers["userEmail"].string(), "ann@example.com");
    // A picture is answered only if the manager has one; otherwise the key is absent rather than
    // empty.
    EXPECT_EQ(answers.contains("userProfilePicture"), sync().getKoofrManager()->userProfilePicture.has_value());

    kit::analytics().clearRecordedHits();
    screen->settingChanged("koofrLogout");
    host->advance(0.5);
    // addCustomValues() adds to the dictionary it is given, so the answers from before the logout
    // have to be removed for the emptiness to mean something.
    answers.clear();
    screen->cloudLoginSide().addCustomValues(wanted, answers);
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(cloudEvents("loggedOut"), 1);
    EXPECT_FALSE(kit::UserDefaults::standard()->boolForKey("loginToKoofr"));
    // The folders' share badges go with the sign-in.
    for (const auto& item : screen->filesView().items()) {
        // Only folder tiles have a share button, so the cast passes over documents.
        if (auto folder = std::dynamic_pointer_cast<FMFolderView>(item)) {
            EXPECT_DOUBLE_EQ(folder->sharedButton().alpha(), 0) << folder->title();
        }
    }
}

TEST_F(CloudLoginScreenTest, SigningInThroughThePanelBringsTheCloudsFoldersAndLaterChanges)
{
    startCloud();
    // Ann's file and Bob's share are in the cloud before the screen opens, so the first comparison
    // after the sign-in has something to bring.
    putCloud("/Quillon/Plans/Door.qlf", std::string(2048, 'd'));
    bobSharesTeamWithAnn();
    // A fresh installation, signed out.
    useDevice("iphone-x");
    kit::UserDefaults::standard()->setBool("preloadedFilesCopied", true);
    delegate->renderColour = kit::Color::rgb255(40, 120, 200);
    open();
    sync().internetReachable = true;
    ASSERT_EQ(screen->folder()->title(), "Local");

    // Signed out, "Shared" offers the sign-in instead of opening.
    ASSERT_TRUE(sharedRootTile());
    host->tap(*sharedRootTile());
    host->advance(0.5);
    EXPECT_EQ(screen->folder()->title(), "Local");
    auto* panel = loginPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->createShown());
    // The e-mail field has the keyboard from the start, so typing needs no tap first. The password
    // field has to be tapped.
    ASSERT_TRUE(panel->email().isFirstResponder());
    host->type("ann@example.com");
    host->tap(panel->password());
    ASSERT_TRUE(panel->password().isFirstResponder());
    host->type("pw");
    host->advance(0.5);
    if (auto png = host->screenshot())
        test::keepArtefact(*png, "cloud-signin-over-screen-phone.png");
    host->tap(panel->login());
    // The login becomes true before the panel has gone; the advance that follows lets it finish
    // closing.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return sync().isLoggedInToKoofr(); }, 120));
    host->advance(0.5);
    EXPECT_EQ(loginPanel(), nullptr) << "the panel goes";
    EXPECT_FALSE(kit::Keyboard::shared().isVisible());
    // "Local" shows the account's "Plans" once the pass compared the folders, whose project
    // arrives with its picture.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return paneTileTitled("Plans") != nullptr; }, 120));
    waitIdle();
    host->advance(1);
    // The tile is looked up again after the wait, because the pane may have replaced its items in
    // the meantime.
    const auto plans = std::dynamic_pointer_cast<FMFolderView>(paneTileTitled("Plans"));
    ASSERT_NE(plans, nullptr);
    if (auto png = host->screenshot())
        test::keepArtefact(*png, "cloud-arrived-local.png");
    // The folder is opened by its key, not by a tap on its tile, so the position of the tile does
    // not matter here.
    openFolderByKey(plans->xmlKey());
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return paneTileTitled("Door") != nullptr; }, 120));
    waitIdle();
    // The thumbnail work is finished before the image is checked, and the delegate's list must
    // then name the file with its extension.
    finishThumbnails();
    host->advance(1);
    const auto door = paneTileTitled("Door");
    ASSERT_NE(door, nullptr);
    EXPECT_TRUE(door->image().has_value());
    const auto rendered = delegate->rendered();
    EXPECT_NE(std::find(rendered.begin(), rendered.end(), "Door.qlf"), rendered.end());
    if (auto png = host->screenshot())
        test::keepArtefact(*png, "cloud-arrived-plans.png");

    // Another device adds a document to "Plans": it comes into the open pane by itself.
    putCloud("/Quillon/Plans/Gate.qlf", std::string(1024, 'g'));
    // Nothing is tapped or reopened here: the pane that is already open has to gain the tile.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return paneTileTitled("Gate") != nullptr; }, 120));
    waitIdle();
    finishThumbnails();

    // Signed in, "Shared" opens and shows the folder Bob shares, with his document inside.
    host->tap(*sharedRootTile());
    host->advance(1);
    ASSERT_EQ(screen->folder()->title(), "Shared");
    EXPECT_EQ(loginPanel(), nullptr);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return paneTileTitled("Team") != nullptr; }, 120));
    waitIdle();
    finishThumbnails();
    host->advance(1);
    if (auto png = host->screenshot())
        test::keepArtefact(*png, "cloud-arrived-shared.png");
    openFolderByKey(paneTileTitled("Team")->xmlKey());
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return paneTileTitled("Notes") != nullptr; }, 120));
    waitIdle();
    finishThumbnails();
    // The content is compared byte for byte with the 512 letters Bob stored, so a tile without its
    // downloaded file would fail. The share "Quillon.Team" lands in a local folder named "Team".
    EXPECT_EQ(kit::readFileContents((userData() / "Documents/Shared/Team/Notes.qlf").string()), std::string(512, 'n'));
}

TEST_F(CloudLoginScreenTest, ThePanelOverTheTabletScreen)
{
    openLibrary("ipad");
    screen->showKoofrLogin(false);
    host->advance(0.5);
    ASSERT_NE(loginPanel(), nullptr);
    // The panel covers the whole tablet screen as well, not just a part in the middle.
    EXPECT_EQ(loginPanel()->frame(), FMSDCont::shared().screenRect());
    if (auto png = host->screenshot())
        test::keepArtefact(*png, "cloud-signin-over-screen-tablet.png");
}
