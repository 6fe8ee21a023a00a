#pragma once

#include "tests/support/net/TestServerBase.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace test {

// A plain TCP relay on loopback in front of a server on another loopback port: each connection it
// accepts is carried to the server byte for byte, both ways. While silent, what the clients send
// goes nowhere, on new connections and kept ones alike: a peer that accepts and never answers.
class TcpRelay final : public TestServerBase {
public:
    explicit TcpRelay(std::uint16_t serverPort);
    ~TcpRelay() override;

    void setSilent(bool silent) { this->silent = silent; }
    // "localhost:port", the name a server certificate for loopback carries.
    std::string host() const { return "localhost:" + std::to_string(port()); }

private:
    void relay(boost::asio::ip::tcp::socket& client);

    std::uint16_t serverPort = 0;
    std::atomic<bool> silent = false;
};

} // namespace test
