/*
 * Decodes request bytes into headers, text and paths, and builds replies by appending to a byte
 * vector. The integer appenders share one big-endian loop, and the capped string appenders share
 * one routine that decomposes the text before measuring it. String readers work on a copy of the
 * caller's reader and assign it back only once the whole value has been accepted, which is how a
 * failed read leaves the position alone. Paths are more lenient: a component that is not UTF-8 is
 * reinterpreted rather than refused.
 */
#include "app/sharing/afp/AFPWire.h"

#include "app/library/StoreNames.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Text.h"

#include <unicode/normalizer2.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace {

constexpr std::uint32_t kUTF8Hint = 0x08000106; // UTF-8 text, Unicode 3.2

bool isUTF8(std::span<const std::uint8_t> bytes)
{
    const auto length = static_cast<std::int32_t>(bytes.size());
    std::int32_t offset = 0;
    while (offset < length) {
        UChar32 c = 0;
        // U8_NEXT moves the offset on even over a bad sequence and then sets `c` negative; a
        // character cut off by the end of the bytes counts as bad. Empty input is valid.
        U8_NEXT(bytes.data(), offset, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

std::optional<std::string> utf8Text(std::span<const std::uint8_t> bytes)
{
    if (!isUTF8(bytes))
        return std::nullopt;
    return std::string(bytes.begin(), bytes.end());
}

// An ISO 8859-1 byte is its own code point, so bytes from 0x80 up become two UTF-8 bytes: 0xE9
// gives 0xC3 0xA9.
std::string latin1Text(std::span<const std::uint8_t> bytes)
{
    std::string text;
    for (const std::uint8_t byte : bytes) {
        if (byte < 0x80) {
            text.push_back(static_cast<char>(byte));
        } else {
            text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return text;
}

// Appends the length field of `width` bytes and the capped text; returns the bytes appended.
std::size_t appendCapped(std::vector<std::uint8_t>& buffer, std::string_view text, std::size_t cap, int width)
{
    const std::string stored = decomposedText(text);
    // The cap counts decomposed bytes, which can outnumber the caller's: "é" grows from two bytes
    // to three (65 CC 81), so a cap of 2 leaves 65 CC.
    const std::size_t length = std::min(stored.size(), cap);
    // The callers keep the cap at 255 for width 1 and 65535 for width 2, so neither cast loses
    // bits.
    std::size_t written = width == 1 ? appendUInt8(buffer, static_cast<std::uint8_t>(length))
                                     : appendUInt16(buffer, static_cast<std::uint16_t>(length));
    buffer.insert(buffer.end(), stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(length));
    return written + length;
}

std::string pathComponent(std::span<const std::uint8_t> bytes)
{
    if (auto text = utf8Text(bytes))
        return composedText(*text);
    // The fallback needs no composing, since ISO 8859-1 characters are already in NFC.
    const std::string text = latin1Text(bytes);
    kit::logWarning(kit::format("Pathname may not be UTF8, try decoding ISO8859-1 (%@)", text));
    return text;
}

std::string joinedPath(const std::vector<std::string>& components)
{
    std::string path;
    for (const auto& component : components) {
        // The slash goes between components only, so the path stays relative; no components give
        // an empty path.
        if (!path.empty())
            path += '/';
        path += component;
    }
    return path;
}

} // namespace

DSIHeader DSIHeader::read(std::span<const std::uint8_t, kSize> bytes)
{
    kit::ByteReader reader(bytes);
    DSIHeader header;
    // The fields take 1 + 1 + 2 + 4 + 4 + 4 = 16 bytes, exactly the span's fixed size, so each
    // optional holds a value. The order of the reads is the wire layout and must match `appendTo`.
    header.flags = *reader.readBig<std::uint8_t>();
    header.command = *reader.readBig<std::uint8_t>();
    header.requestID = *reader.readBig<std::uint16_t>();
    header.errorCode = *reader.readBig<std::uint32_t>();
    header.totalDataLength = *reader.readBig<std::uint32_t>();
    header.reserved = *reader.readBig<std::uint32_t>();
    return header;
}

void DSIHeader::appendTo(std::vector<std::uint8_t>& buffer) const
{
    appendUInt8(buffer, flags);
    appendUInt8(buffer, command);
    appendUInt16(buffer, requestID);
    appendUInt32(buffer, errorCode);
    appendUInt32(buffer, totalDataLength);
    appendUInt32(buffer, reserved);
}

std::size_t appendUInt8(std::vector<std::uint8_t>& buffer, std::uint8_t value)
{
    buffer.push_back(value);
    return 1;
}

template <typename T> static std::size_t appendBig(std::vector<std::uint8_t>& buffer, T value)
{
    // The test decrements before the body runs, so `i` goes from the highest byte to 0: 0x1234 is
    // appended as 12, then 34.
    for (std::size_t i = sizeof(T); i-- > 0;)
        buffer.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return sizeof(T);
}

std::size_t appendUInt16(std::vector<std::uint8_t>& buffer, std::uint16_t value)
{
    return appendBig(buffer, value);
}
std::size_t appendUInt32(std::vector<std::uint8_t>& buffer, std::uint32_t value)
{
    return appendBig(buffer, value);
}
std::size_t appendUInt64(std::vector<std::uint8_t>& buffer, std::uint64_t value)
{
    return appendBig(buffer, value);
}

std::size_t appendPascalString(std::vector<std::uint8_t>& buffer, std::string_view text, int maxLength)
{
    const std::size_t cap = maxLength >= 1 && maxLength <= 254 ? static_cast<std::size_t>(maxLength) : 255;
    return appendCapped(buffer, text, cap, 1);
}

std::size_t appendPSUTF8String(std::vector<std::uint8_t>& buffer, std::string_view text, int maxLength)
{
    const std::size_t cap = maxLength >= 1 && maxLength <= 65534 ? static_cast<std::size_t>(maxLength) : 65535;
    return appendCapped(buffer, text, cap, 2);
}

std::size_t appendHintedString(std::vector<std::uint8_t>& buffer, std::string_view text)
{
    return appendUInt32(buffer, kUTF8Hint) + appendPSUTF8String(buffer, text, 0);
}

std::optional<std::string> stringWithPascalString(kit::ByteReader& reader)
{
    kit::ByteReader attempt = reader;
    const auto length = attempt.readBig<std::uint8_t>();
    // Each step runs only if the one before gave a value, so a missing length, short bytes and bad
    // UTF-8 all end as no text.
    const auto bytes = length ? attempt.readBytes(*length) : std::nullopt;
    auto text = bytes ? utf8Text(*bytes) : std::nullopt;
    if (text)
        reader = attempt;
    return text;
}

std::optional<std::string> stringWithPSUTF8String(kit::ByteReader& reader)
{
    kit::ByteReader attempt = reader;
    const auto length = attempt.readBig<std::uint16_t>();
    const auto bytes = length ? attempt.readBytes(*length) : std::nullopt;
    auto text = bytes ? utf8Text(*bytes) : std::nullopt;
    if (text)
        reader = attempt;
    return text;
}

std::optional<std::string> stringWithTypedString(kit::ByteReader& reader)
{
    kit::ByteReader attempt = reader;
    const auto type = attempt.readBig<std::uint8_t>();
    std::optional<std::string> text;
    // An empty optional equals no number, so a missing type byte falls through to no text.
    if (type == 1 || type == 2)
        text = stringWithPascalString(attempt);
    else if (type == 3)
        text = stringWithPSUTF8String(attempt);
    // The inner reader restores only its own start, after the type byte; this copy also gives the
    // type byte back on failure.
    if (text)
        reader = attempt;
    return text;
}

void skipToEvenPosition(kit::ByteReader& reader)
{
    // The result of the skip is dropped: a payload that ends without its pad byte is not reported
    // as an error.
    if (reader.position() % 2)
        (void)reader.skip(1);
}

std::optional<std::string> stringWithPathnameString(kit::ByteReader& reader)
{
    kit::ByteReader attempt = reader;
    const auto type = attempt.readBig<std::uint8_t>();
    std::optional<std::size_t> length;
    if (type == 1 || type == 2)
        length = attempt.readBig<std::uint8_t>();
    else if (type == 3 && attempt.skip(4))
        length = attempt.readBig<std::uint16_t>();
    const auto bytes = length ? attempt.readBytes(*length) : std::nullopt;
    if (!bytes)
        return std::nullopt;
    std::vector<std::string> components;
    std::size_t index = 0;
    std::size_t nulRun = 0;
    // NULs are counted until the next component shows how long the run was. "A", NUL, "B", NUL,
    // NUL, "C" becomes "A/B/../C": the single NUL only separates, the double one also climbs one
    // level.
    while (index < bytes->size()) {
        if ((*bytes)[index] == 0) {
            ++nulRun;
            ++index;
            continue;
        }
        // Counting from 1 avoids computing `nulRun - 1`, which would wrap around for the unsigned
        // 0 of a path that starts with a name.
        for (std::size_t step = 1; step < nulRun; ++step)
            components.emplace_back("..");
        nulRun = 0;
        const std::size_t start = index;
        while (index < bytes->size() && (*bytes)[index] != 0)
            ++index;
        components.push_back(pathComponent(bytes->subspan(start, index - start)));
    }
    // A run at the end has no component after it to flush it: "A", NUL, NUL gives "A/..", while
    // one trailing NUL adds nothing.
    for (std::size_t step = 1; step < nulRun; ++step)
        components.emplace_back("..");
    reader = attempt;
    return joinedPath(components);
}

// Splits at the last '#': "Report#1F.txt" gives prefix "Report", node 31 and suffix ".txt". A '#'
// at the end or followed by '0' is no mangled name.
std::optional<MangledName> demangleFilenamePrefix(std::string_view name)
{
    const std::size_t hash = name.rfind('#');
    if (hash == std::string_view::npos || hash + 1 == name.size() || name[hash + 1] == '0')
        return std::nullopt;
    std::uint32_t value = 0;
    std::size_t end = hash + 1;
    for (; end < name.size(); ++end) {
        const char c = name[end];
        const bool digit = c >= '0' && c <= '9';
        // Lower-case letters end the number and begin the suffix, so "a#1f" reads as node 1 with
        // suffix "f".
        if (!digit && !(c >= 'A' && c <= 'F'))
            break;
        value = value * 16 + static_cast<std::uint32_t>(digit ? c - '0' : c - 'A' + 10);
    }
    // Zero means that no digit followed, as in "a#x", or that the low 32 bits kept from a longer
    // number are all zero, as in "a#100000000".
    if (value == 0)
        return std::nullopt;
    return MangledName { std::string(name.substr(0, hash)), std::string(name.substr(end)), value };
}

std::string decomposedText(std::string_view text)
{
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns this shared instance, so it is not deleted here. If ICU fails, the text goes back
    // unchanged.
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status))
        return std::string(text);
    const auto source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    const icu::UnicodeString normalised = nfd->normalize(source, status);
    if (U_FAILURE(status))
        return std::string(text);
    std::string out;
    normalised.toUTF8String(out);
    return out;
}
