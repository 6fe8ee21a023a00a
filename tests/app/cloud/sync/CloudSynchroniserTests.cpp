/*
 * Checks which of the client's links are handed out for a document or folder, and under which user
 * the action queue and the list of own changes are stored. Both tests build their state through
 * the shared fixture and switch the network flag off first, so that what they queue stays in the
 * queue and can be counted.
 */
#include "tests/app/cloud/sync/CloudSyncTest.h"

namespace {

using test::cloud::Answer;
using test::cloud::CloudSyncTest;

using CloudSynchroniserTest = CloudSyncTest;

TEST_F(CloudSynchroniserTest, LinksBelongToAnItemWhosePathTheyNameInAnyCase)
{
    sync->internetReachable = false;
    const int plan = addDocument("Plan.qlf", "p");
    const int walls = xml().insertFolderToFolder(local, { .title = "Walls" }, 0);
    const auto link = [](const std::string& path) {
        auto made = std::make_shared<kLink>();
        made->path = path;
        return made;
    };
    const auto file = *document(plan);
    const auto folder = *store->paths().getFolderFromXMLWithKey(walls);
    EXPECT_FALSE(sync->linksForItem(file, local)); // the client holds no links
    // Two links spell the document's path, differing in case, and one names the folder.
    // "Local/Plan" lacks the extension, so it belongs to neither. The expected lists also fix the
    // order: matches come out as the client holds them.
    client->links = { link("local/PLAN.qlf"), link("Local/Walls"), link("Local/Plan.qlf"), link("Local/Plan") };
    const auto paths = [](const std::optional<KoofrManager::Links>& links) {
        std::vector<std::string> found;
        for (const auto& each : links.value_or(KoofrManager::Links {}))
            found.push_back(each->path);
        return found;
    };
    EXPECT_EQ(
        paths(sync->linksForItem(file, local)), (std::vector<std::string> { "local/PLAN.qlf", "Local/Plan.qlf" }));
    EXPECT_EQ(paths(sync->linksForItem(folder)), std::vector<std::string> { "Local/Walls" });
    client->links = { link("Local/Other.qlf") };
    EXPECT_FALSE(sync->linksForItem(file, local)); // none match: none, not an empty list
}

TEST_F(CloudSynchroniserTest, StoredListsCarryTheUserTheyBelongTo)
{
    Answer<> user;
    client->getUserInfoWithSuccess(user.done(), user.failure());
    ASSERT_TRUE(user.wait());
    ASSERT_FALSE(client->userID.empty());
    sync->internetReachable = false;
    sync->queue.koofrCreateFolder(local);
    sync->recordOwnChange({ { "action", "Delete" }, { "path", "Local/Gone.qlf" } });
    const auto defaults = kit::UserDefaults::standard();
    EXPECT_EQ(defaults->stringForKey(CloudActionQueue::kQueueUserKey), client->userID);
    EXPECT_EQ(defaults->stringForKey(CloudSynchroniser::kIgnoreActivitiesUserKey), client->userID);

    // While the user is not known yet, the stored owner stays.
    sync->koofrManager = newClient();
    sync->queue.koofrCreateFolder(local);
    EXPECT_EQ(defaults->stringForKey(CloudActionQueue::kQueueUserKey), client->userID);
    // The same folder was queued twice and both records count: the queue does not merge them here,
    // and changing the client drops neither.
    EXPECT_EQ(sync->queue.koofrQueue->size(), 2u);
    sync->loadIgnoreActivities();
    EXPECT_EQ(sync->ignoreActivities.size(), 1u);
}

} // namespace
