/*
 * Loads pages into a web view and checks delegate calls, state and painted pixels, first from
 * files in a temporary folder and then from an HTTPS server run by the test. Loading is
 * asynchronous: local tests let the host run its posted work before they look at the result, while
 * remote ones turn the main run loop until the delegate has heard enough calls. The delegate log
 * records the requests it is asked about and each start, finish or failure. Colours are sampled
 * from a snapshot at points chosen to lie inside one element.
 */
#include "kit/web/WebView.h"

#include "kit/foundation/RunLoop.h"
#include "kit/graphics/PdfContext.h"
#include "kit/host/TestHost.h"
#include "tests/kit/ui/Pixels.h"
#include "tests/support/Patience.h"
#include "tests/support/TempHome.h"
#include "tests/support/net/HttpTestServer.h"
#include "tests/support/net/TestCa.h"

#include <fstream>
#include <gtest/gtest.h>

using kit::Rect;
using kit::WebView;

namespace {

// Notes the delegate calls; refuses links to "forbidden.html".
class PageLog final : public kit::WebViewDelegate {
public:
    bool webViewShouldStartLoadWithRequest(WebView&, const std::string& url, kit::WebViewNavigationType type) override
    {
        // Noted before the answer is given, so refused requests appear in the list too.
        requests.push_back({ url, type });
        return !refuseAll && url.find("forbidden") == std::string::npos;
    }
    void webViewDidStartLoad(WebView&) override { calls.push_back("start"); }
    void webViewDidFinishLoad(WebView&) override { calls.push_back("finish"); }
    void webViewDidFailLoadWithError(WebView&, const kit::Error& error) override
    {
        calls.push_back("fail " + std::to_string(error.code));
    }

    struct Request {
        std::string url;
        kit::WebViewNavigationType type;
    };
    std::vector<std::string> calls;
    std::vector<Request> requests;
    bool refuseAll = false;
};

void write(const std::filesystem::path& path, const std::string& text)
{
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // page load reads it.
    std::ofstream(path, std::ios::binary) << text;
}

class WebViewTest : public testing::Test {
protected:
    WebViewTest()
    {
        auto root = std::make_shared<kit::View>();
        host.show(root);
        root->addSubview(web);
        web->setDelegate(log);
        // A 20 x 20 point green picture beside the page.
        std::vector<std::uint8_t> green;
        for (int i = 0; i < 20 * 20; ++i)
            green.insert(green.end(), { 0, 200, 0, 255 });
        const auto png = kit::Image::fromPixels(20, 20, green).pngData();
        EXPECT_TRUE(png);
        write(home.path() / "dot.png", std::string(png->begin(), png->end()));
        write(home.path() / "style.css", "#block { background-color: #ff0000; width: 100px; height: 50px; }");
        write(home.path() / "page.html",
            "<html><head><title>Help</title><link rel=\"stylesheet\" href=\"style.css\"></head>"
            "<body style=\"margin:0\"><div id=\"block\"></div><img src=\"dot.png\">"
            "<p><a href=\"second.html\">Next page</a></p><p><a href=\"forbidden.html\">Not this</a></p></body></html>");
        write(home.path() / "second.html",
            "<html><body style=\"margin:0; background-color: #0000ff\"><p>Second</p></body></html>");
    }

    std::string url(const char* name) const { return "file://" + (home.path() / name).string(); }

    test::TempHome home;
    kit::TestHost host { "iphone-8" };
    std::shared_ptr<WebView> web = std::make_shared<WebView>(Rect::make(0, 0, 320, 400));
    std::shared_ptr<PageLog> log = std::make_shared<PageLog>();
};

} // namespace

TEST_F(WebViewTest, ShowsABundledPageWithItsStyleSheetAndPicture)
{
    web->loadRequest(url("page.html"));
    EXPECT_TRUE(web->isLoading());
    host.runPostedWork();
    ASSERT_EQ(log->calls, (std::vector<std::string> { "start", "finish" }));
    EXPECT_EQ(web->title(), "Help");
    EXPECT_EQ(web->currentURL(), url("page.html"));

    const auto picture = test::snapshot(*web);
    // The block covers 100 x 50 from the page's top left, so (50, 25) is its middle. The picture
    // follows below it, from y 50, and (10, 60) falls inside it.
    const auto block = test::pixelAt(picture, 50, 25);
    EXPECT_EQ(block.red, 255);
    EXPECT_EQ(block.green, 0);
    const auto beside = test::pixelAt(picture, 150, 25);
    EXPECT_EQ(beside.red, 255);
    EXPECT_EQ(beside.blue, 255); // white page around the block
    const auto dot = test::pixelAt(picture, 10, 60);
    EXPECT_EQ(dot.green, 200);
    EXPECT_EQ(dot.red, 0);
}

TEST_F(WebViewTest, LinksAskTheDelegateBeforeTheyLoad)
{
    web->loadRequest(url("page.html"));
    host.runPostedWork();
    // Find where the two links are by tapping down the left edge below the picture, refusing all.
    log->refuseAll = true;
    std::vector<std::pair<std::string, double>> links;
    for (double y = 72; y < 240; y += 3) {
        // Taps that hit no link leave the request count unchanged and are passed over;
        // neighbouring taps on one link share its address, so only the first height is kept.
        const std::size_t before = log->requests.size();
        host.tap({ 20, y });
        if (log->requests.size() == before)
            continue;
        EXPECT_EQ(log->requests.back().type, kit::WebViewNavigationType::linkClicked);
        if (links.empty() || links.back().first != log->requests.back().url)
            links.push_back({ log->requests.back().url, y });
    }
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].first, url("second.html"));
    EXPECT_EQ(links[1].first, url("forbidden.html"));
    // Lets any load that a refused tap might have started run, so the unchanged address shows that
    // none did.
    host.runPostedWork();
    EXPECT_EQ(web->currentURL(), url("page.html"));

    log->refuseAll = false;
    // refuseAll is off now, so this refusal comes from the name in the address alone.
    host.tap({ 20, links[1].second });
    host.runPostedWork();
    EXPECT_EQ(web->currentURL(), url("page.html")); // the delegate refused it

    host.tap({ 20, links[0].second });
    host.runPostedWork();
    EXPECT_EQ(web->currentURL(), url("second.html"));
    EXPECT_EQ(test::pixelAt(test::snapshot(*web), 200, 200).blue, 255);
}

TEST_F(WebViewTest, ShowsALocalPdfPage)
{
    const auto path = home.path() / "sheet.pdf";
    auto pdf = kit::PdfContext::createFile(path.string(), Rect::make(0, 0, 200, 100));
    ASSERT_TRUE(pdf);
    (*pdf)->beginPage();
    (*pdf)->context().setFillColor(kit::Color::rgb(1, 0, 0));
    (*pdf)->context().fillRect(Rect::make(0, 0, 100, 100));
    ASSERT_TRUE((*pdf)->close());

    web->loadRequest(url("sheet.pdf"));
    host.runPostedWork();
    ASSERT_EQ(log->calls, (std::vector<std::string> { "start", "finish" }));
    // The 200 x 100 page fills the 320-point width: red on its left half, white on its right.
    EXPECT_EQ(web->pageSize(), (kit::Size { 320, 160 }));
    // The scale is 320 / 200 = 1.6, so the page is 100 * 1.6 = 160 high and the red ends at 160
    // across; both samples sit in the middle of their half.
    const auto picture = test::snapshot(*web);
    const auto left = test::pixelAt(picture, 80, 80);
    const auto right = test::pixelAt(picture, 240, 80);
    EXPECT_EQ(left.red, 255);
    EXPECT_LT(left.green, 10);
    EXPECT_EQ(right.green, 255);
}

TEST_F(WebViewTest, MissingFilesAndOtherAddressesFailThroughTheDelegate)
{
    struct Case {
        const char* name;
        std::string url;
        // The entry expected after start: code 1 for a file that is missing or does not parse,
        // code 2 for a kind of address the view does not load.
        const char* failure;
    };
    const Case cases[] = {
        { "missing file", url("nothing.html"), "fail 1" },
        { "broken pdf", url("page.html.pdf"), "fail 1" },
        { "an address of another kind", "ftp://example.invalid/help", "fail 2" },
    };
    // Begins like a PDF but holds no document, so the failure comes from reading the content and
    // not from finding the file.
    write(home.path() / "page.html.pdf", "%PDF-1.4 not really");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log->calls.clear();
        web->loadRequest(c.url);
        host.runPostedWork();
        EXPECT_EQ(log->calls, (std::vector<std::string> { "start", c.failure }));
        EXPECT_FALSE(web->isLoading());
    }
}

TEST_F(WebViewTest, HtmlStringsLoadWithTheirBaseFolder)
{
    // The base ends in a slash because relative addresses replace whatever follows the last slash;
    // without it dot.png would be sought beside the folder rather than in it.
    web->loadHTMLString(
        "<body style=\"margin:0\"><img src=\"dot.png\"></body>", "file://" + home.path().string() + "/");
    host.runPostedWork();
    EXPECT_EQ(log->calls, (std::vector<std::string> { "start", "finish" }));
    EXPECT_EQ(test::pixelAt(test::snapshot(*web), 5, 5).green, 200);
}

TEST_F(WebViewTest, WidePagesScaleToFitWhenAsked)
{
    write(home.path() / "wide.html",
        "<body style=\"margin:0\"><div style=\"width:640px; height:100px; "
        "background-color:#ff0000\"></div></body>");
    web->loadRequest(url("wide.html"));
    host.runPostedWork();
    EXPECT_EQ(web->pageSize().width, 640);
    EXPECT_EQ(web->scrollView().contentSize(), (kit::Size { 640, 100 }));
    // Takes effect on the page already shown, with no new load: 320 / 640 = 0.5 turns 640 x 100
    // into 320 x 50. At full size the point (300, 60) would still be red.
    web->setScalesPageToFit(true);
    EXPECT_EQ(web->scrollView().contentSize(), (kit::Size { 320, 50 }));
    const auto picture = test::snapshot(*web);
    EXPECT_EQ(test::pixelAt(picture, 300, 40).red, 255);
    EXPECT_EQ(test::pixelAt(picture, 300, 60).green, 255); // white below the shrunken block
}

namespace {

// A web site over HTTPS on loopback: a page with a style sheet and a picture beside it, one that
// answers 404, and one whose body trickles in.
class RemoteWebViewTest : public WebViewTest {
protected:
    RemoteWebViewTest()
    {
        // The server is given the test's own certificate authority, which the view has to be told
        // to trust before the first request.
        web->setTlsTrust(kit::net::TlsTrust { ca.caFile() });
        // A local file that the remote page links to; if the view applied it, the page would turn
        // magenta and its green value drop to 0.
        write(home.path() / "evil.css", "body { background-color: #ff00ff; }");
    }

    test::HttpTestServer::Reply answer(const test::HttpTestServer::Request& request) const
    {
        test::HttpTestServer::Reply reply;
        if (request.target == "/docs/page.html") {
            reply.body = "<html><head><title>Remote</title><link rel=\"stylesheet\" href=\"style.css\">"
                         "<link rel=\"stylesheet\" href=\"file://"
                + (home.path() / "evil.css").string()
                + "\"></head><body style=\"margin:0\"><div id=\"block\"></div><img src=\"/img/dot.png\"></body></html>";
        } else if (request.target == "/docs/style.css") {
            reply.body = "#block { background-color: #ff0000; width: 100px; height: 50px; }";
        } else if (request.target == "/img/dot.png") {
            std::vector<std::uint8_t> green;
            for (int i = 0; i < 20 * 20; ++i)
                green.insert(green.end(), { 0, 200, 0, 255 });
            const auto png = kit::Image::fromPixels(20, 20, green).pngData();
            reply.body.assign(png->begin(), png->end());
        } else if (request.target == "/slow.html") {
            reply.body = std::string(4000, ' ') + "<html><body>late</body></html>";
            // About 4030 bytes in pieces of 100 with 50 ms between them take some 2 seconds, long
            // enough to stop the load halfway.
            reply.pieceBytes = 100;
            reply.piecePause = std::chrono::milliseconds(50);
        } else {
            reply.status = 404;
            reply.body = "<html><body>Not here</body></html>";
        }
        return reply;
    }

    bool waitForCalls(std::size_t count)
    {
        // Remote loads progress through the main run loop, so waiting has to turn it. More calls
        // than asked for also end the wait, and an exact comparison in the test then shows the
        // extra ones.
        return kit::RunLoop::main().runUntil([&] { return log->calls.size() >= count; }, test::kPatience);
    }

    // Declared before the server, which takes its address, so it is built earlier and destroyed
    // later.
    test::TestCa ca;
    test::HttpTestServer server { [this](const test::HttpTestServer::Request& request) { return answer(request); }, &ca };
};

} // namespace

TEST_F(RemoteWebViewTest, ShowsAWebPageWithItsStyleSheetAndPictureButNoLocalFile)
{
    web->loadRequest(server.url("/docs/page.html"));
    ASSERT_TRUE(waitForCalls(2));
    ASSERT_EQ(log->calls, (std::vector<std::string> { "start", "finish" }));
    EXPECT_EQ(web->title(), "Remote");
    const auto picture = test::snapshot(*web);
    const auto block = test::pixelAt(picture, 50, 25);
    EXPECT_EQ(block.red, 255);
    EXPECT_EQ(block.green, 0);
    const auto beside = test::pixelAt(picture, 150, 25);
    EXPECT_EQ(beside.green, 255); // white: the local style sheet did not paint the page
    const auto dot = test::pixelAt(picture, 10, 60);
    EXPECT_EQ(dot.green, 200);
    EXPECT_EQ(dot.red, 0);
}

TEST_F(RemoteWebViewTest, AnErrorStatusOrADownServerFailsThroughTheDelegate)
{
    std::string down;
    {
        // This server lives only for the inner block; its address is kept and nobody answers there
        // afterwards.
        test::HttpTestServer gone { [](const test::HttpTestServer::Request&) { return test::HttpTestServer::Reply {}; }, &ca };
        down = gone.url("/page.html");
    }
    for (const auto& address : { server.url("/missing.html"), down }) {
        SCOPED_TRACE(address);
        log->calls.clear();
        web->loadRequest(address);
        ASSERT_TRUE(waitForCalls(2));
        // The 404 reply has a body, but the error status alone makes the load fail, with the same
        // code as an unreachable server.
        EXPECT_EQ(log->calls, (std::vector<std::string> { "start", "fail 1" }));
        EXPECT_FALSE(web->isLoading());
    }
}

TEST_F(RemoteWebViewTest, StopLoadingCancelsTheExchange)
{
    web->loadRequest(server.url("/slow.html"));
    ASSERT_TRUE(
        kit::RunLoop::main().runUntil([&] { return !server.requests().empty() || web->isLoading(); }, test::kPatience));
    // Stopping must meet a running exchange, so the test first waits until the server has seen the
    // request.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !server.requests().empty(); }, test::kPatience));
    web->stopLoading();
    // This wait is meant to run out: after stopping, the delegate hears neither finish nor
    // failure, and start stays the only call.
    EXPECT_FALSE(kit::RunLoop::main().runUntil([&] { return log->calls.size() > 1; }, 3));
    EXPECT_EQ(log->calls, std::vector<std::string> { "start" });
    EXPECT_FALSE(web->isLoading());
}
