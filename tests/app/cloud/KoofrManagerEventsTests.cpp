#include "KoofrTestClient.h"

#include "tests/support/LogCapture.h"

namespace {

using test::cloud::Answer;
using Json = nlohmann::json;

class Notices final : public KoofrManagerDelegate {
public:
    void didReceiveKoofrAction(const kit::Value::Dictionary& notice) override { received.push_back(notice); }
    std::vector<kit::Value::Dictionary> received;
};

class KoofrEventsTest : public test::cloud::KoofrClientTest {
protected:
    void SetUp() override
    {
        account("bob@example.com");
        put("/Quillon/Projects");
        // The shares are made before the sign-in, so the mounts it loads already include them. The
        // returned mount id is kept because connections and timers are keyed by it.
        holiday = share("bob@example.com", "/Quillon/Holiday", "Quillon.Holiday", "ann@example.com");
        put("/Quillon/Holiday/Plans", std::nullopt, "bob@example.com");
        share("ann@example.com", "/Quillon/Projects", "Quillon.Projects", "bob@example.com");
        client = newClient(notices);
        signIn(*client);
        ASSERT_TRUE(waitForRegistrations(2));
    }
    Json eventLog() const { return standin.call("GET", "/control/event-log", "").json(); }
    // The log covers the whole test, so these texts add up over reconnects and do not show what is
    // registered at the moment.
    std::vector<std::string> registrations() const
    {
        std::vector<std::string> texts;
        for (const auto& entry : eventLog())
            if (entry.contains("text"))
                texts.push_back(entry["text"]);
        return texts;
    }
    std::size_t pings() const
    {
        std::size_t count = 0;
        for (const auto& entry : eventLog())
            count += entry.contains("ping");
        return count;
    }
    bool waitForRegistrations(std::size_t count) const
    {
        return kit::RunLoop::main().runUntil([&] { return registrations().size() >= count; }, 120);
    }
    // Besides returning the ids, this checks that there are as many ping timers as sockets.
    std::vector<std::string> watched() const
    {
        std::vector<std::string> ids;
        for (const auto& [id, socket] : client->webSockets)
            ids.push_back(id);
        EXPECT_EQ(client->pingTimers.size(), client->webSockets.size());
        return ids;
    }

    std::shared_ptr<Notices> notices = std::make_shared<Notices>();
    std::shared_ptr<KoofrManager> client;
    std::string holiday;
};

// A missing key and a value that is no string both give "(none)", which lets a table state that a
// notice has no new path.
std::string text(const kit::Value::Dictionary& notice, const char* key)
{
    const auto found = notice.find(key);
    return found != notice.end() && found->second.string() ? *found->second.string() : "(none)";
}

} // namespace

TEST_F(KoofrEventsTest, OneConnectionPerWatchedMountRegisteredOnce)
{
    const std::string device = client->getMountForLocalPath("Local")->ID;
    std::vector<std::string> expected { device, holiday };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(watched(), expected); // the shared-by-me mount has none
    // Either connection may register first, so both sides are compared in sorted order.
    auto texts = registrations();
    std::sort(texts.begin(), texts.end());
    std::vector<std::string> exact;
    for (const auto& id : expected)
        exact.push_back(R"({"action": "register", "requestId": 1, "mountId": ")" + id + R"(", "path": "/"})");
    EXPECT_EQ(texts, exact);

    // A repeated call must keep the very same sockets and open no second one for a mount.
    const auto sockets = client->webSockets;
    client->initSocket();
    EXPECT_EQ(client->webSockets, sockets);

    // Bob stops sharing: the next load closes the mount's connection and stops its timer.
    standin.call("DELETE", "/api/v2/mounts/" + holiday, tokenOf("bob@example.com"));
    // The timer is fetched before the load, which takes it out of pingTimers; the copy lets the
    // test see that it was also stopped.
    const auto timer = client->pingTimers.at(holiday);
    loadMounts(*client);
    EXPECT_EQ(watched(), std::vector<std::string> { device });
    EXPECT_FALSE(timer->isValid());
    // The remaining connection must not register a second time when mounts are loaded again.
    EXPECT_EQ(registrations().size(), 2u);
}

TEST_F(KoofrEventsTest, ALostConnectionWaitsForTheNextLoadAndPingsFollowTheClock)
{
    // Moving the test clock by 30 must bring at least one more ping for each of the two
    // connections.
    const auto before = pings();
    clock.clock().advance(30);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return pings() >= before + 2; }, 120));

    standin.control("events", { { "action", "drop" } });
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return client->webSockets.empty(); }, 120));
    EXPECT_TRUE(client->pingTimers.empty());
    // Time alone must not reconnect. The condition below is never true, so the loop runs its full
    // 0.2 and gives unwanted work a chance to show.
    clock.clock().advance(30);
    kit::RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_TRUE(client->webSockets.empty());
    client->initSocket();
    EXPECT_EQ(watched().size(), 2u);
    // Two registrations from the set-up and two from the new connections make four.
    ASSERT_TRUE(waitForRegistrations(4));

    client->closeAllSockets();
    EXPECT_TRUE(client->webSockets.empty());
    EXPECT_TRUE(client->pingTimers.empty());
    // The baseline is taken after closing, so earlier pings don't count against the check.
    const auto after = pings();
    clock.clock().advance(90);
    kit::RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_EQ(pings(), after);
}

TEST_F(KoofrEventsTest, NoticesReachTheDelegateInLocalPaths)
{
    const auto make = [&](const std::string& email, const std::string& path, const std::string& content) {
        standin.control("files", { { "email", email }, { "path", path }, { "content", content } });
    };
    // This folder and the picture in it lie outside "/Quillon", so only three of the five changes
    // may reach the delegate.
    standin.control("files", { { "email", "ann@example.com" }, { "path", "/Photos" } });
    make("ann@example.com", "/Photos/b.jpg", "b");
    make("ann@example.com", "/Quillon/Projects/a.qlf", "a");
    make("bob@example.com", "/Quillon/Holiday/Plans/c.qlf", "c");
    standin.control("move",
        { { "email", "ann@example.com" }, { "path", "/Quillon/Projects/a.qlf" },
            { "newPath", "/Quillon/Projects/d.qlf" } });
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return notices->received.size() >= 3; }, 120));
    // The extra turn lets a surplus notice arrive before the exact count is checked.
    kit::RunLoop::main().runUntil([] { return false; }, 0.2);
    ASSERT_EQ(notices->received.size(), 3u);
    // The notices come over two separate connections, so their order is not fixed and sorting
    // makes it so.
    std::sort(notices->received.begin(), notices->received.end(), [](const auto& a, const auto& b) {
        return text(a, "type") + text(a, "path") < text(b, "type") + text(b, "path");
    });
    struct Expected {
        const char* type;
        const char* path;
        const char* newPath;
    };
    // A path in the user's own mount swaps "/Quillon" for "Local", while one in a received share
    // becomes "Shared" plus the share's local name.
    const Expected expected[] = {
        { "fileCreated", "Local/Projects/a.qlf", "(none)" },
        { "fileCreated", "Shared/Holiday/Plans/c.qlf", "(none)" },
        { "fileMoved", "Local/Projects/a.qlf", "Local/Projects/d.qlf" },
    };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].path);
        const auto& notice = notices->received[i];
        EXPECT_EQ(text(notice, "type"), expected[i].type);
        EXPECT_EQ(text(notice, "path"), expected[i].path);
        EXPECT_EQ(text(notice, "newPath"), expected[i].newPath);
        EXPECT_TRUE(client->getMountForID(text(notice, "mountId")));
    }
}

TEST_F(KoofrEventsTest, TheTokenTravelsIntactAndNeverReachesTheLog)
{
    test::LogCapture log;
    // Closing the sockets makes the next load open new ones, which have to use the new token.
    client->closeAllSockets();
    // Plus, slash and equals signs have meanings of their own in URLs; a plus sent unescaped in a
    // query can be read as a blank.
    const std::string token = "a+b/c=d+" + tokenOf("ann@example.com").substr(0, 8);
    standin.control("token", { { "email", "ann@example.com" }, { "token", token } });
    client->token = token;
    const auto before = registrations().size();
    loadMounts(*client);
    ASSERT_TRUE(waitForRegistrations(before + 2));
    put("/Quillon/Projects/e.qlf", "e");
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !notices->received.empty(); }, 120));
    client->logout();
    EXPECT_TRUE(client->webSockets.empty());
    for (const auto& line : log.lines())
        EXPECT_EQ(line.find(token), std::string::npos) << line;
    // With no lines captured, the loop above would pass without checking anything.
    EXPECT_FALSE(log.lines().empty());
}

// Only a JSON object with the action "event" and an object under "event" counts. Broken or empty
// text gives no value instead of an exception.
TEST(KoofrNotice, OnlyEventActionsWithAnEventObjectAreNotices)
{
    struct Case {
        const char* text;
        bool notice;
    };
    const Case cases[] = {
        { R"({"action":"event","event":{"mountId":"m","path":"/a","n":1}})", true },
        { R"({"action":"event"})", false },
        { R"({"action":"event","event":[1]})", false },
        { R"({"action":"response","event":{}})", false },
        { R"([1,2])", false },
        { "not json", false },
        { "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto event = KoofrManager::eventOfNotice(c.text);
        EXPECT_EQ(event.has_value(), c.notice);
        if (event) {
            // The result is the inner object, so "n" is found directly in it.
            EXPECT_TRUE(event->at("n") == kit::Value(1));
        }
    }
}
