#include "tests/app/filemanager/cloudpanels/LinkPanelStage.h"

#include "app/foundation/FMSDCont.h"
#include "app/foundation/PopupResources.h"
#include "kit/devices/Analytics.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Button.h"
#include "tests/support/Stage.h"

namespace {

using test::cloud::LinkPanelTest;

// One side of the panel, with the names its requests, events and alert carry.
struct SideCase {
    const char* name;
    bool receive;
    bool file;
    const char* path;
    const char* standinKind;
    const char* createEvent;
    const char* deleteEvent;
    const char* setPasswordEvent;
    const char* removePasswordEvent;
    // A key for the popup texts, looked up before it is compared with the alert's message.
    const char* removeMessage;
    int alertTag;
};

// Some tests pick rows by index, so the order matters: 0 is the document's download link, 1 the
// folder's download link and 2 the folder's receive link. There is no receive row for a document.
const SideCase kSides[] = {
    { "download link of a document", false, true, "Local/Plan.qlf", "links /Quillon/Plan.qlf", "createDownloadLink",
        "deleteDownloadLink", "setDownloadLinkPassword", "removeDownloadLinkPassword", "_REMOVE_DOWNLOAD_LINK_", 1000 },
    { "download link of a folder", false, false, "Local/Walls", "links /Quillon/Walls", "createDownloadLink",
        "deleteDownloadLink", "setDownloadLinkPassword", "removeDownloadLinkPassword", "_REMOVE_DOWNLOAD_LINK_", 1000 },
    { "receive link of a folder", true, false, "Local/Walls", "receivers /Quillon/Walls", "createReceiveLink",
        "deleteReceiveLink", "setReceiveLinkPassword", "removeReceiveLinkPassword", "_REMOVE_RECEIVE_LINK_", 1001 },
};

// Adds to the panel fixture a signed-in client and helpers that choose the item, side and buttons
// for a table row. They work on the current panel, so a test calls `open` before them.
class LinkPanelActionsTest : public LinkPanelTest {
protected:
    void SetUp() override
    {
        LinkPanelTest::SetUp();
        signInClient();
    }
    std::shared_ptr<ZEBItemView> itemFor(const SideCase& c)
    {
        // Both branches are converted to the base pointer, which gives the conditional a single
        // type.
        return c.file ? std::shared_ptr<ZEBItemView>(document()) : std::shared_ptr<ZEBItemView>(folder());
    }
    // The reference belongs to the panel that is open now, so it has to be taken again after each
    // `open`.
    const FMKoofrLinkView::Side& sideOf(const SideCase& c) const
    {
        return c.receive ? panel->receiveSide() : panel->downloadSide();
    }
    void showSide(const SideCase& c)
    {
        // The tests use the download side straight after `open`, so only the receive side needs a
        // change of tab.
        if (c.receive)
            panel->uploadTabButtonAction();
    }
    // Taps the side's create button and waits for its answer.
    void create(const SideCase& c)
    {
        const auto& side = sideOf(c);
        host->tap(*side.createLink);
        // The button is enabled again after a failure too, so this shows that the request is over,
        // not that a link was made. Callers check the link itself.
        ASSERT_TRUE(test::waitFor([&] { return side.createLink->enabled(); }));
        host->advance(0.3); // the views settle and take touches again
    }
    // Answers the shown remove question with the button.
    void answerRemove(int button)
    {
        host->advance(0.5); // the alert is in place
        const auto alert = test::shownAlert();
        ASSERT_TRUE(alert);
        // Button 0 cancels and button 1 removes.
        host->tap(*alert->buttonAtIndex(button));
        host->advance(0.5);
    }
};

} // namespace

// Looks at the create button twice: while the service is asked, when it is dimmed, disabled and
// carries the spinner, and after the answer, when the link's views have replaced it.
TEST_F(LinkPanelActionsTest, CreatingShowsTheDimmedButtonWithASpinnerThenTheLink)
{
    for (const auto& c : kSides) {
        SCOPED_TRACE(c.name);
        const auto item = itemFor(c);
        open(item, {}, c.path);
        showSide(c);
        const auto& side = sideOf(c);
        // Hits recorded while the panel opened are dropped, so the later comparison sees just the
        // create event.
        kit::analytics().clearRecordedHits();
        // The service's answer waits for the test, so the spinner is seen while it asks: a loopback
        // answer may otherwise arrive within the tap's own loop round.
        const auto mount = owner->client->getMountForLocalPath("Local");
        ASSERT_TRUE(mount);
        // Receive links are made under "/receivers" of the item's mount and download links under
        // "/links", so the hold has to match the side being tested.
        const std::string createPath = "/api/v2/mounts/" + mount->ID + (c.receive ? "/receivers" : "/links");
        standin.control("fault", { { "match", createPath }, { "mode", "hold" } });
        host->tap(*side.createLink);
        // The spinner exists only during the request, so it is asserted before it is used and
        // expected to be gone after the answer.
        ASSERT_TRUE(side.creating);
        EXPECT_EQ(side.creating->style(), kit::ActivityIndicatorViewStyle::gray);
        EXPECT_TRUE(side.creating->isAnimating());
        EXPECT_EQ(side.creating->superview(), side.createLink.get());
        EXPECT_EQ(side.createLink->alpha(), 0.5);
        EXPECT_FALSE(side.createLink->enabled());
        ASSERT_TRUE(test::waitFor([&] { return !requestsTo(createPath).empty(); }));
        standin.control("release");
        ASSERT_TRUE(test::waitFor([&] { return side.createLink->enabled(); }));
        host->advance(0.3);

        EXPECT_FALSE(side.creating);
        EXPECT_EQ(side.createLink->alpha(), 0);
        const auto made = c.receive ? panel->getReceiveLink() : panel->getDownloadLink();
        ASSERT_TRUE(made);
        EXPECT_EQ(side.linkLabel->text(), made->shortUrl);
        EXPECT_EQ(side.mailButton->alpha(), 1);
        EXPECT_EQ(side.bottomPannel->alpha(), 1);
        EXPECT_EQ(side.passwordButton->alpha(), 1);
        EXPECT_EQ(side.passwordDescLabel->text(), "Link is public");
        EXPECT_GT(side.linkDesc->frame().minY(), 165) << "the description moved under the share buttons";
        // The mark is on the item and not only in the panel, so the browser's item shows the link
        // as well.
        EXPECT_TRUE(item->hasLink());
        EXPECT_EQ(linkEvents(), std::vector<std::string> { c.createEvent });
        EXPECT_EQ(standinLinks(), std::vector<std::string> { c.standinKind });

        // Removed again for the next case.
        host->tap(*side.removeButton);
        answerRemove(1);
        ASSERT_TRUE(test::waitFor([&] { return standinLinks().empty(); }));
    }
}

// Cutting the connection must leave the panel as it was before the tap: the button fully visible,
// no spinner, no link, no mark on the item, no event and no alert.
TEST_F(LinkPanelActionsTest, AFailedCreationBringsTheButtonBackAndNothingElse)
{
    const auto item = document();
    const auto& shown = open(item);
    const auto& side = shown.downloadSide();
    kit::analytics().clearRecordedHits();
    // The match is the part shared by requests on mounts, so the test needs no mount ID to hit the
    // create request.
    standin.control("fault", { { "match", "/api/v2/mounts/" }, { "mode", "cut" } });
    host->tap(*side.createLink);
    ASSERT_TRUE(test::waitFor([&] { return side.createLink->enabled(); }));
    host->advance(0.3);
    EXPECT_EQ(side.createLink->alpha(), 1);
    EXPECT_FALSE(side.creating);
    EXPECT_EQ(side.linkBg->alpha(), 0);
    EXPECT_FALSE(shown.getDownloadLink());
    EXPECT_FALSE(item->hasLink());
    EXPECT_TRUE(linkEvents().empty());
    EXPECT_FALSE(test::shownAlert());
}

// Turns the password on with the answer held, to see the switch dimmed and disabled, and then off
// again. The labels, the icon and the link have to agree after each change.
TEST_F(LinkPanelActionsTest, ThePasswordSwitchTurnsTheServicesPasswordOnAndOff)
{
    for (const auto& c : kSides) {
        SCOPED_TRACE(c.name);
        open(itemFor(c), {}, c.path);
        showSide(c);
        const auto& side = sideOf(c);
        create(c);
        // Cleared after the link is made, so the create event stays out and the final list holds
        // exactly the set and remove events, in that order.
        kit::analytics().clearRecordedHits();

        // The service's answer waits for the test, so the switch is seen while it asks: a loopback
        // answer may otherwise arrive within the tap's own loop round.
        const auto shown = c.receive ? panel->getReceiveLink() : panel->getDownloadLink();
        const auto mount = owner->client->getMountForLocalPath("Local");
        // Both are needed to build the request's path, which names the mount and the link by their
        // IDs.
        ASSERT_TRUE(shown && mount);
        const std::string passwordPath
            = "/api/v2/mounts/" + mount->ID + "/" + (c.receive ? "receivers/" : "links/") + shown->ID + "/password";
        standin.control("fault", { { "match", passwordPath }, { "mode", "hold" } });
        host->tap(*side.passwordButton);
        EXPECT_FALSE(side.passwordButton->enabled());
        EXPECT_EQ(side.passwordButton->alpha(), 0.5);
        ASSERT_TRUE(test::waitFor([&] { return !requestsTo(passwordPath).empty(); }));
        standin.control("release");
        ASSERT_TRUE(test::waitFor([&] { return side.passwordButton->enabled(); }));
        EXPECT_EQ(side.passwordButton->alpha(), 1);
        // The panel is asked again because `shown` was taken before the password was set.
        const auto locked = c.receive ? panel->getReceiveLink() : panel->getDownloadLink();
        ASSERT_TRUE(locked && locked->hasPassword);
        EXPECT_EQ(side.passwordDescLabel->text(), "Link is protected");
        EXPECT_EQ(side.passwordIcon->image(), FMSDCont::shared().imageNamedCached("fm_lockedIcon.png"));
        EXPECT_FALSE(locked->password.empty());
        EXPECT_EQ(side.passwordLabel->text(), locked->password);
        EXPECT_EQ(panel->links().size(), 1u) << "the changed link took the old one's place";

        host->advance(0.3);
        // The test sets up no hold for this second tap, so it checks only the state after the
        // answer and not the dimmed switch.
        host->tap(*side.passwordButton);
        ASSERT_TRUE(test::waitFor([&] { return side.passwordButton->enabled(); }));
        EXPECT_EQ(side.passwordDescLabel->text(), "Link is public");
        EXPECT_EQ(side.passwordIcon->image(), FMSDCont::shared().imageNamedCached("fm_unlockedIcon.png"));
        EXPECT_EQ(side.passwordLabel->text(), "");
        EXPECT_EQ(linkEvents(), (std::vector<std::string> { c.setPasswordEvent, c.removePasswordEvent }));

        host->advance(0.3);
        host->tap(*side.removeButton);
        answerRemove(1);
        ASSERT_TRUE(test::waitFor([&] { return standinLinks().empty(); }));
    }
}

// Taps the remove button twice. The first question is cancelled and the link must stay, both at
// the service and in the panel; the second is confirmed and the side must return to its empty
// state.
TEST_F(LinkPanelActionsTest, RemovingAsksFirstAndCancelKeepsTheLink)
{
    for (const auto& c : kSides) {
        SCOPED_TRACE(c.name);
        const auto item = itemFor(c);
        open(item, {}, c.path);
        showSide(c);
        const auto& side = sideOf(c);
        create(c);
        kit::analytics().clearRecordedHits();

        host->tap(*side.removeButton);
        auto alert = test::shownAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->tag(), c.alertTag);
        EXPECT_EQ(alert->title(), "Remove link");
        EXPECT_EQ(alert->message(), popup_resources::text(c.removeMessage));
        answerRemove(0);
        EXPECT_EQ(standinLinks(), std::vector<std::string> { c.standinKind });
        EXPECT_EQ(side.linkBg->alpha(), 1);

        host->tap(*side.removeButton);
        answerRemove(1);
        // The wait is for the create button to be visible again, as it is hidden while a link
        // exists. Waiting for it to be enabled would prove nothing here.
        ASSERT_TRUE(test::waitFor([&] { return side.createLink->alpha() == 1; }));
        host->advance(0.3);
        EXPECT_TRUE(standinLinks().empty());
        EXPECT_EQ(side.linkLabel->text(), "");
        // The views have different types, so the list is spelled out as base view pointers to let
        // one loop check that they are all hidden.
        for (const kit::View* view :
            std::initializer_list<const kit::View*> { side.linkBg.get(), static_cast<kit::View*>(side.mailButton.get()),
                side.bottomPannel.get(), static_cast<kit::View*>(side.passwordButton.get()), side.passwordLabel.get() })
            EXPECT_EQ(view->alpha(), 0);
        EXPECT_FALSE(item->hasLink());
        // 165 is where the description rests without a link. Creating one moves it further down,
        // so this shows that it has moved back.
        EXPECT_EQ(side.linkDesc->frame().minY(), 165);
        // A single delete event also shows that the cancelled question recorded nothing.
        EXPECT_EQ(linkEvents(), std::vector<std::string> { c.deleteEvent });
    }
}

// One folder gets a download link and a receive link. The item's mark belongs to both, so it has
// to outlast the first removal and go with the second.
TEST_F(LinkPanelActionsTest, RemovingOneOfTwoLinksKeepsTheMarkAndTheLastClearsIt)
{
    const auto item = folder();
    open(item, {}, "Local/Walls");
    // The download link is made first, while its tab is still the one showing; the tab is changed
    // before the receive link.
    create(kSides[1]);
    panel->uploadTabButtonAction();
    create(kSides[2]);
    ASSERT_EQ(panel->links().size(), 2u);

    // Removal is called on the panel directly, so no question has to be answered here.
    panel->removeDownloadLink();
    ASSERT_TRUE(test::waitFor([&] { return !panel->getDownloadLink(); }));
    EXPECT_TRUE(item->hasLink());
    panel->removeReceiveLink();
    ASSERT_TRUE(test::waitFor([&] { return !panel->getReceiveLink(); }));
    EXPECT_FALSE(item->hasLink());
    EXPECT_TRUE(standinLinks().empty());
}

// A password request that fails must give the switch back and leave the same link, still public,
// with no password text and no event.
TEST_F(LinkPanelActionsTest, AFailedPasswordChangeBringsTheSwitchBackAndChangesNothing)
{
    open(document());
    create(kSides[0]);
    // Kept so that the panel's link can be compared with it after the failure.
    const auto link = panel->getDownloadLink();
    const auto& side = panel->downloadSide();
    kit::analytics().clearRecordedHits();
    // The cut answer waits for the test, so the switch is seen while it asks: a loopback failure may
    // otherwise arrive within the tap's own loop round.
    standin.control("fault", { { "match", "/api/v2/mounts/" }, { "mode", "cut" }, { "held", true } });
    host->tap(*side.passwordButton);
    EXPECT_FALSE(side.passwordButton->enabled());
    // The link is already made, so a request with this ending can only come from the switch. The
    // cut is released after it has arrived.
    ASSERT_TRUE(test::waitFor([&] { return !requestsTo("/password").empty(); }));
    standin.control("release");
    ASSERT_TRUE(test::waitFor([&] { return side.passwordButton->enabled(); }));
    EXPECT_EQ(side.passwordButton->alpha(), 1);
    EXPECT_EQ(panel->getDownloadLink(), link);
    EXPECT_EQ(side.passwordDescLabel->text(), "Link is public");
    EXPECT_EQ(side.passwordLabel->text(), "");
    EXPECT_TRUE(linkEvents().empty());
}
