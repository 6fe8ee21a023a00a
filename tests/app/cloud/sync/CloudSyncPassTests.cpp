#include "tests/app/cloud/sync/CloudSyncTest.h"

#include "kit/foundation/Md5.h"

namespace {

using test::cloud::Answer;
using test::cloud::CloudSyncTest;

// An ASSERT inside these helpers ends only the helper, not the test that called it, so a test goes
// on after a failed wait and may fail again further down.
class CloudSyncPassTest : public CloudSyncTest {
protected:
    // A document and a folder the cloud holds too, made without the capture seeing them.
    // A document in step with the cloud: the cloud's copy and its content hash.
    void knownDocument(const std::string& name)
    {
        const std::string bytes = "bytes of " + name;
        asCloudChange([&] {
            const int key = addDocument(name, bytes);
            // The fields are read back from the new entry, so the update carries its title, file
            // name and size along with the added hash. That hash is the MD5 of the same bytes put
            // in the cloud below, which is what makes the two sides agree.
            auto fields = CatalogueFileFields::of(*document(key));
            fields.koofrHash = kit::md5Hex(bytes);
            EXPECT_TRUE(xml().updateFileWithKey(key, local, fields));
        });
        put("/Quillon/" + name, bytes);
    }
    int knownFolder(const std::string& title)
    {
        int key = 0;
        asCloudChange([&] { key = xml().insertFolderToFolder(local, { .title = title }, 0); });
        EXPECT_TRUE(store->fileManager().createDirectory("Documents/Local/" + title, false));
        put("/Quillon/" + title);
        return key;
    }
    // Goes through the client directly, not the synchroniser, so the library hears of the rename
    // only from the feed, as if another device had made it. Paths are relative to the cloud's
    // "/Quillon" folder.
    void rename(const std::string& localPath, const std::string& newName)
    {
        Answer<> renamed;
        client->renameItem(
            localPath, newName, [&](const std::optional<KoofrManager::Bytes>&) { renamed.done()(); },
            renamed.failure());
        ASSERT_TRUE(renamed.wait());
    }
    // One full pass from the roots, not recursive, run until its records are queued; the queue
    // only collects them.
    void pass()
    {
        sync->queue.maxRunning = 0;
        // The flag alone cannot end the wait: it is also down before the feed is asked for, while
        // the mounts are still being fetched. A request beyond this count proves that this pass
        // got as far as the feed.
        const auto before = requestsTo("/activity").size();
        sync->pass.syncKoofrMountsAndActivities(false, true);
        ASSERT_TRUE(kit::RunLoop::main().runUntil(
            [&] { return requestsTo("/activity").size() > before && !sync->pass.fetchingActivities; }, 120));
    }
    // The library's "Shared" root, made when missing: a second root of that name would be found by
    // no path.
    int sharedRoot()
    {
        const auto* root = xml().getRootByTitle("Shared");
        return root ? root->intAttribute("key") : xml().addRoot("Shared");
    }
    std::optional<std::string> storedID() const
    {
        return kit::UserDefaults::standard()->stringForKey(CloudSyncPass::kLastActivityIDKey);
    }
    // A folder-synchronise record for every root, as a pass from the roots queues.
    std::vector<std::string> rootRecords() const
    {
        std::vector<std::string> records;
        // Written in the form queued() gives: the action code, the folder key, then the recursive
        // flag, so a root with key 1 gives "8 1 0". Roots are read at the time of the call, so one
        // that a pass has just made is included.
        for (const auto* root : store->getXMLTree().getRootNodes())
            records.push_back("8 " + root->attribute("key") + " 0");
        return records;
    }
    std::vector<kActivity> feed()
    {
        Answer<std::vector<kActivity>> read;
        client->getActivities("", read.done<std::vector<kActivity>>(), read.failure());
        EXPECT_TRUE(read.wait());
        return read.value.value_or(std::vector<kActivity> {});
    }
};

// The reply lists the newest entry first, while newEntries returns the oldest first, so that
// changes are applied in the order they happened. Reading stops at the stored id or at an entry
// older than the stored time, whichever comes first.
TEST_F(CloudSyncPassTest, TheFeedIsReadFromTheEntryAfterTheCursor)
{
    const auto entry = [](const std::string& id, std::int64_t time) {
        kActivity made;
        made.id = id;
        made.timestamp = kit::Value(time);
        return made;
    };
    const std::vector<kActivity> reply { entry("e4", 40), entry("e3", 30), entry("e2", 30), entry("e1", 20) };
    struct Case {
        const char* name;
        std::string id;
        double time;
        std::vector<std::string> applied;
    };
    // With time 30 and id "e1", e4 at 40 is newer, e3 and e2 at 30 are not older than the stored
    // time, and e1 ends the reading, which leaves e2, e3, e4. With 30.5 and an unknown id, e3 at
    // 30 is already too old, so only e4 is left.
    const Case cases[] = {
        { "up to the stored id, whatever the times after it", "e3", 0, { "e4" } },
        { "an older time stops", "none", 30.5, { "e4" } },
        { "the stored time with another id is applied", "e1", 30, { "e2", "e3", "e4" } },
        { "nothing new", "e4", 40, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> applied;
        for (const auto& each : CloudSyncPass::newEntries(reply, c.id, c.time))
            applied.push_back(each.id);
        EXPECT_EQ(applied, c.applied);
    }
}

TEST_F(CloudSyncPassTest, AFirstPassAppliesNothingAndStoresTheNewestEntry)
{
    knownDocument("Plan.qlf");
    // Made before any cursor is stored, so the entry is in the feed when the first pass reads it,
    // yet the library must keep the old name.
    rename("Local/Plan.qlf", "Other.qlf");
    pass();
    EXPECT_TRUE(xml().getItemAtPath("Local/Plan.qlf"));
    const auto newest = feed();
    ASSERT_FALSE(newest.empty());
    EXPECT_EQ(storedID(), newest.front().id);
    EXPECT_EQ(queued(), rootRecords());
    EXPECT_TRUE(xml().getRootByTitle("Shared")); // made for the account's shares
}

TEST_F(CloudSyncPassTest, RemoteRenamesDeletionsAndMovesReachTheLibrary)
{
    const int walls = knownFolder("Walls");
    knownFolder("Roof");
    knownFolder("Taken");
    knownDocument("Plan.qlf");
    knownDocument("Gone.qlf");
    knownDocument("Door.qlf");
    knownDocument("Mine.qlf");
    pass(); // sets the cursor
    // Drops the root records of the first pass, so the comparison at the end sees only what the
    // second one queued.
    clearQueue();

    rename("Local/Plan.qlf", "Site.qlf");
    // The move of Door.qlf below goes into "Attic", which the library has only once this rename is
    // applied, so the result depends on entries being taken oldest first.
    rename("Local/Roof", "Attic");
    rename("Local/Walls", "Taken"); // taken here: skipped
    rename("Local/Mine.qlf", "Ours.qlf");
    // The recorded paths differ from the feed's in letter case and in outer slashes on purpose:
    // the entry must still be recognised as the device's own. Once matched, the record is used up,
    // which is why ignoreActivities must be empty after the pass.
    sync->recordOwnChange(
        { { "action", "Rename" }, { "fromPath", "/local/mine.qlf" }, { "toPath", "Local/Ours.qlf/" } });
    standin.control("remove", { { "email", "ann@example.com" }, { "path", "/Quillon/Gone.qlf" } });
    standin.control("move",
        { { "email", "ann@example.com" }, { "path", "/Quillon/Door.qlf" }, { "newPath", "/Quillon/Attic/Door.qlf" } });
    pass();

    EXPECT_TRUE(xml().getItemAtPath("Local/Site.qlf"));
    // The bytes still name Plan.qlf because knownDocument made them from the first name. Finding
    // them under the new name shows that the file on disk was renamed along with its catalogue
    // entry.
    EXPECT_EQ(
        kit::readFileContents(store->folders().userDataFolder() + "/Documents/Local/Site.qlf"), "bytes of Plan.qlf");
    EXPECT_TRUE(xml().getItemAtPath("Local/Attic"));
    EXPECT_TRUE(std::filesystem::is_directory(store->folders().userDataFolder() + "/Documents/Local/Attic"));
    EXPECT_TRUE(xml().getItemAtPath("Local/Walls"));
    EXPECT_EQ(xml().getFolderByKey(walls)->attribute("title"), "Walls");
    EXPECT_TRUE(xml().getItemAtPath("Local/Mine.qlf")); // the own rename is not applied again
    EXPECT_FALSE(xml().getItemAtPath("Local/Gone.qlf"));
    EXPECT_TRUE(xml().getItemAtPath("Local/Attic/Door.qlf"));
    EXPECT_FALSE(xml().getItemAtPath("Local/Door.qlf"));
    EXPECT_TRUE(sync->ignoreActivities.empty());
    // Nothing of it goes back to the cloud.
    EXPECT_EQ(queued(), rootRecords());
    // The calls are not cleared between the passes, so this one call covers both: several applied
    // entries lead to a single notice to the screen.
    EXPECT_EQ(screen->callsTo("fileOrDirChanged").size(), 1u);
}

// Hands entries straight to apply, without a feed or a cursor. Each must be refused with false and
// leave the catalogue text exactly as it was.
TEST_F(CloudSyncPassTest, UnsafeNamesAndRootDeletionsFromTheFeedChangeNothing)
{
    knownFolder("Walls");
    knownDocument("Plan.qlf");
    const auto entry = [](int type, const std::string& path, const std::string& newPath) {
        kActivity made;
        made.type = type;
        made.path = path;
        made.pathNew = newPath;
        return made;
    };
    // A last part of ".." would turn "Documents/Local/.." into "Documents" itself, while "", "/"
    // and "Local/" leave no name to use. The last two entries name the root itself, with and
    // without outer slashes.
    const kActivity entries[] = {
        entry(2, "Local/Plan.qlf", "Local/.."),
        entry(2, "Local/Walls", "Local/.."),
        entry(2, "Local/Plan.qlf", ""),
        entry(2, "Local/Walls", "/"),
        entry(5, "Local/Plan.qlf", "Local/Walls/.."),
        entry(5, "Local/Walls", "Local/"),
        entry(3, "Local", ""),
        entry(3, "/Local/", ""),
    };
    const auto before = xml().xmlData();
    for (const auto& each : entries) {
        SCOPED_TRACE(each.path + " → " + each.pathNew);
        EXPECT_FALSE(sync->pass.apply(each));
        EXPECT_EQ(xml().xmlData(), before);
    }
    // Comparing the catalogue says nothing about the disk, so the file and the folder are looked
    // for there as well.
    EXPECT_TRUE(std::filesystem::exists(store->folders().userDataFolder() + "/Documents/Local/Plan.qlf"));
    EXPECT_TRUE(std::filesystem::is_directory(store->folders().userDataFolder() + "/Documents/Local/Walls"));
}

TEST_F(CloudSyncPassTest, AVanishedShareLosesItsFolderWithoutACloudDeletion)
{
    // No mount stands behind this folder, so to the pass it is a share the account no longer has.
    // Adding it as the cloud's change keeps the insertion itself out of the queue.
    asCloudChange([&] { ASSERT_TRUE(xml().insertFolderToFolder(sharedRoot(), { .title = "Gone share" }, 0)); });
    ASSERT_TRUE(xml().getItemAtPath("Shared/Gone share"));
    ASSERT_TRUE(store->fileManager().createDirectory("Documents/Shared/Gone share", false));
    pass();
    EXPECT_FALSE(xml().getItemAtPath("Shared/Gone share"));
    EXPECT_TRUE(xml().getItemAtPath("Shared")); // the root stays
    // Only folder-synchronise records may be queued; a deletion would carry another code.
    // Comparing the space too keeps a longer code that starts with 8 from passing.
    for (const auto& record : queued())
        EXPECT_EQ(record.substr(0, 2), "8 ");
}

// A failed or incomplete mount list must not be taken for an empty one: that would make every
// share look vanished and remove its folder, as in the test above.
TEST_F(CloudSyncPassTest, AMountListThatIsNoAnswerLeavesTheSharesTheirDocumentsAndNames)
{
    account("bob@example.com");
    share("bob@example.com", "/Quillon/North", "Quillon.North", "ann@example.com");
    // The client loaded its mounts during set-up, before the share existed, so they are loaded
    // again here.
    loadMounts(*client);
    int north = 0;
    int plan = 0;
    asCloudChange([&] {
        north = xml().insertFolderToFolder(sharedRoot(), { .title = "North" }, 0);
        ASSERT_TRUE(store->fileManager().createDirectory("Documents/Shared/North", false));
        plan = addDocument("Plan.qlf", "plan", north);
        auto fields = CatalogueFileFields::of(*document(plan, north));
        fields.koofrHash = kit::md5Hex(std::string("plan"));
        EXPECT_TRUE(xml().updateFileWithKey(plan, north, fields));
    });
    pass(); // a good answer first: the share is the account's
    ASSERT_TRUE(xml().getItemAtPath("Shared/North/Plan.qlf"));
    const auto defaults = kit::UserDefaults::standard();
    const auto names = defaults->objectForKey("sharedMountNameTranslations");
    ASSERT_TRUE(names);
    const auto sockets = client->webSockets;
    struct Reply {
        const char* name;
        int status;
        nlohmann::json body; // none when null
    };
    const Reply replies[] = {
        { "500", 500, { { "error", { { "code", "InternalError" } } } } },
        { "503 without a body", 503, nullptr },
        { "200 without a body", 200, nullptr },
        { "200 without mounts", 200, nlohmann::json::object() },
    };
    for (const auto& reply : replies) {
        SCOPED_TRACE(reply.name);
        nlohmann::json fault = { { "match", "/api/v2/mounts" }, { "mode", "status" }, { "status", reply.status } };
        // A null body leaves the key out of the fault, while the empty object of the last case is
        // not null and is sent as a real body without mounts.
        if (!reply.body.is_null())
            fault["body"] = reply.body;
        standin.control("fault", fault);
        const auto asked = requestsTo("/api/v2/mounts").size();
        sync->pass.syncKoofrMountsAndActivities(false, true);
        // pass() would wait for a feed request; this wait ends with the mount reply, so it does
        // not depend on the feed being read after a bad answer.
        ASSERT_TRUE(kit::RunLoop::main().runUntil(
            [&] { return requestsTo("/api/v2/mounts").size() > asked && !sync->pass.fetchingMounts; }, 120));
        ASSERT_TRUE(xml().getItemAtPath("Shared/North/Plan.qlf"));
        EXPECT_EQ(documentBytes("Plan.qlf", north), "plan");
        EXPECT_EQ(defaults->objectForKey("sharedMountNameTranslations"), names);
        EXPECT_EQ(client->webSockets, sockets);
        EXPECT_EQ(client->mounts.size(), 2u);
    }
    pass(); // and the next good answer finds them in place
    EXPECT_TRUE(xml().getItemAtPath("Shared/North/Plan.qlf"));
}

// Both documents get a link in the cloud, but only Shown.qlf is loaded on the screen, so only it
// may be marked, and only when links were asked for.
TEST_F(CloudSyncPassTest, LinksMarkOnlyTheLoadedDocuments)
{
    knownDocument("Shown.qlf");
    knownDocument("Hidden.qlf");
    const int shown = xml().getItemAtPath("Local/Shown.qlf")->intAttribute("key");
    screen->loadedFiles.insert({ shown, local });
    for (const char* path : { "Local/Shown.qlf", "Local/Hidden.qlf" }) {
        Answer<std::shared_ptr<kLink>> made;
        client->createDownloadLinkForPath(path, made.done<std::shared_ptr<kLink>>(), made.failure());
        ASSERT_TRUE(made.wait());
    }
    for (const bool refresh : { false, true }) {
        SCOPED_TRACE(refresh ? "links asked for" : "links not asked for");
        screen->calls.clear();
        sync->pass.refreshCloudLinks = refresh;
        pass();
        // pass() waits for the feed, not for the links, so their reply may come later. When links
        // were not asked for, the condition holds at once.
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !refresh || !screen->calls.empty(); }, 120));
        EXPECT_EQ(screen->callsTo("setFileHasLink"),
            refresh ? std::vector<std::string> { "setFileHasLink " + std::to_string(shown) + " " + std::to_string(local)
                + " 1" }
                    : std::vector<std::string> {});
        // The request for links lasts for one pass: the pass lowers the flag itself.
        EXPECT_FALSE(sync->pass.refreshCloudLinks);
    }
}

TEST_F(CloudSyncPassTest, APassStartedWhileAnotherWaitsForTheFeedReadsItAfterward)
{
    knownDocument("Plan.qlf");
    pass(); // sets the cursor
    clearQueue();
    const auto readsBefore = requestsTo("/activity").size();
    // The first pass's feed reply is made when it is asked, before the rename below, and held
    // until released: the second pass certainly starts while that read is under way.
    standin.control("fault", { { "match", "/api/v2/user/activity" }, { "mode", "hold" }, { "pieceBytes", 8 } });
    sync->pass.syncKoofrMountsAndActivities(false, true);
    // Stops the first pass at a known point: its mounts are done and its feed request is out, with
    // the reply held. The second pass can then fetch mounts without being turned away.
    ASSERT_TRUE(kit::RunLoop::main().runUntil(
        [&] { return requestsTo("/activity").size() > readsBefore && !sync->pass.fetchingMounts; }, 120));

    // Another device renames the document; a second pass starts for it.
    rename("Local/Plan.qlf", "Site.qlf");
    sync->pass.syncKoofrMountsAndActivities(false, false);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !sync->pass.fetchingMounts; }, 120));
    ASSERT_TRUE(sync->pass.fetchingActivities) << "the first pass's read must still be under way";
    ASSERT_EQ(requestsTo("/activity").size(), readsBefore + 1) << "the second pass read while the first read ran";

    standin.control("release");
    // The flag must stay up from the first read through the follow-up one, or this wait could end
    // before the second request. The held reply predates the rename, so only the second read can
    // bring Site.qlf.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !sync->pass.fetchingActivities; }, 120));
    EXPECT_EQ(requestsTo("/activity").size(), readsBefore + 2);
    EXPECT_TRUE(xml().getItemAtPath("Local/Site.qlf"));
    EXPECT_FALSE(xml().getItemAtPath("Local/Plan.qlf"));
}

TEST_F(CloudSyncPassTest, APassWhileAnotherFetchesMountsDoesNothing)
{
    // Raised by hand to stand for a pass still fetching mounts; koofrMounts is set as a marker
    // that a pass clears when it begins.
    sync->pass.fetchingMounts = true;
    sync->koofrMounts = true;
    const auto before = requests().size();
    sync->pass.syncKoofrMountsAndActivities(true, true);
    EXPECT_EQ(requests().size(), before);
    EXPECT_TRUE(sync->koofrMounts); // not cleared: no pass began
}

} // namespace
