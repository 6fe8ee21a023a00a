/*
 * Runs an AFP file server on the loopback address and checks what a client sees of it: the server
 * information, replies, parked connections, timeouts, caps and shutdown. Some tests call the
 * server's objects directly, without a socket. The usual path is AFPFixture, which starts the
 * controller, then a test client sending framed requests, then checks on replies, on the calls the
 * delegate recorded and on the server's counters. How a test waits is part of what it proves:
 * runUntil turns the main loop, while waitHoldingTheMainLoop keeps it still, so what the latter
 * sees came from other threads. Tests about time create their ManualClockScope before the server
 * and wait for a known state before moving the clock.
 */
#include "app/sharing/CoalescedReport.h"
#include "app/sharing/FSResolveNames.h"
#include "app/sharing/afp/AFPListener.h"
#include "app/sharing/afp/AFPServer.h"
#include "app/sharing/afp/AFPServerInfo.h"
#include "app/sharing/afp/AFPSession.h"
#include "app/sharing/afp/MRFSServer.h"
#include "app/sharing/afp/MRFSVolume.h"
#include "kit/foundation/Completion.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/net/AvahiDnsSd.h"
#include "tests/app/sharing/AFPTestClient.h"
#include "tests/app/sharing/FileServerTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/Stage.h"
#include "tests/support/net/AvahiTestDaemon.h"
#include "tests/support/net/ChildProcess.h"
#include "tests/support/net/LoopbackQueues.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

namespace {

using Bytes = std::vector<std::uint8_t>;
using test::be16;
using test::be32;
using test::joined;
using test::kParamErr;

constexpr std::int32_t kCallNotSupported = -5024;

// How many threads of this process carry `name`.
std::size_t threadsNamed(const std::string& name)
{
    std::size_t count = 0;
    // Linux lists each thread of the process as a directory here, and its comm file holds the
    // thread's name, cut to 15 characters. "AFPConnection" has 13, so it can be compared whole. A
    // thread that ends during the walk makes the open or the read fail and is not counted.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string taskName;
        if (std::getline(comm, taskName) && taskName == name)
            ++count;
    }
    return count;
}

// Puts one length byte before the text: "AFP3.2" becomes 6 followed by its six characters. The
// cast keeps the low eight bits of the size, so the text must not be longer than 255 bytes.
Bytes pascal(const std::string& text)
{
    return joined({ { static_cast<std::uint8_t>(text.size()) }, Bytes(text.begin(), text.end()) });
}

// A started sharing controller whose AFP side lets 127.0.0.1 in without asking.
struct AFPFixture {
    // With false, the address is neither allowed nor denied, so connections stay parked until the
    // test answers through the controller. The member `sharing` is already built when this body
    // runs, although it is declared last.
    explicit AFPFixture(bool allowLoopback = true)
    {
        if (allowLoopback)
            sharing.server->allowConnectionToIp("127.0.0.1");
    }

    MRFSServer& facade() { return *sharing.server->afpServer(); }
    // Read afresh for each connect(), so clients made after a restart go to the port the listener
    // has then.
    std::uint16_t port() { return facade().listener().port(); }
    std::unique_ptr<test::AFPTestClient> connect() { return std::make_unique<test::AFPTestClient>(port()); }
    bool runUntil(const std::function<bool()>& done) { return kit::RunLoop::main().runUntil(done, test::kPatience); }
    // Compares the whole recorded text, arguments included. The calls are held in one local so
    // that begin and end belong to the same list.
    std::size_t countOf(const std::string& call)
    {
        const auto calls = sharing.delegate->calls();
        return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
    }

    test::SharingFixture sharing { "" };
};

// Takes the server information apart by its own offsets.
struct ServerInfo {
    // Keeps a reference to the block, not a copy, so the block must be a named object that
    // outlives this reader.
    explicit ServerInfo(const Bytes& block)
        : block(block)
    {
    }
    std::size_t at(std::size_t offset) const
    {
        // Two bytes, high byte first: 0x03 and 0xF8 give 0x03F8.
        return static_cast<std::size_t>(block[offset] << 8 | block[offset + 1]);
    }
    std::string pascalAt(std::size_t offset) const
    {
        return std::string(block.begin() + static_cast<std::ptrdiff_t>(offset + 1),
            block.begin() + static_cast<std::ptrdiff_t>(offset + 1 + block[offset]));
    }
    // Finds where the fixed-size fields resume after the server name. Five two-byte fields fill
    // bytes 0 to 9, the name's length byte is at 10, and a pad byte follows if length byte plus
    // text is odd. "mrfs" takes 5 bytes and one pad, giving 16; "Quillon" takes 8 and no pad,
    // giving 18.
    std::size_t nameField() const { return 10 + 1 + block[10] + ((1 + block[10]) % 2); }
    Bytes addressEntry() const
    {
        // The field two bytes past the signature offset points at the address count. The eight
        // bytes after that count byte are the first entry; with the count at 69 the entry is bytes
        // 70 to 77.
        const std::size_t count = at(nameField() + 2);
        return Bytes(block.begin() + static_cast<std::ptrdiff_t>(count + 1),
            block.begin() + static_cast<std::ptrdiff_t>(count + 9));
    }
    std::string utf8Name() const
    {
        // The offset stored here leads to a two-byte length and then the text, unlike the Pascal
        // strings with their single length byte. That is why the text starts at offset + 2 and its
        // size is read with at().
        const std::size_t offset = at(nameField() + 6);
        return std::string(block.begin() + static_cast<std::ptrdiff_t>(offset + 2),
            block.begin() + static_cast<std::ptrdiff_t>(offset + 2 + at(offset)));
    }
    const Bytes& block;
};

} // namespace

TEST(AFPServerInfo, LaysOutNamesVersionsAndAddress)
{
    AFPServer server;
    server.setMachineType("Mac");
    const Bytes block = serverInformationBlock(server, serverAddress("", "10.0.0.7", 50123));
    ASSERT_EQ(block.size(), 85u);
    const ServerInfo info(block);
    struct Offset {
        const char* name;
        std::size_t position;
        std::size_t value;
    };
    // The values follow from the sizes. Four offsets fill bytes 16 to 23, so the machine type is
    // at 24. "Mac" takes 4 bytes, to 28; a count and "AFP3.2" take 8, to 36; a count and the
    // 15-letter method name take 17, to 53. The 16-byte signature ends at 69, a count and one
    // 8-byte entry at 78, and the directory count at 79. A two-byte length and "MRFS" then end the
    // block at 85.
    const Offset offsets[] = { { "machine type", 0, 24 }, { "version count", 2, 28 }, { "uam count", 4, 36 },
        { "icon", 6, 0 }, { "flags", 8, 0x03F8 }, { "signature", 16, 53 }, { "address count", 18, 69 },
        { "directory names", 20, 78 }, { "utf-8 name", 22, 79 } };
    for (const auto& o : offsets) {
        SCOPED_TRACE(o.name);
        EXPECT_EQ(info.at(o.position), o.value);
    }
    EXPECT_EQ(info.pascalAt(10), "mrfs");
    EXPECT_EQ(info.pascalAt(24), "Mac");
    EXPECT_EQ(info.pascalAt(29), "AFP3.2");
    EXPECT_EQ(info.pascalAt(37), "No User Authent");
    EXPECT_EQ(Bytes(block.begin() + 53, block.begin() + 69),
        Bytes(server.serverSignature().begin(), server.serverSignature().end()));
    // The leading 8 is the length of the entry, itself included. The port comes last, high byte
    // first: 50123 is 0xC3CB.
    EXPECT_EQ(info.addressEntry(), (Bytes { 8, 2, 10, 0, 0, 7, 0xC3, 0xCB }));
    EXPECT_EQ(info.utf8Name(), "MRFS");

    struct Address {
        const char* name;
        std::string en0;
        std::string reached;
        std::array<std::uint8_t, 4> bytes;
    };
    const Address addresses[] = { { "en0 wins", "192.168.5.9", "127.0.0.1", { 192, 168, 5, 9 } },
        { "reached address", "", "127.0.0.1", { 127, 0, 0, 1 } }, { "not dotted", "", "::1", { 192, 168, 1, 100 } } };
    for (const auto& a : addresses) {
        SCOPED_TRACE(a.name);
        EXPECT_EQ(serverAddress(a.en0, a.reached, 548).ipv4, a.bytes);
    }
}

TEST(AFPServerInfo, CutsLongServerNameButKeepsTheWholeUTF8Name)
{
    AFPServer server;
    const std::string name(40, 'n');
    server.setServerName(name);
    const Bytes block = serverInformationBlock(server, {});
    const ServerInfo info(block);
    // The Pascal name is cut from 40 to 32 characters. Its length byte makes that 33 bytes, so one
    // pad byte follows and the later offsets start at 44; the UTF-8 name is found through them and
    // has all 40 characters.
    EXPECT_EQ(info.pascalAt(10), std::string(32, 'n'));
    EXPECT_EQ(info.utf8Name(), name);
}

TEST(AFPServer, ReducesServerNameAndNumbersVolumes)
{
    struct Case {
        const char* name;
        std::string given;
        std::string serverName;
        std::string utf8Name;
    };
    // The short name loses the space but keeps letters, digits and the hyphen. A name with
    // characters outside ASCII is not thinned out to "Dpt": the short name falls back to "mrfs",
    // while the UTF-8 name stays as given.
    const Case cases[] = { { "filtered", "Team Files-1", "TeamFiles-1", "Team Files-1" },
        { "not ascii", "D\xC3\xA9p\xC3\xB4t", "mrfs", "D\xC3\xA9p\xC3\xB4t" }, { "nothing set", "", "mrfs", "MRFS" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AFPServer server;
        // The setter is skipped for the empty case, so that case checks the defaults of a new
        // server and not what setting an empty name does.
        if (!c.given.empty())
            server.setServerName(c.given);
        EXPECT_EQ(server.serverName(), c.serverName);
        EXPECT_EQ(server.UTF8ServerName(), c.utf8Name);
    }

    test::SharingFixture sharing("");
    MRFSServer& facade = *sharing.server->afpServer();
    // The map's volume "Quillon" took volume ID 1.
    auto first = MRFSVolume::create(facade);
    auto second = MRFSVolume::create(facade);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->volumeName(), "Volume 2");
    EXPECT_EQ(second->volumeName(), "Volume 3");
    // A name already in use is refused, whether another created volume or the map's volume has it,
    // and so is an empty one. Names must stay unique because volumeForName looks a volume up by
    // name alone.
    EXPECT_FALSE(second->setVolumeName("Volume 2"));
    EXPECT_FALSE(second->setVolumeName("Quillon"));
    EXPECT_FALSE(second->setVolumeName(""));
    EXPECT_TRUE(first->setVolumeName("Team"));
    EXPECT_EQ(facade.server().volumeForName("Team"), first->volume());
    // Destroying the MRFSVolume takes its volume off the server, which leaves "Quillon" and
    // "Team".
    second.reset();
    EXPECT_EQ(facade.server().volumes().size(), 2u);
}

TEST(AFPListener, PublishesTheServiceUnderTheEditedDeviceName)
{
    struct Case {
        std::string device;
        std::string published;
    };
    // Punctuation and spaces go, and the rest is cut to 15 characters: the 20 letters end at "o".
    // An accented Latin letter becomes its plain one, but a Cyrillic name leaves nothing, and an
    // empty result is replaced by "IOSDEVICE".
    const Case cases[] = { { "Anna's iPhone (2)", "AnnasiPhone2" }, { "!!! ...", "IOSDEVICE" },
        { "\xD0\x9C\xD0\xB0\xD1\x88\xD0\xB0", "IOSDEVICE" }, { "abcdefghijklmnopqrst", "abcdefghijklmno" },
        { "Ren\xC3\xA9", "Rene" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        EXPECT_EQ(AFPListener::currDeviceNameEdited(c.device), c.published);
    }

    AFPFixture fixture;
    char host[256] = {};
    // gethostname need not end a name it had to cut. The buffer starts out zeroed and its last
    // byte is withheld from the call, so the text is terminated either way.
    gethostname(host, sizeof host - 1);
    ASSERT_TRUE(fixture.runUntil([&] { return !fixture.sharing.dnsSd->published().empty(); }));
    const auto published = fixture.sharing.dnsSd->published();
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0].name, AFPListener::currDeviceNameEdited(host));
    EXPECT_EQ(published[0].type.rfind("_afpovertcp._tcp", 0), 0u);
    EXPECT_NE(fixture.port(), 0);
    EXPECT_TRUE(fixture.facade().listener().host().ends_with(".mrfs.local"));

    const std::uint16_t first = fixture.port();
    // Starting a server that is already running succeeds and leaves its listener in place, so the
    // port clients know stays valid.
    ASSERT_TRUE(fixture.facade().start(0, SharingSettings()));
    EXPECT_EQ(fixture.port(), first);
}

TEST(AFPListener, AnnouncesCountChangesOnTheFacade)
{
    AFPFixture fixture;
    std::mutex mutex;
    std::vector<std::string> heard;
    auto& center = kit::NotificationCenter::defaultCenter();
    // The empty name lets every notification of this facade through, which is how one observer
    // hears both counts. Notifications can arrive on other threads, so `heard` is touched only
    // under the mutex, here and in `count`.
    const auto id = center.addObserver("", &fixture.facade(), [&](const kit::Notification& change) {
        std::lock_guard lock(mutex);
        heard.push_back(change.name);
    });
    const auto count = [&](const std::string& name) {
        std::lock_guard lock(mutex);
        return std::count(heard.begin(), heard.end(), name);
    };
    auto client = fixture.connect();
    ASSERT_TRUE(client->call(4, { 1, 4, 0, 0, 0, 0 }));
    ASSERT_TRUE(client->afp(17, joined({ be16(1), be16(0x0100) }))); // makes the session
    // Checked without waiting: by the time the client has the reply to its second request, the
    // rise in connections must already have been announced. Making the session announces no
    // further change of this count.
    EXPECT_EQ(count("activeConnectionCount"), 1);
    client->drop();
    // Dropping the link gives two changes: the connection count falls, its second change, and the
    // session is parked, the first change of the idle count.
    EXPECT_TRUE(
        fixture.runUntil([&] { return count("activeConnectionCount") == 2 && count("idleSessionCount") == 1; }));
    fixture.sharing.server->stopServer();
    EXPECT_TRUE(test::waitHoldingTheMainLoop([&] { return count("idleSessionCount") == 2; }))
        << "stopping dropped the parked session";
    // The observer refers to `heard` and `mutex`, which are destroyed before the fixture. It has
    // to go first, or a notification sent while the fixture is torn down would write into dead
    // objects.
    center.removeObserver(id);
}

TEST(AFPConnection, AnswersStatusThenClosesASessionlessConnection)
{
    AFPFixture fixture;
    auto client = fixture.connect();
    const auto reply = client->call(3, {});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->errorCode, 0);
    const ServerInfo info(reply->payload);
    EXPECT_EQ(info.pascalAt(10), "Quillon");
    // The server information names the address this client reached and the listener's current
    // port, not a configured address.
    const Bytes expectedEntry = joined({ { 8, 2, 127, 0, 0, 1 }, be16(fixture.port()) });
    EXPECT_EQ(info.addressEntry(), expectedEntry);
    // A status request on a connection with no session is answered and then ends the connection.
    // AnswersConnectionLevelCommands checks the other side: after an open session the same request
    // leaves it open.
    EXPECT_TRUE(client->waitClosed());
}

TEST(AFPConnection, AnswersConnectionLevelCommands)
{
    AFPFixture fixture;
    // The map's one volume, "Quillon", is shared.
    auto client = fixture.connect();
    const auto options = client->call(4, { 1, 4, 0, 0, 0, 0 });
    ASSERT_TRUE(options);
    // Two options, each a type byte, a length of 4 and a four-byte value. Option 0 carries
    // 0x00100000, the 1,048,576 bytes the server accepts as request quantum; option 2 carries 0.
    EXPECT_EQ(options->payload, (Bytes { 0, 4, 0, 0x10, 0, 0, 2, 4, 0, 0, 0, 0 }));

    const auto uid = be32(static_cast<std::uint32_t>(getuid()));
    const auto gid = be32(static_cast<std::uint32_t>(getgid()));
    struct Case {
        const char* name;
        std::uint8_t command;
        Bytes parameters; // after the command and pad bytes
        std::int32_t result;
        std::optional<Bytes> reply; // none: not checked
    };
    // The cases run in order on one connection, so an error reply must leave it usable for the
    // next case. The lengths inside the token requests are claims by the client: an id length of
    // 0x7FFFFFFF with one byte behind it must give kParamErr rather than a read past the payload.
    // For the server message, the value 2 in the second word selects a two-byte length, so the
    // empty message ends in two zero bytes instead of one.
    const Case cases[] = {
        { "login, password method named", 18, joined({ pascal("AFP3.2"), pascal("DHX2"), pascal("anna") }), 0,
            Bytes {} },
        { "login ext", 63, joined({ be16(0), pascal("AFP3.2"), pascal("No User Authent") }), 0, Bytes {} },
        { "server message", 38, joined({ be16(1), be16(2) }), 0, Bytes { 0, 1, 0, 2, 0, 0 } },
        { "server message, pascal", 38, joined({ be16(0), be16(0) }), 0, Bytes { 0, 0, 0, 0, 0 } },
        { "server message cut short", 38, be16(1), kParamErr, Bytes {} },
        { "user info ids", 37, joined({ be32(0), be16(3) }), 0, joined({ be16(3), uid, gid }) },
        { "user info uuid", 37, joined({ be32(0), be16(4) }), -5004, Bytes {} },
        { "login cont", 19, {}, -5014, Bytes {} },
        { "token of type 0", 64, joined({ be16(0), be32(4), be32(9), { 1, 2, 3, 4 } }), kCallNotSupported, Bytes {} },
        { "token without id", 64, joined({ be16(3), be32(0), be32(9) }), kParamErr, Bytes {} },
        { "token id past payload", 64, joined({ be16(3), be32(0x7FFFFFFF), be32(9), { 1 } }), kParamErr, Bytes {} },
        { "old session token past payload", 65, joined({ be16(0), be32(1000), { 'x' } }), kParamErr, Bytes {} },
        { "byte range lock", 1, {}, kCallNotSupported, Bytes {} },
        { "enumerate", 9, {}, kCallNotSupported, Bytes {} },
        { "read", 27, {}, kCallNotSupported, Bytes {} },
        { "write", 33, {}, kCallNotSupported, Bytes {} },
        { "open volume without its name", 24, {}, kParamErr, Bytes {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The user-info flags byte is the pad byte's place: this user.
        auto payload = joined({ { c.command, static_cast<std::uint8_t>(c.command == 37 ? 1 : 0) }, c.parameters });
        const auto reply = client->call(2, payload);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->flags, 1);
        EXPECT_EQ(reply->command, 2);
        EXPECT_EQ(reply->reserved, 0u);
        EXPECT_EQ(reply->errorCode, c.result);
        if (c.reply) {
            EXPECT_EQ(reply->payload, *c.reply);
        }
    }
    const auto parms = client->afp(16);
    ASSERT_TRUE(parms);
    // The first four bytes are the server's time and differ from run to run, so they are left out.
    // What follows is one volume: count 1, a flags byte of 0 and the name.
    EXPECT_EQ(Bytes(parms->payload.begin() + 4, parms->payload.end()), joined({ { 1, 0 }, pascal("Quillon") }));
    const auto statusWithSession = client->call(3, {});
    ASSERT_TRUE(statusWithSession);
    EXPECT_FALSE(client->waitClosed(0.2));
}

TEST(AFPConnection, RefusesSessionWorkAfterLogoutUntilTheNextLogin)
{
    AFPFixture fixture;
    auto client = fixture.connect();
    struct Step {
        const char* name;
        Bytes payload;
        std::int32_t result;
    };
    // Each step depends on those before it. After the logout, commands 17, 19 and 37 are refused
    // although the link stays up. The fifth step sends command 18, a login, which lifts that
    // refusal; the errors after it come from the requests themselves: a flags byte of 0, a volume
    // command without parameters, and a payload without even a command byte.
    const Step steps[] = {
        { "logout", { 20, 0 }, 0 },
        { "volume command", { 17, 0 }, kParamErr },
        { "login cont", { 19, 0 }, kParamErr },
        { "user info", joined({ { 37, 1 }, be32(0), be16(1) }), kParamErr },
        { "user info without this-user flag", joined({ { 18, 0 }, pascal("AFP3.2"), pascal("No User Authent") }), 0 },
        { "user info flag clear", joined({ { 37, 0 }, be32(0), be16(1) }), kParamErr },
        { "volume command makes the session", { 17, 0 }, kParamErr },
        { "empty command", {}, kParamErr },
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        const auto reply = client->call(2, s.payload);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->errorCode, s.result);
        EXPECT_TRUE(reply->payload.empty());
    }
    const auto write = client->call(6, {});
    ASSERT_TRUE(write);
    EXPECT_EQ(write->errorCode, kParamErr);
}

TEST(AFPConnection, TicklesAfterItsSilenceAndSignalsClientTickles)
{
    // Must exist before the fixture, so that the server's timers run on this clock from the start,
    // and it is destroyed after the server.
    test::ManualClockScope time;
    AFPFixture fixture;
    auto client = fixture.connect();
    ASSERT_TRUE(client->call(4, {}));
    client->sendRequest(5, {});
    client->sendRequest(8, be16(1));
    client->sendRequest(0x7F, {});
    // Shows that the server has taken the client's tickle before the clock moves. None of the
    // three requests gets an answer, not even the one with the unknown command 0x7F; the tickle
    // just reaches the delegate.
    ASSERT_TRUE(fixture.runUntil([&] { return fixture.countOf("tickle AFP") == 1; }));
    EXPECT_FALSE(client->nextFrame(0.2));

    time.clock().advance(25);
    EXPECT_FALSE(client->nextFrame(0.2)); // 25 s since the options went out
    time.clock().advance(5);
    // The tickle comes 30 seconds after the server last sent something, and sending it starts the
    // next 30 seconds. Flags of 0 mark it as a request, and the server numbers its own requests
    // from 1, apart from the client's ids.
    const auto tickle = client->nextFrame();
    ASSERT_TRUE(tickle);
    EXPECT_EQ(tickle->command, 5);
    EXPECT_EQ(tickle->flags, 0);
    EXPECT_EQ(tickle->requestID, 1);
    time.clock().advance(25);
    EXPECT_FALSE(client->nextFrame(0.2));
    time.clock().advance(5);
    const auto second = client->nextFrame();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->requestID, 2);
    // Still the client's one tickle: those the server sends are not reported to the delegate.
    EXPECT_EQ(fixture.countOf("tickle AFP"), 1u);
}

TEST(AFPConnection, TrafficSignalsReachTheControllerWhileTheMainThreadIsHeld)
{
    test::ManualClockScope time;
    AFPFixture fixture;
    auto client = fixture.connect();
    // From here the main loop does not turn: the signals come from the connection's own thread.
    client->sendRequest(4, {});
    client->sendRequest(5, {});
    // The message count is a lower bound because reports of frames close together may be merged
    // into one.
    EXPECT_TRUE(test::waitHoldingTheMainLoop([&] {
        return fixture.countOf("message AFP") >= 1 && fixture.countOf("tickle AFP") == 1;
    })) << "a traffic signal waited for the main thread";
}

// Stands in for the screen: the first traffic report heard off the main thread waits there until
// the main thread has let its own reference go; the destructor tells the thread it ran on.
class LetGoWhileHearing final : public FileServerDelegate {
public:
    explicit LetGoWhileHearing(std::promise<std::thread::id>& destroyedOn)
        : destroyedOn(destroyedOn)
    {
    }
    ~LetGoWhileHearing() override { destroyedOn.set_value(std::this_thread::get_id()); }
    void canConnectToIp(const std::string&, const std::string&) override { }
    void computerGaveUp(const std::string&) override { }
    void messageReceived(const std::string&) override
    {
        // The main thread must never wait here, since it is the one that signals letGo. The
        // exchange lets exactly one report through to the wait; later ones return at once and
        // cannot block another thread.
        if (kit::isMainThread() || heard.exchange(true))
            return;
        hearing.signal();
        letGo.wait();
    }
    void showWarningMessage(const std::string&) override { }
    void writingFileAtPath(const std::string&) override { }
    void readingFileAtPath(const std::string&) override { }

    kit::Completion hearing;
    kit::Completion letGo;

private:
    std::promise<std::thread::id>& destroyedOn;
    std::atomic<bool> heard = false;
};

TEST(AFPConnection, AScreenLetGoWhileItHearsTrafficIsDestroyedOnTheMainThread)
{
    test::SharingFixture sharing { "" };
    // Declared before the screen and the server because the screen's destructor writes to it,
    // whichever thread drops the last reference.
    std::promise<std::thread::id> destroyedOn;
    auto destroyed = destroyedOn.get_future();
    auto screen = std::make_shared<LetGoWhileHearing>(destroyedOn);
    SharingSettings settings;
    settings.smbPort = 0;
    settings.netbiosNamePort = 0;
    settings.netbiosDatagramPort = 0;
    settings.bindAddress = "127.0.0.1";
    FileServer server(screen, sharing.delegate, sharing.mapText(""), settings, sharing.dnsSd);
    server.startServer();
    server.allowConnectionToIp("127.0.0.1");
    test::AFPTestClient client(server.afpServer()->listener().port());
    // Sent without waiting for the reply: the report of this request is held inside
    // messageReceived until letGo is signalled further down.
    client.sendRequest(4, {});
    ASSERT_TRUE(screen->hearing.waitFor(10));

    // Taken before the reset, which leaves `screen` null. The object itself lives on, because the
    // hearing thread still holds a reference until letGo is signalled. Its destruction is due on
    // this thread, so it cannot happen before the loop turns below.
    auto& letGo = screen->letGo;
    screen.reset();
    letGo.signal();
    ASSERT_TRUE(kit::RunLoop::main().runUntil(
        [&] { return destroyed.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, test::kPatience));
    EXPECT_EQ(destroyed.get(), std::this_thread::get_id());
}

TEST(AFPConnection, ReconnectingClientTakesItsParkedSessionBack)
{
    test::ManualClockScope time;
    AFPFixture fixture;
    auto first = fixture.connect();
    ASSERT_TRUE(first->afp(17));
    const Bytes clientID { 'c', 'l', 'i' };
    const auto token = first->afp(64, joined({ be16(3), be32(3), be32(77), clientID }));
    ASSERT_TRUE(token);
    ASSERT_EQ(token->errorCode, 0);
    ASSERT_GE(token->payload.size(), 4u);
    // The reply starts with a four-byte length and the token follows. The size check above it
    // compares the last length byte alone, which is enough while a token is shorter than 256
    // bytes.
    const Bytes tokenBytes(token->payload.begin() + 4, token->payload.end());
    EXPECT_EQ(tokenBytes.size(), static_cast<std::size_t>(token->payload[3]));
    first->drop();
    // The session has to be parked before the second client asks for it; otherwise the request
    // would go the slow way tried further down, where the server keeps looking for the token.
    ASSERT_TRUE(fixture.runUntil([&] { return fixture.facade().idleSessionCount() == 1; }));

    auto second = fixture.connect();
    ASSERT_TRUE(second->afp(17)); // a session of its own, which takes the parked one's place
    const auto takeover
        = second->afp(65, joined({ be16(0), be32(static_cast<std::uint32_t>(tokenBytes.size())), tokenBytes }));
    ASSERT_TRUE(takeover);
    EXPECT_EQ(takeover->errorCode, 0);
    EXPECT_EQ(fixture.facade().idleSessionCount(), 0u);

    // A token nobody parked: the server asks once a second for 30 s, then answers all the same;
    // frames behind it wait.
    const std::size_t signals = fixture.countOf("message AFP");
    time.clock().advance(CoalescedReport::kInterval); // the traffic so far was reported in an interval now over
    const std::uint16_t id = second->sendRequest(2, joined({ { 65, 0 }, be16(0), be32(2), { 'n', 'o' } }));
    second->sendRequest(2, { 38, 0, 0, 1, 0, 2 });
    // Each frame is reported, two in one interval once: one report or two.
    ASSERT_TRUE(fixture.runUntil([&] { return fixture.countOf("message AFP") > signals; }));
    // A timer due one second from now shows that the server has read the request and begun to look
    // for the token. Moving the clock earlier would use up seconds the server never counted.
    ASSERT_TRUE(fixture.runUntil([&] { return kit::RunLoop::main().nextFireTime() == time.clock().now() + 1; }));
    // Twenty-nine steps stop one second short of the 30, so no answer may come yet; the single
    // step after the check completes them.
    for (int step = 0; step < 29; ++step)
        time.clock().advance(1);
    EXPECT_FALSE(second->nextFrame(0.2));
    time.clock().advance(1);
    const auto late = second->nextFrame();
    ASSERT_TRUE(late);
    EXPECT_EQ(late->requestID, id);
    EXPECT_EQ(late->errorCode, 0);
    // The server message sent behind the takeover was held back and is answered second, so replies
    // keep the order of the requests.
    const auto held = second->nextFrame();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->payload, (Bytes { 0, 1, 0, 2, 0, 0 }));
}

TEST(AFPConnection, StoppingTellsClientsThenClosesAndDropsParkedSessions)
{
    AFPFixture fixture;
    auto parked = fixture.connect();
    ASSERT_TRUE(parked->afp(17));
    parked->drop();
    // The stop has to meet both kinds, a parked session without a connection and a live one, so
    // the first must be parked before the second client starts.
    ASSERT_TRUE(fixture.runUntil([&] { return fixture.facade().idleSessionCount() == 1; }));
    auto client = fixture.connect();
    ASSERT_TRUE(client->afp(17));
    fixture.sharing.server->stopServer();
    const auto attention = client->nextFrame();
    ASSERT_TRUE(attention);
    EXPECT_EQ(attention->command, 8);
    EXPECT_EQ(attention->payload, (Bytes { 0x80, 0x00 }));
    EXPECT_TRUE(client->waitClosed());
    // The stop returned at once; its connections and sessions end on the listener's threads.
    EXPECT_TRUE(test::waitHoldingTheMainLoop(
        [&] { return fixture.facade().activeConnectionCount() == 0 && fixture.facade().idleSessionCount() == 0; }));

    fixture.sharing.server->startServer();
    auto again = fixture.connect();
    EXPECT_TRUE(again->call(4, {}));
}

TEST(AFPConnection, HostileFramesCloseTheConnection)
{
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // Each case is a bare 16-byte header whose length field is too large; no payload is sent, so
    // the server has to decide from the header alone. The second length, 1,052,673, is one byte
    // past 0x100000 + 4096. The healthy client afterwards shows that the listener outlives both.
    const Case cases[] = {
        { "2^31-byte payload", joined({ { 0, 6 }, be16(1), be32(0), be32(0x80000000u), be32(0) }) },
        { "past quantum and margin", joined({ { 0, 2 }, be16(1), be32(0), be32(0x100000 + 4097), be32(0) }) },
    };
    AFPFixture fixture;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = fixture.connect();
        client->sendBytes(c.bytes);
        EXPECT_TRUE(client->waitClosed());
    }
    auto healthy = fixture.connect();
    EXPECT_TRUE(healthy->call(4, {}));
}

TEST(AFPListener, HoldsConnectionsUntilTheUserAnswers)
{
    AFPFixture fixture(false);
    auto first = fixture.connect();
    auto second = fixture.connect();
    ASSERT_TRUE(test::waitHoldingTheMainLoop([&] { return fixture.facade().listener().parkedConnectionCount() == 2; }));
    // Two connections wait but both come from one address, so the user is asked once.
    EXPECT_EQ(fixture.countOf("canConnect 127.0.0.1 "), 1u);
    // Sent while parked, it is answered once the connection is served.
    const auto asked = first->sendRequest(4, {});
    fixture.sharing.server->allowConnectionToIp("127.0.0.1");
    EXPECT_TRUE(first->replyTo(asked));
    EXPECT_TRUE(second->call(4, {}));
}

// A computer sends its first request, whole or in part, while its connection waits for the user's
// answer; the listener reads it ahead to hear a close. The connection served once the user allows
// it starts from those bytes, and answers the request.
TEST(AFPListener, ARequestReadAheadWhileParkedIsAnsweredOnceAllowed)
{
    constexpr std::uint16_t kRequestID = 77;
    // DSIOpenSession, with no options.
    const auto request = joined({ { 0, 4 }, be16(kRequestID), be32(0), be32(0), be32(0) });
    // Sixteen bytes are the whole header. Six end inside it, after the flags, the command, the id
    // and two bytes of the next field, so the served connection must join them to the ten that
    // come later.
    for (const std::size_t ahead : { request.size(), std::size_t { 6 } }) {
        SCOPED_TRACE(ahead);
        AFPFixture fixture(false);
        auto client = fixture.connect();
        ASSERT_TRUE(
            test::waitHoldingTheMainLoop([&] { return fixture.facade().listener().parkedConnectionCount() == 1; }));
        client->sendBytes(Bytes(request.begin(), request.begin() + static_cast<std::ptrdiff_t>(ahead)));
        // Waits until the server has really taken the bytes off the socket. Without this they
        // could still be in the kernel when the address is allowed, and the hand-over of bytes
        // read ahead would not be exercised.
        ASSERT_TRUE(test::waitHoldingTheMainLoop([&] { return test::readByPeer(client->localPort(), fixture.port()); }))
            << "the parked connection never read ahead";

        fixture.sharing.server->allowConnectionToIp("127.0.0.1");
        client->sendBytes(Bytes(request.begin() + static_cast<std::ptrdiff_t>(ahead), request.end()));
        EXPECT_TRUE(client->replyTo(kRequestID)) << "the request read ahead was lost at the hand-over";
        EXPECT_TRUE(client->afp(17)) << "the link did not go on from the request";
    }
}

TEST(AFPListener, AComputerThatClosesEveryParkedConnectionHasGivenUp)
{
    AFPFixture fixture(false);
    auto& listener = fixture.facade().listener();
    auto first = fixture.connect();
    auto second = fixture.connect();
    ASSERT_TRUE(test::waitHoldingTheMainLoop([&] { return listener.parkedConnectionCount() == 2; }));
    first->sendRequest(4, {}); // a client asks at once, then waits for the answer

    first->drop();
    ASSERT_TRUE(fixture.runUntil([&] { return listener.parkedConnectionCount() == 1; }))
        << "a closed parked connection is heard though nothing is served on it";
    EXPECT_EQ(fixture.countOf("gaveUp 127.0.0.1"), 0u) << "the other connection still waits";
    second->drop();
    ASSERT_TRUE(fixture.runUntil([&] { return fixture.countOf("gaveUp 127.0.0.1") == 1; }));
    EXPECT_EQ(listener.parkedConnectionCount(), 0u);
    // Giving up also clears what was known of the address, so it counts as undecided again and the
    // next connection leads to a new question.
    EXPECT_EQ(fixture.sharing.server->peerNames()->getDictForIp("127.0.0.1")->status, FSResolveNames::kUnknown);

    auto again = fixture.connect();
    // Matches by prefix, unlike countOf, because the text after the address may differ between the
    // first question and the second.
    const auto questions = [&] {
        const auto calls = fixture.sharing.delegate->calls();
        return std::count_if(
            calls.begin(), calls.end(), [](const auto& call) { return call.starts_with("canConnect 127.0.0.1"); });
    };
    ASSERT_TRUE(fixture.runUntil([&] { return questions() == 2; })) << "the computer coming back is asked about again";
}

TEST(AFPListener, ParksAFewConnectionsPerAddressClosingTheOldestFirst)
{
    AFPFixture fixture(false);
    std::vector<std::unique_ptr<test::AFPTestClient>> clients;
    // The bound is inclusive, so one more client connects than may be parked; the extra one pushes
    // out the first.
    for (std::size_t i = 0; i <= AFPListener::kMaxParkedPerAddress; ++i)
        clients.push_back(fixture.connect());
    EXPECT_TRUE(clients.front()->waitClosed());
    EXPECT_TRUE(test::waitHoldingTheMainLoop(
        [&] { return fixture.facade().listener().parkedConnectionCount() == AFPListener::kMaxParkedPerAddress; }));
    fixture.sharing.server->allowConnectionToIp("127.0.0.1");
    EXPECT_TRUE(clients.back()->call(4, {}));
}

TEST(AFPListener, AcceptsAndServesNewConnectionsWhileTheMainThreadIsHeld)
{
    AFPFixture fixture;
    std::vector<std::unique_ptr<test::AFPTestClient>> clients;
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        // This thread holds the main loop from here on: nothing below turns it.
        clients.push_back(fixture.connect());
        clients.back()->turnMainLoop = false;
        const auto opened = clients.back()->call(4, { 1, 4, 0, 0, 0, 0 });
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->errorCode, 0);
    }
    EXPECT_TRUE(test::waitHoldingTheMainLoop([&] { return fixture.facade().activeConnectionCount() == 3; }));
}

TEST(AFPListener, ClosesConnectionsOfADeniedAddress)
{
    AFPFixture fixture(false);
    auto parked = fixture.connect();
    auto alsoParked = fixture.connect();
    ASSERT_TRUE(test::waitHoldingTheMainLoop([&] { return fixture.facade().listener().parkedConnectionCount() == 2; }));
    fixture.sharing.server->denyConnectionToIp("127.0.0.1");
    EXPECT_TRUE(parked->waitClosed());
    EXPECT_TRUE(alsoParked->waitClosed());
    auto later = fixture.connect();
    EXPECT_TRUE(later->waitClosed());
    // The later connection was closed at once and never joined the parked ones, and the two parked
    // before the denial are gone from the count.
    EXPECT_EQ(fixture.facade().listener().parkedConnectionCount(), 0u);
}

TEST(AFPSession, HandsOutForkIDsThatAreFree)
{
    AFPSession session(nullptr);
    EXPECT_EQ(session.addFork(nullptr), 1);
    // Ids go upward from the last one given, so a freed id is not reused at once: after 1 is
    // removed the next is 3. Past 32767 the search starts again at 1 and skips what is taken. An
    // id of 0 means that none was free, so it is never a fork's id.
    EXPECT_EQ(session.addFork(nullptr), 2);
    session.removeFork(1);
    for (int id = 3; id <= 32767; ++id)
        ASSERT_EQ(session.addFork(nullptr), id);
    EXPECT_EQ(session.addFork(nullptr), 1); // after 32767, skipping 2
    EXPECT_EQ(session.addFork(nullptr), 0); // all taken
    session.removeFork(300);
    AFPSession taker(nullptr);
    taker.transferRecourcesFromSession(session);
    // 32767 ids less the removed 300. The transfer moves the ids and empties the old session, so
    // 300 is the one the new session can still give out.
    EXPECT_EQ(taker.usedForkIDs().size(), 32766u);
    EXPECT_EQ(taker.addFork(nullptr), 300);
    EXPECT_TRUE(session.usedForkIDs().empty());
}

TEST(AFPListener, RealDaemonSeesThePublishedService)
{
    test::AvahiTestDaemon daemon;
    if (!daemon.running())
        GTEST_SKIP() << "no private avahi-daemon here: " << daemon.problem();
    test::TempHome home;
    auto delegate = std::make_shared<test::RecordingFileServerDelegate>();
    FileServer server(delegate, delegate, "<XML></XML>", SharingSettings {}, std::make_shared<kit::net::AvahiDnsSd>());
    server.startServer();
    const std::uint16_t port = server.afpServer()->listener().port();
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    const std::string name = AFPListener::currDeviceNameEdited(host);
    std::string listing;
    // Tries up to five times, since the daemon may learn of the service a little late. The
    // semicolons are the field separators of the browser's parseable output; with them, port 4800
    // is not found inside 48001.
    for (int attempt = 0; attempt < 5 && listing.find(";" + std::to_string(port) + ";") == std::string::npos;
         ++attempt) {
        kit::RunLoop::main().runUntil([] { return false; }, 0.3); // lets the publication reach the daemon
        test::ChildProcess browser(test::AvahiTestDaemon::onBus("timeout 10 avahi-browse -rpt _afpovertcp._tcp"));
        listing = browser.readAll();
    }
    EXPECT_NE(listing.find(";IPv4;" + name + ";"), std::string::npos) << listing; // browsed by its type
    EXPECT_NE(listing.find(";" + std::to_string(port) + ";"), std::string::npos) << listing;
    server.stopServer();
}

TEST(AFPConnection, AFrameNotFinishedInTimeClosesItsConnection)
{
    test::ManualClockScope time;
    test::LogCapture log;
    AFPFixture fixture;
    auto idle = fixture.connect();
    auto holding = fixture.connect();
    ASSERT_TRUE(idle->call(4, {}));
    ASSERT_TRUE(holding->call(4, {}));
    holding->sendBytes(joined({ { 0, 2 }, be16(9), be32(0), be32(60000), be32(0), { 18, 0 } })); // 2 of 60000 bytes

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool closed = false;
    // The clock is moved again and again because the server may not have read the header yet when
    // it first moves, and the time for a body can only run once the frame has begun. The limit of
    // 20 seconds is real time, so a failure does not hang the test.
    while (!closed && std::chrono::steady_clock::now() < deadline) {
        time.clock().advance(SharingSettings::kFrameBodySeconds);
        closed = holding->waitClosed(0.05);
    }
    EXPECT_TRUE(closed);
    EXPECT_TRUE(idle->call(4, {})) << "a client between frames may stay silent";

    // Frames back to back, each read ending amid the next one: every frame gets its own time.
    const Bytes parameters = joined({ { 0, 2 }, be16(20), be32(0), be32(2), be32(0), { 16, 0 } });
    // Half of the 16-byte header. Each send therefore ends one frame and leaves eight bytes of the
    // next, so the server is never between frames when the clock moves.
    const Bytes header(parameters.begin(), parameters.begin() + 8);
    const Bytes rest(parameters.begin() + 8, parameters.end());
    auto streaming = fixture.connect();
    streaming->sendBytes(joined({ parameters, header }));
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        ASSERT_TRUE(streaming->nextFrame()) << "the frame that ended was answered";
        // Two thirds of the allowed time pass per frame. One timer kept across frames would run
        // out in the second round, at four thirds; restarted for each frame, it never does.
        time.clock().advance(SharingSettings::kFrameBodySeconds * 2 / 3);
        streaming->sendBytes(joined({ rest, header }));
    }
    EXPECT_FALSE(streaming->waitClosed(0.2));
    const auto lines = log.lines();
    // Exactly one drop is logged, the connection whose body never came; neither the silent nor the
    // streaming client adds a line.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                  [](const auto& line) { return line.find("AFP connection dropped") != std::string::npos; }),
        1);
}

TEST(AFPListener, ClosesConnectionsPastTheCapsAndLogsEachCapOnce)
{
    const struct {
        const char* what;
        std::size_t perAddress;
        std::size_t inAll;
        // The other cap is set to 10 in each case, so although both count the same loopback
        // connections, just the one under test can be reached.
        const char* logged;
    } cases[] = {
        { "per address", 2, 10, "AFP server refuses connections from 127.0.0.1 past 2" },
        { "in all", 10, 2, "AFP server refuses connections past 2 in all" },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        test::LogCapture log;
        AFPFixture fixture;
        SharingSettings settings;
        settings.maxConnectionsPerAddress = each.perAddress;
        settings.maxConnections = each.inAll;
        // The fixture has started the server with its own settings. Starting a running server
        // changes nothing, so it must be stopped before the caps can take effect.
        fixture.facade().stop();
        ASSERT_TRUE(fixture.facade().start(0, settings));
        std::vector<std::unique_ptr<test::AFPTestClient>> clients;
        for (int index = 0; index < 2; ++index) {
            clients.push_back(fixture.connect());
            ASSERT_TRUE(clients.back()->call(4, {}));
        }
        for (int index = 0; index < 2; ++index) {
            auto refused = fixture.connect();
            EXPECT_TRUE(refused->waitClosed());
        }
        const auto lines = log.lines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                      [&](const auto& line) { return line.find(each.logged) != std::string::npos; }),
            1);

        clients.front().reset(); // room again once a connection ends
        // The ended connection must leave the count before the next client comes, or that one
        // would still be over the cap and be closed.
        ASSERT_TRUE(fixture.runUntil([&] { return fixture.facade().activeConnectionCount() == 1; }));
        EXPECT_TRUE(fixture.connect()->call(4, {}));
    }
}

TEST(AFPListener, LetsEndedConnectionsAndTheirThreadsGoWithoutTheMainThread)
{
    const Bytes login = joined({ { 18, 0 }, pascal("AFP3.2"), pascal("No User Authent") });
    struct Case {
        const char* name;
        bool logsIn; // else the client drops the link amid its session, which is parked
    };
    const Case cases[] = { { "login, logout and DSICloseSession", true }, { "the client drops the link", false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AFPFixture fixture;
        // Repeated so that connections or threads left behind add up and show in the two counts
        // after the loop.
        for (int round = 0; round < 20; ++round) {
            auto client = fixture.connect();
            ASSERT_TRUE(client->call(4, {}));
            if (c.logsIn) {
                ASSERT_TRUE(client->call(2, login));
            }
            ASSERT_TRUE(client->afp(17)); // session work
            // Each link ends while the main thread is held: ending it must not need the main thread.
            client->turnMainLoop = false;
            if (c.logsIn) {
                ASSERT_TRUE(client->afp(20));
                client->sendRequest(1, {});
                EXPECT_TRUE(client->waitClosed());
            } else {
                client->drop();
            }
        }
        EXPECT_TRUE(test::waitHoldingTheMainLoop([&] { return fixture.facade().activeConnectionCount() == 0; }));
        // Waited for separately from the connection count, because a connection may be off the
        // count while its thread is still ending.
        EXPECT_TRUE(test::waitHoldingTheMainLoop([] { return threadsNamed("AFPConnection") == 0; }))
            << threadsNamed("AFPConnection") << " connection threads left";
    }
}
