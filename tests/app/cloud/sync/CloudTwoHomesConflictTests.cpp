#include "tests/app/cloud/sync/CloudTwoHomesTest.h"
#include "tests/support/LoopWaker.h"
#include "tests/support/Patience.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/cloud/StandinAccounts.h"

#include "app/cloud/CloudFolderRemoval.h"
#include "app/library/LibraryListener.h"
#include "app/library/StoreOperations.h"

#include "kit/foundation/AtomicFile.h"
#include "kit/foundation/Md5.h"
#include "kit/foundation/Paths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>

namespace {

using test::cloud::CloudTwoHomesTest;

class CloudTwoHomesConflictTest;

// What home A's "Archive" holds before home B's note goes into it.
enum class ArchiveHolds { nothing, old };

// Whether some file (name and bytes) holds `bytes`.
bool holds(const std::map<std::string, std::string>& files, const std::string& bytes)
{
    return std::any_of(files.begin(), files.end(), [&](const auto& file) { return file.second == bytes; });
}

// Runs `seen` at the first write of the catalogue it hears of, once the listeners that subscribed
// before it were told.
class FirstCatalogueWrite final : public LibraryListener {
public:
    explicit FirstCatalogueWrite(std::function<void()> seen)
        : seen(std::move(seen))
    {
    }
    kit::Expected<void> catalogueWillBeWritten() override
    {
        if (const auto once = std::exchange(seen, nullptr))
            once();
        return {};
    }

private:
    std::function<void()> seen;
};

// Runs `seen` once the library tells of a change of the document `key` of the folder `folderKey`:
// what a kill at that moment leaves.
class DocumentTold : public LibraryListener {
public:
    DocumentTold(int key, int folderKey, std::function<void()> seen)
        : key(key)
        , folderKey(folderKey)
        , seen(std::move(seen))
    {
    }

protected:
    void told(int documentKey, int documentFolderKey)
    {
        if (documentKey == key && documentFolderKey == folderKey)
            if (const auto once = std::exchange(seen, nullptr))
                once();
    }

private:
    int key;
    int folderKey;
    std::function<void()> seen;
};

// At the move of the document, before its old entry goes.
class MoveTold final : public DocumentTold {
public:
    using DocumentTold::DocumentTold;
    void fileMoving(ChangeOrigin, int, int, int oldKey, int oldFolderKey) override { told(oldKey, oldFolderKey); }
};

// At the copy of the document.
class CopyTold final : public DocumentTold {
public:
    using DocumentTold::DocumentTold;
    void fileAdded(ChangeOrigin, int, int, int sourceKey, int sourceFolderKey) override
    {
        told(sourceKey, sourceFolderKey);
    }
};

// Runs `seen` once the library tells of a folder's rename or move, its directories moved: what a
// kill at that moment leaves.
class FolderMoveTold final : public LibraryListener {
public:
    explicit FolderMoveTold(std::function<void()> seen)
        : seen(std::move(seen))
    {
    }
    void xmlFolderWithKeyRenamedOldFolderName(ChangeOrigin, int, const std::string&) override { told(); }
    void xmlFolderWithKeyMovedFromFolderWithKeyOldFolderName(ChangeOrigin, int, int, const std::string&) override
    {
        told();
    }

private:
    void told()
    {
        if (const auto once = std::exchange(seen, nullptr))
            once();
    }

    std::function<void()> seen;
};

// Counts the writes of the catalogue it hears of; while `refusing`, holds them back, as when what
// goes to disk ahead of the catalogue cannot be written.
class CatalogueWrites final : public LibraryListener {
public:
    kit::Expected<void> catalogueWillBeWritten() override
    {
        ++asked;
        if (refusing)
            return kit::Unexpected(kit::Error { "CatalogueWrites", 1, "refused" });
        return {};
    }

    int asked = 0;
    bool refusing = false;
};

// Runs `seen` once the library asks whether a move may change the disk, after the listeners that
// subscribed before it stored what they must, and lets the move go.
class MoveAsked final : public LibraryListener {
public:
    explicit MoveAsked(std::function<void()> seen)
        : seen(std::move(seen))
    {
    }
    kit::Expected<void> moveWillChangeTheDisk(
        ChangeOrigin, std::span<const PlannedMove>, std::span<const PlannedFolderMove>) override
    {
        if (const auto once = std::exchange(seen, nullptr))
            once();
        return {};
    }

private:
    std::function<void()> seen;
};

// Until it goes, this home's settings file cannot be written, as on a disk that refuses it: a folder
// stands at its place, the file kept beside it as it was. Each swap is one atomic exchange, so that
// a settings write on another thread never finds the place free and lands in between.
class SettingsRefused final {
public:
    SettingsRefused()
    {
        std::filesystem::create_directories(kept + "/blocker");
        exchange();
    }
    ~SettingsRefused()
    {
        exchange();
        std::filesystem::remove_all(kept);
    }
    SettingsRefused(const SettingsRefused&) = delete;
    SettingsRefused& operator=(const SettingsRefused&) = delete;

private:
    void exchange() const
    {
        const int done = ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, kept.c_str(), RENAME_EXCHANGE);
        EXPECT_EQ(done, 0) << std::strerror(errno);
    }

    const std::string path = kit::UserDefaults::standard()->path();
    const std::string kept = path + ".kept";
};

// One road of a document changed on both homes, from both homes holding it as sent.
struct Road {
    const char* name;
    std::function<void(CloudTwoHomesConflictTest&)> steps;
    // The versions made on either side, each of which must be kept.
    std::vector<std::string> edits;
    // The account ends with `document` and its conflict copy, and one home told its user once.
    bool twoVersions;
    // The account's documents at the end, by path: not checked when none.
    std::optional<std::vector<std::string>> cloudNames = std::nullopt;
    const char* document = "Plan.qlf";
    // Documents of the account at the end, by path, with the bytes each holds: those not named are
    // not checked.
    std::map<std::string, std::string> cloudHolds = {};

    friend void PrintTo(const Road& road, std::ostream* out) { *out << road.name; }
};

// Both homes hold "Plan" as home A sent it, each with its feed cursor set; then a road runs, and
// both homes take turns until they settle. The roads' steps drive the fixture as a user would.
class CloudTwoHomesConflictTest : public CloudTwoHomesTest, public ::testing::WithParamInterface<Road> {
public:
    using CloudTwoHomesTest::addDocument;
    using CloudTwoHomesTest::cutNext;
    using CloudTwoHomesTest::document;
    using CloudTwoHomesTest::documentBytes;
    using CloudTwoHomesTest::documentPath;
    using CloudTwoHomesTest::enter;
    using CloudTwoHomesTest::failNext;
    using CloudTwoHomesTest::folder;
    using CloudTwoHomesTest::goOffline;
    using CloudTwoHomesTest::handBack;
    using CloudTwoHomesTest::handBackThen;
    using CloudTwoHomesTest::handBackWritten;
    using CloudTwoHomesTest::homeA;
    using CloudTwoHomesTest::homeB;
    using CloudTwoHomesTest::keyOf;
    using CloudTwoHomesTest::local;
    using CloudTwoHomesTest::moveInCloud;
    using CloudTwoHomesTest::put;
    using CloudTwoHomesTest::removeInCloud;
    using CloudTwoHomesTest::renameDocument;
    using CloudTwoHomesTest::settleTurn;
    using CloudTwoHomesTest::slowNext;
    using CloudTwoHomesTest::store;
    using CloudTwoHomesTest::storeHandBack;
    using CloudTwoHomesTest::sync;
    using CloudTwoHomesTest::waitIdle;
    using CloudTwoHomesTest::writeDocument;
    using CloudTwoHomesTest::xml;
    DocumentLibrary& documents() const { return *CloudSyncTest::library; }

    void SetUp() override
    {
        CloudTwoHomesTest::SetUp();
        if (HasFatalFailure())
            return;
        addDocument("Plan.qlf", "plan v1");
        const Library sent = sendToHomeB();
        enter(homeA);
        passUntil(sent);
    }

    // Home A's "Archive", empty or holding its "Old", known to both homes; then home B puts its
    // "Note" into it, sent, or kept unsent offline. Ends on home A.
    void archiveWithANoteFromB(bool sent, ArchiveHolds inArchive)
    {
        const int archive = folder("Archive");
        if (inArchive == ArchiveHolds::old)
            addDocument("Old.qlf", "old from A", archive);
        settleTurn();
        enter(homeB);
        settleTurn();
        if (!sent)
            goOffline();
        addDocument("Note.qlf", "note from B", keyOf("Local/Archive"));
        if (sent)
            waitIdle();
        enter(homeA);
    }

    // The home's turns after the road: A, B, A; the library of the last two.
    void settleBothHomes(Library& inA, Library& inB)
    {
        for (const auto* next : { &homeA, &homeB, &homeA }) {
            enter(*next);
            settleTurn();
            (next == &homeA ? inA : inB) = library();
        }
    }

    // Home B edits "Plan" while offline; then it is home A's turn.
    void editOnBWhileOffline()
    {
        enter(homeB);
        goOffline();
        handBack("Local/Plan.qlf", "plan from B");
        enter(homeA);
    }
    // Home B edits "Plan" and sends it; then it is home A's turn, where the editor opens "Plan" as
    // it was before B's edit.
    void editOnBWhileOpenOnA()
    {
        enter(homeB);
        handBack("Local/Plan.qlf", "plan from B");
        waitIdle();
        enter(homeA);
        openInEditor("Plan.qlf");
    }
    // The editor takes the project in "Local": from here to `doneInEditor` its file and its entry
    // are the editor's.
    void openInEditor(const std::string& name)
    {
        const int key = keyOf("Local/" + name);
        opened = { name, key, document(key)->koofrHash, documentBytes(name).value_or("") };
        CloudSyncTest::library->writers().hold(documentPath(name));
    }
    // The editor's save (its autosave or the closing save) writes the open project.
    void editorSaves(const std::string& bytes)
    {
        expectOpenProjectUntouched();
        writeDocument(opened.name, bytes);
        opened.bytes = bytes;
    }
    // Nothing but the editor moved, replaced or removed the open project's file or entry.
    void expectOpenProjectUntouched()
    {
        const auto* item = xml().getItemAtPath("Local/" + opened.name);
        ASSERT_TRUE(item) << "the open project's entry went";
        EXPECT_EQ(item->intAttribute("key"), opened.key);
        EXPECT_EQ(item->attribute("koofrHash"), opened.hash);
        EXPECT_EQ(documentBytes(opened.name), opened.bytes);
    }
    // Done: the closing save is handed back, then the editor lets the project go.
    void doneInEditor(const std::string& bytes)
    {
        editorSaves(bytes);
        CloudSyncTest::library->writers().release();
        handBack("Local/" + opened.name, bytes);
    }
    // Done, and home A's process is killed once the hand-back's entry is on disk, before the pass
    // hears of it; home B takes its turn, then A starts again.
    void doneInEditorKilledOnceItsEntryWasWritten(const std::string& bytes)
    {
        editorSaves(bytes);
        storeHandBack("Local/" + opened.name, bytes);
        noteWhatAKillLeaves();
        killedOnAThen([] {});
    }
    // The editor takes a new project in "Local", which has no file yet, and its first save writes
    // the file; home A's process is killed before the project's entry is written. Home B takes its
    // turn, then A starts again.
    void newProjectKilledOnceItsFirstSaveWasWritten(const std::string& name, const std::string& bytes)
    {
        CloudSyncTest::library->writers().hold(documentPath(name));
        writeDocument(name, bytes);
        noteWhatAKillLeaves();
        killedOnAThen([] {});
    }
    // Home B changes "Plan" in the cloud, then home A's editor opens "Plan" as it was before, and
    // A's pass reads the change from the feed while the project is open.
    void changeOnBWhileOpenOnA(const std::function<void()>& change)
    {
        enter(homeB);
        change();
        waitIdle();
        enter(homeA);
        openInEditor("Plan.qlf");
        settleTurn();
        expectOpenProjectUntouched();
    }
    // A cloud event asks this home to compare "Local"; its mounts were loaded by an earlier pass.
    void compareLocal()
    {
        sync->koofrMounts = true;
        sync->queue.koofrSynchFolder(local, false);
        ASSERT_TRUE(kit::RunLoop::main().runUntil(
            [&] { return test::cloud::atRest(*sync) && sync->comparison.listingsInFlight() == 0; }, test::kPatience));
    }
    // A folder of "Local" moved by the clipboard into another, as the file manager's cut and paste
    // does; `removalFails`: the disk refuses every removal, so the original stays.
    void cutAndPasteFolder(const std::string& title, const std::string& into, bool removalFails)
    {
        auto& files = sync->store().fileManager();
        if (removalFails)
            files.setFaultInjector([](std::string_view step) {
                return step == "delete" ? std::make_error_code(std::errc::permission_denied) : std::error_code();
            });
        auto& documents = *CloudSyncTest::library;
        documents.clipboard() = { StoreOperations::folderRecord(keyOf("Local/" + title), local) };
        documents.setClipboardState(kClipboardCut);
        documents.pasteFromClipboardToFolder(keyOf("Local/" + into));
        files.setFaultInjector({});
        ASSERT_TRUE(xml().getItemAtPath("Local/" + into + "/" + title));
    }
    // A folder of "Local" both homes know; ends on home A.
    int folderOnBothHomes(const std::string& title)
    {
        folder(title);
        settleTurn();
        enter(homeB);
        settleTurn();
        enter(homeA);
        return keyOf("Local/" + title);
    }
    // The same, not waited for.
    void compareLocalAsync()
    {
        sync->koofrMounts = true;
        sync->queue.koofrSynchFolder(local, false);
    }
    // Done without a change: the editor lets the project go, and what the cloud did meanwhile is
    // taken up.
    void doneWithoutChange()
    {
        expectOpenProjectUntouched();
        CloudSyncTest::library->writers().handedBack(documentPath(opened.name));
        CloudSyncTest::library->writers().release();
        sync->pass.letGo(opened.key, local);
        ASSERT_TRUE(kit::RunLoop::main().runUntil(
            [&] { return test::cloud::atRest(*sync) && sync->comparison.listingsInFlight() == 0; }, test::kPatience));
    }
    // Home A's first upload of "Memo" is answered 500, so its entry knows no cloud version; home B
    // makes its own "Memo" and sends it; then A edits "Memo" and hands it back, and `fault` meets
    // A's question whether the cloud holds a "Memo".
    void memoOnBothThenHandedBackOnA(const std::function<void()>& fault)
    {
        failNext("put");
        addDocument("Memo.qlf", "memo from A");
        waitIdle();
        enter(homeB);
        addDocument("Memo.qlf", "memo from B");
        waitIdle();
        enter(homeA);
        fault();
        handBack("Local/Memo.qlf", "memo from A, edited");
        waitIdle();
    }
    // Home A's replacing upload of its edit of "Plan" is answered 500; then home B edits "Plan" and
    // sends it, and it is home A's turn.
    void uploadFailsOnAThenBEdits()
    {
        failNext("put");
        handBack("Local/Plan.qlf", "plan from A");
        waitIdle();
        enter(homeB);
        handBack("Local/Plan.qlf", "plan from B");
        waitIdle();
        enter(homeA);
    }
    // The user deletes the document on this device, as the file manager does.
    void deleteDocument(const std::string& name)
    {
        StoreOperations operations(*store, {});
        ASSERT_TRUE(operations.deleteFileWithKey(keyOf("Local/" + name), local));
    }
    // The user deletes the document of the folder of "Local", as the file manager does.
    void deleteDocumentOf(const std::string& title, const std::string& name)
    {
        StoreOperations operations(*store, {});
        ASSERT_TRUE(operations.deleteFileWithKey(keyOf("Local/" + title + "/" + name), keyOf("Local/" + title)));
    }
    // Home A holds "Doc0" to "Doc19" beside "Plan", each sent.
    void manyDocumentsSent()
    {
        for (int index = 0; index < kManyDocuments; ++index)
            addDocument(manyName(index), "doc " + std::to_string(index));
        settleTurn();
    }
    // The user deletes them at once, as the file manager deletes a selection: each through the
    // library, then the catalogue is written once.
    void deleteManyDocuments()
    {
        for (int index = 0; index < kManyDocuments; ++index)
            ASSERT_TRUE(CloudSyncTest::library->deleteFileWithKey(keyOf("Local/" + manyName(index)), local));
        ASSERT_TRUE(CloudSyncTest::library->writeCatalogue());
    }
    // Until the records in the settings file of this home are as `holds` wants them. The settings
    // writer's thread wakes nothing on the main loop.
    static void waitForStoredRecords(const std::function<bool(const kit::Value::Array&)>& holds)
    {
        const test::LoopWaker waker;
        ASSERT_TRUE(kit::RunLoop::main().runUntil(
            [&] {
                const auto queued
                    = kit::UserDefaults(kit::UserDefaults::standard()->path()).arrayForKey(CloudActionQueue::kQueueKey);
                return queued && holds(*queued);
            },
            test::kPatience));
    }
    // Until the settings file holds the delete records of all of them.
    static void waitForManyDeletesOnDisk()
    {
        waitForStoredRecords([](const kit::Value::Array& queued) {
            return std::count_if(queued.begin(), queued.end(), [](const kit::Value& value) {
                const auto* record = value.dictionary();
                return record && cloud::integerField(*record, "action") == CloudActionQueue::kDeleteFile;
            }) == kManyDocuments;
        });
    }
    // Until the settings file holds the records as they are now, with the step a running record
    // took last.
    void waitForTheQueueOnDisk()
    {
        waitForStoredRecords([&](const kit::Value::Array& queued) { return queued == *sync->queue.koofrQueue; });
    }
    // Home A's "Archive" holding its "Old", and its "Sub", both sent.
    void archiveAndSubSent()
    {
        addDocument("Old.qlf", "old from A", folder("Archive"));
        folder("Sub");
        settleTurn();
    }
    // The same, made and written as the file manager does, with no more of the pass than the upload
    // of "Old": once it ended, its cloud version is in the catalogue in memory alone until the
    // queue's batch writes it. Answers the catalogue as written before.
    std::string archiveAndSubSentAheadOfTheirCatalogue()
    {
        const int oldKey = addDocument("Old.qlf", "old from A", folder("Archive"));
        const int archive = keyOf("Local/Archive");
        folder("Sub");
        EXPECT_TRUE(store->writeXmlFile());
        const auto written = kit::readFileContents(catalogueFile()).value_or("");
        sync->pass.syncKoofrMountsAndActivities(true, true);
        EXPECT_TRUE(kit::RunLoop::main().runUntil(
            [&] {
                const auto file = store->paths().getFileFromXMLWithKey(oldKey, archive);
                return file && CloudConflicts::isCloudHash(file->koofrHash);
            },
            test::kPatience))
            << "the upload of Old never ended";
        EXPECT_EQ(cloudVersionIn(written, "Old.qlf"), "");
        return written;
    }
    // What a kill leaves once every save of the settings asked so far landed, before the queue's
    // batch wrote the catalogue again since `written`.
    void noteWhatAKillBeforeTheBatchLeaves(const std::string& written)
    {
        ASSERT_TRUE(kit::UserDefaults::standard()->synchronize());
        noteWhatAKillLeaves();
        killedFiles[catalogueFile()] = written;
    }
    // Home A, offline, makes `change` as the file manager does, which then writes the catalogue;
    // A's process is killed at once, while the records of the change wait for the queue's batch.
    // A starts again and takes its turn.
    void killedOnceTheFileManagerWrote(const std::function<void()>& change)
    {
        archiveAndSubSent();
        goOffline();
        change();
        ASSERT_TRUE(CloudSyncTest::library->writeCatalogue());
        noteWhatAKillLeaves();
        killedOnAThen([] {});
        settleTurn();
    }
    // As `killedOnceTheFileManagerWrote`, but the disk refuses the settings while the file manager
    // makes the change and writes the catalogue: that write fails, the catalogue on disk left as it
    // was. Once the settings can be written the next write lands with the change's records, and
    // A's process is killed then.
    void killedOnceTheFileManagerWroteAgainAfterTheSettingsWereRefused(const std::function<void()>& change)
    {
        archiveAndSubSent();
        goOffline();
        const auto catalogue = store->folders().userDataFolder() + "/" + DocumentFolders::kCatalogueFileName;
        const auto catalogueBefore = kit::readFileContents(catalogue);
        {
            const SettingsRefused refused;
            change();
            EXPECT_FALSE(CloudSyncTest::library->writeCatalogue());
        }
        EXPECT_EQ(kit::readFileContents(catalogue), catalogueBefore) << "the catalogue went ahead of its records";
        ASSERT_TRUE(CloudSyncTest::library->writeCatalogue());
        noteWhatAKillLeaves();
        killedOnAThen([] {});
        settleTurn();
    }
    // As `killedOnceTheFileManagerWrote`, but A's process is killed once the queue's records went to
    // disk ahead of the catalogue, before the catalogue's own write landed. `before` runs offline
    // ahead of the change, its own catalogue written.
    // `atTheNextStart` runs once A started again, before its turn.
    void killedOnceTheRecordsWentAheadOfTheCatalogue(const std::function<void()>& change,
        const std::function<void()>& before = [] {}, const std::function<void()>& atTheNextStart = [] {})
    {
        archiveAndSubSent();
        goOffline();
        before();
        FirstCatalogueWrite aboutToWrite([&] { noteWhatAKillLeaves(); });
        {
            const auto subscribed = CloudSyncTest::library->feed().subscribe(aboutToWrite);
            change();
            ASSERT_TRUE(CloudSyncTest::library->writeCatalogue());
        }
        killedOnAThen([] {});
        atTheNextStart();
        settleTurn();
    }
    // As `killedOnceTheFileManagerWrote`, but the disk refuses the settings while the user makes
    // `change` and the catalogue's write is tried; A's process is killed then. `before` runs offline
    // ahead of it, the settings still taken.
    void killedWhileTheSettingsRefused(const std::function<void()>& change, const std::function<void()>& before = [] {})
    {
        archiveAndSubSent();
        goOffline();
        before();
        {
            const SettingsRefused refused;
            change();
            EXPECT_FALSE(store->writeXmlFile());
        }
        noteWhatAKillLeaves();
        killedOnAThen([] {});
        settleTurn();
    }
    // The user moves the document `name` of the folder `from` of "Local" into its folder `to`, as the
    // file manager does.
    void moveBetween(const std::string& from, const std::string& name, const std::string& to)
    {
        auto item = *document(keyOf("Local/" + from + "/" + name), keyOf("Local/" + from));
        ASSERT_TRUE(CloudSyncTest::library->moveFile(item, folderItem("Local/" + from), folderItem("Local/" + to)));
    }
    // The user cuts the document at its path in "Local" and pastes it into the folder `to` of "Local",
    // as the file manager does.
    void cutAndPasteDocument(const std::string& path, const std::string& to)
    {
        const auto slash = path.rfind('/');
        const int folderKey = slash == std::string::npos ? local : keyOf("Local/" + path.substr(0, slash));
        auto& documents = *CloudSyncTest::library;
        documents.clipboard() = { StoreOperations::fileRecord(keyOf("Local/" + path), folderKey) };
        documents.setClipboardState(kClipboardCut);
        documents.pasteFromClipboardToFolder(keyOf("Local/" + to));
    }
    // The documents as a kill inside the move of "Archive/Old" into "Sub" leaves them: before its
    // file moved, or, `copyMade`, once a cut's copy was made with the original still in "Archive".
    void diskAsKilledBeforeOldLeftArchive(bool copyMade)
    {
        const auto moved = documentPath("Old.qlf", keyOf("Local/Sub"));
        const auto original = documentPath("Old.qlf", keyOf("Local/Archive"));
        if (copyMade)
            std::filesystem::copy_file(moved, original);
        else
            std::filesystem::rename(moved, original);
    }
    // Offline, the user's `change` runs while `killPoint` listens to the library, noting what a kill
    // leaves where it must, and the catalogue is written; A's process is killed then and starts again.
    void killedAgainWhile(LibraryListener& killPoint, const std::function<void()>& change)
    {
        goOffline();
        {
            const auto subscribed = CloudSyncTest::library->feed().subscribe(killPoint);
            change();
            ASSERT_TRUE(CloudSyncTest::library->writeCatalogue());
        }
        killedOnAThen([] {});
    }
    // Home A's "Archive" holding its "Old", and its "Sub", both sent; offline, the user's `change` of
    // "Archive" runs while `killPoint` notes what a kill leaves; A starts again and takes its turn.
    void folderChangeKilled(LibraryListener& killPoint, const std::function<void()>& change)
    {
        archiveAndSubSent();
        killedAgainWhile(killPoint, change);
        settleTurn();
    }
    // The user moves the folder of "Local" into another, as the file manager does.
    void moveFolder(const std::string& title, const std::string& into)
    {
        ASSERT_TRUE(CloudSyncTest::library->moveSubFolder(folderItem("Local/" + title), folderItem("Local/" + into)));
    }
    // The directories of the folder now at `movedPath` of "Local" as a kill before they left `path`
    // leaves them: there still.
    void folderDirectoriesBackAt(const std::string& path, const std::string& movedPath) const
    {
        for (const char* kind : { "/Documents/Local/", "/Thumbnails/Local/" }) {
            const std::string root = store->folders().userDataFolder() + kind;
            if (std::filesystem::exists(root + movedPath))
                std::filesystem::rename(root + movedPath, root + path);
        }
    }
    // The user renames the folder of "Local", as the rename panel does.
    void renameFolder(const std::string& title, const std::string& newTitle)
    {
        const auto renamed = folderItem("Local/" + title);
        ASSERT_TRUE(CloudSyncTest::library->renameFolder(renamed.xmlKey, newTitle, CatalogueFolderFields::of(renamed)));
    }
    // The user renames the folder of "Local" while the disk refuses to move its directories: the
    // rename fails, told as its failure.
    void folderRenameRefusedByTheDisk(const std::string& title, const std::string& newTitle)
    {
        auto& files = store->fileManager();
        files.setFaultInjector([](std::string_view step) {
            return step == "move" ? std::make_error_code(std::errc::permission_denied) : std::error_code();
        });
        const auto renamed = folderItem("Local/" + title);
        EXPECT_FALSE(
            CloudSyncTest::library->renameFolder(renamed.xmlKey, newTitle, CatalogueFolderFields::of(renamed)));
        files.setFaultInjector({});
    }
    // "Archive" renamed "Box" while the settings cannot be written, then while the disk refuses, then
    // made.
    void renameFolderRefusedByTheSettingsThenByTheDiskThenMade()
    {
        {
            const SettingsRefused refused;
            const auto renamed = folderItem("Local/Archive");
            EXPECT_FALSE(documents().renameFolder(renamed.xmlKey, "Box", CatalogueFolderFields::of(renamed)));
        }
        folderRenameRefusedByTheDisk("Archive", "Box");
        renameFolder("Archive", "Box");
    }
    // A new "Archive/New" moved into "Sub", then "Archive/Old" renamed "New", into the place it left.
    void addNewThenMoveItAwayAndRenameOldIntoItsPlace()
    {
        addDocument("New.qlf", "new one", keyOf("Local/Archive"));
        moveBetween("Archive", "New.qlf", "Sub");
        renameDocument("Local/Archive/Old.qlf", keyOf("Local/Archive"), "New");
    }
    // "Plan" moved into "Archive" and on into "Sub", then "Archive/Old" renamed "Plan", into the place
    // "Plan" left.
    void moveOnThenRenameAnotherIntoItsPlace()
    {
        moveDocument("Plan.qlf", "Archive");
        moveBetween("Archive", "Plan.qlf", "Sub");
        renameDocument("Local/Archive/Old.qlf", keyOf("Local/Archive"), "Plan");
    }
    // "Plan" and "Archive/Old" moved into "Sub", where they trade names through "Tmp".
    void moveBothIntoSubAndTradeNames()
    {
        moveDocument("Plan.qlf", "Sub");
        moveBetween("Archive", "Old.qlf", "Sub");
        const int sub = keyOf("Local/Sub");
        renameDocument("Local/Sub/Plan.qlf", sub, "Tmp");
        renameDocument("Local/Sub/Old.qlf", sub, "Plan");
        renameDocument("Local/Sub/Tmp.qlf", sub, "Old");
    }
    // The user drops the tiles `names` of the folder `from` of "Local" ("" for "Local" itself) on its
    // folder `to`, as the file manager does: asked once for the selection, each moved by its own
    // move, the last tile first. A name ending in "/" is a folder's tile.
    void dropTiles(const std::string& from, const std::vector<std::string>& names, const std::string& to)
    {
        const std::string fromPath = from.empty() ? "Local" : "Local/" + from;
        const FolderItem fromFolder = *store->paths().getFolderFromXMLWithKey(from.empty() ? local : keyOf(fromPath));
        const FolderItem toFolder = folderItem("Local/" + to);
        const auto isFolder = [](const std::string& name) { return name.ends_with('/'); };
        const auto pathOf = [&](const std::string& name) {
            return fromPath + "/" + (isFolder(name) ? name.substr(0, name.size() - 1) : name);
        };
        kit::Value::Array selection;
        for (const auto& name : names)
            selection.push_back(isFolder(name) ? StoreOperations::folderRecord(keyOf(pathOf(name)), fromFolder.xmlKey)
                                               : StoreOperations::fileRecord(keyOf(pathOf(name)), fromFolder.xmlKey));
        documents().moveSelectionAsOneUserOperation(selection, toFolder.xmlKey, [&] {
            for (auto name = names.rbegin(); name != names.rend(); ++name) {
                if (isFolder(*name)) {
                    static_cast<void>(documents().moveSubFolder(folderItem(pathOf(*name)), toFolder));
                    continue;
                }
                auto item = *document(keyOf(pathOf(*name)), fromFolder.xmlKey);
                static_cast<void>(documents().moveFile(item, fromFolder, toFolder));
            }
        });
    }
    // The folder at a catalogue path, as the file manager's operations take it.
    FolderItem folderItem(const std::string& path) const
    {
        return *store->paths().getFolderFromXMLWithKey(keyOf(path));
    }
    void deleteFolder(const std::string& title)
    {
        StoreOperations operations(*store, {});
        ASSERT_TRUE(operations.deleteFolderWithKey(keyOf("Local/" + title)));
    }
    // The user moves the document into the folder, as the file manager does.
    void moveDocument(const std::string& name, const std::string& title)
    {
        auto item = *document(keyOf("Local/" + name));
        ASSERT_TRUE(CloudSyncTest::library->moveFile(
            item, *store->paths().getFolderFromXMLWithKey(local), folderItem("Local/" + title)));
    }
    // The user moves the document of the folder of "Local" into "Local", as the file manager does.
    void moveDocumentIntoLocal(const std::string& title, const std::string& name)
    {
        auto item = *document(keyOf("Local/" + title + "/" + name), keyOf("Local/" + title));
        ASSERT_TRUE(CloudSyncTest::library->moveFile(
            item, folderItem("Local/" + title), *store->paths().getFolderFromXMLWithKey(local)));
    }
    // `start` makes this home list a folder; the listing's reply is made when it is asked and held
    // while `meanwhile` runs.
    void whileListingHeld(const std::function<void()>& start, const std::function<void()>& meanwhile)
    {
        whileHeld("list", start, meanwhile);
    }
    // `start` makes this home ask a files operation ("list", "remove"); the request is carried out
    // when it is asked, and its reply held while `meanwhile` runs.
    void whileHeld(
        const std::string& operation, const std::function<void()>& start, const std::function<void()>& meanwhile)
    {
        const auto before = requestsTo("/files/" + operation).size();
        standin.control("fault", { { "match", filesOperation(operation) }, { "mode", "hold" } });
        start();
        ASSERT_TRUE(kit::RunLoop::main().runUntil(
            [&] { return requestsTo("/files/" + operation).size() > before; }, test::kPatience));
        meanwhile();
        standin.control("release");
    }
    // Home B makes its own "Memo" and sends it; then it is home A's turn, before any pass of A
    // heard of B's "Memo".
    void memoMadeOnB()
    {
        enter(homeB);
        addDocument("Memo.qlf", "memo from B");
        waitIdle();
        enter(homeA);
    }
    // Home A makes "Plan copy", a copy of "Plan" with the same content, and both homes hold it.
    void copyOfPlanOnBothHomes()
    {
        addDocument("Plan copy.qlf", "plan v1");
        settleTurn();
        enter(homeB);
        settleTurn();
        enter(homeA);
    }
    // Home A signs out of ann's account, `whileOut` runs, and A signs in to ann's account again.
    void signedOutWhile(const std::function<void()>& whileOut)
    {
        sync->koofrLogout();
        whileOut();
        test::ScopedEnvironment config { "QUILLON_CLOUD_CONFIG", standin.configFile.c_str() };
        ASSERT_TRUE(test::cloud::signIn(*sync, "ann@example.com", "pw",
            [](const std::function<bool()>& done) { return kit::RunLoop::main().runUntil(done, test::kPatience); }));
        client = sync->getKoofrManager();
    }
    // Signed out, home A's user hands back an edit of "Plan": the hand-back writes the entry at
    // once, its content hash cleared; A's process is killed once the version the edit was made
    // from is on disk, before the entry's mark is. A starts again signed in.
    void handedBackSignedOutThenKilled(const std::string& bytes)
    {
        sync->koofrLogout();
        const std::string cataloguePath = store->folders().userDataFolder() + "/" + DocumentFolders::kCatalogueFileName;
        std::string handedBack;
        handBackThen("Local/Plan.qlf", bytes, [&] { handedBack = kit::readFileContents(cataloguePath).value_or(""); });
        ASSERT_TRUE(kit::RunLoop::main().runUntil(
            [] {
                const kit::UserDefaults onDisk(kit::UserDefaults::standard()->path());
                const auto bases = onDisk.arrayForKey(CloudConflicts::kBaseHashesKey);
                return bases && !bases->empty();
            },
            test::kPatience));
        noteWhatAKillLeaves();
        killedFiles[cataloguePath] = handedBack;
        goOffline();
        enter(homeB);
        leaveAsKilled();
        enter(homeA);
    }
    // A computer's write in place of the document in "Local" ends as the file servers end it: the
    // library finishes its entry, and the catalogue is written at once.
    void writtenInPlace(const std::string& name, const std::string& bytes)
    {
        writeDocument(name, bytes);
        auto item = *document(keyOf("Local/" + name));
        item.fileSize = bytes.size();
        ASSERT_TRUE(CloudSyncTest::library->finishNetworkDocument(item, local, false));
        ASSERT_TRUE(store->writeXmlFile());
    }
    // Home A's process is killed, offline, leaving its disk as `noteWhatAKillLeaves` found it; home B
    // takes its turn and runs `onB`; then A starts again.
    void killedOnAThen(const std::function<void()>& onB)
    {
        goOffline();
        enter(homeB);
        leaveAsKilled();
        onB();
        enter(homeA);
    }
    // Home A's editor takes "Plan" and `saves` writes it (an autosave or Done's closing save, each
    // the whole project); A's process is killed before any entry of a hand-back is written. Home B
    // takes its turn and runs `onB`, then A starts again and takes its turn.
    void killedInTheEditorThen(const std::function<void()>& saves, const std::function<void()>& onB)
    {
        openInEditor("Plan.qlf");
        saves();
        noteWhatAKillLeaves();
        killedOnAThen(onB);
        settleTurn();
    }
    // Whether the settings file of this home holds the note of a folder delete left aside.
    static bool removalLeftAsideOnDisk()
    {
        const kit::UserDefaults onDisk(kit::UserDefaults::standard()->path());
        const auto left = onDisk.arrayForKey(CloudActionQueue::kLeftAsideKey);
        return left && !left->empty();
    }
    // Home A's pass queues its folder delete left aside again while another record runs (the
    // delete of its folder "Box", its listing held by the cloud) and only one may run; A's process
    // is killed once the note of the delete left the disk. Ends on home B, A's disk as the kill
    // left it.
    void killedWhileTheRetriedRemovalWaits()
    {
        ASSERT_TRUE(kit::RunLoop::main().runUntil([] { return removalLeftAsideOnDisk(); }, test::kPatience));
        sync->queue.maxRunning = 1;
        whileListingHeld([&] { deleteFolder("Box"); },
            [&] {
                sync->pass.syncKoofrMountsAndActivities(true, true);
                ASSERT_TRUE(kit::RunLoop::main().runUntil([] { return !removalLeftAsideOnDisk(); }, test::kPatience));
                noteWhatAKillLeaves();
                goOffline();
                enter(homeB);
            });
        leaveAsKilled();
    }

    // `start` makes this home ask a files operation; its process is killed while the request's
    // reply is held, and it starts again on what the kill left once home B had its turn.
    void killedWhileHeld(const std::string& operation, const std::function<void()>& start)
    {
        whileHeld(operation, start, [&] {
            noteWhatAKillLeaves();
            goOffline();
            enter(homeB);
        });
        startAgainAsKilled();
    }
    // Home A's next start on what its kill left, and its first turn.
    void startAgainAsKilled()
    {
        leaveAsKilled();
        enter(homeA);
        settleTurn();
    }
    // "Plan" moved into "Sub" offline, killed once its records went ahead of the catalogue; home A
    // starts again with the start's one write of the catalogue refused by `refused`, which hears
    // the writes until `heard` goes.
    void startedAgainRefusingTheWriteAfterAMoveKilledAhead(CatalogueWrites& refused)
    {
        archiveAndSubSent();
        goOffline();
        FirstCatalogueWrite aboutToWrite([&] { noteWhatAKillLeaves(); });
        {
            const auto subscribed = CloudSyncTest::library->feed().subscribe(aboutToWrite);
            moveDocument("Plan.qlf", "Sub");
            ASSERT_TRUE(CloudSyncTest::library->writeCatalogue());
        }
        refused.refusing = true;
        killedOnAThenStartHeardBy(refused);
        ASSERT_EQ(refused.asked, 1);
    }
    // As `killedOnAThen` without a step on B; `writes` hears of the catalogue's writes from the
    // moment A's library opens again, before its synchroniser is made, until `heard` goes. Answers
    // the modification time of the catalogue as the kill left it.
    std::filesystem::file_time_type killedOnAThenStartHeardBy(CatalogueWrites& writes)
    {
        std::filesystem::file_time_type killedAt;
        const std::string catalogue = catalogueFile();
        killedOnAThen([&] {
            killedAt = std::filesystem::last_write_time(catalogue);
            asTheLibraryOpens = [&] { heard = CloudSyncTest::library->feed().subscribe(writes); };
        });
        asTheLibraryOpens = nullptr;
        return killedAt;
    }
    std::string catalogueFile() const
    {
        return store->folders().userDataFolder() + "/" + DocumentFolders::kCatalogueFileName;
    }
    // What a kill at this moment leaves of this home on disk: its settings and its catalogue.
    void noteWhatAKillLeaves()
    {
        killedFiles.clear();
        for (const std::string& path : { kit::UserDefaults::standard()->path(),
                 store->folders().userDataFolder() + "/" + DocumentFolders::kCatalogueFileName })
            killedFiles[path] = kit::readFileContents(path).value_or("");
    }
    // The cloud version the entry of `fileName` names in the catalogue a kill leaves, as written.
    std::string killedCloudVersionOf(const std::string& fileName) const
    {
        const auto found = killedFiles.find(store->folders().userDataFolder() + "/" + DocumentFolders::kCatalogueFileName);
        return cloudVersionIn(found == killedFiles.end() ? std::string() : found->second, fileName);
    }
    // The cloud version the entry of `fileName` names in the catalogue `xml`, as written.
    static std::string cloudVersionIn(const std::string& xml, const std::string& fileName)
    {
        const auto named = xml.find("file=\"" + fileName + "\"");
        if (named == std::string::npos)
            return {};
        const auto begin = xml.rfind('<', named);
        const std::string element = xml.substr(begin, xml.find('>', named) - begin);
        const std::string key = "koofrHash=\"";
        const auto hash = element.find(key);
        return hash == std::string::npos ? std::string()
                                         : element.substr(hash + key.size(), element.find('"', hash + key.size()) - hash - key.size());
    }
    // After the killed home's synchroniser went: its files as the kill left them, for its next start.
    void leaveAsKilled()
    {
        const std::string settingsName = kit::lastPathComponent(kit::UserDefaults::standard()->path());
        for (const auto& [path, bytes] : killedFiles) {
            ASSERT_TRUE(kit::writeFileAtomically(path, bytes)) << path;
            if (storedByTheBuildBefore && kit::lastPathComponent(path) == settingsName)
                withoutDocumentKeys(path);
        }
    }
    // The records in the settings at `path` as the build before the deletes named their documents
    // stored them: a delete without its document's key, a move's upload without the entry its
    // document's moves began from.
    static void withoutDocumentKeys(const std::string& path)
    {
        kit::UserDefaults onDisk(path);
        auto records = onDisk.arrayForKey(CloudActionQueue::kQueueKey).value_or(kit::Value::Array {});
        for (auto& record : records) {
            auto* fields = record.dictionary();
            if (!fields)
                continue;
            if (cloud::integerField(*fields, "action") == CloudActionQueue::kDeleteFile)
                fields->erase("fileKey");
            fields->erase("firstMovedFromKey");
            fields->erase("firstMovedFromFolderKey");
        }
        onDisk.setObject(CloudActionQueue::kQueueKey, records);
        ASSERT_TRUE(onDisk.synchronize());
    }
    // Whether this home asked the cloud to rename a folder to an aside name.
    bool renamedAside() const
    {
        return std::any_of(sync->ignoreActivities.begin(), sync->ignoreActivities.end(), [](const kit::Value& change) {
            const auto* record = change.dictionary();
            return record && cloud::textField(*record, "action") == "Rename"
                && CloudFolderRemoval::isAsideName(kit::lastPathComponent(cloud::textField(*record, "toPath")));
        });
    }

    static constexpr int kManyDocuments = 20;
    static std::string manyName(int index) { return "Doc" + std::to_string(index) + ".qlf"; }

    struct OpenProject {
        std::string name;
        int key = 0;
        std::string hash;
        std::string bytes;
    };
    OpenProject opened;
    std::map<std::string, std::string> killedFiles;
    // The killed home's records as the build before the deletes named their documents, and the uploads
    // where their moves began, stored them.
    bool storedByTheBuildBefore = false;
    // Goes before the library it listens to.
    CatalogueFeed::Subscription heard;
};

TEST_P(CloudTwoHomesConflictTest, EveryEditMadeOnEitherHomeEndsOnBothAndInTheCloud)
{
    const Road& road = GetParam();
    road.steps(*this);
    ASSERT_FALSE(HasFatalFailure());
    Library inA;
    Library inB;
    settleBothHomes(inA, inB);
    EXPECT_EQ(inA, inB);
    const auto cloud = cloudFiles();
    EXPECT_EQ(cloud, inA.files);
    for (const auto& edit : road.edits)
        EXPECT_TRUE(holds(cloud, edit)) << edit;
    if (road.twoVersions) {
        std::vector<std::string> names;
        for (const auto& [name, bytes] : cloud)
            if (name.starts_with(kit::deletingPathExtension(road.document)))
                names.push_back(name);
        EXPECT_EQ(names, (std::vector<std::string> { CloudConflicts::conflictName(road.document), road.document }));
    }
    if (road.cloudNames) {
        std::vector<std::string> names;
        for (const auto& [name, bytes] : cloud)
            names.push_back(name);
        EXPECT_EQ(names, *road.cloudNames);
    }
    for (const auto& [path, bytes] : road.cloudHolds)
        EXPECT_EQ(cloud.contains(path) ? cloud.at(path) : "(none)", bytes) << path;
    EXPECT_EQ(alertsShown + screen->callsTo("showAlert").size(), road.twoVersions ? 1u : 0u);
}

const Road kRoads[] = {
    { "EditedOnBothOfflineAFirst",
        [](CloudTwoHomesConflictTest& t) {
            t.editOnBWhileOffline();
            t.handBack("Local/Plan.qlf", "plan from A");
            t.settleTurn();
            t.enter(t.homeB);
            t.settleTurn();
        },
        { "plan from A", "plan from B" }, true },
    { "EditedOnBothStoredUploadBeforeFeed",
        [](CloudTwoHomesConflictTest& t) {
            t.handBack("Local/Plan.qlf", "plan from A");
            t.settleTurn();
            t.enter(t.homeB);
            t.handBack("Local/Plan.qlf", "plan from B"); // online: it runs before any pass reads the feed
            t.waitIdle();
            t.settleTurn();
        },
        { "plan from A", "plan from B" }, true },
    { "DeletedOnAEditedOnBAFirst",
        [](CloudTwoHomesConflictTest& t) {
            t.editOnBWhileOffline();
            t.deleteDocument("Plan.qlf");
            t.settleTurn();
            t.enter(t.homeB);
            t.settleTurn();
        },
        { "plan from B" }, false },
    { "HandedBackWhileItsDownloadRuns",
        [](CloudTwoHomesConflictTest& t) {
            t.enter(t.homeB);
            t.put("/Quillon/Plan.qlf", "plan from elsewhere"); // as a third device writes it
            t.slowNext("get", 300, 2);
            t.sync->pass.syncKoofrMountsAndActivities(true, true);
            const int plan = t.keyOf("Local/Plan.qlf");
            ASSERT_TRUE(kit::RunLoop::main().runUntil(
                [&] { return t.sync->transfers.isFileWithKeyLocked(plan, std::nullopt, t.local); }, test::kPatience));
            t.handBack("Local/Plan.qlf", "plan from B");
            t.settleTurn();
        },
        { "plan from elsewhere", "plan from B" }, true },
    // Roads that kept both sides before, and must go on doing so.
    { "DeletedOnAEditedOnBBFirst",
        [](CloudTwoHomesConflictTest& t) {
            t.editOnBWhileOffline();
            t.goOffline();
            t.deleteDocument("Plan.qlf");
            t.enter(t.homeB);
            t.settleTurn();
        },
        { "plan from B" }, false },
    { "RenamedOnAEditedOnB",
        [](CloudTwoHomesConflictTest& t) {
            t.editOnBWhileOffline();
            t.renameDocument("Local/Plan.qlf", t.local, "Site");
            t.settleTurn();
            t.enter(t.homeB);
            t.settleTurn();
        },
        { "plan v1", "plan from B" }, false },
    // A delete removes only what this device knew in the cloud.
    { "MadeAndDeletedOnAOfflineWhereBMadeOneOfItsName",
        [](CloudTwoHomesConflictTest& t) {
            t.memoMadeOnB();
            t.goOffline();
            t.addDocument("Memo.qlf", "memo from A");
            t.deleteDocument("Memo.qlf");
            t.enter(t.homeA);
            t.settleTurn();
        },
        { "memo from B" }, false, std::vector<std::string> { "Memo.qlf", "Plan.qlf" } },
    { "DeletedOnAWhileTheServiceStoredItUnderAFreeName",
        [](CloudTwoHomesConflictTest& t) {
            t.memoMadeOnB();
            t.slowNext("put", 300, 2);
            const int memo = t.addDocument("Memo.qlf", "memo from A");
            ASSERT_TRUE(kit::RunLoop::main().runUntil(
                [&] { return t.sync->transfers.isFileWithKeyLocked(memo, std::nullopt, t.local); }, test::kPatience));
            t.deleteDocument("Memo.qlf");
            t.settleTurn();
        },
        { "memo from B" }, false, std::vector<std::string> { "Memo.qlf", "Plan.qlf" } },
    { "FolderDeletedOnAWhereBPutADocument",
        [](CloudTwoHomesConflictTest& t) {
            t.archiveWithANoteFromB(true, ArchiveHolds::nothing);
            t.deleteFolder("Archive");
            t.settleTurn();
        },
        { "note from B" }, false, std::vector<std::string> { "Archive/Note.qlf", "Plan.qlf" } },
    // Another device puts a document into the folder after the folder delete looked at it.
    { "FolderDeletedOnAWhileAnotherDevicePutsIntoIt",
        [](CloudTwoHomesConflictTest& t) {
            t.folder("Archive");
            t.settleTurn();
            t.whileListingHeld([&] { t.deleteFolder("Archive"); },
                [&] { t.put("/Quillon/Archive/Late.qlf", "late from another device"); });
            t.settleTurn();
        },
        { "late from another device" }, false, std::vector<std::string> { "Archive/Late.qlf", "Plan.qlf" } },
    // The folder delete's rename back, after it found B's document there, gets no answer.
    { "FolderDeletedOnAWhoseRenameBackFails",
        [](CloudTwoHomesConflictTest& t) {
            t.archiveWithANoteFromB(true, ArchiveHolds::nothing);
            t.failNext("rename", 500, 2);
            t.deleteFolder("Archive");
            t.settleTurn();
        },
        { "note from B" }, false, std::vector<std::string> { "Archive/Note.qlf", "Plan.qlf" } },
    // The folder delete found only what A knew there; its delete of the whole folder is refused.
    { "FolderDeletedOnAWhoseWholeDeleteFails",
        [](CloudTwoHomesConflictTest& t) {
            t.addDocument("Old.qlf", "old from A", t.folder("Archive"));
            t.settleTurn();
            t.failNext("remove");
            t.deleteFolder("Archive");
            t.settleTurn();
        },
        {}, false, std::vector<std::string> { "Plan.qlf" } },
    // A's process is killed once the delete of the whole folder went out.
    { "FolderDeleteOnAKilledOnceItsWholeDeleteWentOut",
        [](CloudTwoHomesConflictTest& t) {
            t.addDocument("Old.qlf", "old from A", t.folder("Archive"));
            t.settleTurn();
            t.killedWhileHeld("remove", [&] { t.deleteFolder("Archive"); });
        },
        {}, false, std::vector<std::string> { "Plan.qlf" } },
    // B, offline, puts a document into the folder A then deletes with what it knew there.
    { "FolderDeletedOnAWhileBHoldsADocumentNotSentInIt",
        [](CloudTwoHomesConflictTest& t) {
            t.archiveWithANoteFromB(false, ArchiveHolds::old);
            t.deleteFolder("Archive");
            t.settleTurn();
            t.enter(t.homeB);
            t.settleTurn();
        },
        { "note from B" }, false, std::vector<std::string> { "Archive/Note.qlf", "Plan.qlf" } },
    // A's process ends while its folder delete has the folder aside; B's pass compares meanwhile.
    { "FolderDeleteOnACutOffWhileBComparesTheFolder",
        [](CloudTwoHomesConflictTest& t) {
            t.archiveWithANoteFromB(true, ArchiveHolds::old);
            t.whileListingHeld([&] { t.deleteFolder("Archive"); },
                [&] {
                    t.goOffline();
                    t.enter(t.homeB);
                });
            t.settleTurn();
            t.enter(t.homeA);
            t.settleTurn();
        },
        { "note from B" }, false, std::vector<std::string> { "Archive/Note.qlf", "Plan.qlf" } },
    // A's process is killed as soon as its folder delete renamed the folder aside: the next start
    // finds the folder there and finishes the delete.
    { "FolderDeleteOnAKilledOnceItsRenameAsideWentOut",
        [](CloudTwoHomesConflictTest& t) {
            t.archiveWithANoteFromB(true, ArchiveHolds::old);
            t.whileListingHeld(
                [&] {
                    t.deleteFolder("Archive");
                    ASSERT_TRUE(t.renamedAside());
                    t.noteWhatAKillLeaves();
                },
                [&] {
                    t.goOffline();
                    t.enter(t.homeB);
                });
            t.startAgainAsKilled();
        },
        { "note from B" }, false, std::vector<std::string> { "Archive/Note.qlf", "Plan.qlf" } },
    // A moves "Plan" into "Sub"; its process is killed once the delete of the old place went out,
    // before the upload to the new place reached the cloud.
    { "MovedOnAKilledOnceItsOldPlacesDeleteWentOut",
        [](CloudTwoHomesConflictTest& t) {
            t.folder("Sub");
            t.settleTurn();
            t.failNext("put");
            t.killedWhileHeld("remove", [&] { t.moveDocument("Plan.qlf", "Sub"); });
        },
        { "plan v1" }, false, std::vector<std::string> { "Sub/Plan.qlf" } },
    // A moves "Archive" into "Sub"; its process is killed once the move went out.
    { "FolderMovedOnAKilledOnceItsMoveWentOut",
        [](CloudTwoHomesConflictTest& t) {
            t.addDocument("Old.qlf", "old from A", t.folder("Archive"));
            t.folder("Sub");
            t.settleTurn();
            t.killedWhileHeld("move", [&] {
                StoreOperations operations(*t.store, {});
                ASSERT_TRUE(operations.moveSubFolder(t.folderItem("Local/Archive"), t.folderItem("Local/Sub")));
            });
        },
        { "old from A" }, false, std::vector<std::string> { "Plan.qlf", "Sub/Archive/Old.qlf" } },
    // A deletes many documents at once; its process is killed once the catalogue without them is
    // on disk, before the queue's batch of their deletes landed: no document comes back.
    { "ManyDeletedOnAKilledOnceTheCatalogueWasWritten",
        [](CloudTwoHomesConflictTest& t) {
            t.manyDocumentsSent();
            t.deleteManyDocuments();
            t.noteWhatAKillLeaves();
            t.killedOnAThen([] {});
            t.settleTurn();
        },
        {}, false, std::vector<std::string> { "Plan.qlf" } },
    // The same offline, killed once the batch of their deletes is on disk.
    { "ManyDeletedOfflineOnAKilledOnceTheirDeletesWereStored",
        [](CloudTwoHomesConflictTest& t) {
            t.manyDocumentsSent();
            t.goOffline();
            t.deleteManyDocuments();
            t.waitForManyDeletesOnDisk();
            t.noteWhatAKillLeaves();
            t.killedOnAThen([] {});
            t.settleTurn();
        },
        {}, false, std::vector<std::string> { "Plan.qlf" } },
    // A hands back its edit of "Plan"; its process is killed once the new copy's rename to "Plan"
    // went out, before its answer. B takes that version, edits it and sends its own; then A starts
    // again and runs the rename once more: "Plan" in the cloud is no longer the version A sent.
    { "HandedBackOnAKilledOnceItsNewCopyTookTheNameThenEditedOnB",
        [](CloudTwoHomesConflictTest& t) {
            t.whileHeld("rename", [&] { t.handBack("Local/Plan.qlf", "plan from A"); },
                [&] {
                    t.waitForTheQueueOnDisk();
                    t.noteWhatAKillLeaves();
                    t.goOffline();
                    t.enter(t.homeB);
                });
            t.leaveAsKilled();
            t.settleTurn();
            t.handBack("Local/Plan.qlf", "plan from B");
            t.waitIdle();
            t.enter(t.homeA);
            t.settleTurn();
        },
        { "plan from A", "plan from B" }, true },
    // A, offline, hands back its edit of "Plan"; its process is killed once the entry with its
    // cleared hash is on disk, before the upload's record is.
    { "HandedBackOnAKilledOnceItsEntryWasWritten",
        [](CloudTwoHomesConflictTest& t) {
            t.goOffline();
            t.handBackThen("Local/Plan.qlf", "plan from A", [&] { t.noteWhatAKillLeaves(); });
            t.killedOnAThen([] {});
            t.settleTurn();
        },
        { "plan from A" }, false, std::vector<std::string> { "Plan.qlf" } },
    { "HandedBackOnAKilledOnceItsEntryWasWrittenWhereBEdited",
        [](CloudTwoHomesConflictTest& t) {
            t.goOffline();
            t.handBackThen("Local/Plan.qlf", "plan from A", [&] { t.noteWhatAKillLeaves(); });
            t.killedOnAThen([&] {
                t.handBack("Local/Plan.qlf", "plan from B");
                t.waitIdle();
            });
            t.settleTurn();
        },
        { "plan from A", "plan from B" }, true },
    { "WrittenInPlaceOnAKilledOnceItsEntryWasWritten",
        [](CloudTwoHomesConflictTest& t) {
            t.goOffline();
            t.writtenInPlace("Plan.qlf", "plan from a computer");
            t.noteWhatAKillLeaves();
            t.killedOnAThen([] {});
            t.settleTurn();
        },
        { "plan from a computer" }, false, std::vector<std::string> { "Plan.qlf" } },
    // A's editor wrote Done's closing save; the process is killed before the hand-back's entry.
    { "ClosedInTheEditorOnAKilledBeforeItsEntryWasWritten",
        [](CloudTwoHomesConflictTest& t) {
            t.goOffline();
            t.killedInTheEditorThen([&] { t.editorSaves("plan from A"); }, [] {});
        },
        { "plan from A" }, false, std::vector<std::string> { "Plan.qlf" } },
    { "ClosedInTheEditorOnAKilledBeforeItsEntryWasWrittenWhereBEdited",
        [](CloudTwoHomesConflictTest& t) {
            t.goOffline();
            t.killedInTheEditorThen([&] { t.editorSaves("plan from A"); },
                [&] {
                    t.handBack("Local/Plan.qlf", "plan from B");
                    t.waitIdle();
                });
        },
        { "plan from A", "plan from B" }, true },
    // An autosave, and a pass of A while the project is still open, before the kill.
    { "AutosavedInTheEditorOnAKilledWhileOpenWhereBEdited",
        [](CloudTwoHomesConflictTest& t) {
            t.killedInTheEditorThen(
                [&] {
                    t.editorSaves("plan from A, autosaved");
                    t.settleTurn();
                },
                [&] {
                    t.handBack("Local/Plan.qlf", "plan from B");
                    t.waitIdle();
                });
        },
        { "plan from A, autosaved", "plan from B" }, true },
    // Taken by the editor but never saved: the file is still the version its entry names, and B's
    // edit replaces it with no conflict.
    { "OpenedInTheEditorOnAKilledBeforeAnySaveWhereBEdited",
        [](CloudTwoHomesConflictTest& t) {
            t.goOffline();
            t.killedInTheEditorThen([] {},
                [&] {
                    t.handBack("Local/Plan.qlf", "plan from B");
                    t.waitIdle();
                });
        },
        { "plan from B" }, false, std::vector<std::string> { "Plan.qlf" } },
    // "Archive/Old" edited offline, then "Archive" deleted. The edit's hand-back left the version it
    // was made from in its queued upload alone, named by the place "Old" had in the folder: the
    // folder's delete guards "Old" by that version, so the cloud drops "Archive/Old" with its folder
    // and it does not come back on either home.
    { "EditedInAFolderThenTheFolderDeletedOffline",
        [](CloudTwoHomesConflictTest& t) {
            t.archiveAndSubSent();
            t.goOffline();
            t.handBack("Local/Archive/Old.qlf", "old edited");
            t.deleteFolder("Archive");
            t.sync->internetReachable = true;
            t.settleTurn();
        },
        { "plan v1" }, false, std::vector<std::string> { "Plan.qlf" } },
    // "Plan" and "Archive/Old" moved into "Sub" offline, where they trade names through "Tmp", then
    // online: each content is once, under the name it was given. The moves' uploads, waiting at their
    // places, send their own documents' files, not the other one's that holds the name by then.
    { "MovedThenTradedNamesOffline",
        [](CloudTwoHomesConflictTest& t) {
            t.archiveAndSubSent();
            t.goOffline();
            t.moveBothIntoSubAndTradeNames();
            t.sync->internetReachable = true;
            t.settleTurn();
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Sub/Old.qlf", "Sub/Plan.qlf" }, "Plan.qlf",
        { { "Sub/Old.qlf", "plan v1" }, { "Sub/Plan.qlf", "old from A" } } },
    // "Archive/Old" edited offline, then renamed "Tmp": the edit reaches the cloud once, as "Tmp", and
    // comes back as no conflict copy: its upload, waiting at "Old", sends the document now at "Tmp".
    { "EditedThenRenamedOffline",
        [](CloudTwoHomesConflictTest& t) {
            t.archiveAndSubSent();
            t.goOffline();
            t.handBack("Local/Archive/Old.qlf", "old edited");
            t.renameDocument("Local/Archive/Old.qlf", t.keyOf("Local/Archive"), "Tmp");
            t.sync->internetReachable = true;
            t.settleTurn();
        },
        { "plan v1", "old edited" }, false, std::vector<std::string> { "Archive/Tmp.qlf", "Plan.qlf" }, "Plan.qlf",
        { { "Archive/Tmp.qlf", "old edited" } } },
    // A new document "Archive/New" and an edit of "Archive/Old", made offline, then the two trade
    // names: each content is once, under the name it was given.
    { "NewAndEditedTradedNamesOffline",
        [](CloudTwoHomesConflictTest& t) {
            t.archiveAndSubSent();
            t.goOffline();
            t.addDocument("New.qlf", "new one", t.keyOf("Local/Archive"));
            t.handBack("Local/Archive/Old.qlf", "old edited");
            const int archive = t.keyOf("Local/Archive");
            t.renameDocument("Local/Archive/New.qlf", archive, "Tmp");
            t.renameDocument("Local/Archive/Old.qlf", archive, "New");
            t.renameDocument("Local/Archive/Tmp.qlf", archive, "Old");
            t.sync->internetReachable = true;
            t.settleTurn();
        },
        { "plan v1", "old edited", "new one" }, false,
        std::vector<std::string> { "Archive/New.qlf", "Archive/Old.qlf", "Plan.qlf" }, "Plan.qlf",
        { { "Archive/New.qlf", "old edited" }, { "Archive/Old.qlf", "new one" } } },
};

std::string roadName(const ::testing::TestParamInfo<Road>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Roads, CloudTwoHomesConflictTest, ::testing::ValuesIn(kRoads), roadName);

// Home A's local changes other than a document's delete, each made offline; the file manager
// writes the catalogue holding it, and A's process is killed before the queue's batch of its
// records landed: the change reaches the cloud at the next start, nothing comes back as it was.
const Road kKilledOnceTheCatalogueWasWrittenRoads[] = {
    { "Renamed",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheFileManagerWrote([&] { t.renameDocument("Local/Plan.qlf", t.local, "Site"); });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Site.qlf" } },
    { "FolderRenamed",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheFileManagerWrote([&] { t.renameFolder("Archive", "Files"); });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Files/Old.qlf", "Plan.qlf" } },
    { "Moved",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheFileManagerWrote([&] { t.moveDocument("Plan.qlf", "Sub"); });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Sub/Plan.qlf" } },
    { "FolderMoved",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheFileManagerWrote([&] {
                StoreOperations operations(*t.store, {});
                ASSERT_TRUE(operations.moveSubFolder(t.folderItem("Local/Archive"), t.folderItem("Local/Sub")));
            });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Plan.qlf", "Sub/Archive/Old.qlf" } },
    { "FolderDeleted",
        [](CloudTwoHomesConflictTest& t) { t.killedOnceTheFileManagerWrote([&] { t.deleteFolder("Archive"); }); },
        { "plan v1" }, false, std::vector<std::string> { "Plan.qlf" } },
    // "Archive" renamed "Box" and "Box" deleted, then a new "Archive" made: the new folder at the old
    // place does not make the rename one never made, and "Old" goes with "Box".
    { "FolderRenamedAndDeletedThenItsNameTakenAgain",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheFileManagerWrote([&] {
                t.renameFolder("Archive", "Box");
                t.deleteFolder("Box");
                t.folder("Archive");
            });
        },
        { "plan v1" }, false, std::vector<std::string> { "Plan.qlf" } },
    // The settings could not be written when the catalogue holding the move was first written.
    { "FolderMovedWhileTheSettingsWereRefused",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheFileManagerWroteAgainAfterTheSettingsWereRefused([&] {
                StoreOperations operations(*t.store, {});
                ASSERT_TRUE(operations.moveSubFolder(t.folderItem("Local/Archive"), t.folderItem("Local/Sub")));
            });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Plan.qlf", "Sub/Archive/Old.qlf" } },
};

INSTANTIATE_TEST_SUITE_P(KilledOnceTheCatalogueWasWritten, CloudTwoHomesConflictTest,
    ::testing::ValuesIn(kKilledOnceTheCatalogueWasWrittenRoads), roadName);

// A document moved offline goes as the delete of its old place and the upload of its new one. Their
// records reach the disk ahead of the catalogue, and the process is killed before the catalogue's
// write landed: at the next start the catalogue on disk holds "Plan" where it was, its file already
// in "Sub". The move ends as it began: "Plan" is in "Sub" alone, alike on both homes and in the cloud.
TEST_F(CloudTwoHomesConflictTest, MovedKilledOnceItsRecordsWentAheadOfTheCatalogue)
{
    killedOnceTheRecordsWentAheadOfTheCatalogue([&] { moveDocument("Plan.qlf", "Sub"); });
    Library inA;
    Library inB;
    settleBothHomes(inA, inB);
    EXPECT_EQ(inA, inB);
    const std::vector<std::string> moved { "Archive/", "Archive/Old (Old.qlf)", "Sub/", "Sub/Plan (Plan.qlf)" };
    EXPECT_EQ(inA.catalogue, moved);
    const std::map<std::string, std::string> cloud { { "Archive/Old.qlf", "old from A" },
        { "Sub/Plan.qlf", "plan v1" } };
    EXPECT_EQ(cloudFiles(), cloud);
    EXPECT_EQ(inA.files, cloud);
    EXPECT_EQ(alertsShown + screen->callsTo("showAlert").size(), 0u);
}

// Home A's local changes made offline whose records are on disk at the next start: the first ones
// killed once their records went ahead of the catalogue, before the catalogue's write landed, the
// last one once both landed. A road that still fails says how in its comment, and is disabled.
const Road kKilledOnceTheRecordsWentAheadRoads[] = {
    // Home A's entry follows its file to "Site" as its stored rename is read, keeping the cloud
    // version it names: no entry names a missing file, and no bytes are left without one.
    { "Renamed",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] { t.renameDocument("Local/Plan.qlf", t.local, "Site"); });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Site.qlf" } },
    // The same, the process killed again just after the next start brought the stored rename into the
    // catalogue: the entry's move to "Site" and the cloud version it keeps reach the disk in one
    // write, so "Site" never lands without that version, to be kept as both at the next comparison.
    { "RenamedThenKilledAgainOnceTheNextStartReadItsRecords",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue(
                [&] { t.renameDocument("Local/Plan.qlf", t.local, "Site"); }, [] {},
                [&] {
                    t.noteWhatAKillLeaves();
                    EXPECT_EQ(t.killedCloudVersionOf("Site.qlf"), kit::md5Hex("plan v1"));
                    t.killedOnAThen([] {});
                });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Site.qlf" } },
    // The folder's entry follows its directory to "Files" at the next start, before its rename goes.
    { "FolderRenamed",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] { t.renameFolder("Archive", "Files"); });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Files/Old.qlf", "Plan.qlf" } },
    // The same for its move into "Sub".
    { "FolderMoved",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] {
                StoreOperations operations(*t.store, {});
                ASSERT_TRUE(operations.moveSubFolder(t.folderItem("Local/Archive"), t.folderItem("Local/Sub")));
            });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Plan.qlf", "Sub/Archive/Old.qlf" } },
    // The folder's entries go at the next start, its directory gone, and then its delete with its
    // guard.
    { "FolderDeleted",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] { t.deleteFolder("Archive"); });
        },
        { "plan v1" }, false },
    // "Plan" holds an edit not sent yet when it moves: its hand-back's upload carries the version it
    // was made from, which the delete of the old place guards; at the next start "Plan", its file
    // gone, leaves home A before the delete runs, and the edit goes up in "Sub".
    { "MovedWithAnUnsentEdit",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue(
                [&] { t.moveDocument("Plan.qlf", "Sub"); }, [&] { t.handBack("Local/Plan.qlf", "plan from A"); });
        },
        { "plan from A", "old from A" }, false },
    // The same for its delete: "Plan" leaves the cloud and home B too.
    { "DeletedWithAnUnsentEdit",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue(
                [&] { t.deleteDocument("Plan.qlf"); }, [&] { t.handBack("Local/Plan.qlf", "plan from A"); });
        },
        { "old from A" }, false },
    // "Plan" deleted; the download of its stale delete is answered 500: its entry names its file as
    // still to come, and the next comparison brings it down.
    { "DeletedWhoseDownloadBackFails",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] {
                t.deleteDocument("Plan.qlf");
                t.failNext("get");
            });
        },
        { "plan v1", "old from A" }, false },
    // "Plan" is deleted and its copy of the same content renamed into its place; the process ends
    // once the catalogue and the records landed: the delete, stored by an earlier run, is not taken
    // for stale, the catalogue holding another document of its version at its path.
    { "DeletedThenACopyRenamedIntoItsPlace",
        [](CloudTwoHomesConflictTest& t) {
            t.copyOfPlanOnBothHomes();
            t.killedOnceTheFileManagerWrote([&] {
                t.deleteDocument("Plan.qlf");
                t.renameDocument("Local/Plan copy.qlf", t.local, "Plan");
            });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Plan.qlf" } },
    // The same, the records stored by the build before the deletes named their documents: the
    // delete, without its document's key, is no stale one though the catalogue holds "Plan copy" of
    // its version at its path, the rename stored after it having taken that place.
    { "DeletedThenACopyRenamedIntoItsPlaceStoredByTheBuildBefore",
        [](CloudTwoHomesConflictTest& t) {
            t.copyOfPlanOnBothHomes();
            t.storedByTheBuildBefore = true;
            t.killedOnceTheFileManagerWrote([&] {
                t.deleteDocument("Plan.qlf");
                t.renameDocument("Local/Plan copy.qlf", t.local, "Plan");
            });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Plan.qlf" } },
    // "Plan" moved into "New", a folder made offline in the same run: the record of the folder's
    // creation, queued first, holds back the upload of "New/Plan", and the delete of the old place
    // runs first, alone; the entry followed its file when the records were read, so the delete is
    // no stale one and "Plan" does not come back beside "New/Plan".
    { "MovedIntoAFolderMadeInTheSameRun",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] { t.moveDocument("Plan.qlf", "New"); },
                [&] {
                    t.folder("New");
                    ASSERT_TRUE(t.store->writeXmlFile());
                });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "New/Plan.qlf" } },
    // "Plan" moved into "Sub", then edited there before the catalogue's write: its file no longer
    // holds the version the stored delete guards, yet it keeps its name, and the entry follows it as
    // an edit of that version: "Plan" as "plan v1" does not come back beside "Sub/Plan".
    { "MovedThenEdited",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] {
                t.moveDocument("Plan.qlf", "Sub");
                t.handBack("Local/Sub/Plan.qlf", "plan from A");
            });
        },
        { "plan from A", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Sub/Plan.qlf" } },
    // "Plan" moved into "Sub", then "Box/Plan" moved into its old place: each upload pairs with the
    // delete of the entry it names as moved from, "Plan" follows its file to "Sub" though "Box/Plan"'s
    // file holds its old place, and "Box/Plan" follows its file there once "Plan" left it. Each
    // document is once in the cloud and on both homes, at the place the user gave it.
    { "MovedThenAnotherMovedIntoItsOldPlace",
        [](CloudTwoHomesConflictTest& t) {
            t.addDocument("Plan.qlf", "plan in box", t.folder("Box"));
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] {
                t.moveDocument("Plan.qlf", "Sub");
                t.moveDocumentIntoLocal("Box", "Plan.qlf");
            });
        },
        { "plan v1", "plan in box", "old from A" }, false,
        std::vector<std::string> { "Archive/Old.qlf", "Plan.qlf", "Sub/Plan.qlf" }, "Plan.qlf",
        { { "Plan.qlf", "plan in box" }, { "Sub/Plan.qlf", "plan v1" } } },
    // "Plan" and "Plan copy" hold one content: "Plan" is deleted, then "Plan copy" moved into "Sub".
    // The upload of "Sub/Plan copy" goes with the delete of "Plan copy", the entry it moved from,
    // though the delete of "Plan" comes first and guards the same version: "Plan copy" does not come
    // back beside "Sub/Plan copy". The delete of "Plan", gone ahead of its catalogue, is stale, and
    // "Plan" comes down again.
    { "DeletedThenACopyOfTheSameContentMoved",
        [](CloudTwoHomesConflictTest& t) {
            t.copyOfPlanOnBothHomes();
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] {
                t.deleteDocument("Plan.qlf");
                t.moveDocument("Plan copy.qlf", "Sub");
            });
        },
        { "plan v1", "old from A" }, false,
        std::vector<std::string> { "Archive/Old.qlf", "Plan.qlf", "Sub/Plan copy.qlf" } },
    // "Box/Plan" deleted, then "Plan" moved into "Sub": the upload of "Sub/Plan" goes with the delete
    // of the entry it moved from, not with the first delete of a document of its name. The delete of
    // "Box/Plan", gone ahead of its catalogue, is stale, and "Box/Plan" comes down again.
    { "DeletedInAFolderThenOneOfItsNameMoved",
        [](CloudTwoHomesConflictTest& t) {
            t.addDocument("Plan.qlf", "plan in box", t.folder("Box"));
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] {
                StoreOperations operations(*t.store, {});
                ASSERT_TRUE(operations.deleteFileWithKey(t.keyOf("Local/Box/Plan.qlf"), t.keyOf("Local/Box")));
                t.moveDocument("Plan.qlf", "Sub");
            });
        },
        { "plan v1", "plan in box", "old from A" }, false,
        std::vector<std::string> { "Archive/Old.qlf", "Box/Plan.qlf", "Sub/Plan.qlf" }, "Plan.qlf",
        { { "Box/Plan.qlf", "plan in box" }, { "Sub/Plan.qlf", "plan v1" } } },
    // "Plan" moved into "Box", whose own "Plan" holds the name: it becomes "Box/Plan 2", then is
    // edited there. The upload of "Box/Plan 2" goes with the delete of "Plan" whatever its name, the
    // edit as the moved document's edit of the version that delete guards.
    { "MovedOntoATakenNameThenEdited",
        [](CloudTwoHomesConflictTest& t) {
            t.addDocument("Plan.qlf", "plan in box", t.folder("Box"));
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] {
                t.moveDocument("Plan.qlf", "Box");
                t.handBack("Local/Box/Plan 2.qlf", "plan from A");
            });
        },
        { "plan from A", "plan in box", "old from A" }, false,
        std::vector<std::string> { "Archive/Old.qlf", "Box/Plan 2.qlf", "Box/Plan.qlf" }, "Plan.qlf",
        { { "Box/Plan 2.qlf", "plan from A" }, { "Box/Plan.qlf", "plan in box" } } },
    // "Plan" moved into "Sub", then "Sub" renamed "Box": the folder's entry follows its directory at
    // the next start, and the stored upload of "Sub/Plan" is read at its place after the rename, so
    // the entry follows its file to "Box/Plan" and no file is left that no entry names.
    { "MovedThenItsFolderRenamed",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] {
                t.moveDocument("Plan.qlf", "Sub");
                t.renameFolder("Sub", "Box");
            });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Box/Plan.qlf" } },
    // The same with "Sub" moved into "Archive".
    { "MovedThenItsFolderMoved",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] {
                t.moveDocument("Plan.qlf", "Sub");
                StoreOperations operations(*t.store, {});
                ASSERT_TRUE(operations.moveSubFolder(t.folderItem("Local/Sub"), t.folderItem("Local/Archive")));
            });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Archive/Sub/Plan.qlf" } },
    // "Plan" moved into "Sub"; before the next start a computer rewrites "Sub/Plan.qlf": the file no
    // longer holds the version the delete guards, yet it keeps the document's name, and the entry
    // follows it as an edit of that version: "Plan" as "plan v1" does not come back beside "Sub/Plan".
    { "MovedThenItsFileRewrittenBeforeTheNextStart",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] { t.moveDocument("Plan.qlf", "Sub"); }, [] {},
                [&] { t.writeDocument("Plan.qlf", "plan rewritten", t.keyOf("Local/Sub")); });
        },
        { "plan rewritten", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Sub/Plan.qlf" } },
    // "Plan" moved into "Sub": as A starts again, before its turn queues anything, its catalogue
    // names "Sub/Plan" with its file, no longer "Plan" without one.
    { "MovedThenSeenAtItsNewPlaceAsTheNextStartOpens",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] { t.moveDocument("Plan.qlf", "Sub"); }, [] {}, [&] {
                EXPECT_TRUE(t.xml().getDocumentKeysAtPath("Local/Sub/Plan.qlf"));
                EXPECT_FALSE(t.xml().getItemAtPath("Local/Plan.qlf"));
            });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Sub/Plan.qlf" } },
    // "Plan" moved into "Sub"; at the next start, offline, the user moves "Archive/Old" into "Sub" too,
    // and the process is killed again as the library tells of that move, its file already moved,
    // before any write of the catalogue. The move's own records went to disk before its file moved,
    // so the start after brings "Old" into "Sub" as it does a move whose records went ahead of the
    // catalogue: no entry names a missing file, and no bytes are left without one.
    { "MovedThenAnotherMovedFirstAtTheNextStartKilledMidway",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] { t.moveDocument("Plan.qlf", "Sub"); }, [] {}, [&] {
                MoveTold told(t.keyOf("Local/Archive/Old.qlf"), t.keyOf("Local/Archive"), [&] { t.noteWhatAKillLeaves(); });
                t.killedAgainWhile(told, [&] { t.moveBetween("Archive", "Old.qlf", "Sub"); });
            });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Sub/Old.qlf", "Sub/Plan.qlf" } },
    // The same with "Old" cut and pasted into "Sub", killed once its copy was made and its original
    // removed, as the library tells of the move.
    { "MovedThenAnotherCutFirstAtTheNextStartKilledMidway",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] { t.moveDocument("Plan.qlf", "Sub"); }, [] {}, [&] {
                MoveTold told(t.keyOf("Local/Archive/Old.qlf"), t.keyOf("Local/Archive"), [&] { t.noteWhatAKillLeaves(); });
                t.killedAgainWhile(told, [&] { t.cutAndPasteDocument("Archive/Old.qlf", "Sub"); });
            });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Sub/Old.qlf", "Sub/Plan.qlf" } },
    // The same cut, killed once its copy was made, its original still in "Archive": the cut had not
    // become a move, and the start removes its copy, the same bytes: "Old" stays in "Archive" alone.
    { "MovedThenAnotherCutFirstAtTheNextStartKilledOnceItsCopyWasMade",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] { t.moveDocument("Plan.qlf", "Sub"); }, [] {}, [&] {
                CopyTold told(t.keyOf("Local/Archive/Old.qlf"), t.keyOf("Local/Archive"), [&] { t.noteWhatAKillLeaves(); });
                t.killedAgainWhile(told, [&] {
                    t.cutAndPasteDocument("Archive/Old.qlf", "Sub");
                    t.diskAsKilledBeforeOldLeftArchive(true);
                });
            });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Sub/Plan.qlf" } },
    // The same, "Old" moved into "Sub" beside an "Old" there: it becomes "Sub/Old 2", the name its
    // records gave before its file moved.
    { "MovedThenAnotherMovedOntoATakenNameAtTheNextStartKilledMidway",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] { t.moveDocument("Plan.qlf", "Sub"); },
                [&] {
                    t.addDocument("Old.qlf", "old in sub", t.keyOf("Local/Sub"));
                    ASSERT_TRUE(t.store->writeXmlFile());
                },
                [&] {
                    MoveTold told(
                        t.keyOf("Local/Archive/Old.qlf"), t.keyOf("Local/Archive"), [&] { t.noteWhatAKillLeaves(); });
                    t.killedAgainWhile(told, [&] { t.moveBetween("Archive", "Old.qlf", "Sub"); });
                });
        },
        { "plan v1", "old from A", "old in sub" }, false,
        std::vector<std::string> { "Sub/Old 2.qlf", "Sub/Old.qlf", "Sub/Plan.qlf" }, "Plan.qlf",
        { { "Sub/Old 2.qlf", "old from A" }, { "Sub/Old.qlf", "old in sub" } } },
    // The same, killed as the move is asked whether it may change the disk, its records stored and
    // its file not moved yet: the start finds the move never happened, and its records move and
    // send nothing.
    { "MovedThenAnotherMovedFirstAtTheNextStartKilledBeforeItsFileMoved",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] { t.moveDocument("Plan.qlf", "Sub"); }, [] {}, [&] {
                MoveAsked asked([&] { t.noteWhatAKillLeaves(); });
                t.killedAgainWhile(asked, [&] {
                    t.moveBetween("Archive", "Old.qlf", "Sub");
                    t.diskAsKilledBeforeOldLeftArchive(false);
                });
            });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Sub/Plan.qlf" } },
    // "Plan" moved into "Sub"; at the next start, offline, "Sub" renamed "Box" (which writes the
    // catalogue) and "Box/Plan" moved into "Archive", killed as the library tells of that move, its
    // file moved and its records stored. The entry in "Box", which the cloud never had, has no stored
    // delete: the second move's upload names it by its keys, and it follows its file to "Archive".
    { "MovedThenItsFolderRenamedThenMovedAgain",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] { t.moveDocument("Plan.qlf", "Sub"); }, [] {}, [&] {
                t.goOffline();
                t.renameFolder("Sub", "Box");
                MoveTold told(t.keyOf("Local/Box/Plan.qlf"), t.keyOf("Local/Box"), [&] { t.noteWhatAKillLeaves(); });
                t.killedAgainWhile(told, [&] { t.moveBetween("Box", "Plan.qlf", "Archive"); });
            });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Archive/Plan.qlf" } },
    // "Plan" moved into "Sub", then a new "Plan" made in its old place: the move's upload names the
    // entry it left, which follows its file to "Sub" though the new file holds its old place; the new
    // "Plan" is entered by its own upload. "plan v1" is once, in "Sub", and the new document keeps
    // its name.
    { "MovedThenANewDocumentTakesItsName",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] {
                t.moveDocument("Plan.qlf", "Sub");
                t.addDocument("Plan.qlf", "new plan");
            });
        },
        { "plan v1", "old from A", "new plan" }, false,
        std::vector<std::string> { "Archive/Old.qlf", "Plan.qlf", "Sub/Plan.qlf" }, "Plan.qlf",
        { { "Plan.qlf", "new plan" }, { "Sub/Plan.qlf", "plan v1" } } },
    // "Plan" moved into "Sub" and back out again: "Plan" is once, where it started.
    { "MovedThereAndBack",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] {
                t.moveDocument("Plan.qlf", "Sub");
                t.moveDocumentIntoLocal("Sub", "Plan.qlf");
            });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Plan.qlf" } },
    // "Archive/Old" moved out into "Local", then "Archive" deleted: "Old" is once, in "Local".
    { "MovedOutOfAFolderThenTheFolderDeleted",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] {
                t.moveDocumentIntoLocal("Archive", "Old.qlf");
                t.deleteFolder("Archive");
            });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Old.qlf", "Plan.qlf" } },
    // "Memo", made offline and never sent, moved into "Sub": no delete is stored, the cloud never
    // having had it, and the move's upload names the entry it left by its keys: "Memo" is once, in
    // "Sub", and no entry names a file that is gone.
    { "AnUnsentDocumentMoved",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] { t.moveDocument("Memo.qlf", "Sub"); },
                [&] {
                    t.addDocument("Memo.qlf", "memo");
                    ASSERT_TRUE(t.store->writeXmlFile());
                });
        },
        { "plan v1", "old from A", "memo" }, false,
        std::vector<std::string> { "Archive/Old.qlf", "Plan.qlf", "Sub/Memo.qlf" } },
    // "Plan" moved into "Sub" while the disk refuses it, so that the move's records, stored before its
    // file was to move, stay on disk though it never moved; then a new "Plan" made in "Sub", the place
    // that move planned: each document is once, "plan v1" where it was and the new one in "Sub".
    { "MoveRefusedByTheDiskThenANewDocumentAtItsPlannedPlace",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] {
                auto& files = t.store->fileManager();
                files.setFaultInjector([](std::string_view step) {
                    return step == "move" ? std::make_error_code(std::errc::permission_denied) : std::error_code();
                });
                auto item = *t.document(t.keyOf("Local/Plan.qlf"));
                EXPECT_FALSE(t.documents().moveFile(item, t.folderItem("Local"), t.folderItem("Local/Sub")));
                files.setFaultInjector({});
                t.addDocument("Plan.qlf", "new plan", t.keyOf("Local/Sub"));
            });
        },
        { "plan v1", "old from A", "new plan" }, false,
        std::vector<std::string> { "Archive/Old.qlf", "Plan.qlf", "Sub/Plan.qlf" }, "Plan.qlf",
        { { "Plan.qlf", "plan v1" }, { "Sub/Plan.qlf", "new plan" } } },
    // "Plan" and "Memo", both sent, trade names through "Tmp": each content is once, under the name
    // it was given.
    { "TwoDocumentsTradedNames",
        [](CloudTwoHomesConflictTest& t) {
            t.addDocument("Memo.qlf", "memo");
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] {
                t.renameDocument("Local/Plan.qlf", t.local, "Tmp");
                t.renameDocument("Local/Memo.qlf", t.local, "Plan");
                t.renameDocument("Local/Tmp.qlf", t.local, "Memo");
            });
        },
        { "plan v1", "old from A", "memo" }, false,
        std::vector<std::string> { "Archive/Old.qlf", "Memo.qlf", "Plan.qlf" }, "Plan.qlf",
        { { "Memo.qlf", "plan v1" }, { "Plan.qlf", "memo" } } },
    // "Plan" renamed "Site", then moved into "Sub": neither the rename, whose new place holds no file,
    // nor the move's delete of "Site", where the catalogue on disk has no entry, finds the entry; the
    // move's upload names it by its keys, and "Plan" is once, as "Sub/Site".
    { "RenamedThenMoved",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] {
                t.renameDocument("Local/Plan.qlf", t.local, "Site");
                t.moveDocument("Site.qlf", "Sub");
            });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Sub/Site.qlf" } },
    // "Plan" moved into "Sub", then on into "Archive": the second move's upload names the entry the
    // first made in "Sub", which the catalogue on disk never held, and is read as moved from the
    // place the first move left. "Plan" is once, in "Archive".
    { "MovedTwice",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] {
                t.moveDocument("Plan.qlf", "Sub");
                t.moveBetween("Sub", "Plan.qlf", "Archive");
            });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Archive/Plan.qlf" } },
    // The same with "Plan" renamed "Site" in "Sub" between the moves: "Plan" is once, as
    // "Archive/Site".
    { "MovedRenamedThenMovedOn",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] {
                t.moveDocument("Plan.qlf", "Sub");
                t.renameDocument("Local/Sub/Plan.qlf", t.keyOf("Local/Sub"), "Site");
                t.moveBetween("Sub", "Site.qlf", "Archive");
            });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Archive/Site.qlf" } },
    // "Plan" moved into "Sub", then renamed "Site" there: the move's upload names "Sub/Plan", where
    // neither a file nor an entry is; read through the rename stored after it, it is at "Sub/Site",
    // where the entry follows its file, the move and the rename kept on each home and in the cloud.
    { "MovedThenRenamed",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] {
                t.moveDocument("Plan.qlf", "Sub");
                t.renameDocument("Local/Sub/Plan.qlf", t.keyOf("Local/Sub"), "Site");
            });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Sub/Site.qlf" } },
    // "Plan" moved into "Sub", then a new "Plan" made in its old place, which takes the key "Plan"
    // left, moved into "Archive": both uploads name the entry they left by that key, and the first
    // takes it; the new document's file, its entry never on disk, is entered where it is. Each
    // document is once, at its last place.
    { "MovedThenANewDocumentOfItsNameMovedToo",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] {
                t.moveDocument("Plan.qlf", "Sub");
                t.addDocument("Plan.qlf", "new plan");
                t.moveDocument("Plan.qlf", "Archive");
            });
        },
        { "plan v1", "old from A", "new plan" }, false,
        std::vector<std::string> { "Archive/Old.qlf", "Archive/Plan.qlf", "Sub/Plan.qlf" }, "Plan.qlf",
        { { "Archive/Plan.qlf", "new plan" }, { "Sub/Plan.qlf", "plan v1" } } },
    // "Plan" moved into "Sub" and renamed "Site", "Sub" moved into "Archive", then "Site" renamed
    // "Final": the move's upload is read through the folder's move and both renames, and "Plan" is
    // once, as "Archive/Sub/Final".
    { "MovedThenRenamedThenItsFolderMovedThenRenamedAgain",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] {
                t.moveDocument("Plan.qlf", "Sub");
                t.renameDocument("Local/Sub/Plan.qlf", t.keyOf("Local/Sub"), "Site");
                StoreOperations operations(*t.store, {});
                ASSERT_TRUE(operations.moveSubFolder(t.folderItem("Local/Sub"), t.folderItem("Local/Archive")));
                t.renameDocument("Local/Archive/Sub/Site.qlf", t.keyOf("Local/Archive/Sub"), "Final");
            });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Archive/Sub/Final.qlf" } },
    // "Plan" deleted, then a new "Plan" of the same bytes made in its place, taking its key: the
    // stored delete names the new entry, which holds the version it guards, and is dropped as stale;
    // "Plan" is once, in the cloud and on both homes.
    { "DeletedThenANewDocumentOfTheSameBytesInItsPlace",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheFileManagerWrote([&] {
                t.deleteDocument("Plan.qlf");
                t.addDocument("Plan.qlf", "plan v1");
            });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Plan.qlf" } },
    // "Plan" edited, its edit unsent, moved into "Sub", then a new "Plan" made in its place, taking its
    // key: the delete of the old place, guarding the version the edit was made from, is not taken for
    // the new document's, and each content is once, at its place.
    { "EditedThenMovedThenANewDocumentInItsPlace",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheFileManagerWrote([&] {
                t.handBack("Local/Plan.qlf", "plan from A");
                t.moveDocument("Plan.qlf", "Sub");
                t.addDocument("Plan.qlf", "new plan");
            });
        },
        { "new plan", "plan from A", "old from A" }, false,
        std::vector<std::string> { "Archive/Old.qlf", "Plan.qlf", "Sub/Plan.qlf" }, "Plan.qlf",
        { { "Plan.qlf", "new plan" }, { "Sub/Plan.qlf", "plan from A" } } },
    // "Archive" renamed "Box" while the disk refuses to move its directories, then deleted: the
    // refused rename's record leaves the disk as the rename ends, and "Old" is gone everywhere.
    { "FolderRenameRefusedByTheDiskThenDeleted",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheFileManagerWrote([&] {
                t.folderRenameRefusedByTheDisk("Archive", "Box");
                t.deleteFolder("Archive");
            });
        },
        { "plan v1" }, false, std::vector<std::string> { "Plan.qlf" } },
    // "Memo", made offline and never sent, moved into "Sub" and on into "Archive": no delete is stored,
    // and the second move's upload, naming an entry in "Sub" the catalogue on disk never held, is read
    // as moved from "Memo"'s first place: "Memo" is once, in "Archive", and no entry names a file
    // that is gone.
    { "AnUnsentDocumentMovedTwice",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue(
                [&] {
                    t.moveDocument("Memo.qlf", "Sub");
                    t.moveBetween("Sub", "Memo.qlf", "Archive");
                },
                [&] {
                    t.addDocument("Memo.qlf", "memo");
                    ASSERT_TRUE(t.store->writeXmlFile());
                });
        },
        { "plan v1", "old from A", "memo" }, false,
        std::vector<std::string> { "Archive/Memo.qlf", "Archive/Old.qlf", "Plan.qlf" } },
    // "Plan" moved into "Sub" and on into "Archive", then "Box/Plan" moved into "Sub", where "Plan"
    // was: the file at "Sub/Plan" is the later move's, and the first move's upload, whose document
    // left that place, pairs with nothing; the second is read as moved from "Plan"'s first place.
    // Each document is once, at its last place.
    { "MovedOnThenAnotherMovedIntoItsPlace",
        [](CloudTwoHomesConflictTest& t) {
            t.addDocument("Plan.qlf", "plan in box", t.folder("Box"));
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] {
                t.moveDocument("Plan.qlf", "Sub");
                t.moveBetween("Sub", "Plan.qlf", "Archive");
                t.moveBetween("Box", "Plan.qlf", "Sub");
            });
        },
        { "plan v1", "plan in box", "old from A" }, false,
        std::vector<std::string> { "Archive/Old.qlf", "Archive/Plan.qlf", "Sub/Plan.qlf" }, "Plan.qlf",
        { { "Archive/Plan.qlf", "plan v1" }, { "Sub/Plan.qlf", "plan in box" } } },
    // The same, "Sub/Plan" then renamed "Site": the queue keeps one upload per place, so the later
    // move's upload into "Sub/Plan" replaced the first move's, but the upload of "Archive/Plan" names
    // where "Plan" left the catalogue on disk itself: each document is once, at its last place.
    { "MovedOnThenAnotherMovedIntoItsPlaceThenRenamed",
        [](CloudTwoHomesConflictTest& t) {
            t.addDocument("Plan.qlf", "plan in box", t.folder("Box"));
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] {
                t.moveDocument("Plan.qlf", "Sub");
                t.moveBetween("Sub", "Plan.qlf", "Archive");
                t.moveBetween("Box", "Plan.qlf", "Sub");
                t.renameDocument("Local/Sub/Plan.qlf", t.keyOf("Local/Sub"), "Site");
            });
        },
        { "plan v1", "plan in box", "old from A" }, false,
        std::vector<std::string> { "Archive/Old.qlf", "Archive/Plan.qlf", "Sub/Site.qlf" }, "Plan.qlf",
        { { "Archive/Plan.qlf", "plan v1" }, { "Sub/Site.qlf", "plan in box" } } },
    // "Plan" and "Archive/Old" moved into "Sub", where they trade names through "Tmp": each content is
    // once, under the name it was given, though the moves' uploads, stored by their places, run at
    // the next start after the trade.
    { "MovedThenTradedNamesWithAnotherMovedThere",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] { t.moveBothIntoSubAndTradeNames(); });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Sub/Old.qlf", "Sub/Plan.qlf" }, "Plan.qlf",
        { { "Sub/Old.qlf", "plan v1" }, { "Sub/Plan.qlf", "old from A" } } },
    // The same, killed once the catalogue and the records landed.
    { "MovedThenTradedNamesWithAnotherMovedThereOnceTheFileManagerWrote",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheFileManagerWrote([&] { t.moveBothIntoSubAndTradeNames(); });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Sub/Old.qlf", "Sub/Plan.qlf" }, "Plan.qlf",
        { { "Sub/Old.qlf", "plan v1" }, { "Sub/Plan.qlf", "old from A" } } },
    // "Archive" renamed "Box" while the disk refuses to move its directories, the rename told as its
    // failure; then renamed "Files", and the process killed once the file manager wrote: "Old" is
    // once, in "Files": the refused rename's record, stored before the directories were to move,
    // leaves the disk as the rename ends, never queued.
    { "FolderRenameRefusedByTheDiskThenRenamedOtherwise",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheFileManagerWrote([&] {
                t.folderRenameRefusedByTheDisk("Archive", "Box");
                t.renameFolder("Archive", "Files");
            });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Files/Old.qlf", "Plan.qlf" } },
    // "Archive" renamed "Box" and back, then "Box" again while the disk refuses to move its
    // directories, and killed ahead of the catalogue: "Old" is once, in "Archive". The refused
    // rename's record equals the first rename's, still queued, and must leave the disk all the same.
    { "FolderRenamedThereAndBackThenRefusedThereByTheDisk",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] {
                t.renameFolder("Archive", "Box");
                t.renameFolder("Box", "Archive");
                t.folderRenameRefusedByTheDisk("Archive", "Box");
            });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Plan.qlf" } },
    // The same, then renamed "Box" with the disk's consent: "Old" is once, in "Box".
    { "FolderRenamedThereAndBackThenRefusedThereByTheDiskThenMadeThere",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] {
                t.renameFolder("Archive", "Box");
                t.renameFolder("Box", "Archive");
                t.folderRenameRefusedByTheDisk("Archive", "Box");
                t.renameFolder("Archive", "Box");
            });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Box/Old.qlf", "Plan.qlf" } },
    // "Archive/Old" moved out into "Local", then "Plan" moved into "Archive", where its entry takes the
    // key "Old" left there, and on into "Sub": the second move's upload names "Plan"'s first place,
    // not the key "Old"'s entry holds in the catalogue on disk: each is once, at its last place.
    { "MovedThroughAFolderAnotherLeftInTheSameRun",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] {
                t.moveDocumentIntoLocal("Archive", "Old.qlf");
                t.moveDocument("Plan.qlf", "Archive");
                t.moveBetween("Archive", "Plan.qlf", "Sub");
            });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Old.qlf", "Sub/Plan.qlf" } },
    // "Plan" moved into "Archive" and on into "Sub", then "Archive/Old" renamed "Plan", into the place
    // "Plan" left: each is once, at its last place, though a file is still at "Archive/Old"'s old
    // place when the start reads the rename ("Old"'s own, renamed there).
    { "MovedOnThenAnotherRenamedIntoItsPlace",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] { t.moveOnThenRenameAnotherIntoItsPlace(); });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Archive/Plan.qlf", "Sub/Plan.qlf" },
        "Plan.qlf", { { "Archive/Plan.qlf", "old from A" }, { "Sub/Plan.qlf", "plan v1" } } },
    // "Plan" moved into "Sub" and on into "Archive", then "Box/Plan" moved into "Sub" and on into
    // "Local", where "Plan" was: both entries in "Sub" take one key, and each second move is read
    // from its own first: each document is once, at its last place.
    { "TwoOfOneNameMovedThroughOneFolder",
        [](CloudTwoHomesConflictTest& t) {
            t.addDocument("Plan.qlf", "plan in box", t.folder("Box"));
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] {
                t.moveDocument("Plan.qlf", "Sub");
                t.moveBetween("Sub", "Plan.qlf", "Archive");
                t.moveBetween("Box", "Plan.qlf", "Sub");
                t.moveDocumentIntoLocal("Sub", "Plan.qlf");
            });
        },
        { "plan v1", "plan in box", "old from A" }, false,
        std::vector<std::string> { "Archive/Old.qlf", "Archive/Plan.qlf", "Plan.qlf" }, "Plan.qlf",
        { { "Archive/Plan.qlf", "plan v1" }, { "Plan.qlf", "plan in box" } } },
    // "Plan" moved into "Sub", then on into "Box", which holds a "Plan": it becomes "Box/Plan 2", and
    // its upload, under a name the first move never gave, names "Plan"'s first place: "Plan" is
    // once, as "Box/Plan 2".
    { "MovedTwiceTheSecondOntoATakenName",
        [](CloudTwoHomesConflictTest& t) {
            t.addDocument("Plan.qlf", "plan in box", t.folder("Box"));
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] {
                t.moveDocument("Plan.qlf", "Sub");
                t.moveBetween("Sub", "Plan.qlf", "Box");
            });
        },
        { "plan v1", "plan in box", "old from A" }, false,
        std::vector<std::string> { "Archive/Old.qlf", "Box/Plan 2.qlf", "Box/Plan.qlf" }, "Plan.qlf",
        { { "Box/Plan 2.qlf", "plan v1" }, { "Box/Plan.qlf", "plan in box" } } },
    // "Plan" moved into "Sub", the catalogue written, then on into "Box", which holds a "Plan", as
    // "Box/Plan 2": the catalogue on disk holds the entry the second move left, not "Plan"'s first
    // place, and the entry follows its file from there: "Plan" is once, as "Box/Plan 2".
    { "MovedOnceWrittenThenMovedOntoATakenName",
        [](CloudTwoHomesConflictTest& t) {
            t.addDocument("Plan.qlf", "plan in box", t.folder("Box"));
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] { t.moveBetween("Sub", "Plan.qlf", "Box"); },
                [&] {
                    t.moveDocument("Plan.qlf", "Sub");
                    ASSERT_TRUE(t.documents().writeCatalogue());
                });
        },
        { "plan v1", "plan in box", "old from A" }, false,
        std::vector<std::string> { "Archive/Old.qlf", "Box/Plan 2.qlf", "Box/Plan.qlf" }, "Plan.qlf",
        { { "Box/Plan 2.qlf", "plan v1" }, { "Box/Plan.qlf", "plan in box" } } },
    // "Plan" moved into "Sub", then cut and pasted on into "Archive": "Plan" is once, in "Archive".
    { "MovedThenCutOn",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] {
                t.moveDocument("Plan.qlf", "Sub");
                t.cutAndPasteDocument("Sub/Plan.qlf", "Archive");
            });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Archive/Plan.qlf" } },
    // "Plan" moved into "Sub" and on into "Archive", then "Sub" deleted: the start drops "Sub" first,
    // its directory gone, and the second move's upload names "Plan"'s first place, not an entry of
    // "Sub": "Plan" is once, in "Archive".
    { "MovedThroughAFolderThenTheFolderDeleted",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] {
                t.moveDocument("Plan.qlf", "Sub");
                t.moveBetween("Sub", "Plan.qlf", "Archive");
                t.deleteFolder("Sub");
            });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Archive/Plan.qlf" } },
    // "Plan" moved into "Sub", on into "Archive", then on into "Box": the third move is read from the
    // second, itself read from the first: "Plan" is once, in "Box".
    { "MovedThrice",
        [](CloudTwoHomesConflictTest& t) {
            t.folder("Box");
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] {
                t.moveDocument("Plan.qlf", "Sub");
                t.moveBetween("Sub", "Plan.qlf", "Archive");
                t.moveBetween("Archive", "Plan.qlf", "Box");
            });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Box/Plan.qlf" } },
    // "Plan" moved into "Box", which holds a "Plan", as "Box/Plan 2", then on into "Archive", keeping
    // that name: "Plan" is once, as "Archive/Plan 2".
    { "MovedOntoATakenNameThenMovedOn",
        [](CloudTwoHomesConflictTest& t) {
            t.addDocument("Plan.qlf", "plan in box", t.folder("Box"));
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] {
                t.moveDocument("Plan.qlf", "Box");
                t.moveBetween("Box", "Plan 2.qlf", "Archive");
            });
        },
        { "plan v1", "plan in box", "old from A" }, false,
        std::vector<std::string> { "Archive/Old.qlf", "Archive/Plan 2.qlf", "Box/Plan.qlf" }, "Plan.qlf",
        { { "Archive/Plan 2.qlf", "plan v1" }, { "Box/Plan.qlf", "plan in box" } } },
    // "Plan", edited offline and unsent, moved into "Sub" and on into "Archive": the edit goes up once,
    // in "Archive".
    { "EditedThenMovedTwice",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue(
                [&] {
                    t.moveDocument("Plan.qlf", "Sub");
                    t.moveBetween("Sub", "Plan.qlf", "Archive");
                },
                [&] { t.handBack("Local/Plan.qlf", "plan from A"); });
        },
        { "plan from A", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Archive/Plan.qlf" },
        "Plan.qlf", { { "Archive/Plan.qlf", "plan from A" } } },
    // "Archive/Old" moved into "Sub" and on into "Local", then "Archive" deleted: "Old" is once, in
    // "Local".
    { "MovedOutThroughAFolderThenItsFirstFolderDeleted",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] {
                t.moveBetween("Archive", "Old.qlf", "Sub");
                t.moveDocumentIntoLocal("Sub", "Old.qlf");
                t.deleteFolder("Archive");
            });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Old.qlf", "Plan.qlf" } },
    // "Plan" and "Memo" moved into "Sub", then dropped together on "Archive": each second move, its
    // records stored by the drop's one ask, is read from its first: each is once, in "Archive".
    { "MovedThenDroppedOnWithAnother",
        [](CloudTwoHomesConflictTest& t) {
            t.addDocument("Memo.qlf", "memo");
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] {
                t.moveDocument("Plan.qlf", "Sub");
                t.moveDocument("Memo.qlf", "Sub");
                t.dropTiles("Sub", { "Plan.qlf", "Memo.qlf" }, "Archive");
            });
        },
        { "plan v1", "old from A", "memo" }, false,
        std::vector<std::string> { "Archive/Memo.qlf", "Archive/Old.qlf", "Archive/Plan.qlf" } },
    // "Plan" moved into "Sub" and on into "Archive", then renamed "Site" there: "Plan" is once, as
    // "Archive/Site".
    { "MovedTwiceThenRenamed",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] {
                t.moveDocument("Plan.qlf", "Sub");
                t.moveBetween("Sub", "Plan.qlf", "Archive");
                t.renameDocument("Local/Archive/Plan.qlf", t.keyOf("Local/Archive"), "Site");
            });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Archive/Site.qlf" } },
    // The same, killed once the catalogue and the records landed: the first move's upload, stored by
    // its place, sends nothing of "Archive/Old", which the rename took there after it.
    { "MovedOnThenAnotherRenamedIntoItsPlaceOnceTheFileManagerWrote",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheFileManagerWrote([&] { t.moveOnThenRenameAnotherIntoItsPlace(); });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Archive/Plan.qlf", "Sub/Plan.qlf" },
        "Plan.qlf", { { "Archive/Plan.qlf", "old from A" }, { "Sub/Plan.qlf", "plan v1" } } },
    // "Plan" moved into "Sub" and on into "Archive", the records stored by the build before the deletes
    // named their documents, and before the uploads named where their moves began: the second move's
    // upload is read through the first's: "Plan" is once, in "Archive".
    { "MovedTwiceStoredByTheBuildBefore",
        [](CloudTwoHomesConflictTest& t) {
            t.storedByTheBuildBefore = true;
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] {
                t.moveDocument("Plan.qlf", "Sub");
                t.moveBetween("Sub", "Plan.qlf", "Archive");
            });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Archive/Plan.qlf" } },
    // "Plan" moved into "Sub" and back, both queued, then moved into "Sub" again while the disk refuses
    // it, killed at once: the refused move's records, equal to the first move's still queued, send
    // nothing, and "Plan" stays in "Local".
    { "MovedThereAndBackThenAgainRefusedByTheDiskKilled",
        [](CloudTwoHomesConflictTest& t) {
            t.archiveAndSubSent();
            t.goOffline();
            t.moveDocument("Plan.qlf", "Sub");
            t.moveDocumentIntoLocal("Sub", "Plan.qlf");
            ASSERT_TRUE(t.documents().writeCatalogue());
            auto& files = t.store->fileManager();
            files.setFaultInjector([](std::string_view step) {
                return step == "move" ? std::make_error_code(std::errc::permission_denied) : std::error_code();
            });
            auto item = *t.document(t.keyOf("Local/Plan.qlf"));
            EXPECT_FALSE(t.documents().moveFile(item, t.folderItem("Local"), t.folderItem("Local/Sub")));
            files.setFaultInjector({});
            ASSERT_TRUE(kit::UserDefaults::standard()->synchronize());
            t.noteWhatAKillLeaves();
            t.killedOnAThen([] {});
            t.settleTurn();
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Plan.qlf" } },
    // "Memo", made offline and never sent, moved into "Sub", then "Box/Memo" moved into "Local", where
    // "Memo" was: the file at "Memo"'s old place is the later move's, so "Memo"'s own move is taken,
    // no delete guarding its entry: each is once, at its last place.
    { "AnUnsentDocumentMovedThenAnotherMovedIntoItsPlace",
        [](CloudTwoHomesConflictTest& t) {
            t.addDocument("Memo.qlf", "memo in box", t.folder("Box"));
            t.killedOnceTheRecordsWentAheadOfTheCatalogue(
                [&] {
                    t.moveDocument("Memo.qlf", "Sub");
                    t.moveDocumentIntoLocal("Box", "Memo.qlf");
                },
                [&] {
                    t.addDocument("Memo.qlf", "memo");
                    ASSERT_TRUE(t.store->writeXmlFile());
                });
        },
        { "plan v1", "old from A", "memo", "memo in box" }, false,
        std::vector<std::string> { "Archive/Old.qlf", "Memo.qlf", "Plan.qlf", "Sub/Memo.qlf" }, "Plan.qlf",
        { { "Memo.qlf", "memo in box" }, { "Sub/Memo.qlf", "memo" } } },
    // "Plan" moved into "Sub", "Sub" moved into "Archive", then "Archive/Sub/Plan" moved into "Archive",
    // in one run: the second move's upload is read from the first, carried through the folder's move:
    // "Plan" is once, in "Archive".
    { "MovedIntoAFolderThenItsFolderMovedThenMovedOn",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] {
                t.moveDocument("Plan.qlf", "Sub");
                t.moveFolder("Sub", "Archive");
                t.moveBetween("Archive/Sub", "Plan.qlf", "Archive");
            });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Archive/Plan.qlf" } },
    // "Archive" renamed "Box" while the settings refuse writes, then while the disk refuses to move its
    // directories, then renamed: neither refused rename's record reaches the next start beside the
    // one made, and "Old" is once, in "Box".
    { "FolderRenameRefusedByTheSettingsThenByTheDiskThenMade",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheFileManagerWrote([&] { t.renameFolderRefusedByTheSettingsThenByTheDiskThenMade(); });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Box/Old.qlf", "Plan.qlf" } },
    // The same, killed once the records went ahead of the catalogue.
    { "FolderRenameRefusedByTheSettingsThenByTheDiskThenMadeKilledAhead",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue(
                [&] { t.renameFolderRefusedByTheSettingsThenByTheDiskThenMade(); });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Box/Old.qlf", "Plan.qlf" } },
    // "Archive" renamed "Box" and back, both queued, then renamed "Box" again while the disk refuses
    // to move its directories, killed at once: the refused rename's record, equal to the first one's
    // still queued, is not taken for it, and the start drops it as never made: "Old" stays in "Archive".
    { "FolderRenamedThereAndBackThenRefusedByTheDiskKilled",
        [](CloudTwoHomesConflictTest& t) {
            t.archiveAndSubSent();
            t.goOffline();
            t.renameFolder("Archive", "Box");
            t.renameFolder("Box", "Archive");
            ASSERT_TRUE(t.documents().writeCatalogue());
            t.folderRenameRefusedByTheDisk("Archive", "Box");
            ASSERT_TRUE(kit::UserDefaults::standard()->synchronize());
            t.noteWhatAKillLeaves();
            t.killedOnAThen([] {});
            t.settleTurn();
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Plan.qlf" } },
    // "Plan" and "Memo" dropped together on "Sub", asked once; "Memo" moves, then the disk refuses
    // "Plan"'s move: the records stored ahead for "Plan" leave the disk as the drop ends, and "Plan"
    // stays in "Local", "Memo" once, in "Sub".
    { "DroppedWhoseSecondFailedOnTheDisk",
        [](CloudTwoHomesConflictTest& t) {
            t.addDocument("Memo.qlf", "memo");
            t.killedOnceTheFileManagerWrote([&] {
                auto& files = t.store->fileManager();
                const auto movedFirst = t.documentPath("Memo.qlf", t.keyOf("Local/Sub"));
                files.setFaultInjector([movedFirst](std::string_view step) {
                    return step == "move" && std::filesystem::exists(movedFirst)
                        ? std::make_error_code(std::errc::permission_denied)
                        : std::error_code();
                });
                t.dropTiles("", { "Plan.qlf", "Memo.qlf" }, "Sub");
                files.setFaultInjector({});
                EXPECT_TRUE(t.xml().getItemAtPath("Local/Plan.qlf"));
            });
        },
        { "plan v1", "old from A", "memo" }, false,
        std::vector<std::string> { "Archive/Old.qlf", "Plan.qlf", "Sub/Memo.qlf" } },
};

INSTANTIATE_TEST_SUITE_P(KilledOnceTheRecordsWentAhead, CloudTwoHomesConflictTest,
    ::testing::ValuesIn(kKilledOnceTheRecordsWentAheadRoads), roadName);

// Home A's user moves or cuts offline, and A's process is killed inside that operation, as
// `killPoint` notes it, the move's own records stored and the catalogue not written since; the disk
// as the kill left it. A starts again and takes its turn.
const Road kKilledWithinAMoveRoads[] = {
    // "Plan" edited offline, then moved into "Sub", killed before its file moved: the edit reaches
    // the cloud and home B once, in "Local".
    { "EditedThenMovedKilledBeforeItsFileMoved",
        [](CloudTwoHomesConflictTest& t) {
            t.archiveAndSubSent();
            t.goOffline();
            t.handBack("Local/Plan.qlf", "plan from A");
            MoveAsked asked([&] { t.noteWhatAKillLeaves(); });
            t.killedAgainWhile(asked, [&] {
                t.moveDocument("Plan.qlf", "Sub");
                std::filesystem::rename(t.documentPath("Plan.qlf", t.keyOf("Local/Sub")), t.documentPath("Plan.qlf"));
            });
            t.settleTurn();
        },
        { "plan from A", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Plan.qlf" }, "Plan.qlf",
        { { "Plan.qlf", "plan from A" } } },
    // The same cut and pasted into "Sub", killed once its copy was made, its original still in
    // "Local": the cut had not become a move, and "Plan" stays in "Local" alone with its edit, though
    // its entry, holding an unsent edit, names no cloud version.
    { "EditedThenCutKilledOnceItsCopyWasMade",
        [](CloudTwoHomesConflictTest& t) {
            t.archiveAndSubSent();
            t.goOffline();
            t.handBack("Local/Plan.qlf", "plan from A");
            CopyTold told(t.keyOf("Local/Plan.qlf"), t.local, [&] { t.noteWhatAKillLeaves(); });
            t.killedAgainWhile(told, [&] {
                t.cutAndPasteDocument("Plan.qlf", "Sub");
                std::filesystem::copy_file(
                    t.documentPath("Plan.qlf", t.keyOf("Local/Sub")), t.documentPath("Plan.qlf"));
            });
            t.settleTurn();
        },
        { "plan from A", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Plan.qlf" }, "Plan.qlf",
        { { "Plan.qlf", "plan from A" } } },
    // "Plan" cut into "Sub", which holds a "Plan" of its own, killed once its copy "Sub/Plan 2" was
    // made, its original still in "Local": "Plan" stays in "Local" alone, beside "Sub/Plan".
    { "CutOntoATakenNameKilledOnceItsCopyWasMade",
        [](CloudTwoHomesConflictTest& t) {
            t.archiveAndSubSent();
            t.goOffline();
            t.addDocument("Plan.qlf", "plan in sub", t.keyOf("Local/Sub"));
            ASSERT_TRUE(t.store->writeXmlFile());
            CopyTold told(t.keyOf("Local/Plan.qlf"), t.local, [&] { t.noteWhatAKillLeaves(); });
            t.killedAgainWhile(told, [&] {
                t.cutAndPasteDocument("Plan.qlf", "Sub");
                std::filesystem::copy_file(
                    t.documentPath("Plan 2.qlf", t.keyOf("Local/Sub")), t.documentPath("Plan.qlf"));
            });
            t.settleTurn();
        },
        { "plan v1", "old from A", "plan in sub" }, false,
        std::vector<std::string> { "Archive/Old.qlf", "Plan.qlf", "Sub/Plan.qlf" }, "Plan.qlf",
        { { "Plan.qlf", "plan v1" }, { "Sub/Plan.qlf", "plan in sub" } } },
    // "Archive/Old" moved into "Sub" as soon as its upload ended, killed once its file moved and
    // before the queue's batch wrote the catalogue with its cloud version: the catalogue the kill
    // left names no version of "Old", and its move's records pair by the entry's keys alone. "Old"
    // is once, in "Sub".
    { "MovedBeforeItsCloudVersionWasWrittenKilledOnceItMoved",
        [](CloudTwoHomesConflictTest& t) {
            const auto written = t.archiveAndSubSentAheadOfTheirCatalogue();
            MoveTold told(t.keyOf("Local/Archive/Old.qlf"), t.keyOf("Local/Archive"),
                [&] { t.noteWhatAKillBeforeTheBatchLeaves(written); });
            t.killedAgainWhile(told, [&] { t.moveBetween("Archive", "Old.qlf", "Sub"); });
            t.settleTurn();
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Plan.qlf", "Sub/Old.qlf" } },
    // The same cut and pasted, killed once its copy was made, its original still in "Archive": "Old"
    // stays in "Archive" alone.
    { "CutBeforeItsCloudVersionWasWrittenKilledOnceItsCopyWasMade",
        [](CloudTwoHomesConflictTest& t) {
            const auto written = t.archiveAndSubSentAheadOfTheirCatalogue();
            CopyTold told(t.keyOf("Local/Archive/Old.qlf"), t.keyOf("Local/Archive"),
                [&] { t.noteWhatAKillBeforeTheBatchLeaves(written); });
            t.killedAgainWhile(told, [&] {
                t.cutAndPasteDocument("Archive/Old.qlf", "Sub");
                t.diskAsKilledBeforeOldLeftArchive(true);
            });
            t.settleTurn();
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Plan.qlf" } },
    // "Plan" and "Archive/Old" cut together and pasted into "Sub", killed once "Old" moved, before
    // the copy of "Plan" was made: "Old" is once, in "Sub", and "Plan" once, in "Local".
    { "TwoCutKilledOnceTheFirstMoved",
        [](CloudTwoHomesConflictTest& t) {
            t.archiveAndSubSent();
            t.goOffline();
            MoveTold told(t.keyOf("Local/Archive/Old.qlf"), t.keyOf("Local/Archive"), [&] { t.noteWhatAKillLeaves(); });
            t.killedAgainWhile(told, [&] {
                auto& documents = t.documents();
                documents.clipboard() = { StoreOperations::fileRecord(t.keyOf("Local/Plan.qlf"), t.local),
                    StoreOperations::fileRecord(t.keyOf("Local/Archive/Old.qlf"), t.keyOf("Local/Archive")) };
                documents.setClipboardState(kClipboardCut);
                documents.pasteFromClipboardToFolder(t.keyOf("Local/Sub"));
                std::filesystem::rename(t.documentPath("Plan.qlf", t.keyOf("Local/Sub")), t.documentPath("Plan.qlf"));
            });
            t.settleTurn();
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Plan.qlf", "Sub/Old.qlf" } },
    // "Archive", holding "Old", cut and pasted into "Sub", killed once "Old"'s original went, before
    // the catalogue's write: the cut, stored as the folder's move before its copy was made, is one,
    // and "Old" is once, in "Sub/Archive".
    { "FolderCutKilledOnceItsOriginalWent",
        [](CloudTwoHomesConflictTest& t) {
            t.archiveAndSubSent();
            MoveTold told(t.keyOf("Local/Archive/Old.qlf"), t.keyOf("Local/Archive"), [&] { t.noteWhatAKillLeaves(); });
            t.killedAgainWhile(told, [&] { t.cutAndPasteFolder("Archive", "Sub", false); });
            t.settleTurn();
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Plan.qlf", "Sub/Archive/Old.qlf" } },
    // The same killed once the copy of "Old" was made, "Archive/Old" still in place: the cut never
    // happened, its copy goes with its record, and "Old" stays in "Archive" alone.
    { "FolderCutKilledOnceItsCopyWasMade",
        [](CloudTwoHomesConflictTest& t) {
            t.archiveAndSubSent();
            CopyTold told(t.keyOf("Local/Archive/Old.qlf"), t.keyOf("Local/Archive"), [&] { t.noteWhatAKillLeaves(); });
            const auto original = t.documentPath("Old.qlf", t.keyOf("Local/Archive"));
            t.killedAgainWhile(told, [&] {
                t.cutAndPasteFolder("Archive", "Sub", false);
                std::filesystem::create_directories(std::filesystem::path(original).parent_path());
                std::filesystem::copy_file(t.documentPath("Old.qlf", t.keyOf("Local/Sub/Archive")), original);
            });
            t.settleTurn();
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Plan.qlf" } },
    // "Archive/Old" edited offline, then "Archive" cut into "Sub", killed once "Old"'s original went:
    // the edit reaches the cloud and home B once, in "Sub/Archive". The edit's replacing upload names
    // the place "Old" had before its folder went: read without the folder move the cut's record
    // amounts to, it named no document and the edit went up as new, "Sub/Archive/Old (1)".
    { "EditedThenFolderCutKilledOnceItsOriginalWent",
        [](CloudTwoHomesConflictTest& t) {
            t.archiveAndSubSent();
            t.goOffline();
            t.handBack("Local/Archive/Old.qlf", "old edited on A");
            MoveTold told(t.keyOf("Local/Archive/Old.qlf"), t.keyOf("Local/Archive"), [&] { t.noteWhatAKillLeaves(); });
            t.killedAgainWhile(told, [&] { t.cutAndPasteFolder("Archive", "Sub", false); });
            t.settleTurn();
        },
        { "plan v1", "old edited on A" }, false, std::vector<std::string> { "Plan.qlf", "Sub/Archive/Old.qlf" },
        "Plan.qlf", { { "Sub/Archive/Old.qlf", "old edited on A" } } },
    // "Archive" cut into "Sub", which holds an "Archive" of its own, killed once "Old"'s original
    // went: the copy took the name "Archive 2", and "Old" is once, there.
    { "FolderCutOntoATakenNameKilledOnceItsOriginalWent",
        [](CloudTwoHomesConflictTest& t) {
            t.archiveAndSubSent();
            t.addDocument("Note.qlf", "note in sub", t.folder("Archive", t.keyOf("Local/Sub")));
            t.settleTurn();
            MoveTold told(t.keyOf("Local/Archive/Old.qlf"), t.keyOf("Local/Archive"), [&] { t.noteWhatAKillLeaves(); });
            t.killedAgainWhile(told, [&] { t.cutAndPasteFolder("Archive", "Sub", false); });
            t.settleTurn();
        },
        { "plan v1", "old from A", "note in sub" }, false,
        std::vector<std::string> { "Plan.qlf", "Sub/Archive 2/Old.qlf", "Sub/Archive/Note.qlf" } },
    // "Archive", holding "Old", renamed "Box", killed as the library tells of the rename, its
    // directories renamed and the catalogue not written since: "Old" is once, in "Box".
    { "FolderRenamedKilledOnceItsDirectoryMoved",
        [](CloudTwoHomesConflictTest& t) {
            FolderMoveTold told([&] { t.noteWhatAKillLeaves(); });
            t.folderChangeKilled(told, [&] { t.renameFolder("Archive", "Box"); });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Box/Old.qlf", "Plan.qlf" } },
    // The same with "Archive" moved into "Sub": "Old" is once, in "Sub/Archive".
    { "FolderMovedKilledOnceItsDirectoryMoved",
        [](CloudTwoHomesConflictTest& t) {
            FolderMoveTold told([&] { t.noteWhatAKillLeaves(); });
            t.folderChangeKilled(told, [&] { t.moveFolder("Archive", "Sub"); });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Plan.qlf", "Sub/Archive/Old.qlf" } },
    // "Archive" renamed "Box", killed as the rename is asked whether it may change the disk, its
    // records stored and its directories not moved yet: the rename never happened, and its records
    // send nothing: "Old" stays in "Archive".
    { "FolderRenamedKilledBeforeItsDirectoryMoved",
        [](CloudTwoHomesConflictTest& t) {
            MoveAsked asked([&] { t.noteWhatAKillLeaves(); });
            t.folderChangeKilled(asked, [&] {
                t.renameFolder("Archive", "Box");
                t.folderDirectoriesBackAt("Archive", "Box");
            });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Plan.qlf" } },
    // The same with "Archive" moved into "Sub".
    { "FolderMovedKilledBeforeItsDirectoryMoved",
        [](CloudTwoHomesConflictTest& t) {
            MoveAsked asked([&] { t.noteWhatAKillLeaves(); });
            t.folderChangeKilled(asked, [&] {
                t.moveFolder("Archive", "Sub");
                t.folderDirectoriesBackAt("Archive", "Sub/Archive");
            });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Plan.qlf" } },
    // "Plan" moved into "Archive", then "Archive" renamed "Box", killed as the rename is asked whether
    // it may change the disk: the rename never happened and goes, and the move's upload, read in the
    // folders as they are, brings "Plan" into "Archive".
    { "MovedIntoAFolderThenItsRenameKilledBeforeItsDirectoryMoved",
        [](CloudTwoHomesConflictTest& t) {
            t.archiveAndSubSent();
            t.goOffline();
            t.moveDocument("Plan.qlf", "Archive");
            MoveAsked asked([&] { t.noteWhatAKillLeaves(); });
            t.killedAgainWhile(asked, [&] {
                t.renameFolder("Archive", "Box");
                t.folderDirectoriesBackAt("Archive", "Box");
            });
            t.settleTurn();
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Archive/Plan.qlf" } },
    // "Archive" renamed "Box", back to "Archive", then "Box" again, killed as that rename is asked
    // whether it may change the disk: the rename there and back is sent, and the last, never made,
    // sends nothing: "Old" stays in "Archive".
    { "FolderRenamedThereAndBackThenAgainKilledBeforeItsDirectoryMoved",
        [](CloudTwoHomesConflictTest& t) {
            t.archiveAndSubSent();
            t.goOffline();
            t.renameFolder("Archive", "Box");
            t.renameFolder("Box", "Archive");
            MoveAsked asked([&] { t.noteWhatAKillLeaves(); });
            t.killedAgainWhile(asked, [&] {
                t.renameFolder("Archive", "Box");
                t.folderDirectoriesBackAt("Archive", "Box");
            });
            t.settleTurn();
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Plan.qlf" } },
    // "Archive" renamed "Box", back to "Archive", then "Box" again, killed as the library tells of the
    // last rename, its directories moved and the catalogue not written since: "Old" is once, in
    // "Box". The last rename's record, equal to the first one's still queued, is stored beside it.
    { "FolderRenamedThereAndBackThenAgainKilledOnceItsDirectoryMoved",
        [](CloudTwoHomesConflictTest& t) {
            t.archiveAndSubSent();
            t.goOffline();
            t.renameFolder("Archive", "Box");
            t.renameFolder("Box", "Archive");
            FolderMoveTold told([&] { t.noteWhatAKillLeaves(); });
            t.killedAgainWhile(told, [&] { t.renameFolder("Archive", "Box"); });
            t.settleTurn();
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Box/Old.qlf", "Plan.qlf" } },
    // "Plan" and "Memo" dropped together on "Sub", killed once "Memo" moved, before "Plan"'s file
    // moved: "Plan"'s records, stored ahead by the drop's one ask, send nothing, and "Plan" stays in
    // "Local", "Memo" once, in "Sub".
    { "DroppedKilledOnceTheFirstMoved",
        [](CloudTwoHomesConflictTest& t) {
            t.addDocument("Memo.qlf", "memo");
            t.archiveAndSubSent();
            MoveTold told(t.keyOf("Local/Memo.qlf"), t.local, [&] { t.noteWhatAKillLeaves(); });
            t.killedAgainWhile(told, [&] {
                t.dropTiles("", { "Plan.qlf", "Memo.qlf" }, "Sub");
                std::filesystem::rename(t.documentPath("Plan.qlf", t.keyOf("Local/Sub")), t.documentPath("Plan.qlf"));
            });
            t.settleTurn();
        },
        { "plan v1", "old from A", "memo" }, false,
        std::vector<std::string> { "Archive/Old.qlf", "Plan.qlf", "Sub/Memo.qlf" } },
    // "Plan" and "Memo" dropped together on "Sub", killed as the drop's one ask stored their records,
    // before any file moved: the records send nothing, and both stay in "Local".
    { "DroppedKilledBeforeAnyMoved",
        [](CloudTwoHomesConflictTest& t) {
            t.addDocument("Memo.qlf", "memo");
            t.archiveAndSubSent();
            MoveAsked asked([&] { t.noteWhatAKillLeaves(); });
            t.killedAgainWhile(asked, [&] {
                t.dropTiles("", { "Plan.qlf", "Memo.qlf" }, "Sub");
                for (const char* name : { "Plan.qlf", "Memo.qlf" })
                    std::filesystem::rename(t.documentPath(name, t.keyOf("Local/Sub")), t.documentPath(name));
            });
            t.settleTurn();
        },
        { "plan v1", "old from A", "memo" }, false,
        std::vector<std::string> { "Archive/Old.qlf", "Memo.qlf", "Plan.qlf" } },
    // "Plan" and the folder "Archive" dropped together on "Sub", killed once "Archive"'s directories
    // moved, before "Plan"'s file moved: "Archive" is in "Sub", "Plan" stays in "Local".
    { "DroppedAFolderAndADocumentKilledOnceTheFolderMoved",
        [](CloudTwoHomesConflictTest& t) {
            t.archiveAndSubSent();
            FolderMoveTold told([&] { t.noteWhatAKillLeaves(); });
            t.killedAgainWhile(told, [&] {
                t.dropTiles("", { "Plan.qlf", "Archive/" }, "Sub");
                std::filesystem::rename(t.documentPath("Plan.qlf", t.keyOf("Local/Sub")), t.documentPath("Plan.qlf"));
            });
            t.settleTurn();
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Plan.qlf", "Sub/Archive/Old.qlf" } },
    // "Plan" and "Plan 2" dropped together on "Sub", which holds a "Plan": asked as "Sub/Plan 2" and
    // "Sub/Plan 3"; the disk refuses "Plan 2"'s move, so "Plan" takes "Sub/Plan 2", asked again, and
    // the process is killed once it moved: the records of the planned moves never made send nothing,
    // and each document is once.
    { "DroppedOffItsPlannedNameKilledOnceItMoved",
        [](CloudTwoHomesConflictTest& t) {
            t.addDocument("Plan 2.qlf", "plan two");
            t.archiveAndSubSent();
            t.addDocument("Plan.qlf", "plan in sub", t.keyOf("Local/Sub"));
            t.settleTurn();
            auto& files = t.store->fileManager();
            auto refusedOnce = std::make_shared<bool>(false);
            files.setFaultInjector([refusedOnce](std::string_view step) {
                return step == "move" && !std::exchange(*refusedOnce, true)
                    ? std::make_error_code(std::errc::permission_denied)
                    : std::error_code();
            });
            MoveTold told(t.keyOf("Local/Plan.qlf"), t.local, [&] { t.noteWhatAKillLeaves(); });
            t.killedAgainWhile(told, [&] {
                t.dropTiles("", { "Plan.qlf", "Plan 2.qlf" }, "Sub");
                files.setFaultInjector({});
                EXPECT_TRUE(t.xml().getItemAtPath("Local/Plan 2.qlf")) << "the refused tile moved";
                EXPECT_TRUE(t.xml().getItemAtPath("Local/Sub/Plan 2.qlf"))
                    << "\"Plan\" did not take the name left free";
            });
            t.settleTurn();
        },
        { "plan v1", "old from A", "plan two", "plan in sub" }, false,
        std::vector<std::string> { "Archive/Old.qlf", "Plan 2.qlf", "Sub/Plan 2.qlf", "Sub/Plan.qlf" }, "Plan.qlf",
        { { "Plan 2.qlf", "plan two" }, { "Sub/Plan 2.qlf", "plan v1" }, { "Sub/Plan.qlf", "plan in sub" } } },
};

INSTANTIATE_TEST_SUITE_P(
    KilledWithinAMove, CloudTwoHomesConflictTest, ::testing::ValuesIn(kKilledWithinAMoveRoads), roadName);

// The start's write of the catalogue, brought to a move whose records went ahead of it, is refused,
// and the process is killed before any other write: the next start brings the move in again, and
// "Plan" ends once, in "Sub", on both homes and in the cloud.
TEST_F(CloudTwoHomesConflictTest, TheStartsRefusedWriteThenAKillLeavesTheMoveToTheNextStart)
{
    CatalogueWrites refused;
    startedAgainRefusingTheWriteAfterAMoveKilledAhead(refused);
    ASSERT_FALSE(HasFatalFailure());
    heard = {};
    noteWhatAKillLeaves();
    killedOnAThen([] {});
    settleTurn();
    Library inA;
    Library inB;
    settleBothHomes(inA, inB);
    EXPECT_EQ(inA, inB);
    const std::vector<std::string> moved { "Archive/", "Archive/Old (Old.qlf)", "Sub/", "Sub/Plan (Plan.qlf)" };
    EXPECT_EQ(inA.catalogue, moved);
    EXPECT_EQ(cloudFiles(), inA.files);
}

// Home A's settings file refuses writes while its user works offline; A's process is killed, and
// starts again on what the kill left.
const Road kKilledWhileTheSettingsWereRefusedRoads[] = {
    // The user moves "Plan" into "Sub" while the settings cannot take the move's records: the move
    // is refused before the file moves, told as the move's failure, and the process is killed.
    // Home A keeps "Plan" with its file where it was, as do home B and the cloud.
    { "MovedThenKilledWhileRefused",
        [](CloudTwoHomesConflictTest& t) {
            t.archiveAndSubSent();
            t.goOffline();
            {
                const SettingsRefused refused;
                auto item = *t.document(t.keyOf("Local/Plan.qlf"));
                EXPECT_FALSE(t.documents().moveFile(item, t.folderItem("Local"), t.folderItem("Local/Sub")))
                    << "the file moved while its records could not be stored";
                EXPECT_FALSE(t.store->writeXmlFile());
            }
            t.noteWhatAKillLeaves();
            t.killedOnAThen([] {});
            t.settleTurn();
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Plan.qlf" } },
    // "Archive" moved into "Sub", the catalogue's write refused; once the settings can be written
    // another setting is saved, and the process is killed before the catalogue's next write: that
    // save takes the move's records, held in the settings in memory, to the disk ahead of the
    // catalogue, and at the next start the folder's entry follows its directory before they run.
    { "FolderMovedThenAnotherSettingSavedThenKilled",
        [](CloudTwoHomesConflictTest& t) {
            t.archiveAndSubSent();
            t.goOffline();
            {
                const SettingsRefused refused;
                StoreOperations operations(*t.store, {});
                ASSERT_TRUE(operations.moveSubFolder(t.folderItem("Local/Archive"), t.folderItem("Local/Sub")));
                EXPECT_FALSE(t.store->writeXmlFile());
            }
            ASSERT_TRUE(kit::UserDefaults::standard()->synchronize()); // as any change of a setting saves them
            t.noteWhatAKillLeaves();
            t.killedOnAThen([] {});
            t.settleTurn();
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Plan.qlf", "Sub/Archive/Old.qlf" } },
    // "Plan" handed back by the editor, nothing queued since the catalogue's last write, and the
    // process killed before the settings could be written: the version the edit was made from never
    // reached the disk, so neither does the entry with the cloud version cleared, and the next start
    // takes the editor's saves back as that version's successor.
    { "HandedBackThenKilledWhileRefused",
        [](CloudTwoHomesConflictTest& t) {
            t.goOffline();
            ASSERT_TRUE(t.store->writeXmlFile());
            t.openInEditor("Plan.qlf");
            t.editorSaves("plan from A");
            {
                const SettingsRefused refused;
                EXPECT_FALSE(t.handBackWritten("Local/Plan.qlf", "plan from A"))
                    << "the entry without its cloud version went ahead of the version";
            }
            t.noteWhatAKillLeaves();
            t.killedOnAThen([] {});
            t.settleTurn();
        },
        { "plan from A" }, false, std::vector<std::string> { "Plan.qlf" }, "Plan.qlf",
        { { "Plan.qlf", "plan from A" } } },
    // "Plan" cut and pasted into "Sub" while the settings cannot take its records: the cut is
    // refused as a move is, before its copy is made, and "Plan" stays where it was everywhere.
    { "CutThenKilledWhileRefused",
        [](CloudTwoHomesConflictTest& t) {
            t.killedWhileTheSettingsRefused([&] { t.cutAndPasteDocument("Plan.qlf", "Sub"); });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Plan.qlf" } },
    // The same with "Plan" edited offline first: its edit "plan from A" reaches the cloud and home B.
    { "EditedThenCutThenKilledWhileRefused",
        [](CloudTwoHomesConflictTest& t) {
            t.killedWhileTheSettingsRefused([&] { t.cutAndPasteDocument("Plan.qlf", "Sub"); },
                [&] { t.handBack("Local/Plan.qlf", "plan from A"); });
        },
        { "plan from A", "old from A" }, false },
    // "Plan", or the folder "Archive" holding "Old", deleted while the settings cannot take the
    // delete's records: the delete is refused as a move is, before the file goes, told as its
    // failure, and what it would have deleted stays where it was everywhere.
    { "DeletedThenKilledWhileRefused",
        [](CloudTwoHomesConflictTest& t) {
            t.killedWhileTheSettingsRefused([&] {
                EXPECT_FALSE(t.documents().deleteFileWithKey(t.keyOf("Local/Plan.qlf"), t.local))
                    << "the file went while its delete's records could not be stored";
            });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Plan.qlf" } },
    { "FolderDeletedThenKilledWhileRefused",
        [](CloudTwoHomesConflictTest& t) {
            t.killedWhileTheSettingsRefused([&] {
                EXPECT_FALSE(t.documents().deleteFolderWithKey(t.keyOf("Local/Archive")))
                    << "the folder went while its delete's records could not be stored";
            });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Plan.qlf" } },
    // "Plan" and "Archive" dropped together on "Sub" while the settings cannot take their records: the
    // drop's one ask is refused, nothing of it moves, and both stay where they were everywhere.
    { "DroppedThenKilledWhileRefused",
        [](CloudTwoHomesConflictTest& t) {
            t.killedWhileTheSettingsRefused([&] {
                t.dropTiles("", { "Plan.qlf", "Archive/" }, "Sub");
                EXPECT_TRUE(t.xml().getItemAtPath("Local/Plan.qlf"))
                    << "a tile moved while its records could not be stored";
                EXPECT_TRUE(t.xml().getItemAtPath("Local/Archive/Old.qlf"));
            });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Plan.qlf" } },
};

INSTANTIATE_TEST_SUITE_P(KilledWhileTheSettingsWereRefused, CloudTwoHomesConflictTest,
    ::testing::ValuesIn(kKilledWhileTheSettingsWereRefusedRoads), roadName);


// A rename goes out only once its record and the catalogue holding it are on disk: while the
// settings cannot be written it waits in the queue, and goes once they can, as soon as any save of
// them lands (here another setting's, as a screen stores it), the user doing nothing more.
TEST_F(CloudTwoHomesConflictTest, RenameWaitsWhileTheSettingsAreRefused)
{
    {
        const SettingsRefused refused;
        renameDocument("Local/Plan.qlf", local, "Site");
        // The record stays queued: nothing runs once no request is on its way.
        ASSERT_TRUE(kit::RunLoop::main().runUntil(
            [&] { return !sync->queue.koofrActionExecuting && sync->getKoofrManager()->exchangesRunning() == 0; },
            test::kPatience));
        EXPECT_EQ(requestsTo("/files/rename").size(), 0u) << "the rename went out ahead of its record";
    }
    const auto defaults = kit::UserDefaults::standard();
    defaults->setBool("AnotherSetting", true);
    ASSERT_TRUE(defaults->synchronize());
    EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return requestsTo("/files/rename").size() == 1; }, test::kPatience))
        << "the rename waited on after the settings were written";
    settleTurn();
    const auto cloud = cloudFiles();
    EXPECT_TRUE(cloud.contains("Site.qlf"));
    EXPECT_FALSE(cloud.contains("Plan.qlf"));
}

// A start on records stored ahead of the catalogue writes the catalogue only where they changed an
// entry, and then once: records whose changes the catalogue on disk holds already leave it as it
// was, its bytes and its time; a move whose records went ahead of it is written with the move.
TEST_F(CloudTwoHomesConflictTest, TheStartWritesTheCatalogueOnceWhereItsRecordsChangedIt)
{
    archiveAndSubSent();
    goOffline();
    moveDocument("Plan.qlf", "Sub");
    ASSERT_TRUE(CloudSyncTest::library->writeCatalogue());
    noteWhatAKillLeaves();
    CatalogueWrites inPlace;
    const auto killedAt = killedOnAThenStartHeardBy(inPlace);
    heard = {};
    EXPECT_EQ(inPlace.asked, 0);
    EXPECT_EQ(kit::readFileContents(catalogueFile()), killedFiles[catalogueFile()]);
    EXPECT_EQ(std::filesystem::last_write_time(catalogueFile()), killedAt);

    settleTurn();
    goOffline();
    FirstCatalogueWrite aboutToWrite([&] { noteWhatAKillLeaves(); });
    {
        const auto subscribed = CloudSyncTest::library->feed().subscribe(aboutToWrite);
        moveBetween("Sub", "Plan.qlf", "Archive");
        ASSERT_TRUE(CloudSyncTest::library->writeCatalogue());
    }
    CatalogueWrites ahead;
    killedOnAThenStartHeardBy(ahead);
    heard = {};
    EXPECT_EQ(ahead.asked, 1);
    const auto written = kit::readFileContents(catalogueFile()).value_or("");
    EXPECT_NE(written, killedFiles[catalogueFile()]);
    EXPECT_EQ(written, xml().xmlData());
}

// The start's write of the catalogue, brought to a move whose records went ahead of it, is refused:
// it stays due, and the queue's next write, once it may, takes it before the records leave the disk.
// A kill then leaves home A with "Plan" once, in "Sub".
TEST_F(CloudTwoHomesConflictTest, TheStartsRefusedWriteIsTriedAgainByTheNext)
{
    CatalogueWrites refused;
    startedAgainRefusingTheWriteAfterAMoveKilledAhead(refused);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(kit::readFileContents(catalogueFile()), killedFiles[catalogueFile()]);
    heard = {};

    goOffline();
    compareLocalAsync();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return sync->queue.batchesWriting == 0; }, test::kPatience));
    EXPECT_EQ(kit::readFileContents(catalogueFile()), xml().xmlData()) << "the refused write was not tried again";
    noteWhatAKillLeaves();
    killedOnAThen([] {});
    EXPECT_TRUE(xml().getDocumentKeysAtPath("Local/Sub/Plan.qlf"));
    EXPECT_FALSE(xml().getItemAtPath("Local/Plan.qlf"));
}

// Home B's edit meets the project home A has open in the editor: each step of A while it is open
// leaves the project's file and entry to the editor, and its hand-back keeps both versions.
const Road kOpenProjectRoads[] = {
    { "ComparedByAnEventBeforeDone",
        [](CloudTwoHomesConflictTest& t) {
            t.editOnBWhileOpenOnA();
            t.compareLocal();
            t.doneInEditor("plan from A");
        },
        { "plan from A", "plan from B" }, true },
    { "AutosavedThenCompared",
        [](CloudTwoHomesConflictTest& t) {
            t.editOnBWhileOpenOnA();
            t.editorSaves("plan from A, autosaved");
            t.compareLocal();
            t.doneInEditor("plan from A");
        },
        { "plan from A", "plan from B" }, true },
    { "FeedAndComparisonBeforeDone",
        [](CloudTwoHomesConflictTest& t) {
            t.editOnBWhileOpenOnA();
            t.editorSaves("plan from A, autosaved");
            t.settleTurn();
            t.doneInEditor("plan from A");
        },
        { "plan from A", "plan from B" }, true },
    // Changes home B made to the project while home A had it open wait for A's hand-back.
    { "RenamedOnBBeforeDone",
        [](CloudTwoHomesConflictTest& t) {
            t.changeOnBWhileOpenOnA([&] { t.renameDocument("Local/Plan.qlf", t.local, "Plan 2"); });
            t.doneInEditor("plan from A");
        },
        { "plan from A" }, false, std::vector<std::string> { "Plan 2.qlf" } },
    { "DeletedOnBBeforeDone",
        [](CloudTwoHomesConflictTest& t) {
            t.changeOnBWhileOpenOnA([&] { t.deleteDocument("Plan.qlf"); });
            t.doneInEditor("plan from A");
        },
        { "plan from A" }, false, std::vector<std::string> { "Plan.qlf" } },
    // What the cloud brought while the project was open comes at Done, also without a change.
    { "EditedOnBThenDoneWithoutChange",
        [](CloudTwoHomesConflictTest& t) {
            t.editOnBWhileOpenOnA();
            t.settleTurn();
            t.doneWithoutChange();
            EXPECT_EQ(t.documentBytes("Plan.qlf"), "plan from B");
        },
        { "plan from B" }, false, std::vector<std::string> { "Plan.qlf" } },
};

INSTANTIATE_TEST_SUITE_P(OpenProject, CloudTwoHomesConflictTest, ::testing::ValuesIn(kOpenProjectRoads), roadName);

// Home A's replacing upload failed before home B's edit reached the cloud: the version A's edit was
// made from still guards its next upload, whatever the clocks say.
const Road kFailedUploadRoads[] = {
    { "ThenComparedWithItsClockAhead",
        [](CloudTwoHomesConflictTest& t) {
            t.uploadFailsOnAThenBEdits();
            std::filesystem::last_write_time(
                t.documentPath("Plan.qlf"), std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
            t.settleTurn();
        },
        { "plan from A", "plan from B" }, true },
    { "ThenHandedBackAgain",
        [](CloudTwoHomesConflictTest& t) {
            t.uploadFailsOnAThenBEdits();
            t.handBack("Local/Plan.qlf", "plan from A, again");
            t.settleTurn();
        },
        { "plan from A, again", "plan from B" }, true },
    // The version the change was made from goes with the document.
    { "ThenMovedByAnotherDevice",
        [](CloudTwoHomesConflictTest& t) {
            t.put("/Quillon/Sub");
            t.settleTurn();
            t.enter(t.homeB);
            t.settleTurn();
            t.enter(t.homeA);
            t.failNext("put");
            t.handBack("Local/Plan.qlf", "plan from A");
            t.waitIdle();
            t.moveInCloud("/Quillon/Plan.qlf", "/Quillon/Sub/Plan.qlf");
            t.settleTurn();
        },
        { "plan from A" }, false, std::vector<std::string> { "Sub/Plan.qlf" } },
    { "ThenDeletedHere",
        [](CloudTwoHomesConflictTest& t) {
            t.failNext("put");
            t.handBack("Local/Plan.qlf", "plan from A");
            t.waitIdle();
            t.deleteDocument("Plan.qlf");
            t.settleTurn();
        },
        {}, false, std::vector<std::string> {} },
    // The service stored the new content, but its reply broke off: that copy does not stay.
    { "ItsReplyCutAfterTheContentWasStored",
        [](CloudTwoHomesConflictTest& t) {
            t.cutNext("put");
            t.handBack("Local/Plan.qlf", "plan from A");
            t.waitIdle();
            t.settleTurn();
        },
        { "plan from A" }, false, std::vector<std::string> { "Plan.qlf" } },
    // The old copy went, and the new one did not take the document's name: it is the only complete
    // copy until the change went again, and then goes.
    { "ItsNewCopyRefusedTheNameAfterTheOldCopyWent",
        [](CloudTwoHomesConflictTest& t) {
            t.failNext("rename");
            t.handBack("Local/Plan.qlf", "plan from A");
            t.waitIdle();
            t.settleTurn();
        },
        { "plan from A" }, false, std::vector<std::string> { "Plan.qlf" } },
    // That copy can no longer go with the document's next upload once the document is gone.
    { "ItsNewCopyRefusedTheNameThenDeletedHere",
        [](CloudTwoHomesConflictTest& t) {
            t.failNext("rename");
            t.handBack("Local/Plan.qlf", "plan from A");
            t.waitIdle();
            t.deleteDocument("Plan.qlf");
            t.settleTurn();
        },
        {}, false, std::vector<std::string> {} },
};

INSTANTIATE_TEST_SUITE_P(FailedUpload, CloudTwoHomesConflictTest, ::testing::ValuesIn(kFailedUploadRoads), roadName);

// A question the cloud did not answer is no answer: the step that needed it waits, and nothing is
// replaced, deleted or kept twice on it.
const Road kUnansweredRoads[] = {
    { "WhetherTheCloudHoldsItAnswered", [](CloudTwoHomesConflictTest& t) { t.memoOnBothThenHandedBackOnA([] {}); },
        { "memo from A, edited", "memo from B" }, true, std::nullopt, "Memo.qlf" },
    { "WhetherTheCloudHoldsItAnswered500",
        [](CloudTwoHomesConflictTest& t) { t.memoOnBothThenHandedBackOnA([&] { t.failNext("info", 500); }); },
        { "memo from A, edited", "memo from B" }, true, std::nullopt, "Memo.qlf" },
    { "WhetherTheCloudHoldsItAnswered503",
        [](CloudTwoHomesConflictTest& t) { t.memoOnBothThenHandedBackOnA([&] { t.failNext("info", 503); }); },
        { "memo from A, edited", "memo from B" }, true, std::nullopt, "Memo.qlf" },
    { "WhetherTheCloudHoldsItCutShort",
        [](CloudTwoHomesConflictTest& t) { t.memoOnBothThenHandedBackOnA([&] { t.cutNext("info"); }); },
        { "memo from A, edited", "memo from B" }, true, std::nullopt, "Memo.qlf" },
    { "TheHashOfADownloadWhoseInformationWentUnanswered",
        [](CloudTwoHomesConflictTest& t) {
            t.enter(t.homeB);
            t.handBack("Local/Plan.qlf", "plan from B");
            t.waitIdle();
            t.enter(t.homeA);
            t.failNext("info");
            t.settleTurn();
            ASSERT_EQ(t.documentBytes("Plan.qlf"), "plan from B");
            t.handBack("Local/Plan.qlf", "plan from A");
            t.settleTurn();
        },
        { "plan from A" }, false, std::vector<std::string> { "Plan.qlf" } },
    { "TheNewHashAfterTheReplacementLanded",
        [](CloudTwoHomesConflictTest& t) {
            t.failNext("info");
            t.handBack("Local/Plan.qlf", "plan from A");
            t.waitIdle();
        },
        { "plan from A" }, false, std::vector<std::string> { "Plan.qlf" } },
};

INSTANTIATE_TEST_SUITE_P(Unanswered, CloudTwoHomesConflictTest, ::testing::ValuesIn(kUnansweredRoads), roadName);

// Another device moves "Plan", or its folder, and gives it another name in the same step, while
// this home holds something of it not sent yet, or a name it takes.
const Road kMovedAndRenamedRoads[] = {
    { "OntoANameHeldHereUnsent",
        [](CloudTwoHomesConflictTest& t) {
            t.failNext("put");
            t.addDocument("Final.qlf", "final from A");
            t.waitIdle();
            t.moveInCloud("/Quillon/Plan.qlf", "/Quillon/Final.qlf");
            t.settleTurn();
        },
        { "plan v1", "final from A" }, false, std::nullopt, "Plan.qlf",
        { { "Final.qlf", "plan v1" }, { "Final 2.qlf", "final from A" } } },
    { "OntoANameHeldHereUnsentInAnotherFolder",
        [](CloudTwoHomesConflictTest& t) {
            const int sub = t.folderOnBothHomes("Sub");
            t.failNext("put");
            t.addDocument("Final.qlf", "final from A", sub);
            t.waitIdle();
            t.moveInCloud("/Quillon/Plan.qlf", "/Quillon/Sub/Final.qlf");
            t.settleTurn();
        },
        { "plan v1", "final from A" }, false, std::nullopt, "Plan.qlf",
        { { "Sub/Final.qlf", "plan v1" }, { "Sub/Final 2.qlf", "final from A" } } },
    { "HoldingAnEditWhoseUploadFailed",
        [](CloudTwoHomesConflictTest& t) {
            t.folderOnBothHomes("Sub");
            t.failNext("put");
            t.handBack("Local/Plan.qlf", "plan from A");
            t.waitIdle();
            t.moveInCloud("/Quillon/Plan.qlf", "/Quillon/Sub/Final.qlf");
            t.settleTurn();
        },
        { "plan from A" }, false, std::vector<std::string> { "Sub/Final.qlf" } },
    { "WithinItsFolderHoldingAnEditWhoseUploadFailed",
        [](CloudTwoHomesConflictTest& t) {
            t.failNext("put");
            t.handBack("Local/Plan.qlf", "plan from A");
            t.waitIdle();
            t.moveInCloud("/Quillon/Plan.qlf", "/Quillon/Final.qlf");
            t.settleTurn();
        },
        { "plan from A" }, false, std::vector<std::string> { "Final.qlf" } },
    { "HoldingAnEditHandedBackSignedOut",
        [](CloudTwoHomesConflictTest& t) {
            t.folderOnBothHomes("Sub");
            t.signedOutWhile([&] {
                t.handBack("Local/Plan.qlf", "plan from A");
                t.moveInCloud("/Quillon/Plan.qlf", "/Quillon/Sub/Final.qlf");
            });
            t.settleTurn();
        },
        { "plan from A" }, false, std::vector<std::string> { "Sub/Final.qlf" } },
    // The document holding the cloud's new name here gives it up, under a name of its own, before
    // the item takes it; the item's edit then goes up as the successor of its cloud version.
    { "HoldingAnEditWhileTheNewNameIsHeldHereUnsent",
        [](CloudTwoHomesConflictTest& t) {
            t.failNext("put");
            t.handBack("Local/Plan.qlf", "plan from A");
            t.waitIdle();
            t.failNext("put");
            t.addDocument("Final.qlf", "final from A");
            t.waitIdle();
            t.moveInCloud("/Quillon/Plan.qlf", "/Quillon/Final.qlf");
            t.settleTurn();
        },
        { "plan from A", "final from A" }, false, std::nullopt, "Plan.qlf",
        { { "Final.qlf", "plan from A" }, { "Final 2.qlf", "final from A" } } },
    // Home B's pass meets a move into folders made in the cloud since B last compared their parent:
    // it makes them first, so the item moves and its new folder's comparison finds it there.
    { "IntoAFolderTheOtherHomeDoesNotKnowYet",
        [](CloudTwoHomesConflictTest& t) {
            t.folder("Sub");
            t.settleTurn();
            t.moveInCloud("/Quillon/Plan.qlf", "/Quillon/Sub/Plan.qlf");
            t.settleTurn();
        },
        { "plan v1" }, false, std::vector<std::string> { "Sub/Plan.qlf" } },
    { "IntoFoldersTheOtherHomeDoesNotKnowYetUnderAnotherName",
        [](CloudTwoHomesConflictTest& t) {
            t.folder("Inner", t.folder("Sub"));
            t.settleTurn();
            t.moveInCloud("/Quillon/Plan.qlf", "/Quillon/Sub/Inner/Final.qlf");
            t.settleTurn();
        },
        { "plan v1" }, false, std::vector<std::string> { "Sub/Inner/Final.qlf" } },
    { "FolderIntoAFolderTheOtherHomeDoesNotKnowYet",
        [](CloudTwoHomesConflictTest& t) {
            t.addDocument("Door.qlf", "door v1", t.folder("Site"));
            t.settleTurn();
            t.enter(t.homeB);
            t.settleTurn();
            t.enter(t.homeA);
            t.folder("Box");
            t.settleTurn();
            t.moveInCloud("/Quillon/Site", "/Quillon/Box/Site");
            t.settleTurn();
        },
        { "plan v1", "door v1" }, false, std::vector<std::string> { "Box/Site/Door.qlf", "Plan.qlf" } },
    { "ThenRenamedAgain",
        [](CloudTwoHomesConflictTest& t) {
            t.folderOnBothHomes("Sub");
            t.moveInCloud("/Quillon/Plan.qlf", "/Quillon/Sub/Final.qlf");
            t.moveInCloud("/Quillon/Sub/Final.qlf", "/Quillon/Sub/Last.qlf");
            t.settleTurn();
        },
        { "plan v1" }, false, std::vector<std::string> { "Sub/Last.qlf" } },
    { "ThenDeleted",
        [](CloudTwoHomesConflictTest& t) {
            t.folderOnBothHomes("Sub");
            t.moveInCloud("/Quillon/Plan.qlf", "/Quillon/Sub/Final.qlf");
            t.removeInCloud("/Quillon/Sub/Final.qlf");
            t.settleTurn();
        },
        {}, false, std::vector<std::string> {} },
    { "HoldingAnEditThenDeleted",
        [](CloudTwoHomesConflictTest& t) {
            t.folderOnBothHomes("Sub");
            t.failNext("put");
            t.handBack("Local/Plan.qlf", "plan from A");
            t.waitIdle();
            t.moveInCloud("/Quillon/Plan.qlf", "/Quillon/Sub/Final.qlf");
            t.removeInCloud("/Quillon/Sub/Final.qlf");
            t.settleTurn();
        },
        { "plan from A" }, false, std::vector<std::string> { "Sub/Final.qlf" } },
    { "WhileTheComparisonListsTheFolder",
        [](CloudTwoHomesConflictTest& t) {
            t.whileListingHeld([&] { t.compareLocalAsync(); },
                [&] {
                    t.moveInCloud("/Quillon/Plan.qlf", "/Quillon/Final.qlf");
                    t.sync->pass.syncKoofrMountsAndActivities(false, false);
                    ASSERT_TRUE(kit::RunLoop::main().runUntil(
                        [&] { return t.xml().getItemAtPath("Local/Final.qlf") != nullptr; }, test::kPatience));
                });
            t.settleTurn();
        },
        { "plan v1" }, false, std::vector<std::string> { "Final.qlf" } },
    { "FolderHoldingAnUnsentDocument",
        [](CloudTwoHomesConflictTest& t) {
            const int site = t.folder("Site");
            t.settleTurn();
            t.failNext("put");
            t.addDocument("Draft.qlf", "draft from A", site);
            t.waitIdle();
            t.moveInCloud("/Quillon/Site", "/Quillon/Rooms");
            t.settleTurn();
        },
        { "plan v1", "draft from A" }, false, std::vector<std::string> { "Plan.qlf", "Rooms/Draft.qlf" } },
    // FIXME: fails. The pass leaves "Site" here as "Site 2", its cloud title held by the folder made
    // here offline, whose "Note" the queue sends into the cloud's "Rooms" (the moved "Site"): home A
    // holds "Door" twice, the cloud never has "Site 2" and home B gets it empty. A pass that frees only
    // a document's name does not reach it: the mend needs a folder made here and not sent yet known as
    // such, so that it gives the cloud's title up, with the queued records of what it holds.
    { "DISABLED_FolderOntoATitleHeldHereUnsent",
        [](CloudTwoHomesConflictTest& t) {
            t.addDocument("Door.qlf", "door v1", t.folder("Site"));
            t.settleTurn();
            t.goOffline();
            t.addDocument("Note.qlf", "note from A", t.folder("Rooms"));
            t.enter(t.homeB);
            t.moveInCloud("/Quillon/Site", "/Quillon/Rooms");
            t.enter(t.homeA);
            t.settleTurn();
        },
        { "plan v1", "door v1", "note from A" }, false },
    // The process is killed once the hand-back's entry is on disk: the next start takes the move up
    // and sends the edit there.
    { "KilledOnceTheHandBackOfTheOpenProjectWasWritten",
        [](CloudTwoHomesConflictTest& t) {
            t.folderOnBothHomes("Sub");
            t.enter(t.homeB);
            t.settleTurn();
            t.changeOnBWhileOpenOnA([&] { t.moveInCloud("/Quillon/Plan.qlf", "/Quillon/Sub/Final.qlf"); });
            t.doneInEditorKilledOnceItsEntryWasWritten("plan from A");
            t.settleTurn();
        },
        { "plan from A" }, false, std::vector<std::string> { "Sub/Final.qlf" } },
    // The folder a move is made into changed in the cloud meanwhile; a name given up, then its
    // upload failing or held on both homes; a nested folder cut and pasted.
    { "IntoAFolderTheOtherHomeDoesNotKnowThenRenamed",
        [](CloudTwoHomesConflictTest& t) {
            t.folder("Sub");
            t.settleTurn();
            t.moveInCloud("/Quillon/Plan.qlf", "/Quillon/Sub/Plan.qlf");
            t.moveInCloud("/Quillon/Sub", "/Quillon/Box");
            t.settleTurn();
        },
        { "plan v1" }, false, std::vector<std::string> { "Box/Plan.qlf" } },
    { "IntoAFolderTheOtherHomeDoesNotKnowThenDeleted",
        [](CloudTwoHomesConflictTest& t) {
            t.folder("Sub");
            t.settleTurn();
            t.moveInCloud("/Quillon/Plan.qlf", "/Quillon/Sub/Plan.qlf");
            t.removeInCloud("/Quillon/Sub");
            t.settleTurn();
        },
        {}, false, std::vector<std::string> {} },
    { "TwoLevelsUnknownThenOuterRenamed",
        [](CloudTwoHomesConflictTest& t) {
            t.folder("Inner", t.folder("Sub"));
            t.settleTurn();
            t.moveInCloud("/Quillon/Plan.qlf", "/Quillon/Sub/Inner/Plan.qlf");
            t.moveInCloud("/Quillon/Sub", "/Quillon/Box");
            t.settleTurn();
        },
        { "plan v1" }, false, std::vector<std::string> { "Box/Inner/Plan.qlf" } },
    // "Final" is unsent and open in the editor, so it keeps its name while it is open; the move
    // waits for Done, where "Final" gives the name up, as a new document, before the move takes it.
    { "OntoANameHeldUnsentOpenInTheEditor",
        [](CloudTwoHomesConflictTest& t) {
            t.failNext("put");
            t.addDocument("Final.qlf", "final from A");
            t.waitIdle();
            t.openInEditor("Final.qlf");
            t.moveInCloud("/Quillon/Plan.qlf", "/Quillon/Final.qlf");
            t.settleTurn();
            t.doneInEditor("final from A, edited");
            t.settleTurn();
        },
        { "plan v1", "final from A, edited" }, false, std::vector<std::string> { "Final 2.qlf", "Final.qlf" },
        "Plan.qlf", { { "Final.qlf", "plan v1" } } },
    // The same onto "final": the cloud's names match in any letter case, so "Final" holds it alike.
    { "OntoANameHeldUnsentOpenInTheEditorInAnotherLetterCase",
        [](CloudTwoHomesConflictTest& t) {
            t.failNext("put");
            t.addDocument("Final.qlf", "final from A");
            t.waitIdle();
            t.openInEditor("Final.qlf");
            t.moveInCloud("/Quillon/Plan.qlf", "/Quillon/final.qlf");
            t.settleTurn();
            t.doneInEditor("final from A, edited");
            t.settleTurn();
        },
        { "plan v1", "final from A, edited" }, false, std::vector<std::string> { "Final 2.qlf", "final.qlf" },
        "Plan.qlf", { { "final.qlf", "plan v1" } } },
    { "OntoANameHeldHereUnsentInAnotherLetterCase",
        [](CloudTwoHomesConflictTest& t) {
            t.failNext("put");
            t.addDocument("Final.qlf", "final from A");
            t.waitIdle();
            t.moveInCloud("/Quillon/Plan.qlf", "/Quillon/final.qlf");
            t.settleTurn();
        },
        { "plan v1", "final from A" }, false, std::vector<std::string> { "Final 2.qlf", "final.qlf" }, "Plan.qlf",
        { { "final.qlf", "plan v1" }, { "Final 2.qlf", "final from A" } } },
    // The same onto "Café" with its accent typed apart ("e" and U+0301), as another client may hand
    // it: the cloud's names match in either form, so "Café" composed here holds it alike.
    { "OntoANameHeldUnsentOpenInTheEditorInAnotherComposition",
        [](CloudTwoHomesConflictTest& t) {
            t.failNext("put");
            t.addDocument("Caf\u00e9.qlf", "cafe from A");
            t.waitIdle();
            t.openInEditor("Caf\u00e9.qlf");
            t.moveInCloud("/Quillon/Plan.qlf", "/Quillon/Cafe\u0301.qlf");
            t.settleTurn();
            t.doneInEditor("cafe from A, edited");
            t.settleTurn();
        },
        { "plan v1", "cafe from A, edited" }, false,
        std::vector<std::string> { "Cafe\u0301.qlf", "Caf\u00e9 2.qlf" }, "Plan.qlf",
        { { "Cafe\u0301.qlf", "plan v1" }, { "Caf\u00e9 2.qlf", "cafe from A, edited" } } },
    { "OntoANameHeldHereUnsentInAnotherComposition",
        [](CloudTwoHomesConflictTest& t) {
            t.failNext("put");
            t.addDocument("Caf\u00e9.qlf", "cafe from A");
            t.waitIdle();
            t.moveInCloud("/Quillon/Plan.qlf", "/Quillon/Cafe\u0301.qlf");
            t.settleTurn();
        },
        { "plan v1", "cafe from A" }, false, std::vector<std::string> { "Cafe\u0301.qlf", "Caf\u00e9 2.qlf" },
        "Plan.qlf", { { "Cafe\u0301.qlf", "plan v1" }, { "Caf\u00e9 2.qlf", "cafe from A" } } },
    { "OntoANameHeldUnsentThenItsUploadFails",
        [](CloudTwoHomesConflictTest& t) {
            t.failNext("put");
            t.addDocument("Final.qlf", "final from A");
            t.waitIdle();
            t.moveInCloud("/Quillon/Plan.qlf", "/Quillon/Final.qlf");
            t.failNext("put");
            t.settleTurn();
        },
        { "plan v1", "final from A" }, false, std::vector<std::string> { "Final 2.qlf", "Final.qlf" }, "Plan.qlf",
        { { "Final.qlf", "plan v1" } } },
    // Home A makes its "Final" as home B's move gives "Plan" that name: A's upload reaches the cloud
    // after the move, and its reply is held while A's pass meets the move.
    { "OntoANameHeldUnsentWhileItsUploadRuns",
        [](CloudTwoHomesConflictTest& t) {
            t.moveInCloud("/Quillon/Plan.qlf", "/Quillon/Final.qlf");
            t.whileHeld("put", [&] { t.addDocument("Final.qlf", "final from A"); },
                [&] {
                    t.sync->pass.syncKoofrMountsAndActivities(false, false);
                    ASSERT_TRUE(kit::RunLoop::main().runUntil(
                        [&] {
                            const auto& pass = t.sync->pass;
                            return !pass.fetchingMounts && !pass.fetchingActivities
                                && t.sync->queue.koofrQueue->size() == 1 && t.sync->comparison.listingsInFlight() == 0;
                        },
                        test::kPatience));
                });
            t.settleTurn();
        },
        { "plan v1", "final from A" }, false, std::vector<std::string> { "Final (1).qlf", "Final.qlf" }, "Plan.qlf",
        { { "Final.qlf", "plan v1" } } },
    { "OntoANameHeldUnsentOnBothHomes",
        [](CloudTwoHomesConflictTest& t) {
            t.failNext("put");
            t.addDocument("Final.qlf", "final from A");
            t.waitIdle();
            t.enter(t.homeB);
            t.failNext("put");
            t.addDocument("Final.qlf", "final from B");
            t.waitIdle();
            t.moveInCloud("/Quillon/Plan.qlf", "/Quillon/Final.qlf");
            t.settleTurn();
            t.enter(t.homeA);
            t.settleTurn();
        },
        { "plan v1", "final from A", "final from B" }, false, std::nullopt, "Plan.qlf",
        { { "Final.qlf", "plan v1" } } },
    { "NestedFolderCutAndPasted",
        [](CloudTwoHomesConflictTest& t) {
            t.addDocument("Door.qlf", "door v1", t.folder("Inner", t.folder("Site")));
            t.addDocument("Wall.qlf", "wall v1", t.keyOf("Local/Site"));
            t.folder("Box");
            t.settleTurn();
            t.enter(t.homeB);
            t.settleTurn();
            t.enter(t.homeA);
            t.cutAndPasteFolder("Site", "Box", false);
            t.settleTurn();
        },
        { "plan v1", "door v1", "wall v1" }, false,
        std::vector<std::string> { "Box/Site/Inner/Door.qlf", "Box/Site/Wall.qlf", "Plan.qlf" } },
    { "NestedFolderCutAndPastedWhoseOriginalCannotGo",
        [](CloudTwoHomesConflictTest& t) {
            t.addDocument("Door.qlf", "door v1", t.folder("Inner", t.folder("Site")));
            t.folder("Box");
            t.settleTurn();
            t.cutAndPasteFolder("Site", "Box", true);
            t.settleTurn();
        },
        { "plan v1", "door v1" }, false,
        std::vector<std::string> { "Box/Site/Inner/Door.qlf", "Plan.qlf", "Site/Inner/Door.qlf" } },
};

INSTANTIATE_TEST_SUITE_P(
    MovedAndRenamed, CloudTwoHomesConflictTest, ::testing::ValuesIn(kMovedAndRenamedRoads), roadName);

// A document renamed while an upload of it waits, runs or was stored ahead of the catalogue.
const Road kRenamedWithItsUploadRoads[] = {
    // "Archive/Old" edited, then renamed "Tmp" while the edit's upload runs: the rename follows it.
    { "EditRenamedWhileItsUploadRuns",
        [](CloudTwoHomesConflictTest& t) {
            t.archiveAndSubSent();
            const int archive = t.keyOf("Local/Archive");
            t.whileHeld("put", [&] { t.handBack("Local/Archive/Old.qlf", "old edited"); },
                [&] { t.renameDocument("Local/Archive/Old.qlf", archive, "Tmp"); });
            t.settleTurn();
        },
        { "plan v1", "old edited" }, false, std::vector<std::string> { "Archive/Tmp.qlf", "Plan.qlf" }, "Plan.qlf",
        { { "Archive/Tmp.qlf", "old edited" } } },
    // The same with a second edit waiting behind the running one: the waiting upload takes the new
    // name, the running one keeps the old.
    { "EditedTwiceRenamedWhileTheFirstUploadRuns",
        [](CloudTwoHomesConflictTest& t) {
            t.archiveAndSubSent();
            t.whileHeld("put", [&] { t.handBack("Local/Archive/Old.qlf", "old edited"); },
                [&] {
                    t.handBack("Local/Archive/Old.qlf", "old edited twice");
                    t.renameDocument("Local/Archive/Old.qlf", t.keyOf("Local/Archive"), "Tmp");
                });
            t.settleTurn();
        },
        { "plan v1", "old edited twice" }, false, std::vector<std::string> { "Archive/Tmp.qlf", "Plan.qlf" },
        "Plan.qlf", { { "Archive/Tmp.qlf", "old edited twice" } } },
    // An edit renamed there and back offline goes once, under its name.
    { "EditedRenamedBackOffline",
        [](CloudTwoHomesConflictTest& t) {
            t.archiveAndSubSent();
            t.goOffline();
            const int archive = t.keyOf("Local/Archive");
            t.handBack("Local/Archive/Old.qlf", "old edited");
            t.renameDocument("Local/Archive/Old.qlf", archive, "Tmp");
            t.renameDocument("Local/Archive/Tmp.qlf", archive, "Old");
            t.sync->internetReachable = true;
            t.settleTurn();
        },
        { "plan v1", "old edited" }, false, std::vector<std::string> { "Archive/Old.qlf", "Plan.qlf" }, "Plan.qlf",
        { { "Archive/Old.qlf", "old edited" } } },
    // A new document renamed, then edited offline: one upload at the new name, not two.
    { "NewRenamedThenEditedOffline",
        [](CloudTwoHomesConflictTest& t) {
            t.archiveAndSubSent();
            t.goOffline();
            const int archive = t.keyOf("Local/Archive");
            t.addDocument("New.qlf", "new one", archive);
            t.renameDocument("Local/Archive/New.qlf", archive, "Tmp");
            t.handBack("Local/Archive/Tmp.qlf", "new edited");
            t.sync->internetReachable = true;
            t.settleTurn();
        },
        { "plan v1", "old from A", "new edited" }, false,
        std::vector<std::string> { "Archive/Old.qlf", "Archive/Tmp.qlf", "Plan.qlf" }, "Plan.qlf",
        { { "Archive/Tmp.qlf", "new edited" } } },
    // "Archive/Old" edited offline, then renamed "Tmp" signed out, then signed in: the edit is once,
    // as "Tmp", and the version before it does not come back as "Old": the upload left waiting at
    // "Old" leaves the change unsent with the version it was made from, and the rename goes with it.
    { "EditedOfflineThenRenamedSignedOut",
        [](CloudTwoHomesConflictTest& t) {
            t.archiveAndSubSent();
            t.goOffline();
            t.handBack("Local/Archive/Old.qlf", "old edited");
            t.sync->internetReachable = true;
            t.signedOutWhile(
                [&] { t.renameDocument("Local/Archive/Old.qlf", t.keyOf("Local/Archive"), "Tmp"); });
            t.settleTurn();
        },
        { "plan v1", "old edited" }, false, std::vector<std::string> { "Archive/Tmp.qlf", "Plan.qlf" }, "Plan.qlf",
        { { "Archive/Tmp.qlf", "old edited" } } },
    // A new "Archive/New" moved into "Sub" offline, then "Archive/Old" renamed "New", into the place
    // it left: each is once. The upload the new document left waiting at its old place sends nothing
    // of "Old", renamed there after it.
    { "NewMovedAwayThenAnotherRenamedIntoItsPlaceOffline",
        [](CloudTwoHomesConflictTest& t) {
            t.archiveAndSubSent();
            t.goOffline();
            t.addNewThenMoveItAwayAndRenameOldIntoItsPlace();
            t.sync->internetReachable = true;
            t.settleTurn();
        },
        { "plan v1", "old from A", "new one" }, false,
        std::vector<std::string> { "Archive/New.qlf", "Plan.qlf", "Sub/New.qlf" }, "Plan.qlf",
        { { "Archive/New.qlf", "old from A" }, { "Sub/New.qlf", "new one" } } },
    // The same, then "Archive/New" renamed "Final": the upload left waiting at "Archive/New" is not
    // read as "Old"'s, though "Old" goes on from there.
    { "NewMovedAwayThenAnotherRenamedIntoItsPlaceThenOnOffline",
        [](CloudTwoHomesConflictTest& t) {
            t.archiveAndSubSent();
            t.goOffline();
            t.addNewThenMoveItAwayAndRenameOldIntoItsPlace();
            t.renameDocument("Local/Archive/New.qlf", t.keyOf("Local/Archive"), "Final");
            t.sync->internetReachable = true;
            t.settleTurn();
        },
        { "plan v1", "old from A", "new one" }, false,
        std::vector<std::string> { "Archive/Final.qlf", "Plan.qlf", "Sub/New.qlf" }, "Plan.qlf",
        { { "Archive/Final.qlf", "old from A" }, { "Sub/New.qlf", "new one" } } },
    // The same as the road before it without the last rename, killed once the records went ahead of
    // the catalogue: no entry is left naming no file.
    { "NewMovedAwayThenAnotherRenamedIntoItsPlaceKilledAhead",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue(
                [&] {
                    t.moveBetween("Archive", "New.qlf", "Sub");
                    t.renameDocument("Local/Archive/Old.qlf", t.keyOf("Local/Archive"), "New");
                },
                [&] {
                    t.addDocument("New.qlf", "new one", t.keyOf("Local/Archive"));
                    ASSERT_TRUE(t.store->writeXmlFile());
                });
        },
        { "plan v1", "old from A", "new one" }, false,
        std::vector<std::string> { "Archive/New.qlf", "Plan.qlf", "Sub/New.qlf" }, "Plan.qlf",
        { { "Archive/New.qlf", "old from A" }, { "Sub/New.qlf", "new one" } } },
    // The same killed once the file manager wrote.
    { "NewMovedAwayThenAnotherRenamedIntoItsPlaceKilledOnceTheFileManagerWrote",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheFileManagerWrote([&] { t.addNewThenMoveItAwayAndRenameOldIntoItsPlace(); });
        },
        { "plan v1", "old from A", "new one" }, false,
        std::vector<std::string> { "Archive/New.qlf", "Plan.qlf", "Sub/New.qlf" }, "Plan.qlf",
        { { "Archive/New.qlf", "old from A" }, { "Sub/New.qlf", "new one" } } },
    // "Archive/Old" edited offline, renamed "Tmp", then "Archive" renamed "Box": the edit is once, as
    // "Box/Tmp", and comes back as no conflict copy: its upload follows both renames to the document.
    { "EditedRenamedThenItsFolderRenamedOffline",
        [](CloudTwoHomesConflictTest& t) {
            t.archiveAndSubSent();
            t.goOffline();
            t.handBack("Local/Archive/Old.qlf", "old edited");
            t.renameDocument("Local/Archive/Old.qlf", t.keyOf("Local/Archive"), "Tmp");
            t.renameFolder("Archive", "Box");
            t.sync->internetReachable = true;
            t.settleTurn();
        },
        { "plan v1", "old edited" }, false, std::vector<std::string> { "Box/Tmp.qlf", "Plan.qlf" }, "Plan.qlf",
        { { "Box/Tmp.qlf", "old edited" } } },
    // The same killed once the records went ahead of the catalogue.
    { "EditedRenamedThenItsFolderRenamedKilledAhead",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue(
                [&] {
                    t.renameDocument("Local/Archive/Old.qlf", t.keyOf("Local/Archive"), "Tmp");
                    t.renameFolder("Archive", "Box");
                },
                [&] { t.handBack("Local/Archive/Old.qlf", "old edited"); });
        },
        { "plan v1", "old edited" }, false, std::vector<std::string> { "Box/Tmp.qlf", "Plan.qlf" }, "Plan.qlf",
        { { "Box/Tmp.qlf", "old edited" } } },
    // An edit renamed, killed once its records went ahead of the catalogue: the edit is once, as
    // "Tmp", though its upload was stored at the old name, before the rename.
    { "EditedThenRenamedKilledAhead",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue(
                [&] { t.renameDocument("Local/Archive/Old.qlf", t.keyOf("Local/Archive"), "Tmp"); },
                [&] { t.handBack("Local/Archive/Old.qlf", "old edited"); });
        },
        { "plan v1", "old edited" }, false, std::vector<std::string> { "Archive/Tmp.qlf", "Plan.qlf" }, "Plan.qlf",
        { { "Archive/Tmp.qlf", "old edited" } } },
    // A new "Archive/New", its catalogue written, renamed "Tmp" offline, killed once the records went
    // ahead of the catalogue: the document is once, as "Tmp": the start renames its entry by the
    // stored rename.
    { "NewThenRenamedKilledAhead",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue(
                [&] { t.renameDocument("Local/Archive/New.qlf", t.keyOf("Local/Archive"), "Tmp"); },
                [&] {
                    t.addDocument("New.qlf", "new one", t.keyOf("Local/Archive"));
                    ASSERT_TRUE(t.store->writeXmlFile());
                });
        },
        { "plan v1", "old from A", "new one" }, false,
        std::vector<std::string> { "Archive/Old.qlf", "Archive/Tmp.qlf", "Plan.qlf" }, "Plan.qlf",
        { { "Archive/Tmp.qlf", "new one" } } },
    // "Plan" moved into "Sub" then renamed "Final", killed ahead of the catalogue: the move's upload,
    // at its new name, still pairs with the delete of the place it left.
    { "MovedThenRenamedKilledAhead",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue([&] {
                t.moveDocument("Plan.qlf", "Sub");
                t.renameDocument("Local/Sub/Plan.qlf", t.keyOf("Local/Sub"), "Final");
            });
        },
        { "plan v1", "old from A" }, false, std::vector<std::string> { "Archive/Old.qlf", "Sub/Final.qlf" },
        "Plan.qlf", { { "Sub/Final.qlf", "plan v1" } } },
    // "Archive" cut into "Sub", which holds an "Archive", killed once the copy "Archive 2" was made:
    // the copy goes and "Old" stays once, in "Archive".
    { "FolderCutOntoATakenNameKilledOnceItsCopyWasMade",
        [](CloudTwoHomesConflictTest& t) {
            t.archiveAndSubSent();
            t.addDocument("Note.qlf", "note in sub", t.folder("Archive", t.keyOf("Local/Sub")));
            t.settleTurn();
            CopyTold told(t.keyOf("Local/Archive/Old.qlf"), t.keyOf("Local/Archive"), [&] { t.noteWhatAKillLeaves(); });
            const auto original = t.documentPath("Old.qlf", t.keyOf("Local/Archive"));
            t.killedAgainWhile(told, [&] {
                t.cutAndPasteFolder("Archive", "Sub", false);
                std::filesystem::create_directories(std::filesystem::path(original).parent_path());
                std::filesystem::copy_file(t.documentPath("Old.qlf", t.keyOf("Local/Sub/Archive 2")), original);
            });
            t.settleTurn();
        },
        { "plan v1", "old from A", "note in sub" }, false,
        std::vector<std::string> { "Archive/Old.qlf", "Plan.qlf", "Sub/Archive/Note.qlf" } },
    // A new "Archive/New" and an edit of "Archive/Old", their catalogue written, then offline "New"
    // renamed "Other" and "Old" renamed "New", into the name it left, killed once the records went
    // ahead of the catalogue: each is once, and no entry is left naming no file: the start renames
    // "New" to "Other" though a file ("Old"'s) is at "New" by then.
    { "EditedRenamedOntoTheNameANewOneLeftKilledAhead",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue(
                [&] {
                    const int archive = t.keyOf("Local/Archive");
                    t.renameDocument("Local/Archive/New.qlf", archive, "Other");
                    t.renameDocument("Local/Archive/Old.qlf", archive, "New");
                },
                [&] {
                    t.addDocument("New.qlf", "new one", t.keyOf("Local/Archive"));
                    t.handBack("Local/Archive/Old.qlf", "old edited");
                });
        },
        { "plan v1", "old edited", "new one" }, false,
        std::vector<std::string> { "Archive/New.qlf", "Archive/Other.qlf", "Plan.qlf" }, "Plan.qlf",
        { { "Archive/New.qlf", "old edited" }, { "Archive/Other.qlf", "new one" } } },
    // "Archive/Old" edited offline, renamed "Tmp", then deleted: the delete of "Tmp" finds the cloud
    // version the edit's upload, queued under "Old", was to replace, and the document is gone from the
    // cloud and both homes.
    { "EditedRenamedThenDeletedOffline",
        [](CloudTwoHomesConflictTest& t) {
            t.archiveAndSubSent();
            t.goOffline();
            const int archive = t.keyOf("Local/Archive");
            t.handBack("Local/Archive/Old.qlf", "old edited");
            t.renameDocument("Local/Archive/Old.qlf", archive, "Tmp");
            t.deleteDocumentOf("Archive", "Tmp.qlf");
            t.sync->internetReachable = true;
            t.settleTurn();
        },
        { "plan v1" }, false, std::vector<std::string> { "Plan.qlf" } },
    // The same killed once the records went ahead of the catalogue, which still names the document
    // "Old": the start takes that entry out by the delete of "Tmp" read back through the rename, and
    // the document is gone from the cloud and both homes, no entry left naming no file.
    { "EditedRenamedThenDeletedKilledAhead",
        [](CloudTwoHomesConflictTest& t) {
            t.killedOnceTheRecordsWentAheadOfTheCatalogue(
                [&] {
                    t.renameDocument("Local/Archive/Old.qlf", t.keyOf("Local/Archive"), "Tmp");
                    t.deleteDocumentOf("Archive", "Tmp.qlf");
                },
                [&] { t.handBack("Local/Archive/Old.qlf", "old edited"); });
        },
        { "plan v1" }, false, std::vector<std::string> { "Plan.qlf" } },
    // "Archive/Old" edited offline and moved into "Sub", then a sent "Old" of "Local" moved into
    // "Archive", into the place it left: each is once. Fails every time: the edit's replacing upload,
    // waiting at "Archive/Old", sends the other "Old" moved there after it, and a third document,
    // "Archive/Old (1)", is in the cloud and on both homes. Ending that upload at the move's delete
    // queued after it mends this road but fails `KilledWithinAMove/…/EditedThenCutKilledOnceItsCopyWasMade`,
    // where that delete is a stale one the start drops.
    { "DISABLED_EditedMovedAwayThenAnotherMovedIntoItsPlaceOffline",
        [](CloudTwoHomesConflictTest& t) {
            t.archiveAndSubSent();
            t.addDocument("Old.qlf", "other old");
            t.settleTurn();
            t.goOffline();
            t.handBack("Local/Archive/Old.qlf", "old edited");
            t.moveBetween("Archive", "Old.qlf", "Sub");
            t.moveDocument("Old.qlf", "Archive");
            t.sync->internetReachable = true;
            t.settleTurn();
        },
        { "plan v1", "old edited", "other old" }, false,
        std::vector<std::string> { "Archive/Old.qlf", "Plan.qlf", "Sub/Old.qlf" }, "Plan.qlf",
        { { "Archive/Old.qlf", "other old" }, { "Sub/Old.qlf", "old edited" } } },
};

INSTANTIATE_TEST_SUITE_P(
    RenamedWithItsUpload, CloudTwoHomesConflictTest, ::testing::ValuesIn(kRenamedWithItsUploadRoads), roadName);

// Home B moves "Plan" onto the name of home A's unsent "Final", and the move fails on A ("Plan"'s
// file went from the disk behind the catalogue's back): "Final" keeps its name and its change stays
// unsent, never sent as new for a name nothing took.
TEST_F(CloudTwoHomesConflictTest, AMoveRefusedHereLeavesTheNameHeldUnsentAsItWas)
{
    failNext("put");
    addDocument("Final.qlf", "final from A");
    waitIdle();
    std::filesystem::remove(documentPath("Plan.qlf"));
    moveInCloud("/Quillon/Plan.qlf", "/Quillon/Final.qlf");
    sync->pass.syncKoofrMountsAndActivities(false, false);
    ASSERT_TRUE(kit::RunLoop::main().runUntil(
        [&] { return !sync->pass.fetchingMounts && !sync->pass.fetchingActivities; }, test::kPatience));
    EXPECT_TRUE(xml().getItemAtPath("Local/Plan.qlf"));
    EXPECT_EQ(documentBytes("Final.qlf"), "final from A");
    EXPECT_FALSE(xml().getItemAtPath("Local/Final 2.qlf"));
}

// Home A signs out of ann's account with an edit of a folder shared with her not sent yet, and
// into bob's, then back into ann's; home B is ann's too.
class CloudLeavingAccountTest : public CloudTwoHomesTest {
protected:
    bool signInAs(const std::string& email)
    {
        return test::cloud::signIn(*sync, email, "pw",
            [](const std::function<bool()>& done) { return kit::RunLoop::main().runUntil(done, test::kPatience); });
    }
    void switchAccount(const std::string& email)
    {
        sync->koofrLogout();
        ASSERT_TRUE(signInAs(email));
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return test::cloud::atRest(*sync); }, test::kPatience));
        settleTurn();
    }
    // Both homes hold what `make` puts into ann's account on home A; home A is signed in to ann's
    // account as the application signs in.
    void onBothHomesOfAnn(const std::function<void()>& make)
    {
        switchAccount("ann@example.com");
        make();
        settleTurn();
        enter(homeB);
        settleTurn();
        enter(homeA);
        switchAccount("ann@example.com");
    }
    // Signed out, the queue as it is kept for ann; then bob signs in.
    void intoBobsAccount()
    {
        sync->koofrLogout();
        sync->queue.maxRunning = CloudActionQueue::kDefaultMaxRunning;
        ASSERT_TRUE(signInAs("bob@example.com"));
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return test::cloud::atRest(*sync); }, test::kPatience));
        settleTurn();
    }
    // Home A online in bob's account, then ann back in a later run.
    void annBackOnceBobWasOnline()
    {
        sync->internetReachable = true;
        settleTurn();
        enter(homeB);
        enter(homeA);
        switchAccount("ann@example.com");
        settleTurn();
    }
    // What ann's cloud holds, once home A and then home B were seen to hold the same.
    std::map<std::string, std::string> cloudAsBothHomesHoldIt()
    {
        const Library inA = library();
        const auto inCloud = cloudFiles();
        EXPECT_EQ(inA.files, inCloud);
        enter(homeB);
        settleTurn();
        EXPECT_EQ(library(), inA);
        return inCloud;
    }
    // The documents of the folder dan shares: name and bytes.
    std::map<std::string, std::string> teamFiles() const
    {
        const std::string token = tokenOf("dan@example.com");
        std::map<std::string, std::string> files;
        const auto listed
            = standin
                  .call("GET", "/api/v2/mounts/" + dan["mountId"].get<std::string>() + "/files/list?path=/Team", token)
                  .json();
        if (listed.is_object() && listed.contains("files"))
            for (const auto& file : listed["files"])
                files[file["name"]] = test::cloud::fileBytes(
                    standin, token, dan["mountId"].get<std::string>(), "/Team/" + file["name"].get<std::string>())
                                          .value_or("(unreadable)");
        return files;
    }

    test::ScopedEnvironment config { "QUILLON_CLOUD_CONFIG", standin.configFile.c_str() };
    Json dan = account("dan@example.com");
    Json bob = account("bob@example.com");
};

// Offline, ann's "Plan" edited and renamed "Tmp", then "Two" renamed "Plan"; bob signs in before
// the records ran, then ann is back: the edit is once, as "Tmp", the successor of the version it was
// made from, and "Two" is "Plan": the edit's upload set aside for ann is the renamed document's,
// not that of the one that took its name.
TEST_F(CloudLeavingAccountTest, AnEditRenamedAndAnotherIntoItsNameOutliveAnotherAccount)
{
    onBothHomesOfAnn([&] {
        addDocument("Plan.qlf", "plan v1");
        addDocument("Two.qlf", "two v1");
    });
    goOffline();
    handBack("Local/Plan.qlf", "plan edited");
    renameDocument("Local/Plan.qlf", local, "Tmp");
    renameDocument("Local/Two.qlf", local, "Plan");
    intoBobsAccount();
    annBackOnceBobWasOnline();
    EXPECT_EQ(cloudAsBothHomesHoldIt(),
        (std::map<std::string, std::string> { { "Plan.qlf", "two v1" }, { "Tmp.qlf", "plan edited" } }));
}

// A move killed once its records went ahead of the catalogue; at the next start, before the
// records ran, bob signs in, and ann is back in a later run: the move reaches ann's cloud and home
// B, "plan v1" lost nowhere.
TEST_F(CloudLeavingAccountTest, MovedKilledAheadOfTheCatalogueThenAnotherAccountBeforeItsRecordsRan)
{
    onBothHomesOfAnn([&] {
        addDocument("Plan.qlf", "plan v1");
        folder("Sub");
    });
    goOffline();
    std::map<std::string, std::string> killed;
    FirstCatalogueWrite aboutToWrite([&] {
        for (const std::string& path : { kit::UserDefaults::standard()->path(),
                 store->folders().userDataFolder() + "/" + DocumentFolders::kCatalogueFileName })
            killed[path] = kit::readFileContents(path).value_or("");
    });
    {
        const auto subscribed = CloudSyncTest::library->feed().subscribe(aboutToWrite);
        auto item = *document(keyOf("Local/Plan.qlf"));
        ASSERT_TRUE(CloudSyncTest::library->moveFile(item, *store->paths().getFolderFromXMLWithKey(local),
            *store->paths().getFolderFromXMLWithKey(keyOf("Local/Sub"))));
        ASSERT_TRUE(CloudSyncTest::library->writeCatalogue());
    }
    ASSERT_EQ(killed.size(), 2u);
    enter(homeB);
    for (const auto& [path, bytes] : killed)
        ASSERT_TRUE(kit::writeFileAtomically(path, bytes)) << path;
    enter(homeA);
    goOffline(); // the stored records wait: bob signs in before they run
    intoBobsAccount();
    annBackOnceBobWasOnline();
    EXPECT_TRUE(holds(cloudAsBothHomesHoldIt(), "plan v1"));
}

TEST_F(CloudLeavingAccountTest, AnEditNeverSentOutlivesTheSignInToAnotherAccount)
{
    share("dan@example.com", "/Team", "Quillon.Team", "ann@example.com");
    put("/Team/Plan.qlf", "plan v1", "dan@example.com");
    switchAccount("ann@example.com");
    settleTurn();
    ASSERT_EQ(documentBytes("Plan.qlf", keyOf("Shared/Team")), "plan v1");

    goOffline();
    handBack("Shared/Team/Plan.qlf", "plan from ann");
    switchAccount("bob@example.com");
    EXPECT_TRUE(xml().getItemAtPath("Shared/Team/Plan.qlf"));
    EXPECT_EQ(documentBytes("Plan.qlf", keyOf("Shared/Team")), "plan from ann");

    // Back in ann's account the edit reaches her share, and her other home.
    switchAccount("ann@example.com");
    settleTurn();
    const auto inCloud = teamFiles();
    EXPECT_TRUE(holds(inCloud, "plan from ann")) << ::testing::PrintToString(inCloud);
    enter(homeB);
    settleTurn();
    settleTurn();
    const auto* team = xml().getItemAtPath("Shared/Team");
    ASSERT_TRUE(team);
    std::map<std::string, std::string> inB;
    for (const auto& [name, bytes] : inCloud)
        inB[name] = documentBytes(name, team->intAttribute("key")).value_or("(missing)");
    EXPECT_EQ(inB, inCloud);
}

// A copy of new content an upload left in ann's cloud goes once ann is signed in again, though bob
// was signed in between; the change it was the only complete cloud copy of is in place first.
TEST_F(CloudLeavingAccountTest, ACopyAnUploadLeftGoesOnceItsAccountIsBack)
{
    // Signed in as the application signs in, so the synchroniser knows whose cloud the copy is in.
    switchAccount("ann@example.com");
    addDocument("Plan.qlf", "plan v1");
    settleTurn();
    failNext("rename");
    // The copy's arrival may set off a pass that sends the change again before bob signs in; that
    // second upload fails, so the copy the first left stays for bob's sign-in.
    failNext("put", 500, 2);
    handBack("Local/Plan.qlf", "plan from ann");
    waitIdle();
    ASSERT_TRUE(cloudFiles().contains("Plan.qlf.upload"));
    switchAccount("bob@example.com");
    switchAccount("ann@example.com");
    settleTurn();
    const auto inCloud = cloudFiles();
    EXPECT_FALSE(std::any_of(inCloud.begin(), inCloud.end(), [](const auto& file) {
        return CloudTransfers::isTemporaryUploadName(file.first);
    })) << ::testing::PrintToString(inCloud);
    EXPECT_EQ(inCloud, (std::map<std::string, std::string> { { "Plan.qlf", "plan from ann" } }));
}

// Signed out, ann's edit of "Plan" keeps the version it was made from for her; under bob the user
// deletes "Plan" and makes "Memo", which takes the key "Plan" had. Back in ann's account, "Memo" is
// no change of hers: her cloud's "Plan" is not taken for "Memo" renamed and overwritten.
TEST_F(CloudLeavingAccountTest, AKeptVersionGoesWithItsDocumentUnderAnotherAccount)
{
    switchAccount("ann@example.com");
    const int plan = addDocument("Plan.qlf", "plan v1");
    settleTurn();
    sync->koofrLogout();
    handBack("Local/Plan.qlf", "plan from ann");
    switchAccount("bob@example.com");
    StoreOperations operations(*store, {});
    ASSERT_TRUE(operations.deleteFileWithKey(plan, local));
    ASSERT_EQ(addDocument("Memo.qlf", "memo"), plan);
    settleTurn();
    switchAccount("ann@example.com");
    settleTurn();
    auto inCloud = cloudFiles();
    EXPECT_EQ(inCloud["Plan.qlf"], "plan v1") << ::testing::PrintToString(inCloud);
    EXPECT_EQ(documentBytes("Memo.qlf"), "memo");
    EXPECT_EQ(screen->callsTo("showAlert").size(), 0u);
}

} // namespace

// A change that waited for the open project belongs to the account that reported it: once that
// account is signed out, the hand-back applies nothing of it here.
TEST_F(CloudTwoHomesConflictTest, SignedOutTheHandBackAppliesNothingOfTheChangesWaiting)
{
    changeOnBWhileOpenOnA([&] { renameDocument("Local/Plan.qlf", local, "Plan 2"); });
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(sync->pass.awaitsHandBack("Local/Plan.qlf"));
    sync->koofrLogout();
    doneInEditor("plan from A");
    EXPECT_TRUE(xml().getItemAtPath("Local/Plan.qlf"));
    EXPECT_FALSE(xml().getItemAtPath("Local/Plan 2.qlf"));
    EXPECT_EQ(documentBytes("Plan.qlf"), "plan from A");
}

// Done gives the open project a new title: its file takes the new name on the disk before its entry
// does, and the process is killed between the two. The next start finds the edit and sends it,
// beside home B's version of "Plan".
TEST_F(CloudTwoHomesConflictTest, KilledOnceTheNewTitlesFileRenameWasDoneBeforeItsEntry)
{
    goOffline();
    openInEditor("Plan.qlf");
    editorSaves("plan from A");
    // As the hand-back renames the open project's file, before it stores the entry.
    ASSERT_EQ(CloudSyncTest::library->renameDocumentFile(local, "Plan.qlf", "Site"), "Site.qlf");
    noteWhatAKillLeaves();
    killedOnAThen([&] {
        handBack("Local/Plan.qlf", "plan from B");
        waitIdle();
    });
    settleTurn();
    Library inA;
    Library inB;
    settleBothHomes(inA, inB);
    EXPECT_EQ(inA, inB);
    const auto cloud = cloudFiles();
    EXPECT_TRUE(holds(cloud, "plan from A"));
    EXPECT_TRUE(holds(cloud, "plan from B"));
}

// A new project's first save writes its file before the catalogue holds it: a process killed
// between the two leaves the project to the next start, which shows it and sends it.
TEST_F(CloudTwoHomesConflictTest, ANewProjectKilledOnceItsFirstSaveWasWrittenIsKeptAndSent)
{
    goOffline();
    newProjectKilledOnceItsFirstSaveWasWritten("Memo.qlf", "memo from A");
    settleTurn();
    Library inA;
    Library inB;
    settleBothHomes(inA, inB);
    EXPECT_EQ(inA, inB);
    const auto cloud = cloudFiles();
    EXPECT_EQ(cloud, inA.files);
    EXPECT_TRUE(holds(cloud, "memo from A"));
}

// Signed out and back into the same account while a change waits for the open project: the feed
// position past it stayed, so the change still arrives whole at Done.
TEST_F(CloudTwoHomesConflictTest, AChangeWaitingForTheOpenProjectOutlivesSigningOutAndBackIn)
{
    test::ScopedEnvironment config { "QUILLON_CLOUD_CONFIG", standin.configFile.c_str() };
    changeOnBWhileOpenOnA([&] { renameDocument("Local/Plan.qlf", local, "Plan 2"); });
    ASSERT_FALSE(HasFatalFailure());
    sync->koofrLogout();
    ASSERT_TRUE(test::cloud::signIn(*sync, "ann@example.com", "pw",
        [](const std::function<bool()>& done) { return kit::RunLoop::main().runUntil(done, test::kPatience); }));
    client = sync->getKoofrManager();
    settleTurn();
    doneInEditor("plan from A");
    Library inA;
    Library inB;
    settleBothHomes(inA, inB);
    EXPECT_EQ(inA, inB);
    EXPECT_EQ(cloudFiles(), (std::map<std::string, std::string> { { "Plan 2.qlf", "plan from A" } }));
    EXPECT_EQ(alertsShown + screen->callsTo("showAlert").size(), 0u);
}

// Home A's folder delete left "Archive" aside, its rename back answered 500.
const Road kLeftAsideRoads[] = {
    { "RetriedOnAKilledWhileItWaitsForAnotherRecord",
        [](CloudTwoHomesConflictTest& t) {
            t.folder("Box");
            t.archiveWithANoteFromB(true, ArchiveHolds::old);
            t.failNext("rename", 500, 2);
            t.deleteFolder("Archive");
            t.waitIdle();
            t.killedWhileTheRetriedRemovalWaits();
            ASSERT_FALSE(t.HasFatalFailure());
            t.enter(t.homeA);
            t.settleTurn();
        },
        { "note from B" }, false, std::vector<std::string> { "Archive/Note.qlf", "Plan.qlf" } },
};

INSTANTIATE_TEST_SUITE_P(LeftAside, CloudTwoHomesConflictTest, ::testing::ValuesIn(kLeftAsideRoads), roadName);

// Home A's user hands back an edit of "Plan" while A is signed out; then A signs in to the same
// account again: the edit goes as the successor of the version it was made from, and where the
// cloud's changed meanwhile, both are kept.
const Road kSignedOutRoads[] = {
    { "HandedBackThenSignedInAgain",
        [](CloudTwoHomesConflictTest& t) {
            t.signedOutWhile([&] { t.handBack("Local/Plan.qlf", "plan from A"); });
            t.settleTurn();
        },
        { "plan from A" }, false, std::vector<std::string> { "Plan.qlf" } },
    { "HandedBackWhereBEditedThenSignedInAgain",
        [](CloudTwoHomesConflictTest& t) {
            t.enter(t.homeB);
            t.handBack("Local/Plan.qlf", "plan from B");
            t.waitIdle();
            t.enter(t.homeA);
            t.signedOutWhile([&] { t.handBack("Local/Plan.qlf", "plan from A"); });
            t.settleTurn();
        },
        { "plan from A", "plan from B" }, true },
    { "HandedBackTwiceThenSignedInAgain",
        [](CloudTwoHomesConflictTest& t) {
            t.signedOutWhile([&] {
                t.handBack("Local/Plan.qlf", "plan from A");
                t.handBack("Local/Plan.qlf", "plan from A, again");
            });
            t.settleTurn();
        },
        { "plan from A, again" }, false, std::vector<std::string> { "Plan.qlf" } },
    { "HandedBackWithANewTitleThenSignedInAgain",
        [](CloudTwoHomesConflictTest& t) {
            t.signedOutWhile([&] {
                t.renameDocument("Local/Plan.qlf", t.local, "Site");
                t.handBack("Local/Site.qlf", "plan from A");
            });
            t.settleTurn();
        },
        { "plan from A" }, false, std::vector<std::string> { "Site.qlf" } },
    { "RenamedOnBThenHandedBackThenSignedInAgain",
        [](CloudTwoHomesConflictTest& t) {
            t.enter(t.homeB);
            t.renameDocument("Local/Plan.qlf", t.local, "Plan 2");
            t.waitIdle();
            t.enter(t.homeA);
            t.signedOutWhile([&] { t.handBack("Local/Plan.qlf", "plan from A"); });
            t.settleTurn();
        },
        { "plan from A" }, false, std::vector<std::string> { "Plan 2.qlf" } },
    { "DeletedOnBThenHandedBackThenSignedInAgain",
        [](CloudTwoHomesConflictTest& t) {
            t.enter(t.homeB);
            t.deleteDocument("Plan.qlf");
            t.waitIdle();
            t.enter(t.homeA);
            t.signedOutWhile([&] { t.handBack("Local/Plan.qlf", "plan from A"); });
            t.settleTurn();
        },
        { "plan from A" }, false, std::vector<std::string> { "Plan.qlf" } },
    { "MovedElsewhereThenHandedBackThenSignedInAgain",
        [](CloudTwoHomesConflictTest& t) {
            t.put("/Quillon/Sub");
            t.settleTurn();
            t.enter(t.homeB);
            t.settleTurn();
            t.enter(t.homeA);
            t.moveInCloud("/Quillon/Plan.qlf", "/Quillon/Sub/Plan.qlf");
            t.signedOutWhile([&] { t.handBack("Local/Plan.qlf", "plan from A"); });
            t.settleTurn();
        },
        { "plan from A" }, false, std::vector<std::string> { "Sub/Plan.qlf" } },
    { "HandedBackThenKilledBeforeItsMarkWasWritten",
        [](CloudTwoHomesConflictTest& t) {
            t.handedBackSignedOutThenKilled("plan from A");
            ASSERT_FALSE(t.HasFatalFailure());
            t.settleTurn();
        },
        { "plan from A" }, false, std::vector<std::string> { "Plan.qlf" } },
    // Two documents of one content: the cloud file of one's name is not the other's renamed.
    { "CopiesOfOneContentBothHandedBackThenSignedInAgain",
        [](CloudTwoHomesConflictTest& t) {
            t.copyOfPlanOnBothHomes();
            t.signedOutWhile([&] {
                t.handBack("Local/Plan.qlf", "plan from A");
                t.handBack("Local/Plan copy.qlf", "copy from A");
            });
            t.settleTurn();
        },
        { "plan from A", "copy from A" }, false, std::vector<std::string> { "Plan copy.qlf", "Plan.qlf" } },
    { "OneOfCopiesOfOneContentHandedBackThenSignedInAgain",
        [](CloudTwoHomesConflictTest& t) {
            t.copyOfPlanOnBothHomes();
            t.signedOutWhile([&] { t.handBack("Local/Plan copy.qlf", "copy from A"); });
            t.settleTurn();
        },
        { "plan v1", "copy from A" }, false, std::vector<std::string> { "Plan copy.qlf", "Plan.qlf" } },
    { "HandedBackThenHandedBackAgainOnceSignedIn",
        [](CloudTwoHomesConflictTest& t) {
            t.signedOutWhile([&] { t.handBack("Local/Plan.qlf", "plan from A"); });
            t.handBack("Local/Plan.qlf", "plan from A, again");
            t.settleTurn();
        },
        { "plan from A, again" }, false, std::vector<std::string> { "Plan.qlf" } },
};

INSTANTIATE_TEST_SUITE_P(SignedOut, CloudTwoHomesConflictTest, ::testing::ValuesIn(kSignedOutRoads), roadName);

// Fails: A retitles "Plan" "Site" and edits it while signed out; meanwhile B made "Plan copy" of the
// same content. Both cloud files hold the version A's edit was made from, and each is taken for
// "Site" renamed: A renames both to "Site". Every home ends with "Site" (A's edit) and B's copy
// under the name "Plan", not "Plan copy". Nothing here tells which cloud file "Site" was: the name
// it had before its retitling is not kept.
const Road kAmbiguousRenameRoads[] = {
    { "RetitledSignedOutWhereBCopiedIt",
        [](CloudTwoHomesConflictTest& t) {
            t.enter(t.homeB);
            t.addDocument("Plan copy.qlf", "plan v1");
            t.waitIdle();
            t.enter(t.homeA);
            t.signedOutWhile([&] {
                t.renameDocument("Local/Plan.qlf", t.local, "Site");
                t.handBack("Local/Site.qlf", "plan from A");
            });
            t.settleTurn();
        },
        { "plan from A", "plan v1" }, false, std::vector<std::string> { "Plan copy.qlf", "Site.qlf" } },
};

INSTANTIATE_TEST_SUITE_P(
    DISABLED_AmbiguousRename, CloudTwoHomesConflictTest, ::testing::ValuesIn(kAmbiguousRenameRoads), roadName);

// Home A signs out while the rename of its replacing upload of "Plan" is on its way, into bob's
// account and back into ann's: the work the sign-out cut off ends, and ann's edit is in her cloud.
TEST_F(CloudLeavingAccountTest, SignedOutWhileAReplacingUploadsRenameIsOnItsWay)
{
    switchAccount("ann@example.com");
    addDocument("Plan.qlf", "plan v1");
    settleTurn();
    const auto before = requestsTo("/files/rename").size();
    standin.control("fault", { { "match", filesOperation("rename") }, { "mode", "hold" } });
    handBack("Local/Plan.qlf", "plan from ann");
    ASSERT_TRUE(
        kit::RunLoop::main().runUntil([&] { return requestsTo("/files/rename").size() > before; }, test::kPatience));
    switchAccount("bob@example.com");
    standin.control("release");
    switchAccount("ann@example.com");
    settleTurn();
    EXPECT_EQ(cloudFiles(), (std::map<std::string, std::string> { { "Plan.qlf", "plan from ann" } }));
}

namespace {

class CloudAccountSwitchTest;

// One road of home A leaving ann's account for bob's with an edit of "Plan" not in ann's cloud yet.
struct SwitchRoad {
    const char* name;
    std::function<void(CloudAccountSwitchTest&)> steps;
    // Whether home B edits "Plan" while A is in bob's account: then both versions are kept.
    bool editedOnB;

    friend void PrintTo(const SwitchRoad& road, std::ostream* out) { *out << road.name; }
};

// Both homes hold ann's "Plan" as home A sent it; home A is signed in to ann's account as the
// application signs in. A road's steps end on home A signed in to bob's account.
class CloudAccountSwitchTest : public CloudLeavingAccountTest, public ::testing::WithParamInterface<SwitchRoad> {
public:
    using CloudLeavingAccountTest::filesOperation;
    using CloudLeavingAccountTest::handBack;
    using CloudLeavingAccountTest::intoBobsAccount;
    using CloudLeavingAccountTest::requestsTo;
    using CloudLeavingAccountTest::standin;
    using CloudLeavingAccountTest::sync;

    void SetUp() override
    {
        CloudLeavingAccountTest::SetUp();
        if (HasFatalFailure())
            return;
        onBothHomesOfAnn([&] { addDocument("Plan.qlf", "plan v1"); });
    }
};

TEST_P(CloudAccountSwitchTest, AnnsEditReachesHerCloudOnceSheIsBack)
{
    const SwitchRoad& road = GetParam();
    road.steps(*this);
    ASSERT_FALSE(HasFatalFailure());
    if (road.editedOnB) {
        enter(homeB);
        handBack("Local/Plan.qlf", "plan from B");
        waitIdle();
        enter(homeA);
    }
    switchAccount("ann@example.com");
    settleTurn();
    const auto inCloud = cloudFiles();
    if (road.editedOnB)
        EXPECT_EQ(inCloud,
            (std::map<std::string, std::string> {
                { "Plan.qlf", "plan from B" }, { CloudConflicts::conflictName("Plan.qlf"), "plan from ann" } }));
    else
        EXPECT_EQ(inCloud, (std::map<std::string, std::string> { { "Plan.qlf", "plan from ann" } }));
    const Library inA = library();
    EXPECT_EQ(inA.files, inCloud);
    EXPECT_EQ(alertsShown + screen->callsTo("showAlert").size(), road.editedOnB ? 1u : 0u);
    enter(homeB);
    settleTurn();
    EXPECT_EQ(library(), inA);
}

// The edit's upload waits in the queue, which bob's sign-in empties.
void queuedWhenBobSignsIn(CloudAccountSwitchTest& t)
{
    t.sync->queue.maxRunning = 0;
    t.handBack("Local/Plan.qlf", "plan from ann");
    t.intoBobsAccount();
}

// Handed back while signed out: the version it was made from is kept without an account signed in.
void handBackSignedOut(CloudAccountSwitchTest& t)
{
    t.sync->koofrLogout();
    t.handBack("Local/Plan.qlf", "plan from ann");
}

void handedBackSignedOut(CloudAccountSwitchTest& t)
{
    handBackSignedOut(t);
    t.intoBobsAccount();
}

// The same by a run of an older version, which named no account for the version it kept.
void handedBackSignedOutByAnOlderRun(CloudAccountSwitchTest& t)
{
    handBackSignedOut(t);
    auto defaults = kit::UserDefaults::standard();
    auto bases = defaults->arrayForKey(CloudConflicts::kBaseHashesKey).value_or(kit::Value::Array {});
    for (auto& base : bases)
        if (auto* record = base.dictionary())
            record->erase("userID");
    defaults->setObject(CloudConflicts::kBaseHashesKey, bases);
    defaults->removeObjectForKey(CloudConflicts::kBaseHashesUserKey);
    t.intoBobsAccount();
}

const SwitchRoad kSwitchRoads[] = {
    { "QueuedWhenAnotherAccountSignsIn", queuedWhenBobSignsIn, false },
    { "QueuedWhenAnotherAccountSignsInWhereBEdited", queuedWhenBobSignsIn, true },
    { "HandedBackSignedOut", handedBackSignedOut, false },
    { "HandedBackSignedOutWhereBEdited", handedBackSignedOut, true },
    { "HandedBackSignedOutByAnOlderRun", handedBackSignedOutByAnOlderRun, false },
    { "HandedBackSignedOutByAnOlderRunWhereBEdited", handedBackSignedOutByAnOlderRun, true },
    // The sign-out cuts off the upload of the edit while its content is on its way.
    { "ItsUploadCutOffBySignOut",
        [](CloudAccountSwitchTest& t) {
            const auto before = t.requestsTo("/files/put").size();
            t.standin.control("fault", { { "match", t.filesOperation("put") }, { "mode", "hold" } });
            t.handBack("Local/Plan.qlf", "plan from ann");
            ASSERT_TRUE(kit::RunLoop::main().runUntil(
                [&] { return t.requestsTo("/files/put").size() > before; }, test::kPatience));
            t.sync->koofrLogout();
            t.standin.control("release");
            t.intoBobsAccount();
        },
        false },
};

INSTANTIATE_TEST_SUITE_P(Switch, CloudAccountSwitchTest, ::testing::ValuesIn(kSwitchRoads),
    [](const auto& info) { return info.param.name; });

class CloudAccountSwitchWorkTest;

// One change home A's user makes in ann's account, queued and not sent yet when bob signs in.
struct SwitchWork {
    const char* name;
    std::function<void(CloudAccountSwitchWorkTest&)> change;
    // Ann's cloud once she is back: every document by its path under "Quillon", with its bytes.
    std::map<std::string, std::string> inAnnsCloud;
    // Whether home B edits "Plan" while A is in bob's account.
    bool editedOnB = false;
    // What home A's user does in bob's account before ann is back.
    std::function<void(CloudAccountSwitchWorkTest&)> inBobsAccount = nullptr;

    friend void PrintTo(const SwitchWork& work, std::ostream* out) { *out << work.name; }
};

// Both homes hold ann's "Plan", "Sub/Note" and an empty "Box" as home A sent them.
class CloudAccountSwitchWorkTest : public CloudLeavingAccountTest, public ::testing::WithParamInterface<SwitchWork> {
public:
    using CloudLeavingAccountTest::addDocument;
    using CloudLeavingAccountTest::document;
    using CloudLeavingAccountTest::failNext;
    using CloudLeavingAccountTest::filesOperation;
    using CloudLeavingAccountTest::handBack;
    using CloudLeavingAccountTest::keyOf;
    using CloudLeavingAccountTest::local;
    using CloudLeavingAccountTest::put;
    using CloudLeavingAccountTest::renameDocument;
    using CloudLeavingAccountTest::requestsTo;
    using CloudLeavingAccountTest::standin;
    using CloudLeavingAccountTest::sync;
    using CloudLeavingAccountTest::waitIdle;

    void SetUp() override
    {
        CloudLeavingAccountTest::SetUp();
        if (HasFatalFailure())
            return;
        onBothHomesOfAnn([&] {
            addDocument("Plan.qlf", "plan v1");
            addDocument("Note.qlf", "note v1", folder("Sub"));
            folder("Box");
        });
    }
    void renameFolder(const std::string& path, const std::string& title)
    {
        const FolderItem folder = folderAt(path);
        ASSERT_TRUE(CloudSyncTest::library->renameFolder(folder.xmlKey, title, CatalogueFolderFields::of(folder)));
    }
    FolderItem folderAt(const std::string& path) const { return *store->paths().getFolderFromXMLWithKey(keyOf(path)); }
    StoreOperations operations() const { return StoreOperations(*store, {}); }
    // Moved as on the screen, through the library, whose feed tells the synchroniser of the move.
    void moveDocument(const std::string& path, const std::string& into)
    {
        auto moved = *document(keyOf(path));
        ASSERT_TRUE(
            CloudSyncTest::library->moveFile(moved, folderAt(kit::deletingLastPathComponent(path)), folderAt(into)));
    }
    // A document or folder moved by the clipboard, as the file manager's cut and paste does: a copy,
    // then the removal.
    void cutAndPaste(const std::string& path, const std::string& into)
    {
        auto& documents = *CloudSyncTest::library;
        const int parentKey = keyOf(kit::deletingLastPathComponent(path));
        const auto* item = xml().getItemAtPath(path);
        ASSERT_TRUE(item);
        documents.clipboard() = { item->isFolder() ? StoreOperations::folderRecord(keyOf(path), parentKey)
                                                   : StoreOperations::fileRecord(keyOf(path), parentKey) };
        documents.setClipboardState(kClipboardCut);
        documents.pasteFromClipboardToFolder(keyOf(into));
        ASSERT_TRUE(xml().getItemAtPath(into + "/" + kit::lastPathComponent(path)));
    }
    // The same while the disk refuses every removal: the copy is made and the original stays.
    void cutAndPasteWhoseOriginalCannotGo(const std::string& path, const std::string& into)
    {
        auto& files = sync->store().fileManager();
        files.setFaultInjector([](std::string_view step) {
            return step == "delete" ? std::make_error_code(std::errc::permission_denied) : std::error_code();
        });
        cutAndPaste(path, into);
        files.setFaultInjector({});
        ASSERT_TRUE(xml().getItemAtPath(path));
    }
};

TEST_P(CloudAccountSwitchWorkTest, AnnsChangeReachesHerCloudOnceSheIsBack)
{
    sync->queue.maxRunning = 0;
    GetParam().change(*this);
    ASSERT_FALSE(HasFatalFailure());
    intoBobsAccount();
    if (GetParam().inBobsAccount) {
        GetParam().inBobsAccount(*this);
        ASSERT_FALSE(HasFatalFailure());
        settleTurn();
    }
    if (GetParam().editedOnB) {
        enter(homeB);
        handBack("Local/Plan.qlf", "plan from B");
        waitIdle();
        enter(homeA);
    }
    switchAccount("ann@example.com");
    settleTurn();
    EXPECT_EQ(cloudFiles(), GetParam().inAnnsCloud);
    const Library inA = library();
    EXPECT_EQ(inA.files, GetParam().inAnnsCloud);
    EXPECT_EQ(alertsShown + screen->callsTo("showAlert").size(), 0u);
    enter(homeB);
    settleTurn();
    EXPECT_EQ(library(), inA);
}

void deletePlan(CloudAccountSwitchWorkTest& t)
{
    ASSERT_TRUE(t.operations().deleteFileWithKey(t.keyOf("Local/Plan.qlf"), t.local));
}

// Ann's replacing upload of her edit of "Plan" is cut off by her sign-out once its content reached
// her cloud: the copy it left there is set aside for her, under "Plan"'s place in the catalogue.
void editCutOffBySignOut(CloudAccountSwitchWorkTest& t)
{
    t.sync->queue.maxRunning = CloudActionQueue::kDefaultMaxRunning;
    const auto before = t.requestsTo("/files/put").size();
    t.standin.control("fault", { { "match", t.filesOperation("put") }, { "mode", "hold" } });
    t.handBack("Local/Plan.qlf", "plan from ann");
    ASSERT_TRUE(
        kit::RunLoop::main().runUntil([&] { return t.requestsTo("/files/put").size() > before; }, test::kPatience));
    t.sync->koofrLogout();
    t.standin.control("release");
}

const SwitchWork kSwitchWork[] = {
    { "ANewDocument", [](CloudAccountSwitchWorkTest& t) { t.addDocument("Memo.qlf", "memo from ann"); },
        { { "Plan.qlf", "plan v1" }, { "Memo.qlf", "memo from ann" }, { "Sub/Note.qlf", "note v1" } } },
    { "ADocumentDeleted", deletePlan, { { "Sub/Note.qlf", "note v1" } } },
    // The delete goes only while the cloud holds the version A saw.
    { "ADocumentDeletedWhereBEdited", deletePlan, { { "Plan.qlf", "plan from B" }, { "Sub/Note.qlf", "note v1" } },
        true },
    { "ADocumentRenamed", [](CloudAccountSwitchWorkTest& t) { t.renameDocument("Local/Plan.qlf", t.local, "Site"); },
        { { "Site.qlf", "plan v1" }, { "Sub/Note.qlf", "note v1" } } },
    { "ADocumentMoved",
        [](CloudAccountSwitchWorkTest& t) {
            auto plan = *t.document(t.keyOf("Local/Plan.qlf"));
            ASSERT_TRUE(t.operations().moveFile(plan, t.folderAt("Local"), t.folderAt("Local/Box")));
        },
        { { "Box/Plan.qlf", "plan v1" }, { "Sub/Note.qlf", "note v1" } } },
    // The document is renamed or moved again in bob's session: ann's change acts on it where and as
    // it is now, and her cloud and both homes hold it once.
    { "ADocumentRenamedThenRenamedInTheOtherAccount",
        [](CloudAccountSwitchWorkTest& t) { t.renameDocument("Local/Plan.qlf", t.local, "Site"); },
        { { "Site 2.qlf", "plan v1" }, { "Sub/Note.qlf", "note v1" } }, false,
        [](CloudAccountSwitchWorkTest& t) { t.renameDocument("Local/Site.qlf", t.local, "Site 2"); } },
    { "ADocumentRenamedThenMovedInTheOtherAccount",
        [](CloudAccountSwitchWorkTest& t) { t.renameDocument("Local/Plan.qlf", t.local, "Site"); },
        { { "Box/Site.qlf", "plan v1" }, { "Sub/Note.qlf", "note v1" } }, false,
        [](CloudAccountSwitchWorkTest& t) { t.moveDocument("Local/Site.qlf", "Local/Box"); } },
    // Ann's edit waits as made from the version of her cloud it was made from.
    { "ADocumentEditedThenMovedInTheOtherAccount",
        [](CloudAccountSwitchWorkTest& t) { t.handBack("Local/Plan.qlf", "plan from ann"); },
        { { "Box/Plan.qlf", "plan from ann" }, { "Sub/Note.qlf", "note v1" } }, false,
        [](CloudAccountSwitchWorkTest& t) { t.moveDocument("Local/Plan.qlf", "Local/Box"); } },
    // Ann's cloud copy at the old place goes only while it is the version her edit was made from.
    { "ADocumentEditedThenMovedInTheOtherAccountWhereBEdited",
        [](CloudAccountSwitchWorkTest& t) { t.handBack("Local/Plan.qlf", "plan from ann"); },
        { { "Plan.qlf", "plan from B" }, { "Box/Plan.qlf", "plan from ann" }, { "Sub/Note.qlf", "note v1" } }, true,
        [](CloudAccountSwitchWorkTest& t) { t.moveDocument("Local/Plan.qlf", "Local/Box"); } },
    { "ADocumentEditedThenRenamedInTheOtherAccount",
        [](CloudAccountSwitchWorkTest& t) { t.handBack("Local/Plan.qlf", "plan from ann"); },
        { { "Plan 2.qlf", "plan from ann" }, { "Sub/Note.qlf", "note v1" } }, false,
        [](CloudAccountSwitchWorkTest& t) { t.renameDocument("Local/Plan.qlf", t.local, "Plan 2"); } },
    { "ADocumentEditedSignedOutThenMovedInTheOtherAccount",
        [](CloudAccountSwitchWorkTest& t) {
            t.sync->koofrLogout();
            t.handBack("Local/Plan.qlf", "plan from ann");
        },
        { { "Box/Plan.qlf", "plan from ann" }, { "Sub/Note.qlf", "note v1" } }, false,
        [](CloudAccountSwitchWorkTest& t) { t.moveDocument("Local/Plan.qlf", "Local/Box"); } },
    // Moved by the file manager's clipboard: cut from "Local", pasted into "Box".
    { "ADocumentEditedThenCutAndPastedInTheOtherAccount",
        [](CloudAccountSwitchWorkTest& t) { t.handBack("Local/Plan.qlf", "plan from ann"); },
        { { "Box/Plan.qlf", "plan from ann" }, { "Sub/Note.qlf", "note v1" } }, false,
        [](CloudAccountSwitchWorkTest& t) { t.cutAndPaste("Local/Plan.qlf", "Local/Box"); } },
    { "ADocumentEditedSignedOutThenCutAndPastedInTheOtherAccount",
        [](CloudAccountSwitchWorkTest& t) {
            t.sync->koofrLogout();
            t.handBack("Local/Plan.qlf", "plan from ann");
        },
        { { "Box/Plan.qlf", "plan from ann" }, { "Sub/Note.qlf", "note v1" } }, false,
        [](CloudAccountSwitchWorkTest& t) { t.cutAndPaste("Local/Plan.qlf", "Local/Box"); } },
    // The removal of the original fails, so the cut and paste made a copy: ann's edit stays with
    // "Plan", and the copy reaches her cloud beside it.
    { "ADocumentEditedThenCutAndPastedWhoseOriginalCouldNotGo",
        [](CloudAccountSwitchWorkTest& t) { t.handBack("Local/Plan.qlf", "plan from ann"); },
        { { "Plan.qlf", "plan from ann" }, { "Box/Plan.qlf", "plan from ann" }, { "Sub/Note.qlf", "note v1" } }, false,
        [](CloudAccountSwitchWorkTest& t) { t.cutAndPasteWhoseOriginalCannotGo("Local/Plan.qlf", "Local/Box"); } },
    // The folder holding the edited document is cut and pasted into "Box": the edit follows the
    // document to the folder's copy.
    { "ADocumentEditedThenItsFolderCutAndPastedInTheOtherAccount",
        [](CloudAccountSwitchWorkTest& t) { t.handBack("Local/Sub/Note.qlf", "note from ann"); },
        { { "Plan.qlf", "plan v1" }, { "Box/Sub/Note.qlf", "note from ann" } }, false,
        [](CloudAccountSwitchWorkTest& t) { t.cutAndPaste("Local/Sub", "Local/Box"); } },
    { "ADocumentEditedSignedOutThenItsFolderCutAndPastedInTheOtherAccount",
        [](CloudAccountSwitchWorkTest& t) {
            t.sync->koofrLogout();
            t.handBack("Local/Sub/Note.qlf", "note from ann");
        },
        { { "Plan.qlf", "plan v1" }, { "Box/Sub/Note.qlf", "note from ann" } }, false,
        [](CloudAccountSwitchWorkTest& t) { t.cutAndPaste("Local/Sub", "Local/Box"); } },
    { "ADocumentEditedThenItsFolderCutAndPastedWhoseOriginalCouldNotGo",
        [](CloudAccountSwitchWorkTest& t) { t.handBack("Local/Sub/Note.qlf", "note from ann"); },
        { { "Plan.qlf", "plan v1" }, { "Sub/Note.qlf", "note from ann" }, { "Box/Sub/Note.qlf", "note from ann" } },
        false, [](CloudAccountSwitchWorkTest& t) { t.cutAndPasteWhoseOriginalCannotGo("Local/Sub", "Local/Box"); } },
    // The copy set aside for ann goes from her cloud, and her edit reaches it where "Plan" is now,
    // though "Plan" left its place in the catalogue, and another document took that place.
    { "AnEditCutOffBySignOutThenMovedInTheOtherAccount", editCutOffBySignOut,
        { { "Box/Plan.qlf", "plan from ann" }, { "Sub/Note.qlf", "note v1" } }, false,
        [](CloudAccountSwitchWorkTest& t) { t.moveDocument("Local/Plan.qlf", "Local/Box"); } },
    { "AnEditCutOffBySignOutThenMovedAndItsPlaceTakenInTheOtherAccount", editCutOffBySignOut,
        { { "Box/Plan.qlf", "plan from ann" }, { "Memo.qlf", "memo from bob" }, { "Sub/Note.qlf", "note v1" } }, false,
        [](CloudAccountSwitchWorkTest& t) {
            const int planKey = t.keyOf("Local/Plan.qlf");
            t.moveDocument("Local/Plan.qlf", "Local/Box");
            ASSERT_EQ(t.addDocument("Memo.qlf", "memo from bob"), planKey);
        } },
    { "AFolderDeleted",
        [](CloudAccountSwitchWorkTest& t) { ASSERT_TRUE(t.operations().deleteFolderWithKey(t.keyOf("Local/Sub"))); },
        { { "Plan.qlf", "plan v1" } } },
    // Another device put "Extra" into "Sub" unknown to A: A's delete takes only "Note", and its
    // folder's rename back from the aside name is refused.
    { "AFolderDeleteLeftAside",
        [](CloudAccountSwitchWorkTest& t) {
            t.put("/Quillon/Sub/Extra.qlf", "extra from B");
            t.sync->queue.maxRunning = CloudActionQueue::kDefaultMaxRunning;
            t.failNext("rename", 500, 2);
            ASSERT_TRUE(t.operations().deleteFolderWithKey(t.keyOf("Local/Sub")));
            t.waitIdle();
            const auto leftAside = kit::UserDefaults::standard()->arrayForKey(CloudActionQueue::kLeftAsideKey);
            ASSERT_TRUE(leftAside && !leftAside->empty());
        },
        { { "Plan.qlf", "plan v1" }, { "Sub/Extra.qlf", "extra from B" } } },
    { "AFolderRenamed", [](CloudAccountSwitchWorkTest& t) { t.renameFolder("Local/Sub", "Site"); },
        { { "Plan.qlf", "plan v1" }, { "Site/Note.qlf", "note v1" } } },
    { "AFolderMoved",
        [](CloudAccountSwitchWorkTest& t) {
            ASSERT_TRUE(t.operations().moveSubFolder(t.folderAt("Local/Sub"), t.folderAt("Local/Box")));
        },
        { { "Plan.qlf", "plan v1" }, { "Box/Sub/Note.qlf", "note v1" } } },
};

INSTANTIATE_TEST_SUITE_P(Switch, CloudAccountSwitchWorkTest, ::testing::ValuesIn(kSwitchWork),
    [](const auto& info) { return info.param.name; });

// A folder cut and pasted in bob's session while ann's edit of a document in it waits for her: once
// ann is back, the folder's old place is gone from her cloud and from both homes, not left empty.
class CloudFolderCutTest : public CloudAccountSwitchWorkTest { };

TEST_P(CloudFolderCutTest, TheCutFolderLeavesNoEmptyFolderBehind)
{
    sync->queue.maxRunning = 0;
    GetParam().change(*this);
    ASSERT_FALSE(HasFatalFailure());
    intoBobsAccount();
    GetParam().inBobsAccount(*this);
    ASSERT_FALSE(HasFatalFailure());
    settleTurn();
    switchAccount("ann@example.com");
    settleTurn();
    EXPECT_EQ(cloudFiles(), GetParam().inAnnsCloud);
    const Library inA = library();
    EXPECT_EQ(std::count(inA.catalogue.begin(), inA.catalogue.end(), "Sub/"), 0) << ::testing::PrintToString(inA);
    EXPECT_TRUE(xml().getItemAtPath("Local/Box/Sub"));
    enter(homeB);
    settleTurn();
    EXPECT_EQ(library(), inA);
}

// Ann's home A sends what `make` adds while her edits still wait.
void sentInAnnsAccount(CloudAccountSwitchWorkTest& t, const std::function<void()>& make)
{
    t.sync->queue.maxRunning = CloudActionQueue::kDefaultMaxRunning;
    make();
    t.waitIdle();
    t.sync->queue.maxRunning = 0;
}

const SwitchWork kFolderCutLeftEmpty[] = {
    { "EditedSignedOut",
        [](CloudAccountSwitchWorkTest& t) {
            t.sync->koofrLogout();
            t.handBack("Local/Sub/Note.qlf", "note from ann");
        },
        { { "Plan.qlf", "plan v1" }, { "Box/Sub/Note.qlf", "note from ann" } }, false,
        [](CloudAccountSwitchWorkTest& t) { t.cutAndPaste("Local/Sub", "Local/Box"); } },
    { "EditQueued", [](CloudAccountSwitchWorkTest& t) { t.handBack("Local/Sub/Note.qlf", "note from ann"); },
        { { "Plan.qlf", "plan v1" }, { "Box/Sub/Note.qlf", "note from ann" } }, false,
        [](CloudAccountSwitchWorkTest& t) { t.cutAndPaste("Local/Sub", "Local/Box"); } },
    // "Sub" also holds "Other", which ann never edited: her folder's delete guards it as her cloud
    // holds it, and it reaches her cloud in its new place, once, beside "Note".
    { "AlsoHoldingADocumentAnnNeverEdited",
        [](CloudAccountSwitchWorkTest& t) {
            sentInAnnsAccount(t, [&] { t.addDocument("Other.qlf", "other v1", t.keyOf("Local/Sub")); });
            t.handBack("Local/Sub/Note.qlf", "note from ann");
        },
        { { "Plan.qlf", "plan v1" }, { "Box/Sub/Note.qlf", "note from ann" }, { "Box/Sub/Other.qlf", "other v1" } },
        false, [](CloudAccountSwitchWorkTest& t) { t.cutAndPaste("Local/Sub", "Local/Box"); } },
};

INSTANTIATE_TEST_SUITE_P(Switch, CloudFolderCutTest, ::testing::ValuesIn(kFolderCutLeftEmpty),
    [](const auto& info) { return info.param.name; });

} // namespace
