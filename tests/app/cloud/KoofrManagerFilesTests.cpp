#include "KoofrTestClient.h"

#include "kit/foundation/FileContents.h"

#include <algorithm>
#include <fstream>

namespace {

using test::cloud::Answer;
using Json = nlohmann::json;
using Items = std::vector<kItem>;

class KoofrFilesTest : public test::cloud::KoofrClientTest {
protected:
    void SetUp() override
    {
        client = newClient();
        signIn(*client);
    }
    // Waits for the reply, so callers can use the listing like a plain return value. A listing
    // that ends without a value comes back empty.
    Items list(const std::string& localPath)
    {
        Answer<Items> listed;
        client->getContentsOfDirectory(localPath, false, listed.done<Items>(), listed.failure());
        EXPECT_TRUE(listed.wait());
        return listed.value.value_or(Items {});
    }
    // Sorted, so that comparisons don't depend on the order in which the service lists a folder.
    std::vector<std::string> names(const std::string& localPath)
    {
        std::vector<std::string> found;
        for (const auto& item : list(localPath))
            found.push_back(item.name);
        std::sort(found.begin(), found.end());
        return found;
    }
    std::string fileNamed(const std::string& name, const std::string& content)
    {
        const auto file = home.path() / "outbox" / name;
        std::filesystem::create_directories(file.parent_path());
        // Binary mode keeps the bytes unchanged, and the temporary stream closes at the end of
        // this statement, so the file is complete before its path is handed out.
        std::ofstream(file, std::ios::binary) << content;
        return file.string();
    }

    std::shared_ptr<KoofrManager> client;
};

} // namespace

// Of the three received shares only "Quillon.Site.North" stays, as "Site.North"; "Site" and
// "Other.Site" lack the leading "Quillon." and are dropped. The share given to someone else keeps
// its full name.
TEST_F(KoofrFilesTest, MountLoadingKeepsOnlySharesFromTheLibraryWithoutTheirPrefix)
{
    account("bob@example.com");
    share("bob@example.com", "/Quillon/North", "Quillon.Site.North", "ann@example.com");
    share("bob@example.com", "/Site", "Site", "ann@example.com");
    share("bob@example.com", "/Other", "Other.Site", "ann@example.com");
    share("ann@example.com", "/Quillon/Plans", "Quillon.Plans", "bob@example.com");
    loadMounts(*client);
    std::vector<std::pair<std::string, std::string>> seen;
    // The name of the device mount is blanked, as it plays no part in this test.
    for (const auto& mount : client->mounts)
        seen.emplace_back(mount->device, mount->device == "device" ? "" : mount->name);
    std::sort(seen.begin(), seen.end());
    const std::vector<std::pair<std::string, std::string>> expected
        = { { "device", "" }, { "export", "Quillon.Plans" }, { "import", "Site.North" } };
    EXPECT_EQ(seen, expected);
}

TEST_F(KoofrFilesTest, TheSharedRootListsTheSharesByLocalNameWithoutARequest)
{
    account("bob@example.com");
    share("bob@example.com", "/Quillon/Holiday", "Quillon.Holiday", "ann@example.com");
    share("bob@example.com", "/Quillon/Team", "Quillon.Team", "ann@example.com");
    loadMounts(*client);
    // The count is taken after the mounts are loaded, so the listing has to come from them alone.
    const auto before = requests().size();
    const Items items = list("Shared");
    EXPECT_EQ(requests().size(), before);
    std::vector<std::string> expected;
    for (const auto& mount : client->mounts)
        if (mount->device == "import")
            expected.push_back(*client->getLocalSharedMountNameForMount(*mount));
    ASSERT_EQ(items.size(), 2u);
    // Items are compared by position: the listing must follow the order of the client's mounts. A
    // share's local name serves as its hash as well.
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].name, expected[i]);
        EXPECT_EQ(items[i].hashValue, expected[i]);
        EXPECT_TRUE(items[i].isDirectory);
    }
    EXPECT_EQ(expected, (std::vector<std::string> { "Holiday", "Team" }));
}

TEST_F(KoofrFilesTest, CreateFolderAndMoveNameTheirCloudPaths)
{
    put("/Quillon/Plans");
    put("/Quillon/A");
    put("/Quillon/B");
    put("/Quillon/A/x", "bytes");
    Answer<std::optional<std::vector<std::uint8_t>>> created;
    client->createFolder(
        "Local/Plans/New", created.done<std::optional<std::vector<std::uint8_t>>>(), created.failure());
    ASSERT_TRUE(created.wait());
    // The query names the parent folder only; the listing below proves that the new name arrived
    // too.
    EXPECT_EQ(requestsTo("/files/folder").back()["query"], "path=/Quillon/Plans");
    EXPECT_EQ(names("Local/Plans"), std::vector<std::string> { "New" });

    Answer<> moved;
    client->moveItem("Local/A/x", "Local/B/x", moved.done(), moved.failure());
    ASSERT_TRUE(moved.wait());
    EXPECT_TRUE(moved.value) << moved.errorDomain();
    // A move, unlike a folder's creation, names the full path of the source in its query.
    EXPECT_EQ(requestsTo("/files/move").back()["query"], "path=/Quillon/A/x");
    // The stand-in moves only within the mount named by "toMountId", to "toPath" in it.
    EXPECT_EQ(names("Local/B"), std::vector<std::string> { "x" });
    EXPECT_TRUE(names("Local/A").empty());
}

TEST_F(KoofrFilesTest, DeleteWithAHashSparesAFileChangedMeanwhile)
{
    put("/Quillon/a.qlf", "first");
    Answer<Json> info;
    // This hash belongs to the first content, and the second upload makes it stale.
    client->getFileInfo("Local/a.qlf", info.done<Json>(), info.failure());
    ASSERT_TRUE(info.wait());
    const std::string hash = (*info.value)["hash"];
    put("/Quillon/a.qlf", "changed by another device");

    struct Case {
        const char* name;
        std::string hash;
        std::string query;
        bool remains;
    };
    // The order matters: the refused delete must leave the file in place for the second case,
    // which removes it. An empty hash leaves "removeIfHash" out of the query altogether.
    const Case cases[] = {
        { "stale hash", hash, "path=/Quillon/a.qlf&removeIfHash=" + hash, true },
        { "no hash", "", "path=/Quillon/a.qlf", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Answer<std::optional<std::vector<std::uint8_t>>> removed;
        client->deleteItem(
            "Local/a.qlf", c.hash, removed.done<std::optional<std::vector<std::uint8_t>>>(), removed.failure());
        ASSERT_TRUE(removed.wait());
        EXPECT_TRUE(removed.value); // the service's refusal is a reply too
        EXPECT_EQ(requestsTo("/files/remove").back()["query"], c.query);
        EXPECT_EQ(names("Local").size(), c.remains ? 1u : 0u);
    }
}

TEST_F(KoofrFilesTest, NamesWithQueryCharactersAndLettersBeyondAsciiArriveUnchanged)
{
    put("/Quillon/Plans");
    // An unescaped "&" would end a query value, "#" would cut the URL short and "+" could turn
    // into a blank. The "%20" in the last name is literal text and must not be decoded into a
    // blank.
    const std::string names_[]
        = { "a&b.qlf", "c+d.qlf", "e#f.qlf", "g?h.qlf", "with blanks.qlf", "Grüße ø.qlf", "x=y%20.qlf" };
    for (const auto& name : names_) {
        SCOPED_TRACE(name);
        Answer<Json> uploaded;
        // The content includes the name, so a download that fetched another file would be noticed.
        client->uploadFileTo(
            "Local/Plans", fileNamed(name, "content of " + name), nullptr, uploaded.done<Json>(), uploaded.failure());
        ASSERT_TRUE(uploaded.wait());
        ASSERT_TRUE(uploaded.value) << uploaded.errorDomain();
        EXPECT_EQ((*uploaded.value)["name"], name);

        // Each pass downloads to the same place, so a copy left over from the previous name would
        // fail the content check.
        const auto copy = home.path() / "copy";
        Answer<> downloaded;
        client->downloadFileFrom(
            "Local/Plans/" + name, copy.string(), nullptr, downloaded.done(), downloaded.failure());
        ASSERT_TRUE(downloaded.wait());
        ASSERT_TRUE(downloaded.value) << downloaded.errorDomain();
        EXPECT_EQ(kit::readFileContents(copy.string()).value_or(""), "content of " + name);

        Answer<std::optional<std::vector<std::uint8_t>>> folder;
        client->createFolder(
            "Local/Plans/dir " + name, folder.done<std::optional<std::vector<std::uint8_t>>>(), folder.failure());
        ASSERT_TRUE(folder.wait());
    }
    // The listing shows the names as stored, independently of what the upload replies said.
    const auto stored = names("Local/Plans");
    for (const auto& name : names_) {
        EXPECT_TRUE(std::count(stored.begin(), stored.end(), name)) << name;
        EXPECT_TRUE(std::count(stored.begin(), stored.end(), "dir " + name)) << name;
    }
}

TEST_F(KoofrFilesTest, TheFeedIsReadInLocalPathsWithoutEntriesOutsideTheLibrary)
{
    put("/Quillon/Plans");
    put("/Quillon/Plans/a.qlf", "a");
    put("/Photos");
    put("/Photos/b.jpg", "b");
    Answer<std::vector<kActivity>> feed;
    client->getActivities("", feed.done<std::vector<kActivity>>(), feed.failure());
    ASSERT_TRUE(feed.wait());
    // With an empty first argument nothing follows the question mark.
    EXPECT_EQ(requestsTo("/user/activity").back()["target"], "/api/v2/user/activity?");
    std::vector<std::string> paths;
    for (const auto& activity : *feed.value)
        paths.push_back(activity.path);
    std::sort(paths.begin(), paths.end());
    // One path can occur in several activities. Since unique drops only neighbouring duplicates,
    // the sort has to come first.
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    // Sign-in made "Pellora" (outside the library) and "Quillon" (the library's root).
    EXPECT_EQ(paths, (std::vector<std::string> { "Local", "Local/Plans", "Local/Plans/a.qlf" }));
}

TEST_F(KoofrFilesTest, FileRequestsWithoutMountsOrWithUnmappablePathsSendNothing)
{
    using Failure = KoofrManager::Failure;
    using Start = std::function<void(KoofrManager&, const std::string&, Failure)>;
    const auto file = fileNamed("f.qlf", "f");
    // Accepts arguments of any number and type, so it can stand in for the success callbacks of
    // different operations.
    const auto ignore = [](const auto&...) {};
    // Each operation is wrapped to take just a client, a path and a failure callback, so all seven
    // run against all three cases, 21 runs in total.
    const std::pair<const char*, Start> operations[] = {
        { "info", [&](KoofrManager& c, const std::string& p, Failure f) { c.getFileInfo(p, ignore, f); } },
        { "download",
            [&](KoofrManager& c, const std::string& p, Failure f) {
                c.downloadFileFrom(
                    p, (home.path() / "d").string(), nullptr, [] {}, f);
            } },
        { "upload",
            [&](KoofrManager& c, const std::string& p, Failure f) { c.uploadFileTo(p, file, nullptr, ignore, f); } },
        { "delete", [&](KoofrManager& c, const std::string& p, Failure f) { c.deleteItem(p, "", ignore, f); } },
        { "move",
            [&](KoofrManager& c, const std::string& p, Failure f) {
                // The target is a valid local path, so with the signed-in client only the source
                // can cause the refusal.
                c.moveItem(
                    p, "Local/y", [] {}, f);
            } },
        { "create folder", [&](KoofrManager& c, const std::string& p, Failure f) { c.createFolder(p, ignore, f); } },
        { "rename", [&](KoofrManager& c, const std::string& p, Failure f) { c.renameItem(p, "z", ignore, f); } },
    };
    // Counted over all file requests, so a single one sent by any of the runs breaks the
    // comparison at the end.
    const auto before = requestsTo("/files/").size();
    auto unloaded = newClient(); // renews with the stored refresh token, knows no mounts yet
    struct Case {
        const char* name;
        KoofrManager* client;
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        { "no mounts", unloaded.get(), "Local/x", "(none)" },
        { "unknown root", client.get(), "Elsewhere/x", "Invalid mount" },
        { "unknown share", client.get(), "Shared/Nobody/x", "Invalid mount" },
    };
    for (const auto& c : cases) {
        for (const auto& [name, start] : operations) {
            SCOPED_TRACE(std::string(c.name) + ": " + name);
            // A new object for each run keeps an earlier failure from passing for this one.
            Answer<> refused;
            start(*c.client, c.path, refused.failure());
            ASSERT_TRUE(refused.wait());
            EXPECT_TRUE(refused.failed);
            EXPECT_EQ(refused.errorDomain(), c.error);
            // An error that comes along must carry the code 200; a failure without an error passes
            // this check.
            EXPECT_EQ(refused.error ? refused.error->code : 200, 200);
        }
    }
    EXPECT_EQ(requestsTo("/files/").size(), before);
}

TEST_F(KoofrFilesTest, SignInMakesTheMissingRootFolders)
{
    // Only the number of names in "made" is used, to tell how many folder requests to expect. The
    // names themselves are checked by listing the root.
    struct Case {
        const char* name;
        std::vector<std::string> existing;
        std::vector<std::string> made;
    };
    const Case cases[] = {
        { "both missing", {}, { "Pellora", "Quillon" } },
        { "both there", { "/Pellora", "/Quillon" }, {} },
        { "only the product's", { "/Quillon" }, { "Pellora" } },
        { "only the other", { "/Pellora" }, { "Quillon" } },
    };
    int counter = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own account, "user1" to "user4", so folders made for one don't count
        // as existing for the next.
        const std::string email = "user" + std::to_string(++counter) + "@example.com";
        account(email);
        for (const auto& folder : c.existing)
            put(folder, std::nullopt, email);
        // The request log spans all cases, hence a new baseline for each.
        const auto before = requestsTo("/files/folder").size();
        auto fresh = newClient();
        signIn(*fresh, email);
        // Success may come before the reply about "Pellora": wait for the stand-in to have it.
        ASSERT_TRUE(kit::RunLoop::main().runUntil(
            [&] { return requestsTo("/files/folder").size() == before + c.made.size(); }, 120));
        Answer<Items> root;
        // This overload takes a mount and a path within it, so the empty path lists the account's
        // whole root. The local path "Local" stands for "/Quillon" and would not show the two
        // folders side by side.
        fresh->getContentsOfDirectory("", *fresh->getMountForLocalPath("Local"), root.done<Items>(), root.failure());
        ASSERT_TRUE(root.wait());
        std::vector<std::string> folders;
        for (const auto& item : *root.value)
            folders.push_back(item.name);
        std::sort(folders.begin(), folders.end());
        EXPECT_EQ(folders, (std::vector<std::string> { "Pellora", "Quillon" }));
    }
}

TEST_F(KoofrFilesTest, SignInDoesNotWaitForTheOtherRootFolder)
{
    // The mount id limits the fault below to this account's folder requests.
    const std::string mountId = account("cy@example.com")["mountId"];
    // With "/Quillon" in place, the folder request for "Pellora" is the only one left for the
    // sign-in to send, and so the one that breaks.
    put("/Quillon", std::nullopt, "cy@example.com");
    // The request that makes "Pellora" breaks; its outcome is no part of the sign-in's.
    standin.control("fault", { { "match", "/api/v2/mounts/" + mountId + "/files/folder" }, { "mode", "cut" } });
    auto fresh = newClient();
    signIn(*fresh, "cy@example.com");
    // Success came at once, so the request for "Pellora" may reach the stand-in only now.
    EXPECT_TRUE(kit::RunLoop::main().runUntil(
        [&] { return requestsTo("/api/v2/mounts/" + mountId + "/files/folder").size() == 1; }, 120));
}
