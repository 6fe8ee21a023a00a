#include "tests/app/cloud/sync/CloudSyncTest.h"

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/net/ChildProcess.h"

#include <chrono>
#include <csignal>

namespace {

namespace fs = std::filesystem;
using test::cloud::CloudSyncTest;

// The home's queue is worked off by another process, the worker, which is killed while a slow
// transfer is on its way and then started again, as a crash and the next start of the
// application would.
enum class Interrupted { download, upload, update };

class CloudQueueKillTest : public CloudSyncTest, public ::testing::WithParamInterface<Interrupted> {
protected:
    // Ends this process's synchroniser with its queue stored: from here the worker owns the home.
    void handOver()
    {
        ASSERT_TRUE(store->writeXmlFile());
        closeLibrary();
    }
    // The record is stored, not run: the network is away here.
    void queueOffline(const std::function<void()>& add)
    {
        sync->internetReachable = false;
        add();
        ASSERT_EQ(storedQueue().size(), 1u);
    }
    // The worker is a sanitized build too: it leaves out the system libraries' caches as the
    // tests do.
    static std::string workerCommand()
    {
        return std::string("LSAN_OPTIONS=suppressions=") + std::getenv("QUILLON_SOURCE_DIR")
            + "/tests/lsan.supp:print_suppressions=0 QUILLON_LOG=debug exec timeout 120 " CLOUD_QUEUE_WORKER
              " ann@example.com pw";
    }
    // Starts the worker, waits until the stand-in saw `request`, and kills it. Nothing of this
    // process takes part, so its run loop has no work that would wake it: the stand-in is asked
    // again and again instead, each question taking the time of one curl call. A request is
    // recorded once its body is in, so an upload the stand-in saw has been stored.
    void killDuring(const std::string& request)
    {
        const auto before = requestsTo(request).size();
        test::ChildProcess worker(workerCommand());
        ASSERT_EQ(worker.readLine(), "signed in");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        bool seen = false;
        while (!seen && std::chrono::steady_clock::now() < deadline)
            seen = requestsTo(request).size() > before;
        ASSERT_TRUE(seen) << "the worker never asked for " << request;
        worker.signal(SIGKILL);
        EXPECT_NE(worker.wait(), 0);
    }
    void finish()
    {
        test::ChildProcess worker(workerCommand());
        worker.readAll();
        EXPECT_EQ(worker.wait(), 0);
    }
    // The settings as the worker left them on disk (this process still holds its own copy).
    kit::Value::Array workersQueue() const
    {
        return kit::UserDefaults(kit::UserDefaults::standard()->path())
            .arrayForKey(CloudActionQueue::kQueueKey)
            .value_or(kit::Value::Array {});
    }

    // Every file under the user-data folder that is no document of the catalogue, no catalogue
    // and no thumbnail: what a transfer left behind.
    std::vector<std::string> strayFiles() const
    {
        std::vector<std::string> stray;
        const fs::path documents = fs::path(store->folders().userDataFolder()) / "Documents";
        for (const auto& entry : fs::recursive_directory_iterator(documents))
            if (entry.is_regular_file()
                && !store->getXMLTree().getItemAtPath(fs::relative(entry.path(), documents).string()))
                stray.push_back(entry.path().string());
        if (fs::exists(CloudTransfers::downloadFolder()))
            for (const auto& entry : fs::directory_iterator(CloudTransfers::downloadFolder()))
                stray.push_back(entry.path().string());
        return stray;
    }

    test::ScopedEnvironment config { "QUILLON_CLOUD_CONFIG", standin.configFile.c_str() };
    const std::string oldBytes = std::string(64 * 1024, 'o');
    const std::string newBytes = std::string(64 * 1024, 'n');
};

TEST_P(CloudQueueKillTest, FinishesAtTheNextStart)
{
    const std::string name = GetParam() == Interrupted::download ? "Download.qlf"
        : GetParam() == Interrupted::upload                      ? "Upload.qlf"
                                                                 : "Update.qlf";
    switch (GetParam()) {
    case Interrupted::download:
        put("/Quillon/" + name, newBytes);
        queueOffline([&] { sync->queue.koofrDownloadFile(name, 0, local); });
        break;
    case Interrupted::upload:
        queueOffline([&] { addDocument(name, newBytes); });
        break;
    case Interrupted::update: {
        const int key = addDocument(name, oldBytes);
        waitIdle();
        writeDocument(name, newBytes);
        queueOffline([&] { sync->queue.koofrUpdateFile(key, name, local, false); });
        break;
    }
    }
    handOver();
    const std::string operation = GetParam() == Interrupted::download ? "get" : "put";
    // An upload's reply is short: a byte at a time keeps it on its way. A download's 64 KiB come
    // in pieces of 512 bytes, half a second apart.
    slowNext(operation, 500, operation == "put" ? 1 : 512);
    killDuring("/files/" + operation);
    finish();

    startSynchroniser(); // as the next start reads the home
    const auto* document = xml().getItemAtPath("Local/" + name);
    ASSERT_TRUE(document);
    const auto bytes = documentBytes(name);
    EXPECT_TRUE(bytes == oldBytes || bytes == newBytes) << "a document is whole";
    EXPECT_EQ(cloudBytes(name), newBytes);
    EXPECT_EQ(document->attribute("koofrHash"), cloudHash(name));
    EXPECT_EQ(cloudNames(), std::vector<std::string> { name }) << "no second copy";
    EXPECT_EQ(xml().getFolderByKey(local)->childCount(), 1u) << "no second catalogue entry";
    EXPECT_TRUE(workersQueue().empty()) << "no action lost or left";
    EXPECT_EQ(strayFiles(), std::vector<std::string> {});
}

INSTANTIATE_TEST_SUITE_P(Transfers, CloudQueueKillTest,
    ::testing::Values(Interrupted::download, Interrupted::upload, Interrupted::update), [](const auto& info) {
        return std::string(info.param == Interrupted::download ? "Download"
                : info.param == Interrupted::upload            ? "Upload"
                                                               : "Update");
    });

} // namespace
