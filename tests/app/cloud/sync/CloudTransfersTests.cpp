/*
 * Runs downloads, uploads and replacing updates against a test cloud and compares the document's
 * file, its catalogue entry with "koofrHash", and the cloud's copies, often along with the calls
 * the screen recorded. A typical test sets up the cloud, arranges a refused, cut or held request,
 * queues an action, and runs the main loop until the queue is idle. The fault has to be in place
 * before the action is queued, and a held request has to be released before waiting for idle.
 * Restart tests start a new synchroniser over the stored queue and add a record to set it going.
 */
#include "tests/app/cloud/sync/CloudSyncTest.h"

#include "tests/support/FileSizeLimit.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Patience.h"
#include "tests/support/cloud/StandinAccounts.h"

#include "kit/foundation/Completion.h"

#include <algorithm>
#include <latch>
#include <memory>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

using test::cloud::CloudSyncTest;

// Adds helpers that look at one document from several sides: its entry in memory, its entry on
// disk and its copies in the cloud. In the hash helpers a folder of 0 stands for "Local", so other
// folders have to be named by their key.
class CloudTransfersTest : public CloudSyncTest {
protected:
    // A document of any bytes in the account's "/Quillon", uploaded as a device uploads one.
    void upload(const std::string& name, const std::string& bytes)
    {
        const auto file = home.path() / ("upload-" + name);
        // The stream is a temporary and closes at the end of this statement, so the bytes are on
        // disk before the upload reads the file. A named stream would still hold them in its
        // buffer.
        std::ofstream(file, std::ios::binary) << bytes;
        ASSERT_TRUE(test::cloud::uploadFile(standin, token, mountId, "/Quillon", name, file)) << name;
    }
    // Runs after each test of this fixture, so a test that holds, cuts or refuses a download has
    // to let it end, or start a synchroniser that clears up, before it returns.
    void TearDown() override
    {
        // No transfer leaves a file behind in the download folder.
        EXPECT_TRUE(std::filesystem::is_empty(CloudTransfers::downloadFolder()));
    }
    // The document's catalogue hash as stored in "Files.xml" now.
    std::string storedHash(int key, int folder = 0)
    {
        // A second store reads the catalogue afresh, so the answer is what was saved. A hash that
        // was set in the running library but not yet written would not show here.
        auto reread = DocumentStore::create(DocumentFolders::inHome(), {});
        EXPECT_TRUE(reread);
        const auto* element = (*reread)->getXMLTree().getFileByKey(key, folder ? folder : local);
        return element ? element->attribute("koofrHash") : std::string("(none)");
    }
    // The counterpart of storedHash in the running library's tree. Checking both tells a hash that
    // was set from one that was also saved. A missing entry gives "(none)", which makes a
    // comparison fail with readable text instead of following a null pointer.
    std::string hashOf(int key, int folder = 0)
    {
        const auto* element = xml().getFileByKey(key, folder ? folder : local);
        return element ? element->attribute("koofrHash") : std::string("(none)");
    }
    // A document the cloud holds in step: uploaded, with the cloud's hash.
    int syncedDocument(const std::string& name, const std::string& bytes)
    {
        // Adding a document while the network flag is on queues its upload, and waiting for idle
        // completes it, hash included. A fault for "put" arranged before this call would therefore
        // hit this upload and not the one a test means.
        const int key = addDocument(name, bytes);
        waitIdle();
        return key;
    }
    // The account's files whose names begin with the document's name ("Plan.qlf", "Plan.qlf.upload"):
    // their bytes.
    std::map<std::string, std::string> cloudCopiesOf(const std::string& document) const
    {
        // Matching by the beginning of the name finds the document and its ".upload" copy
        // together. A copy whose bytes cannot be read stays in the map under "(unreadable)", so it
        // still counts as a copy when whole maps are compared.
        std::map<std::string, std::string> copies;
        for (const auto& name : cloudNames())
            if (name.starts_with(document))
                copies[name] = cloudBytes(name).value_or("(unreadable)");
        return copies;
    }
    // A cloud event asks for a comparison of "Local", and what it queues runs to the end.
    void compareLocal()
    {
        sync->koofrMounts = true;
        sync->queue.koofrSynchFolder(local, false);
        // An empty queue alone does not end a comparison: a listing still in flight can queue more
        // work when its answer comes. Both conditions therefore have to hold at the same moment,
        // within 120 seconds.
        ASSERT_TRUE(
            kit::RunLoop::main().runUntil([&] { return queueIdle() && sync->comparison.listingsInFlight() == 0; }, 120))
            << "the comparison never ended";
    }
    // The stored queue holds a replacing upload of the document at `step`, as a run that ended left
    // it, and a new synchroniser starts.
    void restartWithStoredUpdate(const std::string& document, std::int64_t step)
    {
        // The record has to be stored before the new synchroniser starts, so that it finds it. The
        // steps used by the tests are 0 with nothing sent yet, 1 with the new content beside the
        // old copy as ".upload", and 2 with the old copy already removed.
        kit::UserDefaults::standard()->setObject(CloudActionQueue::kQueueKey,
            kit::Value::Array { kit::Value::Dictionary { { "action", std::int64_t(0) },
                { "filePath", "Local/" + document }, { "replace", step }, { "temporaryName", document + ".upload" },
                { "ignoreDuplicateCheck", "ignoreDuplicateCheck" } } });
        startSynchroniser();
        connect();
        sync->queue.koofrCreateFolder(local); // anything added starts the stored records
    }
    void putInCloud(const std::string& name, const std::string& bytes) const
    {
        // Writes through the test cloud's control call and not through the client, so the file
        // appears without the synchroniser having sent it or recorded anything about it.
        standin.control(
            "files", { { "email", "ann@example.com" }, { "path", "/Quillon/" + name }, { "content", bytes } });
    }
    std::size_t indexOf(const std::string& call) const
    {
        // A call that was not made gives the size of the list: with 10 calls recorded, a missing
        // one answers 10. A missing first operand of a "less than" check thus fails it, while a
        // missing second operand does not, so the second call's presence needs a check of its own.
        const auto found = std::find(screen->calls.begin(), screen->calls.end(), call);
        return static_cast<std::size_t>(found - screen->calls.begin());
    }
    // A finished download waits in the download folder, named like its document, for its landing.
    static bool aDownloadWaitsToLand()
    {
        // With the error code, a folder that cannot be opened gives an empty range instead of an
        // exception. The answer is then false, and the waiting loop simply asks again.
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(CloudTransfers::downloadFolder(), ignored))
            if (entry.path().extension() == ".qlf")
                return true;
        return false;
    }
    // Runs the main loop until every landing handed over so far has posted its outcome back: once
    // every landing thread holds one of these barriers at the same time, each has ended the landings
    // it took before, and the pool takes its work in the order given.
    static void waitForLandings()
    {
        const auto threads = CloudTransfers::kLandingThreads;
        // Latch and counter are shared with the blocks, which can outlive this call if the wait
        // below gives up. Landings held by HeldLandings have to be released first: a held thread
        // cannot reach the latch until its gate opens or its own 120 seconds run out.
        auto barrier = std::make_shared<std::latch>(static_cast<std::ptrdiff_t>(threads));
        auto passed = std::make_shared<std::size_t>(0);
        for (std::size_t index = 0; index < threads; ++index)
            CloudTransfers::landingPool().dispatch([barrier, passed] {
                // Blocking here keeps a thread from taking a second barrier. With two threads, the
                // first one waits until the other has finished its earlier landing and arrived
                // too.
                barrier->arrive_and_wait();
                // The counter changes on the main thread, which is also where the loop below reads
                // it, so it needs no atomic. Posting it after the latch puts it behind the
                // outcomes that earlier landings posted.
                kit::dispatchMain([passed] { ++*passed; });
            });
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return *passed == threads; }, 120))
            << "the landings never ended";
    }
};

// Holds every landing thread, as a slow disk would, until released or gone.
class HeldLandings final {
public:
    HeldLandings()
    {
        // One block per landing thread occupies the whole pool, so a landing dispatched later has
        // to wait behind them. Each block owns a copy of the gate's pointer and may outlast this
        // object, and the limit of 120 seconds keeps a forgotten release from blocking the pool
        // for good.
        for (std::size_t index = 0; index < CloudTransfers::kLandingThreads; ++index)
            CloudTransfers::landingPool().dispatch([gate = gate] { static_cast<void>(gate->waitFor(120)); });
    }
    ~HeldLandings() { release(); }
    HeldLandings(const HeldLandings&) = delete;
    HeldLandings& operator=(const HeldLandings&) = delete;
    // Called by a test and then again by the destructor, so signalling twice has to do no harm.
    // One signal has to let all the waiting threads through, because the pool's blocks share a
    // single gate.
    void release() { gate->signal(); }

private:
    std::shared_ptr<kit::Completion> gate = std::make_shared<kit::Completion>();
};

TEST_F(CloudTransfersTest, ADownloadIntoTheOpenFolderShowsTheNewItemFirstAndTakesTheCloudHash)
{
    // The project part carries the note that the catalogue has to pick up. The 32 KiB of padding
    // gives the slowed transfer enough body to report progress more than once, which is checked
    // below.
    const std::string content = projectWithNotes("from the file") + std::string(32 * 1024, 'd');
    upload("Door.qlf", content);
    screen->openFolder = local;
    slowNext("get");
    // A file key of 0 asks for a new document. Its entry is inserted during this call, before the
    // main loop runs, which is why the next lines can already read its real key and find the lock
    // under that key.
    sync->queue.koofrDownloadFile("Door.qlf", 0, local);
    // In the catalogue from the start of the transfer, as a placeholder.
    const auto* entry = xml().getItemAtPath("Local/Door.qlf");
    ASSERT_TRUE(entry);
    const int key = entry->intAttribute("key");
    EXPECT_EQ(entry->attribute("koofrHash"), CloudTransfers::kDownloading);
    EXPECT_TRUE(sync->transfers.isFileWithKeyLocked(key, std::nullopt, local));
    waitIdle();

    const std::string k = std::to_string(key) + " " + std::to_string(local);
    EXPECT_EQ(documentBytes("Door.qlf"), content);
    EXPECT_EQ(hashOf(key), cloudHash("Door.qlf"));
    EXPECT_EQ(storedHash(key), cloudHash("Door.qlf"));
    EXPECT_EQ(document(key)->note, "from the file");
    EXPECT_FALSE(sync->transfers.isFileWithKeyLocked(key, std::nullopt, local));
    const auto& calls = screen->calls;
    ASSERT_FALSE(calls.empty());
    // The item has to be the very first thing the screen hears of, because the lock and progress
    // calls that follow name it by its key.
    EXPECT_EQ(calls.front(), "insertArrivingFile " + k + " Door.qlf");
    EXPECT_LT(indexOf("setFileLocked " + k + " 1"), indexOf("showFileProgress " + k + " fm_cloudDownloadIcon.png"));
    EXPECT_GT(screen->callsTo("setFileProgress " + k).size(), 1u);
    EXPECT_EQ(screen->callsTo("setFileProgress " + k).back(), "setFileProgress " + k + " 100");
    EXPECT_EQ(screen->callsTo("setCloudProgress").back(), "setCloudProgress 100");
    // The target folder is open, so progress belongs on the document itself. Nothing may appear on
    // a folder item.
    EXPECT_TRUE(screen->callsTo("setFolderProgress").empty());
    const std::string arrived = "documentFileArrived " + k + " Door.qlf";
    EXPECT_EQ(screen->callsTo("documentFileArrived"), std::vector<std::string> { arrived });
    // The arrival is announced after the button is enabled, the progress hidden and the copying
    // state cleared, so whoever handles it meets a document that no longer shows as under way.
    EXPECT_LT(indexOf("enableCloudButton 1"), indexOf(arrived));
    EXPECT_LT(indexOf("hideFileProgress " + k), indexOf(arrived));
    EXPECT_LT(indexOf("setFileIsCopying " + k + " 0"), indexOf(arrived));
    EXPECT_LT(indexOf("setFileIsCopying " + k + " 0"), indexOf("setFileLocked " + k + " 0"));
    // An index other than the list's size says that the call was made at some point. Its place
    // among the others is left open.
    EXPECT_NE(indexOf("updateCloudActivityPopup 0 Door.qlf"), calls.size());
}

TEST_F(CloudTransfersTest, ADownloadCompletesOnlyOnceItsFileLandedOffTheMainThread)
{
    put("/Quillon/Door.qlf", "door");
    // Has to exist before the download is queued, so that the landing finds the threads taken.
    // Created later, it could lose the race, and the file might land before the checks.
    HeldLandings held;
    sync->queue.koofrDownloadFile("Door.qlf", 0, local);
    const int key = xml().getItemAtPath("Local/Door.qlf")->intAttribute("key");
    // The main thread goes on while the file waits to land, and nothing reports the transfer done.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([] { return aDownloadWaitsToLand(); }, 120));
    // The bytes have arrived in the download folder, but the document's own place is still empty.
    // Until the landing is done the action counts as executing, the document stays locked and no
    // arrival is announced.
    EXPECT_FALSE(documentBytes("Door.qlf"));
    EXPECT_TRUE(sync->queue.koofrActionExecuting);
    EXPECT_TRUE(sync->transfers.isFileWithKeyLocked(key, std::nullopt, local));
    EXPECT_TRUE(screen->callsTo("documentFileArrived").empty());
    held.release();
    waitIdle();
    EXPECT_EQ(documentBytes("Door.qlf"), "door");
    EXPECT_EQ(hashOf(key), cloudHash("Door.qlf"));
    EXPECT_FALSE(sync->transfers.isFileWithKeyLocked(key, std::nullopt, local));
    EXPECT_EQ(screen->callsTo("documentFileArrived").size(), 1u);
}

TEST_F(CloudTransfersTest, ADownloadNotLandedWhenTheSynchroniserClosesArrivesAfterTheNextStart)
{
    put("/Quillon/Door.qlf", "door");
    const auto door = documentPath("Door.qlf");
    {
        HeldLandings held;
        sync->queue.koofrDownloadFile("Door.qlf", 0, local);
        ASSERT_TRUE(kit::RunLoop::main().runUntil([] { return aDownloadWaitsToLand(); }, 120));
        // Closing comes while the landing is still waiting for a thread, and the release follows.
        // In the other order the file could land before the synchroniser was gone.
        closeLibrary();
        held.release();
        // Gives the late landing its chance to run. Without this wait, the check that no file
        // landed could pass merely because the landing had not had its turn yet.
        waitForLandings();
    }
    EXPECT_FALSE(std::filesystem::exists(door)) << "no file lands for a closed synchroniser";
    startSynchroniser();
    connect();
    sync->queue.koofrCreateFolder(local); // anything added starts the stored records
    waitIdle();
    EXPECT_EQ(documentBytes("Door.qlf"), "door");
    // The repeated download uses the original name. Had it treated its own earlier attempt as
    // another document's claim on that name, the content would have ended up in "Door 2.qlf".
    EXPECT_FALSE(xml().getItemAtPath("Local/Door 2.qlf"));
}

// Waits, off the main thread's loop, for a file in the download folder to be closed after writing:
// the client closes a download's file as its exchange ends, just before it posts the end to the
// main thread.
class DownloadFileClosed final {
public:
    // The watch has to be set before the held body is released. From then on the kernel keeps the
    // event, so a close that happens before wait() is called is not missed.
    DownloadFileClosed()
        : watch(::inotify_init1(IN_CLOEXEC))
    {
        ::inotify_add_watch(watch, CloudTransfers::downloadFolder().c_str(), IN_CLOSE_WRITE);
    }
    ~DownloadFileClosed() { ::close(watch); }
    DownloadFileClosed(const DownloadFileClosed&) = delete;
    DownloadFileClosed& operator=(const DownloadFileClosed&) = delete;
    // Blocks the calling thread without running the main loop, so whatever is posted to the main
    // thread meanwhile stays undelivered. The event is not read, so a second call would answer at
    // once. A time-out or an error of poll gives false.
    bool wait() const
    {
        pollfd ready { watch, POLLIN, 0 };
        return ::poll(&ready, 1, static_cast<int>(test::kPatience * 1000)) == 1;
    }

private:
    int watch;
};

// The synchroniser goes while the end of a download's exchange is on its way to the main thread;
// its settings writer's last save serves the main thread meanwhile.
TEST_F(CloudTransfersTest, ADownloadsAnswerArrivingWhileTheSynchroniserGoesReachesNothingOfIt)
{
    put("/Quillon/Door.qlf", "door");
    const auto door = documentPath("Door.qlf");
    // "door" has four bytes: one goes out and three are held back, so the exchange cannot end
    // before the release.
    standin.control(
        "fault", { { "match", "/api/v2/mounts/" + mountId + "/files/get" }, { "mode", "hold" }, { "pieceBytes", 1 } });
    sync->queue.koofrDownloadFile("Door.qlf", 0, local);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return requestsTo("/files/get").size() == 1; }, test::kPatience));
    const DownloadFileClosed closed;
    standin.control("release");
    // The exchange has ended on its own thread, while the main loop has not run since. Waiting
    // with runUntil here would deliver the end to the living synchroniser and miss the moment this
    // test is about.
    ASSERT_TRUE(closed.wait());
    sync->queue.koofrCreateFolder(local); // a record for the synchroniser's last save
    closeLibrary();
    EXPECT_FALSE(std::filesystem::exists(door)) << "no file lands for a closed synchroniser";
    startSynchroniser();
    connect();
    sync->queue.koofrCreateFolder(local); // anything added starts the stored records
    waitIdle();
    EXPECT_EQ(documentBytes("Door.qlf"), "door");
    EXPECT_FALSE(xml().getItemAtPath("Local/Door 2.qlf"));
}

TEST_F(CloudTransfersTest, ADownloadWithNoScreenReachesTheCatalogueWithItsNoteAndSize)
{
    const std::string content = projectWithNotes("Measure twice");
    upload("Door.qlf", content);
    // Takes the screen from the synchroniser alone. The fixture keeps the object, so a call that
    // reaches it by another way is still recorded and can be checked at the end.
    sync->screen.reset();
    sync->queue.koofrDownloadFile("Door.qlf", 0, local);
    waitIdle();

    const auto* entry = xml().getItemAtPath("Local/Door.qlf");
    ASSERT_TRUE(entry);
    const int key = entry->intAttribute("key");
    EXPECT_EQ(documentBytes("Door.qlf"), content);
    EXPECT_EQ(document(key)->note, "Measure twice");
    EXPECT_EQ(document(key)->fileSize, content.size());
    EXPECT_EQ(storedHash(key), cloudHash("Door.qlf"));
    // What counts and draws the documents hears of the arrival without a screen in between.
    EXPECT_EQ(screen->callsTo("documentFileArrived"),
        std::vector<std::string> {
            "documentFileArrived " + std::to_string(key) + " " + std::to_string(local) + " Door.qlf" });
}

TEST_F(CloudTransfersTest, ADownloadIntoAClosedFolderShowsProgressOnTheVisibleSubfolderOnly)
{
    const std::string content(32 * 1024, 'w');
    const int walls = xml().insertFolderToFolder(local, { .title = "Walls" }, 0);
    put("/Quillon/Walls/Door.qlf", content);
    // Lets the work caused by the new folder finish before the recorded calls are cleared, so that
    // the exact lists below hold nothing but the download's calls.
    waitIdle();
    screen->openFolder = local;
    screen->subfolderItems[walls] = walls;
    screen->calls.clear();
    slowNext("get");
    sync->queue.koofrDownloadFile("Door.qlf", 0, walls);
    waitIdle();
    EXPECT_EQ(documentBytes("Door.qlf", walls), content);
    // "Local" is open but the document goes into "Walls", so it has no item of its own on the
    // screen. Its progress is shown once on the folder's item, moves more than once and is hidden
    // once.
    EXPECT_TRUE(screen->callsTo("insertArrivingFile").empty());
    EXPECT_TRUE(screen->callsTo("showFileProgress").empty());
    EXPECT_TRUE(screen->callsTo("setFileProgress").empty());
    EXPECT_EQ(screen->callsTo("showFolderProgress"),
        std::vector<std::string> { "showFolderProgress " + std::to_string(walls) + " fm_cloudDownloadIcon.png" });
    EXPECT_GT(screen->callsTo("setFolderProgress").size(), 1u);
    EXPECT_EQ(screen->callsTo("hideFolderProgress").size(), 1u);
}

TEST_F(CloudTransfersTest, OpeningTheTargetFolderDuringADownloadMovesTheProgressOntoTheDocument)
{
    const std::string content(32 * 1024, 'o');
    put("/Quillon/Door.qlf", content);
    // The body stops after its first piece until the folder is open.
    standin.control("fault",
        { { "match", "/api/v2/mounts/" + mountId + "/files/get" }, { "mode", "hold" }, { "pieceBytes", 4096 } });
    sync->queue.koofrDownloadFile("Door.qlf", 0, local);
    const int key = xml().getItemAtPath("Local/Door.qlf")->intAttribute("key");
    const std::string k = std::to_string(key) + " " + std::to_string(local);
    // Waits for overall progress, which is reported even with the folder closed. This proves that
    // the transfer was already reporting before the folder opens, so the file progress seen later
    // really moved there midway.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !screen->callsTo("setCloudProgress").empty(); }, 120));
    EXPECT_TRUE(screen->callsTo("showFileProgress").empty()); // the folder is not open
    screen->openFolder = local;
    // The open folder alone is not enough for the recorded screen: the document's item also has to
    // count as loaded before progress can be shown on it.
    screen->loadedFiles.insert({ key, local });
    standin.control("release");
    waitIdle();
    EXPECT_EQ(screen->callsTo("showFileProgress"),
        std::vector<std::string> { "showFileProgress " + k + " fm_cloudDownloadIcon.png" });
    EXPECT_FALSE(screen->callsTo("setFileProgress " + k).empty());
    EXPECT_EQ(documentBytes("Door.qlf"), content);
}

TEST_F(CloudTransfersTest, AStartEmptiesTheDownloadFolder)
{
    // Planted while the fixture's synchroniser is already running, so it is the second start that
    // has to remove it. It has the name and half content of a download that a run left unfinished.
    const auto stale = CloudTransfers::downloadFolder() + "/Door_004211.qlf";
    std::ofstream(stale) << "half";
    ASSERT_TRUE(std::filesystem::exists(stale));
    startSynchroniser();
    EXPECT_TRUE(std::filesystem::is_empty(CloudTransfers::downloadFolder()));
}

TEST_F(CloudTransfersTest, ATakenNameMakesASecondDocument)
{
    const int door = syncedDocument("Door.qlf", "local door");
    standin.control(
        "files", { { "email", "ann@example.com" }, { "path", "/Quillon/Door.qlf" }, { "content", "cloud door" } });
    // Key 0 asks for a new document even though the name is in use. With the existing document's
    // key the same call would replace that document's content, as the failed-download test does on
    // its last try.
    sync->queue.koofrDownloadFile("Door.qlf", 0, local);
    waitIdle();
    EXPECT_EQ(documentBytes("Door.qlf"), "local door");
    EXPECT_EQ(documentBytes("Door 2.qlf"), "cloud door");
    EXPECT_EQ(document(door)->filePath, "Door.qlf");
    const auto* second = xml().getItemAtPath("Local/Door 2.qlf");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->attribute("title"), "Door 2");
}

TEST_F(CloudTransfersTest, AFailedNewDownloadLeavesAPlaceholderWithoutAFile)
{
    put("/Quillon/Door.qlf", "door");
    failNext("get");
    test::LogCapture log;
    sync->queue.koofrDownloadFile("Door.qlf", 0, local);
    waitIdle();
    const auto* entry = xml().getItemAtPath("Local/Door.qlf");
    ASSERT_TRUE(entry);
    // The entry keeps the downloading mark, which tells it apart from a document whose content is
    // there. A later download can fill it, as the restart test below shows.
    EXPECT_EQ(entry->attribute("koofrHash"), CloudTransfers::kDownloading);
    EXPECT_FALSE(documentBytes("Door.qlf"));
    EXPECT_TRUE(log.contains("Download file fail"));
    // -1 means that no document is held. 0 would not do for this, since it is the key under which
    // a new document's download is asked for.
    EXPECT_EQ(sync->transfers.lockedFileKey, -1);
}

TEST_F(CloudTransfersTest, ANewDocumentsDownloadResumedAfterARestartFillsItsOwnPlaceholder)
{
    put("/Quillon/Door.qlf", "door");
    // What a crash during the transfer leaves once the catalogue was written meanwhile: the
    // placeholder on disk and the record still queued.
    CatalogueFileFields placeholder;
    placeholder.title = "Door";
    placeholder.file = "Door.qlf";
    placeholder.koofrHash = CloudTransfers::kDownloading;
    int key = 0;
    asCloudChange([&] { key = xml().insertFileToFolder(local, placeholder, 0); }); // as a download inserts it
    ASSERT_TRUE(key);
    // The record still says key 0, as it was queued before the entry existed. The resumed download
    // has to recognise the entry inserted above as its own, although the record does not name its
    // key.
    kit::UserDefaults::standard()->setObject(CloudActionQueue::kQueueKey,
        kit::Value::Array { kit::Value::Dictionary { { "action", std::int64_t(CloudActionQueue::kDownload) },
            { "koofrFileName", "Door.qlf" }, { "fileKey", std::int64_t(0) }, { "folderKey", std::int64_t(local) } } });
    startSynchroniser();
    connect();
    sync->queue.koofrCreateFolder(local); // anything added starts the stored records
    waitIdle();
    EXPECT_EQ(xml().getFolderByKey(local)->childCount(), 1u) << "no second catalogue entry";
    EXPECT_EQ(documentBytes("Door.qlf"), "door");
    EXPECT_EQ(hashOf(key), cloudHash("Door.qlf"));
    EXPECT_FALSE(xml().getItemAtPath("Local/Door 2.qlf"));
}

TEST_F(CloudTransfersTest, AFailedDownloadLeavesTheDocumentAsItWas)
{
    const int plan = syncedDocument("Plan.qlf", "old bytes");
    const std::string oldHash = hashOf(plan);
    // 64 KiB is four times the limit of 16 KiB used for the full disk, so writing has to fail
    // partway in that case.
    const std::string newer(64 * 1024, 'n');
    standin.control("files", { { "email", "ann@example.com" }, { "path", "/Quillon/Plan.qlf" }, { "content", newer } });
    struct Case {
        const char* name;
        std::function<void()> breakIt;
        bool fullDisk = false;
    };
    const Case cases[] = {
        { "an error status", [&] { failNext("get"); } },
        { "a body cut short",
            [&] {
                standin.control(
                    "fault", { { "match", "/api/v2/mounts/" + mountId + "/files/get" }, { "mode", "cut" } });
            } },
        { "a full disk", [] {}, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fault is armed first, because queueing the download may start its request straight
        // away. The full disk has nothing to arm here; its limit is set just before the loop runs.
        c.breakIt();
        sync->queue.koofrDownloadFile("Plan.qlf", plan, local);
        {
            // The limit lasts for this block alone. It covers the writing of the download and is
            // gone before the checks, the next case and the complete download after the loop.
            std::optional<test::FileSizeLimit> disk;
            if (c.fullDisk)
                disk.emplace(16 * 1024);
            waitIdle();
        }
        // A failed download may not touch the document: the old bytes and the old hash stay
        // together. A new hash over old bytes would make the entry claim a cloud version that it
        // does not hold.
        EXPECT_EQ(documentBytes("Plan.qlf"), "old bytes");
        EXPECT_EQ(hashOf(plan), oldHash);
        EXPECT_EQ(sync->transfers.lockedFileKey, -1);
        EXPECT_TRUE(std::filesystem::is_empty(CloudTransfers::downloadFolder()));
    }
    sync->queue.koofrDownloadFile("Plan.qlf", plan, local); // and then it arrives whole
    waitIdle();
    EXPECT_EQ(documentBytes("Plan.qlf"), newer);
    EXPECT_EQ(hashOf(plan), cloudHash("Plan.qlf"));
}

TEST_F(CloudTransfersTest, UnsafeCloudNamesChangeNothing)
{
    const int plan = syncedDocument("Plan.qlf", "plan");
    // The whole catalogue is compared as data, so even a placeholder inserted and left behind for
    // one of these names would show.
    const auto before = xml().xmlData();
    test::LogCapture log;
    // The names climb out of the folder, reach into a subfolder, name the parent itself or are
    // empty. Each is tried for a new document and for an existing one, because both ways take the
    // file name from the cloud.
    for (const std::string name : { "../x.qlf", "a/b.qlf", "..", "" }) {
        SCOPED_TRACE(name);
        sync->queue.koofrDownloadFile(name, 0, local);
        sync->queue.koofrDownloadFile(name, plan, local);
        waitIdle();
    }
    EXPECT_EQ(xml().xmlData(), before);
    EXPECT_FALSE(std::filesystem::exists(documentPath("x.qlf") + "/.."));
    EXPECT_FALSE(std::filesystem::exists(store->folders().userDataFolder() + "/Documents/x.qlf"));
    EXPECT_EQ(documentBytes("Plan.qlf"), "plan");

    // An upload reply naming the stored file "../x.qlf" renames nothing either.
    writeDocument("Plan.qlf", "plan, edited");
    // The reply looks like a success, with status 200, a name and a hash, so the upload gets as
    // far as adopting the stored name. The document has to keep its own name all the same.
    standin.control("fault",
        { { "match", "/content/api/v2/mounts/" + mountId + "/files/put" }, { "mode", "status" }, { "status", 200 },
            { "body", { { "name", "../x.qlf" }, { "hash", "zz" } } } });
    sync->queue.koofrUploadFile(plan, local, true);
    waitIdle();
    EXPECT_EQ(document(plan)->filePath, "Plan.qlf");
    EXPECT_EQ(documentBytes("Plan.qlf"), "plan, edited");
    EXPECT_FALSE(std::filesystem::exists(store->folders().userDataFolder() + "/Documents/x.qlf"));
}

TEST_F(CloudTransfersTest, AnUploadStoredUnderAnotherNameRenamesTheDocument)
{
    // The name is taken in the cloud before the device sends its document, so the cloud has to
    // store the upload under another name.
    put("/Quillon/Plan.qlf", "someone else's plan");
    screen->openFolder = local;
    const int plan = addDocument("Plan.qlf", "my plan");
    waitIdle();
    const auto names = cloudNames();
    ASSERT_EQ(names.size(), 2u);
    // Picks whichever of the two names is not the one already taken, so the test does not depend
    // on how the cloud forms the new name or on the order of the listing.
    const std::string stored = names[0] == "Plan.qlf" ? names[1] : names[0];
    EXPECT_EQ(cloudBytes(stored), "my plan");
    const auto item = document(plan);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->filePath, stored);
    EXPECT_EQ(item->title, kit::deletingPathExtension(stored));
    EXPECT_EQ(item->koofrHash, cloudHash(stored));
    EXPECT_EQ(documentBytes(stored), "my plan");
    // The file was moved to the stored name and not copied. A file left at the old name would be a
    // second document that the catalogue does not know.
    EXPECT_FALSE(documentBytes("Plan.qlf"));
    EXPECT_TRUE(sync->queue.koofrQueue->empty()); // the rename is the synchroniser's own: not sent back
    EXPECT_FALSE(screen->callsTo("fileOrDirChanged").empty());
}

TEST_F(CloudTransfersTest, AFailedUploadMarksADocumentTheCloudHeld)
{
    const int held = syncedDocument("Held.qlf", "held");
    // Offline, the new document's upload is queued but does not start, so both uploads can be made
    // to fail together once the flag is back on.
    sync->internetReachable = false;
    const int fresh = addDocument("Fresh.qlf", "fresh");
    sync->internetReachable = true;
    // Two refusals, one for each upload: the waiting one of "Fresh.qlf" and the one queued for
    // "Held.qlf" below.
    failNext("put", 500, 1);
    failNext("put", 500, 1);
    sync->queue.koofrUploadFile(held, local, true);
    waitIdle();
    EXPECT_EQ(hashOf(held), CloudTransfers::kUpdateRequired);
    EXPECT_EQ(storedHash(held), CloudTransfers::kUpdateRequired);
    // The mark asks for an existing cloud copy to be replaced. This document never had one, so its
    // entry stays without a hash.
    EXPECT_FALSE(xml().getFileByKey(fresh, local)->hasAttribute("koofrHash"));
    EXPECT_EQ(sync->transfers.lockedFileKey, -1);
}

// The cloud stores the first bytes and holds its reply while the file is written anew and its entry
// changes: the upload writes back its hash alone, and the new bytes go after it.
TEST_F(CloudTransfersTest, AFileThatChangedWhileItWasSentGoesAgainAndItsEntryStaysAsItIsNow)
{
    standin.control("fault",
        { { "match", "/content/api/v2/mounts/" + mountId + "/files/put" }, { "mode", "hold" }, { "pieceBytes", 1 } });
    const int plan = addDocument("Plan.qlf", "first version");
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return requestsTo("/files/put").size() == 1; }, test::kPatience));
    writeDocument("Plan.qlf", "second, longer version");
    // Starts from the entry as it is and changes two values, as an edit during the upload would.
    // The size goes from 13 bytes for "first version" to 22 for the second text, so an upload that
    // wrote back its own older values would be caught by the size as well as by the note.
    auto fields = CatalogueFileFields::of(*document(plan));
    fields.fileSize = std::string("second, longer version").size();
    fields.note = "kept";
    ASSERT_TRUE(xml().updateFileWithKey(plan, local, fields));
    standin.control("release");
    waitIdle();
    EXPECT_EQ(cloudBytes("Plan.qlf"), "second, longer version");
    const auto now = document(plan);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->note, "kept");
    EXPECT_EQ(now->fileSize, fields.fileSize);
    EXPECT_EQ(now->koofrHash, cloudHash("Plan.qlf"));
}

// The file is written anew while its new content goes up: the copy sent never takes the old copy's
// place, which stays whole in the cloud until the file went again whole.
TEST_F(CloudTransfersTest, AReplacingUploadWhoseFileChangedWhileSentNeverTakesTheOldCopysPlace)
{
    const int plan = syncedDocument("Plan.qlf", "old");
    const auto holdNextPut = [&] {
        standin.control("fault",
            { { "match", "/content/api/v2/mounts/" + mountId + "/files/put" }, { "mode", "hold" },
                { "pieceBytes", 1 } });
    };
    holdNextPut();
    writeDocument("Plan.qlf", "new");
    sync->queue.koofrUpdateFile(plan, "Plan.qlf", local, true);
    // The count is 2 because the synchronised document's first upload already made one request.
    // The next wait expects 3 for the same reason.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return requestsTo("/files/put").size() == 2; }, test::kPatience));
    writeDocument("Plan.qlf", "newer, written while the first went up");
    // The second hold is set before the first one is released. Otherwise the repeated upload could
    // run through, and the moment to look at the cloud between the two would be gone.
    holdNextPut();
    standin.control("release");
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return requestsTo("/files/put").size() == 3; }, test::kPatience));
    // The first new content has been sent completely by now, yet the document's name still holds
    // the old bytes, because the file changed meanwhile. Replacing the copy here would put
    // outdated content in place.
    EXPECT_EQ(cloudBytes("Plan.qlf"), "old");
    standin.control("release");
    waitIdle();
    EXPECT_EQ(cloudNames(), std::vector<std::string> { "Plan.qlf" });
    EXPECT_EQ(cloudBytes("Plan.qlf"), "newer, written while the first went up");
    EXPECT_EQ(hashOf(plan), cloudHash("Plan.qlf"));
}

// A computer renames the document and gives it a note while the cloud's version comes down: the
// download lands at the document's place as it is now and writes back its content's values alone.
TEST_F(CloudTransfersTest, ADownloadLandsWhereTheDocumentIsNowAndKeepsWhatItDoesNotOwn)
{
    const int plan = syncedDocument("Plan.qlf", "plan v1");
    standin.control("files",
        { { "email", "ann@example.com" }, { "path", "/Quillon/Plan.qlf" }, { "content", "plan from the cloud" } });
    standin.control(
        "fault", { { "match", "/api/v2/mounts/" + mountId + "/files/get" }, { "mode", "hold" }, { "pieceBytes", 1 } });
    sync->queue.koofrDownloadFile("Plan.qlf", plan, local);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return requestsTo("/files/get").size() == 1; }, test::kPatience));
    // The file and its entry both move while the transfer, asked for under the old name, is still
    // held. The key stays the same and is what still ties the download to the document.
    std::filesystem::rename(documentPath("Plan.qlf"), documentPath("Site.qlf"));
    auto fields = CatalogueFileFields::of(*document(plan));
    fields.title = "Site";
    fields.file = "Site.qlf";
    fields.customData = "from the computer";
    // The change is marked as coming from the network, the way a computer's edit arrives, and not
    // as one made by the synchroniser. The rename therefore also has to reach the cloud, as the
    // cloud names below show.
    library->feed().changeAs(ChangeOrigin::network, [&] { ASSERT_TRUE(xml().updateFileWithKey(plan, local, fields)); });
    standin.control("release");
    waitIdle();
    const auto now = document(plan);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->filePath, "Site.qlf");
    EXPECT_EQ(now->customData, "from the computer");
    EXPECT_EQ(documentBytes("Site.qlf"), "plan from the cloud");
    EXPECT_FALSE(std::filesystem::exists(documentPath("Plan.qlf")));
    EXPECT_EQ(cloudNames(), std::vector<std::string> { "Site.qlf" });
    EXPECT_EQ(now->koofrHash, cloudHash("Site.qlf"));
}

TEST_F(CloudTransfersTest, AnUpdateThatFailsAtAnyStepLeavesACompleteCloudCopy)
{
    const int plan = syncedDocument("Plan.qlf", "old");
    struct Case {
        const char* name;
        std::string operation;
        std::vector<std::string> cloudAfter;
    };
    // The cases follow the order of an update: send the content as ".upload", remove the old copy,
    // rename the new one. A failure before the removal leaves the old copy, and one after it
    // leaves the new copy under its temporary name, so at least one complete copy remains.
    const Case cases[] = {
        { "sending the new content", "put", { "Plan.qlf" } },
        { "removing the old copy", "remove", { "Plan.qlf" } }, // the new content's copy goes with the upload
        { "renaming the new copy", "rename", { "Plan.qlf.upload" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with the old copy alone in the cloud.
        standin.control("remove", { { "email", "ann@example.com" }, { "path", "/Quillon/Plan.qlf.upload" } });
        standin.control(
            "files", { { "email", "ann@example.com" }, { "path", "/Quillon/Plan.qlf" }, { "content", "old" } });
        writeDocument("Plan.qlf", "new");
        failNext(c.operation);
        sync->queue.koofrUpdateFile(plan, "Plan.qlf", local, true);
        waitIdle();
        EXPECT_EQ(cloudNames(), c.cloudAfter);
        bool whole = false;
        // One copy with exactly the old or exactly the new bytes is enough. A truncated file would
        // match neither.
        for (const auto& name : c.cloudAfter)
            whole = whole || cloudBytes(name) == "old" || cloudBytes(name) == "new";
        EXPECT_TRUE(whole);
        EXPECT_EQ(hashOf(plan), CloudTransfers::kUpdateRequired);
        EXPECT_EQ(documentBytes("Plan.qlf"), "new");
    }
}

TEST_F(CloudTransfersTest, AnEditAfterAFailedUploadStillReplacesTheCloudCopy)
{
    const int plan = syncedDocument("Plan.qlf", "old");
    writeDocument("Plan.qlf", "first edit");
    // The update stops at its first step: the cloud still holds "old", and the entry now carries
    // the failure's mark in place of a hash. The second edit has to replace that copy without a
    // real hash to go by.
    failNext("put");
    sync->queue.koofrUpdateFile(plan, "Plan.qlf", local, true);
    waitIdle();
    ASSERT_EQ(hashOf(plan), CloudTransfers::kUpdateRequired);
    // Handed back again: the hash its edit clears is the failure's mark, which names no cloud copy.
    writeDocument("Plan.qlf", "second edit");
    sync->queue.koofrUpdateFile(plan, "Plan.qlf", local, true, CloudTransfers::kUpdateRequired);
    waitIdle();
    EXPECT_EQ(cloudNames(), std::vector<std::string> { "Plan.qlf" });
    EXPECT_EQ(cloudBytes("Plan.qlf"), "second edit");
    EXPECT_EQ(hashOf(plan), cloudHash("Plan.qlf"));
}

TEST_F(CloudTransfersTest, AnUpdateInterruptedByARestartResumesFromItsStoredStep)
{
    const int plan = syncedDocument("Plan.qlf", "old");
    writeDocument("Plan.qlf", "new");
    struct Case {
        const char* name;
        std::int64_t step;
        std::vector<std::pair<std::string, std::string>> cloud; // what the crash left
    };
    // Step 1 still has to remove the old copy and rename the new one. Step 2 has just the rename
    // left. In the last case the rename was done but not noted, so there is no ".upload" to
    // rename, and the resumed update has to accept what is already in place.
    const Case cases[] = {
        { "new content sent", 1, { { "Plan.qlf", "old" }, { "Plan.qlf.upload", "new" } } },
        { "old copy removed", 2, { { "Plan.qlf.upload", "new" } } },
        { "renamed, not yet noted", 2, { { "Plan.qlf", "new" } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case ends with "Plan.qlf" in the cloud, so both names are cleared before the next
        // crash state is laid out.
        for (const char* name : { "/Quillon/Plan.qlf", "/Quillon/Plan.qlf.upload" })
            standin.control("remove", { { "email", "ann@example.com" }, { "path", name } });
        for (const auto& [name, bytes] : c.cloud)
            putInCloud(name, bytes);
        restartWithStoredUpdate("Plan.qlf", c.step);
        waitIdle();
        EXPECT_EQ(cloudNames(), std::vector<std::string> { "Plan.qlf" });
        EXPECT_EQ(cloudBytes("Plan.qlf"), "new");
        EXPECT_EQ(hashOf(plan), cloudHash("Plan.qlf"));
    }
}

// The old copy went and the new one did not take the document's name: it stays the document's only
// complete cloud copy until the next try of the change has put the content in place, then goes.
TEST_F(CloudTransfersTest, ANewCopyThatDidNotTakeTheDocumentsNameGoesOnceTheChangeIsSent)
{
    struct Case {
        const char* name;
        std::string document;
        std::function<void()> failRename;
        // The next try of the change; answers the content the document has then.
        std::function<std::string(int key, const std::string& document)> nextTry;
    };
    const auto refused = [&] { failNext("rename"); };
    // An error reply with no readable body fails the request as a time-out does.
    const auto unreadable = [&] {
        standin.control("fault",
            { { "match", filesOperation("rename") }, { "mode", "status" }, { "status", 502 },
                { "body", "Bad Gateway" } });
    };
    // A comparison sends the document as it is on the device. Nothing edited it since the failed
    // rename, so the expected content is still "new".
    const auto compared = [&](int, const std::string&) {
        compareLocal();
        return std::string("new");
    };
    // Each case has a document of its own, because the earlier ones stay in the account. Looking
    // up copies by the document's name keeps the cases apart.
    const Case cases[] = {
        { "refused, then compared", "Plan.qlf", refused, compared },
        { "unreadable, then compared", "Site.qlf", unreadable, compared },
        { "refused, then compared after a restart", "Wall.qlf", refused,
            [&](int key, const std::string& document) {
                startSynchroniser();
                connect();
                return compared(key, document);
            } },
        { "refused, then edited and handed back", "Door.qlf", refused,
            [&](int key, const std::string& document) {
                writeDocument(document, "newer");
                // The mark of the failed update is passed as the hash that the edit cleared, just
                // as an edited document handed back after a failure brings it.
                sync->queue.koofrUpdateFile(key, document, local, true, CloudTransfers::kUpdateRequired);
                waitIdle();
                return std::string("newer");
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int key = syncedDocument(c.document, "old");
        writeDocument(c.document, "new");
        c.failRename();
        sync->queue.koofrUpdateFile(key, c.document, local, true);
        waitIdle();
        using Files = std::map<std::string, std::string>;
        // The starting point for the next try: the old copy is gone and the new content exists
        // under the temporary name alone. If the failure left anything else, the rest of the case
        // would prove nothing.
        ASSERT_EQ(cloudCopiesOf(c.document), (Files { { c.document + ".upload", "new" } }));
        const std::string latest = c.nextTry(key, c.document);
        EXPECT_EQ(cloudCopiesOf(c.document), (Files { { c.document, latest } }));
        EXPECT_EQ(hashOf(key), cloudHash(c.document));
    }
}

// A try of a change that gave up, or a run that ended, left a copy of the new content beside the
// document: the next try removes it once its own content is in place, and only while it holds the
// content this device sent.
TEST_F(CloudTransfersTest, TheNextTryOfAnUpdateRemovesTheCopyAnEarlierTryLeftOnlyWhileItHoldsThatContent)
{
    using Files = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        std::string document;
        // The try that gives up, and the next one.
        std::function<void(int key, const std::string& document)> tries;
        Files cloudAfter;
    };
    const auto thenTriedAgain = [&](const std::function<void()> faults) {
        // The faults are captured by value because the parameter is gone once this function
        // returns, while the returned function runs later in the loop. The fixture's members and
        // "Files" need no such care.
        return [&, faults](int key, const std::string& document) {
            faults();
            sync->queue.koofrUpdateFile(key, document, local, true);
            waitIdle();
            // Makes sure that the first try really left a copy. This assertion ends just the inner
            // function, so the loop's checks still run after it fails.
            ASSERT_GT(cloudCopiesOf(document).count(document + ".upload"), 0u) << "no copy was left";
            sync->queue.koofrUpdateFile(key, document, local, true);
            waitIdle();
        };
    };
    const auto resumedAfterARestartWith = [&](const std::string& leftBehind) {
        // The content is copied into the returned function for the same reason as the faults
        // above: the text passed in is a temporary that does not live until the case runs.
        return [&, leftBehind](int, const std::string& document) {
            putInCloud(document + ".upload", leftBehind);
            restartWithStoredUpdate(document, 0);
            waitIdle();
        };
    };
    // Faults for the same operation are used up in turn. In the second case the first refusal hits
    // the removal of the old copy and the second hits the clearing away of the ".upload" copy, so
    // both files remain. The last two cases differ in one thing, the bytes found under the
    // temporary name, and that decides whether the copy is removed or kept.
    const Case cases[] = {
        { "its reply cut, and its copy's removal refused", "Plan.qlf", thenTriedAgain([&] {
             cutNext("put");
             failNext("remove");
         }),
            { { "Plan.qlf", "new" } } },
        { "the old copy's removal refused, and its copy's too", "Site.qlf", thenTriedAgain([&] {
             failNext("remove");
             failNext("remove");
         }),
            { { "Site.qlf", "new" } } },
        { "resumed after a restart, its own copy in its place", "Roof.qlf", resumedAfterARestartWith("new"),
            { { "Roof.qlf", "new" } } },
        { "resumed after a restart, another device's copy in its place", "Wall.qlf",
            resumedAfterARestartWith("another device's edit"),
            { { "Wall.qlf", "new" }, { "Wall.qlf.upload", "another device's edit" } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int key = syncedDocument(c.document, "old");
        writeDocument(c.document, "new");
        c.tries(key, c.document);
        EXPECT_EQ(cloudCopiesOf(c.document), c.cloudAfter);
        EXPECT_EQ(hashOf(key), cloudHash(c.document));
    }
}

TEST_F(CloudTransfersTest, AnUpdateReplacesTheCloudCopyAndRecordsItsOwnChanges)
{
    const int plan = syncedDocument("Plan.qlf", "old");
    writeDocument("Plan.qlf", "new");
    // Drops what earlier work recorded, so that the exact comparison below sees this update's
    // records alone.
    sync->ignoreActivities.clear();
    sync->queue.koofrUpdateFile(plan, "Plan.qlf", local, false);
    waitIdle();
    EXPECT_EQ(cloudNames(), std::vector<std::string> { "Plan.qlf" });
    EXPECT_EQ(cloudBytes("Plan.qlf"), "new");
    EXPECT_EQ(hashOf(plan), cloudHash("Plan.qlf"));
    // The removal of the old copy and the rename of the new one are recorded, in the order they
    // happen and with paths as the catalogue writes them. Sending the ".upload" copy leaves no
    // record in this list.
    const kit::Value::Array expected {
        kit::Value::Dictionary { { "action", "Delete" }, { "path", "Local/Plan.qlf" } },
        kit::Value::Dictionary {
            { "action", "Rename" }, { "fromPath", "Local/Plan.qlf.upload" }, { "toPath", "Local/Plan.qlf" } },
    };
    EXPECT_EQ(sync->ignoreActivities, expected);

    // While a transfer holds the document, an update that respects the lock queues nothing.
    sync->internetReachable = false;
    sync->transfers.lockFileWithKey(plan, std::nullopt, local);
    // The last argument decides: with false the lock is respected and nothing is queued, with true
    // the same call adds one record despite the lock. Being offline keeps that record in the queue
    // to be counted.
    sync->queue.koofrUpdateFile(plan, "Plan.qlf", local, false);
    EXPECT_TRUE(sync->queue.koofrQueue->empty());
    sync->queue.koofrUpdateFile(plan, "Plan.qlf", local, true);
    EXPECT_EQ(sync->queue.koofrQueue->size(), 1u);
}

// Signing out ends the uploads under way without their answers: each lets go of its document and of
// the progress it showed, on the document in the open folder or on the visible subfolder holding it.
TEST_F(CloudTransfersTest, UploadsCutOffBySigningOutLetGoOfTheirDocumentsAndTheirProgress)
{
    const int walls = xml().insertFolderToFolder(local, { .title = "Walls" }, 0);
    const int plan = syncedDocument("Plan.qlf", "plan v1");
    // One document lies in the open folder and the other in a subfolder that is merely visible, so
    // the two uploads show their progress in the two different ways that signing out has to clear.
    const int door = addDocument("Door.qlf", "door", walls);
    waitIdle();
    screen->openFolder = local;
    screen->loadedFiles.insert({ plan, local });
    screen->subfolderItems[walls] = walls;
    screen->calls.clear();
    const auto before = requestsTo("/files/put").size();
    standin.control("fault", { { "match", filesOperation("put") }, { "mode", "hold" } });
    writeDocument("Plan.qlf", "plan v2");
    sync->queue.koofrUpdateFile(plan, "Plan.qlf", local, false);
    writeDocument("Door.qlf", "door v2", walls);
    sync->queue.koofrUpdateFile(door, "Door.qlf", walls, false);
    // Counts from the number taken before, since setting up the documents made uploads too. Both
    // requests have to be under way together, as the hold keeps either from ending.
    ASSERT_TRUE(
        kit::RunLoop::main().runUntil([&] { return requestsTo("/files/put").size() >= before + 2; }, test::kPatience));
    ASSERT_EQ(screen->callsTo("showFileProgress").size(), 1u);
    ASSERT_EQ(screen->callsTo("showFolderProgress").size(), 1u);

    sync->koofrLogout();
    standin.control("release");
    const std::string k = std::to_string(plan) + " " + std::to_string(local);
    // The main loop has not run since the sign-out, so hiding the progress and letting go of the
    // documents have to happen within that call and not in a callback that follows later.
    EXPECT_EQ(screen->callsTo("hideFileProgress"), std::vector<std::string> { "hideFileProgress " + k });
    EXPECT_EQ(screen->callsTo("hideFolderProgress"),
        std::vector<std::string> { "hideFolderProgress " + std::to_string(walls) });
    EXPECT_FALSE(sync->transfers.isFileWithKeyLocked(plan, std::nullopt, local));
    EXPECT_FALSE(sync->transfers.isFileWithKeyLocked(door, std::nullopt, walls));
}

TEST_F(CloudTransfersTest, TheLockAnswersForOneDocument)
{
    auto& transfers = sync->transfers;
    struct Case {
        const char* name;
        int key;
        std::optional<std::string> fileName;
        int folder;
        bool locked;
    };
    // Key 0 identifies no document, so this lock has to be asked for by name and folder together.
    // A missing or empty name does not match, even in the right folder.
    transfers.lockFileWithKey(0, "Door.qlf", 7); // a new document's download
    transfers.lockedFileKey = 0;
    const Case byName[] = {
        { "the name in the folder", 0, "Door.qlf", 7, true },
        { "the name in another folder", 0, "Door.qlf", 8, false },
        { "another name", 0, "Roof.qlf", 7, false },
        { "no name", 0, std::nullopt, 7, false },
        { "key 0 with the folder", 0, "", 7, false },
    };
    for (const auto& c : byName) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(transfers.isFileWithKeyLocked(c.key, c.fileName, c.folder), c.locked);
    }
    // With a real key, the key and the folder decide and the name is ignored: key 5 in folder 7 is
    // locked even when asked about as "Other.qlf", but key 5 in folder 8 is not.
    transfers.lockFileWithKey(5, std::nullopt, 7);
    const Case byKey[] = {
        { "the key in the folder", 5, std::nullopt, 7, true },
        { "the key with any name", 5, "Other.qlf", 7, true },
        { "the key in another folder", 5, std::nullopt, 8, false },
        { "another key", 6, std::nullopt, 7, false },
    };
    for (const auto& c : byKey) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(transfers.isFileWithKeyLocked(c.key, c.fileName, c.folder), c.locked);
    }
    // The text given to callsTo is the beginning of a call, so this finds the lock call for
    // document 5 whatever its last value. Repeated questions about the lock add no further call.
    EXPECT_EQ(screen->callsTo("setFileLocked 5 7"), std::vector<std::string> { "setFileLocked 5 7 1" });
    transfers.unlockFileWithKey(5, std::nullopt, 7);
    for (const auto& c : byKey) {
        SCOPED_TRACE(std::string("unlocked: ") + c.name);
        EXPECT_FALSE(transfers.isFileWithKeyLocked(c.key, c.fileName, c.folder));
    }
    EXPECT_EQ(screen->calls.back(), "setFileLocked 5 7 0");
}

TEST_F(CloudTransfersTest, TheCloudButtonHidesHalfASecondAfterTheLastTransfer)
{
    put("/Quillon/A.qlf", "a");
    put("/Quillon/B.qlf", "b");
    // Both downloads are queued offline and then started by one call, so the second is already
    // waiting when the first ends. The button therefore does not get hidden between them.
    sync->internetReachable = false;
    sync->queue.koofrDownloadFile("A.qlf", 0, local);
    sync->queue.koofrDownloadFile("B.qlf", 0, local);
    sync->internetReachable = true;
    sync->queue.executeKoofrAction();
    waitIdle();
    EXPECT_EQ(screen->callsTo("enableCloudButton"),
        (std::vector<std::string> { "enableCloudButton 1", "enableCloudButton 1" }));
    // The test moves the clock itself: at 0.49 seconds nothing has happened, and 0.01 more reaches
    // the half second exactly. No real time passes.
    clock.clock().advance(0.49);
    EXPECT_EQ(screen->callsTo("enableCloudButton 0").size(), 0u);
    clock.clock().advance(0.01);
    EXPECT_EQ(screen->callsTo("enableCloudButton"),
        (std::vector<std::string> { "enableCloudButton 1", "enableCloudButton 1", "enableCloudButton 0" }));
    EXPECT_EQ(screen->calls.back(), "closeCloudActivityPopup");
    // Far beyond the delay there is still one hiding call, so the timer fires once and does not
    // repeat.
    clock.clock().advance(5);
    EXPECT_EQ(screen->callsTo("enableCloudButton 0").size(), 1u);
}

} // namespace
