#include "app/cloud/KoofrManager.h"
#include "app/cloud/RefreshTokenStore.h"

#include "kit/foundation/FileContents.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempHome.h"
#include "tests/support/cloud/StandinProcess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using Json = nlohmann::json;

// The end of one operation: which block ran (exactly one, once) and its error.
struct SessionOutcome {
    int calls = 0;
    bool succeeded = false;
    std::optional<kit::Error> error;

    // Both blocks keep a pointer to this object, so it must neither move nor go away before the
    // operation ends.
    KoofrManager::Done done()
    {
        return [this] {
            ++calls;
            succeeded = true;
        };
    }
    KoofrManager::Failure failed()
    {
        return [this](const std::optional<kit::Error>& failure) {
            ++calls;
            // A failure may come without an error, so an empty error does not mean success; that
            // is what succeeded is for.
            error = failure;
        };
    }
    bool wait()
    {
        // The second condition catches an operation that had called both blocks, or one of them
        // twice, by the time the loop stopped.
        return kit::RunLoop::main().runUntil([this] { return calls > 0; }, 120) && calls == 1;
    }
};

class KoofrSessionTest : public ::testing::Test {
protected:
    std::shared_ptr<KoofrManager> newClient() const
    {
        return KoofrManager::initWithDelegate({}, CloudConfiguration::fromFile(standin.configFile));
    }
    std::size_t grants() const
    {
        std::size_t count = 0;
        for (const auto& request : standin.call("GET", "/control/requests", "").json())
            count += request["path"] == "/oauth2/token";
        return count;
    }
    void signIn(KoofrManager& client, const std::string& password = "pw")
    {
        SessionOutcome login;
        client.loginWithUserName("ann@example.com", password, login.done(), login.failed());
        ASSERT_TRUE(login.wait());
        ASSERT_TRUE(login.succeeded);
    }

    test::TempHome home;
    test::ManualClockScope clock;
    test::cloud::StandinProcess standin { home.path() / "standin" };
    Json account = standin
                       .control("accounts",
                           { { "email", "ann@example.com" }, { "password", "pw" }, { "firstName", "Ann" },
                               { "lastName", "Lee" } })
                       .json();
};

} // namespace

TEST_F(KoofrSessionTest, TokensAreReusedUntilFiveMinutesBeforeTheirExpiry)
{
    auto client = newClient();
    signIn(*client);
    struct Case {
        // Added to what earlier cases have advanced: 3299 s, then 1 more makes 3300 s since the
        // sign-in. The cases therefore depend on their order.
        double advance;
        std::size_t grantsAfter;
    };
    // The stand-in's tokens live an hour: 301 s ahead is reused, 300 s ahead is renewed.
    const Case cases[] = { { 3600 - 301, 1 }, { 1, 2 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.advance);
        clock.clock().advance(c.advance);
        SessionOutcome user;
        client->getUserInfoWithSuccess(user.done(), user.failed());
        ASSERT_TRUE(user.wait());
        EXPECT_TRUE(user.succeeded);
        EXPECT_EQ(grants(), c.grantsAfter);
    }
    EXPECT_EQ(client->userEmail, "ann@example.com");
    EXPECT_EQ(client->userFirstName, "Ann");
    EXPECT_EQ(client->userLastName, "Lee");
}

TEST_F(KoofrSessionTest, ANewClientRenewsWithTheStoredRefreshTokenAndKeepsItOutOfTheSettings)
{
    auto first = newClient();
    signIn(*first);
    EXPECT_GT(first->refreshTokenExpireDate->timeIntervalSince1970, first->now().timeIntervalSince1970 + 3000);
    struct stat status { };
    ASSERT_EQ(::stat(RefreshTokenStore::path().c_str(), &status), 0);
    // The mask drops the file type bits. What remains must be read and write for the owner and
    // nothing for others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // Written out first, so that the text read below holds the current settings.
    ASSERT_TRUE(kit::UserDefaults::standard()->synchronize());
    const auto settings = kit::readFileContents(kit::UserDefaults::standard()->path()).value_or("");
    EXPECT_EQ(settings.find(first->refreshToken), std::string::npos);
    // The "<" closes the key's name: a key "rtkn" would be found, while "rtkn_expd", which belongs
    // in the settings, does not match.
    EXPECT_EQ(settings.find("rtkn<"), std::string::npos);

    auto second = newClient(); // as after a restart: "rtkn_expd" lies far ahead, but no access token is known
    SessionOutcome user;
    second->getUserInfoWithSuccess(user.done(), user.failed());
    ASSERT_TRUE(user.wait());
    EXPECT_TRUE(user.succeeded);
    // One grant for the first client's sign-in and one for the second client's renewal.
    EXPECT_EQ(grants(), 2u);
    EXPECT_NE(second->refreshToken, first->refreshToken); // the service rotated it
    // The rotated token has to replace the stored one, or the next start would present a token
    // that the service has already exchanged.
    EXPECT_EQ(RefreshTokenStore::read(), second->refreshToken);
}

TEST_F(KoofrSessionTest, FiveOperationsOnAStaleTokenShareOneGrant)
{
    auto client = newClient();
    signIn(*client);
    // This leaves 100 s of the hour, less than the 300 s at which a token is renewed.
    clock.clock().advance(3500);
    // Created at full size, as the blocks point at the elements.
    std::vector<SessionOutcome> outcomes(5);
    // The five are started before any is waited for, so each finds the stale token while the first
    // renewal is still under way.
    for (auto& outcome : outcomes)
        client->getUserInfoWithSuccess(outcome.done(), outcome.failed());
    for (auto& outcome : outcomes) {
        ASSERT_TRUE(outcome.wait());
        EXPECT_TRUE(outcome.succeeded);
    }
    EXPECT_EQ(grants(), 2u);
}

TEST_F(KoofrSessionTest, FailuresCarryTheirErrors)
{
    struct Case {
        const char* name;
        std::function<void(KoofrManager&, SessionOutcome&)> run;
        // Empty when the failure block is expected to get no error at all.
        std::optional<kit::Error> expected; // domain and code compared
    };
    const Case cases[] = {
        { "a wrong password",
            [](KoofrManager& client, SessionOutcome& outcome) {
                client.loginWithUserName("ann@example.com", "wrong", outcome.done(), outcome.failed());
            },
            std::nullopt },
        { "a refresh without a stored refresh token",
            [](KoofrManager& client, SessionOutcome& outcome) {
                client.refreshTokenWithSuccess(outcome.done(), outcome.failed());
            },
            kit::Error { "No refresh token", 200, "" } },
        { "user information when the refresh fails",
            [](KoofrManager& client, SessionOutcome& outcome) {
                // This client never signed in, so the refresh on the way fails. Its "No refresh
                // token" error, seen in the case above, is not passed on here.
                client.getUserInfoWithSuccess(outcome.done(), outcome.failed());
            },
            std::nullopt },
        { "an account that exists",
            [this](KoofrManager&, SessionOutcome& outcome) {
                // A static method without a client, so the configuration has to be passed in. The
                // address is the one that the fixture registered.
                KoofrManager::createUserWithEmail("ann@example.com", "", "", "pw2", "", outcome.done(),
                    outcome.failed(), CloudConfiguration::fromFile(standin.configFile));
            },
            kit::Error { "user_exists", 409, "" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = newClient();
        SessionOutcome outcome;
        c.run(*client, outcome);
        ASSERT_TRUE(outcome.wait());
        EXPECT_FALSE(outcome.succeeded);
        // Compared before the fields, so the error is not dereferenced when there is none.
        ASSERT_EQ(outcome.error.has_value(), c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(outcome.error->domain, c.expected->domain);
            EXPECT_EQ(outcome.error->code, c.expected->code);
        }
        // A failure leaves no token in memory, in the token store or in the settings, so the next
        // case starts signed out as well.
        EXPECT_TRUE(client->token.empty());
        EXPECT_FALSE(RefreshTokenStore::read());
        EXPECT_FALSE(kit::UserDefaults::standard()->hasKey("rtkn_expd"));
    }
}

TEST_F(KoofrSessionTest, SignedInFailuresAndSignOut)
{
    // A second account makes the change of address below collide.
    standin.control("accounts", { { "email", "bob@example.com" }, { "password", "pw" } });
    auto client = newClient();
    signIn(*client);

    SessionOutcome change;
    client->modifyUserWithEmail(
        "bob@example.com", "Anne", std::nullopt, std::nullopt, std::nullopt, change.done(), change.failed());
    ASSERT_TRUE(change.wait());
    ASSERT_TRUE(change.error);
    EXPECT_EQ(change.error->domain, "user_exists");
    // The same domain comes with code 409 when an account is created, so callers must not tell
    // this failure by its code alone.
    EXPECT_EQ(change.error->code, 1000);
    EXPECT_EQ(client->userFirstName, "Anne"); // set before the answer

    // The client's token has not expired, so the request is sent and the service itself rejects it
    // with 401.
    standin.control("delete-account", { { "email", "ann@example.com" } });
    SessionOutcome user;
    client->getUserInfoWithSuccess(user.done(), user.failed());
    ASSERT_TRUE(user.wait());
    ASSERT_TRUE(user.error);
    EXPECT_EQ(user.error->domain, "No User data");
    EXPECT_EQ(user.error->code, 401);

    client->logout();
    EXPECT_FALSE(RefreshTokenStore::read());
    SessionOutcome refresh;
    // After logout a refresh ends just as on a client that never signed in.
    client->refreshTokenWithSuccess(refresh.done(), refresh.failed());
    ASSERT_TRUE(refresh.wait());
    ASSERT_TRUE(refresh.error);
    EXPECT_EQ(refresh.error->domain, "No refresh token");
    EXPECT_EQ(refresh.error->code, 200);
}

TEST_F(KoofrSessionTest, AccountsArePicturedAndPasswordsAreEscapedAndNoSecretIsLogged)
{
    // The quote and the backslash need escaping in JSON. Signing in with the same text shows that
    // the account was created with exactly this password.
    const std::string password = "q\"uo\\te";
    // Begins before the first operation, so that lines about creating the account are captured
    // too.
    test::LogCapture log;
    SessionOutcome created;
    KoofrManager::createUserWithEmail("new@example.com", "", "", password, "", created.done(), created.failed(),
        CloudConfiguration::fromFile(standin.configFile));
    ASSERT_TRUE(created.wait());
    ASSERT_TRUE(created.succeeded);

    auto client = newClient();
    SessionOutcome login;
    client->loginWithUserName("new@example.com", password, login.done(), login.failed());
    ASSERT_TRUE(login.wait());
    ASSERT_TRUE(login.succeeded);
    // Copied now, because the renewal further down replaces both.
    const std::string firstToken = client->token;
    const std::string firstRefresh = client->refreshToken;

    // 4 by 3 pixels of 4 bytes each, 48 bytes in all.
    const auto picture
        = kit::Image::fromPixels(4, 3, std::vector<std::uint8_t>(4 * 3 * 4, 200), 1, kit::ImageOrientation::up, true);
    SessionOutcome set;
    client->setUserProfilePictureWithImage(picture, set.done(), set.failed());
    ASSERT_TRUE(set.wait());
    EXPECT_TRUE(set.succeeded);
    // Dropped, so that the picture checked below must have come from the service.
    client->userProfilePicture.reset();
    clock.clock().advance(3500); // a renewal on the way
    SessionOutcome get;
    client->getUserProfilePictureWithSuccess(get.done(), get.failed());
    ASSERT_TRUE(get.wait());
    ASSERT_TRUE(client->userProfilePicture);
    EXPECT_EQ(client->userProfilePicture->pixelWidth(), 4);
    client->logout();

    const auto config = CloudConfiguration::fromFile(standin.configFile);
    for (const std::string& secret : { password, firstToken, firstRefresh, config.clientSecret })
        for (const auto& line : log.lines())
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    // Shows that the capture did receive lines, so the search above did not pass on an empty log.
    EXPECT_TRUE(log.contains("cloud token renewed"));
}

TEST_F(KoofrSessionTest, TheConfigurationComesFromTheNamedFileElseNothingIsSent)
{
    {
        // Lives in its own block, so the variable is restored before the second half of the test
        // sets it again.
        test::ScopedEnvironment named("QUILLON_CLOUD_CONFIG", standin.configFile.c_str());
        auto client = KoofrManager::initWithDelegate({});
        EXPECT_EQ(client->baseURL(), "https://" + standin.host);
        signIn(*client);
    }
    test::ScopedEnvironment unset("QUILLON_CLOUD_CONFIG", "");
    EXPECT_TRUE(CloudConfiguration::load().host.empty()); // the shipped file is empty
    // Created after the variable was changed, as a client made without a configuration loads its
    // own.
    auto client = KoofrManager::initWithDelegate({});
    SessionOutcome login;
    client->loginWithUserName("ann@example.com", "pw", login.done(), login.failed());
    ASSERT_TRUE(login.wait());
    ASSERT_TRUE(login.error);
    EXPECT_EQ(login.error->domain, KoofrManager::errorNoHost);
    EXPECT_EQ(grants(), 1u); // the first sign-in's only
}
