#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class AFPServer;

// Where clients reach the server, for the address entry of the server information.
struct AFPServerAddress {
    std::array<std::uint8_t, 4> ipv4 {};
    std::uint16_t port = 0;
};

// The address of the interface "en0" when it has an IPv4 address, else `reached` (the local
// address the client connected to), with the listener's real port. A text that is not four dotted
// numbers gives 192.168.1.100.
AFPServerAddress serverAddress(const std::string& en0Address, const std::string& reached, std::uint16_t port);

// The reply data of DSIGetStatus: offsets, flags, the names, machine type, the one AFP version,
// the one login method, the signature, one address and the UTF-8 name. Thread: any.
std::vector<std::uint8_t> serverInformationBlock(const AFPServer& server, const AFPServerAddress& address);
