#include "app/cloud/RestManager.h"

#include "kit/foundation/FileContents.h"
#include "kit/foundation/RunLoop.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempHome.h"
#include "tests/support/cloud/StandinProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using Json = nlohmann::json;

// The callbacks keep a pointer to this object, so it must stay in place until the request has
// ended. Either ending sets the same flag, so a second one, of the same or the other kind, is
// reported.
struct Outcome {
    bool ended = false;
    // Can stay empty after a success, so `ended` and `error` tell how a request finished, not the
    // body.
    std::optional<RestManager::Bytes> body;
    std::optional<kit::Error> error;
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;

    RestManager::Success success()
    {
        return [this](const std::optional<RestManager::Bytes>& reply) {
            EXPECT_FALSE(ended);
            ended = true;
            body = reply;
        };
    }
    RestManager::Failure failure()
    {
        return [this](const kit::Error& failed) {
            EXPECT_FALSE(ended);
            ended = true;
            error = failed;
        };
    }
    RestManager::Progress onProgress()
    {
        return [this](std::int64_t done, std::int64_t total) { progress.emplace_back(done, total); };
    }
    bool wait()
    {
        return kit::RunLoop::main().runUntil([this] { return ended; }, 120);
    }
    // Gives an empty string both for a missing body and for an empty one.
    std::string text() const { return body ? std::string(body->begin(), body->end()) : std::string(); }
};

class RestManagerTest : public ::testing::Test {
protected:
    std::string url(const std::string& pathAndQuery) const { return "https://" + standin.host + pathAndQuery; }
    RestManager::Headers bearer() const { return { { "Authorization", "Bearer " + token } }; }
    // The path goes into the query as it is, so callers must percent-encode it, as the upload test
    // does with "K%C3%BCche%20Plan%202.qlf".
    std::string filesUrl(const std::string& operation, const std::string& path) const
    {
        return url("/api/v2/mounts/" + mount + "/files/" + operation + "?path=" + path);
    }
    // Puts the file there through the control interface, so a download test does not depend on
    // uploads working.
    void seed(const std::string& path, const std::string& content) const
    {
        standin.control("files", { { "email", "ann@example.com" }, { "path", path }, { "content", content } });
    }
    Json recorded() const { return standin.call("GET", "/control/requests", "").json(); }

    test::TempHome home;
    // The order of these members matters: the process needs the home directory, the account needs
    // the process, and the HTTP client needs the process's CA file to accept its certificate.
    test::cloud::StandinProcess standin { home.path() / "standin" };
    std::pair<std::string, std::string> account = standin.account("ann@example.com");
    std::string token = account.first;
    std::string mount = account.second;
    kit::net::HttpClient client { kit::net::TlsTrust { standin.caFile } };
};

} // namespace

// An HTTP error status is not a failure for getData: the body goes to the success block and the
// caller has to look at the status.
TEST_F(RestManagerTest, AnErrorStatusWithABodyReachesSuccess)
{
    standin.control("fault",
        { { "match", "/api/v2/mounts" }, { "mode", "status" }, { "status", 404 },
            { "body", { { "error", "gone" } } } });
    Outcome outcome;
    // Kept in a variable because the status is read from the request after it has ended.
    auto request = RestManager::create(client);
    request->getData(bearer(), filesUrl("list", "/"), outcome.success(), outcome.failure());
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(request->statusCode(), 404);
    EXPECT_EQ(outcome.text(), R"({"error":"gone"})");
}

TEST_F(RestManagerTest, DownloadsReplaceTheFileOnlyWhenAllOfAGoodReplyArrived)
{
    const std::string content(5000, 'n');
    seed("/new.bin", content);
    const auto destination = home.path() / "dest.bin";
    // `fault` spoils the reply on the service's side and `diskLimit` makes the local write fail.
    struct Case {
        const char* name;
        Json fault; // null: none
        std::optional<rlim_t> diskLimit;
        bool succeeds;
        std::int64_t total; // announced in every progress call
        int statusInError = 0; // an error reply's status, which the failure carries
    };
    // The expected total is the announced length: -1 when none was sent, and 13 for the error
    // reply, the length of {"error":"x"}. The last two cases set no fault, so they rely on the
    // earlier faults having been used up. The disk limit of 1000 lies below the file's 5000 bytes.
    const Case cases[] = {
        { "a reply without Content-Length", { { "match", "/api" }, { "mode", "noLength" } }, std::nullopt, true, -1 },
        { "a cut body", { { "match", "/api" }, { "mode", "cut" } }, std::nullopt, false, 5000 },
        { "a 500", { { "match", "/api" }, { "mode", "status" }, { "status", 500 }, { "body", { { "error", "x" } } } },
            std::nullopt, false, 13, 500 },
        { "a full disk", nullptr, 1000, false, 5000 },
        { "a whole reply", nullptr, std::nullopt, true, 5000 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, since a successful download before it has replaced the
        // content.
        std::ofstream(destination, std::ios::binary | std::ios::trunc) << "old";
        if (!c.fault.is_null())
            standin.control("fault", c.fault);
        Outcome outcome;
        {
            // Lives just as long as the transfer, so the checks and the next case's preparation
            // run without the limit.
            std::optional<test::FileSizeLimit> limit;
            if (c.diskLimit)
                limit.emplace(*c.diskLimit);
            // The handle from create is dropped when this statement ends, yet the outcome must
            // still arrive, so a running request may not depend on its caller holding it.
            RestManager::create(client)->downloadFile(bearer(), filesUrl("get", "/new.bin"), destination.string(),
                outcome.onProgress(), outcome.success(), outcome.failure());
            ASSERT_TRUE(outcome.wait());
        }
        EXPECT_EQ(!outcome.error, c.succeeds);
        if (c.statusInError != 0) {
            ASSERT_TRUE(outcome.error);
            EXPECT_EQ(outcome.error->domain, RestManager::errorDomain);
            EXPECT_EQ(outcome.error->code, c.statusInError);
        }
        EXPECT_FALSE(outcome.body); // a download hands no body over
        EXPECT_EQ(kit::readFileContents(destination.string()), c.succeeds ? content : "old");
        // Checks the calls that came; a case without progress calls passes as well.
        for (const auto& [done, total] : outcome.progress)
            EXPECT_EQ(total, c.total);
        // The search text ends in a dot, so "dest.bin" itself does not match but a name such as
        // "dest.bin.x" would.
        for (const auto& entry : std::filesystem::directory_iterator(home.path()))
            EXPECT_EQ(entry.path().filename().string().find("dest.bin."), std::string::npos)
                << "no temporary file stays";
    }
}

TEST_F(RestManagerTest, UploadsSendTheWholeMultipartBodyWithOnlyTheirTwoHeaders)
{
    const std::string name = "Küche Plan 2.qlf";
    // The length 13 is given because the literal starts with a zero byte and would otherwise make
    // an empty string. The bytes then look like the start of a multipart delimiter, which has to
    // pass through as content.
    const std::string bytes = std::string("\0\r\n--BOUNDARY", 13) + std::string(70000, 'u');
    const auto file = home.path() / name;
    std::ofstream(file, std::ios::binary) << bytes;
    Outcome outcome;
    // Both extra entries must not reach the service: "X-Extra" is left out and the JSON content
    // type gives way to the multipart one.
    RestManager::Headers headers = bearer();
    headers["X-Extra"] = "dropped";
    headers["Content-Type"] = "application/json";
    RestManager::create(client)->uploadFile(file.string(),
        url("/content/api/v2/mounts/" + mount + "/files/put?path=/&filename=K%C3%BCche%20Plan%202.qlf&info=true"),
        headers, outcome.onProgress(), outcome.success(), outcome.failure());
    ASSERT_TRUE(outcome.wait());
    ASSERT_FALSE(outcome.error);
    const Json stored = Json::parse(outcome.text());
    EXPECT_EQ(stored["name"], name);

    // The service's body size and the progress both cover head, file and tail together, so the
    // total is larger than the file.
    const auto [head, tail] = RestManager::multipartFraming(file.string());
    // The name stands in the part header as raw UTF-8, while the URL carries it percent-encoded.
    EXPECT_EQ(head,
        "--BOUNDARYBOUNDARYBOUNDARYBOUNDARY\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + name
            + "\"\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: binary\r\n\r\n");
    EXPECT_EQ(tail, "\r\n--BOUNDARYBOUNDARYBOUNDARYBOUNDARY--\r\n");
    const auto total = static_cast<std::int64_t>(head.size() + bytes.size() + tail.size());
    ASSERT_FALSE(outcome.progress.empty());
    EXPECT_EQ(outcome.progress.back(), std::make_pair(total, total));

    // Read before the download below, which would become the last recorded request.
    const Json request = recorded().back();
    EXPECT_EQ(request["bodySize"], total);
    std::set<std::string> sent;
    // Host and Content-Length belong to the HTTP message itself, so they are left out of the
    // comparison with the caller's headers.
    for (const auto& [header, value] : request["headers"].items())
        if (header != "Host" && header != "Content-Length")
            sent.insert(header);
    EXPECT_EQ(sent, (std::set<std::string> { "Authorization", "Content-Type" }));
    EXPECT_EQ(request["headers"]["Content-Type"], "multipart/form-data; boundary=BOUNDARYBOUNDARYBOUNDARYBOUNDARY");

    // Reading the file back proves that the stored bytes equal the source, zero byte and delimiter
    // look-alike included. It also shows that a download accepts a null progress block.
    const auto copy = home.path() / "copy";
    Outcome download;
    RestManager::create(client)->downloadFile(bearer(), filesUrl("get", "/K%C3%BCche%20Plan%202.qlf"), copy.string(),
        nullptr, download.success(), download.failure());
    ASSERT_TRUE(download.wait());
    EXPECT_EQ(kit::readFileContents(copy.string()), bytes);
}

TEST_F(RestManagerTest, AnUnreadableUploadFailsBeforeAnythingIsSent)
{
    // The control calls and the account setup may have left records already, so the test compares
    // counts and does not expect zero.
    const std::size_t before = recorded().size();
    Outcome outcome;
    RestManager::create(client)->uploadFile((home.path() / "missing.qlf").string(),
        url("/content/api/v2/mounts/" + mount + "/files/put?path=/&filename=missing.qlf"), bearer(),
        outcome.onProgress(), outcome.success(), outcome.failure());
    ASSERT_TRUE(outcome.wait());
    EXPECT_TRUE(outcome.error);
    EXPECT_EQ(recorded().size(), before);
}
