#include "tests/app/cloud/sync/CloudSyncTest.h"

#include "tests/support/LogCapture.h"

#include "kit/foundation/Md5.h"

#include <algorithm>
#include <chrono>

namespace {

using test::cloud::Answer;
using test::cloud::CloudSyncTest;

enum class DiskTime { newer, older, missing };

class CloudFolderComparisonTest : public CloudSyncTest {
protected:
    void SetUp() override
    {
        CloudSyncTest::SetUp();
        sync->koofrMounts = true;
    }
    // A folder of the library and of the cloud, both empty.
    int addFolder(const std::string& title, int parent = 0)
    {
        int key = 0;
        // A parent of 0 means the Local folder. The folder is made as a cloud change, so it queues
        // no record of its own.
        asCloudChange([&] { key = xml().insertFolderToFolder(parent ? parent : local, { .title = title }, 0); });
        EXPECT_TRUE(store->fileManager().createDirectory("Documents/" + *xml().getFolderPath(key), false));
        return key;
    }
    // A document the capture does not see, with its content hash and its disk file's time
    // against the cloud's (the stand-in dates its files now).
    int addKnownDocument(int folder, const std::string& name, const std::string& hash, DiskTime time)
    {
        CatalogueFileFields fields;
        fields.title = kit::deletingPathExtension(name);
        fields.file = name;
        int key = 0;
        asCloudChange([&] {
            key = xml().addFileToFolder(folder, fields);
            fields.koofrHash = hash; // an update stores it
            EXPECT_TRUE(xml().updateFileWithKey(key, folder, fields));
        });
        if (time == DiskTime::missing)
            return key;
        // The content is built from the name, as in "local A.qlf", and need not fit the hash
        // stored above. For a document with a hash the comparison goes by that hash, not by these
        // bytes.
        writeDocument(name, "local " + name, folder);
        // A whole hour either way, so that the time the test takes cannot turn the order round.
        const auto shift = std::chrono::hours(time == DiskTime::newer ? 1 : -1);
        std::filesystem::last_write_time(
            documentPath(name, folder), std::filesystem::file_time_type::clock::now() + shift);
        return key;
    }
    std::vector<kItem> listing(int folder)
    {
        Answer<std::vector<kItem>> listed;
        client->getContentsOfDirectory(
            *xml().getFolderPath(folder), false, listed.done<std::vector<kItem>>(), listed.failure());
        EXPECT_TRUE(listed.wait());
        return listed.value.value_or(std::vector<kItem> {});
    }
    // The comparison of `folder` with its cloud listing, the queue holding what it decides.
    void compare(int folder, bool recursive)
    {
        // Only the synchroniser counts as offline: the decided records stay queued, while the
        // client can still fetch the listing.
        sync->internetReachable = false;
        sync->comparison.compareWithListing(folder, recursive, listing(folder));
    }
};

TEST_F(CloudFolderComparisonTest, DecidesWhichSideOfADocumentWins)
{
    // The expected lines carry tokens because the keys are known only once the case has been set
    // up.
    struct Case {
        const char* name;
        std::optional<std::string> localName;
        std::string localHash; // "=a": the cloud hash of content "a"
        DiskTime time;
        std::vector<std::pair<std::string, std::string>> cloud; // name, content
        // "{file}" is the local document's key, "{folder}" the folder's key and path.
        std::vector<std::string> expected;
    };
    // With hash "=a" and a cloud file B.qlf holding "a", a newer local A.qlf has the cloud file
    // renamed, while an older one queues nothing. If A.qlf with "a" also lies in the cloud, the
    // local document has its match already, and B.qlf is fetched with key 0, as a new document.
    const Case cases[] = {
        { "same name, same content", "A.qlf", "=a", DiskTime::newer, { { "A.qlf", "a" } }, {} },
        { "same content under another name, already matched: a new document", "A.qlf", "=a", DiskTime::newer,
            { { "A.qlf", "a" }, { "B.qlf", "a" } }, { "1 B.qlf 0 {folder}" } },
        { "same content under another name, local newer: the cloud file renamed", "A.qlf", "=a", DiskTime::newer,
            { { "B.qlf", "a" } }, { "3 {path}/A.qlf" } },
        { "same content under another name, local older: left to the feed", "A.qlf", "=a", DiskTime::older,
            { { "B.qlf", "a" } }, {} },
        { "same name, other content, local newer: uploaded again", "A.qlf", "=x", DiskTime::newer, { { "A.qlf", "a" } },
            { "0 {path}/A.qlf replace" } },
        { "same name, other content, local older: downloaded over it", "A.qlf", "=x", DiskTime::older,
            { { "A.qlf", "a" } }, { "1 A.qlf {file} {folder}" } },
        { "never uploaded: uploaded, the cloud file of its name not downloaded", "A.qlf", "", DiskTime::older,
            { { "A.qlf", "a" } }, { "0 {path}/A.qlf" } },
        { "never uploaded, the cloud file of its name holds its content: nothing sent", "A.qlf", "", DiskTime::older,
            { { "A.qlf", "local A.qlf" } }, {} },
        { "only on the cloud: downloaded as a new document", std::nullopt, "", DiskTime::older, { { "C.qlf", "c" } },
            { "1 C.qlf 0 {folder}" } },
        { "a download that failed: downloaded again into the same entry", "A.qlf", CloudTransfers::kDownloading,
            DiskTime::missing, { { "A.qlf", "a" } }, { "1 A.qlf {file} {folder}" } },
        { "names match without case", "a.QLF", "=x", DiskTime::older, { { "A.qlf", "a" } },
            { "1 A.qlf {file} {folder}" } },
        { "an unsupported extension is ignored", std::nullopt, "", DiskTime::older, { { "notes.txt", "n" } }, {} },
        { "a replacing upload's temporary copy is passed over", "A.qlf", "=a", DiskTime::newer,
            { { "A.qlf", "a" }, { CloudTransfers::temporaryUploadName("A.qlf"), "b" } }, {} },
        { "only local, already uploaded: nothing is deleted", "A.qlf", "=a", DiskTime::older, {}, {} },
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string title = "case" + std::to_string(++index);
        const int folder = addFolder(title);
        put("/Quillon/" + title);
        for (const auto& [name, content] : c.cloud)
            put("/Quillon/" + title + "/" + name, content);
        int file = 0;
        if (c.localName) {
            // "=a" becomes the MD5 of "a", which equals the hash of a cloud file holding "a";
            // other text, such as the download marker, is stored as it stands.
            const std::string hash = c.localHash.starts_with("=") ? kit::md5Hex(c.localHash.substr(1)) : c.localHash;
            file = addKnownDocument(folder, *c.localName, hash, c.time);
        }
        clearQueue();
        compare(folder, false);
        if (file && c.localHash.empty()) {
            // A document never sent takes the hash of the cloud file of its name that holds its content.
            const bool copy = std::any_of(c.cloud.begin(), c.cloud.end(), [&](const auto& cloud) {
                return cloud.first == *c.localName && cloud.second == "local " + cloud.first;
            });
            // An upload that is only queued leaves the hash empty; a matching copy in the cloud
            // fills it in without a record.
            EXPECT_EQ(document(file, folder)->koofrHash, copy ? kit::md5Hex("local " + *c.localName) : "");
        }
        std::vector<std::string> expected;
        // line is a copy, so the table keeps its tokens. In the third case "3 {path}/A.qlf"
        // becomes "3 Local/case3/A.qlf".
        for (auto line : c.expected) {
            for (const auto& [token, value] : { std::pair<std::string, std::string> { "{file}", std::to_string(file) },
                     { "{folder}", std::to_string(folder) }, { "{path}", "Local/" + title } })
                if (const auto at = line.find(token); at != std::string::npos)
                    line.replace(at, token.size(), value);
            expected.push_back(line);
        }
        EXPECT_EQ(queued(), expected);
    }
}

TEST_F(CloudFolderComparisonTest, FoldersMissingOnOneSideAreMadeThere)
{
    const int walls = addFolder("walls"); // on the cloud as "Walls": the same folder
    const int roof = addFolder("Roof"); // only here
    put("/Quillon/Walls");
    put("/Quillon/Beams"); // only on the cloud
    clearQueue();

    const std::string documents = store->folders().userDataFolder() + "/Documents/Local/Beams";
    const std::string thumbnails = store->folders().userDataFolder() + "/Thumbnails/Local/Beams";
    for (const bool recursive : { false, true }) {
        SCOPED_TRACE(recursive ? "recursive" : "one level");
        clearQueue();
        const auto changes = screen->callsTo("fileOrDirChanged").size();
        compare(local, recursive);
        const auto* beams = xml().getItemAtPath("Local/Beams");
        ASSERT_TRUE(beams);
        // Read anew in each round, because the folder is removed at the end of a round and made
        // again in the next.
        const int beamsKey = beams->intAttribute("key");
        const auto synch = [](int key) { return "8 " + std::to_string(key) + " 1"; };
        // The cloud-only folder is searched further in any case, the others only when recursive;
        // the folder made from the cloud is not sent back to it.
        const std::vector<std::string> expected = recursive
            ? std::vector<std::string> { "4 Local/Roof", synch(roof), synch(beamsKey), synch(walls) }
            : std::vector<std::string> { "4 Local/Roof", synch(beamsKey) };
        EXPECT_EQ(queued(), expected);
        EXPECT_TRUE(std::filesystem::is_directory(documents));
        EXPECT_TRUE(std::filesystem::is_directory(thumbnails));
        EXPECT_EQ(screen->callsTo("fileOrDirChanged").size(), changes + 1);
        auto reread = DocumentStore::create(DocumentFolders::inHome(), {});
        ASSERT_TRUE(reread);
        EXPECT_TRUE((*reread)->getXMLTree().getItemAtPath("Local/Beams")); // stored with the catalogue
        asCloudChange([&] { xml().removeFolderWithKey(beamsKey); }); // made again by the next comparison
    }
}

TEST_F(CloudFolderComparisonTest, ACloudFolderWithoutWriteMakesTheLocalOneReadOnly)
{
    const int walls = addFolder("Walls");
    put("/Quillon/Walls");
    ASSERT_TRUE(store->writeXmlFile());
    // Reads the value through a second store opened on the same home, so it comes from the file
    // and not from this store's memory.
    const auto stored = [&] {
        auto reread = DocumentStore::create(DocumentFolders::inHome(), {});
        return (*reread)->getXMLTree().getFolderByKey(walls)->intAttribute("permissions");
    };
    const auto catalogueFile = store->folders().userDataFolder() + "/Files.xml";
    // permissions is a set of bits: 1 for read-only, 2 for sync switched off by the user. The
    // comparison may change only the first: 2 without write becomes 3, and 3 with write becomes 2.
    struct Case {
        const char* name;
        int before;
        bool write;
        int after;
        bool rewritten;
    };
    const Case cases[] = {
        { "write taken away", 0, false, 1, true },
        { "no change: the catalogue is not rewritten", 1, false, 1, false },
        { "the user's sync-off bit stays", 2, false, 3, true },
        { "write given back", 3, true, 2, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CatalogueFolderFields fields { .title = "Walls", .permissions = c.before };
        // Carried out of the lambda, since an ASSERT inside it would leave only the lambda and let
        // the case go on.
        bool updated = false;
        asCloudChange([&] { updated = xml().updateFolderWithKey(walls, fields); });
        ASSERT_TRUE(updated);
        ASSERT_TRUE(store->writeXmlFile());
        const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
        // The file is dated an hour back after the set-up's own write, so a later write shows as a
        // changed time even where the file system keeps coarse times.
        std::filesystem::last_write_time(catalogueFile, past);
        auto items = listing(local);
        for (auto& item : items)
            item.permissions.WRITE = c.write;
        sync->internetReachable = false;
        // compare() would fetch a fresh listing with the cloud's own permissions, so the altered
        // one is handed over directly.
        sync->comparison.compareWithListing(local, false, items);
        EXPECT_EQ(xml().getFolderByKey(walls)->intAttribute("permissions"), c.after);
        EXPECT_EQ(stored(), c.after);
        EXPECT_EQ(std::filesystem::last_write_time(catalogueFile) != past, c.rewritten);
    }
}

TEST_F(CloudFolderComparisonTest, RecordsFollowThoseWaitingInTheOrderDecided)
{
    const int first = addFolder("First");
    addKnownDocument(local, "Up.qlf", "", DiskTime::older);
    put("/Quillon/Down.qlf", "d");
    sync->internetReachable = false;
    // The queue is not cleared after this: the record has to survive the comparison and stay in
    // front. Its false is the closing 0 of the first expected line.
    sync->queue.koofrSynchFolder(first, false); // waiting before the comparison
    compare(local, false);
    // The catalogue's order (the folder first, the document appended), then the listing's.
    EXPECT_EQ(queued(),
        (std::vector<std::string> { "8 " + std::to_string(first) + " 0", "4 Local/First", "0 Local/Up.qlf",
            "1 Down.qlf 0 " + std::to_string(local) }));
}

TEST_F(CloudFolderComparisonTest, UnsafeCloudNamesChangeNothing)
{
    const test::LogCapture log;
    put("/Quillon/Beams");
    auto items = listing(local);
    ASSERT_EQ(items.size(), 1u);
    std::vector<kItem> unsafe;
    // The length 7 keeps the zero byte in the name; without it the string would end after "x". The
    // last name has 304 characters, more than the 255 that common file systems take.
    const std::vector<std::string> names { "..", ".", "a/b", "", std::string("x\0y.qlf", 7),
        std::string(300, 'n') + ".qlf" };
    for (const auto& name : names)
        for (const bool directory : { true, false }) {
            kItem item = items.front();
            item.name = name;
            item.isDirectory = directory;
            item.hashValue = directory ? "" : "h";
            unsafe.push_back(item);
        }
    const auto before = xml().xmlData();
    clearQueue();
    sync->internetReachable = false;
    sync->comparison.compareWithListing(local, true, unsafe);
    EXPECT_EQ(xml().xmlData(), before);
    EXPECT_EQ(queued(), std::vector<std::string> {});
    EXPECT_TRUE(log.contains("cloud name"));
}

TEST_F(CloudFolderComparisonTest, ARecordRunsAComparisonOnlyWhenAllowed)
{
    put("/Quillon/Beams");
    const int off = addFolder("Off");
    bool updated = false;
    asCloudChange([&] { updated = xml().updateFolderWithKey(off, { .title = "Off", .permissions = 2 }); });
    ASSERT_TRUE(updated);
    const auto listings = [&] { return requestsTo("/files/list").size(); };
    // A folder of -1 stands for the one with sync switched off, whose key is known only at run
    // time; 0 stands for Local.
    struct Case {
        const char* name;
        bool mounts;
        int folder;
    };
    const Case refused[] = { { "mounts not reloaded", false, 0 }, { "sync switched off", true, -1 } };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        sync->koofrMounts = c.mounts;
        const auto before = listings();
        sync->queue.koofrSynchFolder(c.folder < 0 ? off : local, false);
        waitIdle();
        EXPECT_EQ(listings(), before);
    }
    // With both conditions met the same kind of record does make the folder, which shows that the
    // refusals above came from the conditions.
    sync->koofrMounts = true;
    sync->queue.koofrSynchFolder(local, false);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return xml().getItemAtPath("Local/Beams") != nullptr; }, 120));
    // Making Beams queues a further comparison of it, which is left to finish before the fixture
    // is taken down.
    waitIdle();
}

} // namespace
