/*
 * Walks the list from getifaddrs once and keeps the IPv4 entries of interfaces that are up. An
 * interface with two IPv4 addresses gives two results of the same name.
 */
#include "kit/net/NetworkInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <memory>
#include <net/if.h>
#include <netinet/in.h>

namespace kit::net {

namespace {

    std::string dotted(const sockaddr* address)
    {
        if (!address || address->sa_family != AF_INET)
            return {};
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
        return text;
    }

} // namespace

std::vector<InterfaceAddress> ipv4Interfaces()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return {};
    // Frees the list on every way out; the strings in the result are copies.
    const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owner(list, &::freeifaddrs);
    std::vector<InterfaceAddress> found;
    for (auto* entry = list; entry; entry = entry->ifa_next) {
        // An entry may come without any address, so the pointer is tested first.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !(entry->ifa_flags & IFF_UP))
            continue;
        // The broadcast field shares its storage with a point-to-point peer's address; the flag
        // tells which one it holds.
        const bool hasBroadcast = (entry->ifa_flags & IFF_BROADCAST) != 0;
        found.push_back(
            { entry->ifa_name, dotted(entry->ifa_addr), hasBroadcast ? dotted(entry->ifa_broadaddr) : std::string() });
    }
    return found;
}

} // namespace kit::net
