/*
 * Builds and reads NetBIOS packets field by field, with no state between calls. The writers share
 * helpers for the twelve-byte header, the address record and fixed-width text, and their layouts
 * have fixed sizes, so several length and offset numbers depend on fields written elsewhere in the
 * same packet. The readers take untested network bytes: each read gives an empty result when the
 * datagram is too short, and the checks turn that into nullopt.
 */
#include "app/sharing/netbios/NbnsPackets.h"

#include "kit/foundation/Bytes.h"

#include <arpa/inet.h>

namespace nbns_packets {

namespace {

    constexpr std::uint16_t kTypeNb = 0x0020;
    constexpr std::uint16_t kTypeNbstat = 0x0021;
    constexpr std::uint16_t kClassIn = 0x0001;

    void writeAddress(kit::ByteWriter& writer, const std::string& address)
    {
        in_addr parsed {};
        if (inet_pton(AF_INET, address.c_str(), &parsed) != 1)
            parsed.s_addr = 0;
        writer.writeBig(ntohl(parsed.s_addr));
    }

    void writeHeader(kit::ByteWriter& writer, std::uint16_t transactionId, std::uint16_t flags, std::uint16_t questions,
        std::uint16_t answers, std::uint16_t additional)
    {
        writer.writeBig(transactionId);
        writer.writeBig(flags);
        writer.writeBig(questions);
        writer.writeBig(answers);
        // The authority count, zero in every packet built here, keeps the header at six 16-bit
        // fields.
        writer.writeBig(std::uint16_t { 0 });
        writer.writeBig(additional);
    }

    // Writes a record from its type onward, 16 bytes; the caller must have written the record's
    // name, or a pointer to it, just before.
    void writeAddressRecord(
        kit::ByteWriter& writer, std::uint32_t timeToLive, std::uint16_t nameFlags, const std::string& ownAddress)
    {
        writer.writeBig(kTypeNb);
        writer.writeBig(kClassIn);
        writer.writeBig(timeToLive);
        // The data length covers the two bytes of name flags and the four of the address.
        writer.writeBig(std::uint16_t { 6 });
        writer.writeBig(nameFlags);
        writeAddress(writer, ownAddress);
    }

    // Writes exactly size bytes: longer text is cut and shorter text is padded with zeros, so an
    // empty text yields a run of zeros. Text that fills the field gets no terminator.
    void writeText(kit::ByteWriter& writer, std::string_view text, std::size_t size)
    {
        for (std::size_t i = 0; i < size; ++i)
            writer.writeBig(static_cast<std::uint8_t>(i < text.size() ? text[i] : 0));
    }

} // namespace

Datagram registration(const NetbiosNameEncoder& encoder, std::uint16_t transactionId, const std::string& name,
    std::uint8_t suffix, bool group, const std::string& ownAddress)
{
    kit::ByteWriter writer;
    writeHeader(writer, transactionId, 0x2910, 1, 0, 1);
    writer.writeBytes(encoder.field(name, suffix));
    writer.writeBig(kTypeNb);
    writer.writeBig(kClassIn);
    // A compressed name: the top two bits mark a pointer, and the rest is offset 12, where the
    // question's name begins right after the header.
    writer.writeBig(std::uint16_t { 0xC00C });
    writeAddressRecord(writer, 0, group ? 0x8000 : 0x0000, ownAddress);
    return writer.takeBytes();
}

Datagram browserQuery(const NetbiosNameEncoder& encoder, const std::string& workgroup)
{
    kit::ByteWriter writer;
    writeHeader(writer, 0x5705, 0x0110, 1, 0, 0);
    writer.writeBytes(encoder.field(workgroup, 0x1D));
    writer.writeBig(kTypeNb);
    writer.writeBig(kClassIn);
    return writer.takeBytes();
}

// The sizes are tied together. After the 14-byte datagram header come two 34-byte names and a
// 126-byte SMB message, which gives the 194 below. Changing the length of any field means working
// out 194, 86, 57 and kDataCount again.
Datagram hostAnnouncement(const NetbiosNameEncoder& encoder, const std::string& deviceName,
    const std::string& workgroup, const std::string& ownAddress, std::uint16_t sourcePort)
{
    constexpr std::uint16_t kDataCount = 40;
    kit::ByteWriter writer;
    writer.writeBig(std::uint8_t { 0x11 });
    writer.writeBig(std::uint8_t { 0x0A });
    writer.writeBig(std::uint16_t { 0x2730 });
    writeAddress(writer, ownAddress);
    writer.writeBig(sourcePort);
    writer.writeBig(std::uint16_t { 194 });
    writer.writeBig(std::uint16_t { 0 });
    writer.writeBytes(encoder.field(deviceName, 0x00));
    writer.writeBytes(encoder.field(workgroup, 0x1D));
    // SMB TRANSACTION carrying a mailslot write; its fields are little-endian.
    writer.writeBytes(std::array<std::uint8_t, 5> { 0xFF, 'S', 'M', 'B', 0x25 });
    writeText(writer, "", 27);
    writer.writeLittle(std::uint8_t { 17 });
    writer.writeLittle(std::uint16_t { 0 });
    writer.writeLittle(kDataCount);
    writeText(writer, "", 12 + 2 + 4);
    writer.writeLittle(kDataCount);
    // Where the announcement starts, counted from the SMB signature: 32 header bytes, 1 for the
    // word count, 34 for 17 words, 2 for the byte count and 17 for the mailslot name make 86.
    writer.writeLittle(std::uint16_t { 86 });
    writer.writeLittle(std::uint8_t { 3 });
    writer.writeLittle(std::uint8_t { 0 });
    // The loop variable's type makes each value two bytes wide; plain int would write four and
    // shift all that follows.
    for (const std::uint16_t setup : { 1, 1, 2 })
        writer.writeLittle(setup);
    // The byte count: 17 for the mailslot name with its terminating zero, plus the 40 of the
    // announcement.
    writer.writeLittle(std::uint16_t { 57 });
    writeText(writer, "\\MAILSLOT\\BROWSE", 17);
    writer.writeLittle(std::uint8_t { 0x01 });
    writer.writeLittle(std::uint8_t { 2 });
    writer.writeLittle(std::uint32_t { 120000 });
    writeText(writer, deviceName, 16);
    writer.writeLittle(std::uint8_t { 4 });
    writer.writeLittle(std::uint8_t { 9 });
    writer.writeLittle(std::uint32_t { 0x00019A03 });
    writer.writeLittle(std::uint8_t { 15 });
    writer.writeLittle(std::uint8_t { 1 });
    writer.writeLittle(std::uint16_t { 0xAA55 });
    writeText(writer, "netdisk", 8);
    return writer.takeBytes();
}

Datagram positiveResponse(const NetbiosNameEncoder& encoder, std::uint16_t transactionId, const std::string& deviceName,
    std::uint8_t suffix, const std::string& ownAddress)
{
    kit::ByteWriter writer;
    writeHeader(writer, transactionId, 0x8580, 0, 1, 0);
    // The answer carries no question, so there is nothing to point back to and the name is written
    // in full.
    writer.writeBytes(encoder.field(deviceName, suffix));
    writeAddressRecord(writer, 259200, 0x0000, ownAddress);
    return writer.takeBytes();
}

Datagram nodeStatusRequest(std::uint16_t transactionId)
{
    kit::ByteWriter writer;
    writeHeader(writer, transactionId, 0x0000, 1, 0, 0);
    writer.writeBig(std::uint8_t { 0x20 });
    // Each name byte is sent as two letters, one per half, counted from 'A'. "*" is 0x2A, so 2
    // gives 'C' and 10 gives 'K'; the 15 zero bytes after it become "AA" each.
    writer.writeBytes(std::array<std::uint8_t, 2> { 'C', 'K' });
    for (int i = 0; i < 15; ++i)
        writer.writeBytes(std::array<std::uint8_t, 2> { 'A', 'A' });
    writer.writeBig(std::uint8_t { 0 });
    writer.writeBig(kTypeNbstat);
    writer.writeBig(kClassIn);
    return writer.takeBytes();
}

std::optional<NameQuery> readNameQuery(std::span<const std::uint8_t> datagram)
{
    kit::ByteReader reader(datagram);
    const auto transactionId = reader.readBig<std::uint16_t>();
    const auto flags = reader.readBig<std::uint16_t>();
    const auto questions = reader.readBig<std::uint16_t>();
    // An empty read compares unequal to any number, so a datagram that ends early fails here too.
    // The six skipped bytes are the other three record counts.
    if (!transactionId || flags != 0x0110 || questions != 1 || !reader.skip(6))
        return std::nullopt;
    const auto length = reader.readBig<std::uint8_t>();
    // A wrong length leaves letters empty; the reads below still run, but the joint check refuses
    // the query whatever they return.
    const auto letters = length == 0x20 ? reader.readBytes(0x20) : std::nullopt;
    const auto end = reader.readBig<std::uint8_t>();
    const auto type = reader.readBig<std::uint16_t>();
    // A question without its class was cut short, whatever came before it.
    if (!letters || end != 0 || type != kTypeNb || !reader.readBig<std::uint16_t>())
        return std::nullopt;
    auto question = NetbiosNameEncoder::decode(*letters);
    if (!question)
        return std::nullopt;
    return NameQuery { *transactionId, std::move(*question) };
}

std::optional<NodeStatus> readNodeStatus(std::span<const std::uint8_t> datagram)
{
    kit::ByteReader reader(datagram);
    const auto transactionId = reader.readBig<std::uint16_t>();
    const auto flags = reader.readBig<std::uint16_t>();
    // Only the high byte of the flags is compared, the same byte that udpSocketDidReceiveData
    // sorts by; the low byte may hold anything.
    if (!transactionId || !flags || (*flags & 0xFF00) != 0x8400 || !reader.skip(8))
        return std::nullopt;
    // The answer names what was asked: the 32 letters of "*", so the name table starts at offset 57.
    const auto length = reader.readBig<std::uint8_t>();
    // Each step reads only if the one before it succeeded, so a failure anywhere leaves type empty
    // and the single check below catches it.
    const bool named = length == 0x20 && reader.skip(0x20);
    const auto end = named ? reader.readBig<std::uint8_t>() : std::nullopt;
    const auto type = end == 0 ? reader.readBig<std::uint16_t>() : std::nullopt;
    // class, time to live, data length, then the number of names
    if (type != kTypeNbstat || !reader.skip(2 + 4 + 2))
        return std::nullopt;
    const auto names = reader.readBig<std::uint8_t>();
    // A table entry begins with 16 bytes: 15 of name and one suffix. A table that claims no names,
    // or is cut short, gives no status.
    const auto first = names && *names > 0 ? reader.readBytes(16) : std::nullopt;
    if (!first)
        return std::nullopt;
    NodeStatus status { *transactionId, {} };
    // Stopping at 15 leaves the suffix out, and a zero byte ends the name sooner. Inner spaces go
    // as well as padding, so "MY PC" becomes "MYPC"; a name of spaces alone comes back empty, not
    // as a failure.
    for (std::size_t i = 0; i < 15 && (*first)[i] != 0; ++i) {
        if ((*first)[i] != ' ')
            status.firstName.push_back(static_cast<char>((*first)[i]));
    }
    return status;
}

} // namespace nbns_packets
