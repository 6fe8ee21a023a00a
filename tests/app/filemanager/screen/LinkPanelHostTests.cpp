#include "tests/app/filemanager/screen/CloudScreenTestSupport.h"

#include "app/filemanager/cloudpanels/FMKoofrLinkView.h"
#include "app/filemanager/screen/FileManagerRename.h"
#include "app/foundation/FMSDCont.h"
#include "kit/devices/MailComposer.h"
#include "kit/devices/MessageComposer.h"
#include "kit/ui/Pasteboard.h"
#include "tests/support/Commands.h"
#include "tests/support/Patience.h"
#include "tests/support/RectExpectations.h"

namespace {

class LinkPanelHostTest : public CloudScreenTest {
protected:
    // Null both when no panel is open and when the open panel is of another type. The panel is
    // read anew on each call, so call this again after closing and reopening.
    std::shared_ptr<FMKoofrLinkView> linksPanel()
    {
        return std::dynamic_pointer_cast<FMKoofrLinkView>(screen->linksPanel());
    }
    // Opens the panel for the tile and lets the fade in end.
    bool openLinks(const std::shared_ptr<ZEBItemView>& tile)
    {
        const bool opened = screen->openKoofrLinksViewForItem(*tile);
        // The clock moves even when opening was refused, so callers have to assert the returned
        // value before they use the panel.
        host->advance(0.3);
        return opened;
    }
    // Done in the tool bar, and the fade out to its end.
    void tapDone()
    {
        host->tap(screen->toolbar().doneButtonView());
        host->advance(0.5);
    }
    // The paths of the account's download links, read at the stand-in with curl and jq.
    std::string standinLinkPaths() const
    {
        // A token of its own is granted on each call, so the answer does not depend on the session
        // the application holds.
        const std::string token = standin->grant(
            { { "grant_type", "password" }, { "username", "ann@example.com" }, { "password", "pw" } })["access_token"];
        // With -r, jq prints each path bare on a line of its own: one link gives the path and a
        // newline, no links give an empty string. A command without output value becomes
        // "(failed)", which cannot be mistaken for an empty list.
        return test::commandOutput("curl -sS --cacert " + test::cloud::shellQuoted(standin->caFile) + " -H "
            + test::cloud::shellQuoted("Authorization: Bearer " + token) + " "
            + test::cloud::shellQuoted("https://" + standin->host + "/api/v2/mounts/" + mountId + "/links")
            + " | jq -r '.links[].path'")
            .value_or("(failed)");
    }
};

} // namespace

TEST_F(LinkPanelHostTest, InsideSharedNothingOpens)
{
    openLibrary();
    openFolderByKey(8);
    const auto tile = paneFolder(9);
    ASSERT_TRUE(tile);
    // Unlike the other tests this calls the screen directly, without the wait of openLinks,
    // because a refusal must leave no panel and no changed tool bar state even at that moment.
    EXPECT_FALSE(screen->openKoofrLinksViewForItem(*tile));
    EXPECT_FALSE(screen->linksPanel());
    EXPECT_EQ(screen->toolbar().state(), FMToolbar::kNormal);
}

TEST_F(LinkPanelHostTest, ThePanelFadesInBelowTheToolBarInTheLinksState)
{
    openLibrary();
    const auto tile = paneDocument(1);
    ASSERT_TRUE(tile);
    EXPECT_TRUE(screen->openKoofrLinksViewForItem(*tile));
    EXPECT_EQ(screen->toolbar().state(), FMToolbar::kLinks);
    const auto panel = linksPanel();
    ASSERT_TRUE(panel);
    // The tool bar changes state at once, but the presentation value still stands at 0 because no
    // time has passed on the host's clock.
    EXPECT_EQ(panel->layer().presentation().opacity, 0);
    host->advance(0.1);
    // The tolerance accepts 0.3 to 0.7, so the fade must be under way after 0.1 s without its
    // curve being fixed; a linear fade over 0.3 s would stand at 0.33.
    EXPECT_NEAR(panel->layer().presentation().opacity, 0.5, 0.2);
    host->advance(0.2);
    EXPECT_EQ(panel->layer().presentation().opacity, 1);
    auto& sd = FMSDCont::shared();
    const double top = sd.toolbarHeight() + sd.statusBarHeight();
    // The panel takes the full width and what is left of the height below status bar and tool bar,
    // so the tool bar with its Done button stays reachable.
    test::expectRectNear(panel->frame(), kit::Rect::make(0, top, sd.screenWidth(), sd.screenHeight() - top));
    EXPECT_EQ(panel->path(), "Local/Plan 1.qlf");
    EXPECT_TRUE(panel->links().empty());

    // A folder's path is its own.
    tapDone();
    ASSERT_TRUE(openLinks(paneFolder(3)));
    EXPECT_EQ(linksPanel()->path(), "Local/Kitchen");
}

TEST_F(LinkPanelHostTest, ALinkWhosePathDiffersOnlyInLetterCaseBelongsToTheItem)
{
    startCloud();
    openLibrary();
    signIn();
    auto link = std::make_shared<kLink>();
    link->path = "local/PLAN 1.QLF";
    link->shortUrl = "https://localhost/s/case";
    auto other = std::make_shared<kLink>();
    other->path = "Local/Plan 2.qlf";
    // The foreign link comes first, so a panel that simply took the first entry would show the
    // wrong address. The list is filled before the panel opens.
    sync().getKoofrManager()->links = { other, link };
    ASSERT_TRUE(openLinks(paneDocument(1)));
    ASSERT_EQ(linksPanel()->links().size(), 1u);
    EXPECT_EQ(linksPanel()->downloadSide().linkLabel->text(), "https://localhost/s/case");
}

TEST_F(LinkPanelHostTest, ClosingHandsTheToolBarBackAsItWas)
{
    openLibrary();
    // Outside edit mode in "Local": the application's title.
    ASSERT_TRUE(openLinks(paneDocument(1)));
    tapDone();
    EXPECT_FALSE(screen->linksPanel());
    EXPECT_EQ(screen->toolbar().state(), FMToolbar::kNormal);
    EXPECT_EQ(screen->toolbar().title(), FMSDCont::shared().mainApplicationTitle());

    // In edit mode: the edit state with the selection's title.
    host->tap(screen->toolbar().editButtonView());
    host->advance(0.5);
    ASSERT_EQ(screen->toolbar().state(), FMToolbar::kEdit);
    // Kept before the panel opens, since the links state puts its own content in the tool bar and
    // the title must come back unchanged afterwards.
    const std::string editTitle = screen->toolbar().title();
    ASSERT_TRUE(openLinks(paneDocument(2)));
    EXPECT_EQ(screen->toolbar().state(), FMToolbar::kLinks);
    tapDone();
    EXPECT_EQ(screen->toolbar().state(), FMToolbar::kEdit);
    EXPECT_EQ(screen->toolbar().title(), editTitle);
    // The same Done button now ends edit mode, because closing the panel has given the tool bar
    // back its edit state.
    host->tap(screen->toolbar().doneButtonView());
    host->advance(0.5);
}

TEST_F(LinkPanelHostTest, TheScreenPresentsAndDismissesThePanelsComposers)
{
    startCloud();
    openLibrary();
    signIn();
    auto link = std::make_shared<kLink>();
    link->path = "Local/Plan 1.qlf";
    link->shortUrl = "https://localhost/s/m";
    sync().getKoofrManager()->links = { link };
    kit::MailComposer::setCanSendMail(true);
    ASSERT_TRUE(openLinks(paneDocument(1)));
    const auto panel = linksPanel();

    host->tap(*panel->downloadSide().mailButton);
    host->advance(0.5);
    ASSERT_TRUE(panel->mailViewController());
    // The panel creates the composer and the screen presents it, so both must refer to the same
    // object.
    EXPECT_EQ(screen->presentedViewController(), panel->mailViewController());
    panel->mailViewController()->setToRecipients({ "ann@example.com" }); // as the user types it
    panel->mailViewController()->send();
    host->advance(0.5);
    EXPECT_FALSE(screen->presentedViewController());

    host->tap(*panel->downloadSide().smsButton);
    host->advance(0.5);
    ASSERT_TRUE(panel->smsViewController());
    EXPECT_EQ(screen->presentedViewController(), panel->smsViewController());
    panel->smsViewController()->cancel();
    host->advance(0.5);
    EXPECT_FALSE(screen->presentedViewController());
    // After the dismissal the panel must let go of its composer too, not only the screen.
    EXPECT_FALSE(panel->smsViewController());
    tapDone();
}

TEST_F(LinkPanelHostTest, FromARenamePanelADownloadLinkIsMadeProtectedCopiedAndRemoved)
{
    startCloud();
    openLibrary();
    signIn();
    screen->itemsViewBeginRenameItem(screen->filesView(), *paneDocument(1));
    host->advance(1);
    const auto rename = screen->renameHandling().renameView();
    ASSERT_TRUE(rename);
    // Rendering does not follow the host's clock, so the main run loop is run until it has ended,
    // with kPatience as the upper limit. Only then is the link button looked up.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !rename->rendering(); }, test::kPatience));
    ASSERT_TRUE(rename->linkButton());
    host->tap(*rename->linkButton());
    host->advance(0.3);
    const auto panel = linksPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(screen->toolbar().state(), FMToolbar::kLinks);
    // The reference points into the panel, which the shared pointer above keeps alive to the end
    // of the test, even after the screen has dropped it.
    const auto& side = panel->downloadSide();
    waitIdle(); // the document has reached the cloud

    host->tap(*side.createLink);
    // The button being enabled again marks the end of the request. This relies on the tap
    // disabling it at once; otherwise the condition would already hold and the link check below
    // would come too early.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return side.createLink->enabled(); }, test::kPatience));
    ASSERT_TRUE(panel->getDownloadLink());
    host->advance(0.3);
    // The account's path has a different root from the "Local/Plan 1.qlf" the panel uses, so this
    // also checks the translation of the path.
    EXPECT_EQ(standinLinkPaths(), "/Quillon/Plan 1.qlf\n");
    EXPECT_TRUE(paneDocument(1)->hasLink());

    host->tap(*side.passwordButton);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return side.passwordButton->enabled(); }, test::kPatience));
    host->advance(0.3);
    const auto held = standin->call("GET", "/api/v2/mounts/" + mountId + "/links",
        standin->grant({ { "grant_type", "password" }, { "username", "ann@example.com" }, { "password", "pw" } })
            ["access_token"]).json();
    ASSERT_EQ(held["links"].size(), 1u);
    EXPECT_EQ(side.passwordLabel->text(), held["links"][0]["password"].get<std::string>());
    // Two empty strings would pass the comparison above, so the password must also have content.
    EXPECT_FALSE(side.passwordLabel->text().empty());

    host->tap(*side.clipboardButton);
    EXPECT_EQ(kit::Pasteboard::general().string(),
        held["links"][0]["shortUrl"].get<std::string>() + "\n\nPassword: " + side.passwordLabel->text());
    host->advance(2.5);

    panel->removeDownloadLink();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !panel->getDownloadLink(); }, test::kPatience));
    EXPECT_EQ(standinLinkPaths(), "");
    EXPECT_FALSE(paneDocument(1)->hasLink());

    // Done closes the panel and the rename panel takes the tool bar back.
    tapDone();
    EXPECT_FALSE(screen->linksPanel());
    EXPECT_EQ(screen->toolbar().state(), FMToolbar::kRename);
    screen->renameHandling().cancel();
    host->advance(1);
}
