#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The device name as NetBIOS and the browser see it: transliterated to ASCII, only its letters and
// digits, upper-cased, at most 15 characters; "IOSDEVICE" when nothing is left.
std::string currDeviceNameEdited(std::string_view deviceName);

// NetBIOS names in their first-level encoding: each of the 16 name bytes (15 characters padded
// with spaces, then the suffix) as two letters 'A' + high nibble, 'A' + low nibble, in a field of
// length byte 0x20, 32 letters and a zero byte. Only the characters of `dictEncodedLE16` are
// written; a name is cut to the characters the field holds.
// Thread: any; immutable after construction.
class NetbiosNameEncoder final {
public:
    using Field = std::array<std::uint8_t, 34>;

    NetbiosNameEncoder();

    bool encodes(char character) const { return dictEncodedLE16.contains(character); }
    Field field(std::string_view name, std::uint8_t suffix) const;
    // A workgroup text as a name: upper-cased, rid of characters the table lacks, cut to 15;
    // "WORKGROUP" when nothing is left.
    std::string workgroupName(std::string_view workgroup) const;

    // The text a field encodes, up to its first encoded space or zero, with the suffix; none when
    // the field is not 32 letters of the encoding.
    struct Decoded {
        std::string name;
        std::uint8_t suffix = 0;
    };
    static std::optional<Decoded> decode(std::span<const std::uint8_t> letters);

private:
    std::map<char, std::array<std::uint8_t, 2>> dictEncodedLE16;
};
