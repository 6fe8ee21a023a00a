/*
 * Builds the server information as a fixed head of offsets and flags, followed by sections of
 * varying length. A section's start is written back into its offset field from the block's size at
 * that moment, so a patch must stay directly before the append it describes. The address comes
 * ready made from serverAddress, which parses dotted text and falls back to a fixed one.
 */
#include "app/sharing/afp/AFPServerInfo.h"

#include "app/sharing/afp/AFPServer.h"
#include "app/sharing/afp/AFPWire.h"

#include <optional>

namespace {

constexpr std::uint16_t kServerFlags
    = 0x03F8; // messages, signature, TCP/IP, notifications, reconnect, directory, UTF-8 name
constexpr std::uint16_t kCopyFileFlag = 0x0001;

// Overwrites two bytes that must already exist, high byte first; a value above 0xFFFF would lose
// its upper bits.
void patchUInt16(std::vector<std::uint8_t>& block, std::size_t at, std::size_t value)
{
    block[at] = static_cast<std::uint8_t>(value >> 8);
    block[at + 1] = static_cast<std::uint8_t>(value);
}

std::optional<std::array<std::uint8_t, 4>> dottedAddress(const std::string& text)
{
    std::array<std::uint8_t, 4> bytes {};
    std::size_t part = 0;
    std::size_t start = 0;
    while (part < 4) {
        const std::size_t dot = text.find('.', start);
        const std::string piece = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // With one to three digits and nothing else, stoi cannot throw.
        if (piece.empty() || piece.size() > 3 || piece.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        bytes[part++] = static_cast<std::uint8_t>(std::stoi(piece));
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    // "10.0.0" leaves the loop with part at 3 and is refused.
    if (part != 4 || text.find('.', start) != std::string::npos)
        return std::nullopt;
    return bytes;
}

} // namespace

AFPServerAddress serverAddress(const std::string& en0Address, const std::string& reached, std::uint16_t port)
{
    const auto bytes = dottedAddress(en0Address.empty() ? reached : en0Address);
    return { bytes.value_or(std::array<std::uint8_t, 4> { 192, 168, 1, 100 }), port };
}

std::vector<std::uint8_t> serverInformationBlock(const AFPServer& server, const AFPServerAddress& address)
{
    // Offsets at 0, 2, 4 and 6, then the flags at 8. The offset at 6 is not patched and stays 0.
    std::vector<std::uint8_t> block(10, 0);
    patchUInt16(block, 8, kServerFlags | (server.supportsCopyFile() ? kCopyFileFlag : 0));
    appendPascalString(block, server.serverName(), 32);
    // Brings the second group of offsets to an even position. If the name ends at 15, a zero makes
    // it 16, the offsets take 16 to 23, and the machine type starts at 24.
    if (block.size() % 2 != 0)
        appendUInt8(block, 0);
    const std::size_t offsets = block.size();
    block.resize(offsets + 8, 0);
    patchUInt16(block, 0, block.size());
    appendPascalString(block, server.machineType(), 16);
    patchUInt16(block, 2, block.size());
    // The number of versions that follow; the login methods and addresses below start with such a
    // count too.
    appendUInt8(block, 1);
    appendPascalString(block, "AFP3.2", 0);
    patchUInt16(block, 4, block.size());
    appendUInt8(block, 1);
    appendPascalString(block, "No User Authent", 0);
    patchUInt16(block, offsets, block.size());
    block.insert(block.end(), server.serverSignature().begin(), server.serverSignature().end());
    patchUInt16(block, offsets + 2, block.size());
    appendUInt8(block, 1);
    // The entry's length including this byte: 1 for itself, 1 for the type, 4 for the address and
    // 2 for the port.
    appendUInt8(block, 8);
    appendUInt8(block, 2);
    block.insert(block.end(), address.ipv4.begin(), address.ipv4.end());
    appendUInt16(block, address.port);
    patchUInt16(block, offsets + 4, block.size());
    // A count of zero, an empty list that still gets its offset.
    appendUInt8(block, 0);
    patchUInt16(block, offsets + 6, block.size());
    appendPSUTF8String(block, server.UTF8ServerName(), 0);
    return block;
}
