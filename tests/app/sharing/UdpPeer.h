#pragma once

#include "tests/app/sharing/SmbFrames.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace test {

// A computer's UDP socket on a loopback address of its own (port 0: the system chooses).
class UdpPeer final {
public:
    struct Datagram {
        Bytes data;
        std::string address;
        std::uint16_t port = 0;
    };

    UdpPeer(const std::string& address, std::uint16_t port);
    ~UdpPeer();
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    std::uint16_t port() const { return boundPort; }
    void send(const Bytes& data, const std::string& address, std::uint16_t port);
    // Moves what arrived into `received`; returns how many datagrams it holds.
    std::size_t poll();
    // Waits on this thread, without turning the main loop, until a datagram arrives or `seconds`
    // passed; then polls.
    std::size_t pollWithin(double seconds);

    std::vector<Datagram> received;

private:
    int descriptor = -1;
    std::uint16_t boundPort = 0;
};

// The node status answer a computer named `name` gives to `request` (its transaction ID echoed).
Bytes nodeStatusAnswer(const Bytes& request, const std::string& name);

// Datagrams as UDP packets between two addresses in a pcap, for tshark.
class UdpCapture final {
public:
    void add(const Bytes& payload, std::uint16_t sourcePort, std::uint16_t destinationPort);
    // Writes the pcap and lets tshark dissect it: the lines that say "Malformed", carry an expert
    // error or lack `protocol` in their protocol chain; empty when tshark is content.
    std::string tsharkComplaints(const std::filesystem::path& file, const std::string& protocol) const;
    // The values tshark finds for a field, one line per packet.
    std::string tsharkField(const std::filesystem::path& file, const std::string& field) const;

private:
    void write(const std::filesystem::path& file) const;
    Bytes records;
};

} // namespace test
