#pragma once

#include <cstddef>
#include <set>
#include <string>

// A file server's caps on connections, per computer address and in all. Refusals are logged once
// per cap (per address for the per-address cap) until a connection that cap counts ends, so a
// computer that keeps knocking does not flood the log.
// Thread: its owner's, or under its owner's lock.
class ConnectionCaps final {
public:
    // `server` names the server in the log ("SMB server").
    ConnectionCaps(std::string server, std::size_t perAddress, std::size_t inAll);

    // Whether one more connection from `ip` is refused, with `fromAddress` connections from it and
    // `inAll` connections now.
    bool refuses(const std::string& ip, std::size_t fromAddress, std::size_t inAll);
    void connectionEnded(const std::string& ip);

private:
    std::string server;
    std::size_t perAddress;
    std::size_t inAll;
    bool loggedForAll = false;
    std::set<std::string> loggedForAddresses;
};
