#include "KoofrTestClient.h"

namespace {

using test::cloud::Answer;
using Json = nlohmann::json;
using UserPtr = std::shared_ptr<kUser>;

class KoofrSharingTest : public test::cloud::KoofrClientTest {
protected:
    void SetUp() override
    {
        // An address needs an account on the service before it can be added as a member; the tests
        // use one without an account to get a refusal.
        account("bob@example.com");
        account("cy@example.com");
        put("/Quillon/Projects");
        client = newClient();
        // signIn asserts fatally, and GoogleTest skips the test body after a fatal failure in
        // SetUp, so the tests can count on a signed-in client.
        signIn(*client);
    }
    // Both blocks point at the local Answer, so the wait must end before it is returned. EXPECT is
    // used because ASSERT cannot leave a function that returns a value.
    Answer<UserPtr> add(const std::string& path, const std::string& email)
    {
        Answer<UserPtr> added;
        client->addMemberToPath(path, email, added.done<UserPtr>(), added.failure());
        EXPECT_TRUE(added.wait());
        return added;
    }

    std::shared_ptr<KoofrManager> client;
};

} // namespace

TEST_F(KoofrSharingTest, TheFirstMemberMakesTheSharedFolderThenJoinsIt)
{
    EXPECT_EQ(client->getUsersForPath("Local/Projects"), nullptr);
    // Picks the sharing requests out of the whole recorded history, in order. The history grows
    // through the test, so the counts below are totals: 2 after the first member, 3 after the
    // second.
    const auto sharing = [&] {
        std::vector<std::string> paths;
        for (const auto& request : requests()) {
            const std::string path = request["path"];
            if (path.ends_with("/submounts") || path.ends_with("/users"))
                paths.push_back(path);
        }
        return paths;
    };
    const auto first = add("Local/Projects", "bob@example.com");
    ASSERT_TRUE(first.value) << first.errorDomain();
    // The shared folder turns up among the client's mounts as an extra one with the device
    // "export".
    const auto submount = std::find_if(
        client->mounts.begin(), client->mounts.end(), [](const auto& mount) { return mount->device == "export"; });
    ASSERT_NE(submount, client->mounts.end());
    EXPECT_EQ((*submount)->name, "Quillon.Projects"); // as sent: the stand-in keeps the name it was given
    EXPECT_EQ((*submount)->path, "Quillon/Projects");
    // The submount is created under the device mount, but members are posted to the new mount, so
    // the two expected paths carry different IDs.
    const std::string device = client->getMountForLocalPath("Local")->ID;
    const std::string users = "/api/v2/mounts/" + (*submount)->ID + "/users";
    // Comparing whole vectors checks the order too: the folder has to be shared before anyone can
    // join it.
    EXPECT_EQ(sharing(), (std::vector<std::string> { "/api/v2/mounts/" + device + "/submounts", users }));

    // This pointer is read again after the later adds, so the client has to change the list in
    // place and not replace it.
    const auto* members = client->getUsersForPath("Local/Projects");
    ASSERT_NE(members, nullptr);
    ASSERT_EQ(members->size(), 1u);
    EXPECT_EQ((*members)[0]->email, "bob@example.com");
    EXPECT_TRUE((*members)[0]->permissions.WRITE);
    EXPECT_TRUE((*members)[0]->permissions.COMMENT);

    // The folder is shared already, so this adds one users request and no second submounts
    // request.
    const auto second = add("Local/Projects", "cy@example.com");
    ASSERT_TRUE(second.value);
    EXPECT_EQ(sharing().size(), 3u);
    EXPECT_EQ(sharing().back(), users);
    // Adding a present member succeeds and hands over the member, but the list must not gain a
    // duplicate.
    const auto again = add("Local/Projects", "bob@example.com");
    ASSERT_TRUE(again.value);
    EXPECT_EQ((*again.value)->email, "bob@example.com");
    EXPECT_EQ(members->size(), 2u);

    const auto stranger = add("Local/Projects", "nobody@example.com");
    EXPECT_EQ(stranger.errorDomain(), "User with this email is not member of koofr");
    EXPECT_EQ(members->size(), 2u);
}

// Status 200 alone does not mean success for these operations: a reply with a body, be it a JSON
// object or plain text, must run the failure block and leave the client's lists as they were.
TEST_F(KoofrSharingTest, ChangesSucceedOnAnEmptyReplyAndChangeNothingOnAnyBody)
{
    ASSERT_TRUE(add("Local/Projects", "bob@example.com").value);
    auto* members = client->getUsersForPath("Local/Projects");
    // A copy of the list's element, so the member can still be passed on after the list has
    // dropped it.
    const auto bob = (*members)[0];
    struct Case {
        const char* name;
        bool refused;
    };
    // The refused round comes first in these loops, because a completed removal leaves nothing to
    // refuse. The second round sets no fault and expects success, so it relies on the first
    // request having used the fault up.
    for (const auto& c : { Case { "refused", true }, Case { "made", false } }) {
        SCOPED_TRACE(c.name);
        if (c.refused)
            standin.control("fault",
                { { "match", "/api/v2/mounts/" }, { "mode", "status" }, { "status", 200 },
                    { "body", { { "error", "no" } } } });
        bob->permissions.MOUNT = true;
        Answer<> permissions;
        client->setPermissionsForPath("Local/Projects", bob, permissions.done(), permissions.failure());
        ASSERT_TRUE(permissions.wait());
        EXPECT_EQ(permissions.failed, c.refused);
        // The failure block runs without an error here, so callers cannot count on having one to
        // show.
        EXPECT_FALSE(permissions.error);
    }
    for (const auto& c : { Case { "refused", true }, Case { "made", false } }) {
        SCOPED_TRACE(c.name);
        if (c.refused)
            standin.control("fault",
                { { "match", "/api/v2/mounts/" }, { "mode", "status" }, { "status", 200 }, { "body", "refused" } });
        Answer<> removed;
        client->removeMemberFromPath("Local/Projects", bob, removed.done(), removed.failure());
        ASSERT_TRUE(removed.wait());
        EXPECT_EQ(removed.failed, c.refused);
        // Read through the old pointer: when the last member goes, the list becomes empty and the
        // folder stays shared.
        EXPECT_EQ(members->size(), c.refused ? 1u : 0u);
    }
    for (const auto& c : { Case { "refused", true }, Case { "made", false } }) {
        SCOPED_TRACE(c.name);
        if (c.refused)
            standin.control("fault",
                { { "match", "/api/v2/mounts/" }, { "mode", "status" }, { "status", 200 }, { "body", "refused" } });
        Answer<> stopped;
        client->deleteSubmount("Local/Projects", stopped.done(), stopped.failure());
        ASSERT_TRUE(stopped.wait());
        EXPECT_EQ(stopped.failed, c.refused);
        // Looked up afresh, since a completed deletion makes the lookup return null.
        EXPECT_EQ(client->getUsersForPath("Local/Projects") != nullptr, c.refused);
    }
}

TEST_F(KoofrSharingTest, MembersOfSharesAndRefusalsWithoutAMount)
{
    share("bob@example.com", "/Quillon/Holiday", "Quillon.Holiday", "ann@example.com");
    standin.control("files", { { "email", "bob@example.com" }, { "path", "/Quillon/Holiday/Plans" } });
    // The share was made after the client signed in, so the mounts are loaded again to bring it
    // in.
    loadMounts(*client);
    const auto* holiday = client->getUsersForPath("Shared/Holiday");
    ASSERT_NE(holiday, nullptr);
    ASSERT_EQ(holiday->size(), 1u);
    EXPECT_EQ((*holiday)[0]->email, "ann@example.com");
    // Members belong to the mount's top folder; a folder inside the share has no list of its own.
    EXPECT_EQ(client->getUsersForPath("Shared/Holiday/Plans"), nullptr);

    Answer<> stop;
    // "Shared/Holiday" is another account's folder, so there is no submount of ann's to delete.
    client->deleteSubmount("Shared/Holiday", stop.done(), stop.failure());
    ASSERT_TRUE(stop.wait());
    EXPECT_EQ(stop.errorDomain(), "Can't find mount");

    // Never signed in and never given mounts, so the operations on "Local" must fail with "No
    // mounts".
    auto unloaded = newClient();
    const auto user = std::make_shared<kUser>();
    using Failure = KoofrManager::Failure;
    // The success blocks do nothing, so a wrong success would leave the Answer's count at 0 and
    // show up as a failed wait.
    const std::pair<const char*, std::function<void(Failure)>> operations[] = {
        { "create",
            [&](Failure f) {
                unloaded->createSubmount(
                    "Local/Projects", [] {}, f);
            } },
        { "add to",
            [&](Failure f) {
                unloaded->addMemberToSubmount(
                    "Local/Projects", "b", [](const UserPtr&) {}, f);
            } },
        { "add",
            [&](Failure f) {
                unloaded->addMemberToPath(
                    "Local/Projects", "b", [](const UserPtr&) {}, f);
            } },
        { "permissions",
            [&](Failure f) {
                unloaded->setPermissionsForPath(
                    "Local/Projects", user, [] {}, f);
            } },
        { "remove",
            [&](Failure f) {
                unloaded->removeMemberFromPath(
                    "Local/Projects", user, [] {}, f);
            } },
        { "stop",
            [&](Failure f) {
                unloaded->deleteSubmount(
                    "Local/Projects", [] {}, f);
            } },
    };
    for (const auto& [name, start] : operations) {
        SCOPED_TRACE(name);
        Answer<> refused;
        start(refused.failure());
        ASSERT_TRUE(refused.wait());
        EXPECT_EQ(refused.errorDomain(), "No mounts");
    }
    Answer<> shared;
    unloaded->addMemberToPath(
        "Shared/Holiday", "b", [&](const UserPtr&) { shared.done()(); }, shared.failure());
    EXPECT_EQ(shared.calls, 1); // at once, without a request
    EXPECT_EQ(shared.errorDomain(), "Can't find mount");
    EXPECT_EQ(unloaded->getUsersForPath("Local/Projects"), nullptr);
}
