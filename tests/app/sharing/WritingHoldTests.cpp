// A computer that opens a document to write holds the very file its writes go to: another computer's
// rename of the document and a new document under its name, landing while the open is under way,
// leave the writes and the hold on one file. Real computers (a raw SMB peer, the AFP test client) on
// the library's servers; the other computer's steps go to the library's catalogue as its requests
// would, at the moment the open takes its hold.
#include "app/foundation/FMSDCont.h"
#include "app/library/DocumentLibrary.h"
#include "app/sharing/ServerCatalogue.h"
#include "app/sharing/afp/AFPListener.h"
#include "app/sharing/afp/MRFSServer.h"
#include "app/sharing/smb/smb1server.h"
#include "app/sharing/volume/VolumeMapBuilder.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/RunLoop.h"
#include "tests/app/sharing/AFPClientSession.h"
#include "tests/app/sharing/FileServerTestSupport.h"
#include "tests/app/sharing/LoopbackComputer.h"
#include "tests/support/Files.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace writing_hold {

// The library's catalogue as the servers reach it, with one step of another computer run as the
// next writer asks for its hold, right after it is taken (or just before), before the open that
// asked for it goes on.
class SteppedCatalogue final : public FileServerCatalogue {
public:
    explicit SteppedCatalogue(std::shared_ptr<ServerCatalogue> library)
        : library(std::move(library))
    {
    }

    // Runs on the main thread, where the other computers' requests land.
    void atNextHold(std::function<void()> step, bool beforeIt = false)
    {
        std::lock_guard lock(mutex);
        nextStep = std::move(step);
        stepBeforeHold = beforeIt;
    }
    bool stepRan() const
    {
        std::lock_guard lock(mutex);
        return !nextStep;
    }

    std::optional<WritingGuard> computerStartsWritingFile(const DocumentWriters::FileIdentity& file) override
    {
        runStep(true);
        auto hold = library->computerStartsWritingFile(file);
        runStep(false);
        return hold;
    }

    void onCatalogueThread(std::function<void()> work) override { library->onCatalogueThread(std::move(work)); }
    std::optional<DocumentKeys> documentOfFile(
        const std::optional<DocumentWriters::FileIdentity>& file, std::optional<DocumentKeys> named) override
    {
        return library->documentOfFile(file, named);
    }
    bool hasAvailableSpace() override { return library->hasAvailableSpace(); }
    std::uint64_t getRealAvailableStorageSpace() override { return library->getRealAvailableStorageSpace(); }
    std::uint64_t getTotalStorageSpace() override { return library->getTotalStorageSpace(); }
    int fileServerCreateFileStart(
        const std::string& fileName, int folderKey, std::string& systemName, FileDescriptor* opened) override
    {
        return library->fileServerCreateFileStart(fileName, folderKey, systemName, opened);
    }
    void fileServerCreateFileComplete(int fileKey, int folderKey) override
    {
        library->fileServerCreateFileComplete(fileKey, folderKey);
    }
    int fileServerRemoveFile(int fileKey, int folderKey) override
    {
        return library->fileServerRemoveFile(fileKey, folderKey);
    }
    int fileServerRemoveWrittenFile(int fileKey, int folderKey) override
    {
        return library->fileServerRemoveWrittenFile(fileKey, folderKey);
    }
    int fileServerCreateFolderStart(const std::string& folderName, int parentKey, std::string& systemName) override
    {
        return library->fileServerCreateFolderStart(folderName, parentKey, systemName);
    }
    int fileServerRemoveFolder(int folderKey) override { return library->fileServerRemoveFolder(folderKey); }
    int fileServerMoveFile(int fileKey, int fromFolderKey, int toFolderKey, const std::string& newFileName) override
    {
        return library->fileServerMoveFile(fileKey, fromFolderKey, toFolderKey, newFileName);
    }
    int fileServerMoveFolder(
        int folderKey, int fromFolderKey, int toFolderKey, const std::string& newFolderName) override
    {
        return library->fileServerMoveFolder(folderKey, fromFolderKey, toFolderKey, newFolderName);
    }
    bool canCreateFile(const std::string& path) override { return library->canCreateFile(path); }
    bool canMoveFile(const std::string& fromPath, const std::string& toPath) override
    {
        return library->canMoveFile(fromPath, toPath);
    }
    bool canAccessVolumeWithKey(std::int64_t volumeKey) override { return library->canAccessVolumeWithKey(volumeKey); }
    bool isDocumentInUse(const std::string& documentPath) override { return library->isDocumentInUse(documentPath); }
    bool fileServerAbandonFile(int fileKey, int folderKey) override
    {
        return library->fileServerAbandonFile(fileKey, folderKey);
    }
    bool fileServerAbandonUnwrittenFile(int fileKey, int folderKey) override
    {
        return library->fileServerAbandonUnwrittenFile(fileKey, folderKey);
    }
    void whenTakenOut(TakenOut forget) override { library->whenTakenOut(std::move(forget)); }
    void answerPostedQuestions() override { library->answerPostedQuestions(); }
    void serversStopping() override { library->serversStopping(); }
    void serversStarting() override { library->serversStarting(); }

private:
    void runStep(bool beforeHold)
    {
        std::function<void()> step;
        {
            std::lock_guard lock(mutex);
            if (stepBeforeHold == beforeHold)
                step = std::exchange(nextStep, {});
        }
        if (step)
            kit::dispatchMainSync(step);
    }

    std::shared_ptr<ServerCatalogue> library;
    mutable std::mutex mutex; // guards `nextStep` and `stepBeforeHold`
    std::function<void()> nextStep;
    bool stepBeforeHold = false;
};

using Session = test::AFPClientSession;
using test::smbAsk;
using test::turnUntil;
constexpr std::uint32_t kRoot = 2;

// The library of a temporary home with its "Local" root, shared on loopback with no screen.
class WritingHold : public testing::Test {
protected:
    void SetUp() override
    {
        FMSDCont::resetProcessValuesForTesting();
        library = test::libraryWithLocalRoot();
        ASSERT_TRUE(library);
        catalogue = ServerCatalogue::create(*library);
        stepped = std::make_shared<SteppedCatalogue>(catalogue);
        server = test::startedOnLoopback(delegate, stepped, fileServerXmlText(library->catalogue()), dnsSd);
        server->allowConnectionToIp("127.0.0.1");
        std::filesystem::create_directories(outbox);
    }
    void TearDown() override { server.reset(); }

    std::filesystem::path documents() const
    {
        return std::filesystem::path(library->store().folders().userDataFolder()) / "Documents" / "Local";
    }
    // Another computer renames the document `from` to `to` and puts a whole document `content` under
    // its old name, as the catalogue takes their requests.
    void renameAndPut(const std::string& from, const std::string& to, const std::string& content)
    {
        const auto* element = library->catalogue().getItemAtPath("Local/" + from);
        ASSERT_TRUE(element);
        EXPECT_GT(catalogue->fileServerMoveFile(element->intAttribute("key"), 0, 0, to), 0);
        put(from, content);
    }
    // Another computer deletes the document `name` and puts a whole document `content` under its name.
    void removeAndPut(const std::string& name, const std::string& content)
    {
        const auto* element = library->catalogue().getItemAtPath("Local/" + name);
        ASSERT_TRUE(element);
        EXPECT_EQ(catalogue->fileServerRemoveFile(element->intAttribute("key"), 0), 0);
        ASSERT_FALSE(std::filesystem::exists(documents() / name));
        put(name, content);
    }
    // Another computer puts a whole new document `content` as `from`.
    void put(const std::string& from, const std::string& content)
    {
        std::string diskName;
        const int key = catalogue->fileServerCreateFileStart(from, 0, diskName);
        ASSERT_GT(key, 0);
        ASSERT_EQ(diskName, from);
        ASSERT_TRUE(test::writeFile(documents() / diskName, content));
        catalogue->fileServerCreateFileComplete(key, 0);
    }
    // Whether the document is on disk with `content`, and in the catalogue with its size.
    bool keeps(const std::string& name, const std::string& content) const
    {
        const auto* element = library->catalogue().getItemAtPath("Local/" + name);
        const auto entry = element ? getFileFromXMLElement(*element) : std::nullopt;
        EXPECT_TRUE(entry) << name << " left the catalogue";
        EXPECT_EQ(test::readFile(documents() / name), content);
        return entry && entry->fileSize == content.size() && test::readFile(documents() / name) == content;
    }

    test::TempHome home;
    const std::filesystem::path outbox = home.path() / "outbox";
    test::ManualClockScope time;
    std::shared_ptr<DocumentLibrary> library;
    std::shared_ptr<ServerCatalogue> catalogue;
    std::shared_ptr<SteppedCatalogue> stepped;
    std::shared_ptr<test::RecordingFileServerDelegate> delegate = std::make_shared<test::RecordingFileServerDelegate>();
    std::shared_ptr<test::FakeDnsSd> dnsSd = std::make_shared<test::FakeDnsSd>();
    std::unique_ptr<FileServer> server;
};

// A computer opens "Plan" to write into it; as its open takes the hold, another computer renames the
// document to "Draft" and puts a whole "Plan". The computer's write goes to the document it opened,
// "Draft" now, which its hold keeps from the others; the other computer's "Plan" is left as it put it.
TEST_F(WritingHold, AnOpenToWriteHoldsTheFileItsWritesGoTo)
{
    const std::string old = "the old plan";
    const std::string others = "the other computer's plan, whole";
    struct Case {
        const char* name;
        // Opens `document` to write, writes "A" at its start and closes it, each answered done.
        std::function<void(const std::string& document)> writesInPlace;
    };
    const Case cases[] = {
        { "SMB",
            [&](const std::string& document) {
                test::LoopbackComputer computer("127.0.0.1", server->smbServer()->port());
                EXPECT_EQ(smbAsk(computer, test::ntCreateRequest("\\" + document, 1, 0x40, 2, 0x0002019F)), 0u);
                const auto fid = test::replyWord(computer.received, 38);
                EXPECT_EQ(smbAsk(computer, test::writeAndXRequest(fid, 0, test::Bytes { 'A' })), 0u);
                EXPECT_EQ(smbAsk(computer, test::closeRequest(fid)), 0u);
            } },
        { "AFP",
            [&](const std::string& document) {
                Session mac(server->afpServer()->listener().port(), FMSDCont::shared().fileServerDriveName());
                const auto fork = mac.openFork(kRoot, document, false, 3);
                ASSERT_TRUE(fork && fork->errorCode == 0);
                const auto forkID = static_cast<std::uint16_t>(Session::big(fork->payload, 2, 2));
                EXPECT_EQ(mac.writeExt(forkID, 0, Session::Bytes { 'A' })->errorCode, 0);
                EXPECT_EQ(mac.closeFork(forkID)->errorCode, 0);
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string plan = std::string("Plan") + c.name + ".qlf";
        const std::string draft = std::string("Draft") + c.name + ".qlf";
        ASSERT_TRUE(test::writeFile(outbox / plan, old));
        const auto put = test::smbclient(*server, time, "put " + plan, outbox);
        ASSERT_NE(put.find("exit=0"), std::string::npos) << put;
        stepped->atNextHold([&] { renameAndPut(plan, draft, others); });

        c.writesInPlace(plan);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(stepped->stepRan());
        EXPECT_TRUE(keeps(draft, "A" + old.substr(1))) << "the write missed the document the computer opened";
        EXPECT_TRUE(keeps(plan, others)) << "the write landed in the other computer's document";
    }
}

// A computer opens "Plan" to write into it; after its open found the file and before its hold is
// taken, another computer deletes the document and puts a whole new "Plan". The file the open found
// is no longer on the disk: the computer hears so at its open rather than being told later that it
// wrote what went nowhere, and the other computer's "Plan" is left as it put it.
TEST_F(WritingHold, AnOpenToWriteOfAFileDeletedBeforeItsHoldIsRefused)
{
    const std::string others = "the other computer's plan, whole";
    struct Case {
        const char* name;
        // Opens `document` to write: whether it was answered done.
        std::function<bool(const std::string& document)> opensToWrite;
    };
    const Case cases[] = {
        { "SMB",
            [&](const std::string& document) {
                test::LoopbackComputer computer("127.0.0.1", server->smbServer()->port());
                return smbAsk(computer, test::ntCreateRequest("\\" + document, 1, 0x40, 2, 0x0002019F)) == 0u;
            } },
        { "AFP",
            [&](const std::string& document) {
                Session mac(server->afpServer()->listener().port(), FMSDCont::shared().fileServerDriveName());
                const auto fork = mac.openFork(kRoot, document, false, 3);
                return fork && fork->errorCode == 0;
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string plan = std::string("Deleted") + c.name + ".qlf";
        ASSERT_TRUE(test::writeFile(outbox / plan, "the old plan"));
        const auto put = test::smbclient(*server, time, "put " + plan, outbox);
        ASSERT_NE(put.find("exit=0"), std::string::npos) << put;
        stepped->atNextHold([&] { removeAndPut(plan, others); }, true);

        EXPECT_FALSE(c.opensToWrite(plan)) << "the open holds a file no longer on the disk";
        ASSERT_TRUE(stepped->stepRan());
        EXPECT_TRUE(keeps(plan, others));
    }
}

} // namespace writing_hold
