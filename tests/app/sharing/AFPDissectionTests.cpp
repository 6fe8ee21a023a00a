// tshark dissects what the AFP server and a client said to each other, from a capture file made of
// the client's transcript (one TCP stream per connection), and finds nothing malformed.
#include "app/sharing/FileServer.h"
#include "app/sharing/afp/MRFSServer.h"
#include "kit/foundation/RunLoop.h"
#include "tests/app/sharing/AFPClientSession.h"
#include "tests/app/sharing/AFPTestClient.h"
#include "tests/app/sharing/FileServerTestSupport.h"
#include "tests/support/net/ChildProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using Bytes = std::vector<std::uint8_t>;
using test::be16;
using test::be32;
using test::joined;

// Writes the low byte first, whatever the host's own order: 0xA1B2C3D4 becomes D4 C3 B2 A1.
void putLittle32(Bytes& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The Internet checksum: the complement of the ones' complement sum of the 16-bit words. The
// checksum field must still be zero in the header passed in, and the header's length must be even,
// since a last odd byte would not be counted.
std::uint16_t ipChecksum(const Bytes& header)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < header.size(); i += 2)
        sum += static_cast<std::uint32_t>(header[i] << 8 | header[i + 1]);
    // One fold may carry again, hence the loop: 0x1FFFF becomes 0x10000 and then 1.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

// A pcap file of raw IPv4 packets: each connection one TCP stream between 127.0.0.1:clientPort
// and 127.0.0.1:serverPort, its pieces cut into segments with consistent sequence numbers.
class CaptureFile {
public:
    CaptureFile()
    {
        // The byte order of this magic number tells a reader how to take the other fields, so the
        // header and the packet records must all be written low byte first.
        putLittle32(bytes, 0xA1B2C3D4);
        bytes.insert(bytes.end(), { 2, 0, 4, 0 });
        putLittle32(bytes, 0);
        putLittle32(bytes, 0);
        putLittle32(bytes, 65535);
        // Packets therefore start at the IPv4 header, with no link layer in front.
        putLittle32(bytes, 101); // raw IP
    }

    // Writes the handshake and then the pieces in the order given, each piece flagged as sent by
    // the server or by the client. No closing segments are written, and an empty piece adds
    // nothing.
    void addStream(
        std::uint16_t clientPort, std::uint16_t serverPort, const std::vector<std::pair<bool, Bytes>>& pieces)
    {
        // Each side's next sequence number. The start values are arbitrary but must differ from
        // nothing else in the stream: they only have to advance consistently.
        std::uint32_t seq[2] = { 1000, 5000 }; // client, server
        // A SYN takes up one sequence number, so the client goes on from 1001 and the server's
        // answer acknowledges exactly that; the server then goes on from 5001.
        segment(clientPort, serverPort, seq[0]++, 0, 0x02, {}); // SYN
        segment(serverPort, clientPort, seq[1]++, seq[0], 0x12, {}); // SYN ACK
        segment(clientPort, serverPort, seq[0], seq[1], 0x10, {});
        for (const auto& [fromServer, data] : pieces) {
            // A piece of 3000 bytes becomes segments of 1400, 1400 and 200, which keeps the
            // packets well within the 16-bit length of IPv4. tshark puts them together again by
            // sequence number.
            for (std::size_t at = 0; at < data.size(); at += 1400) {
                const Bytes part(data.begin() + static_cast<std::ptrdiff_t>(at),
                    data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), at + 1400)));
                const int from = fromServer ? 1 : 0;
                // The acknowledgement is the other side's next sequence number, meaning that
                // everything written for it so far has arrived.
                segment(fromServer ? serverPort : clientPort, fromServer ? clientPort : serverPort, seq[from],
                    seq[1 - from], 0x18, part);
                // Data advances its sender's number by its size; a gap or an overlap here would
                // keep tshark from reassembling the requests.
                seq[from] += static_cast<std::uint32_t>(part.size());
            }
        }
    }

    void save(const std::filesystem::path& path) const
    {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

private:
    void segment(std::uint16_t from, std::uint16_t to, std::uint32_t seq, std::uint32_t ack, std::uint8_t flags,
        const Bytes& data)
    {
        // 0x50 is a header of five 32-bit words without options. The TCP checksum stays zero; just
        // the IP header gets a real one.
        const Bytes tcp = joined(
            { be16(from), be16(to), be32(seq), be32(ack), { 0x50, flags }, be16(65535), be16(0), be16(0), data });
        // The total length counts this 20-byte header too. The zero after the protocol number 6
        // holds the place of the checksum, bytes 10 and 11.
        Bytes ip = joined({ { 0x45, 0 }, be16(static_cast<std::uint16_t>(20 + tcp.size())), be16(0), { 0x40, 0, 64, 6 },
            be16(0), { 127, 0, 0, 1 }, { 127, 0, 0, 1 } });
        // Summed while its own field is zero, then stored there high byte first.
        const std::uint16_t sum = ipChecksum(ip);
        ip[10] = static_cast<std::uint8_t>(sum >> 8);
        ip[11] = static_cast<std::uint8_t>(sum);
        const Bytes packet = joined({ ip, tcp });
        // Each packet is one second later than the one before, across streams as well, so a second
        // stream follows the first in time.
        putLittle32(bytes, ++seconds);
        putLittle32(bytes, 0);
        // Captured and original length are equal, as no packet is cut.
        putLittle32(bytes, static_cast<std::uint32_t>(packet.size()));
        putLittle32(bytes, static_cast<std::uint32_t>(packet.size()));
        bytes.insert(bytes.end(), packet.begin(), packet.end());
    }

    Bytes bytes;
    std::uint32_t seconds = 0;
};

// tshark's verbose dissection of the capture: empty when tshark failed.
std::string dissect(const std::filesystem::path& capture, std::uint16_t port)
{
    // The server's port is whatever its listener reports, so tshark is told to decode it as DSI.
    // The timeout ends a hanging tshark with a failing status, and error output is read along with
    // the dissection.
    test::ChildProcess tshark(
        "timeout 20 tshark -n -r '" + capture.string() + "' -d tcp.port==" + std::to_string(port) + ",dsi -V 2>&1");
    // Read to the end before waiting, since a child blocked on a full pipe would not exit.
    const std::string dissected = tshark.readAll();
    return tshark.wait() == 0 ? dissected : std::string();
}

} // namespace

// Records two connections, one that asks for the server status and one that goes through a login
// session, and has tshark judge both. The asserts on the calls require a reply, not a zero error
// code; the judgement is on the form of the bytes.
TEST(AFPDissection, TsharkFindsEveryExchangeWellFormed)
{
    if (std::system("command -v tshark >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tshark is not installed";
    test::SharingFixture sharing("");
    sharing.server->allowConnectionToIp("127.0.0.1");
    const std::uint16_t port = sharing.server->afpServer()->listener().port();

    test::AFPTestClient status(port);
    ASSERT_TRUE(status.call(3, {}));
    // The server ends a status connection by itself, and waiting for that completes the transcript
    // before it is used.
    ASSERT_TRUE(status.waitClosed());

    test::AFPTestClient client(port);
    ASSERT_TRUE(client.call(4, joined({ { 1, 4 }, be32(0) })));
    const Bytes login = joined({ { 18, 0, 6 }, Bytes { 'A', 'F', 'P', '3', '.', '2' }, { 15 },
        Bytes { 'N', 'o', ' ', 'U', 's', 'e', 'r', ' ', 'A', 'u', 't', 'h', 'e', 'n', 't' } });
    ASSERT_TRUE(client.call(2, login));
    ASSERT_TRUE(client.afp(16));
    ASSERT_TRUE(client.call(2, joined({ { 37, 1 }, be32(0), be16(3) })));
    ASSERT_TRUE(client.afp(64, joined({ be16(3), be32(3), be32(77), { 'i', 'd', '1' } })));
    ASSERT_TRUE(client.afp(17, joined({ be16(1), be16(0) })));
    ASSERT_TRUE(client.afp(19));
    ASSERT_TRUE(client.afp(38, joined({ be16(1), be16(2) })));
    ASSERT_TRUE(client.afp(38, joined({ be16(0), be16(0) })));
    ASSERT_TRUE(client.afp(20));
    sharing.server->stopServer();
    // The transcript is taken after the connection has ended, so what the server sent while
    // stopping is in the capture too.
    ASSERT_TRUE(client.waitClosed());

    CaptureFile capture;
    capture.addStream(50001, port, status.transcript());
    capture.addStream(50002, port, client.transcript());
    const auto path = sharing.home.path() / "afp.pcap";
    capture.save(path);
    const std::string dissected = dissect(path, port);
    ASSERT_FALSE(dissected.empty());
    EXPECT_EQ(dissected.find("Malformed"), std::string::npos) << dissected;
    EXPECT_EQ(dissected.find("Expert Info (Error"), std::string::npos) << dissected;
    // Finding nothing malformed would also hold for a capture tshark did not take for AFP, so the
    // names of the exchanges must appear as well.
    for (const char* expected : { "Get Status", "Open Session", "Attention", "AFP3.2", "No User Authent", "FPLogin",
             "FPGetSrvrParms", "FPGetSrvrMsg", "FPGetUserInfo", "FPGetSessionToken", "FPLogout" }) {
        SCOPED_TRACE(expected);
        EXPECT_NE(dissected.find(expected), std::string::npos);
    }
}

// Sends the volume, file, fork, attribute and desktop requests in an order where later ones can
// use what earlier ones made, then has tshark judge the exchange. Apart from the fork open, a
// reply of any error code is accepted.
TEST(AFPDissection, TsharkFindsTheFileServiceWellFormed)
{
    if (std::system("command -v tshark >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tshark is not installed";
    test::SharingFixture sharing("<File key=\"5\" name=\"Doc.qlf\" systemName=\"doc.qlf\"/>");
    {
        std::ofstream(sharing.volume / "doc.qlf") << "document";
    }
    sharing.server->allowConnectionToIp("127.0.0.1");
    const std::uint16_t port = sharing.server->afpServer()->listener().port();
    test::AFPClientSession session(port, "Quillon");
    using test::AFPClientSession;
    ASSERT_TRUE(session.request(joined({ { 17, 0 }, be16(session.volumeID), be16(0x0FFF) })));
    ASSERT_TRUE(session.getFileDirParms(2, "Doc.qlf", 0xEF3F, 0));
    // The empty path asks for the root itself, so just the folder bitmap matters.
    ASSERT_TRUE(session.getFileDirParms(2, "", 0, 0xBF3F));
    ASSERT_TRUE(session.enumerate(2, "", 1, 1000));
    ASSERT_TRUE(session.createDir(2, "Plans"));
    ASSERT_TRUE(session.createFile(2, "New.qlf"));
    const auto fork = session.openFork(2, "New.qlf", false, 3);
    ASSERT_TRUE(fork && fork->errorCode == 0);
    // The fork ID follows the two-byte bitmap in the reply, and the requests below need it.
    const auto forkID = static_cast<std::uint16_t>(AFPClientSession::big(fork->payload, 2, 2));
    ASSERT_TRUE(session.writeExt(forkID, 0, Bytes(3000, 'a')));
    // Offset 0 counted from the end appends, so the fork is then 3010 bytes long and the read of
    // 5000 below reaches past its end.
    ASSERT_TRUE(session.writeExt(forkID, 0, Bytes(10, 'b'), true));
    ASSERT_TRUE(session.readExt(forkID, 0, 5000));
    ASSERT_TRUE(session.request(joined({ { 14, 0 }, be16(forkID), be16(0x0A00) })));
    ASSERT_TRUE(session.request(joined({ { 59, 0 }, be16(forkID), be32(0), be32(0), be32(0), be32(10) })));
    ASSERT_TRUE(session.request(joined({ { 11, 0 }, be16(forkID) })));
    ASSERT_TRUE(session.closeFork(forkID));
    ASSERT_TRUE(session.setExtAttr("Doc.qlf", "note", Bytes { 'h', 'i' }));
    ASSERT_TRUE(session.listExtAttrs("Doc.qlf", 1000));
    ASSERT_TRUE(session.getExtAttr("Doc.qlf", "note", 100));
    ASSERT_TRUE(session.removeExtAttr("Doc.qlf", "note"));
    ASSERT_TRUE(session.rename(2, "New.qlf", "Old.qlf"));
    // Moves into Plans under the old name, which the remove below relies on with its path
    // Plans/Old.qlf.
    ASSERT_TRUE(session.moveAndRename(2, "Old.qlf", 2, "Plans", ""));
    ASSERT_TRUE(session.remove(2, "Plans/Old.qlf"));
    ASSERT_TRUE(session.request(joined({ { 48, 0 }, be16(session.volumeID) })));
    ASSERT_TRUE(session.request(joined({ { 49, 0 }, be16(session.volumeID) })));
    ASSERT_TRUE(session.request(joined({ { 10, 0 }, be16(session.volumeID) })));
    // Closing the volume comes last because the requests before it name its ID.
    ASSERT_TRUE(session.request(joined({ { 2, 0 }, be16(session.volumeID) })));

    CaptureFile capture;
    capture.addStream(50003, port, session.client.transcript());
    const auto path = sharing.home.path() / "afp-files.pcap";
    capture.save(path);
    const std::string dissected = dissect(path, port);
    ASSERT_FALSE(dissected.empty());
    EXPECT_EQ(dissected.find("Malformed"), std::string::npos) << dissected;
    EXPECT_EQ(dissected.find("Expert Info (Error"), std::string::npos) << dissected;
    for (const char* expected : { "FPOpenVol", "FPGetVolParms", "FPGetFileDirParms", "FPEnumerateExt2", "FPCreateDir",
             "FPCreateFile", "FPOpenFork", "FPWriteExt", "FPReadExt", "FPGetForkParms", "FPByteRangeLockExt",
             "FPFlushFork", "FPCloseFork", "FPSetExtAttr", "FPListExtAttrs", "FPGetExtAttr", "FPRemoveExtAttr",
             "FPRename", "FPMoveAndRename", "FPDelete", "FPOpenDT", "FPCloseDT", "FPFlush", "FPCloseVol", "Doc.qlf" }) {
        SCOPED_TRACE(expected);
        EXPECT_NE(dissected.find(expected), std::string::npos);
    }
}
