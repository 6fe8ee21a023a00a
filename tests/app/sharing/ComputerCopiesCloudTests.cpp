// What computers write over the network reaches the cloud whole: the real file servers, the
// library and its synchroniser signed in to the cloud stand-in, in one process, with smbclient and
// the AFP test client as the computers.
#include "app/cloud/CloudSynchroniser.h"
#include "app/foundation/FMSDCont.h"
#include "app/library/DocumentLibrary.h"
#include "app/sharing/ServerCatalogue.h"
#include "app/sharing/afp/AFPListener.h"
#include "app/sharing/afp/MRFSServer.h"
#include "app/sharing/volume/VolumeMapBuilder.h"
#include "kit/foundation/FileContents.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "tests/app/cloud/KoofrTestClient.h"
#include "tests/app/sharing/AFPClientSession.h"
#include "tests/app/sharing/FileServerTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/Patience.h"
#include "tests/support/cloud/StandinAccounts.h"
#include "tests/support/cloud/SynchroniserSupport.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

constexpr std::uint32_t kMacVolumeRoot = 2; // the AFP volume's root folder
// A document of 50,000 bytes goes out as six pieces of 8192 and a last one of 848.
constexpr std::size_t kMacPieceBytes = 8 << 10;

// Bytes that differ from one document and one version to the next.
std::string versionBytes(const std::string& seed, std::size_t size)
{
    // Only the seed's length and first character count: "Again.qlf" starts with byte (63 + 65) %
    // 251 = 128, "second Again.qlf" with (112 + 115) % 251 = 227. Two seeds alike in both would
    // give the same bytes, so a new version needs a seed that differs in one of them.
    std::string bytes(size, '\0');
    for (std::size_t index = 0; index < size; ++index)
        bytes[index] = static_cast<char>((index * 131 + seed.size() * 7 + static_cast<unsigned char>(seed[0])) % 251);
    return bytes;
}

// A home whose library is signed in to the stand-in account and shared with computers: its
// synchroniser runs the queue as the application does, its file servers take what computers write
// straight to the library.
class ComputerCopiesCloud : public test::cloud::KoofrClientTest {
protected:
    void SetUp() override
    {
        FMSDCont::resetProcessValuesForTesting();
        // The standard defaults are shared by the whole process, so TearDown sets this back to
        // false.
        kit::UserDefaults::standard()->setBool(CloudSynchroniser::kLoginKey, true);
        library = test::libraryWithLocalRoot();
        ASSERT_TRUE(library);
        ASSERT_TRUE(library->store().writeXmlFile());
        put("/Quillon");
        sync = std::make_unique<CloudSynchroniser>(*library);
        client = newClient();
        signIn(*client);
        loadMounts(*client);
        // The synchroniser is handed a client that is already signed in and knows its mounts, so
        // the tests start from a working connection.
        sync->koofrManager = client;
        sync->koofrLogin = true;
        sync->internetReachable = true;
        catalogue = ServerCatalogue::create(*library);
        startSharing();
    }
    // A file server of its own, started, with the loopback address let in. Its volume is the
    // documents folder as it is now.
    void startSharing()
    {
        // The old server goes before its successor is started, which lets a test call this again
        // once it has changed what lies under the documents folder.
        server.reset();
        server = test::startedOnLoopback(delegate, catalogue, fileServerXmlText(library->catalogue()), dnsSd);
        server->allowConnectionToIp("127.0.0.1");
    }
    void TearDown() override
    {
        // The server goes first, so no computer can write while the synchroniser is taken down.
        // TearDown also runs when SetUp stopped early, and resetting an empty pointer does
        // nothing.
        server.reset();
        client.reset(); // it goes with the synchroniser, as on a device
        sync.reset();
        kit::UserDefaults::standard()->setBool(CloudSynchroniser::kLoginKey, false);
    }

    std::filesystem::path documents() const
    {
        return std::filesystem::path(library->store().folders().userDataFolder()) / "Documents/Local";
    }
    std::optional<std::string> onDisk(const std::string& name) const
    {
        return kit::readFileContents((documents() / name).string());
    }
    std::optional<std::string> inCloud(const std::string& name) const
    {
        return test::cloud::fileBytes(standin, token, mountId, "/Quillon/" + name);
    }
    std::optional<std::uint64_t> catalogueSize(const std::string& name) const
    {
        // Comes back empty when the catalogue has no such entry, when the entry can't be read as a
        // file, or when it carries no size. An empty value equals no number, so a comparison with
        // the size on disk fails in all three cases.
        const auto* element = library->catalogue().getItemAtPath("Local/" + name);
        const auto item = element ? getFileFromXMLElement(*element) : std::nullopt;
        return item ? item->fileSize : std::nullopt;
    }
    void settle()
    {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return test::cloud::atRest(*sync); }, 120))
            << "the queue never came to rest";
    }
    // One whole synchronisation pass from the roots, run to rest.
    void pass()
    {
        sync->pass.syncKoofrMountsAndActivities(true, true);
        settle();
    }
    // Counts requests as they reach the cloud, answered or not, and over the whole test. Callers
    // therefore compare it with a count taken earlier.
    std::size_t uploadsSent() const { return requestsTo("/files/put").size(); }

    // A computer copies `content` in as `name` with smbclient `put`, over what is there.
    void smbPut(const std::string& name, const std::string& content)
    {
        std::filesystem::create_directories(outbox);
        ASSERT_TRUE(test::writeFile(outbox / name, content));
        const std::string output = test::smbclient(*server, clock, "put " + name, outbox);
        // The client's exit status is read from its output, so a refused copy fails here and
        // prints what the client said.
        ASSERT_NE(output.find("exit=0"), std::string::npos) << output;
    }
    // A computer writes `content` into `name` over AFP in 8 kB pieces, creating it unless it is
    // there, and closes it.
    void afpWrite(const std::string& name, const std::string& content)
    {
        test::AFPClientSession session(
            server->afpServer()->listener().port(), FMSDCont::shared().fileServerDriveName());
        // Only a new document is created; an overwrite opens the file that is already there and so
        // takes the path of writing in place.
        if (!onDisk(name)) {
            const auto created = session.createFile(kMacVolumeRoot, name);
            ASSERT_TRUE(created && created->errorCode == 0);
        }
        const auto fork = session.openFork(kMacVolumeRoot, name, false, 3);
        ASSERT_TRUE(fork && fork->errorCode == 0);
        const auto forkID = static_cast<std::uint16_t>(test::AFPClientSession::big(fork->payload, 2, 2));
        // Each piece is written at its own offset and nothing shortens the file first, so content
        // shorter than the old file would leave the old tail behind. The overwrites here grow from
        // 50,000 to 70,000 bytes.
        for (std::size_t offset = 0; offset < content.size(); offset += kMacPieceBytes) {
            const auto piece = content.substr(offset, kMacPieceBytes);
            const auto wrote
                = session.writeExt(forkID, offset, test::AFPClientSession::Bytes(piece.begin(), piece.end()));
            ASSERT_TRUE(wrote && wrote->errorCode == 0);
        }
        // The close ends the write; until then the document still has a writer.
        const auto closed = session.closeFork(forkID);
        ASSERT_TRUE(closed && closed->errorCode == 0);
    }

    std::shared_ptr<KoofrManager> client;
    std::shared_ptr<DocumentLibrary> library;
    // Built on a reference to the library, so it is declared after it and is destroyed before it.
    std::unique_ptr<CloudSynchroniser> sync;
    std::shared_ptr<ServerCatalogue> catalogue;
    // The delegate and dnsSd belong to the fixture, so a server started a second time gets the
    // same ones.
    std::shared_ptr<test::RecordingFileServerDelegate> delegate = std::make_shared<test::RecordingFileServerDelegate>();
    std::shared_ptr<test::FakeDnsSd> dnsSd = std::make_shared<test::FakeDnsSd>();
    std::unique_ptr<FileServer> server;
    const std::filesystem::path outbox = home.path() / "outbox";
    std::string mountId = ann["mountId"];
    std::string token = tokenOf("ann@example.com");
};

} // namespace

// Each road ends with the finished file in the cloud and in the catalogue, and a second pass has
// nothing left to send.
TEST_F(ComputerCopiesCloud, TheCloudHoldsWhatTheComputerFinishedWriting)
{
    // All cases run in one home and one account, so each needs a document name of its own.
    struct Case {
        const char* name;
        std::string document;
        std::function<void(const std::string& document)> road;
    };
    const auto smb = [this](std::size_t size) {
        // The size is captured by value because the returned function runs long after the outer
        // call has ended.
        return [this, size](const std::string& document) { smbPut(document, versionBytes(document, size)); };
    };
    const Case cases[] = {
        { "added on the device", "Device.qlf",
            [&](const std::string& document) {
                const auto bytes = versionBytes(document, 50'000);
                // No server takes part here, so the test does both steps itself: the bytes are on
                // disk before the catalogue names them, and the entry carries their size.
                ASSERT_TRUE(test::writeFile(documents() / document, bytes));
                CatalogueFileFields fields;
                fields.title = kit::deletingPathExtension(document);
                fields.file = document;
                fields.fileSize = bytes.size();
                ASSERT_TRUE(library->enterNewDocument(library->catalogue().getLocalRootKey(), fields));
            } },
        { "SMB, 50 kB", "Small.qlf", smb(50'000) },
        { "SMB, 8 MB", "Large.qlf", smb(8 << 20) },
        { "AFP, 50 kB", "Mac.qlf",
            [&](const std::string& document) { afpWrite(document, versionBytes(document, 50'000)); } },
        { "SMB overwrite", "Again.qlf",
            [&](const std::string& document) {
                smbPut(document, versionBytes(document, 50'000));
                // The first version has to be in the cloud before the second is written; otherwise
                // one upload could carry both and nothing would be overwritten there.
                settle();
                smbPut(document, versionBytes("second " + document, 70'000));
            } },
        { "AFP overwrite", "MacAgain.qlf",
            [&](const std::string& document) {
                afpWrite(document, versionBytes(document, 50'000));
                // As over SMB, the queue rests between the versions. The second call finds the
                // file on disk and writes into it without creating it.
                settle();
                afpWrite(document, versionBytes("second " + document, 70'000));
            } },
        { "an upload whose reply is held until the computer wrote again", "Held.qlf",
            [&](const std::string& document) {
                // The cloud stores the first version and holds its reply until the second is in.
                standin.control("fault",
                    { { "match", "/content/api/v2/mounts/" + mountId + "/files/put" }, { "mode", "hold" },
                        { "pieceBytes", 1 } });
                // Taken before the copy, so that the wait below recognises this document's upload
                // and not an earlier one.
                const auto sent = uploadsSent();
                smbPut(document, versionBytes(document, 50'000));
                // Once the request has arrived, the first version is on its way, and the second is
                // written while its reply is still held. The late reply then speaks of bytes the
                // disk no longer has, and must not pass for the second version's upload.
                ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return uploadsSent() > sent; }, test::kPatience));
                smbPut(document, versionBytes("second " + document, 70'000));
                standin.control("release");
            } },
        { "an upload that failed", "Failed.qlf",
            [&](const std::string& document) {
                // The fault is set before the copy, so it meets the first upload request that
                // follows.
                standin.control("fault",
                    { { "match", "/content/api/v2/mounts/" + mountId + "/files/put" }, { "mode", "status" },
                        { "status", 500 }, { "nth", 1 },
                        { "body", { { "error", { { "code", "Broken" }, { "message", "broken" } } } } } });
                smbPut(document, versionBytes(document, 50'000));
                // The queue comes to rest although the upload failed, and the cloud has nothing
                // yet. It is the pass in the loop below that has to bring the document up.
                settle();
                EXPECT_FALSE(inCloud(document));
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.road(c.document);
        // An ASSERT inside a road returns from that road alone, so the test has to stop itself
        // here.
        ASSERT_FALSE(HasFatalFailure());
        settle();
        pass();
        const auto bytes = onDisk(c.document);
        ASSERT_TRUE(bytes);
        // The cloud is compared with the file on disk, so a late first version or a cut-off upload
        // shows up as a difference.
        EXPECT_EQ(inCloud(c.document), bytes)
            << "the cloud holds " << inCloud(c.document).value_or("(nothing)").size() << " bytes of " << bytes->size();
        EXPECT_EQ(catalogueSize(c.document), bytes->size());
        // Counted after the first pass, which may still have had something to send; the second may
        // add nothing.
        const auto sent = uploadsSent();
        pass();
        EXPECT_EQ(uploadsSent(), sent) << "a second pass sent again";
    }
}

// A copy that failed never becomes a project: the computer hears why in its own protocol's words,
// and neither disk, catalogue nor cloud keeps anything of it.
TEST_F(ComputerCopiesCloud, ACopyThatFailedLeavesNothingBehind)
{
    // A disk of 1 MB under the documents, which a copy of 3 MB fills.
    const std::string small = documents().string();
    // Mounting needs rights that a test run may lack, so the test is skipped and not failed. The
    // mount covers the documents folder for as long as it lasts.
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "no small disk can be mounted here: " << std::strerror(errno);
    // Serves as a scope guard: the deleter unmounts the path and frees nothing, and `small` is
    // declared earlier so that it outlives the guard. MNT_DETACH lets go of the folder even while
    // the server, which runs until TearDown, still has files open in it.
    const std::unique_ptr<const std::string, void (*)(const std::string*)> unmount(
        &small, [](const std::string* path) { ::umount2(path->c_str(), MNT_DETACH); });
    // The server from SetUp was started on the folder as it was before the mount, so a new one is
    // needed to serve the small disk.
    startSharing();
    using Session = test::AFPClientSession;
    const auto macSession = [&] {
        return std::make_unique<Session>(
            server->afpServer()->listener().port(), FMSDCont::shared().fileServerDriveName());
    };
    const auto openForWriting = [](Session& session, const std::string& document) {
        // EXPECT is used because ASSERT can't stand in a function that returns a value. After a
        // failed open the caller gets fork 0.
        EXPECT_EQ(session.createFile(kMacVolumeRoot, document)->errorCode, 0);
        const auto fork = session.openFork(kMacVolumeRoot, document, false, 3);
        EXPECT_TRUE(fork && fork->errorCode == 0);
        return fork ? static_cast<std::uint16_t>(Session::big(fork->payload, 2, 2)) : std::uint16_t { 0 };
    };
    struct Case {
        const char* name;
        std::string document;
        std::function<void(const std::string& document)> road;
    };
    const Case cases[] = {
        { "SMB, the disk fills", "Full.qlf",
            [&](const std::string& document) {
                // smbPut can't be used, since it asserts that the copy succeeds. The outbox lies
                // outside the small disk, so the 3 MB source itself has room.
                std::filesystem::create_directories(outbox);
                ASSERT_TRUE(test::writeFile(outbox / document, versionBytes(document, 3 << 20)));
                const std::string output = test::smbclient(*server, clock, "put " + document, outbox);
                EXPECT_NE(output.find("NT_STATUS_DISK_FULL"), std::string::npos) << output;
            } },
        { "AFP, the disk fills", "MacFull.qlf",
            [&](const std::string& document) {
                auto session = macSession();
                const auto fork = openForWriting(*session, document);
                const auto bytes = versionBytes(document, 3 << 20);
                std::int32_t refused = 0;
                // Stops at the first refusal. The disk has room for at most 128 of the 384 pieces,
                // so one has to come before the bytes run out.
                for (std::size_t offset = 0; offset < bytes.size() && refused == 0; offset += kMacPieceBytes) {
                    const auto piece = bytes.substr(offset, kMacPieceBytes);
                    const auto wrote = session->writeExt(fork, offset, Session::Bytes(piece.begin(), piece.end()));
                    ASSERT_TRUE(wrote);
                    refused = wrote->errorCode;
                }
                // Still 0 if every piece was taken, so a missing refusal fails here too.
                EXPECT_EQ(refused, -5008);
                // The refusal was already reported with the write, and the close after it is
                // answered without an error.
                EXPECT_EQ(session->closeFork(fork)->errorCode, 0);
            } },
        { "AFP, the computer ends its session before its close", "MacGone.qlf",
            [&](const std::string& document) {
                auto session = macSession();
                const auto fork = openForWriting(*session, document);
                // A single piece of 8192 bytes fits on the disk, so what breaks this copy off is
                // the end of the session and not a lack of room.
                const auto piece = versionBytes(document, kMacPieceBytes);
                ASSERT_EQ(session->writeExt(fork, 0, Session::Bytes(piece.begin(), piece.end()))->errorCode, 0);
                session->client.sendRequest(1, {}); // DSICloseSession
                // Waits for the server's side to close, so the checks below don't start while the
                // session is still open.
                ASSERT_TRUE(session->client.waitClosed());
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.road(c.document);
        ASSERT_FALSE(HasFatalFailure());
        // The entry is taken out while the main loop runs, so the check waits for it. EXPECT lets
        // the remaining checks run even if the entry stays.
        EXPECT_TRUE(kit::RunLoop::main().runUntil(
            [&] { return !library->catalogue().getItemAtPath("Local/" + c.document); }, test::kPatience))
            << "the partial copy stayed a project";
        settle();
        EXPECT_FALSE(onDisk(c.document));
        EXPECT_FALSE(inCloud(c.document));
        // Looks at the requests themselves, because a partial copy that was sent and later removed
        // would leave no trace in the cloud.
        for (const auto& upload : requestsTo("/files/put"))
            EXPECT_EQ(upload["target"].get<std::string>().find(c.document), std::string::npos)
                << "the partial copy was sent to the cloud";
        // A broken-off copy must also give up its place among the arriving paths, not just its
        // file and its entry.
        EXPECT_TRUE(library->writers().arrivingPaths().empty());
    }
}
