/*
 * Checks what the client does with bad replies, with silence and with refused changes. A table
 * pairs client calls with their service paths, so one loop can spoil the reply to each and check
 * that the failure block runs and the client's state survives. A relay between client and service
 * provides the silence. Deleting, renaming and creating folders are tested apart, because they
 * hand the reply's bytes to the caller, even when these hold a refusal.
 */
#include "KoofrTestClient.h"

#include "app/cloud/CloudJson.h"

#include "kit/foundation/UserDefaults.h"
#include "tests/support/net/TcpRelay.h"

#include <algorithm>
#include <fstream>

namespace {

using test::cloud::Answer;
using Json = nlohmann::json;
using Failure = KoofrManager::Failure;

// One request of the client, started with `failure` as its failure block and success counted as
// one call of `answer`.
using Start = std::function<void(KoofrManager&, Answer<>&)>;

// The error has a default, so a row of the table names one only where the failure differs from an
// unreadable reply.
struct RequestKind {
    const char* name;
    std::string path; // on the service, for the stand-in's fault hook
    Start start;
    std::string error = cloud::unreadableReply; // the failure's, "(none)" when it carries none
};

class KoofrRepliesTest : public test::cloud::KoofrClientTest {
protected:
    void SetUp() override
    {
        client = newClient();
        signIn(*client);
        put("/Quillon/Plan.qlf", "plan");
        put("/Quillon/Old");
        const auto outbox = home.path() / "outbox";
        // An output stream creates the file but not its folder, so the folder must exist first.
        std::filesystem::create_directories(outbox);
        // The temporary stream is closed at the end of this statement, so the upload finds the
        // complete file.
        std::ofstream(outbox / "Sent.qlf", std::ios::binary) << "sent";
        sent = (outbox / "Sent.qlf").string();
    }

    // Every request that reads a JSON answer.
    std::vector<RequestKind> kinds() const
    {
        // Success blocks differ in their parameters. This one accepts whatever it is given and
        // counts a plain success. It refers to the answer, which must therefore outlive the
        // request.
        const auto ignore = [](Answer<>& answer) { return [&answer](const auto&...) { answer.done()(); }; };
        // Read when the table is built, so the mounts must be loaded before kinds() is called.
        const std::string device = deviceMountID();
        const std::string files = "/api/v2/mounts/" + device + "/files/";
        // The upload row copies the file's path into its lambda, so it does not reach back into
        // the fixture for it. The last two rows share one path, which is no conflict as long as a
        // fault is set and used up before the next request starts.
        return {
            { "mounts", "/api/v2/mounts",
                [=](KoofrManager& c, Answer<>& a) { c.getMountsWithSuccess(ignore(a), a.failure()); } },
            { "listing", files + "list",
                [=](KoofrManager& c, Answer<>& a) {
                    c.getContentsOfDirectory("Local", false, ignore(a), a.failure());
                } },
            { "file information", files + "info",
                [=](KoofrManager& c, Answer<>& a) { c.getFileInfo("Local/Plan.qlf", ignore(a), a.failure()); } },
            { "upload", "/content" + files + "put",
                [=, file = sent](
                    KoofrManager& c, Answer<>& a) { c.uploadFileTo("Local", file, nullptr, ignore(a), a.failure()); } },
            { "move", files + "move",
                [=](KoofrManager& c, Answer<>& a) {
                    c.moveItem("Local/Plan.qlf", "Local/Old/Plan.qlf", ignore(a), a.failure());
                } },
            { "activity", "/api/v2/user/activity",
                [=](KoofrManager& c, Answer<>& a) { c.getActivities("", ignore(a), a.failure()); } },
            { "user", "/api/v2/user",
                [=](KoofrManager& c, Answer<>& a) { c.getUserInfoWithSuccess(ignore(a), a.failure()); },
                "No User data" },
            { "links", "/api/v2/mounts/" + device + "/links",
                [=](KoofrManager& c, Answer<>& a) { c.getDownloadLinksWithSuccess(ignore(a), a.failure()); },
                "(none)" },
            { "new link", "/api/v2/mounts/" + device + "/links",
                [=](KoofrManager& c, Answer<>& a) {
                    c.createDownloadLinkForPath("Local/Plan.qlf", ignore(a), a.failure());
                },
                "(none)" },
        };
    }
    std::string deviceMountID() const
    {
        for (const auto& mount : client->mounts)
            if (mount->device == "device")
                return mount->ID;
        // Empty when no mounts are loaded; the paths built from it then match no real mount.
        return {};
    }
    // The IDs are in list order, so comparing two results also notices mounts that changed places.
    std::vector<std::string> mountIDs() const
    {
        std::vector<std::string> ids;
        for (const auto& mount : client->mounts)
            ids.push_back(mount->ID);
        return ids;
    }

    std::shared_ptr<KoofrManager> client;
    std::string sent;
};

} // namespace

TEST_F(KoofrRepliesTest, ErrorRepliesAndRepliesThatAreNotTheAnswerFail)
{
    account("bob@example.com");
    // The share gives the client a second mount with a stored local name. Without it, the check
    // that names survive a failure would have little to compare.
    share("bob@example.com", "/Quillon/North", "Quillon.North", "ann@example.com");
    loadMounts(*client);
    const auto mounts = mountIDs();
    ASSERT_EQ(mounts.size(), 2u);
    const auto defaults = kit::UserDefaults::standard();
    const auto names = defaults->objectForKey("sharedMountNameTranslations");
    // A copy taken before the failures, to compare with the client's list after each one.
    const auto sockets = client->webSockets;
    struct Reply {
        const char* name;
        int status;
        Json body; // none when null
    };
    // Status 200 is not enough for success: without readable JSON the request fails like the 500
    // and 503 ones.
    const Reply replies[] = {
        { "500 with the service's error", 500, { { "error", { { "code", "InternalError" }, { "message", "x" } } } } },
        { "503 without a body", 503, nullptr },
        { "200 without a body", 200, nullptr },
        { "200 with a text", 200, "<html>maintenance</html>" },
    };
    // Nine kinds of request with four replies each make 36 runs on the same client, so a change of
    // state in one run would also show in those after it.
    for (const auto& kind : kinds()) {
        for (const auto& reply : replies) {
            SCOPED_TRACE(std::string(kind.name) + ", " + reply.name);
            Json fault = { { "match", kind.path }, { "mode", "status" }, { "status", reply.status } };
            if (!reply.body.is_null())
                fault["body"] = reply.body;
            // A fault serves one request, so it is set again for each run.
            standin.control("fault", fault);
            Answer<> answer;
            kind.start(*client, answer);
            ASSERT_TRUE(answer.wait());
            EXPECT_TRUE(answer.failed);
            EXPECT_EQ(answer.errorDomain(), kind.error);
            // The links requests fail without an error object. Where there is one, its code is the
            // HTTP status, which is 200 for a successful status with an unreadable body.
            if (answer.error) {
                EXPECT_EQ(answer.error->code, reply.status);
            }
            // The mounts, the shares' local names and the events sockets stay as they were.
            EXPECT_EQ(mountIDs(), mounts);
            EXPECT_EQ(defaults->objectForKey("sharedMountNameTranslations"), names);
            EXPECT_EQ(client->webSockets, sockets);
            // This also covers "new link": a creation whose reply cannot be read adds nothing to
            // the list.
            EXPECT_TRUE(client->links.empty());
        }
    }
    // "Not found" is the answer that there is no such file.
    Answer<Json> missing;
    // A missing file reaches the success block as a JSON null, so callers have to test for null
    // before reading fields.
    client->getFileInfo("Local/Missing.qlf", missing.done<Json>(), missing.failure());
    ASSERT_TRUE(missing.wait());
    ASSERT_TRUE(missing.value);
    EXPECT_TRUE(missing.value->is_null());
}

TEST_F(KoofrRepliesTest, ASilentServiceFailsEveryRequestWithinTheTimeoutAndIsAskedAgainAfter)
{
    // The port follows the last colon: "localhost:8443" would give 8443.
    const auto port = static_cast<std::uint16_t>(std::stoi(standin.host.substr(standin.host.rfind(':') + 1)));
    test::TcpRelay relay(port);
    auto configuration = CloudConfiguration::fromFile(standin.configFile);
    // The client talks to the relay, which can go quiet while the service itself keeps running.
    configuration.host = relay.host();
    const auto relayed = KoofrManager::initWithDelegate({}, configuration);
    // Only the requests to the silent service get the short time-out: a sign-in's handshake on a
    // busy machine may take longer.
    signIn(*relayed);
    relayed->setRequestTimeout(std::chrono::seconds(1));
    relay.setSilent(true);
    // More requests than the service's host may have connections: those waiting for one fail too.
    const auto all = kinds();
    // Sized once and never grown, because the blocks refer to the elements and growth would move
    // them.
    std::vector<Answer<>> answers(all.size());
    // The requests are started together and waited for afterwards, so that they compete for
    // connections.
    for (std::size_t index = 0; index < all.size(); ++index)
        all[index].start(*relayed, answers[index]);
    for (std::size_t index = 0; index < all.size(); ++index) {
        SCOPED_TRACE(all[index].name);
        ASSERT_TRUE(answers[index].wait());
        EXPECT_TRUE(answers[index].failed);
        // The links requests carry an error here too: a failure of the transport is passed on,
        // unlike a reply that cannot be read.
        ASSERT_TRUE(answers[index].error);
        EXPECT_EQ(answers[index].error->domain, "HttpClient");
        EXPECT_EQ(answers[index].error->code, 28); // the transport's time-out
    }
    relay.setSilent(false);
    // The default is restored first, so that the reload is not bound to one second.
    relayed->setRequestTimeout(kit::net::HttpClient::kDefaultTimeout);
    loadMounts(*relayed);
}

TEST_F(KoofrRepliesTest, AChangeAnsweredWithAnErrorAndNoRefusalFails)
{
    loadMounts(*client);
    // The outer optional of an Answer tells whether the success block ran, this inner one whether
    // it was given any bytes.
    const std::string files = "/api/v2/mounts/" + deviceMountID() + "/files/";
    using Bytes = std::optional<KoofrManager::Bytes>;
    using Change = std::function<void(Answer<Bytes>&)>;
    // The lambdas use the local client by reference and run within this test, so capturing by
    // reference is enough.
    const std::pair<std::string, Change> changes[] = {
        { files + "remove",
            [&](Answer<Bytes>& a) { client->deleteItem("Local/Plan.qlf", "", a.done<Bytes>(), a.failure()); } },
        { files + "rename",
            [&](Answer<Bytes>& a) {
                client->renameItem("Local/Plan.qlf", "Other.qlf", a.done<Bytes>(), a.failure());
            } },
        { files + "folder",
            [&](Answer<Bytes>& a) { client->createFolder("Local/New", a.done<Bytes>(), a.failure()); } },
    };
    struct Reply {
        const char* name;
        int status;
        Json body; // none when null
        bool read; // handed to the caller, who reads the refusal in it
    };
    const Json refusal = { { "error", { { "code", "NotFound" }, { "message", "Not found" } } } };
    // The body decides and not the status alone: 502 and 404 are both errors, but only the 404
    // carries a JSON refusal that the caller can read.
    const Reply replies[] = {
        { "503 without a body", 503, nullptr, false },
        { "502 with a text", 502, "<html>bad gateway</html>", false },
        { "404 with the service's refusal", 404, refusal, true },
    };
    for (const auto& [path, start] : changes) {
        for (const auto& reply : replies) {
            SCOPED_TRACE(path + ", " + reply.name);
            Json fault = { { "match", path }, { "mode", "status" }, { "status", reply.status } };
            if (!reply.body.is_null())
                fault["body"] = reply.body;
            standin.control("fault", fault);
            Answer<Bytes> answer;
            start(answer);
            ASSERT_TRUE(answer.wait());
            // A readable refusal goes to the success block, so callers of these three methods must
            // look into the bytes before they take the change as done.
            EXPECT_EQ(answer.failed, !reply.read);
            if (reply.read) {
                ASSERT_TRUE(answer.value && *answer.value);
                // Parsed before comparing, so spacing and the order of keys do not matter.
                EXPECT_EQ(Json::parse(std::string((*answer.value)->begin(), (*answer.value)->end())), refusal);
            } else {
                EXPECT_EQ(answer.errorDomain(), cloud::unreadableReply);
            }
        }
    }
}
