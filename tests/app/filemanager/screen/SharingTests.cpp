/*
 * Tests file sharing from both ends: a real smbclient process, or a plain socket, talks to the
 * screen's server over loopback, while the test looks at the tiles, the stored catalogue and the
 * disk. Other tests call the sharing hooks directly, where no network is needed. The server is
 * served by the main run loop, so a client has to run on another thread while the test keeps that
 * loop turning. A new connection is held for a name lookup and then for the user's consent; tests
 * step the host's clock past the first and either allow the address beforehand or answer the
 * alert.
 */
#include "app/filemanager/screen/FileManagerSharing.h"
#include "app/foundation/CustomPopupView.h"
#include "app/foundation/FMInfoView.h"
#include "app/foundation/FMSDCont.h"
#include "app/sharing/FSResolveNames.h"
#include "app/sharing/FileServer.h"
#include "app/sharing/ServerCatalogue.h"
#include "app/sharing/smb/smb1server.h"
#include "kit/devices/SystemSound.h"
#include "kit/foundation/DateFormatter.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Application.h"
#include "tests/app/filemanager/screen/ScreenTestSupport.h"
#include "tests/support/Artefacts.h"
#include "tests/support/Files.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Stage.h"
#include "tests/support/net/ChildProcess.h"

#include <boost/asio.hpp>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// The system completes the handshake for a listening socket by itself, so this blocking connect
// returns even though the main loop is not turning. A refused connection comes back in the error
// code instead of being thrown, and the socket closes on return.
bool portOpen(std::uint16_t port)
{
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    boost::system::error_code error;
    socket.connect({ boost::asio::ip::make_address("127.0.0.1"), port }, error);
    return !error;
}

// A file that cannot be opened gives an empty string, so a search for an expected entry fails as a
// plain check and not with an exception.
std::string readText(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The library of BrowsingTest with sharing on, on a free loopback port; the "Local" root is open.
class ScreenSharing : public BrowsingTest {
protected:
    void SetUp() override
    {
        // Set before the library opens, because the server takes its address and port from these
        // settings when it starts.
        SharingSettings::setCurrent(loopbackSettings());
        openLibrary("iphone-x", 2);
        kit::UserDefaults::standard()->setBool("wifiDriveEnabled", true);
        kit::UserDefaults::standard()->setBool("parentMode", false);
        screen->settingChanged("wifiDriveEnabled");
        ASSERT_NE(screen->fileServer(), nullptr);
        // Folder 1 is the open "Local" root. The tests rely on this when they name a document by
        // its own key and folder key 1.
        ASSERT_EQ(screen->folder()->xmlKey(), 1);
    }
    void TearDown() override
    {
        // The screen and its server end before the shared settings go back to their defaults for
        // the next test.
        ScreenTest::TearDown();
        SharingSettings::setCurrent(SharingSettings());
    }

    // Needs a running server. The system picks the port, so it has to be asked for again after a
    // restart and must not be carried over.
    std::uint16_t smbPort() { return screen->fileServer()->smbServer()->port(); }

    // Runs smbclient against the screen's server while the main loop serves it; held connections
    // are let through by stepping the name-lookup time. The output ends with "exit=N".
    std::string smbclient(const std::string& commands)
    {
        // The client runs in this directory, so the names in a put command are those given to
        // writeLocal(). The commands end up between single quotes in a shell line and so cannot
        // contain a single quote themselves.
        const auto local = home.path() / "local";
        std::filesystem::create_directories(local);
        std::string output;
        std::atomic<bool> done = false;
        std::jthread client([&] {
            test::ChildProcess process("cd '" + local.string() + "' && timeout 30 smbclient //127.0.0.1/Quillon -p "
                + std::to_string(smbPort())
                + " -N --option='client min protocol=NT1' --option='client max protocol=NT1' -c '" + commands
                + "' 2>&1; echo \"exit=$?\"");
            // The output is stored before the flag is raised, and the main thread reads it after
            // the join, so the string needs no lock. The wake-up ends the loop's current wait
            // early.
            output = process.readAll();
            done = true;
            kit::RunLoop::main().wakeUp();
        });
        // Longer than the 30 seconds after which the timeout command ends smbclient, so a client
        // that hangs normally shows up as a non-zero exit in the output and not as this loop
        // giving up.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done && std::chrono::steady_clock::now() < deadline) {
            // The server is checked for null on each turn, because what the client does is handled
            // inside this loop. Stepping the clock by the whole lookup time releases a held
            // connection without a real wait.
            if (screen->fileServer() && screen->fileServer()->smbServer()->heldConnectionCount() > 0)
                host->clock().advance(smb1server::kNameLookupSeconds);
            // Short slices of 0.02 seconds let the held connections be looked at again between
            // them; one long run would leave the client waiting on a clock that nobody moves.
            kit::RunLoop::main().runUntil([&] { return done.load(); }, 0.02);
        }
        client.join();
        // Gives the tiles and whatever else the commands set going a second of host time to settle
        // before the caller checks them.
        host->advance(1);
        return output;
    }

    void writeLocal(const std::string& name, const std::string& content)
    {
        std::filesystem::create_directories(home.path() / "local");
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before a client reads it.
        std::ofstream(home.path() / "local" / name) << content;
    }

    std::string storedCatalogue() { return readText(userData() / "Files.xml"); }
    std::filesystem::path localDocuments() { return userData() / "Documents/Local"; }

    // Folder tiles are passed over, so a folder of the same title is not mistaken for a document.
    // Gives null when no document tile matches.
    std::shared_ptr<FMFileView> tileTitled(const std::string& title)
    {
        for (const auto& item : screen->filesView().items())
            if (auto file = std::dynamic_pointer_cast<FMFileView>(item); file && file->title() == title)
                return file;
        return nullptr;
    }
};

} // namespace

TEST_F(ScreenSharing, ComputerPutsRenamesAndRemovesDocumentsInTheOpenFolder)
{
    // Consent is given ahead of time because smbclient() steps the clock but answers no alert; an
    // unanswered question would hold the client until its timeout.
    screen->fileServer()->allowConnectionToIp("127.0.0.1");
    writeLocal("Deck.qlf", std::string(3000, 'd'));
    writeLocal("Roof.qlf", std::string(5000, 'r'));
    writeLocal("notes.txt", "n");

    // Two documents of different length go over in one session, so a mix-up between them would
    // show in the sizes and in the content.
    std::string output = smbclient("put Deck.qlf; put Roof.qlf");
    SCOPED_TRACE(output);
    EXPECT_NE(output.find("exit=0"), std::string::npos);
    auto deck = tileTitled("Deck");
    auto roof = tileTitled("Roof");
    ASSERT_TRUE(deck && roof);
    EXPECT_FALSE(deck->copying());
    EXPECT_FALSE(roof->copying());
    EXPECT_EQ(deck->fileSize(), 3000u);
    EXPECT_EQ(roof->fileSize(), 5000u);
    // Each finished document is handed to the thumbnail pipeline.
    finishThumbnails();
    const auto rendered = delegate->rendered();
    for (const char* name : { "Deck.qlf", "Roof.qlf" })
        EXPECT_NE(std::find(rendered.begin(), rendered.end(), name), rendered.end()) << name;
    EXPECT_EQ(test::readFile(localDocuments() / "Roof.qlf"), std::string(5000, 'r'));
    EXPECT_NE(storedCatalogue().find("file=\"Roof.qlf\""), std::string::npos);
    EXPECT_NE(storedCatalogue().find("fileSize=\"5000\""), std::string::npos);

    // A rename keeps the tile where it stands, with the new key, name and title.
    const auto place = deck->key();
    // key() is the place in the grid and xmlKey() the catalogue's number. Both are copied before
    // the rename because the same tile object is changed in place: the first must stay and the
    // second must differ.
    const auto oldKey = deck->xmlKey();
    output = smbclient("rename Deck.qlf Porch.qlf");
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
    auto porch = tileTitled("Porch");
    ASSERT_TRUE(porch);
    EXPECT_EQ(porch, deck);
    EXPECT_EQ(porch->key(), place);
    EXPECT_NE(porch->xmlKey(), oldKey);
    EXPECT_EQ(porch->filePath(), "Porch.qlf");
    EXPECT_TRUE(std::filesystem::exists(localDocuments() / "Porch.qlf"));
    EXPECT_NE(storedCatalogue().find("file=\"Porch.qlf\""), std::string::npos);

    // A removal goes as a delete on the device: tile, catalogue entry and file.
    output = smbclient("del Roof.qlf");
    EXPECT_EQ(tileTitled("Roof"), nullptr) << output;
    EXPECT_EQ(storedCatalogue().find("Roof.qlf"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(localDocuments() / "Roof.qlf"));

    // Only project documents may come in.
    output = smbclient("put notes.txt");
    EXPECT_EQ(tileTitled("notes"), nullptr);
    EXPECT_EQ(storedCatalogue().find("notes"), std::string::npos) << output;
}

TEST_F(ScreenSharing, ADocumentPutOverAnotherTakesTheNewDateAndItsPlaceInTheDateOrder)
{
    screen->fileServer()->allowConnectionToIp("127.0.0.1");
    // The order is set before the upload so that the new date has to move the tile: it starts
    // among the undated documents and must end up last.
    screen->orderBy(2, 0); // by date, oldest first: the folders and the undated documents
    const auto minute = [](kit::Date date) {
        kit::DateFormatter formatter;
        formatter.setDateFormat("yyyy-MM-dd HH:mm");
        return formatter.stringFromDate(date);
    };
    writeLocal("Plan 1.qlf", "written over");
    // The stored date has no seconds, so the minute is taken on both sides of the upload. If it
    // starts at 12:00:59 and ends at 12:01:02, either "12:00" or "12:01" is right.
    const std::string start = minute(kit::Date::now());
    const std::string output = smbclient("put \"Plan 1.qlf\"");
    const std::string end = minute(kit::Date::now());
    SCOPED_TRACE(output);
    EXPECT_EQ(test::readFile(localDocuments() / "Plan 1.qlf"), "written over");
    // The arguments are the document's key and its folder's key: "Plan 1" is document 1 in folder
    // 1. Overwriting has to keep this entry, not add another.
    const auto* entry = screen->getXMLTree().getFileByKey(1, 1);
    ASSERT_NE(entry, nullptr);
    const std::string stored = entry->attribute("modified");
    EXPECT_TRUE(stored == start || stored == end) << stored;
    EXPECT_NE(storedCatalogue().find(kit::format("modified=\"%@\"", stored)), std::string::npos);
    auto plan1 = tileTitled("Plan 1");
    ASSERT_TRUE(plan1);
    EXPECT_EQ(plan1->modifiedDate(), stored);
    EXPECT_EQ(plan1, screen->filesView().items().back()) << "the newest, last";
    expectPaneInItsOrder(*screen);
}

TEST_F(ScreenSharing, ComputerMakesRenamesAndMovesFolders)
{
    screen->fileServer()->allowConnectionToIp("127.0.0.1");
    std::string output = smbclient("mkdir Garage");
    SCOPED_TRACE(output);
    // Holding the tile keeps its key at hand after the folder has left the pane.
    std::shared_ptr<ZEBItemView> garage;
    for (const auto& item : screen->filesView().items())
        if (std::dynamic_pointer_cast<FMFolderView>(item) && item->title() == "Garage")
            garage = item;
    ASSERT_TRUE(garage);
    EXPECT_TRUE(std::filesystem::is_directory(localDocuments() / "Garage"));
    EXPECT_TRUE(std::filesystem::is_directory(userData() / "Thumbnails/Local/Garage"));

    // The first rename changes the name in place, the second moves the folder into Kitchen. It
    // therefore leaves the open pane, yet its old key still finds it in the catalogue, now under
    // the new path. The thumbnail directories have to follow the documents.
    output = smbclient("rename Garage Shed; rename Shed Kitchen\\Shed");
    EXPECT_EQ(paneFolder(garage->xmlKey()), nullptr) << output;
    EXPECT_EQ(screen->getXMLTree().getFolderPath(static_cast<int>(garage->xmlKey())), "Local/Kitchen/Shed");
    EXPECT_TRUE(std::filesystem::is_directory(localDocuments() / "Kitchen/Shed"));
    EXPECT_TRUE(std::filesystem::is_directory(userData() / "Thumbnails/Local/Kitchen/Shed"));

    // Removed from the computer: the tile in the grid as a delete on the device would, a folder not
    // shown from the catalogue and the disk.
    std::filesystem::create_directories(localDocuments() / "Walls");
    // Walls is folder 4 and stands in the open pane, while Shed lies inside Kitchen and has no
    // tile there, so the two removals take the two different ways.
    output = smbclient("rmdir Walls; rmdir Kitchen\\Shed");
    EXPECT_EQ(paneFolder(4), nullptr) << output;
    EXPECT_EQ(screen->getXMLTree().getFolderByKey(4), nullptr);
    EXPECT_EQ(screen->getXMLTree().getFolderByKey(static_cast<int>(garage->xmlKey())), nullptr);
    EXPECT_FALSE(std::filesystem::exists(localDocuments() / "Walls"));
    EXPECT_FALSE(std::filesystem::exists(localDocuments() / "Kitchen/Shed"));
    EXPECT_EQ(storedCatalogue().find("Shed"), std::string::npos);
}

TEST_F(ScreenSharing, ChangeOnTheDeviceReachesTheNextListing)
{
    screen->fileServer()->allowConnectionToIp("127.0.0.1");
    // The first listing proves that the document was visible to the computer, which gives its
    // absence from the second one a meaning. Finding "Plan 1.qlf" there shows that the second
    // listing itself worked.
    EXPECT_NE(smbclient("ls").find("Plan 2.qlf"), std::string::npos);
    ASSERT_TRUE(screen->deleteFileWithKey(2, 1));
    const std::string output = smbclient("ls");
    EXPECT_EQ(output.find("Plan 2.qlf"), std::string::npos) << output;
    EXPECT_NE(output.find("Plan 1.qlf"), std::string::npos) << output;
}

TEST_F(ScreenSharing, NewDocumentsShowAtTheTopWhileCopying)
{
    // The hooks are called as the server would call them, without a client, so the copy can be
    // stopped between its start and its completion. Starting returns the new document's key, or a
    // negative error number on refusal.
    auto& hooks = screen->sharingHooks().catalogue();
    std::string first;
    std::string second;
    const int firstKey = hooks.fileServerCreateFileStart("Deck.qlf", 0, first);
    const int secondKey = hooks.fileServerCreateFileStart("Roof.qlf", 0, second);
    // A name the folder shows already is refused: a document never gets a second entry of its name.
    std::string taken;
    EXPECT_EQ(hooks.fileServerCreateFileStart("Plan 1.qlf", 0, taken), -EEXIST);
    host->advance(1);
    EXPECT_EQ(first, "Deck.qlf");
    EXPECT_EQ(second, "Roof.qlf");
    struct Case {
        int key;
        std::int64_t place;
    };
    // The second goes to the top too, so both stand first while they arrive.
    for (const Case c : { Case { firstKey, 1 }, Case { secondKey, 0 } }) {
        // Deck arrives first and takes place 0; Roof then takes place 0 and pushes Deck to 1.
        SCOPED_TRACE(c.key);
        auto tile = std::dynamic_pointer_cast<FMFileView>(paneDocument(c.key));
        ASSERT_TRUE(tile);
        EXPECT_TRUE(tile->copying());
        EXPECT_EQ(tile->key(), c.place);
        EXPECT_TRUE(tile->image());
    }
    // A started document counts as arriving until its completion is reported, so finishing one of
    // the two leaves one.
    EXPECT_EQ(screen->documentLibrary().writers().arrivingPaths().size(), 2u);
    hooks.fileServerCreateFileComplete(firstKey, 0);
    EXPECT_FALSE(std::dynamic_pointer_cast<FMFileView>(paneDocument(firstKey))->copying());
    EXPECT_EQ(screen->documentLibrary().writers().arrivingPaths().size(), 1u);
}

// The copy is left open on purpose: between start and completion the tile must refuse to open, and
// the document's path cannot be held by an editor.
TEST_F(ScreenSharing, ADocumentAComputerIsCopyingInIsNotOpenedAndATapSaysSo)
{
    auto& hooks = screen->sharingHooks().catalogue();
    std::string name;
    const int key = hooks.fileServerCreateFileStart("Deck.qlf", 0, name);
    ASSERT_GT(key, 0);
    host->advance(1);
    auto tile = std::dynamic_pointer_cast<FMFileView>(paneDocument(key));
    ASSERT_TRUE(tile);
    ASSERT_TRUE(tile->copying());

    screen->itemsViewOpenItem(screen->filesView(), *tile);
    host->advance(1);
    EXPECT_TRUE(delegate->openedPaths.empty());
    const auto alert = test::shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_NE(alert->message().find("Deck"), std::string::npos) << alert->message();
    EXPECT_NE(alert->message().find("copied"), std::string::npos) << alert->message();
    if (const auto shot = host->screenshot())
        test::keepArtefact(*shot, "tap-on-a-document-being-copied.png");
    alert->dismissWithClickedButtonIndex(0, false);
    host->advance(1);
    // Whatever road reaches the editor, it does not take the document from the computer.
    auto& hold = screen->documentLibrary().writers();
    const auto path = (userData() / "Documents/Local/Deck.qlf").string();
    // A refused hold must leave nothing behind, hence the second check. Once the copy is complete
    // the same path can be held.
    EXPECT_FALSE(hold.hold(path));
    EXPECT_FALSE(hold.holds(path));

    hooks.fileServerCreateFileComplete(key, 0);
    EXPECT_TRUE(hold.hold(path));
    hold.release();
}

// The thread is joined before the main loop runs, so the posted work cannot have been waited for.
// The local variables are captured by reference and outlive that work because the test runs the
// loop until done is set; they are written and read on the main thread and need no lock.
TEST_F(ScreenSharing, HooksFromAWorkerThreadArePostedToTheMainThread)
{
    auto& hooks = screen->sharingHooks().catalogue();
    int key = 0;
    bool done = false;
    bool onMain = false;
    // The worker posts its questions and waits for nothing: it ends before the main loop turns.
    std::jthread([&] {
        hooks.onCatalogueThread([&] {
            onMain = kit::isMainThread();
            std::string systemName;
            key = hooks.fileServerCreateFileStart("Loft.qlf", 1, systemName);
            hooks.fileServerCreateFileComplete(key, 1);
            std::string title;
            hooks.fileServerCreateFolderStart("Attic", 1, title);
            done = true;
        });
    }).join();
    EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return done; }, test::kPatience));
    EXPECT_TRUE(onMain);
    host->advance(1);
    EXPECT_TRUE(paneDocument(key));
    EXPECT_TRUE(screen->getXMLTree().getItemAtPath("Local/Attic"));
}

TEST_F(ScreenSharing, EachConsentAnswerAppliesToItsOwnAddress)
{
    // Clears earlier sounds, as the exact list is compared below: two calls for each of the two
    // questions.
    kit::systemSound().reset();
    FMSDCont::shared().setGUITheme(0);
    auto* server = screen->fileServer();
    // The first request from an unknown address is held and brings up an alert. Asking again after
    // the answer gives the decision without another question.
    EXPECT_EQ(server->canConnectToIp("10.0.0.7", "", SharingServer::smb), Consent::hold);
    EXPECT_EQ(server->canConnectToIp("10.0.0.8", "DESK", SharingServer::smb), Consent::hold);
    host->advance(1);
    const auto shown = test::shownAlerts();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[0]->title().find("10.0.0.7"), std::string::npos);
    EXPECT_NE(shown[1]->title().find("DESK (10.0.0.8)"), std::string::npos) << "a name never hides the address";
    EXPECT_EQ(shown[0]->tag(), FileManagerSharing::kConsentAlertTag);
    EXPECT_EQ(kit::systemSound().recordedCalls(),
        (std::vector<std::string> { "play 4095", "play 1106", "play 4095", "play 1106" }));
    if (auto png = host->screenshot())
        test::keepArtefact(*png, "sharing-consent-theme-0.png");

    // Answered in reverse order and with opposite buttons, so an answer tied to the latest
    // question would be caught. Button 1 allows and button 0 denies.
    shown[1]->dismissWithClickedButtonIndex(1, false);
    shown[0]->dismissWithClickedButtonIndex(0, false);
    host->advance(1);
    EXPECT_EQ(server->canConnectToIp("10.0.0.7", "", SharingServer::smb), Consent::deny);
    // Asked without the name this time: the answer belongs to the address and still applies.
    EXPECT_EQ(server->canConnectToIp("10.0.0.8", "", SharingServer::smb), Consent::allow);
}

TEST_F(ScreenSharing, ConsentAlertInTheDarkTheme)
{
    FMSDCont::shared().setGUITheme(3);
    screen->sharingHooks().canConnectToIp("192.168.1.20", "");
    host->advance(1);
    ASSERT_EQ(test::shownAlerts().size(), 1u);
    if (auto png = host->screenshot())
        test::keepArtefact(*png, "sharing-consent-theme-3.png");
}

TEST_F(ScreenSharing, ComputerWaitsForTheAnswer)
{
    struct Case {
        int button;
        bool served;
    };
    for (const Case c : { Case { 1, true }, Case { 0, false } }) {
        SCOPED_TRACE(c.button);
        // A restart gives each case its own question; otherwise the yes from the first case would
        // still stand for the same loopback address in the second.
        screen->stopServer();
        screen->startServer();
        std::string output;
        std::atomic<bool> done = false;
        // Read on the main thread after the restart, so the client thread gets a plain number and
        // does not touch the screen.
        const auto port = smbPort();
        std::jthread client([&] {
            test::ChildProcess process("timeout 30 smbclient //127.0.0.1/Quillon -p " + std::to_string(port)
                + " -N --option='client min protocol=NT1' --option='client max protocol=NT1' -c ls 2>&1; echo "
                  "\"exit=$?\"");
            output = process.readAll();
            done = true;
            kit::RunLoop::main().wakeUp();
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
        bool answered = false;
        // The alert appears only after the name lookup, so the loop first moves the clock for the
        // held connection and then answers once. It keeps turning afterwards so that the client
        // can finish its listing or be turned away.
        while (!done && std::chrono::steady_clock::now() < deadline) {
            if (screen->fileServer()->smbServer()->heldConnectionCount() > 0)
                host->clock().advance(smb1server::kNameLookupSeconds);
            if (auto shown = test::shownAlerts(); !answered && !shown.empty()) {
                shown[0]->dismissWithClickedButtonIndex(c.button, false);
                answered = true;
            }
            kit::RunLoop::main().runUntil([&] { return done.load(); }, 0.02);
        }
        client.join();
        EXPECT_TRUE(answered);
        // Whether the listing came through is judged by a known document in it, which covers the
        // allowed and the refused case with one comparison.
        EXPECT_EQ(output.find("Plan 1.qlf") != std::string::npos, c.served) << output;
    }
}

// A bare socket is enough here, since the connection is held and asked about before the computer
// has sent anything. The inner block closes the socket, which stands for the computer giving up.
TEST_F(ScreenSharing, AQuestionGoesWhenItsComputerGivesUpAndComesBackWithTheComputer)
{
    std::shared_ptr<kit::AlertView> question;
    {
        boost::asio::io_context io;
        boost::asio::ip::tcp::socket computer(io);
        computer.connect({ boost::asio::ip::make_address("127.0.0.1"), smbPort() });
        ASSERT_TRUE(test::waitFor([&] { return screen->fileServer()->smbServer()->heldConnectionCount() > 0; }));
        host->clock().advance(smb1server::kNameLookupSeconds);
        ASSERT_TRUE(test::waitFor([&] { return !test::shownAlerts().empty(); }));
        question = test::shownAlerts()[0];
        EXPECT_EQ(question->tag(), FileManagerSharing::kConsentAlertTag);
    } // the computer gives up and closes
    // The alert counts as gone when it has left its parent view or that view has faded to zero,
    // whichever is seen first.
    ASSERT_TRUE(test::waitFor([&] { return !question->superview() || question->superview()->alpha() == 0; }))
        << "the question fades out";
    host->advance(1);
    EXPECT_TRUE(test::shownAlerts().empty());
    const auto record = screen->fileServer()->peerNames()->getDictForIp("127.0.0.1");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->status, FSResolveNames::kUnknown) << "neither let in nor turned away";
    if (auto png = host->screenshot())
        test::keepArtefact(*png, "sharing-consent-given-up.png");

    // With the status still unknown, the same address is held once more and a new question
    // appears.
    EXPECT_EQ(screen->fileServer()->canConnectToIp("127.0.0.1", "", SharingServer::smb), Consent::hold);
    host->advance(1);
    EXPECT_EQ(test::shownAlerts().size(), 1u) << "a computer that comes back is asked again";
}

TEST_F(ScreenSharing, SettingsAndLifeCycleOpenAndCloseTheServer)
{
    struct Case {
        const char* name;
        std::function<void()> act;
        bool running;
    };
    auto& defaults = *kit::UserDefaults::standard();
    auto& app = kit::Application::shared();
    app.launch();
    // The cases run in order, and each starts from the state the one before left: "active in
    // parent mode", for example, needs parent mode still on. The default is written before the
    // screen is told, because the screen reads it when told.
    const Case cases[] = {
        { "sharing off",
            [&] { defaults.setBool("wifiDriveEnabled", false), screen->settingChanged("wifiDriveEnabled"); }, false },
        { "sharing on", [&] { defaults.setBool("wifiDriveEnabled", true), screen->settingChanged("wifiDriveEnabled"); },
            true },
        { "parent mode on", [&] { defaults.setBool("parentMode", true), screen->settingChanged("parentMode"); },
            false },
        { "active in parent mode", [&] { app.resignActive(), app.becomeActive(); }, false },
        { "parent mode off", [&] { defaults.setBool("parentMode", false), screen->settingChanged("parentMode"); },
            true },
        { "workgroup changed", [&] { screen->settingChanged("windowsWorkgroup"); }, true },
        { "background", [&] { app.enterBackground(); }, false },
        { "back from the background", [&] { app.enterForeground(); }, true },
        { "terminate", [&] { app.terminate(); }, false },
    };
    // Keeps the port of the last running server, so that a step which stops the server can check
    // that this very port is closed.
    std::uint16_t lastPort = smbPort();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        host->advance(0.1);
        EXPECT_EQ(screen->fileServer() != nullptr, c.running);
        if (screen->fileServer())
            lastPort = smbPort();
        EXPECT_EQ(portOpen(lastPort), c.running);
    }
}

TEST_F(ScreenSharing, PortAlreadyTakenIsLoggedAndTheScreenGoesOn)
{
    boost::asio::io_context io;
    // Binding to port 0 takes a free port and listens on it until the test ends, so the server
    // told to use the same number cannot bind it.
    boost::asio::ip::tcp::acceptor taken(io, { boost::asio::ip::make_address("127.0.0.1"), 0 });
    SharingSettings::setCurrent(loopbackSettings(taken.local_endpoint().port()));
    // The capture has to exist before the restart, as the failure is logged while the server
    // starts.
    test::LogCapture log;
    screen->stopServer();
    screen->startServer();
    host->advance(1);
    int failures = 0;
    for (const auto& line : log.lines())
        failures += line.find("SMB server not started") != std::string::npos ? 1 : 0;
    EXPECT_EQ(failures, 1);
    openFolderByKey(3);
    EXPECT_EQ(screen->folder()->xmlKey(), 3);
}

// On one time line: messages arrive at 0 and 20 seconds. At 40 the device is still kept awake,
// although the first message is 40 seconds old, because the second restarted the count. At 51, 31
// seconds after the last message, the idle timer is free again.
TEST_F(ScreenSharing, TrafficKeepsTheDeviceAwakeFor30Seconds)
{
    auto& application = kit::Application::shared();
    application.setIdleTimerDisabled(false);
    auto& hooks = screen->sharingHooks();
    hooks.messageReceived("SMB");
    EXPECT_TRUE(application.idleTimerDisabled());
    host->advance(20);
    hooks.messageReceived("AFP");
    host->advance(20);
    EXPECT_TRUE(application.idleTimerDisabled());
    host->advance(11);
    EXPECT_FALSE(application.idleTimerDisabled());
}

// Writes come at 0 and 0.5 seconds. Nothing shows at 0.5; at 1.1 the first write is over a second
// old and the button is there. The tap leads to 1.4, and at 1.9 the last write is 1.4 seconds old,
// so the button, its popup and the remembered file name are gone.
TEST_F(ScreenSharing, CopyIndicatorFollowsTransfersAndNamesTheFile)
{
    auto& hooks = screen->sharingHooks();
    // Sent from another thread, as the server does, and joined at once, so the post is already
    // queued when the main loop turns.
    std::jthread([&] { hooks.writingFileAtPath("/Local/Deck.qlf"); }).join();
    host->advance(0); // the server thread's post reaches the main thread
    host->advance(0.5);
    EXPECT_EQ(screen->toolbar().copyIndicatorButtonView(), nullptr);
    hooks.writingFileAtPath("/Local/Deck.qlf");
    host->advance(0);
    host->advance(0.6);
    auto* button = screen->toolbar().copyIndicatorButtonView();
    ASSERT_NE(button, nullptr) << "on 1 s after the first write";
    EXPECT_TRUE(screen->toolbar().copyIndicatorIconView()->layer().animationForKey("SpinAnimation"));
    screen->onToolbarCopyIndicator(*button);
    host->advance(0.3);
    ASSERT_TRUE(hooks.copyInfoView());
    // The view shows the bare file name, without the folder part of the path.
    EXPECT_EQ(hooks.copyInfoView()->value().text(), "Deck.qlf");
    EXPECT_EQ(hooks.copyInfoView()->valueHead().text(), "file:");
    if (auto png = host->screenshot())
        test::keepArtefact(*png, "sharing-copy-indicator.png");
    host->advance(0.5);
    EXPECT_EQ(screen->toolbar().copyIndicatorButtonView(), nullptr) << "off 1 s after the last write";
    EXPECT_FALSE(hooks.copyPopup());
    EXPECT_TRUE(hooks.writingFile().empty());
}

TEST_F(ScreenSharing, CopyIndicatorIsOneButtonAfterTheAddButton)
{
    auto& toolbar = screen->toolbar();
    // Switched on twice to show that a repeated request adds neither a second button nor a second
    // animation.
    toolbar.enableCopyIndicatorButton(true);
    toolbar.enableCopyIndicatorButton(true);
    host->advance(1);
    int buttons = 0;
    for (const auto& view : toolbar.normalSetView().subviews())
        buttons += view.get() == toolbar.copyIndicatorButtonView() ? 1 : 0;
    EXPECT_EQ(buttons, 1);
    EXPECT_EQ(toolbar.copyIndicatorIconView()->layer().animationKeys(), std::vector<std::string> { "SpinAnimation" });
    const auto frame = toolbar.copyIndicatorButtonView()->frame();
    EXPECT_EQ(frame.origin.x, toolbar.addButtonView().frame().maxX());
    EXPECT_EQ(frame.size.width, 44);
    // The indicator takes 44 points between the add button and the title. Once it is switched off,
    // the title has to move back to the edge of the add button.
    EXPECT_EQ(toolbar.titleView().frame().origin.x, frame.maxX()) << "the title starts after the indicator";
    toolbar.enableCopyIndicatorButton(false);
    host->advance(1);
    EXPECT_EQ(toolbar.copyIndicatorButtonView(), nullptr);
    EXPECT_EQ(toolbar.titleView().frame().origin.x, toolbar.addButtonView().frame().maxX());
}
