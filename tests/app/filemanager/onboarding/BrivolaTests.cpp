#include "app/filemanager/onboarding/Brivola.h"
#include "app/filemanager/onboarding/BrivolaProtocol.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/ThreadPool.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Application.h"
#include "tests/app/filemanager/onboarding/OnboardingStage.h"
#include "tests/support/Commands.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Stage.h"
#include "tests/support/promotion/PromotionStandin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <fstream>
#include <utility>

namespace {

// The colour (premultiplied RGBA) at a point of a screenshot of the whole screen.
std::array<int, 4> colorAt(const std::vector<std::uint8_t>& png, kit::Size screen, kit::Point point)
{
    // An undecodable screenshot gives four zeros, so two failed reads would compare equal.
    auto image = kit::Image::decode(png);
    if (!image)
        return {};
    std::vector<std::uint8_t> rgba;
    image->copyPremultipliedRGBA(rgba);
    // One scale serves both axes. On a screen 375 points wide with a 1125-pixel image it is 3, so
    // the point (10, 20) becomes the pixel (30, 60), at byte (60 * 1125 + 30) * 4 = 270120. The
    // point must lie inside the screen, as the index has no range check.
    const double scale = image->pixelWidth() / screen.width;
    const auto at = static_cast<std::size_t>(
        (static_cast<int>(point.y * scale) * image->pixelWidth() + static_cast<int>(point.x * scale)) * 4);
    return { rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3] };
}

// A copy of the panel's three reply fields at one moment. The defaulted comparison covers all
// three, so a test matches a whole state at once and a leftover value in one field fails it.
struct Seen {
    int mode;
    int type;
    std::string url;
    bool operator==(const Seen&) const = default;
};

// Keeps every callback in the order it came, so a test can check both how many reports there were
// and which came first.
class RecordingOwner final : public BrivolaDelegate {
public:
    void BrivolaState(Brivola& brivola) override
    {
        // The fields are read inside the callback because the next query overwrites them; reading
        // them later would show only the latest reply.
        states.push_back({ brivola.BVbuttonMode(), brivola.BVpannelType(), brivola.BVbuttonURL() });
    }
    void BrivolaClosed(Brivola&) override { ++closed; }
    void BrivolaAction(const std::string& action) override { actions.push_back(action); }

    std::vector<Seen> states;
    int closed = 0;
    std::vector<std::string> actions;
};

// Answers inside the call itself, before the request returns, so the only wait left in a test is
// for the server. The counter tells whether the client was asked at all, which the server's
// records alone would not show.
class AnsweringAttribution final : public SearchAdsAttribution {
public:
    bool offered() const override { return true; }
    void requestAttributionDetails(
        std::function<void(std::optional<kit::Value>, std::optional<kit::Error>)> done) override
    {
        ++asked;
        done(kit::Value(kit::Value::Dictionary { { "iad-campaign-id", kit::Value("15292426") } }), std::nullopt);
    }
    int asked = 0;
};

// Gives each test its own stage, server, owner and panel. Tests use the owner's record rather than
// the panel's fields to see what a query reported.
class PromotionTest : public testing::Test {
protected:
    void SetUp() override
    {
        configuration = std::make_unique<test::ScopedEnvironment>(
            "QUILLON_PROMOTION_CONFIG", server.writeConfiguration(kit::temporaryFolder()).c_str());
        brivola = Brivola::create(owner);
    }
    // The client is set by a static call and would outlive the panel. Clearing it here also covers
    // a test that stopped early at a failed ASSERT.
    void TearDown() override { Brivola::setAttributionClient(nullptr); }

    // One query answered with `body`; its state reported.
    bool query(const std::string& body)
    {
        // The reply has to be scripted before the request is sent, and the count taken before it
        // too, so that a quick report is not mistaken for an old one.
        server.scriptQueries({ { body, nullptr } });
        const auto before = owner->states.size();
        const bool result = brivola->sendBrivolaRequest();
        // An EXPECT, since the ASSERT macros return without a value and cannot be used in a
        // function that returns bool.
        EXPECT_TRUE(test::settle(stage.host(), [&] { return owner->states.size() > before; }));
        return result;
    }

    // Members are destroyed in reverse order: the fixture lets go of the panel and the owner
    // first, then the environment override, the server and last the stage.
    test::OnboardingStage stage { "iphone-x" };
    test::PromotionStandin server;
    std::unique_ptr<test::ScopedEnvironment> configuration;
    std::shared_ptr<RecordingOwner> owner = std::make_shared<RecordingOwner>();
    std::shared_ptr<Brivola> brivola;
};

// Runs the parser alone, with no server. A bad address empties only the address; the mode and type
// of the same reply are kept.
TEST(BrivolaProtocol, ParsesReplyFieldsAndDropsUntrustedAddresses)
{
    using Pairs = std::map<std::string, std::string>;
    struct Case {
        const char* body;
        int mode;
        int type;
        const char* url;
        Pairs custom;
    };
    // The marker must be the very first text, so a leading space gives the same result as an HTML
    // page: mode -1. A mode that is present but not a number gives 0 instead. Custom pairs split
    // at the dash: "a-1-2" keeps a=1, "c" without a dash is dropped, and a second "=" discards the
    // whole list.
    const Case cases[] = {
        { ">BV>|3|2|https://promo.example/page", 3, 2, "https://promo.example/page", {} },
        { ">BV>|1||", 1, 0, "", {} },
        { ">BV>", -1, 0, "", {} },
        { "<html>error</html>", -1, 0, "", {} },
        { " >BV>|1|1|https://promo.example/", -1, 0, "", {} },
        { ">BV>|x|y|https://a.example/", 0, 0, "https://a.example/", {} },
        { ">BV>|2|1|https://a.example/|cust=a-1,b-2,c", 2, 1, "https://a.example/", { { "a", "1" }, { "b", "2" } } },
        { ">BV>|2|1||cust=a-1-2", 2, 1, "", { { "a", "1" } } },
        { ">BV>|2|1||custom=a-1", 2, 1, "", {} },
        { ">BV>|2|1||cust=a-1=2", 2, 1, "", {} },
        { ">BV>|1|0|http://plain.example/", 1, 0, "", {} },
        { ">BV>|1|0|javascript:alert(1)", 1, 0, "", {} },
        { ">BV>|1|0|youtubevideo://<script>", 1, 0, "", {} },
        { ">BV>|1|0|YOUTUBEVIDEO://AbC_-9", 1, 0, "YOUTUBEVIDEO://AbC_-9", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto reply = brivola::parseReply(c.body);
        EXPECT_EQ(reply.buttonMode, c.mode);
        EXPECT_EQ(reply.pannelType, c.type);
        EXPECT_EQ(reply.buttonURL, c.url);
        EXPECT_EQ(reply.customParams, c.custom);
    }
}

TEST(BrivolaProtocol, ReducesVersionsAsTheServerExpects)
{
    // Only the first dot survives, so "12.4.1" becomes "12.41". A version with no dot, or an empty
    // one, passes through unchanged.
    const std::pair<const char*, const char*> system[]
        = { { "16.0", "16.0" }, { "9", "9" }, { "12.4.1", "12.41" }, { "17.4", "17.4" }, { "", "" } };
    for (const auto& [given, sent] : system)
        EXPECT_EQ(brivola::reducedSystemVersion(given), sent) << given;
    // The second decimal is filled with a zero: "6.1" is sent as "6.10", while "6.08" already has
    // two and stays.
    const std::pair<const char*, const char*> application[] = { { "6.08", "6.08" }, { "6.1", "6.10" } };
    for (const auto& [given, sent] : application)
        EXPECT_EQ(brivola::twoDecimals(given), sent) << given;
    EXPECT_EQ(brivola::marketingName("iPad4,4"), "iPad Mini Retina (WiFi)");
    EXPECT_EQ(brivola::marketingName("Pixel,9"), "Unknown");
}

// All rows go through the same panel, so each reply must also replace what the row before left:
// the second row has to clear the address set by the first.
TEST_F(PromotionTest, ReplyCasesSetTheFieldsAndTheResult)
{
    struct Case {
        const char* body;
        bool result;
        Seen seen;
    };
    // The result is the request's own return value, while the state comes through the owner. The
    // last row ends in a newline, which stays part of the address and does not turn the result to
    // false.
    const Case cases[] = {
        { ">BV>|3|2|https://promo.example/book", true, { 3, 2, "https://promo.example/book" } },
        { ">BV>|1||", false, { 1, 0, "" } },
        { ">BV>", false, { -1, 0, "" } },
        { "<html><body>502</body></html>", false, { -1, 0, "" } },
        { " >BV>|4|1|https://promo.example/", false, { -1, 0, "" } },
        { ">BV>|4|1|https://promo.example/\n", true, { 4, 1, "https://promo.example/\n" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(query(c.body), c.result);
        EXPECT_EQ(owner->states.back(), c.seen);
    }
}

// Puts a recognisable address into both the defaults and the custom string, so that a leak from
// either would show up in the captured log lines.
TEST_F(PromotionTest, FailedQueryResetsTheFieldsAndLogsOnlyTheHost)
{
    kit::UserDefaults::standard()->setString("userEmail", "someone@example.org");
    brivola->setBVCustomAppString("email=someone@example.org,numFiles=3");
    // Fills all three fields first; without this the reset to -1, 0 and an empty address could not
    // be told from fields that were never set.
    query(">BV>|2|1|https://promo.example/book|cust=a-1");
    ASSERT_EQ(owner->states.back(), (Seen { 2, 1, "https://promo.example/book" }));

    test::LogCapture log;
    // Replaces the configuration while the panel already exists, so the test relies on the
    // server's address being looked up again for the new request. The temporary stream closes at
    // the end of its statement, so the file is complete before its path is returned.
    test::ScopedEnvironment nowhere("QUILLON_PROMOTION_CONFIG",
        [&] {
            const auto path = kit::temporaryFolder() + "/closed.plist";
            std::ofstream(path) << "<plist version=\"1.0\"><dict><key>host</key><string>127.0.0.1:9</string>"
                                   "</dict></plist>";
            return path;
        }()
            .c_str());
    // The call returns false, yet the owner is still told: the second state is the report of the
    // failure.
    EXPECT_FALSE(brivola->sendBrivolaRequest());
    ASSERT_TRUE(test::settle(stage.host(), [&] { return owner->states.size() == 2; }));
    EXPECT_EQ(owner->states.back(), (Seen { -1, 0, "" }));
    EXPECT_TRUE(log.contains("sendBrivolaRequest ERROR:"));
    EXPECT_TRUE(log.contains("127.0.0.1:9"));
    // The host may be logged, but no line may hold the planted name, the custom parameter or the
    // start of the query string.
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find("someone"), std::string::npos) << line;
        EXPECT_EQ(line.find("cs="), std::string::npos) << line;
        EXPECT_EQ(line.find("bv_q.php?"), std::string::npos) << line;
    }
}

TEST_F(PromotionTest, QueryCarriesGoldenValuesAndASignatureTheServerAccepts)
{
    // The space, plus, hash and at sign test the encoding. An unescaped "#" would cut the query
    // short and a raw "+" could be read back as a space, so the text must arrive exactly as given.
    brivola->setBVCustomAppString("email=a b+c#d@example.org,numFiles=3,orvaneCloud=0");
    query(">BV>|1||");
    const auto received = server.received("/bv_q.php");
    ASSERT_EQ(received.size(), 1u);
    const auto& params = received.front().params;
    EXPECT_EQ(params.at("cs"), "email=a b+c#d@example.org,numFiles=3,orvaneCloud=0");
    EXPECT_EQ(params.at("ver"), "2.20");
    EXPECT_EQ(params.at("av"), "6.08");
    EXPECT_EQ(params.at("jb"), "0");
    EXPECT_EQ(params.at("ai"), kit::Bundle::main().bundleIdentifier());
    EXPECT_EQ(params.at("u"), Brivola::getAdvertisingIdentifier());
    EXPECT_EQ(params.at("uv"), Brivola::getIdentifierForVendor());
    EXPECT_NE(params.at("u"), params.at("uv"));
    EXPECT_TRUE(received.front().signatureValid);

    // The signature is the MD5 of the pattern's text, as md5sum reads it.
    std::string identifier = params.at("u");
    // The signature is taken over the lower-case identifier, although the "u" parameter is
    // compared above in the form it was sent.
    std::transform(identifier.begin(), identifier.end(), identifier.begin(), ::tolower);
    // An outside tool computes the digest, so a mistake in the program's own code cannot confirm
    // itself. printf '%s' adds no newline, which would change the result.
    const auto digest
        = test::commandOutput("printf '%s' '" + identifier + "407org" + "qvquillonqvquillonkpq' | md5sum");
    ASSERT_TRUE(digest);
    // md5sum prints 32 hex digits followed by the input's name, so only the first 32 characters
    // are compared.
    EXPECT_EQ(params.at("k"), digest->substr(0, 32));
}

// Four calls should make two requests: the event with an empty category is dropped, and the goal
// goes out once however often it is reported.
TEST_F(PromotionTest, EventsAndGoalsAreSentOnceAsTheirRulesSay)
{
    Brivola::brivolaEvent("", "ignored", "");
    Brivola::brivolaEvent("fileServer", "connectedToMac", "");
    // The two passes differ only in their label. The flag's key holds the category and the action
    // but no label, so the second pass must send nothing.
    for (int i = 0; i < 2; ++i)
        Brivola::brivolaGoal("fileManager", "showMacTutorial", i == 0 ? "" : "other label");
    ASSERT_TRUE(test::settle(stage.host(), [&] { return server.received("/bv_event.php").size() >= 2; }));
    // A restart reads the flag back from the stored defaults, and sends nothing again.
    kit::UserDefaults stored(kit::UserDefaults::standard()->path());
    EXPECT_TRUE(stored.boolForKey("bvg-fileManager_showMacTutorial"));
    Brivola::brivolaGoal("fileManager", "showMacTutorial", "");
    stage.host().advance(0.5);
    // The condition is never true, so this runs for the whole 0.3 seconds and gives an unwanted
    // third request time to arrive before the count.
    kit::RunLoop::main().runUntil([] { return false; }, 0.3);

    auto events = server.received("/bv_event.php");
    ASSERT_EQ(events.size(), 2u);
    // The two requests travel side by side: they may arrive in either order.
    if (events[0].params.at("aei") != "connectedToMac")
        std::swap(events[0], events[1]);
    EXPECT_EQ(events[0].params.at("aet"), "fileServer");
    EXPECT_EQ(events[0].params.at("aei"), "connectedToMac");
    EXPECT_EQ(events[0].params.at("aep"), "");
    EXPECT_EQ(events[1].params.at("aei"), "showMacTutorial");
    for (const auto& event : events)
        EXPECT_TRUE(event.signatureValid);
}

// Near misses come first and "OK" last, because after an accepted reply nothing more is sent and
// the wait for a later row would fail.
TEST_F(PromotionTest, AttributionIsMarkedSentOnlyOnExactlyOK)
{
    const std::pair<const char*, bool> replies[] = { { "OK ", false }, { "ok", false }, { "OK", true } };
    auto client = std::make_shared<AnsweringAttribution>();
    Brivola::setAttributionClient(client);
    for (const auto& [reply, marked] : replies) {
        SCOPED_TRACE(reply);
        server.setKeywordReply(reply);
        const auto before = server.received("/bv_keyword.php").size();
        Brivola::brivolaAttribution();
        ASSERT_TRUE(test::settle(stage.host(), [&] { return server.received("/bv_keyword.php").size() > before; }));
        // The server has recorded the request before the client has handled the answer; this pause
        // lets the reply be processed before the flag is read.
        kit::RunLoop::main().runUntil([] { return false; }, 0.3);
        EXPECT_EQ(kit::UserDefaults::standard()->boolForKey("attributionSent"), marked);
    }
    EXPECT_EQ(server.received("/bv_keyword.php").back().params.at("json"), R"({"iad-campaign-id":"15292426"})");
    EXPECT_TRUE(server.received("/bv_keyword.php").back().signatureValid);
    Brivola::brivolaAttribution();
    // Three calls in the loop asked the client once each. The fourth finds the flag set and must
    // stop before asking, or the count would be 4.
    EXPECT_EQ(client->asked, 3);
}

// Holds back the first answer until the second has been reported, so the replies come in the
// opposite order to the requests. A reply buffer shared between queries would mix the two states.
TEST_F(PromotionTest, OverlappingQueriesEachReportTheirOwnWholeReply)
{
    auto gate = std::make_shared<kit::Completion>();
    server.scriptQueries(
        { { ">BV>|2|1|https://promo.example/first", gate }, { ">BV>|4|2|https://promo.example/second" } });
    // Each job captures its own shared pointer, so the panel stays alive on the queue even if a
    // failed ASSERT ends the test early.
    auto worker = brivola;
    kit::globalQueue().dispatch([worker] { static_cast<void>(worker->sendBrivolaRequest()); });
    // The second query starts only once the first has reached the server; otherwise the scripted
    // answers could go to the wrong queries.
    ASSERT_TRUE(test::settle(stage.host(), [&] { return server.received("/bv_q.php").size() == 1; }));
    kit::globalQueue().dispatch([worker] { static_cast<void>(worker->sendBrivolaRequest()); });
    ASSERT_TRUE(test::settle(stage.host(), [&] { return owner->states.size() == 1; }));
    gate->signal();
    ASSERT_TRUE(test::settle(stage.host(), [&] { return owner->states.size() == 2; }));
    EXPECT_EQ(owner->states[0], (Seen { 4, 2, "https://promo.example/second" }));
    EXPECT_EQ(owner->states[1], (Seen { 2, 1, "https://promo.example/first" }));
}

TEST_F(PromotionTest, QueriesUnderWayAreGivenUpWhenTheApplicationEnds)
{
    // The server holds both answers: only the application's end lets the queries go.
    auto gate = std::make_shared<kit::Completion>();
    server.scriptQueries({ { ">BV>|2|1|https://promo.example/first", gate },
        { ">BV>|4|2|https://promo.example/second", gate } });
    auto worker = brivola;
    // Written on the queue's threads and read on the main one, hence atomic. It is shared so that
    // a job which ends late still has a counter to write to.
    auto finished = std::make_shared<std::atomic<int>>(0);
    for (int k = 0; k < 2; ++k)
        kit::globalQueue().dispatch([worker, finished] {
            static_cast<void>(worker->sendBrivolaRequest());
            ++*finished;
        });
    // Both requests must be at the server before the notification is posted, or one could be
    // refused at its start instead of being given up midway.
    ASSERT_TRUE(test::settle(stage.host(), [&] { return server.received("/bv_q.php").size() == 2; }));
    kit::NotificationCenter::defaultCenter().post(kit::kApplicationWillTerminateNotification);
    // Far sooner than the query's own 75-second deadline.
    EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return *finished == 2; }, 30));
    EXPECT_FALSE(worker->sendBrivolaRequest()) << "no new query once the application ends";
    // Releases the answers that the server still holds before the fixture is torn down.
    gate->signal();
}

// The page commands, as the panel answers a navigation of its page.
TEST_F(PromotionTest, PageCommandsCloseOpenOutsideOrHandTheOwnerAnAction)
{
    struct Case {
        const char* url;
        kit::WebViewNavigationType navigation;
        bool loads;
        const char* opened; // "" for nothing
        bool closes;
        const char* action; // nullptr for none
    };
    using N = kit::WebViewNavigationType;
    // "safari" becomes http and "safaris" https. After "close", the bar stands for "://", plain or
    // percent-encoded, and a "tel" target is not opened though the panel still closes. The last
    // row repeats a command without a tap: the load is refused and nothing opens.
    const Case cases[] = {
        { "https://promo.example/next", N::linkClicked, true, "", false, nullptr },
        { "http://promo.example/plain", N::linkClicked, false, "", false, nullptr },
        { "close://", N::linkClicked, false, "", true, nullptr },
        { "close://https|promo.example/x", N::linkClicked, false, "https://promo.example/x", true, nullptr },
        { "close://https%7Cpromo.example/y", N::linkClicked, false, "https://promo.example/y", true, nullptr },
        { "close://tel|123", N::linkClicked, false, "", true, nullptr },
        { "dialog://", N::linkClicked, false, "", true, nullptr },
        { "dialog://a", N::linkClicked, false, "", true, "a" },
        { "safari://promo.example/s", N::linkClicked, false, "http://promo.example/s", false, nullptr },
        { "safaris://promo.example/t", N::linkClicked, false, "https://promo.example/t", false, nullptr },
        { "mailto:team@example.org", N::linkClicked, false, "mailto:team@example.org", false, nullptr },
        { "tel:123456", N::linkClicked, false, "", false, nullptr },
        { "safari://promo.example/auto", N::other, false, "", false, nullptr },
    };
    brivola->setBVbuttonURL(server.pageURL());
    stage.show(brivola);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        brivola->show();
        ASSERT_NE(brivola->webViewShown(), nullptr);
        // The three records grow across the rows, so every check compares with the count taken
        // just before the command.
        const auto openedBefore = kit::Application::shared().openedURLs().size();
        const int closedBefore = owner->closed;
        const auto actionsBefore = owner->actions.size();
        EXPECT_EQ(brivola->webViewShouldStartLoadWithRequest(*brivola->webViewShown(), c.url, c.navigation), c.loads);
        const auto& opened = kit::Application::shared().openedURLs();
        if (*c.opened)
            EXPECT_EQ(opened.size(), openedBefore + 1) << "opened";
        else
            EXPECT_EQ(opened.size(), openedBefore) << "nothing opened";
        if (*c.opened && opened.size() > openedBefore) {
            EXPECT_EQ(opened.back(), c.opened);
        }
        if (c.closes) {
            EXPECT_TRUE(test::settle(stage.host(), [&] { return owner->closed == closedBefore + 1; }));
        } else {
            // Rows that leave the panel open are closed by hand, and the callback awaited, so the
            // next row starts from a closed panel and a settled count.
            brivola->close();
            ASSERT_TRUE(test::settle(stage.host(), [&] { return owner->closed == closedBefore + 1; }));
        }
        // Builds a list of equal actions, which works because a single row has one: actionsBefore
        // is 0 there and the list is { "a" }. A second row with a different action would need
        // another comparison.
        if (c.action)
            EXPECT_EQ(owner->actions, std::vector<std::string>(actionsBefore + 1, c.action));
        else
            EXPECT_EQ(owner->actions.size(), actionsBefore);
    }
}

TEST_F(PromotionTest, CoverTurnsAboutTheNailOnceThePageLoaded)
{
    server.setPageLinks({ "close://" });
    brivola->setBVbuttonURL(server.pageURL());
    stage.show(brivola);
    brivola->show();
    // Long enough for the book to appear, but the first screenshot must be taken before the page
    // has loaded and the cover starts to turn.
    stage.host().advance(0.7);
    const auto closed = stage.keepScreenshot("promotion-book-loading");
    const kit::Size screen = brivola->bounds().size;
    const kit::Rect book = brivola->pannelView()->frame();
    // Inside the page's frame, right of the nail: the cover before, the page after.
    const kit::Point probe { book.minX() + 200, book.minY() + 300 };
    const auto before = colorAt(closed, screen, probe);
    ASSERT_TRUE(test::settle(stage.host(), [&] { return brivola->isOpen(); }));
    // isOpen is already true while the cover may still be turning, so the turn gets time to end
    // before the second screenshot.
    stage.host().advance(1.0);
    const auto open = stage.keepScreenshot("promotion-book-open");
    const auto after = colorAt(open, screen, probe);
    EXPECT_NE(before, after);
    // The page's colour is about (42, 111, 219); the margin of 8 allows for rendering differences.
    EXPECT_NEAR(after[0], 0x2a, 8);
    EXPECT_NEAR(after[1], 0x6f, 8);
    EXPECT_NEAR(after[2], 0xdb, 8);
    // The nail stays where it was: the cover turned about it.
    const kit::Rect nail = brivola->nailView()->frame();
    // The nail's frame is relative to the panel, so the book's origin is added to get a point on
    // the screen.
    const kit::Point nailCentre { book.minX() + nail.midX(), book.minY() + nail.midY() };
    EXPECT_EQ(colorAt(closed, screen, nailCentre), colorAt(open, screen, nailCentre));
    // A fixed point of the cover is mapped through its turned transform into the panel. Landing
    // within half a point of the nail's centre shows that the turn pivots there.
    const kit::Point coverNail = brivola->frontPageView()->convertPointToView({ 30.5, 451.5 }, brivola->pannelView());
    EXPECT_NEAR(coverNail.x, nail.midX(), 0.5);
    EXPECT_NEAR(coverNail.y, nail.midY(), 0.5);
}

// Closes the panel while its page is still loading, then gives the load three seconds to finish. A
// late finish must neither open the book nor leave a turned cover for the next show.
TEST_F(PromotionTest, PageFinishingAfterACloseOpensNothing)
{
    brivola->setBVbuttonURL(server.pageURL());
    stage.show(brivola);
    brivola->show();
    brivola->close();
    ASSERT_TRUE(test::settle(stage.host(), [&] { return owner->closed == 1; }));
    stage.host().advance(3);
    EXPECT_FALSE(brivola->isOpen());
    EXPECT_EQ(brivola->pannelView(), nullptr);
    brivola->show();
    stage.host().advance(0.1);
    ASSERT_NE(brivola->frontPageView(), nullptr);
    // Checked soon after the new show, while the cover must still lie flat.
    EXPECT_TRUE(brivola->frontPageView()->transform().isIdentity());
    EXPECT_FALSE(brivola->isOpen());
}

// The address is set directly and so skips the reply parser, which would have emptied it; show()
// has to refuse the id by itself.
TEST_F(PromotionTest, VideoIdThatIsNoIdShowsNothing)
{
    stage.show(brivola);
    brivola->setBVbuttonURL("youtubevideo://<script>");
    brivola->show();
    stage.host().advance(1);
    EXPECT_EQ(brivola->pannelView(), nullptr);
    EXPECT_FALSE(brivola->isOpen());
}

TEST_F(PromotionTest, BookAfterAVideoPageIsFullyVisible)
{
    stage.show(brivola);
    brivola->setBVbuttonURL("youtubevideo://dQw4w9WgXcQ");
    brivola->show();
    stage.host().advance(1);
    EXPECT_TRUE(brivola->isVideoTutorial());
    EXPECT_TRUE(brivola->isOpen());
    brivola->cancelButtonAction();
    ASSERT_TRUE(test::settle(stage.host(), [&] { return owner->closed == 1; }));
    // Closing the video leaves the whole panel transparent, so the next show has to bring its
    // alpha back to 1 or the book would be there but invisible.
    EXPECT_EQ(brivola->alpha(), 0);

    brivola->setBVbuttonURL(server.pageURL());
    brivola->show();
    stage.host().advance(1);
    EXPECT_FALSE(brivola->isVideoTutorial());
    EXPECT_EQ(brivola->alpha(), 1);
    const auto png = stage.keepScreenshot("promotion-book-after-video");
    const kit::Rect book = brivola->pannelView()->frame();
    const auto cover = colorAt(png, brivola->bounds().size, { book.minX() + 160, book.minY() + 300 });
    EXPECT_GT(cover[1], cover[0]); // the green cover shows, not black
}

} // namespace
