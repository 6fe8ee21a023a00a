/*
 * Runs an HTTP client against test servers, and checks the URL text and MIME type helpers beside
 * it. A typical HTTP test gives a server a reply function, starts a request whose callbacks write
 * into an Outcome, and turns the main run loop until that Outcome has finished or failed. The
 * callbacks arrive through the main loop, so nothing is recorded while a test blocks the main
 * thread. They also hold the Outcome's address, so it has to stay in place while its exchange
 * runs. What the server recorded is examined after the exchange has ended.
 */
#include "kit/foundation/RunLoop.h"
#include "kit/net/HttpClient.h"
#include "kit/net/MimeTypes.h"
#include "kit/net/UrlText.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Patience.h"
#include "tests/support/TempHome.h"
#include "tests/support/net/HttpTestServer.h"
#include "tests/support/net/TcpRelay.h"
#include "tests/support/net/TestCa.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

using kit::net::HttpClient;
using kit::net::HttpRequest;
using Reply = test::HttpTestServer::Reply;

// Everything one exchange reported, in order.
struct Outcome {
    // Stays empty when the exchange fails before any reply arrives, which tells a refused exchange
    // from a body that broke off.
    std::optional<kit::net::HttpResponse> response;
    std::string data;
    // Each pair is the bytes sent so far and the size of the whole body.
    std::vector<std::pair<std::int64_t, std::int64_t>> uploads;
    // Each pair is the bytes received so far and the expected length, which is -1 when the server
    // announced none.
    std::vector<std::pair<std::int64_t, std::int64_t>> downloads;
    bool finished = false;
    std::optional<kit::Error> failure;
    // Counts data, download progress and either ending, whether or not a response came first. The
    // response itself and upload progress are left out.
    int eventsAfterResponse = 0;

    // Every handler captures this object, so a copy of the Outcome does not receive events meant
    // for the original. Tests that keep several in a vector size the vector before they ask for
    // callbacks.
    kit::net::HttpCallbacks callbacks()
    {
        return {
            .onResponse = [this](const auto& reply) { response = reply; },
            .onData =
                [this](auto bytes) {
                    // The body may come in several pieces; appending them in order of arrival
                    // rebuilds it.
                    data.append(bytes.begin(), bytes.end());
                    ++eventsAfterResponse;
                },
            .onDownloadProgress =
                [this](auto received, auto expected) {
                    downloads.emplace_back(received, expected);
                    ++eventsAfterResponse;
                },
            .onUploadProgress = [this](auto sent, auto total) { uploads.emplace_back(sent, total); },
            .onFinished =
                [this] {
                    finished = true;
                    ++eventsAfterResponse;
                },
            .onFailed =
                [this](const kit::Error& error) {
                    failure = error;
                    ++eventsAfterResponse;
                },
        };
    }
    // Failure counts as an end too, so a wait on a broken exchange stops at once instead of using
    // up the whole patience.
    bool done() const { return finished || failure.has_value(); }
};

// Makes an asynchronous request look synchronous: it turns the main loop until the outcome is
// done. Running out of patience is a non-fatal test failure, so callers still assert on the
// outcome they get back.
Outcome exchange(HttpClient& client, HttpRequest request)
{
    Outcome outcome;
    client.start(std::move(request), outcome.callbacks());
    EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return outcome.done(); }, test::kPatience));
    return outcome;
}

// Other fields keep their defaults; tests add headers, body parts or a sink file afterwards.
HttpRequest get(std::string url)
{
    return HttpRequest { .method = "GET", .url = std::move(url) };
}

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string,
// so a missing download shows up as a failed comparison.
std::string contents(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

// Makes an in-memory body part; a request body is a list that can mix such parts with file paths.
std::vector<std::uint8_t> bytesOf(std::string_view text)
{
    return { text.begin(), text.end() };
}

} // namespace

// An error status is still a completed exchange: the 404 arrives as a response, its body is
// delivered and the ending is onFinished. The failure callback is kept for exchanges that broke.
TEST(HttpClient, ErrorStatusIsAResponseWithItsBody)
{
    test::HttpTestServer server([](const auto&) {
        return Reply {
            .status = 404, .headers = { { "Content-Type", "application/json" } }, .body = R"({"error":"missing"})"
        };
    });
    HttpClient client;
    const auto outcome = exchange(client, get(server.url("/files/a.qlf")));
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->status, 404);
    EXPECT_EQ(outcome.data, R"({"error":"missing"})");
    EXPECT_TRUE(outcome.finished);
    EXPECT_FALSE(outcome.failure);
    // Looks for the one header instead of comparing the list, so other headers in the reply do not
    // matter.
    EXPECT_NE(std::find(outcome.response->headers.begin(), outcome.response->headers.end(),
                  kit::net::HttpHeader { "Content-Type", "application/json" }),
        outcome.response->headers.end());
}

// The same 300,000 bytes are served with and without an announced length. The missing length must
// show as -1 both in the response and in the progress pairs, and must not keep the exchange from
// finishing.
TEST(HttpClient, ExpectedLengthIsAnnouncedOrMinusOne)
{
    struct Case {
        const char* name;
        bool announce;
        std::int64_t expected;
    };
    const Case cases[] = { { "announced", true, 300'000 }, { "not announced", false, -1 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body(300'000, 'x');
        test::HttpTestServer server([&](const auto&) { return Reply { .body = body, .announceLength = c.announce }; });
        HttpClient client;
        const auto outcome = exchange(client, get(server.url("/big")));
        ASSERT_TRUE(outcome.response);
        EXPECT_EQ(outcome.response->expectedLength, c.expected);
        EXPECT_EQ(outcome.data, body);
        ASSERT_FALSE(outcome.downloads.empty());
        // The last progress report has to cover the whole body: (300000, 300000) when announced,
        // (300000, -1) when not.
        EXPECT_EQ(outcome.downloads.back(), std::make_pair(std::int64_t(300'000), c.expected));
        EXPECT_TRUE(outcome.finished);
    }
}

// The server breaks off after 150,000 of 200,000 bytes. The exchange has to end as a failure, yet
// the bytes that did arrive must be kept, whether they went to the data callback or to the sink
// file.
TEST(HttpClient, BodyCutMidwayFailsAfterItsPartialBytes)
{
    test::TempHome home;
    const std::string body(200'000, 'y');
    struct Case {
        const char* name;
        bool toFile;
    };
    for (const auto& c : { Case { "to memory", false }, Case { "to a file", true } }) {
        SCOPED_TRACE(c.name);
        test::HttpTestServer server([&](const auto&) { return Reply { .body = body, .cutAfter = 150'000 }; });
        HttpClient client;
        auto request = get(server.url("/download"));
        const auto sink = home.path() / "download.bin";
        if (c.toFile)
            request.sinkFile = sink;
        const auto outcome = exchange(client, request);
        ASSERT_TRUE(outcome.failure);
        EXPECT_EQ(outcome.failure->domain, "HttpClient");
        EXPECT_FALSE(outcome.finished);
        // Read after the failure was reported, so by then the file must already hold exactly the
        // first 150,000 bytes.
        EXPECT_EQ(c.toFile ? contents(sink) : outcome.data, body.substr(0, 150'000));
    }
}

// The body is given as three parts, bytes then a file then bytes, and has to reach the server as
// one unbroken sequence. The boundary is laid out by the caller, so the Content-Type header must
// arrive unchanged to match it.
TEST(HttpClient, MultipartBodyArrivesAsLaidOutWithUploadProgressOverTheWhole)
{
    test::TempHome home;
    const auto file = home.path() / "plan one.qlf";
    const std::string fileBytes(500'000, 'q');
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the client opens it.
    std::ofstream(file, std::ios::binary) << fileBytes;
    const std::string head
        = "--BOUNDARY\r\nContent-Disposition: form-data; name=\"file\"; filename=\"plan one.qlf\"\r\n\r\n";
    const std::string tail = "\r\n--BOUNDARY--\r\n";
    test::HttpTestServer server([](const auto&) { return Reply { .body = "{}" }; });
    HttpClient client;
    const auto outcome = exchange(client,
        HttpRequest {
            .method = "POST",
            .url = server.url("/content/api/v2/mounts/m1/files/put?path=%2F"),
            .headers
            = { { "Authorization", "Bearer t" }, { "Content-Type", "multipart/form-data; boundary=BOUNDARY" } },
            .body = { bytesOf(head), file, bytesOf(tail) },
        });
    ASSERT_TRUE(outcome.finished);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, head + fileBytes + tail);
    EXPECT_EQ(requests[0].header("Content-Type"), "multipart/form-data; boundary=BOUNDARY");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer t");
    // An Expect header would ask the server for an interim reply before the body is sent.
    EXPECT_FALSE(requests[0].header("Expect"));
    // The head is 84 bytes and the tail 16, so with the 500,000 bytes of the file the total is
    // 500,100. Progress is measured against this sum, not against each part.
    const std::int64_t total = static_cast<std::int64_t>(head.size() + fileBytes.size() + tail.size());
    ASSERT_FALSE(outcome.uploads.empty());
    EXPECT_EQ(outcome.uploads.back(), std::make_pair(total, total));
    // Every report carries the same total, and the sent count must strictly grow, so a repeated
    // report fails as well as one that goes back.
    for (std::size_t i = 0; i < outcome.uploads.size(); ++i) {
        EXPECT_EQ(outcome.uploads[i].second, total);
        if (i > 0) {
            EXPECT_GT(outcome.uploads[i].first, outcome.uploads[i - 1].first);
        }
    }
}

// One client serves all four requests in turn, so a method or body left over from the previous
// request would show up in the next one.
TEST(HttpClient, VerbsAndPlainBodiesReachTheServer)
{
    test::HttpTestServer server([](const auto&) { return Reply { .body = "ok" }; });
    HttpClient client;
    struct Case {
        const char* method;
        std::string body;
    };
    const Case cases[]
        = { { "GET", "" }, { "DELETE", "" }, { "PUT", "{\"name\":\"x\"}" }, { "POST", "grant_type=password" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        HttpRequest request { .method = c.method, .url = server.url("/api") };
        // With no text the part list stays empty, instead of holding one part of zero bytes.
        if (!c.body.empty())
            request.body = { bytesOf(c.body) };
        ASSERT_TRUE(exchange(client, request).finished);
        // The exchange has already ended and none runs beside it, so the last recorded request is
        // the one just made.
        const auto received = server.requests().back();
        EXPECT_EQ(received.method, c.method);
        EXPECT_EQ(received.body, c.body);
        // The request set no content type, so one seen here would have been added on the sending
        // side, also for the POST.
        EXPECT_FALSE(received.header("Content-Type"));
    }
}

// The server's certificate comes from an authority made for this test, which the system does not
// know. Only the case that configures this authority may succeed; configuring a different one must
// not help.
TEST(HttpClient, TrustsOnlyTheSystemAndTheConfiguredAuthorities)
{
    test::TestCa serverCa;
    test::TestCa otherCa;
    test::HttpTestServer server([](const auto&) { return Reply { .body = "secret" }; }, &serverCa);
    struct Case {
        const char* name;
        std::filesystem::path extraCa;
        bool succeeds;
    };
    const Case cases[] = {
        { "the server's authority configured", serverCa.caFile(), true },
        { "system authorities only", {}, false },
        { "another authority configured", otherCa.caFile(), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Trust is given at construction, and a new client for each case also means that no
        // connection accepted under another case's trust can be reused.
        HttpClient client(kit::net::TlsTrust { c.extraCa });
        const auto outcome = exchange(client, get(server.url("/")));
        EXPECT_EQ(outcome.finished, c.succeeds);
        // A rejected certificate ends the exchange in the handshake, so there must be neither a
        // response nor a single byte of the body.
        EXPECT_EQ(outcome.data, c.succeeds ? "secret" : "");
        EXPECT_EQ(outcome.response.has_value(), c.succeeds);
    }
}

// Cancels from inside the response callback, the moment at which more events are most likely to
// follow. The 20,000,000-byte body keeps the exchange busy when that happens.
TEST(HttpClient, CancelledExchangeCallsNothingMore)
{
    test::HttpTestServer server([](const auto& request) {
        return request.target == "/large" ? Reply { .body = std::string(20'000'000, 'z') } : Reply { .body = "small" };
    });
    HttpClient client;
    Outcome cancelled;
    auto callbacks = cancelled.callbacks();
    // Captured by reference below and filled in when start returns. That is early enough, because
    // callbacks wait for the main loop, which first turns in the wait that follows.
    HttpClient::ExchangeId id = 0;
    callbacks.onResponse = [&](const auto& response) {
        cancelled.response = response;
        client.cancel(id);
    };
    id = client.start(get(server.url("/large")), callbacks);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return cancelled.response.has_value(); }, test::kPatience));
    // A second exchange turns the loop for a while, giving a stray event of the cancelled one the
    // chance to arrive and be counted.
    const auto after = exchange(client, get(server.url("/small")));
    EXPECT_TRUE(after.finished);
    EXPECT_EQ(cancelled.eventsAfterResponse, 0);
    EXPECT_EQ(client.activeCount(), 0u);
}

// A limit on file size stands in for a full disk: the 100,000-byte body cannot fit into 10,000
// bytes, and the write error EFBIG must come through as the failure's code.
TEST(HttpClient, FullDiskFailsTheDownload)
{
    test::TempHome home;
    test::HttpTestServer server([](const auto&) { return Reply { .body = std::string(100'000, 'd') }; });
    HttpClient client;
    auto request = get(server.url("/download"));
    request.sinkFile = home.path() / "download.bin";
    Outcome outcome;
    {
        // The limit is confined to this block, so it is gone before the results are checked.
        test::FileSizeLimit limit(10'000);
        outcome = exchange(client, request);
    }
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->code, EFBIG);
    EXPECT_FALSE(outcome.finished);
}

// The first part is in memory and could be sent at once, but the second names a missing file. The
// client has to notice this before it sends anything, and report the system's ENOENT.
TEST(HttpClient, UnreadableBodyFileFailsBeforeSending)
{
    test::TempHome home;
    test::HttpTestServer server([](const auto&) { return Reply {}; });
    HttpClient client;
    const auto outcome = exchange(client,
        HttpRequest {
            .method = "POST", .url = server.url("/upload"), .body = { bytesOf("head"), home.path() / "missing.qlf" } });
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->code, ENOENT);
    EXPECT_FALSE(outcome.response);
    // Shows that the client still works after the failure. The server must then have recorded this
    // request alone, so no beginning of the upload reached it.
    ASSERT_TRUE(exchange(client, get(server.url("/after"))).finished);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/after");
}

// Each sensitive text carries the common prefix SECRET and a digit, so one search over the log
// covers them and the digit in a failing line tells its source. Both exchanges are made to fail:
// the first by a reply cut after 5 of its 12 bytes, the second by a body file that does not exist.
TEST(HttpClient, LogsNoQueryHeaderValueOrBody)
{
    test::LogCapture log;
    test::HttpTestServer server([](const auto&) { return Reply { .body = "body-SECRET3", .cutAfter = 5 }; });
    HttpClient client;
    auto request = get(server.url("/files/list?access_token=SECRET1"));
    request.headers = { { "Authorization", "Bearer SECRET2" } };
    ASSERT_TRUE(exchange(client, request).failure);
    request.body = { std::filesystem::path("/nonexistent/SECRET4") };
    request.method = "POST";
    ASSERT_TRUE(exchange(client, request).failure);
    // Without these two checks an empty log would pass the search below.
    ASSERT_GE(log.lines().size(), 2u);
    EXPECT_TRUE(log.contains("/files/list"));
    for (const auto& line : log.lines())
        EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
}

// The two encodings differ in the slash: a path keeps it as a separator, while a query value turns
// it into %2F. In both, a space becomes %20, not a plus sign, and a real plus becomes %2B.
TEST(UrlText, PercentEncodesPathsAndQueryValues)
{
    struct Case {
        std::string text;
        std::string path;
        std::string queryValue;
    };
    // Encoding works on UTF-8 bytes, so the single letter ü becomes the two escapes %C3%BC, while
    // underscore, dot, tilde and hyphen stay as they are.
    const Case cases[] = {
        { "/Quillon/Plans/a b.qlf", "/Quillon/Plans/a%20b.qlf", "%2FQuillon%2FPlans%2Fa%20b.qlf" },
        { "a&b+c#d?e=f", "a%26b%2Bc%23d%3Fe%3Df", "a%26b%2Bc%23d%3Fe%3Df" },
        { "Küche_1.2~x-y", "K%C3%BCche_1.2~x-y", "K%C3%BCche_1.2~x-y" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kit::net::percentEncodePath(c.text), c.path);
        EXPECT_EQ(kit::net::percentEncodeQueryValue(c.text), c.queryValue);
    }
}

// The port is kept, even where it is the scheme's usual one. An @ counts as the end of credentials
// only before the path starts, so /a@b in the last example survives whole.
TEST(UrlText, UrlForLogKeepsNoCredentialsQueryOrFragment)
{
    EXPECT_EQ(kit::net::urlForLog("https://user:pw@app.example:443/api/v2/files?path=%2F&token=x#top"),
        "https://app.example:443/api/v2/files");
    EXPECT_EQ(kit::net::urlForLog("wss://app.example/events?access_token=x"), "wss://app.example/events");
    EXPECT_EQ(kit::net::urlForLog("http://127.0.0.1:80/a@b"), "http://127.0.0.1:80/a@b");
}

// Upper and lower case give the same result, and an unknown or empty extension falls back to the
// general binary type instead of failing.
TEST(MimeTypes, ExtensionsMapThroughTheSharedDatabase)
{
    struct Case {
        const char* extension;
        const char* type;
    };
    const Case cases[] = {
        { "jpg", "image/jpeg" },
        { "PDF", "application/pdf" },
        { "png", "image/png" },
        { "no-such-extension", "application/octet-stream" },
        { "", "application/octet-stream" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        EXPECT_EQ(kit::net::mimeTypeForExtension(c.extension), c.type);
    }
}

// The server fills each body with the last character of the requested path, so /item/c yields
// 100,000 times the letter c and any mix-up between parallel exchanges is visible in the data.
TEST(HttpClient, ManyExchangesAtOnceEachGetTheirOwnReply)
{
    test::HttpTestServer server(
        [](const auto& request) { return Reply { .body = std::string(100'000, request.target.back()) }; });
    HttpClient client;
    const std::string names = "abcdefgh";
    // Created at full size, since growing the vector later would move the outcomes away from the
    // addresses their callbacks hold.
    std::vector<Outcome> outcomes(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        client.start(get(server.url(std::string("/item/") + names[i])), outcomes[i].callbacks());
    // The loop has not turned since the starts, so none of the eight can have reported its end
    // yet.
    EXPECT_EQ(client.activeCount(), names.size());
    ASSERT_TRUE(kit::RunLoop::main().runUntil(
        [&] { return std::all_of(outcomes.begin(), outcomes.end(), [](const auto& o) { return o.done(); }); },
        test::kPatience));
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_TRUE(outcomes[i].finished);
        EXPECT_EQ(outcomes[i].data, std::string(100'000, names[i]));
    }
    EXPECT_EQ(client.activeCount(), 0u);
}

// Writing to the sink must not depend on the main loop; otherwise a busy main thread would stall
// downloads.
TEST(HttpClient, DownloadReachesItsFileWhileTheMainThreadIsHeld)
{
    test::TempHome home;
    const std::string body(2'000'000, 'h');
    test::HttpTestServer server([&](const auto&) { return Reply { .body = body }; });
    HttpClient client;
    auto request = get(server.url("/held"));
    const auto sink = home.path() / "held.bin";
    request.sinkFile = sink;
    Outcome outcome;
    client.start(std::move(request), outcome.callbacks());
    // The main loop does not turn here: the whole body must reach the disk without it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The file may not exist yet. The error code form avoids an exception, and an error counts as
    // zero bytes written.
    const auto written = [&] {
        std::error_code absent;
        const auto size = std::filesystem::file_size(sink, absent);
        return absent ? 0 : size;
    };
    // Sleeps between checks instead of turning the run loop, which would defeat the purpose of the
    // test.
    while (written() < body.size() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(written(), body.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print two bodies of 2,000,000 bytes.
    EXPECT_TRUE(contents(sink) == body);
    EXPECT_FALSE(outcome.response); // told on the main thread only
    // Now the loop turns, and the waiting events are delivered.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return outcome.done(); }, test::kPatience));
    EXPECT_TRUE(outcome.finished);
}

// Relays stand between the client and two working servers and are switched to silence, one for
// plain HTTP and one for TLS. Whatever stage an exchange has reached, it must fail with the
// time-out, while a request straight to the plain server is answered.
TEST(HttpClient, SilentPeerFailsWithinTheTimeoutWithoutHoldingUpOtherHosts)
{
    test::TempHome home;
    test::TestCa ca;
    test::HttpTestServer plain([](const auto&) { return Reply { .body = "answer" }; });
    test::HttpTestServer secure([](const auto&) { return Reply { .body = "answer" }; }, &ca);
    test::TcpRelay plainRelay(plain.port());
    test::TcpRelay secureRelay(secure.port());
    plainRelay.setSilent(true);
    secureRelay.setSilent(true);
    HttpClient client(kit::net::TlsTrust { ca.caFile() }, std::chrono::seconds(1));
    // Addresses the relay instead of the server behind it, so the silence can be switched on and
    // off by the test.
    const auto relayed = [](const test::TcpRelay& relay, bool tls, const std::string& path) {
        return std::string(tls ? "https://" : "http://") + relay.host() + path;
    };
    struct Case {
        const char* name;
        HttpRequest request;
    };
    // The sink is set first because the table below takes a copy of this request.
    auto download = get(relayed(plainRelay, false, "/download"));
    download.sinkFile = home.path() / "download.bin";
    // More exchanges with the silent host than it may have connections: those waiting for one
    // fail too once the first ones gave up.
    const Case cases[] = {
        { "get", get(relayed(plainRelay, false, "/get")) },
        { "delete", HttpRequest { .method = "DELETE", .url = relayed(plainRelay, false, "/delete") } },
        { "download", download },
        { "put with a body",
            HttpRequest { .method = "PUT",
                .url = relayed(plainRelay, false, "/put"),
                .body = { bytesOf(R"({"name":"Plan.qlf"})") } } },
        { "get waiting for a connection", get(relayed(plainRelay, false, "/waiting")) },
        { "tls handshake", get(relayed(secureRelay, true, "/secure")) },
    };
    // One outcome for each case at the same index, sized up front because the callbacks point into
    // it.
    std::vector<Outcome> outcomes(std::size(cases));
    for (std::size_t index = 0; index < std::size(cases); ++index)
        client.start(cases[index].request, outcomes[index].callbacks());

    // Only the exchanges with the silent host are under test; the others, which must succeed, get
    // the time-out a busy machine needs.
    client.setTimeout(HttpClient::kDefaultTimeout);
    // Another host is served while the silent one holds all its connections.
    const auto other = exchange(client, get(plain.url("/other")));
    EXPECT_TRUE(other.finished);
    EXPECT_EQ(other.data, "answer");

    ASSERT_TRUE(kit::RunLoop::main().runUntil(
        [&] { return std::all_of(outcomes.begin(), outcomes.end(), [](const auto& o) { return o.done(); }); },
        test::kPatience));
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        SCOPED_TRACE(cases[index].name);
        ASSERT_TRUE(outcomes[index].failure);
        EXPECT_EQ(outcomes[index].failure->domain, "HttpClient");
        EXPECT_EQ(outcomes[index].failure->code, 28); // the transport's time-out
        EXPECT_FALSE(outcomes[index].finished);
    }
    // Exchanges that timed out while still waiting for a connection must be dropped from the count
    // as well.
    EXPECT_EQ(client.activeCount(), 0u);

    // Once the host answers again, so do its requests.
    plainRelay.setSilent(false);
    secureRelay.setSilent(false);
    // The same client is used again, so connections that went silent must not be what serves these
    // requests.
    EXPECT_EQ(exchange(client, get(relayed(plainRelay, false, "/after"))).data, "answer");
    EXPECT_EQ(exchange(client, get(relayed(secureRelay, true, "/after"))).data, "answer");
}

// Time spent queued behind other exchanges must not count as silence of the host. The queued
// request hears nothing for longer than the time-out and still has to succeed.
TEST(HttpClient, WaitingForOneOfTheHostsConnectionsIsNoSilence)
{
    // Replies that trickle for longer than the time-out hold every connection to the host.
    test::HttpTestServer server([](const auto& request) {
        // Twelve single bytes, 200 ms apart, take more than two seconds in all, over twice the 1 s
        // time-out. Each gap is far below it, so the trickling replies themselves must not time
        // out.
        if (request.target == "/trickle")
            return Reply {
                .body = std::string(12, 't'), .pieceBytes = 1, .piecePause = std::chrono::milliseconds(200)
            };
        return Reply { .body = "answer" };
    });
    HttpClient client({}, std::chrono::seconds(1));
    // Exactly as many as the client may have connections to one host, so the next request has to
    // queue.
    std::vector<Outcome> trickles(HttpClient::kConnectionsPerHost);
    for (auto& trickle : trickles)
        client.start(get(server.url("/trickle")), trickle.callbacks());
    const auto waiting = exchange(client, get(server.url("/waiting")));
    EXPECT_TRUE(waiting.finished);
    EXPECT_EQ(waiting.data, "answer");
    ASSERT_TRUE(kit::RunLoop::main().runUntil(
        [&] { return std::all_of(trickles.begin(), trickles.end(), [](const auto& o) { return o.done(); }); },
        test::kPatience));
    for (const auto& trickle : trickles) {
        EXPECT_TRUE(trickle.finished);
        EXPECT_EQ(trickle.data, std::string(12, 't'));
    }
}
