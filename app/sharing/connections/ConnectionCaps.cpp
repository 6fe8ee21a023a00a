/*
 * Judges one more connection by counts the caller passes in, and keeps only the marks that hold
 * each kind of refusal to one log line until a connection ends.
 */
#include "app/sharing/connections/ConnectionCaps.h"

#include "kit/foundation/Log.h"

#include <utility>

ConnectionCaps::ConnectionCaps(std::string server, std::size_t perAddress, std::size_t inAll)
    : server(std::move(server))
    , perAddress(perAddress)
    , inAll(inAll)
{
}

bool ConnectionCaps::refuses(const std::string& ip, std::size_t fromAddress, std::size_t connections)
{
    if (connections >= inAll) {
        if (!std::exchange(loggedForAll, true))
            kit::logError(server + " refuses connections past " + std::to_string(inAll) + " in all");
        return true;
    }
    // With a cap of 64, the 64th connection arrives with 63 counted and passes; the next is
    // refused.
    if (fromAddress < perAddress)
        return false;
    if (loggedForAddresses.insert(ip).second)
        kit::logError(server + " refuses connections from " + ip + " past " + std::to_string(perAddress));
    return true;
}

void ConnectionCaps::connectionEnded(const std::string& ip)
{
    loggedForAll = false;
    loggedForAddresses.erase(ip);
}
