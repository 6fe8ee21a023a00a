/*
 * Builds the names this device uses on a NetBIOS network and converts names to and from their
 * encoded letters. The constructor fills the character table once, and field() and workgroupName()
 * then only look characters up in it. decode() needs no table: it undoes the nibble arithmetic of
 * encodedByte(), so it can return characters that field() would skip.
 */
#include "app/sharing/netbios/NetbiosName.h"

#include "kit/foundation/Text.h"

namespace {

constexpr std::size_t kNameLength = 15;
constexpr std::string_view kPunctuation = " !\"#$%&'()*+,-.:;=@^_{}~";

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Example: 'A' is 0x41 and becomes "EB"; a space is 0x20 and becomes "CA".
std::array<std::uint8_t, 2> encodedByte(std::uint8_t byte)
{
    return { static_cast<std::uint8_t>('A' + (byte >> 4)), static_cast<std::uint8_t>('A' + (byte & 0x0F)) };
}

} // namespace

std::string currDeviceNameEdited(std::string_view deviceName)
{
    std::string edited;
    for (const char c : kit::asciiTransliteration(deviceName)) {
        const bool letterOrDigit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (letterOrDigit && edited.size() < kNameLength)
            edited.push_back(upper(c));
    }
    return edited.empty() ? "IOSDEVICE" : edited;
}

NetbiosNameEncoder::NetbiosNameEncoder()
{
    for (char c = 'A'; c <= 'Z'; ++c)
        dictEncodedLE16[c] = encodedByte(static_cast<std::uint8_t>(c));
    for (char c = '0'; c <= '9'; ++c)
        dictEncodedLE16[c] = encodedByte(static_cast<std::uint8_t>(c));
    for (const char c : kPunctuation)
        dictEncodedLE16[c] = encodedByte(static_cast<std::uint8_t>(c));
}

NetbiosNameEncoder::Field NetbiosNameEncoder::field(std::string_view name, std::uint8_t suffix) const
{
    Field field {};
    field[0] = 0x20;
    std::size_t at = 1;
    for (const char c : name) {
        const auto found = dictEncodedLE16.find(c);
        // Lower-case letters are not in the table and are skipped, so a name must arrive
        // upper-cased. After 15 characters `at` is 31, past the limit of 30, which keeps positions
        // 31 and 32 free for the suffix.
        if (found == dictEncodedLE16.end() || at > 2 * kNameLength)
            continue;
        field[at++] = found->second[0];
        field[at++] = found->second[1];
    }
    // at() cannot throw, because the constructor enters the space with the punctuation.
    const auto space = dictEncodedLE16.at(' ');
    while (at < 1 + 2 * kNameLength) {
        field[at++] = space[0];
        field[at++] = space[1];
    }
    const auto end = encodedByte(suffix);
    field[at++] = end[0];
    field[at] = end[1];
    return field; // the last byte stays the zero that ends the name
}

std::string NetbiosNameEncoder::workgroupName(std::string_view workgroup) const
{
    std::string name;
    for (const char c : workgroup) {
        if (encodes(upper(c)) && name.size() < kNameLength)
            name.push_back(upper(c));
    }
    // A name of spaces alone is erased whole here and so falls back to the default below.
    name.erase(0, name.find_first_not_of(' ') == std::string::npos ? name.size() : name.find_first_not_of(' '));
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name.empty() ? "WORKGROUP" : name;
}

std::optional<NetbiosNameEncoder::Decoded> NetbiosNameEncoder::decode(std::span<const std::uint8_t> letters)
{
    if (letters.size() != 2 * (kNameLength + 1))
        return std::nullopt;
    Decoded decoded;
    bool ended = false;
    for (std::size_t i = 0; i < letters.size(); i += 2) {
        const int high = letters[i] - 'A';
        const int low = letters[i + 1] - 'A';
        if (high < 0 || high > 15 || low < 0 || low > 15)
            return std::nullopt;
        const auto byte = static_cast<std::uint8_t>(high << 4 | low);
        // The last pair is the suffix and is taken as it is, even when it is zero or a space.
        if (i + 2 == letters.size())
            decoded.suffix = byte;
        else if (byte == ' ' || byte == 0)
            ended = true;
        else if (!ended)
            decoded.name.push_back(static_cast<char>(byte));
    }
    return decoded;
}
