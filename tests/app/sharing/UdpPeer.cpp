/*
 * Plays another computer on the network for the tests, with a real non-blocking UDP socket, a
 * hand-built NetBIOS node status answer, and a capture that tshark can dissect. Arriving datagrams
 * pile up in `received` until the test clears them. The capture collects packet records in memory
 * and writes the whole pcap afresh before each tshark run, so packets may be added between
 * queries.
 */
#include "tests/app/sharing/UdpPeer.h"

#include "tests/support/Files.h"
#include "tests/support/net/ChildProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace test {

namespace {

    sockaddr_in socketAddress(const std::string& address, std::uint16_t port)
    {
        sockaddr_in socketAddress {};
        socketAddress.sin_family = AF_INET;
        socketAddress.sin_port = htons(port);
        inet_pton(AF_INET, address.c_str(), &socketAddress.sin_addr);
        return socketAddress;
    }

    // Network byte order, for the packet headers: 137 in width 2 becomes 0x00, 0x89. The pcap's
    // own fields use putLittle instead.
    void putBig(Bytes& out, std::uint32_t value, int width)
    {
        for (int i = width - 1; i >= 0; --i)
            out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }

} // namespace

UdpPeer::UdpPeer(const std::string& address, std::uint16_t port)
    : descriptor(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0))
{
    auto local = socketAddress(address, port);
    EXPECT_EQ(bind(descriptor, reinterpret_cast<sockaddr*>(&local), sizeof local), 0) << address << ":" << port;
    socklen_t length = sizeof local;
    // With port 0 the number exists only after bind, so it is read back from the socket.
    getsockname(descriptor, reinterpret_cast<sockaddr*>(&local), &length);
    boundPort = ntohs(local.sin_port);
}

UdpPeer::~UdpPeer()
{
    ::close(descriptor);
}

void UdpPeer::send(const Bytes& data, const std::string& address, std::uint16_t port)
{
    const auto destination = socketAddress(address, port);
    EXPECT_EQ(sendto(descriptor, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&destination),
                  sizeof destination),
        static_cast<ssize_t>(data.size()));
}

std::size_t UdpPeer::poll()
{
    std::uint8_t buffer[2048];
    for (;;) {
        sockaddr_in source {};
        socklen_t length = sizeof source;
        const ssize_t got
            = recvfrom(descriptor, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&source), &length);
        // The non-blocking socket ends the loop with -1 once it is drained. An empty datagram
        // gives 0 and is still recorded.
        if (got < 0)
            return received.size();
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &source.sin_addr, text, sizeof text);
        received.push_back({ Bytes(buffer, buffer + got), text, ntohs(source.sin_port) });
    }
}

std::size_t UdpPeer::pollWithin(double seconds)
{
    // Whole milliseconds: 0.5 waits up to 500, anything under 0.001 not at all, and -1 would wait
    // without limit. The result counts earlier datagrams too, so after a timeout it need not be 0.
    pollfd entry { descriptor, POLLIN, 0 };
    ::poll(&entry, 1, static_cast<int>(seconds * 1000));
    return poll();
}

Bytes nodeStatusAnswer(const Bytes& request, const std::string& name)
{
    Bytes answer(request.begin(), request.begin() + std::min<std::size_t>(request.size(), 2));
    // Response flags, no question, one answer, then the 32-letter encoded name. Each byte becomes
    // two letters from 'A': '*' (0x2A) gives "CK", and 15 zero bytes give the 30 'A's below.
    answer.insert(answer.end(), { 0x84, 0x00, 0, 0, 0, 1, 0, 0, 0, 0, 0x20, 'C', 'K' });
    answer.insert(answer.end(), 30, 'A');
    // The data length 0x41 is 65: 1 for the name count, 18 for one name entry (15 + 1 + 2) and 46
    // for the rest. Another name would need both numbers changed.
    answer.insert(answer.end(), { 0, 0x00, 0x21, 0x00, 0x01, 0, 0, 0, 0, 0x00, 0x41, 1 });
    std::string padded = name.substr(0, 15);
    padded.resize(15, ' ');
    answer.insert(answer.end(), padded.begin(), padded.end());
    answer.insert(answer.end(), { 0x00, 0x04, 0x00 });
    answer.insert(answer.end(), 46, 0); // the unit ID and statistics
    return answer;
}

void UdpCapture::add(const Bytes& payload, std::uint16_t sourcePort, std::uint16_t destinationPort)
{
    Bytes ip = { 0x45, 0x00 };
    // IP counts its own 20 bytes and the 8 of UDP, while UDP counts only its 8: a payload of 72
    // gives 100 and 80.
    putBig(ip, static_cast<std::uint32_t>(20 + 8 + payload.size()), 2);
    putBig(ip, 0, 4);
    ip.insert(ip.end(), { 64, 17, 0, 0, 192, 168, 1, 23, 192, 168, 1, 255 });
    putBig(ip, sourcePort, 2);
    putBig(ip, destinationPort, 2);
    putBig(ip, static_cast<std::uint32_t>(8 + payload.size()), 2);
    putBig(ip, 0, 2); // no checksum
    ip.insert(ip.end(), payload.begin(), payload.end());
    putLittle(records, 0, 8);
    // Captured and original length are equal, as no packet is cut.
    putLittle(records, ip.size(), 4);
    putLittle(records, ip.size(), 4);
    records.insert(records.end(), ip.begin(), ip.end());
}

void UdpCapture::write(const std::filesystem::path& file) const
{
    Bytes pcap;
    putLittle(pcap, 0xA1B2C3D4, 4);
    putLittle(pcap, 2, 2);
    putLittle(pcap, 4, 2);
    putLittle(pcap, 0, 8);
    putLittle(pcap, 262144, 4);
    putLittle(pcap, 101, 4); // raw IP
    pcap.insert(pcap.end(), records.begin(), records.end());
    EXPECT_TRUE(writeFile(file, std::string(pcap.begin(), pcap.end())));
}

std::string UdpCapture::tsharkComplaints(const std::filesystem::path& file, const std::string& protocol) const
{
    // The extra -e options ride along in the field argument, which tsharkField leaves unquoted for
    // the shell to split.
    std::istringstream lines(tsharkField(file, "frame.protocols -e _ws.expert.severity -e _ws.malformed"));
    std::string complaints;
    for (std::string line; std::getline(lines, line);) {
        // 8388608 (0x800000) is the severity number of an expert error; "alformed" matches either
        // case of the M.
        if (line.find(protocol) == std::string::npos || line.find("8388608") != std::string::npos
            || line.find("alformed") != std::string::npos)
            complaints += line + "\n";
    }
    return complaints;
}

std::string UdpCapture::tsharkField(const std::filesystem::path& file, const std::string& field) const
{
    write(file);
    ChildProcess tshark(
        "timeout 60 tshark -n -r '" + file.string() + "' -T fields -E separator=/t -e " + field + " 2>/dev/null");
    return tshark.readAll();
}

} // namespace test
