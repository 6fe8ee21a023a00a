/*
 * Checks the NetBIOS naming code at three depths: names turned into encoded fields, datagrams
 * built and read byte by byte, and a live service talking over loopback UDP. The packet tests
 * compare against hex written by hand and let tshark judge the same bytes. The service tests share
 * a fixture that replaces the machine's interface list, points the service at the ports of two
 * listening peers and then counts what arrives there. Since the service runs on the main loop, a
 * test has to turn that loop before it can expect traffic. A query sent by the fixture serves as
 * the barrier: once its answers are back, earlier sends can be counted.
 */
#include "app/foundation/InterfaceAddresses.h"
#include "app/sharing/netbios/Nbns.h"
#include "app/sharing/netbios/NbnsPackets.h"
#include "kit/foundation/RunLoop.h"
#include "tests/app/sharing/UdpPeer.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/Patience.h"
#include "tests/support/TempHome.h"
#include "tests/support/net/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

using test::Bytes;
using test::fromHex;

constexpr const char* kDevice = "Anna's iPad (2)";
// Appears in the expected datagrams as C0A80117: 192 is C0, 168 is A8, 1 is 01 and 23 is 17.
constexpr const char* kOwnAddress = "192.168.1.23";

// A name field from its 32 letters.
std::string field(std::string_view letters)
{
    // The leading 20 is the length byte, 32 in hex, and the closing 00 ends the name, so a field
    // takes 34 bytes. Each letter is written as the hex of its character code: "CA" becomes 4341.
    std::string hex = "20";
    for (const char letter : letters) {
        static constexpr char digits[] = "0123456789ABCDEF";
        hex += digits[static_cast<unsigned char>(letter) >> 4];
        hex += digits[static_cast<unsigned char>(letter) & 15];
    }
    return hex + "00";
}

// Both constants stop at 30 letters, two for each of the 15 name characters. Tests append the last
// two for the suffix byte, counting A as 0: "CA" is 0x20, "BO" is 0x1E.
const std::string kDeviceLetters = "EBEOEOEBFDEJFAEBEEDCCACACACACA"; // "ANNASIPAD2" and five spaces
const std::string kHomeLetters = "EIEPENEFCACACACACACACACACACACA"; // "HOME" and eleven spaces

// Makes a loopback address the machine's only interface while alive (by default playing the
// platform's Wi-Fi interface).
struct OwnInterface {
    OwnInterface(const std::string& address, const std::string& netmask, const std::string& name = "en0")
    {
        // The source is process-wide, so two of these must not overlap: the first to be destroyed
        // would clear the other's list. The lambda copies the strings, as it is called after the
        // constructor's arguments are gone.
        InterfaceAddresses::setListSource([=] {
            return std::optional(std::vector<InterfaceAddress> { { name, address, netmask } });
        });
    }
    ~OwnInterface() { InterfaceAddresses::setListSource({}); }
};

} // namespace

TEST(NetbiosNames, DeviceNamesAndWorkgroupsBecomeNetbiosNames)
{
    // The two conversions differ on the same text. A device name keeps only letters and digits and
    // turns ë into E, while a workgroup keeps spaces, apostrophes and brackets but drops the ë.
    // Both stop at 15 characters, which is why the long name ends in "WORKGR" in one and in "WOR"
    // in the other, and both have a fallback when nothing is left.
    const struct {
        const char* text;
        const char* device;
        const char* workgroup;
    } cases[] = {
        { "Anna's iPad (2)", "ANNASIPAD2", "ANNA'S IPAD (2)" },
        { "?? ·· !!", "IOSDEVICE", "!!" },
        { "Zoë's Café", "ZOESCAFE", "ZO'S CAF" },
        { "home", "HOME", "HOME" },
        { "A very long workgroup name", "AVERYLONGWORKGR", "A VERY LONG WOR" },
        { "", "IOSDEVICE", "WORKGROUP" },
    };
    const NetbiosNameEncoder encoder;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.text);
        EXPECT_EQ(currDeviceNameEdited(each.text), each.device);
        EXPECT_EQ(encoder.workgroupName(each.text), each.workgroup);
    }
}

TEST(NetbiosNames, FieldsEncodeAndDecodeTheirNames)
{
    const NetbiosNameEncoder encoder;
    const struct {
        const char* name;
        std::uint8_t suffix;
        std::string letters;
    } cases[] = {
        { "FRED", 0x20, "EGFCEFEECACACACACACACACACACACACA" },
        { "ANNASIPAD2", 0x00, kDeviceLetters + "AA" },
        { "HOME", 0x1E, kHomeLetters + "BO" },
        { "IOSDEVICE", 0x03, "EJEPFDEEEFFGEJEDEFCACACACACACAAD" },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const auto encoded = encoder.field(each.name, each.suffix);
        EXPECT_EQ(Bytes(encoded.begin(), encoded.end()), fromHex(field(each.letters)));
        // Skips the length byte in front and leaves out the closing zero, since decoding takes
        // just the 32 letters.
        const auto decoded = NetbiosNameEncoder::decode(std::span(encoded).subspan(1, 32));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->name, each.name);
        EXPECT_EQ(decoded->suffix, each.suffix);
    }
    // A half byte is written as a letter from A to P, so Z has no value to decode to.
    const Bytes notLetters(32, 'Z');
    EXPECT_FALSE(NetbiosNameEncoder::decode(notLetters));
}

TEST(NbnsPackets, GoldenDatagramsThatTsharkReads)
{
    using namespace nbns_packets;
    const NetbiosNameEncoder encoder;
    const std::string own = kOwnAddress;
    // The tail of a unique name's record: time to live 0, six bytes of data, flags 0000 and the
    // address. The workgroup cases spell theirs out because a group name carries the flags 8000.
    const std::string address = "00000000 0006 0000 C0A80117";
    // Type and class of the question. The C00C that follows it in registrations points back to
    // offset 12, where the question's name starts right after the 12-byte header, so the name is
    // not repeated.
    const std::string query = "0020 0001";
    const struct {
        const char* what;
        Bytes datagram;
        std::string hex;
        std::uint16_t port;
        const char* protocol;
    } cases[] = {
        { "device 0x20", registration(encoder, kDeviceRegistration20, "ANNASIPAD2", 0x20, false, own),
            "5714 2910 0001 0000 0000 0001" + field(kDeviceLetters + "CA") + query + "C00C 0020 0001 " + address, 137,
            "nbns" },
        { "device 0x03", registration(encoder, kDeviceRegistration03, "ANNASIPAD2", 0x03, false, own),
            "5715 2910 0001 0000 0000 0001" + field(kDeviceLetters + "AD") + query + "C00C 0020 0001 " + address, 137,
            "nbns" },
        { "device 0x00", registration(encoder, kDeviceRegistration00, "ANNASIPAD2", 0x00, false, own),
            "5716 2910 0001 0000 0000 0001" + field(kDeviceLetters + "AA") + query + "C00C 0020 0001 " + address, 137,
            "nbns" },
        { "workgroup 0x00", registration(encoder, kWorkgroupRegistration00, "HOME", 0x00, true, own),
            "5703 2910 0001 0000 0000 0001" + field(kHomeLetters + "AA") + query
                + "C00C 0020 0001 0000 0000 0006 8000 C0A80117",
            137, "nbns" },
        { "workgroup 0x1E", registration(encoder, kWorkgroupRegistration1E, "HOME", 0x1E, true, own),
            "5704 2910 0001 0000 0000 0001" + field(kHomeLetters + "BO") + query
                + "C00C 0020 0001 0000 0000 0006 8000 C0A80117",
            137, "nbns" },
        { "browser query", browserQuery(encoder, "HOME"),
            "5705 0110 0001 0000 0000 0000" + field(kHomeLetters + "BN") + query, 137, "nbns" },
        { "positive answer", positiveResponse(encoder, 0x8123, "ANNASIPAD2", 0x20, own),
            "8123 8580 0000 0001 0000 0000" + field(kDeviceLetters + "CA") + "0020 0001 0003 F480 0006 0000 C0A80117",
            137, "nbns" },
        { "node status", nodeStatusRequest(kFirstNodeStatusId),
            "0475 0000 0001 0000 0000 0000" + field("CKAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA") + "0021 0001", 137, "nbns" },
        { "host announcement", hostAnnouncement(encoder, "ANNASIPAD2", "HOME", own, 138),
            "110A 2730 C0A80117 008A 00C2 0000" + field(kDeviceLetters + "AA") + field(kHomeLetters + "BN")
                + "FF534D42 25" + std::string(54, '0') + "11 0000 2800" + std::string(36, '0')
                + "2800 5600 03 00 0100 0100 0200 3900" + "5C4D41494C534C4F545C42524F57534500" // \MAILSLOT\BROWSE
                + "01 02 C0D40100 414E4E41534950414432000000000000 04 09 039A0100 0F 01 55AA 6E65746469736B00",
            138, "browser" },
    };
    test::TempHome home;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        EXPECT_EQ(each.datagram, fromHex(each.hex));
        // A fresh capture for each case keeps tshark's complaints tied to the datagram named in
        // the trace.
        test::UdpCapture capture;
        capture.add(each.datagram, each.port, each.port);
        EXPECT_EQ(capture.tsharkComplaints(home.path() / "nbns.pcap", each.protocol), "");
    }
    // 14 header bytes, two names of 34 and 126 bytes of SMB message make 208. The length inside
    // the header, 00C2 or 194, leaves out the 14 header bytes, so a change to the message has to
    // move both numbers.
    EXPECT_EQ(hostAnnouncement(encoder, "ANNASIPAD2", "HOME", own, 138).size(), 208u);
    test::UdpCapture announcement;
    announcement.add(hostAnnouncement(encoder, "ANNASIPAD2", "HOME", own, 138), 138, 138);
    EXPECT_EQ(announcement.tsharkField(home.path() / "announcement.pcap", "browser.server"), "ANNASIPAD2\n");
}

TEST(NbnsPackets, ShortOrLyingDatagramsAreNotRead)
{
    using namespace nbns_packets;
    const NetbiosNameEncoder encoder;
    const Bytes query = fromHex("0042 0110 0001 0000 0000 0000" + field(kDeviceLetters + "CA") + "0020 0001");
    ASSERT_TRUE(readNameQuery(query));
    // The query is 50 bytes long and nothing in it is optional, so each shorter prefix, from 0 to
    // 49 bytes, has to be refused.
    for (std::size_t length = 0; length < query.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_FALSE(readNameQuery(std::span(query).first(length)));
    }
    const struct {
        const char* what;
        Bytes datagram;
    } refusedQueries[] = {
        { "a name length past the datagram",
            [&] {
                Bytes lying = query;
                // Offset 12 holds the name's length. 0x3F claims 63 letters from offset 13, which
                // would end at 76 in a datagram of 50 bytes.
                lying[12] = 0x3F;
                return lying;
            }() },
        { "ends after the question's type",
            fromHex("2103 0110 0001 0F01 2020 2041 2047 4747 4747 4741 4147 4741 4147 4147 4747 4747"
                    "4741 4147 4741 4147 4141 4747 4700 0020") },
    };
    for (const auto& each : refusedQueries) {
        SCOPED_TRACE(each.what);
        EXPECT_FALSE(readNameQuery(each.datagram));
    }

    // The name fills offsets 12 to 45, type and class follow up to 49, then time to live and data
    // length, which puts the count of names at 56 and the first name at 57. The cases below change
    // bytes by these offsets, so they move with any change to this text.
    Bytes status = fromHex("0475 8400 0000 0001 0000 0000" + field("CKAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA")
        + "0021 0001 00000000 0041 01" + "444553 4B544F 502D37 202020 202020 00 0400");
    const auto read = readNodeStatus(status);
    ASSERT_TRUE(read);
    // The spaces that pad the name to 15 characters are gone after reading.
    EXPECT_EQ(read->firstName, "DESKTOP-7");
    EXPECT_EQ(read->transactionId, 0x0475);
    const struct {
        const char* what;
        Bytes datagram;
    } refused[] = {
        { "no names",
            [&] {
                Bytes noNames = status;
                noNames[56] = 0;
                // With the count at 0 there is no first name to return, although the name's bytes
                // still follow.
                return noNames;
            }() },
        { "table cut short", Bytes(status.begin(), status.begin() + 60) },
        { "question name not the 32 letters asked for",
            fromHex("2871 8430 2B84 10F9 2B10 0000 0000 0021 0084 302B 8C10 F92B 1000 0000 0000 21AB 0020 A47A"
                    "8080 8080 8080 8080 8080 8080 8080 8080 8080 8080 8080 8080 8080 8080 8080 8080") },
        { "question name without its end",
            [&] {
                Bytes unended = status;
                // Offset 45 is the zero that closes the question's name.
                unended[45] = 0x01;
                return unended;
            }() },
    };
    for (const auto& each : refused) {
        SCOPED_TRACE(each.what);
        EXPECT_FALSE(readNodeStatus(each.datagram));
    }
}

// Has to stay below kDeviceLetters: these strings are built at start-up in the order they are
// written, and this one reads the other.
const std::string kDeviceQuestion = field(kDeviceLetters + "CA") + "0020 0001";

Bytes nameQuery(std::uint16_t id, const std::string& question)
{
    Bytes query = fromHex("0000 0110 0001 0000 0000 0000" + question);
    // The id goes out high byte first, over the four zeros that hold its place in the text.
    query[0] = static_cast<std::uint8_t>(id >> 8);
    query[1] = static_cast<std::uint8_t>(id);
    return query;
}

// The service on 127.0.0.2 with 127.0.0.3 as its broadcast address, two peers listening there.
struct LoopbackNbns {
    explicit LoopbackNbns(const std::string& workgroup = "HOME", const std::string& interfaceName = "en0")
        : own("127.0.0.2", "255.255.255.254", interfaceName)
    {
        SharingSettings settings;
        settings.bindAddress = "127.0.0.2";
        settings.netbiosNamePort = names.port();
        settings.netbiosDatagramPort = datagrams.port();
        settings.deviceName = kDevice;
        service = std::make_unique<Nbns>(settings, workgroup, kit::net::SocketLoop::main());
    }

    // Asks the service for the device name from `peer` and waits for the four answers, so that
    // whatever the service was due to send before has been sent.
    void settle(test::UdpPeer& peer)
    {
        // A peer keeps what it received, so answers to earlier calls are still counted and the
        // wait is for four more than now.
        const auto answersBefore = answers(peer);
        peer.send(nameQuery(0x5151, kDeviceQuestion), "127.0.0.2", names.port());
        ASSERT_TRUE(kit::RunLoop::main().runUntil(
            [&] {
                peer.poll();
                return answers(peer) == answersBefore + 4;
            },
            test::kPatience));
    }
    static std::size_t answers(const test::UdpPeer& peer, std::uint16_t id = 0x5151)
    {
        return static_cast<std::size_t>(
            std::count_if(peer.received.begin(), peer.received.end(), [id](const auto& datagram) {
                // Byte 2 is 0x85 in a positive answer, against 0x29 in a registration and 0x01 in
                // a query. The id then separates the answers to settle from those to a test's own
                // question.
                return datagram.data.size() > 2 && datagram.data[2] == 0x85 && datagram.data[0] == id >> 8
                    && datagram.data[1] == (id & 0xFF);
            }));
    }
    // Leaves out the answers that settle itself caused when it asked from this peer.
    std::size_t nameDatagrams() { return names.poll() - answers(names); }

    // The order of these members matters: the peers exist before their ports are read and the
    // interface before the service is made, and on the way out the service goes first.
    test::UdpPeer names { "127.0.0.3", 0 };
    test::UdpPeer datagrams { "127.0.0.3", 0 };
    OwnInterface own;
    std::unique_ptr<Nbns> service;
};

TEST(Nbns, ServesOnAnInterfaceOfAnyNameWithTheBroadcastOfItsNetmask)
{
    for (const char* name : { "enp0s3", "lan0", "wlp2s0" }) {
        SCOPED_TRACE(name);
        LoopbackNbns nbns("HOME", name);
        nbns.service->start();
        nbns.settle(nbns.names);
        // Four rounds of five registrations and four browser queries make 24. The host
        // announcements go to the other port and are counted there.
        EXPECT_EQ(nbns.nameDatagrams(), 4u * 5 + 4) << "registered and announced to 127.0.0.3 (127.0.0.2/31)";
        EXPECT_EQ(nbns.datagrams.poll(), 1u + 4);
        ASSERT_FALSE(nbns.names.received.empty());
        const auto& registration = nbns.names.received.front().data;
        // A registration ends with the address it claims. The extra parentheses keep the commas in
        // the braces from splitting the macro's arguments.
        EXPECT_EQ(Bytes(registration.end() - 4, registration.end()), (Bytes { 127, 0, 0, 2 }));
    }
}

TEST(Nbns, AnnouncesOnItsScheduleAndFallsSilentAtStop)
{
    // Declared before the fixture so that the service is created and destroyed while the manual
    // clock is in place.
    test::ManualClockScope time;
    LoopbackNbns nbns;
    nbns.service->start();
    ASSERT_TRUE(nbns.service->running());
    // Five registrations, then three times a pair and the registrations, then one more pair.
    const std::size_t firstNames = 4 * 5 + 4;
    const std::size_t firstAnnouncements = 1 + 4;
    nbns.settle(nbns.names);
    EXPECT_EQ(nbns.nameDatagrams(), firstNames);
    EXPECT_EQ(nbns.datagrams.poll(), firstAnnouncements);
    const std::uint16_t firstIds[] = { 0x5714, 0x5715, 0x5716, 0x5703, 0x5704, 0x5705 };
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(nbns.names.received[i].data[0] << 8 | nbns.names.received[i].data[1], firstIds[i]);
    EXPECT_EQ(nbns.datagrams.received[0].data.size(), 208u);

    std::size_t pairs = 0;
    for (const double at : { 60.0, 120.0, 240.0, 480.0, 720.0, 1440.0, 2160.0 }) {
        SCOPED_TRACE(at);
        // The listed times are absolute, so each round first stops one unit short. From 60 the
        // clock goes to 119, where nothing new may have been sent, and then to 120, where one more
        // pair is due.
        time.clock().advance(at - time.clock().now() - 1);
        nbns.settle(nbns.names);
        EXPECT_EQ(nbns.nameDatagrams(), firstNames + pairs) << "nothing before it is due";
        time.clock().advance(1);
        ++pairs;
        nbns.settle(nbns.names);
        // settle only proves that the name port is up to date. The announcement arrives on a
        // different socket, so it is waited for separately.
        ASSERT_TRUE(kit::RunLoop::main().runUntil(
            [&] { return nbns.datagrams.poll() == firstAnnouncements + pairs; }, test::kPatience));
        EXPECT_EQ(nbns.nameDatagrams(), firstNames + pairs);
    }
    nbns.service->stop();
    // Far beyond the gap of 720 between the last announcements, so a timer that survived the stop
    // would have come due.
    time.clock().advance(5000);
    test::UdpPeer computer("127.0.0.4", 0);
    kit::RunLoop::main().runUntil([] { return false; }, 0); // serves whatever came due
    EXPECT_EQ(nbns.nameDatagrams(), firstNames + pairs);
    EXPECT_EQ(nbns.datagrams.poll(), firstAnnouncements + pairs);
}

TEST(Nbns, AnswersQueriesForItsNameToTheAskingPort)
{
    LoopbackNbns nbns;
    nbns.service->start();
    test::UdpPeer computer("127.0.0.4", 0);
    const struct {
        std::string letters;
        std::size_t answers;
    } cases[] = {
        { kDeviceLetters + "CA", 4 }, // ANNASIPAD2<20>
        { kDeviceLetters + "AA", 4 }, // ANNASIPAD2<00>
        { kDeviceLetters + "AD", 4 }, // ANNASIPAD2<03>
        { kDeviceLetters + "BL", 0 }, // ANNASIPAD2<1B>
        { "EBEOEOEBFDEJFAEBEEDCDCCACACACACA", 0 }, // ANNASIPAD22<20>
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.letters);
        computer.received.clear();
        computer.send(nameQuery(0x4242, field(each.letters) + "0020 0001"), "127.0.0.2", nbns.names.port());
        // Asking from the same peer gives silence a limit: when these four answers are in, any to
        // the question before would have come too. A refused name therefore leaves exactly four
        // datagrams.
        nbns.settle(computer);
        ASSERT_EQ(computer.received.size(), each.answers + 4);
        const auto suffix = NetbiosNameEncoder::decode(Bytes(each.letters.begin(), each.letters.end()))->suffix;
        for (std::size_t i = 0; i < each.answers; ++i) {
            EXPECT_EQ(computer.received[i].data,
                nbns_packets::positiveResponse(NetbiosNameEncoder(), 0x4242, "ANNASIPAD2", suffix, "127.0.0.2"));
            EXPECT_EQ(computer.received[i].port, nbns.names.port());
        }
    }
}

TEST(Nbns, NmblookupFindsTheDevice)
{
    OwnInterface own("127.0.0.1", "255.0.0.0");
    SharingSettings settings;
    settings.bindAddress = "127.0.0.1";
    settings.netbiosDatagramPort = 0;
    settings.deviceName = kDevice;
    Nbns service(settings, "WORKGROUP", kit::net::SocketLoop::main());
    service.start();
    // No name port is set here, because nmblookup asks on the standard one. Where that port cannot
    // be had the test is skipped, not failed.
    if (!service.running())
        GTEST_SKIP() << "UDP port 137 on 127.0.0.1 is taken or not allowed";
    auto lookup = [](const std::string& name) {
        std::string output;
        std::atomic<bool> done = false;
        // The child is read on a thread of its own because the service answers on the main loop.
        // Blocking here would leave nmblookup waiting for a reply that could not be sent.
        std::jthread child([&] {
            // The time limit also bounds the join below, which would otherwise wait as long as the
            // child runs.
            test::ChildProcess nmblookup("timeout 20 nmblookup -B 127.0.0.1 '" + name + "' 2>&1");
            output = nmblookup.readAll();
            done = true;
            // Makes the loop look at the flag again now that it is set, instead of sleeping on
            // with nothing else to wake it.
            kit::RunLoop::main().wakeUp();
        });
        kit::RunLoop::main().runUntil([&] { return done.load(); }, test::kPatience);
        child.join();
        return output;
    };
    EXPECT_NE(lookup("ANNASIPAD2").find("127.0.0.1 ANNASIPAD2<00>"), std::string::npos);
    // The "#1b" asks for suffix 1B, which the device does not register.
    EXPECT_EQ(lookup("ANNASIPAD2#1b").find("127.0.0.1 ANNASIPAD2"), std::string::npos);
}
