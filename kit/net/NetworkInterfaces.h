#pragma once

#include <string>
#include <vector>

namespace kit::net {

struct InterfaceAddress {
    std::string name; // "eth0", "lo"
    std::string address; // dotted IPv4
    std::string broadcast; // dotted IPv4; empty when the interface has none

    bool operator==(const InterfaceAddress&) const = default;
};

// The IPv4 addresses of the interfaces that are up, in the system's order.
// Thread: any.
std::vector<InterfaceAddress> ipv4Interfaces();

} // namespace kit::net
