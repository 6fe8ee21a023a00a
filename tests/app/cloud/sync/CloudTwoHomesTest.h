#pragma once

#include "tests/app/cloud/sync/CloudSyncTest.h"
#include "tests/support/Patience.h"
#include "tests/support/cloud/SynchroniserSupport.h"

#include <cstdlib>
#include <functional>
#include <map>

namespace test::cloud {

namespace fs = std::filesystem;

// Two homes signed in to one account take turns, as two devices of one user would: each turn
// starts the home's synchroniser from its disk (as after a restart), runs a full pass and works
// off the queue. The first home is the fixture's; the second lives beside it.
class CloudTwoHomesTest : public CloudSyncTest {
protected:
    void SetUp() override
    {
        CloudSyncTest::SetUp();
        homeA = home.path();
        homeB = home.path() / "second-home";
        fs::create_directories(homeB);
    }

    // Leaves the current home with its work done and its catalogue written, and starts the other
    // with a client of its own.
    void enter(const fs::path& next)
    {
        // A home offline keeps its queue for its next turn.
        if (sync->internetReachable)
            waitIdle();
        alertsShown += screen->callsTo("showAlert").size();
        ASSERT_TRUE(store->writeXmlFile());
        closeLibrary();
        setenv("QUILLON_HOME", next.c_str(), 1);
        kit::UserDefaults::standard()->setBool(CloudSynchroniser::kLoginKey, true);
        startSynchroniser();
        local = xml().getLocalRootKey() ? xml().getLocalRootKey() : xml().addRoot("Local");
        ASSERT_TRUE(store->fileManager().createDirectory("Documents/Local", false));
        connect();
        sync->loadIgnoreActivities();
    }
    // The library of the current home: every catalogue item under "Local" by path (folders end in
    // "/"), and the bytes of every document file under "Documents/Local".
    struct Library {
        std::vector<std::string> catalogue;
        std::map<std::string, std::string> files;
        bool operator==(const Library&) const = default;
        friend void PrintTo(const Library& library, std::ostream* out)
        {
            for (const auto& item : library.catalogue)
                *out << "\n  " << item;
            for (const auto& [path, bytes] : library.files)
                *out << "\n  " << path << ": " << bytes;
        }
    };
    Library library() const
    {
        Library result;
        list(*store->getXMLTree().getFolderByKey(local), "", result.catalogue);
        std::sort(result.catalogue.begin(), result.catalogue.end());
        const fs::path documents = fs::path(store->folders().userDataFolder()) / "Documents" / "Local";
        for (const auto& entry : fs::recursive_directory_iterator(documents))
            if (entry.is_regular_file())
                result.files[fs::relative(entry.path(), documents).string()]
                    = kit::readFileContents(entry.path().string()).value_or("(unreadable)");
        return result;
    }
    static void list(const CatalogueElement& folder, const std::string& prefix, std::vector<std::string>& into)
    {
        for (std::size_t i = 0; i < folder.childCount(); ++i) {
            const auto& child = folder.child(i);
            if (child.isFolder()) {
                const std::string path = prefix + child.attribute("title") + "/";
                into.push_back(path);
                list(child, path, into);
            } else {
                into.push_back(prefix + child.attribute("title") + " (" + child.attribute("file") + ")");
            }
        }
    }

    // A full recursive pass from the roots, run until the library reads as `expected` and the
    // queue is idle: the folder comparisons go on after their records completed.
    void passUntil(const Library& expected)
    {
        sync->pass.syncKoofrMountsAndActivities(true, true);
        const bool settled = kit::RunLoop::main().runUntil(
            [&] {
                return !sync->pass.fetchingMounts && !sync->pass.fetchingActivities && queueIdle()
                    && library() == expected;
            },
            test::kPatience);
        EXPECT_TRUE(settled) << ::testing::PrintToString(library()) << "\nexpected\n"
                             << ::testing::PrintToString(expected);
    }
    // Home A sends what it holds and home B takes it in: both hold one library, and it is B's turn.
    Library sendToHomeB()
    {
        waitIdle();
        const Library sent = library();
        passUntil(sent);
        enter(homeB);
        passUntil(sent);
        return sent;
    }
    // The requests that change something in the account.
    std::size_t changingRequests() const
    {
        std::size_t count = 0;
        for (const auto& request : requestsTo("/mounts/"))
            count += request["method"] != "GET";
        return count;
    }

    int folder(const std::string& title, int parent = 0)
    {
        parent = parent ? parent : local;
        const int key = xml().insertFolderToFolder(parent, { .title = title }, 0);
        EXPECT_TRUE(store->fileManager().createDirectory("Documents/" + *xml().getFolderPath(key), false));
        return key;
    }
    int keyOf(const std::string& path) const
    {
        const auto* item = store->getXMLTree().getItemAtPath(path);
        EXPECT_TRUE(item) << path;
        return item ? item->intAttribute("key") : 0;
    }
    // A document's new bytes, told to the queue as the editor's hand-back tells it.
    void edit(const std::string& path, int folderKey, const std::string& bytes)
    {
        const std::string name = fs::path(path).filename().string();
        writeDocument(name, bytes, folderKey);
        sync->queue.koofrUpdateFile(keyOf(path), name, folderKey, false);
    }
    void renameDocument(const std::string& path, int folderKey, const std::string& title)
    {
        const int key = keyOf(path);
        const std::string oldName = fs::path(path).filename().string();
        fs::rename(documentPath(oldName, folderKey), documentPath(title + ".qlf", folderKey));
        CatalogueFileFields fields = CatalogueFileFields::of(*document(key, folderKey));
        fields.title = title;
        fields.file = title + ".qlf";
        ASSERT_TRUE(xml().updateFileWithKey(key, folderKey, fields));
    }

    // A full pass of the current home, and everything it starts, to rest.
    void settleTurn()
    {
        sync->pass.syncKoofrMountsAndActivities(true, true);
        ASSERT_TRUE(kit::RunLoop::main().runUntil(
            [&] { return atRest(*sync) && sync->comparison.listingsInFlight() == 0; }, test::kPatience));
    }
    // What the editor's hand-back does with a document it rewrote ("Local/Plan.qlf"): the new
    // bytes on disk, the version they were made from kept, the entry's content hash cleared and the
    // catalogue written at once, the note of the editor's saves let go, the replacing upload queued
    // with the hash the document had.
    void handBack(const std::string& path, const std::string& bytes)
    {
        handBackThen(path, bytes, [] {});
    }
    // The same, with `entryWritten` run once the catalogue is on disk, before the pass hears of it.
    void handBackThen(const std::string& path, const std::string& bytes, const std::function<void()>& entryWritten)
    {
        const int folderKey = keyOf(kit::deletingLastPathComponent(path));
        const int key = keyOf(path);
        const std::string before = CatalogueFileFields::of(*document(key, folderKey)).koofrHash.value_or("");
        storeHandBack(path, bytes);
        entryWritten();
        sync->pass.handBack(key, folderKey, before);
    }
    // The hand-back's steps up to the note of the editor's saves let go: the pass has not heard of it.
    void storeHandBack(const std::string& path, const std::string& bytes)
    {
        ASSERT_TRUE(handBackWritten(path, bytes));
        const int folderKey = keyOf(kit::deletingLastPathComponent(path));
        CloudSyncTest::library->writers().handedBack(documentPath(kit::lastPathComponent(path), folderKey));
    }
    // The hand-back's steps up to the catalogue's write: whether it was written.
    [[nodiscard]] bool handBackWritten(const std::string& path, const std::string& bytes)
    {
        const int folderKey = keyOf(kit::deletingLastPathComponent(path));
        const std::string name = kit::lastPathComponent(path);
        const int key = keyOf(path);
        auto fields = CatalogueFileFields::of(*document(key, folderKey));
        const std::string before = fields.koofrHash.value_or("");
        writeDocument(name, bytes, folderKey);
        // A version not stored holds the catalogue's write back: that write answers it.
        static_cast<void>(sync->conflicts.keepBaseOfHandBack(key, folderKey, before));
        fields.koofrHash = "";
        return xml().updateFileWithKey(key, folderKey, fields) && store->writeXmlFile();
    }
    // The network goes; what the home does is queued for a later turn.
    void goOffline() { sync->internetReachable = false; }
    // Another device moves or renames an item of the account ("/Quillon/Plan.qlf").
    void moveInCloud(const std::string& path, const std::string& newPath) const
    {
        ASSERT_EQ(standin.control("move", { { "email", "ann@example.com" }, { "path", path }, { "newPath", newPath } })
                      .status,
            200)
            << path;
    }
    // Another device deletes an item of the account ("/Quillon/Plan.qlf").
    void removeInCloud(const std::string& path) const
    {
        ASSERT_EQ(standin.control("remove", { { "email", "ann@example.com" }, { "path", path } }).status, 200) << path;
    }
    // Every document of the account's "Local" folder at any depth, by its path there: its bytes.
    std::map<std::string, std::string> cloudFiles(const std::string& folder = "") const
    {
        std::map<std::string, std::string> files;
        const auto listed
            = standin.call("GET", "/api/v2/mounts/" + mountId + "/files/list?path=/Quillon" + queryPath(folder), token)
                  .json();
        if (!listed.is_object() || !listed.contains("files"))
            return files;
        for (const auto& item : listed["files"]) {
            const std::string path = (folder.empty() ? "" : folder.substr(1) + "/") + item["name"].get<std::string>();
            if (item["type"] == "dir")
                files.merge(cloudFiles("/" + path));
            else
                files[path] = cloudBytes(path).value_or("(unreadable)");
        }
        return files;
    }

    fs::path homeA;
    fs::path homeB;
    // The alerts both homes showed, up to the last turn that ended.
    std::size_t alertsShown = 0;
};

} // namespace test::cloud
