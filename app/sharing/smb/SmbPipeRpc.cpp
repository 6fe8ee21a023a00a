/*
 * Parses one DCE/RPC packet and builds the bytes of its answer, keeping no state between packets.
 * answer() checks the common header, then passes a bind to bindAck() and a call to request(),
 * which cuts out the call's own data (the stub), picks the call by pipe and operation number and
 * wraps the result with response(). The parsing helpers share one reader that moves forward, so
 * they must run in the order of the fields in the packet. A malformed packet yields no answer,
 * while a well-formed call for an unknown share or level gets a normal response that carries an
 * error code.
 */
#include "app/sharing/smb/SmbPipeRpc.h"

#include "app/sharing/smb/SmbMessage.h"
#include "kit/foundation/Bytes.h"

#include <array>

namespace smb_pipe_rpc {

namespace {

    enum : std::uint8_t { kRequest = 0, kResponse = 2, kBind = 11, kBindAck = 12 };
    enum : std::uint16_t { kNetWkstaGetInfo = 0, kNetShareEnumAll = 15, kNetShareGetInfo = 16, kNetSrvGetInfo = 21 };
    constexpr std::uint32_t kWerrOk = 0;
    constexpr std::uint32_t kWerrNetNameNotFound = 0x00000906;
    constexpr std::uint32_t kWerrInvalidLevel = 0x0000007C;
    // Four single bytes, the 4-byte data representation, two 2-byte lengths and the 4-byte call
    // identifier make 16.
    constexpr std::size_t kHeaderSize = 16;
    // Both serverInfo and workstationInfo report this name, and the fixed allocation hints 108 and
    // 96 in request() include its length.
    const char* const kServerName = "ZEB-IPOD";
    // NDR transfer syntax 8a885d04-1ceb-11c9-9fe8-08002b104860 as it travels.
    constexpr std::array<std::uint8_t, 16> kNdr
        = { 0x04, 0x5D, 0x88, 0x8A, 0xEB, 0x1C, 0xC9, 0x11, 0x9F, 0xE8, 0x08, 0x00, 0x2B, 0x10, 0x48, 0x60 };

    struct Header {
        std::uint8_t type = 0;
        // Counts the whole fragment, the 16 header bytes included.
        std::uint16_t fragmentLength = 0;
        std::uint32_t callId = 0;
    };

    // Accepts a little-endian version 5.0 packet that holds its call in a single fragment and has
    // no authentication trailer. On success the reader stands just behind the header.
    std::optional<Header> readHeader(kit::ByteReader& reader)
    {
        const auto major = reader.readLittle<std::uint8_t>();
        const auto minor = reader.readLittle<std::uint8_t>();
        const auto type = reader.readLittle<std::uint8_t>();
        const auto flags = reader.readLittle<std::uint8_t>();
        const auto representation = reader.readLittle<std::uint32_t>();
        const auto fragmentLength = reader.readLittle<std::uint16_t>();
        const auto authLength = reader.readLittle<std::uint16_t>();
        const auto callId = reader.readLittle<std::uint32_t>();
        // callId is read last, so its presence shows that the fields before it were there too.
        // Both low flag bits, first and last fragment, must be set. The fragment may be shorter
        // than the packet but not longer: with 56 bytes left after the header, 72 is the largest
        // length accepted.
        if (major != 5 || minor != 0 || !flags || (*flags & 0x03) != 0x03 || representation != 0x10u || !callId
            || *fragmentLength < kHeaderSize || *fragmentLength > reader.remaining() + kHeaderSize || authLength != 0)
            return std::nullopt;
        return Header { *type, *fragmentLength, *callId };
    }

    // `length` is the size of the finished packet including these 16 bytes, so callers need the
    // body's size before they write the header.
    void writeHeader(kit::ByteWriter& writer, std::uint8_t type, std::size_t length, std::uint32_t callId)
    {
        writer.writeBytes(std::array<std::uint8_t, 8> { 5, 0, type, 0x03, 0x10, 0, 0, 0 });
        writer.writeLittle(static_cast<std::uint16_t>(length));
        writer.writeLittle(std::uint16_t { 0 });
        writer.writeLittle(callId);
    }

    // A conformant varying UTF-16 string with its terminator, filled to a multiple of 4 bytes.
    void writeString(kit::ByteWriter& writer, const std::string& text)
    {
        // The count is in UTF-16 units with the terminator: "IPC$" gives 5 units, so 12 bytes of
        // counts and 10 of text make 22, and 2 fill bytes follow. The fill is measured from the
        // start of the writer, which is why a stub is built in a writer of its own.
        const auto utf16 = smb_text::toUtf16(text, true);
        const auto count = static_cast<std::uint32_t>(utf16.size() / 2);
        writer.writeLittle(count);
        writer.writeLittle(std::uint32_t { 0 });
        writer.writeLittle(count);
        writer.writeBytes(utf16);
        while (writer.size() % 4 != 0)
            writer.writeLittle(std::uint8_t { 0 });
    }

    // Reads what writeString writes: maximum count, offset, actual count, text. An offset other
    // than zero, an actual count above the maximum or more than 1024 units is refused before the
    // text is read.
    std::optional<std::string> readString(kit::ByteReader& reader)
    {
        const auto maximum = reader.readLittle<std::uint32_t>();
        const auto offset = reader.readLittle<std::uint32_t>();
        const auto actual = reader.readLittle<std::uint32_t>();
        if (!maximum || offset != 0u || !actual || *actual > *maximum || *actual > 1024)
            return std::nullopt;
        const auto characters = reader.readBytes(2 * std::size_t { *actual });
        if (!characters)
            return std::nullopt;
        // Steps over the fill up to the next multiple of 4: 5 units are 10 bytes, so 2 are
        // skipped. The result is not checked, so a string that ends the packet without its fill is
        // still accepted.
        reader.skip((4 - (2 * *actual) % 4) % 4);
        return smb_text::fromUtf16(*characters);
    }

    // Puts the response header before a finished stub. The 8 extra bytes are the allocation hint
    // (4), the context identifier (2) and a zero word (2).
    Bytes response(std::uint32_t callId, std::uint16_t contextId, std::uint32_t allocationHint, const Bytes& stub)
    {
        kit::ByteWriter writer;
        writeHeader(writer, kResponse, kHeaderSize + 8 + stub.size(), callId);
        writer.writeLittle(allocationHint);
        writer.writeLittle(contextId);
        writer.writeLittle(std::uint16_t { 0 });
        writer.writeBytes(stub);
        return writer.takeBytes();
    }

    // Changes the letters a to z alone; other bytes stay, so names with accents have to match
    // exactly.
    std::string upperCased(std::string text)
    {
        for (char& c : text)
            c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        return text;
    }

    const char* remark(const Share& share)
    {
        return share.readOnly ? "(Read Only)" : "";
    }

    // Writes the level 1 container in NDR order: the fixed fields of the entries come first and
    // the strings their pointers stand for follow, in the same order.
    Bytes shareList(const std::vector<Share>& shares)
    {
        const auto count = static_cast<std::uint32_t>(shares.size());
        kit::ByteWriter writer;
        // Level and union selector, a pointer to the container, its entry count, a pointer to the
        // array and the array's size. The two counts have to agree with the entries that follow.
        for (const std::uint32_t word : { 1u, 1u, 0x00020008u, count, 0x0002000Cu, count })
            writer.writeLittle(word);
        for (std::uint32_t i = 0; i < count; ++i) {
            // Pointer identifiers have to be non-zero to announce a string. The first share gets
            // 0x00020010 and 0x00020014, the second 0x00020018 and 0x0002001C. The low part wraps
            // at 256, and the base keeps the value from becoming null.
            writer.writeLittle(0x00020000 + ((16 + 8 * i) % 256));
            writer.writeLittle(shares[i].ipc ? 0x80000003u : 0u);
            writer.writeLittle(0x00020000 + ((20 + 8 * i) % 256));
        }
        for (const auto& share : shares) {
            writeString(writer, share.name);
            writeString(writer, remark(share));
        }
        // After the strings come the total number of entries, a null resume handle and the result
        // code.
        writer.writeLittle(count);
        writer.writeLittle(std::uint32_t { 0 });
        writer.writeLittle(kWerrOk);
        return writer.takeBytes();
    }

    // The server name every srvsvc call starts with (a unique pointer and its string); false when the
    // stub is too short for it.
    bool skipServerName(kit::ByteReader& stub)
    {
        // A null pointer has no string behind it, so nothing more is read in that case.
        const auto pointer = stub.readLittle<std::uint32_t>();
        return pointer && (*pointer == 0 || readString(stub));
    }

    // An answer without information: the level, a null pointer and the error.
    Bytes refusal(std::uint32_t level, std::uint32_t error)
    {
        kit::ByteWriter writer;
        writer.writeLittle(level);
        writer.writeLittle(std::uint32_t { 0 });
        writer.writeLittle(error);
        return writer.takeBytes();
    }

    // NetShareEnumAll: server name, level. Only level 1 is served.
    std::optional<Bytes> shareEnumeration(kit::ByteReader& stub, const std::vector<Share>& shares)
    {
        if (!skipServerName(stub))
            return std::nullopt;
        const auto level = stub.readLittle<std::uint32_t>();
        if (!level)
            return std::nullopt;
        if (*level == 1)
            return shareList(shares);
        kit::ByteWriter writer; // the container of the level asked for, empty, and no entries
        for (const std::uint32_t word : { *level, *level, 0u, 0u, 0u, kWerrInvalidLevel })
            writer.writeLittle(word);
        return writer.takeBytes();
    }

    // NetShareGetInfo: server name, share name, level. Only level 1 is served.
    std::optional<Bytes> shareInfo(kit::ByteReader& stub, const std::vector<Share>& shares)
    {
        // The three reads depend on each other: if the server name or the share name fails, the
        // level stays empty and the call gets no answer.
        const auto name = skipServerName(stub) ? readString(stub) : std::nullopt;
        const auto level = name ? stub.readLittle<std::uint32_t>() : std::nullopt;
        if (!level)
            return std::nullopt;
        // The search does not stop at a match, so of two names that differ only in case the later
        // share is used.
        const Share* found = nullptr;
        for (const auto& share : shares) {
            if (upperCased(share.name) == upperCased(*name))
                found = &share;
        }
        // The name is judged before the level, so an unknown share asked for at an unserved level
        // is reported as not found.
        if (!found)
            return refusal(*level, kWerrNetNameNotFound);
        if (*level != 1)
            return refusal(*level, kWerrInvalidLevel);
        kit::ByteWriter writer;
        // Level, pointer to the record, pointer to the name, share type and pointer to the remark;
        // the two strings follow in that order.
        for (const std::uint32_t word : { 1u, 0x00020000u, 0x00020004u, found->ipc ? 0x80000003u : 0u, 0x00020008u })
            writer.writeLittle(word);
        writeString(writer, found->name);
        writeString(writer, remark(*found));
        writer.writeLittle(kWerrOk);
        return writer.takeBytes();
    }

    // A fixed record whose length is known to request(): 32 bytes of words, 32 for the server
    // name, 40 for the second string and 4 for the result make the hint of 108. Changing a string
    // means changing that hint.
    Bytes serverInfo()
    {
        kit::ByteWriter writer;
        for (const std::uint32_t word : { 101u, 0x00020000u, 500u, 0x00020004u, 4u, 9u, 0x00809A03u, 0x00020008u })
            writer.writeLittle(word);
        writeString(writer, kServerName);
        writeString(writer, "Samba 3.5.15");
        writer.writeLittle(kWerrOk);
        return writer.takeBytes();
    }

    // The same scheme as serverInfo: 28 bytes of words, 32 and 32 for the strings with their fill
    // and 4 for the result make 96, the hint that request() passes.
    Bytes workstationInfo()
    {
        kit::ByteWriter writer;
        for (const std::uint32_t word : { 100u, 0x00020000u, 500u, 0x00020004u, 0x00020008u, 4u, 9u })
            writer.writeLittle(word);
        writeString(writer, kServerName);
        writeString(writer, "WORKGROUP");
        writer.writeLittle(kWerrOk);
        return writer.takeBytes();
    }

    std::optional<Bytes> request(
        Pipe pipe, const Header& header, kit::ByteReader& reader, const std::vector<Share>& shares, Carrier carrier)
    {
        reader.skip(4); // allocation hint
        const auto contextId = reader.readLittle<std::uint16_t>();
        const auto operation = reader.readLittle<std::uint16_t>();
        if (!contextId || !operation)
            return std::nullopt;
        // The stub is the fragment without its 16 header bytes and the 8 just read: a 72-byte
        // fragment leaves 48. Bytes of the packet behind the fragment stay out of it.
        const auto stubBytes = reader.readBytes(header.fragmentLength - kHeaderSize - 8u);
        if (!stubBytes)
            return std::nullopt;
        kit::ByteReader stub(*stubBytes);
        if (pipe == Pipe::wkssvc && *operation == kNetWkstaGetInfo)
            return response(header.callId, *contextId, 96, workstationInfo());
        if (pipe != Pipe::srvsvc)
            return std::nullopt;
        switch (*operation) {
        case kNetShareEnumAll: {
            const auto list = shareEnumeration(stub, shares);
            if (!list)
                return std::nullopt;
            // The hint is a constant that does not follow the list's length; the fragment length
            // in the header does, as response() takes it from the stub.
            return response(header.callId, *contextId, carrier == Carrier::read ? 204 : 200, *list);
        }
        case kNetShareGetInfo: {
            const auto info = shareInfo(stub, shares);
            if (!info)
                return std::nullopt;
            return response(header.callId, *contextId, static_cast<std::uint32_t>(info->size()), *info);
        }
        case kNetSrvGetInfo:
            return response(header.callId, *contextId, 108, serverInfo());
        default:
            return std::nullopt;
        }
    }

} // namespace

// Answers `contextCount` presentation contexts by their position, without looking at the syntaxes
// offered.
Bytes bindAck(Pipe pipe, std::uint32_t callId, std::uint16_t contextCount)
{
    const std::string address = pipe == Pipe::wkssvc ? "\\PIPE\\wkssvc" : "\\PIPE\\srvsvc";
    kit::ByteWriter body;
    body.writeLittle(std::uint16_t { 4280 });
    body.writeLittle(std::uint16_t { 4280 });
    body.writeLittle(std::uint32_t { 0x000053F0 });
    // The length counts the terminator: 12 characters and a zero give 13.
    body.writeLittle(static_cast<std::uint16_t>(address.size() + 1));
    body.writeBytes(std::span(reinterpret_cast<const std::uint8_t*>(address.c_str()), address.size() + 1));
    // The result list starts on a multiple of 4 in the packet, so the header is counted although
    // it is not written yet: 16 + 23 = 39 takes one fill byte.
    while ((kHeaderSize + body.size()) % 4 != 0)
        body.writeLittle(std::uint8_t { 0 });
    // Written as 32 bits, little-endian, this gives the count in the first byte and three reserved
    // zero bytes.
    body.writeLittle(static_cast<std::uint32_t>(contextCount));
    for (std::uint16_t context = 0; context < contextCount; ++context) {
        // The first context gets NDR; the others are refused (provider rejection, syntaxes not
        // supported).
        body.writeLittle(std::uint16_t { context == 0 ? std::uint16_t { 0 } : std::uint16_t { 2 } });
        body.writeLittle(std::uint16_t { context == 0 ? std::uint16_t { 0 } : std::uint16_t { 2 } });
        // A refused context still takes its 16 syntax bytes and 4 version bytes, so each result is
        // 24 bytes long and the client can step through them.
        if (context == 0)
            body.writeBytes(kNdr);
        else
            body.writeBytes(std::array<std::uint8_t, 16> {});
        body.writeLittle(std::uint32_t { context == 0 ? 2u : 0u });
    }
    // The body is complete before the header is written, because the header states the total
    // length.
    kit::ByteWriter writer;
    writeHeader(writer, kBindAck, kHeaderSize + body.size(), callId);
    writer.writeBytes(body.bytes());
    return writer.takeBytes();
}

std::optional<Bytes> answer(
    Pipe pipe, std::span<const std::uint8_t> packet, const std::vector<Share>& shares, Carrier carrier)
{
    kit::ByteReader reader(packet);
    const auto header = readHeader(reader);
    if (!header)
        return std::nullopt;
    if (header->type == kRequest)
        return request(pipe, *header, reader, shares, carrier);
    // The 8 bytes skipped are the two fragment sizes and the association group, which stand before
    // the number of contexts.
    if (header->type != kBind || !reader.skip(8))
        return std::nullopt;
    const auto contexts = reader.readLittle<std::uint8_t>();
    if (!contexts || *contexts == 0)
        return std::nullopt;
    return bindAck(pipe, header->callId, *contexts);
}

} // namespace smb_pipe_rpc
