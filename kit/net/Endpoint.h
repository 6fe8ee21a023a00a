#pragma once

#include <cstdint>
#include <string>

namespace kit::net {

// An IP address in text form ("127.0.0.1", "::1") and a port.
struct Endpoint {
    std::string address;
    std::uint16_t port = 0;

    bool operator==(const Endpoint&) const = default;
};

} // namespace kit::net
