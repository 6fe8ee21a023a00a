// tshark dissects what the AFP server and a client said to each other, from a capture file made of
// the client's transcript (one TCP stream per connection), and finds nothing malformed.
#include "app/filemanager/sharing/FileServer.h"
#include "app/filemanager/sharing/MRFSServer.h"
#include "kit/foundation/RunLoop.h"
#include "tests/app/filemanager/sharing/AFPTestClient.h"
#include "tests/app/filemanager/sharing/FileServerTestSupport.h"
#include "tests/support/net/ChildProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using Bytes = std::vector<std::uint8_t>;
using test::be16;
using test::be32;
using test::joined;

// Appends the lowest byte first whatever the machine's own order, so 0xA1B2C3D4 becomes D4 C3 B2
// A1.
void putLittle32(Bytes& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Adds the header as big-endian 16-bit words, folds the carries back in and inverts the result.
// The checksum field must still be zero when this runs. Folding has to loop because it can carry
// again: 0x1FFFF becomes 0x10000, then 1, and the result is 0xFFFE.
std::uint16_t ipChecksum(const Bytes& header)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < header.size(); i += 2)
        sum += static_cast<std::uint32_t>(header[i] << 8 | header[i + 1]);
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
        // The byte order of this first number tells a reader how to take all later header fields,
        // so they too go through putLittle32.
        putLittle32(bytes, 0xA1B2C3D4);
        bytes.insert(bytes.end(), { 2, 0, 4, 0 });
        putLittle32(bytes, 0);
        putLittle32(bytes, 0);
        putLittle32(bytes, 65535);
        putLittle32(bytes, 101); // raw IP
    }

    void addStream(
        std::uint16_t clientPort, std::uint16_t serverPort, const std::vector<std::pair<bool, Bytes>>& pieces)
    {
        // A SYN uses up one sequence number, hence the increments: after the handshake the client
        // continues at 1001 and the server at 5001, and each acknowledges the other's next number.
        std::uint32_t seq[2] = { 1000, 5000 }; // client, server
        segment(clientPort, serverPort, seq[0]++, 0, 0x02, {}); // SYN
        segment(serverPort, clientPort, seq[1]++, seq[0], 0x12, {}); // SYN ACK
        segment(clientPort, serverPort, seq[0], seq[1], 0x10, {});
        for (const auto& [fromServer, data] : pieces) {
            // A piece of 3000 bytes becomes segments of 1400, 1400 and 200, and an empty piece
            // adds none. Small segments also keep the packet length within its 16-bit field.
            for (std::size_t at = 0; at < data.size(); at += 1400) {
                const Bytes part(data.begin() + static_cast<std::ptrdiff_t>(at),
                    data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), at + 1400)));
                const int from = fromServer ? 1 : 0;
                segment(fromServer ? serverPort : clientPort, fromServer ? clientPort : serverPort, seq[from],
                    seq[1 - from], 0x18, part);
                // Only the sender's number advances. The other side's next segment then
                // acknowledges exactly the bytes written so far, which lets the dissector join the
                // stream without gaps.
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
        // 0x50 declares a TCP header of 20 bytes without options. The TCP checksum stays zero;
        // only the IP header gets a computed one.
        const Bytes tcp = joined(
            { be16(from), be16(to), be32(seq), be32(ack), { 0x50, flags }, be16(65535), be16(0), be16(0), data });
        Bytes ip = joined({ { 0x45, 0 }, be16(static_cast<std::uint16_t>(20 + tcp.size())), be16(0), { 0x40, 0, 64, 6 },
            be16(0), { 127, 0, 0, 1 }, { 127, 0, 0, 1 } });
        // Computed while bytes 10 and 11 are zero, then stored there with the high byte first.
        const std::uint16_t sum = ipChecksum(ip);
        ip[10] = static_cast<std::uint8_t>(sum >> 8);
        ip[11] = static_cast<std::uint8_t>(sum);
        const Bytes packet = joined({ ip, tcp });
        // The counter belongs to the file, not to a stream, so time stamps rise by one second per
        // packet across all streams.
        putLittle32(bytes, ++seconds);
        putLittle32(bytes, 0);
        // Captured length and original length are equal because no packet is cut short.
        putLittle32(bytes, static_cast<std::uint32_t>(packet.size()));
        putLittle32(bytes, static_cast<std::uint32_t>(packet.size()));
        bytes.insert(bytes.end(), packet.begin(), packet.end());
    }

    Bytes bytes;
    std::uint32_t seconds = 0;
};

} // namespace

TEST(AFPDissection, TsharkFindsEveryExchangeWellFormed)
{
    if (std::system("command -v tshark >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tshark is not installed";
    test::SharingFixture sharing("");
    sharing.server->allowConnectionToIp("127.0.0.1");
    const std::uint16_t port = sharing.server->afpServer()->listener().port();

    // The status request has a connection to itself, which the server closes after answering.
    test::AFPTestClient status(port);
    ASSERT_TRUE(status.call(3, {}));
    ASSERT_TRUE(status.waitClosed());

    test::AFPTestClient client(port);
    ASSERT_TRUE(client.call(4, joined({ { 1, 4 }, be32(0) })));
    // Both strings carry their length in front: 6 for the version and 15 for the login method.
    // Changing either text means changing its count.
    const Bytes login = joined({ { 18, 0, 6 }, Bytes { 'A', 'F', 'P', '3', '.', '2' }, { 15 },
        Bytes { 'N', 'o', ' ', 'U', 's', 'e', 'r', ' ', 'A', 'u', 't', 'h', 'e', 'n', 't' } });
    ASSERT_TRUE(client.call(2, login));
    ASSERT_TRUE(client.afp(16));
    ASSERT_TRUE(client.call(2, joined({ { 37, 1 }, be32(0), be16(3) })));
    ASSERT_TRUE(client.afp(64, joined({ be16(3), be32(3), be32(77), { 'i', 'd', '1' } })));
    ASSERT_TRUE(client.afp(17, joined({ be16(1), be16(0) })));
    ASSERT_TRUE(client.afp(19));
    ASSERT_TRUE(client.afp(20));
    // Stopping the server ends the session from its side; waiting for the close makes the
    // transcript complete before it is written out.
    sharing.server->stopServer();
    ASSERT_TRUE(client.waitClosed());

    CaptureFile capture;
    // The client ports are made up and need only differ, so that the two conversations stay
    // separate streams.
    capture.addStream(50001, port, status.transcript());
    capture.addStream(50002, port, client.transcript());
    const auto path = sharing.home.path() / "afp.pcap";
    capture.save(path);
    // The server's port changes from run to run, so tshark is told to read it as DSI. A run that
    // hangs is ended by timeout, whose non-zero status fails the check below.
    test::ChildProcess tshark(
        "timeout 20 tshark -n -r '" + path.string() + "' -d tcp.port==" + std::to_string(port) + ",dsi -V 2>&1");
    const std::string dissected = tshark.readAll();
    EXPECT_EQ(tshark.wait(), 0);
    EXPECT_EQ(dissected.find("Malformed"), std::string::npos) << dissected;
    EXPECT_EQ(dissected.find("Expert Info (Error"), std::string::npos) << dissected;
    // Finding no errors would also be true of a capture that was not decoded at all, so the names
    // of the exchanges must appear too.
    for (const char* expected : { "Get Status", "Open Session", "Attention", "AFP3.2", "No User Authent", "FPLogin",
             "FPGetSrvrParms", "FPGetUserInfo", "FPGetSessionToken", "FPLogout" }) {
        SCOPED_TRACE(expected);
        EXPECT_NE(dissected.find(expected), std::string::npos);
    }
}
