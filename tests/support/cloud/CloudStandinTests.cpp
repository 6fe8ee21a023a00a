// The cloud stand-in as outside peers see it: curl and jq over HTTPS, kit's WebSocket on the
// events socket, and a crash in the middle.

#include "kit/foundation/Md5.h"
#include "kit/foundation/RunLoop.h"
#include "kit/net/WebSocket.h"
#include "tests/support/TempHome.h"
#include "tests/support/cloud/StandinProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

using Json = nlohmann::json;

using Standin = test::cloud::StandinProcess;
using Answer = test::cloud::CurlAnswer;

// Paths, headers and jq filters hold spaces, quotes and parentheses; text passed through here
// stays one word of the shell command it is pasted into.
std::string quoted(const std::string& text)
{
    return test::cloud::shellQuoted(text);
}

// The JSON goes to jq as an argument of `printf %s`, so percent signs and backslashes in it are
// printed as they are; being part of the command line, it suits short replies, not large files.
// `-c` puts each result on one line, ready to compare with a literal. Without `-r`, strings keep
// their JSON quotes, which is why callers expect "\"Plan a+b.qlf\"" and not the bare name.
std::string jq(const std::string& filter, const std::string& json)
{
    test::ChildProcess child("printf %s " + quoted(json) + " | timeout 10 jq -c " + quoted(filter));
    std::string out = child.readAll();
    // The output is read to its end before the wait: a child that fills its pipe would otherwise
    // block and not exit.
    child.wait();
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

std::string fileWith(const std::filesystem::path& folder, const std::string& name, const std::string& bytes)
{
    const auto path = folder / name;
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before a caller hands the path to curl. The string is written by its length, so zero bytes
    // in it are kept.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

// Unlike `jq`, this keeps the trailing newline: callers compare with "same\n" or cut the text to
// the length they need.
std::string shellOutput(const std::string& command)
{
    test::ChildProcess child(command);
    std::string out = child.readAll();
    child.wait();
    return out;
}

} // namespace

TEST(CloudStandin, GrantsRotateRefreshTokensAndRefuseWrongCredentials)
{
    test::TempHome home;
    Standin standin(home.path() / "standin");
    // The quote and the backslash make the password a test of the escaping on both ways in, the
    // account's creation and the grant.
    standin.control("accounts", { { "email", "ann@example.com" }, { "password", "s\"e\\cret" } });
    const Json first = standin.grant(
        { { "grant_type", "password" }, { "username", "ann@example.com" }, { "password", "s\"e\\cret" } });
    ASSERT_TRUE(first.contains("access_token"));
    const Json renewed
        = standin.grant({ { "grant_type", "refresh_token" }, { "refresh_token", first["refresh_token"] } });
    ASSERT_TRUE(renewed.contains("access_token"));
    EXPECT_NE(renewed["refresh_token"], first["refresh_token"]);

    struct Case {
        const char* name;
        Json fields;
        bool badClient;
    };
    // Each row is wrong in one respect. The third offers the refresh token that is still current,
    // so its refusal can come only from the client secret, and the retired token is offered with
    // the right secret.
    const Case refused[] = {
        { "the retired refresh token",
            { { "grant_type", "refresh_token" }, { "refresh_token", first["refresh_token"] } }, false },
        { "a wrong password", { { "grant_type", "password" }, { "username", "ann@example.com" }, { "password", "x" } },
            false },
        { "a wrong client secret", { { "grant_type", "refresh_token" }, { "refresh_token", renewed["refresh_token"] } },
            true },
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        Json body
            = { { "client_id", standin.clientId }, { "client_secret", c.badClient ? "WRONG" : standin.clientSecret } };
        body.update(c.fields);
        const Answer answer = standin.call("POST", "/oauth2/token", "", body);
        EXPECT_EQ(answer.status, 401);
        // `has` needs a JSON object: for an empty or non-JSON body jq prints no "false", so this
        // also checks that the refusal has a JSON body.
        EXPECT_EQ(jq("has(\"access_token\")", answer.body), "false");
    }
    // The refresh token the wrong client offered is still good.
    EXPECT_TRUE(standin.grant({ { "grant_type", "refresh_token" }, { "refresh_token", renewed["refresh_token"] } })
                    .contains("access_token"));
}

TEST(CloudStandin, FilesFeedAndHashesAsCurlSeesThem)
{
    test::TempHome home;
    Standin standin(home.path() / "standin");
    const auto [token, mount] = standin.account("ann@example.com");
    const Answer mounts = standin.call("GET", "/api/v2/mounts", token);
    EXPECT_EQ(jq("[.mounts[] | {id, type}]", mounts.body), "[{\"id\":\"" + mount + "\",\"type\":\"device\"}]");

    const std::string files = "/api/v2/mounts/" + mount + "/files/";
    EXPECT_EQ(standin.call("POST", files + "folder?path=/", token, { { "name", "Quillon" } }).status, 200);
    // The explicit length 13 is needed, as the literal starts with a zero byte and would otherwise
    // give an empty string. The line break followed by "--" looks like the start of a multipart
    // boundary, so an upload parser that cuts there would lose the end.
    const std::string upload = fileWith(home.path(), "Plan a+b.qlf", std::string("\0\1binary\r\n--x", 13));
    // In the query the plus is written %2B, since a bare "+" may be read as a space there; the
    // name comes back decoded as "Plan a+b.qlf".
    const std::string put
        = "/content/api/v2/mounts/" + mount + "/files/put?path=/Quillon&filename=Plan%20a%2Bb.qlf&info=true";
    const Answer first = standin.curl(
        "POST", put, "-H " + quoted("Authorization: Bearer " + token) + " -F " + quoted("file=@" + upload));
    // The same upload again: a taken name does not replace the file, the second copy gets " (1)"
    // before the extension.
    const Answer second = standin.curl(
        "POST", put, "-H " + quoted("Authorization: Bearer " + token) + " -F " + quoted("file=@" + upload));
    EXPECT_EQ(jq(".name", first.body), "\"Plan a+b.qlf\"");
    EXPECT_EQ(jq(".name", second.body), "\"Plan a+b (1).qlf\"");
    const std::string md5sum = shellOutput("md5sum " + quoted(upload) + " | cut -c1-32");
    // Both files in the folder have the same bytes, so the order of the listing does not matter to
    // `.files[0]`. `substr` drops the newline that follows the 32 digits.
    EXPECT_EQ(jq(".files[0].hash", standin.call("GET", files + "list?path=/Quillon", token).body),
        "\"" + md5sum.substr(0, 32) + "\"");
    const std::string copy = (home.path() / "copy").string();
    EXPECT_EQ(standin
                  .curl("GET", files + "get?path=/Quillon/Plan%20a%2Bb.qlf",
                      "-H " + quoted("Authorization: Bearer " + token) + " -o " + quoted(copy))
                  .status,
        200);
    // `cmp` prints nothing for equal files, so "same" appears only when it succeeds.
    EXPECT_EQ(shellOutput("cmp " + quoted(copy) + " " + quoted(upload) + " && echo same"), "same\n");

    // The delete is conditional: a hash that does not match gives 409 and leaves the file, so the
    // matching hash can still remove it on the second call.
    const std::string remove = files + "remove?path=/Quillon/Plan%20a%2Bb%20(1).qlf&removeIfHash=";
    EXPECT_EQ(standin.call("DELETE", remove + "0123", token).status, 409);
    EXPECT_EQ(standin.call("DELETE", remove + md5sum.substr(0, 32), token).status, 200);

    const std::string feed = standin.call("GET", "/api/v2/user/activity", token).body;
    // Newest first: the delete, the two uploads, the folder. The delete refused with 409 has left
    // no entry.
    EXPECT_EQ(jq("[.activity[] | [.type, .path]]", feed),
        R"([["file_deleted","/Quillon/Plan a+b (1).qlf"],["file_uploaded","/Quillon/Plan a+b (1).qlf"],)"
        R"(["file_uploaded","/Quillon/Plan a+b.qlf"],["file_dir_created","/Quillon"]])");
    // Only what came after the given time, newest first: the feed's newer entries, in its order.
    const std::string since = jq(".activity[2].timestamp", feed);
    const std::string newer = jq("[.activity[] | select(.timestamp > " + since + ") | .id]", feed);
    EXPECT_EQ(
        jq("[.activity[] | .id]", standin.call("GET", "/api/v2/user/activity?sinceTime=" + since, token).body), newer);
    // Were the timestamp missing, `since` would be null, which jq sorts below numbers; the filter
    // would then keep the whole feed and the comparison above would prove little.
    EXPECT_NE(newer, jq("[.activity[] | .id]", feed));
    // Equal timestamps pass, as sorting and reversing leaves them equal.
    EXPECT_EQ(jq("[.activity[] | .timestamp] | . == (sort | reverse)", feed), "true");
}

TEST(CloudStandin, SharingGivesMembersAnImportMountAndLinksGetPasswords)
{
    test::TempHome home;
    Standin standin(home.path() / "standin");
    const auto [owner, mount] = standin.account("owner@example.com");
    const auto [member, memberMount] = standin.account("member@example.com");
    const std::string files = "/api/v2/mounts/" + mount + "/files/";
    standin.call("POST", files + "folder?path=/", owner, { { "name", "Quillon" } });
    standin.call("POST", files + "folder?path=/Quillon", owner, { { "name", "Projects" } });
    // The shared folder becomes a mount of its own: "export" in this reply to the owner, "import"
    // in the member's list below. Its id, not that of the owner's device mount, is what users are
    // added to.
    const Answer shared = standin.call("POST", "/api/v2/mounts/" + mount + "/submounts", owner,
        { { "path", "/Quillon/Projects/" }, { "name", "Quillon.Projects" } });
    EXPECT_EQ(jq("[.type, .root.path]", shared.body), R"(["export","/Quillon/Projects/"])");
    const std::string shareId = shared.json().value("id", "");
    const Answer added = standin.call("POST", "/api/v2/mounts/" + shareId + "/users", owner,
        { { "email", "member@example.com" }, { "permissions", { { "READ", true }, { "WRITE", true } } } });
    EXPECT_EQ(jq("[.email, .permissions.WRITE]", added.body), R"(["member@example.com",true])");
    // An address without an account gets an empty body in place of a member's record.
    EXPECT_EQ(
        standin.call("POST", "/api/v2/mounts/" + shareId + "/users", owner, { { "email", "nobody@example.com" } }).body,
        "");
    // The member's own device mount comes first. The import names the sharer as owner, and its
    // WRITE is the permission granted above.
    EXPECT_EQ(jq("[.mounts[] | [.type, .name, .owner.email, .permissions.WRITE]]",
                  standin.call("GET", "/api/v2/mounts", member).body),
        R"([["device","Quillon Cloud","member@example.com",true],["import","Quillon.Projects","owner@example.com",true]])");

    // The path is sent without its leading slash and comes back with one.
    const Answer link
        = standin.call("POST", "/api/v2/mounts/" + mount + "/links", owner, { { "path", "Quillon/Projects" } });
    EXPECT_EQ(jq("[.path, .hasPassword]", link.body), R"(["/Quillon/Projects",false])");
    // The link starts without a password, and the reset gives it one. The reply carries the new
    // password, of which only the presence is checked.
    const Answer reset = standin.call(
        "PUT", "/api/v2/mounts/" + mount + "/links/" + link.json().value("id", "") + "/password/reset", owner);
    EXPECT_EQ(jq("[.hasPassword, (.password | length > 0)]", reset.body), "[true,true]");
}

TEST(CloudStandin, FaultHooksAsCurlSeesThem)
{
    test::TempHome home;
    Standin standin(home.path() / "standin");
    const auto [token, mount] = standin.account("ann@example.com");
    const std::string list = "/api/v2/mounts/" + mount + "/files/list?path=/";
    struct Case {
        const char* name;
        Json fault;
        int exitCode;
        int status;
        std::string curlOptions;
        std::string expectedBody; // empty: not compared
    };
    // The exit codes are curl's: 18 for a body shorter than announced, 28 for a passed deadline.
    // The status is 200 even then, as the headers arrive before the body stalls or breaks. The
    // empty listing has 12 bytes, so the slow row sends six pieces of 2; five pauses of 400 ms
    // between them make 2 s, beyond the 1 s of `-m 1`. The held row is not released here, so it
    // outlasts the deadline too.
    const Case cases[] = {
        { "a body cut mid-way is a transfer error", { { "match", "/api/v2/mounts" }, { "mode", "cut" } }, 18, 200, "",
            "" },
        { "a chosen status with a JSON body",
            { { "match", "/api/v2/mounts" }, { "mode", "status" }, { "status", 404 },
                { "body", { { "error", "gone" } } } },
            0, 404, "", R"({"error":"gone"})" },
        { "a reply without Content-Length", { { "match", "/api/v2/mounts" }, { "mode", "noLength" } }, 0, 200, "-D - ",
            "" },
        { "a slow body outlasts a short deadline",
            { { "match", "/api/v2/mounts" }, { "mode", "slow" }, { "pieceBytes", 2 }, { "pauseMs", 400 } }, 28, 200,
            "-m 1 ", "" },
        { "a held body outlasts a short deadline",
            { { "match", "/api/v2/mounts" }, { "mode", "hold" }, { "pieceBytes", 2 } }, 28, 200, "-m 1 ", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standin.control("fault", c.fault);
        const Answer answer
            = standin.curl("GET", list, c.curlOptions + "-H " + quoted("Authorization: Bearer " + token));
        EXPECT_EQ(answer.exitCode, c.exitCode);
        EXPECT_EQ(answer.status, c.status);
        if (!c.expectedBody.empty()) {
            EXPECT_EQ(answer.body, c.expectedBody);
        }
        // `-D -` writes the headers to the same output as the body, so both are searched for in
        // `answer.body` and the body cannot be compared whole.
        if (c.curlOptions == "-D - ") {
            EXPECT_EQ(answer.body.find("Content-Length"), std::string::npos);
            EXPECT_NE(answer.body.find(R"({"files":[]})"), std::string::npos);
        }
    }
    // The fault took its one request: the next is served as usual.
    EXPECT_EQ(standin.call("GET", list, token).body, R"({"files":[]})");

    standin.control("expire-tokens");
    const Answer expired = standin.call("GET", list, token);
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(jq(".error.code", expired.body), "\"Unauthorized\"");
    const Json requests = standin.call("GET", "/control/requests", "").json();
    // Each row of `cases` makes one listing, so this count moves with the table: 1 + 5 + 1 + 1 =
    // 8. The grant comes first, which puts the first listing at index 1.
    ASSERT_EQ(requests.size(), 8u); // the grant, six listings and the expired one; control calls are not kept
    EXPECT_EQ(requests[1]["path"], "/api/v2/mounts/" + mount + "/files/list");
    EXPECT_EQ(requests[1]["query"], "path=/");
}

TEST(CloudStandin, AHeldBodyFollowsOnceReleased)
{
    test::TempHome home;
    Standin standin(home.path() / "standin");
    const auto [token, mount] = standin.account("ann@example.com");
    // Four pieces of 1024 bytes: the first goes out at once, the other 3072 bytes wait for the
    // release.
    const std::string content(4096, 'h');
    ASSERT_EQ(
        standin.control("files", { { "email", "ann@example.com" }, { "path", "/held.bin" }, { "content", content } })
            .status,
        200);
    standin.control("fault", { { "match", "/api/v2/mounts" }, { "mode", "hold" }, { "pieceBytes", 1024 } });
    Answer answer;
    // The call returns only when the whole body has come, so it needs a thread of its own while
    // this one sends the release. `answer` is declared before the thread, which joins on
    // destruction, and is read only after the join.
    std::jthread reader(
        [&] { answer = standin.call("GET", "/api/v2/mounts/" + mount + "/files/get?path=/held.bin", token); });
    // The request is recorded before its reply starts; the release counts for it from then on.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Two records are the grant and the held read; the polling itself is not recorded. A release
    // sent before the read arrived would not count for it, and the reply would stay held for up to
    // a minute.
    while (standin.call("GET", "/control/requests", "").json().size() < 2
        && std::chrono::steady_clock::now() < deadline) { }
    EXPECT_EQ(standin.control("release").status, 200);
    reader.join();
    EXPECT_EQ(answer.exitCode, 0);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, content);
}

namespace {

// Callbacks become strings in one list, in order of arrival, so a test checks both what came and
// when by index. `waitForCount` runs the main run loop until the list is long enough or the limit
// passes; it accepts a longer list, as several entries may come in one turn.
struct EventLog final : kit::net::WebSocketDelegate {
    void webSocketDidOpen(kit::net::WebSocket&) override { log.push_back("opened"); }
    void webSocketDidReceiveText(kit::net::WebSocket&, const std::string& text) override { log.push_back(text); }
    void webSocketDidReceivePong(kit::net::WebSocket&) override { log.push_back("pong"); }
    void webSocketDidFail(kit::net::WebSocket&, const kit::Error&) override { log.push_back("failed"); }
    void webSocketDidClose(kit::net::WebSocket&, int code, const std::string&, bool) override
    {
        log.push_back("closed " + std::to_string(code));
    }
    bool waitForCount(std::size_t count)
    {
        return kit::RunLoop::main().runUntil([&] { return log.size() >= count; }, 120);
    }
    std::vector<std::string> log;
};

} // namespace

TEST(CloudStandin, EventsSocketRegistersPushesChangesAnswersPingsAndCloses)
{
    test::TempHome home;
    Standin standin(home.path() / "standin");
    const auto [token, mount] = standin.account("ann@example.com");
    const kit::net::TlsTrust trust { standin.caFile };

    auto refusedLog = std::make_shared<EventLog>();
    // A token that names no account fails the handshake: "failed" is the first entry, with no
    // "opened" before it.
    auto refused
        = kit::net::WebSocket::create("wss://" + standin.host + "/events?access_token=nope", {}, refusedLog, trust);
    refused->open();
    ASSERT_TRUE(refusedLog->waitForCount(1));
    EXPECT_EQ(refusedLog->log[0], "failed");

    auto events = std::make_shared<EventLog>();
    auto socket
        = kit::net::WebSocket::create("wss://" + standin.host + "/events?access_token=" + token, {}, events, trust);
    socket->open();
    ASSERT_TRUE(events->waitForCount(1));
    // The socket must be open before this is sent, and the answer must be in before the change
    // below is made, as changes are pushed for registered mounts. The reply repeats the
    // `requestId`.
    socket->sendText(R"({"action": "register", "requestId": 1, "mountId": ")" + mount + R"(", "path": "/"})");
    ASSERT_TRUE(events->waitForCount(2));
    EXPECT_EQ(events->log[1], R"({"action":"response","requestId":1,"result":"ok"})");
    standin.control("files", { { "email", "ann@example.com" }, { "path", "/Quillon" } });
    ASSERT_TRUE(events->waitForCount(3));
    // Compared as parsed JSON, so the order of the keys does not matter.
    EXPECT_EQ(Json::parse(events->log[2]),
        Json({ { "action", "event" },
            { "event", { { "mountId", mount }, { "path", "/Quillon" }, { "type", "fileCreated" } } } }));
    socket->sendPing();
    ASSERT_TRUE(events->waitForCount(4));
    EXPECT_EQ(events->log[3], "pong");
    standin.control("events", { { "action", "close" } });
    ASSERT_TRUE(events->waitForCount(5));
    // 1001 is WebSocket's "going away" code.
    EXPECT_EQ(events->log[4], "closed 1001");
}

TEST(CloudStandin, KilledAfterAnUploadServesTheSameBytesAndFeed)
{
    test::TempHome home;
    const auto state = home.path() / "standin";
    // Declared outside the block, as they are compared with and used on the second process after
    // the first is gone.
    std::string token, mount, feed;
    const std::string upload = fileWith(home.path(), "kept.bin", std::string(100000, 'k') + "end");
    {
        Standin standin(state);
        std::tie(token, mount) = standin.account("ann@example.com");
        const Answer put
            = standin.curl("POST", "/content/api/v2/mounts/" + mount + "/files/put?path=/&filename=kept.bin",
                "-H " + quoted("Authorization: Bearer " + token) + " -F " + quoted("file=@" + upload));
        // The 200 is the point from which the upload has to outlive a kill.
        ASSERT_EQ(put.status, 200);
        feed = standin.call("GET", "/api/v2/user/activity", token).body;
        standin.kill();
    }
    Standin restarted(state);
    // The old token is used without a new grant, so sign-ins must survive as well. The feed is
    // compared as text, ids and timestamps included.
    EXPECT_EQ(restarted.call("GET", "/api/v2/user/activity", token).body, feed);
    const std::string copy = (home.path() / "copy").string();
    restarted.curl("GET", "/api/v2/mounts/" + mount + "/files/get?path=/kept.bin",
        "-H " + quoted("Authorization: Bearer " + token) + " -o " + quoted(copy));
    EXPECT_EQ(shellOutput("cmp " + quoted(copy) + " " + quoted(upload) + " && echo same"), "same\n");
}
