/*
 * Turns the bytes of an SMB1 message into a request and builds the framed reply to it.
 * SmbRequest::parse reads the fixed header and cuts the rest into spans over the caller's buffer,
 * which must therefore outlive the request; the accessors check their bounds before touching a
 * span. SmbReply starts from the request's header, collects words and data bytes in separate
 * vectors, and joins them only in frame or putHead. Offsets depend on the words added so far, so
 * the words must be complete before dataOffset is asked.
 */
#include "app/sharing/smb/SmbMessage.h"

#include "kit/foundation/Bytes.h"

#include <algorithm>

#include <unicode/unistr.h>

namespace {

// Runs from the last byte to the first, so the bytes 34 12 give 0x12 and then 0x1234. Only the
// lowest eight bytes of a longer span would remain.
std::uint64_t little(std::span<const std::uint8_t> bytes)
{
    std::uint64_t value = 0;
    for (std::size_t index = bytes.size(); index-- > 0;)
        value = (value << 8) | bytes[index];
    return value;
}

} // namespace

// Writes the low `width` bytes, lowest first, and drops higher ones: 0x1234 with width 2 appends
// 34 12. The width may be at most 8, since a shift by 64 is undefined.
void appendLittle(std::vector<std::uint8_t>& out, std::uint64_t value, int width)
{
    for (int index = 0; index < width; ++index)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * index)));
}

std::optional<SmbRequest> SmbRequest::parse(std::span<const std::uint8_t> message)
{
    kit::ByteReader reader(message);
    const auto signature = reader.readBig<std::uint32_t>();
    if (!signature || *signature != 0xFF534D42)
        return std::nullopt;
    SmbRequest request;
    request.message = message;
    const auto command = reader.readLittle<std::uint8_t>();
    if (!command || !reader.skip(5))
        return std::nullopt;
    const auto flags2 = reader.readLittle<std::uint16_t>();
    if (!flags2 || !reader.skip(12))
        return std::nullopt;
    request.command = *command;
    request.flags2 = *flags2;
    const auto tid = reader.readLittle<std::uint16_t>();
    const auto pid = reader.readLittle<std::uint16_t>();
    const auto uid = reader.readLittle<std::uint16_t>();
    const auto mid = reader.readLittle<std::uint16_t>();
    const auto wordCount = reader.readLittle<std::uint8_t>();
    // The four ids have the same width and are read in sequence, so a successful `mid` shows that
    // the three before it were there too.
    if (!mid || !wordCount)
        return std::nullopt;
    request.tid = *tid;
    request.pid = *pid;
    request.uid = *uid;
    request.mid = *mid;
    const auto words = reader.readBytes(2u * *wordCount);
    const auto byteCount = reader.readLittle<std::uint16_t>();
    if (!words || !byteCount)
        return std::nullopt;
    request.words = *words;
    request.byteCount = *byteCount;
    // The sent count can exceed what is left, so the span takes the smaller of the two, while
    // `byteCount` keeps the number as sent.
    request.bytes = reader.rest().first(std::min<std::size_t>(*byteCount, reader.remaining()));
    return request;
}

// `offset` counts bytes, not words: in four bytes of words, offset 2 gives the second word and
// offset 3 gives none.
std::optional<std::uint16_t> SmbRequest::word(std::size_t offset) const
{
    if (offset + 2 > words.size())
        return std::nullopt;
    return static_cast<std::uint16_t>(little(words.subspan(offset, 2)));
}

std::optional<std::uint32_t> SmbRequest::dword(std::size_t offset) const
{
    if (offset + 4 > words.size())
        return std::nullopt;
    return static_cast<std::uint32_t>(little(words.subspan(offset, 4)));
}

std::optional<std::uint8_t> SmbRequest::byte(std::size_t offset) const
{
    if (offset >= words.size())
        return std::nullopt;
    return words[offset];
}

std::optional<std::span<const std::uint8_t>> SmbRequest::at(std::size_t offset, std::size_t count) const
{
    // Subtracting after the first test avoids computing offset + count, which could wrap around
    // for a huge count and pass.
    if (offset > message.size() || count > message.size() - offset)
        return std::nullopt;
    return message.subspan(offset, count);
}

// An odd last byte is ignored. The bytes 41 00 42 00 00 00 give "AB".
std::string smb_text::fromUtf16(std::span<const std::uint8_t> bytes)
{
    std::u16string units;
    for (std::size_t index = 0; index + 1 < bytes.size(); index += 2) {
        const char16_t unit = static_cast<char16_t>(bytes[index] | (bytes[index + 1] << 8));
        if (unit == 0)
            break;
        units.push_back(unit);
    }
    std::string text;
    icu::UnicodeString(units.data(), static_cast<int32_t>(units.size())).toUTF8String(text);
    return text;
}

// `terminated` adds a zero unit, so "A" becomes 41 00 00 00. A character beyond 16 bits takes two
// units, four bytes.
std::vector<std::uint8_t> smb_text::toUtf16(std::string_view text, bool terminated)
{
    const auto units = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::vector<std::uint8_t> bytes;
    for (int32_t index = 0; index < units.length(); ++index)
        appendLittle(bytes, units.charAt(index), 2);
    if (terminated)
        appendLittle(bytes, 0, 2);
    return bytes;
}

// For UTF-16 at offset 61, reading starts at 62; "AB" fills 62 to 65, the zero pair is at 66, and
// `next` becomes 68. Without a terminator the text stops at the limit and `next` is held to `end`.
// Text that is not UTF-16 is copied byte for byte, without conversion.
std::string smb_text::read(const SmbRequest& request, std::size_t offset, std::size_t end, std::size_t* next)
{
    end = std::min(end, request.message.size());
    std::string text;
    if (request.unicode()) {
        if (offset % 2)
            ++offset;
        std::size_t stop = offset;
        while (stop + 1 < end && (request.message[stop] || request.message[stop + 1]))
            stop += 2;
        if (offset < stop)
            text = fromUtf16(request.message.subspan(offset, stop - offset));
        if (next)
            *next = std::min(stop + 2, end);
    } else {
        std::size_t stop = offset;
        while (stop < end && request.message[stop])
            ++stop;
        if (offset < stop)
            text.assign(reinterpret_cast<const char*>(request.message.data() + offset), stop - offset);
        if (next)
            *next = std::min(stop + 1, end);
    }
    return text;
}

// The ids are echoed so that the client can match the reply to its request.
SmbReply::SmbReply(const SmbRequest& request, std::uint32_t status, std::uint16_t flags2)
{
    header = { 0xFF, 'S', 'M', 'B', request.command };
    appendLittle(header, status, 4);
    header.push_back(0x88);
    appendLittle(header, flags2, 2);
    // The 12 bytes so far and these 12 put the tid at offset 24 and the uid at 28, where setTid
    // and setUid overwrite them.
    header.resize(header.size() + 12, 0); // PIDHigh, security features, reserved
    appendLittle(header, request.tid, 2);
    appendLittle(header, request.pid, 2);
    appendLittle(header, request.uid, 2);
    appendLittle(header, request.mid, 2);
}

std::vector<std::uint8_t> SmbReply::status(const SmbRequest& request, std::uint32_t status, std::uint16_t flags2)
{
    return SmbReply(request, status, flags2).frame();
}

SmbReply& SmbReply::setCommand(std::uint8_t command)
{
    header[4] = command;
    return *this;
}

SmbReply& SmbReply::setTid(std::uint16_t tid)
{
    header[24] = static_cast<std::uint8_t>(tid);
    header[25] = static_cast<std::uint8_t>(tid >> 8);
    return *this;
}

SmbReply& SmbReply::setUid(std::uint16_t uid)
{
    header[28] = static_cast<std::uint8_t>(uid);
    header[29] = static_cast<std::uint8_t>(uid >> 8);
    return *this;
}

SmbReply& SmbReply::word(std::uint16_t value)
{
    appendLittle(words, value, 2);
    return *this;
}

SmbReply& SmbReply::dword(std::uint32_t value)
{
    appendLittle(words, value, 4);
    return *this;
}

SmbReply& SmbReply::qword(std::uint64_t value)
{
    appendLittle(words, value, 8);
    return *this;
}

// Single bytes must add up to whole words, because the word count is half the byte length, rounded
// down.
SmbReply& SmbReply::byteWord(std::uint8_t value)
{
    words.push_back(value);
    return *this;
}

// Changes only the count that is written; offsets and sizes still follow the real words.
SmbReply& SmbReply::setWordCount(std::uint8_t count)
{
    wordCount = count;
    return *this;
}

SmbReply& SmbReply::andX()
{
    return byteWord(0xFF).byteWord(0).word(0);
}

SmbReply& SmbReply::data(std::span<const std::uint8_t> more)
{
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
}

// Counted from the start of the SMB message, without the NetBIOS header. With 12 words and no data
// yet it is 32 + 1 + 24 + 2 = 59, while headSize gives 63.
std::size_t SmbReply::dataOffset() const
{
    return header.size() + 1 + words.size() + 2 + bytes.size();
}

std::size_t SmbReply::headSize() const
{
    return kNetbiosHeaderSize + header.size() + 1 + words.size() + 2;
}

// `frame` must hold at least headSize() bytes. The data is taken from `dataLength` alone; the
// reply's own `bytes` are not looked at. With 12 words and 65536 data bytes the length is 59 +
// 65536 = 65595, written as 00 01 00 3B, and the byte count comes out as 0.
void SmbReply::putHead(std::span<std::uint8_t> frame, std::size_t dataLength) const
{
    const std::size_t length = headSize() - kNetbiosHeaderSize + dataLength;
    std::vector<std::uint8_t> head;
    head.reserve(headSize());
    head.push_back(0x00);
    // Only one bit of the third length byte is used, so a message can be at most 131071 bytes
    // long.
    head.push_back(static_cast<std::uint8_t>((length >> 16) & 0x01));
    head.push_back(static_cast<std::uint8_t>(length >> 8));
    head.push_back(static_cast<std::uint8_t>(length));
    head.insert(head.end(), header.begin(), header.end());
    head.push_back(wordCount ? *wordCount : static_cast<std::uint8_t>(words.size() / 2));
    head.insert(head.end(), words.begin(), words.end());
    appendLittle(head, dataLength & 0xFFFF, 2); // large reads carry more than the count can say
    std::copy(head.begin(), head.end(), frame.begin());
}

// The buffer is sized in full first, because putHead writes in place and does not grow it.
std::vector<std::uint8_t> SmbReply::frame() const
{
    std::vector<std::uint8_t> out(headSize() + bytes.size());
    putHead(out, bytes.size());
    std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(headSize()));
    return out;
}
