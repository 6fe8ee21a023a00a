/*
 * Checks the settings screen's legal pages, help document, support mail and app rating against
 * local counterparts: an HTTPS server on loopback, the help file in the bundle and an outbox
 * folder for sent mail. Each test opens the settings through a stage, presses a button or row, and
 * compares the screen with what was recorded, such as requests, opened URLs, mails and usage
 * events. Pages load in their own time, so tests wait for a condition before they look.
 * setMakerSite() has to be called before a legal page is opened, because opening starts the load.
 */
#include "app/filemanager/settings/FMSettings.h"
#include "app/foundation/FMSDCont.h"
#include "app/foundation/PopupResources.h"
#include "kit/devices/Analytics.h"
#include "kit/devices/ReviewPrompt.h"
#include "kit/devices/SharingFolders.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Url.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Application.h"
#include "kit/ui/Device.h"
#include "tests/app/filemanager/settings/SettingsStage.h"
#include "tests/kit/ui/Pixels.h"
#include "tests/support/Artefacts.h"
#include "tests/support/Commands.h"
#include "tests/support/Stage.h"
#include "tests/support/net/HttpTestServer.h"
#include "tests/support/net/TestCa.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using test::SettingsStage;

namespace {

// Used as a printf format with the title filled in twice, so any other percent sign added here
// would have to be doubled.
constexpr const char* kLegalPage = "<html><head><title>%s</title></head><body><h1>%s</h1><p>The maker's words.</p>"
                                   "<a href=\"/privacy/other.php\">more</a></body></html>";

// The maker's web site on loopback over HTTPS; counts what it was asked for.
struct MakerServer {
    // Declared before the server, which is given its address. Members are built in this order and
    // destroyed in reverse, so the authority exists for as long as the server does.
    test::TestCa ca;
    test::HttpTestServer server { [](const test::HttpTestServer::Request& request) {
                                     test::HttpTestServer::Reply reply;
                                     // One path is the terms page; any other path gets the privacy
                                     // page, so an unexpected request shows in the counts and not
                                     // as an error reply.
                                     const bool terms = request.target == "/privacy/tos.php";
                                     const std::string title = terms ? "Terms" : "Privacy";
                                     // snprintf cuts the text at the buffer's end instead of
                                     // running past it; the template with either title stays well
                                     // below 512 characters.
                                     char page[512];
                                     std::snprintf(page, sizeof page, kLegalPage, title.c_str(), title.c_str());
                                     reply.body = page;
                                     reply.headers = { { "Content-Type", "text/html" } };
                                     return reply;
                                 },
        &ca };

    MakerSite site() const
    {
        std::string host = server.url("");
        host.erase(0, host.find("://") + 3);
        // The trust names the test authority's file, without which the server's certificate would
        // not be accepted.
        return { host, kit::net::TlsTrust { ca.caFile() } };
    }
    int requestsFor(const std::string& target) const
    {
        int count = 0;
        for (const auto& request : server.requests())
            count += request.target == target;
        return count;
    }
};

std::vector<std::filesystem::path> outbox()
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // With an error code the iterator does not throw. A folder that does not exist gives an empty
    // list, which reads the same as no mail sent.
    for (const auto& entry : std::filesystem::directory_iterator(kit::outboxFolder(), error))
        files.push_back(entry.path());
    return files;
}

nlohmann::json readMessage(const std::filesystem::path& path)
{
    // QUILLON_SOURCE_DIR must be set in the environment, as the script that turns a mail into JSON
    // is found through it.
    const std::string script = std::string(std::getenv("QUILLON_SOURCE_DIR")) + "/tests/kit/devices/read_message.py";
    const auto output = test::commandOutput("python3 '" + script + "' '" + path.string() + "'");
    EXPECT_TRUE(output) << path;
    return output ? nlohmann::json::parse(*output) : nlohmann::json::object();
}

// The settings open on their help and support page, with the bundle's help document as the help.
FMSettings& openOnHelpAndSupport(SettingsStage& stage)
{
    const auto path = kit::Bundle::main().pathForResource("QL_Help", "html");
    EXPECT_TRUE(path) << "the help document is in the bundle";
    // Set before the stage opens the settings. An absent document is reported by the check above
    // and continues with an empty path, because a function that returns a reference cannot use
    // ASSERT.
    stage.owner->helpURL = kit::fileUrlWithPath(path.value_or(""));
    auto& screen = stage.open();
    screen.helpSupportButtonAction();
    stage.settle();
    return screen;
}

} // namespace

TEST(FMSettingsLegalPages, TheTwoPagesShareTheirPlaceAndLoadOnce)
{
    // Declared before the stage and so destroyed after it: the server is still there while the
    // screen and its pages go away.
    MakerServer maker;
    SettingsStage stage("iphone-8");
    auto& screen = stage.open();
    screen.setMakerSite(maker.site());
    screen.aboutButtonAction();
    screen.termsOfServiceButtonAction();
    // Read straight after the press, before anything can have arrived; once the page is there the
    // spinner has stopped.
    ASSERT_TRUE(screen.termsOfServiceSpinner()->isAnimating());
    ASSERT_TRUE(test::waitFor([&] { return !screen.termsOfServicePage()->hidden(); }));
    EXPECT_FALSE(screen.termsOfServiceSpinner()->isAnimating());
    EXPECT_EQ(screen.termsOfServicePage()->title(), "Terms");

    screen.privacyPolicyButtonAction();
    // The first page makes way at once, not only when the second one has loaded.
    EXPECT_TRUE(screen.termsOfServicePage()->hidden());
    ASSERT_TRUE(test::waitFor([&] { return !screen.privacyPolicyPage()->hidden(); }));
    stage.settle();
    stage.keepScreenshot("settings-privacy-policy.png");

    screen.termsOfServiceButtonAction();
    // No wait this time: the page was kept, so it shows as soon as the button is pressed.
    EXPECT_FALSE(screen.termsOfServicePage()->hidden());
    EXPECT_TRUE(screen.privacyPolicyPage()->hidden());
    stage.settle();
    // The terms were opened twice but fetched once. The usage events below go by presses, so there
    // are three of them.
    EXPECT_EQ(maker.requestsFor("/privacy/tos.php"), 1);
    EXPECT_EQ(maker.requestsFor("/privacy/privacy.php"), 1);
    EXPECT_EQ(SettingsStage::events(),
        (std::vector<std::string> {
            "settings/termsOfService/", "settings/privacyPolicy/", "settings/termsOfService/" }));
}

TEST(FMSettingsLegalPages, AServerThatIsDownLeavesThePageEmpty)
{
    std::string host;
    {
        // This server lives only inside the block. What remains is an address that was valid a
        // moment ago and where nothing listens any more.
        MakerServer gone;
        host = gone.site().host;
    }
    SettingsStage stage("iphone-8");
    auto& screen = stage.open();
    screen.setMakerSite({ host, {} });
    screen.aboutButtonAction();
    screen.termsOfServiceButtonAction();
    // The end of the spinner marks the failed load. The page then stays hidden, and the user gets
    // no alert.
    ASSERT_TRUE(test::waitFor([&] { return !screen.termsOfServiceSpinner()->isAnimating(); }));
    EXPECT_TRUE(screen.termsOfServicePage()->hidden());
    EXPECT_EQ(test::shownAlert(), nullptr);
}

TEST(FMSettingsLegalPages, NavigationStaysOnTheMakersSecureSite)
{
    MakerServer maker;
    SettingsStage stage("iphone-8");
    auto& screen = stage.open();
    const auto site = maker.site();
    screen.setMakerSite(site);
    screen.aboutButtonAction();
    screen.termsOfServiceButtonAction();
    ASSERT_TRUE(test::waitFor([&] { return !screen.termsOfServicePage()->hidden(); }));
    struct Case {
        std::string url;
        kit::WebViewNavigationType type;
        bool loads;
        std::string openedOutside; // empty: nothing opened
    };
    using Type = kit::WebViewNavigationType;
    // Three outcomes are covered. An https address on the maker's host loads in the page. Clicked
    // outside links go to the application, with safari turned into http and safaris into https.
    // The rest does nothing: file, tel, the app's own scheme, plain http even on the maker's host,
    // and an address with a user name before the host.
    const Case cases[] = {
        { "https://" + site.host + "/privacy/other.php", Type::linkClicked, true, "" },
        { "safaris://example.org/page", Type::linkClicked, false, "https://example.org/page" },
        { "safari://example.org/page", Type::linkClicked, false, "http://example.org/page" },
        { "https://example.org/elsewhere", Type::linkClicked, false, "https://example.org/elsewhere" },
        { "mailto:support@quillon.org", Type::linkClicked, false, "mailto:support@quillon.org" },
        { "file:///etc/passwd", Type::linkClicked, false, "" },
        { "tel:123", Type::linkClicked, false, "" },
        { "quillon://rebuildlocalstructure", Type::linkClicked, false, "" },
        { "http://" + site.host + "/privacy/tos.php", Type::linkClicked, false, "" },
        { "https://example.org/elsewhere", Type::other, false, "" },
        { "https://someone@" + site.host + "/privacy/tos.php", Type::other, false, "" },
        { "https://" + site.host + "/privacy/tos.php", Type::other, true, "" },
    };
    auto& page = *screen.termsOfServicePage();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // The list of opened URLs keeps growing from case to case, so each case compares with its
        // own starting size.
        const auto openedBefore = kit::Application::shared().openedURLs().size();
        // The question is put to the screen directly, as a web view would put it, so the answer is
        // tested without loading anything.
        EXPECT_EQ(screen.webViewShouldStartLoadWithRequest(page, c.url, c.type), c.loads);
        const auto& opened = kit::Application::shared().openedURLs();
        if (c.openedOutside.empty()) {
            EXPECT_EQ(opened.size(), openedBefore);
        } else {
            ASSERT_EQ(opened.size(), openedBefore + 1);
            EXPECT_EQ(opened.back(), c.openedOutside);
        }
    }
    EXPECT_FALSE(page.hidden());
}

TEST(FMSettingsHelp, TheHelpDocumentShowsOnTheSecondPageAndLoadsOnce)
{
    SettingsStage stage("iphone-8");
    auto& screen = openOnHelpAndSupport(stage);
    screen.helpButtonAction();
    ASSERT_TRUE(screen.helpSpinner()->isAnimating());
    ASSERT_TRUE(test::waitFor([&] { return !screen.helpPage()->hidden(); }));
    EXPECT_FALSE(screen.helpSpinner()->isAnimating());
    stage.settle();
    auto png = stage.host->screenshot();
    ASSERT_TRUE(png);
    test::keepArtefact(*png, "settings-help-document.png");
    auto image = kit::Image::decode(*png);
    ASSERT_TRUE(image);
    // The document's white paper fills the page below the tool bar.
    const double scale = kit::Device::scale();
    // A point is turned into pixels by the device's scale; at a scale of 2 the point (20, 300) is
    // the pixel (40, 600).
    const auto paper = test::pixelAt(*image, static_cast<int>(20 * scale), static_cast<int>(300 * scale));
    // The three channels together must exceed 690, an average of more than 230 out of 255, which
    // leaves room for paper that is not pure white.
    EXPECT_GT(paper.red + paper.green + paper.blue, 3 * 230);

    // The address is kept to show that the second visit uses the same page object instead of
    // building a new one.
    const auto* before = screen.helpPage().get();
    screen.scrollToMainSettings();
    stage.settle();
    screen.helpButtonAction();
    EXPECT_EQ(screen.helpPage().get(), before);
    // Checked without waiting, since a second load would show right after the press as a turning
    // spinner or a loading page.
    EXPECT_FALSE(screen.helpSpinner()->isAnimating());
    EXPECT_FALSE(screen.helpPage()->isLoading());
    EXPECT_EQ(SettingsStage::events(), (std::vector<std::string> { "settings/openHelp/", "settings/openHelp/" }));
}

// The help is set for the screen it is read on: body lines as far apart as a phone's reading text,
// and the topics one after another, with no stretch of blank paper between them.
TEST(FMSettingsHelp, TheHelpIsLaidOutForTheScreenItIsReadOn)
{
    for (const char* device : { "iphone-8", "ipad" }) {
        SCOPED_TRACE(device);
        SettingsStage stage(device);
        auto& screen = openOnHelpAndSupport(stage);
        screen.helpButtonAction();
        ASSERT_TRUE(test::waitFor([&] { return !screen.helpPage()->hidden(); }));
        stage.settle();
        auto png = stage.host->screenshot();
        ASSERT_TRUE(png);
        test::keepArtefact(*png, (std::string("settings-help-page-") + device + ".png").c_str());
        const auto image = kit::Image::decode(*png);
        ASSERT_TRUE(image);
        const double scale = kit::Device::scale();
        const auto& page = *screen.helpPage();
        // Inside the page's edges, clear of the column's border beside it.
        const kit::Point top = page.convertPointToView({ 4, 0 }, nullptr);
        const kit::Point bottom
            = page.convertPointToView({ page.bounds().width() - 4, page.bounds().height() }, nullptr);
        // The rows of the page with any printed pixel, gathered in runs: a run is a line of text.
        std::vector<std::pair<int, int>> lines;
        const int first = static_cast<int>(top.y * scale);
        // The page may reach below the picture, so the last row is limited to the picture's
        // height.
        const int last = std::min(static_cast<int>(bottom.y * scale), image->pixelHeight());
        for (int y = first; y < last; ++y) {
            bool printed = false;
            for (int x = static_cast<int>(top.x * scale); !printed && x < static_cast<int>(bottom.x * scale); ++x) {
                const auto pixel = test::pixelAt(*image, x, y);
                // White adds up to 765; below 600, an average under 200, the pixel counts as
                // print. The faintest edges of letters are thus ignored, and one such pixel is
                // enough for the row.
                printed = pixel.red + pixel.green + pixel.blue < 600;
            }
            // A row directly below the last run extends it; any other printed row starts a new
            // one. Printed rows 10, 11, 12 and 30 give the runs 10 to 12 and 30 to 30.
            if (printed && (lines.empty() || lines.back().second != y - 1))
                lines.emplace_back(y, y);
            else if (printed)
                lines.back().second = y;
        }
        // At least three lines give two distances, so the median below has something to pick from.
        ASSERT_GE(lines.size(), 3u);
        std::vector<double> pitches;
        double widestGap = 0;
        for (std::size_t k = 1; k < lines.size(); ++k) {
            // The pitch is measured from top to top, the gap from the end of one line to the top
            // of the next. For the runs above at a scale of 2 that is (30 - 10) / 2 = 10 and (30 -
            // 12) / 2 = 9 points.
            pitches.push_back((lines[k].first - lines[k - 1].first) / scale);
            widestGap = std::max(widestGap, (lines[k].first - lines[k - 1].second) / scale);
        }
        std::ranges::sort(pitches);
        // The median, so that a few headings or paragraph breaks with other distances do not
        // decide about the body text.
        EXPECT_GE(pitches[pitches.size() / 2], 20) << "the body text is set at reading size";
        EXPECT_LE(widestGap, 60) << "no blank paper between topics";
    }
}

TEST(FMSettingsHelp, FeedbackWritesOneSupportMail)
{
    struct Case {
        const char* name;
        bool account;
        bool send;
        // The number of mails expected in the outbox. The cancelled case expects 0 after a case
        // that sent one, so each stage has to start with an empty outbox.
        std::size_t messages;
    };
    const Case cases[]
        = { { "no account", false, false, 0 }, { "sent", true, true, 1 }, { "cancelled", true, false, 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsStage stage("iphone-8");
        kit::MailComposer::setCanSendMail(c.account);
        auto& screen = stage.open();
        screen.helpSupportButtonAction();
        stage.settle();
        stage.host->tap(screen.sendFeedbackRow());
        stage.host->advance(0.6);
        // The setting is static and would reach later tests. It is put back before the first
        // ASSERT below, which could leave the test early.
        kit::MailComposer::setCanSendMail(true);
        if (!c.account) {
            const auto alert = test::shownAlert();
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->title(), "Info");
            EXPECT_EQ(alert->message(), popup_resources::text("_DLG_NO_MAIL_"));
            // Without an account the press counts neither as feedback nor as a usage event; the
            // user is only told.
            EXPECT_TRUE(SettingsStage::events().empty());
            EXPECT_FALSE(screen.mailComposer());
            continue;
        }
        auto mail = screen.mailComposer();
        ASSERT_TRUE(mail);
        EXPECT_EQ(stage.owner->root->presentedViewController(), mail);
        // Sending and deleting must both close the composer and lead back to the help page, so the
        // checks below are shared.
        if (c.send)
            mail->send();
        else
            mail->deleteDraft();
        stage.host->advance(1);
        EXPECT_FALSE(screen.mailComposer());
        EXPECT_EQ(screen.shownPage(), FMSettings::kHelp);
        EXPECT_EQ(test::shownAlert(), nullptr);
        // The event belongs to opening the composer, not to sending: the cancelled case has it as
        // well.
        EXPECT_EQ(SettingsStage::events(), std::vector<std::string> { "settings/sendFeedback/" });
        const auto files = outbox();
        ASSERT_EQ(files.size(), c.messages);
        if (!c.send)
            continue;
        const auto message = readMessage(files[0]);
        EXPECT_EQ(message["to"], kit::Bundle::main().infoString("QuillonSupportAddress"));
        // Put together from the version shown on screen and the device's own values, so the check
        // holds for any version or device.
        EXPECT_EQ(message["subject"],
            screen.version()->text() + " support message (" + FMSDCont::shared().machine() + " - IOS "
                + kit::Device::systemVersion() + ")");
        EXPECT_TRUE(message["attachments"].empty());
    }
}

TEST(FMSettingsHelp, RateUsesTheSystemPromptElseTheStorePage)
{
    struct Case {
        bool systemPrompt;
        std::vector<std::string> requests;
        std::size_t opened;
        std::vector<std::string> events;
        // No value means that the key must not be stored at all, which is different from a stored
        // 0.
        std::optional<std::int64_t> stopAsking;
    };
    const Case cases[] = {
        { true, { "requestReview" }, 0, {}, std::nullopt },
        { false, {}, 1, { "settings/rateApp/" }, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.systemPrompt);
        SettingsStage stage("iphone-8");
        // The prompt is shared by the whole process, so calls recorded by the previous case have
        // to go before this one counts its own.
        kit::reviewPrompt().reset();
        kit::reviewPrompt().setAvailable(c.systemPrompt);
        auto& screen = stage.open();
        const auto openedBefore = kit::Application::shared().openedURLs().size();
        screen.helpSupportButtonAction();
        stage.settle();
        stage.host->tap(screen.rateAppRow());
        // With the system prompt there is one request and nothing else: no store page, no event
        // and no stored flag. Without it the store page opens, the event goes out and the flag is
        // set to 1.
        EXPECT_EQ(kit::reviewPrompt().recordedCalls(), c.requests);
        const auto& opened = kit::Application::shared().openedURLs();
        ASSERT_EQ(opened.size(), openedBefore + c.opened);
        if (c.opened) {
            // Only this part of the address is checked: it is what makes the store open its review
            // form.
            EXPECT_NE(opened.back().find("action=write-review"), std::string::npos);
        }
        EXPECT_EQ(SettingsStage::events(), c.events);
        const auto stored = kit::UserDefaults::standard()->objectForKey("stopAskingForReview");
        EXPECT_EQ(stored ? std::optional(*stored->integer()) : std::nullopt, c.stopAsking);
        // Leaves no recorded calls or availability setting behind for the next case or test.
        kit::reviewPrompt().reset();
    }
}
