#include "app/filemanager/screen/FileManagerPromotion.h"
#include "app/foundation/FMSDCont.h"
#include "kit/devices/Analytics.h"
#include "kit/devices/PushMessaging.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/Application.h"
#include "tests/app/filemanager/screen/ScreenTestSupport.h"
#include "tests/support/Artefacts.h"
#include "tests/support/Stage.h"
#include "tests/support/promotion/PromotionStandin.h"

#include <algorithm>
#include <cstdlib>

namespace {

class PromotionScreenTest : public ScreenTest {
protected:
    void useDevice(const std::string& profile)
    {
        ScreenTest::useDevice(profile);
        ::setenv("QUILLON_PROMOTION_CONFIG", server.writeConfiguration(kit::temporaryFolder()).c_str(), 1);
    }
    void SetUp() override { useDevice("iphone-x"); }

    // Opens the screen with the first query answered by `reply`; the badge shows it was handled.
    void openAnswered(const std::string& reply)
    {
        // The reply must be in place before open(), which sends the first query.
        server.scriptQueries({ { reply, nullptr } });
        // Without a badge other than 0 to begin with, the wait below would end before a reply had
        // come.
        kit::Application::shared().setApplicationIconBadgeNumber(5);
        kit::pushMessaging().clearRecordedCalls();
        open();
        ASSERT_TRUE(test::settle(*host, [] { return kit::Application::shared().applicationIconBadgeNumber() == 0; }));
        // Gives the button time to finish changing, so callers can check its final look.
        host->advance(0.6);
    }
    // A further query answered by `reply`.
    void queryAnswered(const std::string& reply)
    {
        server.scriptQueries({ { reply, nullptr } });
        kit::Application::shared().setApplicationIconBadgeNumber(5);
        // Sends the query by hand, with the screen already open, where openAnswered relies on the
        // one sent by opening.
        screen->promotion().brivolaSendRequest();
        ASSERT_TRUE(test::settle(*host, [] { return kit::Application::shared().applicationIconBadgeNumber() == 0; }));
        host->advance(0.6);
    }
    FMToolbar& bar() { return screen->toolbar(); }
    Brivola& brivola() { return *screen->promotion().brivolaView(); }
    // Judged by the view's parent, because the panel object exists even while it isn't on the
    // screen.
    bool panelShown() { return brivola().superview() == screen->view().get(); }

    test::PromotionStandin server;
};

TEST_F(PromotionScreenTest, ButtonFollowsTheReplyModes)
{
    struct Case {
        const char* reply;
        int state;
        bool glows;
        bool registers;
        bool opensPanel;
    };
    const std::string page = server.pageURL();
    // The first number in a reply is the mode. Modes 1, 2 and 4 become the button's state
    // unchanged, while 7, a mode without a state of its own, ends as 0 like mode 0. Mode 2 alone
    // glows and asks for notifications.
    const Case cases[] = {
        { ">BV>|1|0|https://promo.example/", 1, false, false, false },
        { ">BV>|2|1|https://promo.example/", 2, true, true, false },
        { ">BV>|4|2|https://promo.example/", 4, false, false, false },
        { ">BV>|7|1|https://promo.example/", 0, false, false, false },
        { ">BV>|0|1|https://promo.example/", 0, false, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        // Each reply gets a newly set up device, so that no button state or panel carries over
        // from the row before.
        useDevice("iphone-x");
        openAnswered(c.reply);
        EXPECT_EQ(bar().getBrivolaButtonState(), c.state);
        EXPECT_EQ(bar().brivolaGlowRunning(), c.glows);
        const auto calls = kit::pushMessaging().recordedCalls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "registerForUserNotifications 7") > 0, c.registers);
        EXPECT_FALSE(panelShown());
        finishThumbnails();
    }
}

TEST_F(PromotionScreenTest, ModeThreeOpensThePanelHalfASecondLater)
{
    server.setPageLinks({ "close://" });
    server.scriptQueries({ { ">BV>|3|1|" + server.pageURL(), nullptr } });
    kit::Application::shared().setApplicationIconBadgeNumber(5);
    kit::analytics().clearRecordedHits();
    open();
    ASSERT_TRUE(test::settle(*host, [] { return kit::Application::shared().applicationIconBadgeNumber() == 0; }));
    if (!panelShown()) { // the half second has not passed yet
        EXPECT_EQ(bar().getBrivolaButtonState(), 2);
    }
    // A little more than the half second, so the delayed opening is sure to have come due.
    host->advance(0.55);
    EXPECT_TRUE(panelShown());
    // The glow ends once the panel is open: the state falls from 2 to 1.
    EXPECT_EQ(bar().getBrivolaButtonState(), 1);
    EXPECT_EQ(bar().brivolaButtonIconType(), 1);
    const auto hits = kit::analytics().recordedHits();
    EXPECT_TRUE(std::any_of(hits.begin(), hits.end(),
        [](const kit::AnalyticsHit& hit) { return hit.category == "fileManager" && hit.action == "brivolaOpened"; }));
    // Replies that come while the panel is on the screen change nothing; the badge still clears.
    queryAnswered(">BV>|0|0|");
    // With no panel showing, a mode 0 reply would take the button to state 0. Staying at 1 shows
    // that the mode was ignored, although the badge proves that the reply was handled.
    EXPECT_TRUE(panelShown());
    EXPECT_EQ(bar().getBrivolaButtonState(), 1);
}

TEST_F(PromotionScreenTest, ClosingThePanelShowsTheButtonQueriesAgainAndRemovesTheView)
{
    server.setPageLinks({ "close://" });
    openAnswered(">BV>|2|0|" + server.pageURL());
    host->tap(bar().brivolaButtonView());
    host->advance(0.1);
    ASSERT_TRUE(panelShown());
    host->advance(1);
    // Counted after the opening, so that the single extra query found later belongs to the
    // closing.
    const auto queries = server.received("/bv_q.php").size();
    // Closing sends a query of its own, so its answer is scripted before close() is called.
    server.scriptQueries({ { ">BV>|1|0|" + server.pageURL(), nullptr } });
    brivola().close();
    ASSERT_TRUE(test::settle(*host, [&] { return !panelShown(); }));
    EXPECT_EQ(brivola().BVbuttonMode(), 1);
    EXPECT_EQ(bar().getBrivolaButtonState(), 1);
    ASSERT_TRUE(test::settle(*host, [&] { return server.received("/bv_q.php").size() == queries + 1; }));
    EXPECT_EQ(brivola().superview(), nullptr);
}

TEST_F(PromotionScreenTest, EmptyPageAddsNoViewToTakeTheNextTap)
{
    openAnswered(">BV>|1|0|");
    // The reply has mode 1 but no page address. The button is set by hand to make sure that there
    // is something to tap; -1 leaves its icon set as it is.
    bar().setBrivolaButtonState(1, -1);
    host->advance(0.6);
    host->tap(bar().brivolaButtonView());
    host->advance(0.6);
    EXPECT_FALSE(panelShown());
    // A view left in place with nothing to show would swallow the user's next tap, so it must have
    // no parent at all.
    EXPECT_EQ(brivola().superview(), nullptr);
}

TEST_F(PromotionScreenTest, GlowPausesWhileADocumentIsWithTheEditorAndReturnsAfter)
{
    openAnswered(">BV>|2|0|https://promo.example/");
    ASSERT_EQ(bar().getBrivolaButtonState(), 2);
    // Handing a document to the editor lowers the state from 2 to 1 and remembers that the button
    // was glowing. The glow comes back when the screen appears with no document open, which is why
    // viewDidAppear is tried both before and after the cancel.
    screen->openFileTakePhoto(screen->createNewFileWithTitle(std::nullopt, "qlm"));
    ASSERT_TRUE(screen->openedItem());
    EXPECT_EQ(bar().getBrivolaButtonState(), 1);
    EXPECT_TRUE(screen->promotion().buttonWasGlowing());
    screen->viewDidAppear(false); // a document still open: no glow yet
    EXPECT_EQ(bar().getBrivolaButtonState(), 1);
    screen->openFileCanceled();
    screen->viewDidAppear(false);
    EXPECT_EQ(bar().getBrivolaButtonState(), 2);
}

TEST_F(PromotionScreenTest, ActivationQueriesExceptThePassRightAfterTheLoad)
{
    openAnswered(">BV>|1|0|https://promo.example/");
    kit::Application::shared().launch();
    // The load's own activation pass sent nothing beyond the load's query.
    host->advance(0.5);
    // The condition is never true, so this runs the loop for its full 0.3 s and gives a stray
    // query the chance to arrive before the count.
    kit::RunLoop::main().runUntil([] { return false; }, 0.3);
    EXPECT_EQ(server.received("/bv_q.php").size(), 1u);
    // Leaving and coming back is an activation apart from the load, so this one must send a query,
    // the second in all.
    kit::Application::shared().resignActive();
    kit::Application::shared().becomeActive();
    ASSERT_TRUE(test::settle(*host, [&] { return server.received("/bv_q.php").size() == 2; }));
    const auto params = server.received("/bv_q.php").back().params;
    // The text stops after "numFiles=" because the number itself isn't part of what is tested.
    EXPECT_NE(params.at("cs").find(",fileLimit=0,tools=1,view=1,Pro=1,numFiles="), std::string::npos);
    EXPECT_NE(params.at("cs").find(",orvaneCloud=0"), std::string::npos);
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the text begins with an empty email field.
    EXPECT_EQ(params.at("cs").rfind("email=,", 0), 0u);
}

TEST_F(PromotionScreenTest, ButtonStatesInLightAndDarkThemes)
{
    openAnswered(">BV>|1|0|https://promo.example/");
    // Two themes with three states each leave six pictures, named by theme and state, such as
    // "promotion-button-theme0-state1". They are kept for viewing; the test itself checks only
    // that each could be made.
    for (const int theme : { 0, 3 }) {
        FMSDCont::shared().setGUITheme(theme);
        screen->updateTheme();
        // The pairs hold a state and an icon set. Only the first spells out its type, and the
        // others take it over.
        for (const auto& [state, type] : { std::pair { 1, 0 }, { 2, 1 }, { 4, 2 } }) {
            bar().setBrivolaButtonState(state, type);
            host->advance(0.9);
            auto png = host->screenshot(bar());
            ASSERT_TRUE(png);
            test::keepArtefact(
                *png, ("promotion-button-theme" + std::to_string(theme) + "-state" + std::to_string(state)).c_str());
        }
    }
    bar().setBrivolaButtonState(0, -1);
    host->advance(0.6);
    // State 0 hides the button by fading it to alpha 0, so the view itself is still there to be
    // asked.
    EXPECT_EQ(bar().brivolaButtonView().alpha(), 0);
}

} // namespace

namespace {

TEST_F(PromotionScreenTest, ButtonStatesKeepTheirSlotAndGlowOnce)
{
    // Starts from mode 0, so the button is hidden and the states below come from the test's own
    // calls.
    openAnswered(">BV>|0|0|");
    auto& toolbar = bar();
    toolbar.setBrivolaButtonState(2, 2);
    toolbar.setBrivolaButtonState(2, -1); // twice: still one glow cycle, the gift set kept
    host->advance(0.1);
    EXPECT_TRUE(toolbar.brivolaGlowRunning());
    EXPECT_EQ(toolbar.brivolaButtonIconType(), 2);
    toolbar.setBrivolaButtonState(3, -1); // stored, looks unchanged
    EXPECT_EQ(toolbar.getBrivolaButtonState(), 3);
    EXPECT_EQ(toolbar.brivolaButtonView().alpha(), 1);
    toolbar.setBrivolaButtonState(1, -1);
    // The glow isn't cut off at the change of state. Two seconds let the running cycle end before
    // the check that it has stopped and faded.
    host->advance(2);
    EXPECT_FALSE(toolbar.brivolaGlowRunning());
    EXPECT_EQ(toolbar.brivolaGlowView().alpha(), 0);

    // The indicators follow the shown button, and the title the last of them.
    toolbar.enableCopyIndicatorButton(true);
    toolbar.enableCloudButton(true);
    host->advance(0.5);
    // Each item stands 44 further right than the one before: 52, 96, 140, and then the title at
    // 184.
    EXPECT_EQ(toolbar.brivolaButtonView().frame().origin.x, 52);
    EXPECT_EQ(toolbar.copyIndicatorButtonView()->frame().origin.x, 96);
    EXPECT_EQ(toolbar.cloudIndicatorButtonView()->frame().origin.x, 140);
    EXPECT_EQ(toolbar.titleView().frame().origin.x, 184);
    toolbar.setBrivolaButtonState(0, -1);
    toolbar.enableCopyIndicatorButton(false);
    host->advance(0.6);
    // With the two buttons before it gone, the cloud indicator moves up to the right edge of the
    // add button and leaves no gap.
    EXPECT_EQ(toolbar.cloudIndicatorButtonView()->frame().origin.x, toolbar.addButtonView().frame().maxX());
    toolbar.enableCloudButton(false);
}

} // namespace
