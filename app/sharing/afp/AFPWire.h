#pragma once

#include "kit/foundation/Bytes.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The DSI frame header and the AFP integer and string encodings, the only way the AFP server
// reads requests and builds replies. Every multi-byte field on the wire is big-endian; readers
// take a `kit::ByteReader` over the payload, so no read runs past the payload's end.
// Thread: any.

// DSI command codes.
enum : std::uint8_t {
    kDSICloseSession = 1,
    kDSICommand = 2,
    kDSIGetStatus = 3,
    kDSIOpenSession = 4,
    kDSITickle = 5,
    kDSIWrite = 6,
    kDSIAttention = 8,
};

// Attention codes the server sends.
enum : std::uint16_t {
    kAttentionServerStopping = 0x8000,
    kAttentionDirectoryChanged = 0x3005,
};

// A DSI header in host order; bytes move only through `read` and `appendTo`.
struct DSIHeader {
    static constexpr std::size_t kSize = 16;

    std::uint8_t flags = 0; // 0 request, 1 reply
    std::uint8_t command = 0;
    std::uint16_t requestID = 0;
    std::uint32_t errorCode = 0; // reply: the AFP result; DSIWrite request: the parameter byte count
    std::uint32_t totalDataLength = 0;
    std::uint32_t reserved = 0;

    static DSIHeader read(std::span<const std::uint8_t, kSize> bytes);
    void appendTo(std::vector<std::uint8_t>& buffer) const;

    bool operator==(const DSIHeader&) const = default;
};

// Appenders: each returns the number of bytes appended.
std::size_t appendUInt8(std::vector<std::uint8_t>& buffer, std::uint8_t value);
std::size_t appendUInt16(std::vector<std::uint8_t>& buffer, std::uint16_t value);
std::size_t appendUInt32(std::vector<std::uint8_t>& buffer, std::uint32_t value);
std::size_t appendUInt64(std::vector<std::uint8_t>& buffer, std::uint64_t value);
// Length-prefixed texts in their decomposed form (NFD, the file-system form Mac clients expect).
// A `maxLength` from 1 to 254 (PS: 65534) caps the bytes written; anything else means the form's
// largest length. The cut may fall inside a character: the length field says what was written.
std::size_t appendPascalString(std::vector<std::uint8_t>& buffer, std::string_view text, int maxLength);
std::size_t appendPSUTF8String(std::vector<std::uint8_t>& buffer, std::string_view text, int maxLength);
// The UTF-8 hint 08 00 01 06, then the PS UTF-8 string at the largest cap.
std::size_t appendHintedString(std::vector<std::uint8_t>& buffer, std::string_view text);

// Readers: none when the length runs past the payload or the text is not UTF-8; the reader then
// stays where it was. On success it stands just past what was read.
std::optional<std::string> stringWithPascalString(kit::ByteReader& reader);
std::optional<std::string> stringWithPSUTF8String(kit::ByteReader& reader);
// Type 1 or 2: a Pascal string; type 3: a PS UTF-8 string; any other type gives none.
std::optional<std::string> stringWithTypedString(kit::ByteReader& reader);
// A slash-separated relative path of composed (NFC) components; a run of k NUL separators adds
// k - 1 ".." components, which are left for the caller to resolve. A component that is not UTF-8
// is read as ISO 8859-1. None for an unknown type or a length past the payload.
std::optional<std::string> stringWithPathnameString(kit::ByteReader& reader);

// Moves on by the pad byte that puts the reader at an even position of the payload, if needed.
void skipToEvenPosition(kit::ByteReader& reader);

// A name the server shortened with its node number: prefix "#" upper-case hex digits suffix.
struct MangledName {
    std::string prefix;
    std::string suffix;
    std::uint32_t nodeID = 0;

    bool operator==(const MangledName&) const = default;
};
std::optional<MangledName> demangleFilenamePrefix(std::string_view name);

// The canonical decomposed form (NFD).
std::string decomposedText(std::string_view text);
