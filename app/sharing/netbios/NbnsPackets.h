#pragma once

#include "app/sharing/netbios/NetbiosName.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The NetBIOS name-service and datagram packets the device sends, and the two kinds it reads.
// Addresses are dotted IPv4 texts; a text that is not one is written as 0.0.0.0.
// Thread: any.
namespace nbns_packets {

using Datagram = std::vector<std::uint8_t>;

// Transaction identifiers of the registrations, by name suffix.
constexpr std::uint16_t kDeviceRegistration20 = 0x5714;
constexpr std::uint16_t kDeviceRegistration03 = 0x5715;
constexpr std::uint16_t kDeviceRegistration00 = 0x5716;
constexpr std::uint16_t kWorkgroupRegistration00 = 0x5703;
constexpr std::uint16_t kWorkgroupRegistration1E = 0x5704;
constexpr std::uint16_t kFirstNodeStatusId = 0x0475;

// Broadcast name registration (68 bytes): a unique name for the device, a group name otherwise.
Datagram registration(const NetbiosNameEncoder& encoder, std::uint16_t transactionId, const std::string& name,
    std::uint8_t suffix, bool group, const std::string& ownAddress);
// Broadcast query for the workgroup's master browser (50 bytes).
Datagram browserQuery(const NetbiosNameEncoder& encoder, const std::string& workgroup);
// Host announcement to the workgroup's browsers (208 bytes).
Datagram hostAnnouncement(const NetbiosNameEncoder& encoder, const std::string& deviceName,
    const std::string& workgroup, const std::string& ownAddress, std::uint16_t sourcePort);
// Positive answer to a name query (62 bytes).
Datagram positiveResponse(const NetbiosNameEncoder& encoder, std::uint16_t transactionId, const std::string& deviceName,
    std::uint8_t suffix, const std::string& ownAddress);
// Node status request for "*" (50 bytes).
Datagram nodeStatusRequest(std::uint16_t transactionId);

// A broadcast name query: its transaction identifier and the name and suffix it asks for.
struct NameQuery {
    std::uint16_t transactionId = 0;
    NetbiosNameEncoder::Decoded question;
};
std::optional<NameQuery> readNameQuery(std::span<const std::uint8_t> datagram);

// A node status response: its transaction identifier and the first name of its table without
// spaces.
struct NodeStatus {
    std::uint16_t transactionId = 0;
    std::string firstName;
};
std::optional<NodeStatus> readNodeStatus(std::span<const std::uint8_t> datagram);

} // namespace nbns_packets
