#include "KoofrTestClient.h"

namespace {

using test::cloud::Answer;
using Json = nlohmann::json;
using Link = std::shared_ptr<kLink>;
using Links = KoofrManager::Links;

class KoofrLinksTest : public test::cloud::KoofrClientTest {
protected:
    void SetUp() override
    {
        put("/Quillon/Projects");
        put("/Quillon/Projects/Kitchen.qlf", "k");
        put("/Quillon/Inbox");
        // Lies outside /Quillon, so a link to it is one that the client must leave out.
        put("/Photos");
        put("/Photos/x.jpg", "x");
        client = newClient();
        signIn(*client);
        token = tokenOf("ann@example.com");
        // The mount is dereferenced at once, so the sign-in has to come first.
        mountId = client->getMountForLocalPath("Local")->ID;
    }
    // A link made at the service directly, as another device of the account would.
    void makeLink(const std::string& kind, const std::string& path) const
    {
        // A failed ASSERT returns from this helper alone; the calling test runs on.
        ASSERT_EQ(
            standin.call("POST", "/api/v2/mounts/" + mountId + "/" + kind, token, { { "path", path } }).status, 200);
    }
    Answer<Links> getLinks()
    {
        Answer<Links> listed;
        client->getLinksWithSuccess(listed.done<Links>(), listed.failure());
        // EXPECT is used because ASSERT's bare return does not compile in a function that returns
        // a value.
        EXPECT_TRUE(listed.wait());
        return listed;
    }

    std::shared_ptr<KoofrManager> client;
    std::string token;
    std::string mountId;
};

// The suffix marks the link's kind, so one comparison of strings covers kind, path and order.
std::vector<std::string> pathsOf(const Links& links)
{
    std::vector<std::string> paths;
    for (const auto& link : links)
        paths.push_back(link->path + (link->isUploadLink ? " (receive)" : ""));
    return paths;
}

} // namespace

TEST_F(KoofrLinksTest, ListingsKeepTheLibrarysLinksInLocalPaths)
{
    makeLink("links", "/Quillon/Projects/Kitchen.qlf");
    makeLink("links", "/Photos/x.jpg");
    makeLink("receivers", "/Quillon/Inbox");
    const auto listed = getLinks();
    ASSERT_TRUE(listed.value);
    EXPECT_EQ(pathsOf(client->downloadLinks), std::vector<std::string> { "Local/Projects/Kitchen.qlf" });
    EXPECT_EQ(pathsOf(client->uploadLinks), std::vector<std::string> { "Local/Inbox (receive)" });
    // Three links were made; the one under /Photos is missing here.
    EXPECT_EQ(client->links.size(), 2u);
    EXPECT_EQ(pathsOf(*listed.value), pathsOf(client->links));
}

TEST_F(KoofrLinksTest, BothListingsAnswerOnceAndFailWhenEitherFailed)
{
    makeLink("links", "/Quillon/Projects/Kitchen.qlf");
    ASSERT_TRUE(getLinks().value);
    struct Case {
        const char* name;
        std::string failing; // the listing whose reply is no JSON object, "" for none
        bool failingEndsLast;
    };
    const Case cases[] = {
        { "both fine", "", false },
        { "download fails first", "/links", false },
        { "download fails last", "/links", true },
        { "receive fails first", "/receivers", false },
        { "receive fails last", "/receivers", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, since a listing that succeeded may have put a new object in
        // the list.
        const Link kept = client->downloadLinks.at(0);
        const std::string other = c.failing == "/links" ? "/receivers" : "/links";
        // The failing reply is sent byte by byte. A pause of 40 ms makes it end after the other
        // listing, while no pause lets it end first.
        if (!c.failing.empty())
            standin.control("fault",
                { { "match", "/api/v2/mounts/" + mountId + c.failing }, { "mode", "status" }, { "status", 200 },
                    { "body", "<html>" }, { "pieceBytes", 1 }, { "pauseMs", c.failingEndsLast ? 40 : 0 } });
        // To make the failing listing end first, the other one is slowed down and still succeeds.
        if (!c.failing.empty() && !c.failingEndsLast)
            standin.control("fault",
                { { "match", "/api/v2/mounts/" + mountId + other }, { "mode", "slow" }, { "pieceBytes", 4 },
                    { "pauseMs", 20 } });
        const auto listed = getLinks();
        EXPECT_EQ(listed.failed, !c.failing.empty());
        // A listing that cannot be read fails without an error object, so callers must not expect
        // one.
        EXPECT_FALSE(listed.error);
        ASSERT_EQ(client->downloadLinks.size(), 1u);
        // Shared pointers compare by address, so this asks for the same object and not just an
        // equal link.
        if (c.failing == "/links") {
            EXPECT_EQ(client->downloadLinks[0], kept); // the known links stay
        }
        EXPECT_EQ(pathsOf(client->links), (std::vector<std::string> { "Local/Projects/Kitchen.qlf" }));
    }
}

TEST_F(KoofrLinksTest, CreatingChangingAndDeletingLinksKeepTheListsInStep)
{
    Answer<Link> receive;
    client->createReceiveLinkForPath("Local/Inbox", receive.done<Link>(), receive.failure());
    ASSERT_TRUE(receive.wait());
    ASSERT_TRUE(receive.value) << receive.errorDomain();
    EXPECT_TRUE((*receive.value)->isUploadLink);
    EXPECT_EQ((*receive.value)->path, "Local/Inbox");
    // The list holds the very object that the success block received.
    EXPECT_EQ(client->uploadLinks, (Links { *receive.value }));

    Answer<Link> download;
    client->createDownloadLinkForPath("Local/Projects/Kitchen.qlf", download.done<Link>(), download.failure());
    ASSERT_TRUE(download.wait());
    ASSERT_TRUE(download.value);
    EXPECT_EQ(client->links, (Links { *receive.value, *download.value }));

    Answer<Link> protectedLink;
    // No password is passed in, yet the link that comes back has one.
    client->setReceiveLinkPassword(*receive.value, protectedLink.done<Link>(), protectedLink.failure());
    ASSERT_TRUE(protectedLink.wait());
    ASSERT_TRUE(protectedLink.value);
    const Link replaced = *protectedLink.value;
    EXPECT_TRUE(replaced->hasPassword);
    EXPECT_FALSE(replaced->password.empty());
    EXPECT_EQ(replaced->path, "Local/Inbox");
    // The lists were { receive, download }. The old receive link is gone and its replacement, a
    // new object, is appended, so callers must drop the pointer they held.
    EXPECT_EQ(client->links, (Links { *download.value, replaced })); // at the lists' end
    EXPECT_EQ(client->uploadLinks, (Links { replaced }));

    // The fault is used up by one request: the first deletion below gets this unreadable reply,
    // the second reaches the service.
    standin.control(
        "fault", { { "match", "/api/v2/mounts/" }, { "mode", "status" }, { "status", 200 }, { "body", "no" } });
    Answer<> refused;
    client->deleteDownloadLink(*download.value, refused.done(), refused.failure());
    ASSERT_TRUE(refused.wait());
    EXPECT_TRUE(refused.failed);
    // A link leaves the lists after the service has confirmed its deletion, so a failed attempt
    // can be repeated with the same object.
    EXPECT_EQ(client->links.size(), 2u);
    Answer<> deleted;
    client->deleteDownloadLink(*download.value, deleted.done(), deleted.failure());
    ASSERT_TRUE(deleted.wait());
    EXPECT_TRUE(deleted.value);
    EXPECT_EQ(client->links, (Links { replaced }));
    EXPECT_TRUE(client->downloadLinks.empty());

    // The receive link is still listed at this point, so the checks below show that signing out
    // empties the lists.
    client->logout();
    EXPECT_TRUE(client->links.empty());
    EXPECT_TRUE(client->uploadLinks.empty());
    EXPECT_TRUE(client->downloadLinks.empty());
}
