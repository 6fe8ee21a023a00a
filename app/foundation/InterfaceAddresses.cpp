/*
 * Lists the IPv4 addresses of the network interfaces and decides which interface may stand for a
 * platform name such as "en0". The list comes from the system or from a replaceable source, and
 * the decision from a replaceable table of name patterns, with a fallback to wired interfaces for
 * "en0". Both settings are process-wide and share one mutex, which is held only while they are
 * read or replaced.
 */
#include "app/foundation/InterfaceAddresses.h"

#include <algorithm>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>

namespace {

std::mutex settingsMutex;
InterfaceAddresses::NameMapping nameMapping = InterfaceAddresses::defaultNameMapping(); // guarded by settingsMutex
InterfaceAddresses::ListSource listSource; // guarded by settingsMutex

std::string dottedText(const sockaddr* address)
{
    if (!address || address->sa_family != AF_INET)
        return {};
    char text[INET_ADDRSTRLEN] = {};
    const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(address);
    return inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text) ? text : "";
}

std::optional<std::vector<InterfaceAddress>> systemList()
{
    ifaddrs* first = nullptr;
    if (getifaddrs(&first) != 0)
        return std::nullopt;
    // Frees the system's list on every way out, including an exception from the vector. The
    // entries below hold their own copies of the names and addresses, so they outlive it.
    std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(first, freeifaddrs);
    std::vector<InterfaceAddress> addresses;
    for (const ifaddrs* entry = first; entry; entry = entry->ifa_next) {
        // The system may list an interface without an address, hence the null test. An interface
        // with two IPv4 addresses yields two entries.
        if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET)
            addresses.push_back({ entry->ifa_name, dottedText(entry->ifa_addr), dottedText(entry->ifa_netmask) });
    }
    return addresses;
}

bool matchesPattern(const std::string& name, const std::string& pattern)
{
    // A trailing "*" makes the rest a prefix: "wl*" compares two characters, so "wlan0" matches
    // and "eth0" does not. A "*" elsewhere is an ordinary character.
    if (!pattern.empty() && pattern.back() == '*')
        return name.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
    return name == pattern;
}

// Whether the name mapping lets `interfaceName` play `platformName`.
bool mapped(const std::string& interfaceName, const std::string& platformName)
{
    std::lock_guard lock(settingsMutex);
    auto found = nameMapping.find(platformName);
    // A platform name without an entry in the table can be played only by an interface of exactly
    // that name.
    if (found == nameMapping.end())
        return interfaceName == platformName;
    for (const auto& pattern : found->second) {
        if (matchesPattern(interfaceName, pattern))
            return true;
    }
    return false;
}

// The wired interfaces that stand in for "en0" when no interface of the mapping is listed.
bool isWired(const std::string& name)
{
    return matchesPattern(name, "en*") || matchesPattern(name, "eth*");
}

} // namespace

InterfaceAddresses::NameMapping InterfaceAddresses::defaultNameMapping()
{
    return { { "en0", { "en0", "wl*" } }, { "bridge100", { "bridge100" } } };
}

void InterfaceAddresses::setNameMapping(NameMapping mapping)
{
    std::lock_guard lock(settingsMutex);
    nameMapping = std::move(mapping);
}

bool InterfaceAddresses::plays(const std::string& interfaceName, const std::string& platformName)
{
    if (mapped(interfaceName, platformName))
        return true;
    // A machine without Wi-Fi lets its wired interfaces play "en0": computers on its network reach
    // it there as they would reach a phone over Wi-Fi.
    if (platformName != "en0" || !isWired(interfaceName))
        return false;
    // No lock is held here, as `list` and `mapped` each take the mutex themselves and it is not
    // recursive. With only "eth0" listed, "eth0" plays "en0"; once "wlan0" is listed too, the
    // default mapping matches that one and "eth0" no longer does. A list that cannot be read gives
    // false.
    const auto listed = list();
    return listed && std::none_of(listed->begin(), listed->end(), [&](const InterfaceAddress& entry) {
        return mapped(entry.interfaceName, platformName);
    });
}

std::optional<std::vector<InterfaceAddress>> InterfaceAddresses::list()
{
    ListSource source;
    {
        std::lock_guard lock(settingsMutex);
        // The source is copied under the lock and called after its release, so a source may itself
        // use this class's functions that lock without a deadlock.
        source = listSource;
    }
    return source ? source() : systemList();
}

void InterfaceAddresses::setListSource(ListSource source)
{
    std::lock_guard lock(settingsMutex);
    // An empty source brings back the system's own list.
    listSource = std::move(source);
}
