#include "tests/app/cloud/sync/CloudSyncTest.h"

#include "tests/support/LogCapture.h"
#include "tests/support/Stage.h"

#include "app/library/StoreOperations.h"

#include "kit/foundation/AtomicFile.h"
#include "kit/foundation/Md5.h"

namespace {

using test::cloud::CloudSyncTest;

class CloudActionQueueTest : public CloudSyncTest {
protected:
    // Reads the stored list, not the synchroniser's copy in memory. A key that was never written
    // gives an empty array, so sizes can be compared before and after a change.
    kit::Value::Array ownChanges() const
    {
        return kit::UserDefaults::standard()
            ->arrayForKey(CloudSynchroniser::kIgnoreActivitiesKey)
            .value_or(kit::Value::Array {});
    }
    // The count includes requests from earlier in the test, so a test that already caused some
    // takes a count first and compares with that.
    std::size_t requestCount(const std::string& operation) const { return requestsTo("/files/" + operation).size(); }
    // The replies to the next `count` uploads stop after their first byte until `release`.
    void holdNextUploads(int count = 1) const
    {
        // One fault is set for each upload to be held, so uploads beyond `count` are answered
        // normally.
        for (int index = 0; index < count; ++index)
            standin.control("fault",
                { { "match", "/content/api/v2/mounts/" + mountId + "/files/put" }, { "mode", "hold" },
                    { "pieceBytes", 1 } });
    }
    void release() const { standin.control("release", {}); }
    bool ownDeletionOf(const std::string& path) const
    {
        // The whole value is compared, so a record matches only with exactly these two fields.
        const kit::Value wanted(kit::Value::Dictionary { { "action", "Delete" }, { "path", path } });
        const auto changes = ownChanges();
        return std::find(changes.begin(), changes.end(), wanted) != changes.end();
    }
    // A folder's removal starts by renaming it aside.
    bool ownRemovalOfFolder(const std::string& path) const
    {
        const auto changes = ownChanges();
        // Only the action and the old path are compared, because the new path holds an aside name
        // chosen for the record, which the caller does not know.
        return std::any_of(changes.begin(), changes.end(), [&](const kit::Value& change) {
            const auto* record = change.dictionary();
            return record && ::cloud::textField(*record, "action") == "Rename"
                && ::cloud::textField(*record, "fromPath") == path;
        });
    }
    // The document of `path` inside a deleted folder, as this device last saw it in the cloud.
    static kit::Value knownDocument(const std::string& path, const std::string& bytes)
    {
        // The path is relative to the deleted folder: "Old.qlf", not "Local/Shed/Old.qlf". The
        // hash is the hex MD5 of the content.
        return kit::Value::Dictionary { { "path", path }, { "koofrHash", kit::md5Hex(bytes) } };
    }
};

// Six uploads are queued and as many as the limit allows are held at the service. File locks show
// which ones started, and the request count shows that they were sent together rather than one
// after the other.
TEST_F(CloudActionQueueTest, TransfersRunSideBySideUpToTheLimit)
{
    // Offline, the six uploads pile up without starting. Online, the first would already be
    // running while the later ones are added.
    sync->internetReachable = false;
    std::vector<int> documents;
    for (int index = 0; index < 6; ++index)
        documents.push_back(addDocument("Plan " + std::to_string(index) + ".qlf", std::string(1000, 'p')));
    // Only the first batch is held. The two uploads left over start after the release and need no
    // hold.
    holdNextUploads(CloudActionQueue::kDefaultMaxRunning);
    sync->internetReachable = true;
    sync->queue.executeKoofrAction();
    // The main loop does not turn between the start and these lock checks, so they show what the
    // one call started by itself, with no reply to make room for more.
    std::vector<bool> locked;
    for (const int key : documents)
        locked.push_back(sync->transfers.isFileWithKeyLocked(key, std::nullopt, local));
    // Uploads start in the order they were added, so the first four documents are locked and the
    // last two are not. The literal list assumes a limit of four and has to change together with
    // kDefaultMaxRunning.
    EXPECT_EQ(locked, (std::vector<bool> { true, true, true, true, false, false }));
    // Every running upload reached the service while none of them has been answered.
    EXPECT_TRUE(kit::RunLoop::main().runUntil(
        [&] { return requestCount("put") == std::size_t(CloudActionQueue::kDefaultMaxRunning); }, 120));
    release();
    waitIdle();
    // Four held uploads plus the two that waited: each document is sent exactly once.
    EXPECT_EQ(requestCount("put"), 6u);
    EXPECT_EQ(cloudNames().size(), 6u);
    EXPECT_TRUE(storedQueue().empty());
}

// A record waits while an older one of its item runs, though a record of another item passes it.
TEST_F(CloudActionQueueTest, ARecordWaitsForTheOlderRecordOfItsItem)
{
    struct Case {
        const char* name;
        std::function<void()> queue; // an upload (held by the service), a record behind it, one of another item
        // Looks for the noted own change of the record behind the upload, which is there as soon
        // as that record's request goes out.
        std::function<bool()> behindStarted;
        std::function<bool()> cloudAfter;
    };
    const Case cases[] = {
        { "a deletion waits for the upload of its document",
            [&] {
                // Adding the document queues its upload and inserting the folder queues its
                // creation, so with the explicit deletion between them there are three records.
                addDocument("Plan.qlf", "plan");
                sync->queue.koofrDeleteFile("Plan.qlf", kit::md5Hex("plan"), 0, local);
                xml().insertFolderToFolder(local, { .title = "Walls" }, 0);
            },
            [&] { return ownDeletionOf("Local/Plan.qlf"); },
            [&] { return cloudNames() == std::vector<std::string> { "Walls" }; } },
        { "a folder's deletion waits for an upload into it",
            [&] {
                // The folder and its old document exist in the cloud beforehand, so the case
                // queues only the upload of Plan.qlf, the folder's deletion and the creation of
                // Attic.
                put("/Quillon/Shed/Old.qlf", "old");
                int shed = 0; // the cloud's own folder: no record of its own
                asCloudChange([&] { shed = xml().insertFolderToFolder(local, { .title = "Shed" }, 0); });
                addDocument("Plan.qlf", "plan", shed);
                sync->queue.koofrDeleteFolder(
                    local, "Shed", { knownDocument("Old.qlf", "old"), knownDocument("Plan.qlf", "plan") });
                xml().insertFolderToFolder(local, { .title = "Attic" }, 0);
            },
            [&] { return ownRemovalOfFolder("Local/Shed"); },
            [&] {
                // Walls is left over from the first case: the cases share one cloud and must run
                // in this order.
                return cloudNames() == std::vector<std::string> { "Attic", "Walls" };
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sync->internetReachable = false;
        c.queue();
        // Guards the setup. With another number of records, the wait for two remaining ones below
        // would prove something else.
        ASSERT_EQ(queued().size(), 3u);
        // A single hold is enough, since each case has only one upload.
        holdNextUploads();
        sync->internetReachable = true;
        sync->queue.executeKoofrAction();
        // The record of the other item has ended: the queue looked again for records to start.
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return queued().size() == 2; }, 120));
        // The queue has had its chance to start the record behind, because the end of the other
        // item's record made it look again. Only the rule about the same item still keeps it back.
        EXPECT_FALSE(c.behindStarted());
        release();
        waitIdle();
        // The end state depends on the order too: had the deletion run first, the upload would
        // have left its document in the cloud.
        EXPECT_TRUE(c.cloudAfter());
    }
}

// With records of several items running side by side, each item's requests reach the service in
// the order of its records, and none before the answer to the one before it went out: an upload
// never overlaps the deletion of its document.
TEST_F(CloudActionQueueTest, AnItemsRequestsKeepTheirOrderWhileOtherItemsRunBesideThem)
{
    constexpr int kItems = 6;
    sync->internetReachable = false;
    std::vector<std::string> names;
    // Each item gets three records: the upload queued by addDocument, a deletion, and a second
    // upload. That makes eighteen records competing for the running places.
    for (int index = 0; index < kItems; ++index) {
        names.push_back("Plan-" + std::to_string(index) + ".qlf");
        const int key = addDocument(names.back(), std::string(4000, static_cast<char>('a' + index)));
        // The hash given is that of the content the first upload sends, so the deletion names the
        // very version in front of it.
        sync->queue.koofrDeleteFile(
            names.back(), kit::md5Hex(std::string(4000, static_cast<char>('a' + index))), key, local);
        // The last argument keeps this upload beside the first one. With false, the duplicate rule
        // would move the first upload behind the deletion and the item would have two records
        // instead of three.
        sync->queue.koofrUploadFile(key, local, true);
        // Set twice for each item, once for each of its uploads.
        slowNext("put", 2, 16); // an answer that takes a while leaves room for a request that overtakes
        slowNext("put", 2, 16);
    }
    sync->internetReachable = true;
    sync->queue.executeKoofrAction();
    waitIdle();
    // Two requests overlap if each was received before the other was answered. Spans 10 to 30 and
    // 20 to 40 overlap, as 10 < 40 and 20 < 30. Spans 10 to 20 and 20 to 40 do not, as 20 < 20
    // fails, so a request sent right upon the answer is allowed.
    const auto overlap = [](const Json& one, const Json& other) {
        return one.value("received", 0) < other.value("answered", 0)
            && other.value("received", 0) < one.value("answered", 0);
    };
    // Requests that name none of the items are left out. With single-digit indices no name is
    // contained in another, so a request is filed under one item at most.
    std::vector<std::pair<std::string, Json>> itemRequests; // (item, request), in the order received
    for (const auto& request : requests())
        for (const auto& name : names)
            if (request["target"].get<std::string>().find(name) != std::string::npos)
                itemRequests.emplace_back(name, request);
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        std::vector<std::string> kinds;
        // The item's request before the current one. It is empty for the first, which has nothing
        // to be compared with.
        std::optional<Json> previous;
        for (const auto& [item, request] : itemRequests) {
            if (item != name)
                continue;
            const std::string path = request["path"];
            // Keeps what follows the last slash, so a path ending in "/files/put" gives "put".
            kinds.push_back(path.substr(path.rfind('/') + 1));
            if (previous) {
                EXPECT_FALSE(overlap(*previous, request));
            }
            previous = request;
        }
        // A missing, repeated or swapped request shows up here, even where no two requests
        // overlapped.
        EXPECT_EQ(kinds, (std::vector<std::string> { "put", "remove", "put" }));
    }
    // The queue did run records of different items side by side.
    EXPECT_TRUE(std::any_of(itemRequests.begin(), itemRequests.end(), [&](const auto& one) {
        // Without at least one overlap between different items, the checks above would also pass
        // for a queue that runs one record at a time.
        return std::any_of(itemRequests.begin(), itemRequests.end(),
            [&](const auto& other) { return one.first != other.first && overlap(one.second, other.second); });
    }));
    // The second upload brings each document back, so all six names are present at the end.
    EXPECT_EQ(cloudNames(), names);
}

// Each case starts from an empty queue, adds records and compares their text form. The leading
// number is the action: 0 uploads, 1 downloads, 2 deletes a file, 4 creates, 5 renames, 6 deletes,
// 7 moves and 8 synchronises a folder. A trailing "!" marks an upload that skips the check.
TEST_F(CloudActionQueueTest, AddsFollowTheDuplicateRules)
{
    sync->internetReachable = false; // nothing runs: the queue only collects
    // This and the folder below queue records of their own, which the reset at the start of each
    // case clears away.
    const int plan = addDocument("Plan.qlf", "p");
    const int walls = xml().insertFolderToFolder(local, { .title = "Walls" }, 0);
    auto& queue = sync->queue;
    struct Case {
        const char* name;
        std::function<void()> act;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        { "signed out: nothing is kept",
            [&] {
                // The flag is set back at the end of the case, since the following cases run on
                // the same fixture and need to be signed in.
                kit::UserDefaults::standard()->setBool(CloudSynchroniser::kLoginKey, false);
                queue.koofrUploadFile(plan, local, false);
                queue.koofrCreateFolder(walls);
                kit::UserDefaults::standard()->setBool(CloudSynchroniser::kLoginKey, true);
            },
            {} },
        { "a second upload of a path moves the first to the end",
            [&] {
                // The queue goes from upload, creation to creation, upload: the path keeps a
                // single record, now in the last place.
                queue.koofrUploadFile(plan, local, false);
                queue.koofrCreateFolder(walls);
                queue.koofrUploadFile(plan, local, false);
            },
            { "4 Local/Walls", "0 Local/Plan.qlf" } },
        { "an upload that skips the check stays beside the other",
            [&] {
                // The flag is part of what makes two uploads equal, so these two records of one
                // path both stay.
                queue.koofrUploadFile(plan, local, false);
                queue.koofrUploadFile(plan, local, true);
            },
            { "0 Local/Plan.qlf", "0 Local/Plan.qlf !" } },
        { "a download of the same cloud name into the same folder is dropped, whatever the document",
            [&] {
                // The second call differs only in its document key, 7, and is dropped, so the
                // first record keeps its 0. The third names another folder and the fourth another
                // spelling, as case counts, and both are kept.
                queue.koofrDownloadFile("Door.qlf", 0, local);
                queue.koofrDownloadFile("Door.qlf", 7, local);
                queue.koofrDownloadFile("Door.qlf", 0, walls);
                queue.koofrDownloadFile("door.qlf", 0, local);
            },
            { "1 Door.qlf 0 " + std::to_string(local), "1 Door.qlf 0 " + std::to_string(walls),
                "1 door.qlf 0 " + std::to_string(local) } },
        { "a synchronisation of a folder with the same depth is dropped",
            [&] {
                // The flag for the depth is compared along with the folder: the second call
                // repeats the first and is dropped, while the third asks for the other depth and
                // stays.
                queue.koofrSynchFolder(walls, true);
                queue.koofrSynchFolder(walls, true);
                queue.koofrSynchFolder(walls, false);
            },
            { "8 " + std::to_string(walls) + " 1", "8 " + std::to_string(walls) + " 0" } },
        { "deletes, renames, creations and moves are never dropped",
            [&] {
                // The same five calls run twice and must leave ten records in the order of the
                // calls.
                for (int twice = 0; twice < 2; ++twice) {
                    queue.koofrDeleteFile("Plan.qlf", "", 0, local);
                    queue.koofrRenameFolder(walls, "Old");
                    queue.koofrCreateFolder(walls);
                    queue.koofrMoveFolder(walls, local, "Walls");
                    queue.koofrDeleteFolder(local, "Walls", {});
                }
            },
            { "2 Local/Plan.qlf 0", "5 Local/Walls", "4 Local/Walls", "7 Local/Walls", "6 Walls " + std::to_string(local),
                "2 Local/Plan.qlf 0", "5 Local/Walls", "4 Local/Walls", "7 Local/Walls",
                "6 Walls " + std::to_string(local) } },
        { "a rename of a document the catalogue lacks is not queued",
            [&] { queue.koofrRenameFile(99, local, "Old.qlf"); }, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The queue exists in memory and under its key in the user defaults. Both are emptied, so
        // no record of the case before counts as a duplicate in this one.
        queue.koofrQueue = kit::Value::Array {};
        kit::UserDefaults::standard()->setObject(CloudActionQueue::kQueueKey, kit::Value::Array {});
        c.act();
        EXPECT_EQ(queued(), c.expected);
    }
}

// The service is reachable here, so each call sends its request at once. The test looks at the
// noted own change before the main loop turns, then lets the reply in and checks the cloud. Each
// case builds on the cloud the one before it left, so their order matters.
TEST_F(CloudActionQueueTest, EachCloudChangeIsRequestedWithItsOwnChangeStoredBeforeTheReply)
{
    for (const char* path : { "/Quillon/Old.qlf", "/Quillon/Gone.qlf" })
        put(path, "o");
    // The cloud starts in the state before the local changes: Shed is later renamed to Barn, and
    // Attic is moved into House.
    put("/Quillon/Shed");
    put("/Quillon/Attic");
    // The catalogue as it is after the local changes, made without queueing anything.
    int plan = 0;
    int barn = 0;
    int attic = 0;
    int house = 0;
    // Carried out of the lambda, because a fatal assertion inside it would leave only the lambda
    // and let the test go on.
    bool moved = false;
    asCloudChange([&] {
        plan = addDocument("Plan.qlf", "p");
        barn = xml().insertFolderToFolder(local, { .title = "Barn" }, 0);
        attic = xml().insertFolderToFolder(local, { .title = "Attic" }, 0);
        house = xml().insertFolderToFolder(local, { .title = "House" }, 0);
        moved = xml().moveFolder(attic, house, 0, "Attic");
    });
    ASSERT_TRUE(moved);
    auto& queue = sync->queue;
    using Change = kit::Value::Dictionary;
    struct Case {
        const char* name;
        // Queues the change. With nothing else waiting, it starts within the call.
        std::function<void()> act;
        // Once the request went out.
        std::function<std::optional<Change>()> ownChange;
        // Names at the top level only: once Attic has moved into House it no longer appears.
        std::vector<std::string> cloudAfter;
    };
    // A folder's removal first renames it aside, under the name its record holds.
    const auto renamedAside = [&](const std::string& path) {
        // Has to be called after the act and before the reply. The last record is then the
        // deletion just queued, and its aside name can be read from it.
        const auto* record = sync->queue.koofrQueue->back().dictionary();
        return Change { { "action", "Rename" }, { "fromPath", path },
            { "toPath", "Local/" + ::cloud::textField(*record, "asideName") } };
    };
    const Case cases[] = {
        { "delete a file", [&] { queue.koofrDeleteFile("Gone.qlf", kit::md5Hex("o"), 0, local); },
            [] { return Change { { "action", "Delete" }, { "path", "Local/Gone.qlf" } }; },
            { "Attic", "Old.qlf", "Shed" } },
        { "rename a file", [&] { queue.koofrRenameFile(plan, local, "Old.qlf"); },
            [] { return Change { { "action", "Rename" }, { "fromPath", "Local/Old.qlf" }, { "toPath", "Local/Plan.qlf" } }; },
            { "Attic", "Plan.qlf", "Shed" } },
        { "create a folder", [&] { queue.koofrCreateFolder(house); }, [] { return std::optional<Change>(); },
            { "Attic", "House", "Plan.qlf", "Shed" } },
        { "rename a folder", [&] { queue.koofrRenameFolder(barn, "Shed"); },
            [] { return Change { { "action", "Rename" }, { "fromPath", "Local/Shed" }, { "toPath", "Local/Barn" } }; },
            { "Attic", "Barn", "House", "Plan.qlf" } },
        { "move a folder", [&] { queue.koofrMoveFolder(attic, local, "Attic"); },
            [] {
                // The target lies in House because the catalogue already holds the folder there.
                // The call passes only the old parent and the old name.
                return Change { { "action", "Move" }, { "fromPath", "Local/Attic" }, { "toPath", "Local/House/Attic" } };
            },
            { "Barn", "House", "Plan.qlf" } },
        { "delete a folder, its path worked out as it runs", [&] { queue.koofrDeleteFolder(local, "Barn", {}); },
            [&] { return renamedAside("Local/Barn"); }, { "House", "Plan.qlf" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Own changes of earlier cases may still be in the list, so growth is measured against
        // this count.
        const auto before = ownChanges().size();
        c.act();
        // Nothing has been answered yet: the main loop has not run since the request went out.
        ASSERT_TRUE(sync->queue.koofrActionExecuting);
        if (const auto ownChange = c.ownChange()) {
            ASSERT_EQ(ownChanges().size(), before + 1);
            EXPECT_EQ(ownChanges().back(), kit::Value(*ownChange));
            // The copy in memory and the stored one must both end with the change.
            EXPECT_EQ(sync->ignoreActivities.back(), kit::Value(*ownChange));
        } else {
            // A creation notes no change of its own.
            EXPECT_EQ(ownChanges().size(), before);
        }
        // The queue has to be empty before the next case, or its record would wait behind this one
        // instead of starting at once.
        waitIdle();
        EXPECT_EQ(cloudNames(), c.cloudAfter);
    }
    EXPECT_TRUE(storedQueue().empty());
}

// The user renames a document and a folder the cloud holds: each rename's request reaches the cloud
// with the catalogue and the queue on disk as they are after the rename, so that a process ended
// then starts again from the new name with the rename still to be confirmed.
TEST_F(CloudActionQueueTest, ARenameReachesTheCloudOnlyOnceItsCatalogueAndRecordAreOnDisk)
{
    // The document and folder are brought to the cloud first, so that the later changes are
    // renames of something it holds and not first uploads.
    const int plan = addDocument("Plan.qlf", "p");
    const int shed = xml().insertFolderToFolder(local, { .title = "Shed" }, 0);
    ASSERT_TRUE(store->fileManager().createDirectory("Documents/Local/Shed", false));
    waitIdle();
    ASSERT_EQ(cloudNames(), (std::vector<std::string> { "Plan.qlf", "Shed" }));
    const std::string cataloguePath = store->folders().userDataFolder() + "/" + DocumentFolders::kCatalogueFileName;
    const std::string settingsPath = kit::UserDefaults::standard()->path();
    struct Case {
        const char* name;
        std::function<void()> rename;
        // Text that the catalogue file must contain when the request arrives.
        const char* inCatalogue;
        CloudActionQueue::Action action;
        const char* newPathField;
        const char* newPath;
    };
    const Case cases[] = {
        { "a document",
            [&] {
                // The fields as they were before the rename are kept, because storing the entry
                // takes both the new and the old ones.
                const auto before = CatalogueFileFields::of(*document(plan));
                const auto renamed = library->renameDocumentFile(local, "Plan.qlf", "Site");
                ASSERT_TRUE(renamed);
                auto fields = before;
                // The file name is the one the rename returned, not one put together here, so
                // catalogue and disk agree.
                fields.file = *renamed;
                fields.title = "Site";
                ASSERT_TRUE(library->storeCatalogueEntry(plan, local, fields, before));
            },
            R"(file="Site.qlf")", CloudActionQueue::kRenameFile, "newFilePath", "Local/Site.qlf" },
        { "a folder", [&] { ASSERT_EQ(library->renameFolder(shed, "Barn", { .title = "Barn" }), "Barn"); },
            R"(title="Barn")", CloudActionQueue::kRenameFolder, "newFolderPath", "Local/Barn" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = requestCount("rename");
        standin.control(
            "fault", { { "match", filesOperation("rename") }, { "noteFiles", { cataloguePath, settingsPath } } });
        c.rename();
        waitIdle();
        const auto renames = requestsTo("/files/rename");
        // Exactly one rename may be added, so the last one in the list belongs to this case.
        ASSERT_EQ(renames.size(), before + 1);
        const auto& onDisk = renames.back()["filesAtArrival"];
        ASSERT_TRUE(onDisk.contains(cataloguePath) && onDisk.contains(settingsPath));
        EXPECT_NE(onDisk[cataloguePath].get<std::string>().find(c.inCatalogue), std::string::npos);
        // The noted settings are written to a file of their own, since user defaults are opened
        // from a path. The live settings stay untouched.
        const std::string settingsCopy = (home.path() / "settings-at-arrival.plist").string();
        ASSERT_TRUE(kit::writeFileAtomically(settingsCopy, onDisk[settingsPath].get<std::string>()));
        const auto queued = kit::UserDefaults(settingsCopy).arrayForKey(CloudActionQueue::kQueueKey);
        ASSERT_TRUE(queued);
        // Other records may be stored as well, so the rename's record is searched for rather than
        // expected in a fixed place.
        EXPECT_TRUE(std::any_of(queued->begin(), queued->end(), [&](const kit::Value& value) {
            const auto* record = value.dictionary();
            return record && ::cloud::integerField(*record, "action") == c.action
                && ::cloud::textField(*record, c.newPathField) == c.newPath;
        })) << "the rename's record was not on disk";
    }
    EXPECT_EQ(cloudNames(), (std::vector<std::string> { "Barn", "Site.qlf" }));
}

// The user deletes many documents at once, as a selection's delete does: the delete of each reaches
// the cloud only once the catalogue without it and the delete's record are on disk.
TEST_F(CloudActionQueueTest, EachDeleteOfABulkDeleteReachesTheCloudWithItsCatalogueAndRecordOnDisk)
{
    constexpr int kDocuments = 20;
    std::vector<int> keys;
    for (int index = 0; index < kDocuments; ++index)
        keys.push_back(addDocument("Doc" + std::to_string(index) + ".qlf", "d" + std::to_string(index)));
    // The uploads have to finish first, so that each deletion concerns a document the cloud really
    // holds.
    waitIdle();
    ASSERT_EQ(cloudNames().size(), static_cast<std::size_t>(kDocuments));
    const std::string cataloguePath = store->folders().userDataFolder() + "/" + DocumentFolders::kCatalogueFileName;
    const std::string settingsPath = kit::UserDefaults::standard()->path();
    // One note is set for each expected deletion, so every remove request carries its own copy of
    // the two files.
    for (int index = 0; index < kDocuments; ++index)
        standin.control(
            "fault", { { "match", filesOperation("remove") }, { "noteFiles", { cataloguePath, settingsPath } } });
    StoreOperations operations(*store, {});
    // The main loop does not turn between these deletions, so they pile up as they do when a whole
    // selection is deleted.
    for (const int key : keys)
        ASSERT_TRUE(operations.deleteFileWithKey(key, local));
    waitIdle();
    EXPECT_TRUE(cloudNames().empty());

    const auto removes = requestsTo("/files/remove");
    ASSERT_EQ(removes.size(), static_cast<std::size_t>(kDocuments));
    const std::string settingsCopy = (home.path() / "settings-at-arrival.plist").string();
    for (const auto& remove : removes) {
        // The requests of deletions running side by side may arrive in any order, so the document
        // is read from the query. In "path=/Quillon/Doc7.qlf" the name starts at 14 and ".qlf" at
        // 18, and 18 + 4 - 14 gives the eight characters of "Doc7.qlf".
        const std::string query = remove["query"];
        const auto start = query.find("Doc");
        ASSERT_NE(start, std::string::npos) << query;
        const std::string name = query.substr(start, query.find(".qlf", start) + 4 - start);
        SCOPED_TRACE(name);
        const auto& onDisk = remove["filesAtArrival"];
        ASSERT_TRUE(onDisk.contains(cataloguePath) && onDisk.contains(settingsPath));
        // Only this document's entry must be gone. Nothing is asked about the entries of the
        // others.
        EXPECT_EQ(onDisk[cataloguePath].get<std::string>().find("file=\"" + name + "\""), std::string::npos);
        ASSERT_TRUE(kit::writeFileAtomically(settingsCopy, onDisk[settingsPath].get<std::string>()));
        const auto queued = kit::UserDefaults(settingsCopy).arrayForKey(CloudActionQueue::kQueueKey);
        ASSERT_TRUE(queued);
        // The record must still be queued at this moment, as its request has only just arrived and
        // has no answer yet.
        EXPECT_TRUE(std::any_of(queued->begin(), queued->end(), [&](const kit::Value& value) {
            const auto* record = value.dictionary();
            return record && ::cloud::integerField(*record, "action") == CloudActionQueue::kDeleteFile
                && ::cloud::textField(*record, "filePath") == "Local/" + name;
        })) << "the delete's record was not on disk";
    }
}

// Both deletions name the same file, but the first is under a root the client refuses. If a failed
// record stayed at the front, the second would not run and Gone.qlf would remain in the cloud.
TEST_F(CloudActionQueueTest, AFailureCompletesItsRecordAndTheNextStarts)
{
    put("/Quillon/Gone.qlf", "g");
    const int nowhere = xml().addRoot("Nowhere"); // a root no cloud mount stands for: the client refuses it
    test::LogCapture log;
    // Both records are queued before either runs, so the failing one is really in front of the
    // other.
    sync->internetReachable = false;
    sync->queue.koofrDeleteFile("Gone.qlf", kit::md5Hex("g"), 0, nowhere);
    sync->queue.koofrDeleteFile("Gone.qlf", kit::md5Hex("g"), 0, local);
    sync->internetReachable = true;
    sync->queue.executeKoofrAction();
    waitIdle();
    EXPECT_TRUE(log.contains("File delete fail"));
    EXPECT_TRUE(log.contains("File delete ok"));
    EXPECT_TRUE(cloudNames().empty());
}

// Adding an upload again while it runs moves its record to the end of the queue. The running
// transfer must still find and complete that record, and the moved record must not start a second
// transfer.
TEST_F(CloudActionQueueTest, ARunningUploadMovedByItsDuplicateCompletesOnce)
{
    const std::string big(256 * 1024, 'b');
    sync->internetReachable = false;
    const int plan = addDocument("Plan.qlf", big);
    addDocument("Door.qlf", "d");
    standin.control("fault",
        { { "match", "/content/api/v2/mounts/" + mountId + "/files/put" }, { "mode", "slow" }, { "pieceBytes", 1024 },
            { "pauseMs", 1 } });
    sync->internetReachable = true;
    sync->queue.executeKoofrAction(); // Plan's upload runs
    sync->queue.koofrUploadFile(plan, local, false);
    // Plan was added first and now stands behind Door, although its upload is under way.
    EXPECT_EQ(queued(), (std::vector<std::string> { "0 Local/Door.qlf", "0 Local/Plan.qlf" }));
    waitIdle();
    // One upload for Plan and one for Door. A third would mean that the moved record had been
    // started again.
    EXPECT_EQ(requestCount("put"), 2u);
    // The content must have arrived whole, not cut off by the move.
    EXPECT_EQ(cloudBytes("Plan.qlf"), big);
    EXPECT_EQ(cloudNames(), (std::vector<std::string> { "Door.qlf", "Plan.qlf" }));
}

// One background grant covers the whole queue, however many records wait or run. The first part
// follows it from the first start to the last answer, and the second lets it expire while a record
// runs.
TEST_F(CloudActionQueueTest, TheBackgroundGrantIsHeldWhileRecordsWaitAndEndsAfterTheLast)
{
    auto& application = kit::Application::shared();
    sync->internetReachable = false;
    // Creations are not dropped as duplicates, so two calls for the same folder give two records.
    sync->queue.koofrCreateFolder(local);
    sync->queue.koofrCreateFolder(local);
    EXPECT_EQ(application.backgroundTaskCount(), 0u); // nothing ran yet
    // The second folder's answer waits for the test, so the queue is seen with one record left: the
    // loop round that ends the first record may otherwise also carry the second to its end.
    const auto folders = requestCount("folder");
    standin.control(
        "fault", { { "match", "/api/v2/mounts/" + mountId + "/files/folder" }, { "mode", "hold" }, { "nth", 2 } });
    sync->internetReachable = true;
    sync->queue.executeKoofrAction();
    EXPECT_EQ(application.backgroundTaskCount(), 1u);
    // Waits until the first record has ended and the second has been sent, so that the grant is
    // seen between the two.
    ASSERT_TRUE(kit::RunLoop::main().runUntil(
        [&] { return sync->queue.koofrQueue->size() == 1 && requestCount("folder") == folders + 2; }, 120));
    EXPECT_EQ(application.backgroundTaskCount(), 1u); // one record still waits
    release();
    waitIdle();
    EXPECT_EQ(application.backgroundTaskCount(), 0u);
    // The stored identifier is reset too, so that the next start asks for a new grant.
    EXPECT_EQ(sync->queue.bgKoofrTask, kit::kInvalidBackgroundTask);

    // Time running out ends the grant only: the record in progress still finishes.
    sync->queue.koofrCreateFolder(local);
    application.expireBackgroundTasks();
    EXPECT_EQ(application.backgroundTaskCount(), 0u);
    EXPECT_EQ(sync->queue.bgKoofrTask, kit::kInvalidBackgroundTask);
    // The request goes on without the grant, and its answer is handled as usual below.
    EXPECT_TRUE(sync->queue.koofrActionExecuting);
    waitIdle();
    EXPECT_EQ(application.backgroundTaskCount(), 0u);
}

// Two deletions are stored and the synchroniser is made anew. It must read them back without
// starting them, then run them ahead of the first record that is added.
TEST_F(CloudActionQueueTest, AfterARestartTheStoredRecordsRunFirstOnceSomethingIsAdded)
{
    put("/Quillon/A.qlf", "a");
    put("/Quillon/B.qlf", "b");
    sync->internetReachable = false;
    sync->queue.koofrDeleteFile("A.qlf", kit::md5Hex("a"), 0, local);
    sync->queue.koofrDeleteFile("B.qlf", kit::md5Hex("b"), 0, local);
    // On disk without the main loop turning, as a crash would leave them.
    const auto stored = [] {
        return kit::UserDefaults(kit::UserDefaults::standard()->path())
            .arrayForKey(CloudActionQueue::kQueueKey)
            .value_or(kit::Value::Array {});
    };
    ASSERT_TRUE(test::waitHoldingTheMainLoop([&] { return stored().size() == 2; }));

    startSynchroniser(); // the process starts again
    connect();
    // Counted after connecting, so requests made by the connection itself do not matter.
    const auto before = requests().size();
    // The condition is never true, so the loop simply turns for 0.2 seconds, time enough for a
    // record started by mistake to show its request.
    kit::RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_EQ(requests().size(), before);
    EXPECT_TRUE(sync->queue.koofrQueue) << "read as the synchroniser is made, none started";

    // Any addition would start the queue. This one is for the root folder, which leaves no new
    // name in the cloud.
    sync->queue.koofrCreateFolder(local);
    // Two stored records and the new one. No answer can have been handled yet, so none has left
    // the queue.
    EXPECT_EQ(sync->queue.koofrQueue->size(), 3u);
    waitIdle();
    std::vector<std::string> order;
    // Each file request becomes its operation and the start of its query, such as "remove
    // path=/Quillon/A.qlf". Requests outside "/files/" are skipped.
    for (const auto& request : requests())
        if (request["path"].get<std::string>().find("/files/") != std::string::npos)
            order.push_back(request["path"].get<std::string>().substr(request["path"].get<std::string>().rfind('/') + 1)
                + " " + request["query"].get<std::string>().substr(0, 20));
    ASSERT_GE(order.size(), 3u);
    // The two stored deletions run side by side, and before the new record.
    std::vector<std::string> deletions(order.end() - 3, order.end() - 1);
    // The two deletions may arrive in either order, so they are sorted before being compared.
    std::sort(deletions.begin(), deletions.end());
    EXPECT_TRUE(deletions[0].starts_with("remove path=/Quillon/A")) << deletions[0];
    EXPECT_TRUE(deletions[1].starts_with("remove path=/Quillon/B")) << deletions[1];
    EXPECT_TRUE(order.back().starts_with("folder")) << order.back();
    EXPECT_TRUE(cloudNames().empty());
}

// A record with an unknown action and a value that is no record at all stand in front of a valid
// deletion. Both must be dropped without a request, since the deletion behind them has to run.
TEST_F(CloudActionQueueTest, StoredRecordsOfUnknownActionsOrNoRecordsCompleteAtOnce)
{
    put("/Quillon/A.qlf", "a");
    // Written before the synchroniser is made, because it reads the stored queue at that point.
    // The third record carries the number of a file deletion, 2.
    kit::UserDefaults::standard()->setObject(CloudActionQueue::kQueueKey,
        kit::Value::Array { kit::Value::Dictionary { { "action", std::int64_t(42) } }, kit::Value("no record"),
            kit::Value::Dictionary {
                { "action", std::int64_t(2) }, { "filePath", "Local/A.qlf" }, { "koofrHash", kit::md5Hex("a") } } });
    startSynchroniser();
    connect();
    // Stored records do not start by themselves, so an added one sets the queue going.
    sync->queue.koofrCreateFolder(local);
    waitIdle();
    EXPECT_TRUE(cloudNames().empty());
    // The two unusable records must be gone from disk as well, or they would be read again at the
    // next start.
    EXPECT_TRUE(storedQueue().empty());
}

} // namespace
