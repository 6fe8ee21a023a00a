#include "app/cloud/CloudRecordFields.h"
#include "app/cloud/CloudSynchroniser.h"
#include "app/foundation/FMSDCont.h"
#include "app/library/DocumentLibrary.h"
#include "app/sharing/ServerCatalogue.h"
#include "app/sharing/afp/AFPListener.h"
#include "app/sharing/afp/MRFSServer.h"
#include "app/sharing/volume/VolumeMapBuilder.h"
#include "kit/devices/Analytics.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "tests/app/sharing/AFPClientSession.h"
#include "tests/app/sharing/FileServerTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/LoopWaker.h"
#include "tests/support/Patience.h"
#include "tests/support/Stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <set>
#include <thread>

namespace {

// The items below `folder` as the catalogue names them on disk: folders by title, documents by
// file name, each by its path from `prefix`.
std::set<std::string> catalogueItems(const CatalogueElement& folder, const std::string& prefix = "")
{
    std::set<std::string> items;
    for (std::size_t index = 0; index < folder.childCount(); ++index) {
        const auto& child = folder.child(index);
        const std::string path = prefix + child.attribute(child.isFolder() ? "title" : "file");
        items.insert(path);
        if (child.isFolder())
            items.merge(catalogueItems(child, path + "/"));
    }
    return items;
}

// The items below `folder` on disk, each by its path from there.
std::set<std::string> diskItems(const std::filesystem::path& folder)
{
    std::set<std::string> items;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        items.insert(std::filesystem::relative(entry.path(), folder).string());
    return items;
}

// The application's library with no screen at all: the document library of a temporary home, the
// cloud synchroniser listening to it (offline, so its records stay queued), and the file servers
// taking their changes straight to the library.
class LibrarySharing : public testing::Test {
protected:
    void SetUp() override
    {
        FMSDCont::resetProcessValuesForTesting(); // the folders of this home, not an earlier one's
        kit::UserDefaults::standard()->setBool(CloudSynchroniser::kLoginKey, true);
        library = test::libraryWithLocalRoot();
        ASSERT_TRUE(library);
        local = library->catalogue().getLocalRootKey();
        sync = std::make_unique<CloudSynchroniser>(*library);
        catalogue = ServerCatalogue::create(*library);
        startSharing();
    }
    // A file server of its own, started, with the loopback address let in.
    void startSharing()
    {
        server.reset();
        server = test::startedOnLoopback(delegate, catalogue, fileServerXmlText(library->catalogue()), dnsSd);
        server->allowConnectionToIp("127.0.0.1");
    }
    void TearDown() override
    {
        server.reset();
        sync.reset();
        kit::UserDefaults::standard()->setBool(CloudSynchroniser::kLoginKey, false);
    }

    // Puts a document of `content` into the share through smbclient, from `outbox`.
    void putIntoShare(const std::string& name, const std::string& content)
    {
        std::filesystem::create_directories(outbox);
        ASSERT_TRUE(test::writeFile(outbox / name, content));
        const std::string output = test::smbclient(*server, time, "put " + name, outbox);
        ASSERT_NE(output.find("exit=0"), std::string::npos) << output;
    }

    // Runs `commands` in one smbclient session from `folder` on a thread of its own, so that the
    // main loop need not be turned meanwhile; its output, ending with "exit=" and its status.
    std::future<std::string> smbclientAside(const std::string& commands, const std::filesystem::path& folder)
    {
        return test::smbclientAside(*server, commands, folder);
    }

    // The queued records, a line each: code and the path it names.
    std::vector<std::string> queued() const
    {
        std::vector<std::string> lines;
        for (const auto& value : sync->queue.koofrQueue.value_or(kit::Value::Array {})) {
            const auto& record = *value.dictionary();
            std::string line = std::to_string(::cloud::integerField(record, "action"));
            for (const char* key : { "filePath", "folderPath" })
                if (record.contains(key))
                    line += " " + ::cloud::textField(record, key);
            lines.push_back(line);
        }
        return lines;
    }

    test::TempHome home;
    const std::filesystem::path outbox = home.path() / "outbox";
    test::ManualClockScope time;
    std::shared_ptr<DocumentLibrary> library;
    int local = 0;
    std::unique_ptr<CloudSynchroniser> sync;
    std::shared_ptr<ServerCatalogue> catalogue;
    std::shared_ptr<test::RecordingFileServerDelegate> delegate = std::make_shared<test::RecordingFileServerDelegate>();
    std::shared_ptr<test::FakeDnsSd> dnsSd = std::make_shared<test::FakeDnsSd>();
    std::unique_ptr<FileServer> server;
};

} // namespace

TEST_F(LibrarySharing, WhatAComputerCreatesReachesTheCatalogueAndTheCloudQueueWithNoScreen)
{
    std::filesystem::create_directories(outbox);
    ASSERT_TRUE(test::writeFile(outbox / "Roof.qlf", std::string(4000, 'r')));

    const std::string output = test::smbclient(*server, time, "put Roof.qlf; mkdir Shed", outbox);
    SCOPED_TRACE(output);
    EXPECT_NE(output.find("exit=0"), std::string::npos);

    const auto* roof = library->catalogue().getItemAtPath("Local/Roof.qlf");
    ASSERT_TRUE(roof);
    const auto record = getFileFromXMLElement(*roof);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->fileSize, 4000u);
    EXPECT_TRUE(library->catalogue().getItemAtPath("Local/Shed"));
    const std::filesystem::path userData = library->store().folders().userDataFolder();
    EXPECT_EQ(test::readFile(userData / "Documents/Local/Roof.qlf"), std::string(4000, 'r'));
    EXPECT_NE(test::readFile(userData / "Files.xml").find("fileSize=\"4000\""), std::string::npos);
    // Both came from the network, a side of the cloud whose changes the cloud receives.
    EXPECT_EQ(queued(), (std::vector<std::string> { "0 Local/Roof.qlf", "4 Local/Shed" }));
}

TEST_F(LibrarySharing, CopiesGoOnWhileTheMainThreadIsBlocked)
{
    const std::string content(8 << 20, 'b');
    ASSERT_NO_FATAL_FAILURE(putIntoShare("Big.qlf", content));
    const auto copy = [&](const std::string& commands) { return smbclientAside(commands, outbox); };

    // A document read by a computer needs nothing of the main thread, which stays blocked throughout.
    auto read = copy("get Big.qlf Back.qlf");
    ASSERT_EQ(read.wait_for(std::chrono::seconds(40)), std::future_status::ready)
        << "the copy waited for the main thread";
    std::string output = read.get();
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
    EXPECT_EQ(test::readFile(outbox / "Back.qlf"), content);

    // A new document waits only for its catalogue entry: blocked for one second, the main thread
    // then answers, and the copy finishes.
    auto write = copy("put Big.qlf Copy.qlf");
    std::this_thread::sleep_for(std::chrono::seconds(1)); // the block under test, not a wait for a result
    test::LoopWaker waker; // the session ends in another process
    ASSERT_TRUE(kit::RunLoop::main().runUntil(
        [&] { return write.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, test::kPatience));
    output = write.get();
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
    const auto* copied = library->catalogue().getItemAtPath("Local/Copy.qlf");
    ASSERT_TRUE(copied) << output;
    EXPECT_EQ(getFileFromXMLElement(*copied)->fileSize, content.size());
    const std::filesystem::path userData = library->store().folders().userDataFolder();
    EXPECT_EQ(test::readFile(userData / "Documents/Local/Copy.qlf"), content);
}

TEST_F(LibrarySharing, AConnectionWaitingForTheCatalogueLeavesTheOtherConnectionsServed)
{
    const std::string content(64 << 10, 'w');
    ASSERT_NO_FATAL_FAILURE(putIntoShare("Wall.qlf", content));
    kit::analytics().clearRecordedHits();

    // From here the main thread, the catalogue's, answers nothing until the listing is checked.
    auto create = smbclientAside("mkdir Roof", outbox);
    // The server counts the new folder just before it asks the catalogue for it.
    const auto asked = [] {
        return std::ranges::any_of(kit::analytics().recordedHits(), [](const kit::AnalyticsHit& hit) {
            return hit.category == "fileServer" && hit.action == "createDirectory";
        });
    };
    ASSERT_TRUE(test::waitHoldingTheMainLoop(asked)); // the hit comes from the server's thread

    auto read = smbclientAside("ls; get Wall.qlf Back.qlf", outbox);
    ASSERT_TRUE(test::waitHoldingTheMainLoop([&] {
        return read.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    })) << "the listing and the copy waited for the other connection's catalogue request";
    std::string output = read.get();
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
    EXPECT_NE(output.find("Wall.qlf"), std::string::npos) << output;
    EXPECT_EQ(test::readFile(outbox / "Back.qlf"), content);
    EXPECT_EQ(create.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "the new folder was made without the catalogue";
    EXPECT_FALSE(library->catalogue().getItemAtPath("Local/Roof"));

    test::LoopWaker waker; // the session ends in another process
    ASSERT_TRUE(kit::RunLoop::main().runUntil(
        [&] { return create.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, test::kPatience));
    output = create.get();
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
    EXPECT_TRUE(library->catalogue().getItemAtPath("Local/Roof")) << output;
    const std::filesystem::path userData = library->store().folders().userDataFolder();
    EXPECT_TRUE(std::filesystem::is_directory(userData / "Documents/Local/Roof"));
}

TEST_F(LibrarySharing, AQuestionPostedBeforeTheServerStoppedIsAnsweredByTheStop)
{
    std::filesystem::create_directories(outbox);
    struct Case {
        const char* name;
        const char* folder;
        std::function<void()> end;
    };
    const Case cases[] = {
        { "stopped", "Roof", [&] { server->stopServer(); } },
        { "gone", "Barn", [&] { server.reset(); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startSharing();
        kit::analytics().clearRecordedHits();
        auto create = smbclientAside(std::string("mkdir ") + c.folder, outbox);
        ASSERT_TRUE(test::waitHoldingTheMainLoop([] {
            return std::ranges::any_of(kit::analytics().recordedHits(),
                [](const kit::AnalyticsHit& hit) { return hit.action == "createDirectory"; });
        }));
        // The catalogue's thread has the question now; the server ends before it is answered, and the
        // stop answers what was asked before it.
        c.end();
        bool asked = false;
        kit::dispatchMain([&] { asked = true; }); // runs after the question, posted before it
        test::LoopWaker waker; // the session ends in another process
        ASSERT_TRUE(kit::RunLoop::main().runUntil(
            [&] { return asked && create.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            test::kPatience));
        EXPECT_TRUE(library->catalogue().getItemAtPath(std::string("Local/") + c.folder)) << create.get();
    }
}

TEST_F(LibrarySharing, ASessionWaitingForTheCatalogueLeavesTheVolumeToTheOthers)
{
    constexpr std::uint32_t kRoot = 2;
    const std::uint16_t port = server->afpServer()->listener().port();
    const std::string volume = FMSDCont::shared().fileServerDriveName();
    test::AFPClientSession writer(port, volume);
    test::AFPClientSession reader(port, volume);
    const auto wall = writer.createFile(kRoot, "Wall.qlf");
    ASSERT_TRUE(wall && wall->errorCode == 0);
    kit::analytics().clearRecordedHits();

    // From here the main thread, the catalogue's, answers nothing until the end of the test.
    writer.client.turnMainLoop = false;
    reader.client.turnMainLoop = false;
    auto create = std::async(std::launch::async, [&] { return writer.createFile(kRoot, "Roof.qlf"); });
    // The server counts the new document just before it asks the catalogue for it.
    const auto asked = [] {
        return std::ranges::any_of(kit::analytics().recordedHits(),
            [](const kit::AnalyticsHit& hit) { return hit.category == "fileServer" && hit.action == "createFile"; });
    };
    ASSERT_TRUE(test::waitHoldingTheMainLoop(asked)); // the hit comes from the session's thread

    const auto listing = reader.enumerate(kRoot, "", 1, 4096);
    ASSERT_TRUE(listing) << "the listing waited for the other session's catalogue request";
    EXPECT_EQ(listing->errorCode, 0);
    const auto read = reader.getFileDirParms(kRoot, "Wall.qlf", 0x2100, 0x2100);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->errorCode, 0);
    EXPECT_EQ(create.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "the create did not need the main thread";

    test::LoopWaker waker; // the answer is read on the writer's own thread
    ASSERT_TRUE(kit::RunLoop::main().runUntil(
        [&] { return create.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, test::kPatience));
    const auto created = create.get();
    ASSERT_TRUE(created);
    EXPECT_EQ(created->errorCode, 0);
    EXPECT_TRUE(library->catalogue().getItemAtPath("Local/Roof.qlf"));
}

TEST_F(LibrarySharing, ASessionWaitingForTheCatalogueGoesOnAnsweringItsClient)
{
    constexpr std::uint32_t kRoot = 2;
    struct Case {
        const char* name;
        const char* counted; // the hit the server counts just before it asks the catalogue
        std::function<test::AFPClientSession::Bytes(const test::AFPClientSession&)> change;
        bool roofListed; // whether the catalogue holds "Roof.qlf" once the change landed
    };
    const Case cases[] = {
        { "create", "createFile", [](const auto& client) { return client.createFileRequest(kRoot, "Roof.qlf"); },
            true },
        { "delete", "deleteFile", [](const auto& client) { return client.removeRequest(kRoot, "Roof.qlf"); }, false },
    };
    const std::uint16_t port = server->afpServer()->listener().port();
    test::AFPClientSession session(port, FMSDCont::shared().fileServerDriveName());
    const auto wall = session.createFile(kRoot, "Wall.qlf");
    ASSERT_TRUE(wall && wall->errorCode == 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kit::analytics().clearRecordedHits();
        const bool roofBefore = library->catalogue().getItemAtPath("Local/Roof.qlf") != nullptr;

        // From here the main thread, the catalogue's, answers nothing until the listing is checked.
        session.client.turnMainLoop = false;
        const std::uint16_t changeID = session.client.sendRequest(2, c.change(session));
        ASSERT_TRUE(test::waitHoldingTheMainLoop([&] {
            return std::ranges::any_of(kit::analytics().recordedHits(),
                [&](const kit::AnalyticsHit& hit) { return hit.category == "fileServer" && hit.action == c.counted; });
        })); // the hit comes from the session's thread

        const auto listing = session.enumerate(kRoot, "", 1, 4096);
        ASSERT_TRUE(listing) << "the session waited for the catalogue before its next request";
        EXPECT_EQ(listing->errorCode, 0);
        EXPECT_FALSE(session.client.replyTo(changeID, 0)) << "the change was answered without the catalogue";
        EXPECT_EQ(library->catalogue().getItemAtPath("Local/Roof.qlf") != nullptr, roofBefore);

        // The main thread is free again: the change lands and its reply follows.
        session.client.turnMainLoop = true;
        const auto changed = session.client.replyTo(changeID);
        ASSERT_TRUE(changed);
        EXPECT_EQ(changed->errorCode, 0);
        EXPECT_EQ(library->catalogue().getItemAtPath("Local/Roof.qlf") != nullptr, c.roofListed);
    }
}

TEST_F(LibrarySharing, ASessionsChangesLandInTheOrderItsClientSentThem)
{
    constexpr std::uint32_t kRoot = 2;
    const std::uint16_t port = server->afpServer()->listener().port();
    test::AFPClientSession session(port, FMSDCont::shared().fileServerDriveName());
    kit::analytics().clearRecordedHits();

    // Both sent before either is answered, while the main thread answers nothing.
    session.client.turnMainLoop = false;
    const std::uint16_t createID = session.client.sendRequest(2, session.createFileRequest(kRoot, "Shed.qlf"));
    const std::uint16_t removeID = session.client.sendRequest(2, session.removeRequest(kRoot, "Shed.qlf"));
    ASSERT_TRUE(test::waitHoldingTheMainLoop([] {
        return std::ranges::any_of(kit::analytics().recordedHits(),
            [](const kit::AnalyticsHit& hit) { return hit.category == "fileServer" && hit.action == "createFile"; });
    }));
    const auto listing = session.enumerate(kRoot, "", 1, 4096);
    ASSERT_TRUE(listing) << "the session waited for the catalogue before its next request";

    // The removal waits for the creation it follows, and finds the document made.
    session.client.turnMainLoop = true;
    const auto created = session.client.replyTo(createID);
    const auto removed = session.client.replyTo(removeID);
    ASSERT_TRUE(created && removed);
    EXPECT_EQ(created->errorCode, 0);
    EXPECT_EQ(removed->errorCode, 0);
    EXPECT_FALSE(library->catalogue().getItemAtPath("Local/Shed.qlf"));
}

TEST_F(LibrarySharing, AChangeWhoseSessionEndedBeforeItsAnswerIsWholeOnDiskAndInTheCatalogue)
{
    constexpr std::uint32_t kRoot = 2;
    const std::uint16_t port = server->afpServer()->listener().port();
    const std::string volume = FMSDCont::shared().fileServerDriveName();
    std::uint32_t shed = 0;
    {
        test::AFPClientSession setup(port, volume);
        for (const char* name : { "Wall.qlf", "Door.qlf" })
            ASSERT_EQ(setup.createFile(kRoot, name)->errorCode, 0);
        const auto made = setup.createDir(kRoot, "Shed");
        ASSERT_TRUE(made && made->errorCode == 0);
        shed = static_cast<std::uint32_t>(test::AFPClientSession::big(made->payload, 0, 4));
    }
    struct Case {
        const char* name;
        std::function<test::AFPClientSession::Bytes(const test::AFPClientSession&)> change;
        const char* landed; // the catalogue path the change makes
    };
    const Case cases[] = {
        { "a document created", [](const auto& client) { return client.createFileRequest(kRoot, "Roof.qlf"); },
            "Local/Roof.qlf" },
        { "a document renamed", [](const auto& client) { return client.renameRequest(kRoot, "Wall.qlf", "Attic.qlf"); },
            "Local/Attic.qlf" },
        { "a document moved into a folder",
            [&](const auto& client) { return client.moveAndRenameRequest(kRoot, "Door.qlf", shed, "", ""); },
            "Local/Shed/Door.qlf" },
        { "a folder renamed", [](const auto& client) { return client.renameRequest(kRoot, "Shed", "Barn"); },
            "Local/Barn" },
    };
    const std::filesystem::path documents
        = std::filesystem::path(library->store().folders().userDataFolder()) / "Documents" / "Local";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::AFPClientSession session(port, volume);
        // The client sends the change and closes its session while the main thread, the
        // catalogue's, has not answered yet.
        session.client.turnMainLoop = false;
        session.client.sendRequest(2, c.change(session));
        session.client.sendRequest(1, {});
        ASSERT_TRUE(session.client.waitClosed());
        ASSERT_FALSE(library->catalogue().getItemAtPath(c.landed));

        ASSERT_TRUE(kit::RunLoop::main().runUntil(
            [&] { return library->catalogue().getItemAtPath(c.landed) != nullptr; }, test::kPatience));
        EXPECT_EQ(diskItems(documents), catalogueItems(*library->catalogue().getLocalRoot()));
    }
}

TEST_F(LibrarySharing, ARefusedLinkIsAnsweredOnceItsDocumentIsGone)
{
    constexpr std::uint32_t kRoot = 2;
    test::AFPClientSession session(server->afpServer()->listener().port(), FMSDCont::shared().fileServerDriveName());
    ASSERT_EQ(session.createFile(kRoot, "Link.qlf")->errorCode, 0);
    test::AFPClientSession::Bytes link { 's', 'l', 'n', 'k', 'r', 'h', 'a', 'p' };
    link.resize(32, 0);

    // The link request, then the document made anew under its name, both sent while the main
    // thread, the catalogue's, answers nothing: the second must land after the first.
    session.client.turnMainLoop = false;
    const std::uint16_t linkID = session.client.sendRequest(2, session.setFinderInfoRequest(kRoot, "Link.qlf", link));
    const std::uint16_t createID = session.client.sendRequest(2, session.createFileRequest(kRoot, "Link.qlf", true));
    session.client.turnMainLoop = true;
    const auto refused = session.client.replyTo(linkID);
    const auto created = session.client.replyTo(createID);
    ASSERT_TRUE(refused && created);
    EXPECT_EQ(refused->errorCode, -5024);
    EXPECT_EQ(created->errorCode, 0);

    const auto fork = session.openFork(kRoot, "Link.qlf", false, 3);
    ASSERT_TRUE(fork && fork->errorCode == 0);
    const auto forkID = static_cast<std::uint16_t>(test::AFPClientSession::big(fork->payload, 2, 2));
    ASSERT_EQ(session.writeExt(forkID, 0, { 'r', 'o', 'o', 'f' })->errorCode, 0);
    ASSERT_EQ(session.closeFork(forkID)->errorCode, 0);
    const std::filesystem::path userData = library->store().folders().userDataFolder();
    EXPECT_EQ(test::readFile(userData / "Documents/Local/Link.qlf"), "roof");
    EXPECT_TRUE(library->catalogue().getItemAtPath("Local/Link.qlf"));
}

TEST_F(LibrarySharing, AFinishedCopysNoteIsReadOffTheCatalogueThread)
{
    // Reading a note may walk the whole file: the computers' other requests never wait for it.
    std::atomic<int> reads = 0;
    std::atomic<int> readsOnMain = 0;
    catalogue = ServerCatalogue::create(*library, [&](const std::string&) -> std::optional<std::string> {
        ++reads;
        readsOnMain += kit::isMainThread() ? 1 : 0;
        return "measured on site";
    });
    startSharing();
    ASSERT_NO_FATAL_FAILURE(putIntoShare("Roof.qlf", std::string(4000, 'r')));
    const auto note = [&] {
        const auto* roof = library->catalogue().getItemAtPath("Local/Roof.qlf");
        const auto item = roof ? getFileFromXMLElement(*roof) : std::nullopt;
        return item ? item->note : std::string();
    };
    EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return note() == "measured on site"; }, test::kPatience)) << note();
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(readsOnMain, 0);
    const std::filesystem::path userData = library->store().folders().userDataFolder();
    EXPECT_NE(test::readFile(userData / "Files.xml").find("measured on site"), std::string::npos);
}

TEST_F(LibrarySharing, ACopyOverAProjectTakesTheNoteOfTheNewFile)
{
    // The reader answers the note a file carries after "note:", and none for a file without one.
    catalogue = ServerCatalogue::create(*library, [](const std::string& path) -> std::optional<std::string> {
        const std::string content = test::readFile(path);
        if (content.rfind("note:", 0) != 0)
            return std::nullopt;
        return content.substr(5);
    });
    startSharing();
    const auto note = [&] {
        const auto* roof = library->catalogue().getItemAtPath("Local/Roof.qlf");
        const auto item = roof ? getFileFromXMLElement(*roof) : std::nullopt;
        return item ? item->note : std::string("(no entry)");
    };
    struct Case {
        const char* name;
        std::string content;
        std::string note;
    };
    const Case copies[] = {
        { "a project with a note", "note:measured on site", "measured on site" },
        { "a project without one over it", std::string(4000, 'r'), "" },
        { "one with another note over that", "note:second visit", "second visit" },
    };
    const std::filesystem::path userData = library->store().folders().userDataFolder();
    for (const auto& c : copies) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(putIntoShare("Roof.qlf", c.content));
        EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return note() == c.note; }, test::kPatience)) << note();
        // The stored catalogue forgets the old note with the one in memory.
        if (c.note.empty()) {
            EXPECT_EQ(test::readFile(userData / "Files.xml").find("measured on site"), std::string::npos);
        }
    }
}
