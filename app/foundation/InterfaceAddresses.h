#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// One IPv4 address of a network interface, as dotted texts.
struct InterfaceAddress {
    std::string interfaceName;
    std::string address;
    std::string netmask;

    bool operator==(const InterfaceAddress&) const = default;
};

// Thread: any; locked inside. The machine's IPv4 interface addresses, and which of its interfaces
// play the parts the phone platform names "en0" (Wi-Fi) and "bridge100" (the personal hotspot).
class InterfaceAddresses final {
public:
    // Platform name → this machine's interface names; a name ending in "*" matches by prefix.
    using NameMapping = std::map<std::string, std::vector<std::string>>;
    // None when the system cannot list its interfaces.
    using ListSource = std::function<std::optional<std::vector<InterfaceAddress>>()>;

    InterfaceAddresses() = delete;

    // Wireless interfaces ("wl*") stand for "en0"; "bridge100" keeps its own name.
    static NameMapping defaultNameMapping();
    static void setNameMapping(NameMapping mapping);
    // Whether `interfaceName` plays the part of the platform interface `platformName`.
    static bool plays(const std::string& interfaceName, const std::string& platformName);

    // The IPv4 addresses in the order the system lists them (getifaddrs), unless a test put
    // another source in place; an empty source restores the system's.
    static std::optional<std::vector<InterfaceAddress>> list();
    static void setListSource(ListSource source);
};
