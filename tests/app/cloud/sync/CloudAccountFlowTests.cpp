#include "tests/app/cloud/sync/CloudSyncTest.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Patience.h"
#include "tests/support/ScopedEnvironment.h"

#include "kit/devices/Analytics.h"
#include "kit/net/Reachability.h"

#include <algorithm>

namespace {

using kit::net::Reachability;
using test::cloud::CloudSyncTest;

// The outcome of one sign-in or renewal request.
struct Outcome {
    // What the call itself returned: true when already signed in, false when the result is still
    // to come or the sign-in was refused.
    bool answer = false;
    // Counted and not just flagged, so a test can tell one callback from two.
    int successes = 0;
    int failures = 0;
    std::optional<kit::Error> error;

    CloudSynchroniser::Done success()
    {
        return [this] { ++successes; };
    }
    CloudSynchroniser::Failure failure()
    {
        return [this](const std::optional<kit::Error>& failed) {
            ++failures;
            error = failed;
        };
    }
    bool wait()
    {
        return kit::RunLoop::main().runUntil([this] { return successes + failures > 0; }, 120);
    }
};

// A home whose synchroniser is signed out, with the network reachable and the cloud client made
// for the stand-in.
class CloudAccountFlowTest : public CloudSyncTest {
protected:
    // The hits are cleared last, so that events() starts empty whatever the setup itself recorded.
    void SetUp() override
    {
        CloudSyncTest::SetUp();
        signedOut();
        kit::analytics().clearRecordedHits();
    }
    void TearDown() override
    {
        settle();
        // The simulated status is set through a static call and does not go away with the fixture,
        // so it is taken back for the next test.
        Reachability::simulateStatus(std::nullopt);
    }

    // The pass done and the events sockets open, so the client can go.
    void settle()
    {
        waitPassDone();
        // Without a client there are no sockets to wait for. With a client that has none, all_of
        // is true for the empty range and the wait ends at once.
        const auto client = sync->getKoofrManager();
        if (!client)
            return;
        ASSERT_TRUE(kit::RunLoop::main().runUntil(
            [&] {
                return std::all_of(client->webSockets.begin(), client->webSockets.end(),
                    [](const auto& socket) { return socket.second->isOpen(); });
            },
            test::kPatience));
    }
    // Puts a new synchroniser in place of the old one while the user defaults stay, which is how
    // the tests play an app restart.
    void restart()
    {
        settle();
        startSynchroniser();
    }
    // Drops the client by hand and does not call koofrLogout, which would clear the stored wish to
    // be signed in. A renewal can therefore follow. The network flag is set because a sign-in test
    // needs the service to count as reachable.
    void signedOut()
    {
        settle();
        sync->koofrManager = nullptr;
        sync->koofrLogin = false;
        sync->internetReachable = true;
    }
    // The blocks point at the local outcome, so the wait must end before it is returned. An empty
    // credential also ends here, through the failure block.
    Outcome signIn(const std::string& email, const std::string& password)
    {
        Outcome outcome;
        outcome.answer = sync->koofrLoginWithUserName(email, password, outcome.success(), outcome.failure());
        EXPECT_TRUE(outcome.wait()) << email;
        return outcome;
    }
    // Takes no credentials: it works from what an earlier sign-in stored.
    Outcome renew()
    {
        Outcome outcome;
        outcome.answer = sync->koofrLoginRefreshWithSuccess(outcome.success(), outcome.failure());
        EXPECT_TRUE(outcome.wait());
        return outcome;
    }
    // Both flags are also false when no pass has started, so this returns at once then; call it
    // after the step that starts the pass.
    void waitPassDone()
    {
        ASSERT_TRUE(kit::RunLoop::main().runUntil(
            [&] { return !sync->pass.fetchingMounts && !sync->pass.fetchingActivities; }, 120));
    }
    // Joins the parts with slashes, so an event without a label ends in one, as in
    // "Cloud/loggedIn/".
    static std::vector<std::string> events()
    {
        std::vector<std::string> sent;
        for (const auto& hit : kit::analytics().recordedHits())
            if (hit.kind == kit::AnalyticsHit::Kind::event)
                sent.push_back(hit.category + "/" + hit.action + "/" + hit.label);
        return sent;
    }
    // For tests that need their own password or names; account() gives everyone "pw", "A" and "B".
    void makeAccount(
        const std::string& email, const std::string& password, const std::string& first, const std::string& last) const
    {
        standin.control(
            "accounts", { { "email", email }, { "password", password }, { "firstName", first }, { "lastName", last } });
    }
    // Counts over the whole test, so callers take a value first and compare with it later.
    std::size_t tokenRequests() const { return requestsTo("/oauth2/token").size(); }
    static bool loginWanted() { return kit::UserDefaults::standard()->boolForKey(CloudSynchroniser::kLoginKey); }

    // Set while the fixture is constructed, which is before SetUp runs, so the configuration is in
    // place when the synchroniser is first used.
    test::ScopedEnvironment config { "QUILLON_CLOUD_CONFIG", standin.configFile.c_str() };
};

TEST_F(CloudAccountFlowTest, SignInTellsTheSettingsScreenAndStartsOneFullPass)
{
    // An account with empty names: the screen is then told a single "-" for the name, where ann's
    // gives "A B".
    makeAccount("nona@example.com", "Nameless-9", "", "");
    struct Case {
        const char* email;
        const char* password;
        const char* told; // the first didLoginToKoofr
    } const cases[] = {
        { "ann@example.com", "pw", "didLoginToKoofr A B ann@example.com -" },
        { "nona@example.com", "Nameless-9", "didLoginToKoofr - nona@example.com -" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.email);
        signedOut();
        // Cleared first, so the link listings counted below show that the sign-in itself asked for
        // them.
        sync->pass.refreshCloudLinks = false;
        screen->calls.clear();
        kit::analytics().clearRecordedHits();
        // The counts are taken per round because the service's record also holds the earlier
        // round's requests.
        const auto feedReads = requestsTo("/api/v2/user/activity").size();
        const auto linkReads = requestsTo("/links").size();
        const auto receiverReads = requestsTo("/receivers").size();
        const Outcome outcome = signIn(c.email, c.password);
        // The call cannot know the result yet, so it returns false even though the success block
        // runs later.
        EXPECT_FALSE(outcome.answer);
        EXPECT_EQ(outcome.successes, 1);
        EXPECT_TRUE(sync->isLoggedInToKoofr());
        EXPECT_FALSE(sync->koofrLoginInProgress);
        EXPECT_EQ(events(), std::vector<std::string> { "Cloud/loggedIn/" });
        ASSERT_FALSE(screen->callsTo("didLoginToKoofr").empty());
        // Only the first call is compared, since more may follow in the same sign-in.
        EXPECT_EQ(screen->callsTo("didLoginToKoofr")[0], c.told);
        EXPECT_EQ(screen->callsTo("layoutFilesPane").size(), 1u);
        // The full pass: the feed and both link listings read once. The pass's flags say nothing
        // here: the loop round that answers the sign-in may also end the pass's mounts step, and
        // the link listings may still be on their way when the pass ends.
        waitPassDone();
        EXPECT_EQ(requestsTo("/api/v2/user/activity").size(), feedReads + 1);
        // Waits for more than before but then checks for exactly one more, so a second reading
        // that has already happened is caught as well.
        EXPECT_TRUE(kit::RunLoop::main().runUntil(
            [&] { return requestsTo("/links").size() > linkReads && requestsTo("/receivers").size() > receiverReads; },
            120));
        EXPECT_EQ(requestsTo("/links").size(), linkReads + 1);
        EXPECT_EQ(requestsTo("/receivers").size(), receiverReads + 1);
        EXPECT_FALSE(sync->pass.refreshCloudLinks);

        // Signed in: YES at once, nothing sent.
        const auto tokens = tokenRequests();
        Outcome again;
        EXPECT_TRUE(sync->koofrLoginWithUserName(c.email, c.password, again.success(), again.failure()));
        EXPECT_EQ(again.successes, 1);
        EXPECT_EQ(tokenRequests(), tokens);
    }
}

// A wrong password has to be refused by the service, while an empty address or password is refused
// on the spot, with no request and no log line. The failure block runs in either case.
TEST_F(CloudAccountFlowTest, AFailedSignInLeavesTheAccountSignedOut)
{
    struct Case {
        const char* email;
        const char* password;
        bool sent; // a request went out
    } const cases[] = {
        { "ann@example.com", "wrong", true },
        { "", "pw", false },
        { "ann@example.com", "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.email) + "/" + c.password);
        signedOut();
        // Made anew in each round, so a "login failed" line from the round before is not counted.
        test::LogCapture log;
        const auto tokens = tokenRequests();
        const Outcome outcome = signIn(c.email, c.password);
        EXPECT_FALSE(outcome.answer);
        EXPECT_EQ(outcome.failures, 1);
        EXPECT_EQ(outcome.successes, 0);
        EXPECT_EQ(tokenRequests() > tokens, c.sent);
        EXPECT_EQ(log.contains("login failed"), c.sent);
        EXPECT_FALSE(sync->isLoggedInToKoofr());
        EXPECT_FALSE(sync->koofrLoginInProgress);
        EXPECT_TRUE(events().empty());
    }
    // After an empty credential, a later reachable status still renews the stored sign-in.
    signIn("ann@example.com", "pw");
    restart();
    // Both blocks may be null. The refused call must also not leave the in-progress flag set, as a
    // renewal is not started while one is running.
    sync->koofrLoginWithUserName("", "pw", nullptr, nullptr);
    EXPECT_FALSE(sync->koofrLoginInProgress);
    Reachability::simulateStatus(Reachability::kReachableViaWiFi);
    // The synchroniser takes up the simulated status when the app becomes active, so the status is
    // set before this call.
    sync->appDidBecomeActive(false);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return sync->isLoggedInToKoofr(); }, 120));
}

TEST_F(CloudAccountFlowTest, SettingsSignInAndSignOut)
{
    // Starts from false, so a true value after the failed attempt must come from the settings
    // route itself.
    kit::UserDefaults::standard()->setBool(CloudSynchroniser::kLoginKey, false);
    sync->settingChanged(
        "koofrLogin", kit::Value::Dictionary { { "koofrEmail", "ann@example.com" }, { "koofrPassword", "wrong" } });
    // settingChanged takes no blocks, so the alert is the sign that the attempt has ended.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !screen->callsTo("showAlert").empty(); }, 120));
    EXPECT_EQ(screen->callsTo("showAlert"), std::vector<std::string> { "showAlert [] Login Failed! OK" });
    EXPECT_TRUE(loginWanted()); // kept, so a reachable network tries again

    screen->calls.clear();
    sync->settingChanged(
        "koofrLogin", kit::Value::Dictionary { { "koofrEmail", "ann@example.com" }, { "koofrPassword", "pw" } });
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return sync->isLoggedInToKoofr(); }, 120));
    EXPECT_EQ(screen->callsTo("didLoginToKoofr - - -").size(), 1u); // the settings route's own call
    // The logout below drops the client, so its pass and sockets are brought to rest first.
    settle();

    screen->calls.clear();
    // Signing out works at once: the checks that follow do not turn the run loop.
    sync->settingChanged("koofrLogout", std::nullopt);
    EXPECT_FALSE(sync->isLoggedInToKoofr());
    EXPECT_FALSE(sync->getKoofrManager());
    EXPECT_FALSE(sync->koofrMounts);
    EXPECT_FALSE(loginWanted());
    EXPECT_EQ(screen->callsTo("layoutFilesPane").size(), 1u);
    EXPECT_EQ(events().back(), "Cloud/loggedOut/");
}

TEST_F(CloudAccountFlowTest, RenewalAfterARestart)
{
    signIn("ann@example.com", "pw");
    restart();
    // Makes sure that the renewal starts without a client, with nothing but the stored sign-in to
    // go on.
    signedOut();
    kit::analytics().clearRecordedHits();
    const auto feedReads = requestsTo("/api/v2/user/activity").size();
    const Outcome renewed = renew();
    EXPECT_FALSE(renewed.answer);
    EXPECT_EQ(renewed.successes, 1);
    EXPECT_TRUE(sync->isLoggedInToKoofr());
    EXPECT_FALSE(sync->pass.refreshCloudLinks);
    EXPECT_TRUE(events().empty()); // no "loggedIn"
    ASSERT_FALSE(screen->callsTo("didLoginToKoofr").empty());
    // A renewal tells the name but no address, unlike a sign-in with credentials.
    EXPECT_EQ(screen->callsTo("didLoginToKoofr")[0], "didLoginToKoofr A B - -");
    waitPassDone(); // a full pass, read to its feed
    EXPECT_EQ(requestsTo("/api/v2/user/activity").size(), feedReads + 1);

    // The account was deleted on the service: the user information answers 401.
    restart();
    signedOut();
    // Deleted while signed out, so the renewal is the step that finds out.
    standin.control("delete-account", { { "email", "ann@example.com" } });
    kit::analytics().clearRecordedHits();
    const Outcome gone = renew();
    EXPECT_EQ(gone.failures, 1);
    EXPECT_FALSE(sync->isLoggedInToKoofr());
    EXPECT_FALSE(sync->getKoofrManager());
    // A deleted account also ends the wish to be signed in, so later reachable statuses do not
    // keep trying. A server error keeps it, as AFailedRenewalIsTriedAgainAtTheNextReachableStatus
    // shows.
    EXPECT_FALSE(loginWanted());
    // The order counts: the reason is reported before the sign-out it leads to.
    EXPECT_EQ(events(), (std::vector<std::string> { "Cloud/accountNoLongerExists/", "Cloud/loggedOut/" }));
}

TEST_F(CloudAccountFlowTest, ReachabilityGatesAndRenews)
{
    signIn("ann@example.com", "pw");
    restart();
    // Set before the app becomes active, so the new synchroniser starts offline and does not renew
    // at once.
    Reachability::simulateStatus(Reachability::kNotReachable);
    sync->appDidBecomeActive(false);
    EXPECT_FALSE(sync->internetReachable);
    EXPECT_FALSE(sync->koofrLoginInProgress);

    // Back while signed out with "loginToKoofr" set: one renewal, however often the status flips.
    const auto tokens = tokenRequests();
    Reachability::simulateStatus(Reachability::kReachableViaWiFi);
    EXPECT_TRUE(sync->internetReachable);
    // The status takes effect inside the simulateStatus call, so the flag can be read without
    // turning the run loop.
    EXPECT_TRUE(sync->koofrLoginInProgress);
    // These flips come while the renewal is still running. The token count of one more than before
    // shows that they neither stop it nor start another.
    Reachability::simulateStatus(Reachability::kNotReachable);
    Reachability::simulateStatus(Reachability::kReachableViaWWAN);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return sync->isLoggedInToKoofr(); }, 120));
    EXPECT_EQ(tokenRequests(), tokens + 1);
    waitPassDone();

    // Unreachable: signed in still, but the queue and the passes refuse.
    Reachability::simulateStatus(Reachability::kNotReachable);
    EXPECT_TRUE(sync->isLoggedInToKoofr());
    // Asks for a pass directly, to show that the refusal sits in the pass and not just in its
    // usual callers.
    sync->pass.syncKoofrMountsAndActivities(true, true);
    EXPECT_FALSE(sync->pass.fetchingMounts);
    // The work is not lost while offline: the record joins the queue, but nothing starts to run.
    sync->queue.koofrSynchFolder(local, false);
    EXPECT_EQ(queued().size(), 1u);
    EXPECT_FALSE(sync->queue.koofrActionExecuting);

    // Back while signed in: no renewal.
    Reachability::simulateStatus(Reachability::kReachableViaWiFi);
    EXPECT_FALSE(sync->koofrLoginInProgress);
    EXPECT_EQ(tokenRequests(), tokens + 1);
}

TEST_F(CloudAccountFlowTest, AFailedRenewalIsTriedAgainAtTheNextReachableStatus)
{
    signIn("ann@example.com", "pw");
    restart();
    Reachability::simulateStatus(Reachability::kNotReachable);
    sync->appDidBecomeActive(false);
    // Spoils the first token request, so the first renewal fails and the second can succeed.
    standin.control("fault", { { "match", "/oauth2/token" }, { "mode", "status" }, { "status", 500 }, { "nth", 1 } });
    Reachability::simulateStatus(Reachability::kReachableViaWiFi);
    // Waits on the in-progress flag because a renewal started by the network status gives the test
    // no blocks to wait for.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !sync->koofrLoginInProgress; }, 120));
    EXPECT_FALSE(sync->isLoggedInToKoofr());
    // A failure on the service's side keeps the wish, which is what lets the next reachable status
    // try again.
    EXPECT_TRUE(loginWanted());
    // Goes down and up again, so that the synchroniser sees a new change to reachable.
    Reachability::simulateStatus(Reachability::kNotReachable);
    Reachability::simulateStatus(Reachability::kReachableViaWiFi);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return sync->isLoggedInToKoofr(); }, 120));
}

TEST_F(CloudAccountFlowTest, LiveEventsTriggerSynchronisation)
{
    openGates();
    const int walls = xml().insertFolderToFolder(local, { .title = "Walls" }, 0);
    const int open = xml().insertFolderToFolder(local, { .title = "Open" }, 0);
    screen->openFolder = open;
    // A created file queues one record for its parent folder, open or not. A deleted or moved file
    // queues nothing and starts a pass when the open folder is concerned. Nothing happens when the
    // source folder is unknown, even if the move ends in the open folder, or when the path lies
    // outside "Local". An empty newPath leaves that key out of the event.
    struct Case {
        const char* type;
        const char* path;
        const char* newPath;
        std::vector<std::string> queued;
        bool pass;
    } const cases[] = {
        { "fileCreated", "Local/Walls/Plan.qlf", "", { "8 " + std::to_string(walls) + " 0" }, false },
        { "fileCreated", "Local/Open/Plan.qlf", "", { "8 " + std::to_string(open) + " 0" }, false },
        { "fileDeleted", "Local/Open/Plan.qlf", "", {}, true },
        { "fileDeleted", "Local/Walls/Plan.qlf", "", {}, false },
        { "fileMoved", "Local/Walls/Plan.qlf", "Local/Open/Plan.qlf", {}, true },
        { "fileMoved", "Local/Missing/Plan.qlf", "Local/Open/Plan.qlf", {}, false },
        { "fileDeleted", "Elsewhere/Plan.qlf", "", {}, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.path);
        clearQueue();
        sync->queue.maxRunning = 0; // new records wait in the queue
        kit::Value::Dictionary event { { "type", c.type }, { "path", c.path } };
        if (*c.newPath)
            event["newPath"] = c.newPath;
        sync->didReceiveKoofrAction(event);
        // Both checks come before the run loop turns again, so they see just what the event itself
        // caused.
        EXPECT_EQ(queued(), c.queued);
        EXPECT_EQ(sync->pass.fetchingMounts, c.pass);
        sync->queue.maxRunning = CloudActionQueue::kDefaultMaxRunning;
        // Emptied before the run loop turns in waitPassDone, so the records held back above do not
        // start running now that the limit is restored.
        clearQueue();
        waitPassDone();
    }
}

// Everything stored for one account must be gone when another signs in: queued work, own changes
// to ignore, the place in the activity feed and the list of leftover copies.
TEST_F(CloudAccountFlowTest, AnotherAccountsStoredWorkIsDropped)
{
    signIn("ann@example.com", "pw");
    waitPassDone();
    // Offline, so the new folders stay in the queue and are not made in ann's cloud.
    sync->internetReachable = false;
    for (const char* title : { "One", "Two", "Three" })
        sync->queue.koofrCreateFolder(xml().insertFolderToFolder(local, { .title = title }, 0));
    sync->recordOwnChange({ { "action", "Delete" }, { "path", "Local/Gone.qlf" } });
    const auto defaults = kit::UserDefaults::standard();
    defaults->setString(CloudSyncPass::kLastActivityIDKey, "activity-of-ann");
    defaults->setString(CloudSyncPass::kLastActivityTimeKey, "1700000000000");
    // The stored feed position carries the ID of its user, which ties it to ann.
    defaults->setString(CloudSyncPass::kLastActivityUserKey, sync->cloudUserID());
    // A copy an upload left in ann's cloud is no file of bob's.
    defaults->setObject(CloudLeftoverCopies::kLeftoversKey,
        kit::Value::Array {
            kit::Value::Dictionary { { "fileKey", std::int64_t(1) }, { "folderKey", std::int64_t(local) },
                { "path", "Local/Plan.qlf.upload" }, { "koofrHash", "0123456789abcdef0123456789abcdef" } } });
    defaults->setString(CloudLeftoverCopies::kLeftoversUserKey, sync->cloudUserID());
    ASSERT_GE(storedQueue().size(), 3u); // the new folders, captured and queued
    settle();
    // A real logout this time, after settling, since the switch of accounts is what is tested.
    sync->koofrLogout();

    const Json bob = account("bob@example.com");
    restart();
    // Set by hand because the synchroniser was started anew; the sign-in and its pass need the
    // network.
    sync->internetReachable = true;
    test::LogCapture log;
    signIn("bob@example.com", "pw");
    waitPassDone();
    // Waits for the queue as well as the pass, so that any of ann's work still being carried out
    // would have reached bob's account before the checks.
    waitIdle();
    EXPECT_TRUE(storedQueue().empty());
    EXPECT_TRUE(sync->ignoreActivities.empty());
    // The key stays and holds an empty array, so the check is for that and not for a missing
    // value.
    EXPECT_EQ(defaults->arrayForKey(CloudLeftoverCopies::kLeftoversKey), kit::Value::Array {});
    EXPECT_TRUE(log.contains("another account dropped"));
    // None of ann's folders made on bob's account.
    const auto listed
        = standin
              .call("GET", "/api/v2/mounts/" + bob["mountId"].get<std::string>() + "/files/list?path=/Quillon/Local",
                  tokenOf("bob@example.com"))
              .json();
    // The folder may not exist on bob's account, in which case the reply has no "files" and there
    // is nothing to compare.
    if (listed.is_object() && listed.contains("files")) {
        for (const auto& file : listed["files"]) {
            EXPECT_TRUE(file["name"] != "One" && file["name"] != "Two" && file["name"] != "Three") << file.dump();
        }
    }
    const auto feed = requestsTo("/api/v2/user/activity");
    ASSERT_FALSE(feed.empty());
    // The last feed request is from bob's pass. Without "sinceTime" it does not continue from
    // ann's stored position.
    EXPECT_EQ(feed.back().dump().find("sinceTime"), std::string::npos);
}

TEST_F(CloudAccountFlowTest, ACreatedAccountSignsIn)
{
    // Starts from false, so the true value below must come from koofrUserCreated, which sets it
    // before the sign-in has ended.
    kit::UserDefaults::standard()->setBool(CloudSynchroniser::kLoginKey, false);
    account("carl@example.com");
    sync->koofrUserCreated("carl@example.com", "pw");
    EXPECT_EQ(screen->callsTo("showKoofrUserSettings").size(), 1u);
    EXPECT_TRUE(loginWanted());
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return sync->isLoggedInToKoofr(); }, 120));
    waitPassDone();

    signedOut();
    screen->calls.clear();
    // No such account exists on the service, so the sign-in that follows fails.
    sync->koofrUserCreated("ghost@example.com", "pw");
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !screen->callsTo("showAlert").empty(); }, 120));
    EXPECT_EQ(screen->callsTo("showAlert"), std::vector<std::string> { "showAlert [] Login Failed! OK" });
    // After a failed first sign-in of a created account the wish is taken back, unlike on the
    // settings route, which keeps it for another try.
    EXPECT_FALSE(loginWanted());
}

TEST_F(CloudAccountFlowTest, TheLogHoldsNoSecret)
{
    const std::string password = "Tr0ub4dor&3-secret";
    makeAccount("dan@example.com", password, "D", "E");
    test::LogCapture log;
    // The wrong password contains the right one, so a logged copy of either is found by the same
    // search.
    signIn("dan@example.com", "not-" + password);
    signIn("dan@example.com", password);
    settle();
    // Read now, because the next step replaces the synchroniser and its client.
    const std::string token = sync->getKoofrManager()->token;
    const std::string refresh = sync->getKoofrManager()->refreshToken;
    startSynchroniser();
    signedOut();
    // Renewing handles the stored sign-in, so the log covers that route as well as the sign-in
    // with a password.
    renew();
    waitPassDone();
    // An empty search text is found in any line, so an empty token would make the checks below
    // fail for the wrong reason.
    ASSERT_FALSE(token.empty());
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find(password), std::string::npos) << line;
        EXPECT_EQ(line.find(token), std::string::npos) << line;
        // The refresh token may be empty; it is then skipped, for the same reason.
        if (!refresh.empty()) {
            EXPECT_EQ(line.find(refresh), std::string::npos) << line;
        }
    }
}

} // namespace
