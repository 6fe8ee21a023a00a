/*
 * Builds SMB1 requests as raw bytes, reads fields out of replies, and records both as a capture
 * that tshark can check. The builders fill the parameter words and data bytes in wire order and
 * leave the header and both counts to message(), so the offsets a request states about itself are
 * sums over that layout and change with the number of words. RPC calls are built separately and
 * wrapped as the data of a pipe write or transaction. The capture is one TCP conversation kept in
 * memory; tsharkComplaints() writes it to the file that tsharkField() then queries.
 */
#include "tests/app/sharing/SmbFrames.h"

#include "tests/support/Files.h"
#include "tests/support/net/ChildProcess.h"

#include <sstream>

namespace test {

// Keeps the lowest width bytes and drops the rest silently. Builders use this to write several
// small fields at once: 0x00FF in four bytes gives FF 00 00 00, the AndX command for "nothing
// follows", a reserved byte and a zero offset.
void putLittle(Bytes& out, std::uint64_t value, int width)
{
    for (int index = 0; index < width; ++index)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * index)));
}

Bytes SmbRequestBytes::message() const
{
    // The result has no NetBIOS header, so offsets inside a request count from this first byte.
    // The twelve zeros bring the header to 24 bytes and the four identifiers to 32; the words then
    // start at 33.
    Bytes out = { 0xFF, 'S', 'M', 'B', command, 0, 0, 0, 0, 0x18 };
    putLittle(out, 0xC803, 2);
    out.resize(out.size() + 12, 0);
    putLittle(out, tid, 2);
    putLittle(out, pid, 2);
    putLittle(out, uid, 2);
    putLittle(out, mid, 2);
    // The count is in 16-bit units, so words must hold an even number of bytes, or the reader
    // would look for the byte count one byte too early.
    out.push_back(static_cast<std::uint8_t>(words.size() / 2));
    out.insert(out.end(), words.begin(), words.end());
    putLittle(out, bytes.size(), 2);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

Bytes utf16(std::string_view text, bool terminated)
{
    Bytes out;
    // Each character simply becomes one 16-bit unit, which is correct for ASCII. The cast keeps a
    // byte above 0x7F from being sign-extended.
    for (const char c : text)
        putLittle(out, static_cast<std::uint8_t>(c), 2);
    if (terminated)
        putLittle(out, 0, 2);
    return out;
}

Bytes fromHex(std::string_view hex)
{
    Bytes out;
    std::string digits;
    // Anything but a hex digit is skipped, so expected frames can be spaced by field. Letters A to
    // F always count as digits, and an odd digit at the end is dropped.
    for (const char c : hex) {
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    }
    for (std::size_t index = 0; index + 1 < digits.size(); index += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(index, 2), nullptr, 16)));
    return out;
}

std::uint32_t statusOf(const Bytes& frame)
{
    // The status follows 4 bytes of NetBIOS header, 4 of protocol mark and the command, at 9 to
    // 12. A frame too short for it gives 0xFFFFFFFF, so an empty reply cannot pass for a success.
    return frame.size() < 13
        ? 0xFFFFFFFF
        : static_cast<std::uint32_t>(frame[9] | frame[10] << 8 | frame[11] << 16 | frame[12] << 24);
}

std::uint16_t replyWord(const Bytes& frame, std::size_t offset)
{
    // offset counts from the SMB header, behind the NetBIOS header. A frame that is too short
    // reads as 0, so an expected 0 needs a size or status check beside it.
    return frame.size() < offset + 6 ? 0 : static_cast<std::uint16_t>(frame[4 + offset] | frame[5 + offset] << 8);
}

void SmbCapture::request(const Bytes& message)
{
    // Requests lack the NetBIOS header that replies already carry, so it is put in front here: a
    // zero type and the length in three bytes, highest first.
    Bytes frame = { 0, static_cast<std::uint8_t>(message.size() >> 16), static_cast<std::uint8_t>(message.size() >> 8),
        static_cast<std::uint8_t>(message.size()) };
    frame.insert(frame.end(), message.begin(), message.end());
    packet(frame, true);
}

void SmbCapture::reply(const Bytes& frame)
{
    packet(frame, false);
}

void SmbCapture::packet(const Bytes& payload, bool fromClient)
{
    auto big = [](Bytes& out, std::uint32_t value, int width) {
        for (int index = width - 1; index >= 0; --index)
            out.push_back(static_cast<std::uint8_t>(value >> (8 * index)));
    };
    Bytes ip = { 0x45, 0 };
    // The total length covers 20 bytes of IP header, 20 of TCP header and the payload. It has 16
    // bits, so a payload may be at most 65495 bytes.
    big(ip, static_cast<std::uint32_t>(20 + 20 + payload.size()), 2);
    ip.insert(ip.end(), { 0, 0, 0x40, 0, 64, 6, 0, 0 });
    const Bytes client = { 10, 0, 0, 1 }, server = { 10, 0, 0, 2 };
    // Both vectors are const Bytes, so the conditional yields the object itself and not a copy,
    // and begin() and end() belong to the same vector.
    ip.insert(ip.end(), (fromClient ? client : server).begin(), (fromClient ? client : server).end());
    ip.insert(ip.end(), (fromClient ? server : client).begin(), (fromClient ? server : client).end());
    // The IP checksum is summed while its own two bytes are still zero; carries are folded back
    // twice and the result is inverted. For a 131-byte payload the length is 171, the sum 0xD9B4
    // and the checksum 0x264B.
    std::uint32_t sum = 0;
    for (std::size_t index = 0; index < 20; index += 2)
        sum += static_cast<std::uint32_t>(ip[index] << 8 | ip[index + 1]);
    sum = (sum & 0xFFFF) + (sum >> 16);
    sum = ~((sum & 0xFFFF) + (sum >> 16)) & 0xFFFF;
    ip[10] = static_cast<std::uint8_t>(sum >> 8);
    ip[11] = static_cast<std::uint8_t>(sum);
    // A reference, because the sender's number is advanced below. That must wait until the segment
    // is written, which carries the number of its first payload byte; the other side's number
    // serves as the acknowledgement. Messages of all session states share this one conversation.
    std::uint32_t& sequence = fromClient ? clientSequence : serverSequence;
    big(ip, fromClient ? 40000 : 445, 2);
    big(ip, fromClient ? 445 : 40000, 2);
    big(ip, sequence, 4);
    big(ip, fromClient ? serverSequence : clientSequence, 4);
    ip.insert(ip.end(), { 0x50, 0x18, 0xFF, 0xFF, 0, 0, 0, 0 });
    ip.insert(ip.end(), payload.begin(), payload.end());
    sequence += static_cast<std::uint32_t>(payload.size());
    // A pcap record header: seconds and microseconds, both zero, then the captured and the
    // original length, which are equal as nothing is cut.
    putLittle(records, 0, 4);
    putLittle(records, 0, 4);
    putLittle(records, ip.size(), 4);
    putLittle(records, ip.size(), 4);
    records.insert(records.end(), ip.begin(), ip.end());
}

std::string SmbCapture::tsharkComplaints(const std::filesystem::path& file) const
{
    Bytes pcap;
    putLittle(pcap, 0xA1B2C3D4, 4);
    putLittle(pcap, 2, 2);
    putLittle(pcap, 4, 2);
    putLittle(pcap, 0, 8);
    putLittle(pcap, 262144, 4);
    putLittle(pcap, 101, 4); // raw IP
    pcap.insert(pcap.end(), records.begin(), records.end());
    writeFile(file, std::string(pcap.begin(), pcap.end()));
    // timeout ends a hung tshark after 60 seconds. The exit status is echoed as a last line, so a
    // tshark that is absent, killed or failing shows up as a complaint instead of as empty,
    // clean-looking output.
    ChildProcess tshark("timeout 60 tshark -n -r '" + file.string()
        + "' -o tcp.check_checksum:FALSE -T fields -E separator=/t -e frame.number -e frame.protocols"
          " -e _ws.expert.severity -e _ws.malformed 2>/dev/null; echo \"tshark=$?\"");
    std::istringstream lines(tshark.readAll());
    std::string complaints;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("tshark="))
            complaints += line == "tshark=0" ? "" : line + "\n";
        else if (line.find(":smb") == std::string::npos || line.find("8388608") != std::string::npos
            || line.find("malformed") != std::string::npos || line.find("Malformed") != std::string::npos)
            complaints += line + "\n";
    }
    return complaints;
}

std::string SmbCapture::tsharkField(const std::filesystem::path& file, const std::string& field) const
{
    // Reads a file that tsharkComplaints() must have written before. Each frame gives a line,
    // empty if it lacks the field, and several values in one frame are joined by commas.
    ChildProcess tshark("timeout 60 tshark -n -r '" + file.string() + "' -T fields -e " + field + " 2>/dev/null");
    return tshark.readAll();
}

} // namespace test

namespace test {

Bytes pipeWriteRequest(std::uint16_t fid, const Bytes& data)
{
    return writeAndXRequest(fid, 0, data, 1);
}

Bytes writeAndXRequest(std::uint16_t fid, std::uint32_t offset, const Bytes& data, std::uint16_t tid, std::uint16_t mid,
    std::uint32_t offsetHigh)
{
    SmbRequestBytes request { .command = 0x2F, .tid = tid, .mid = mid };
    // These fields come to 14 words, so the data bytes start at 32 + 1 + 28 + 2 = 63 and the
    // single fill byte moves the payload to 64, the data offset given below. The position in the
    // file is split into offset and offsetHigh.
    putLittle(request.words, 0x00FF, 4);
    putLittle(request.words, fid, 2);
    putLittle(request.words, offset, 4);
    putLittle(request.words, 0, 4);
    putLittle(request.words, 0x0008, 2); // message start, which only a pipe heeds
    putLittle(request.words, data.size(), 2);
    // The high half of the data length stays 0, so data is limited to 65535 bytes.
    putLittle(request.words, 0, 2);
    putLittle(request.words, data.size(), 2);
    putLittle(request.words, 64, 2);
    putLittle(request.words, offsetHigh, 4);
    request.bytes.push_back(0);
    request.bytes.insert(request.bytes.end(), data.begin(), data.end());
    return request.message();
}

Bytes closeRequest(std::uint16_t fid, std::uint16_t mid)
{
    SmbRequestBytes request { .command = 0x04, .mid = mid };
    putLittle(request.words, fid, 2);
    putLittle(request.words, 0xFFFFFFFF, 4); // leave the modification time
    return request.message();
}

Bytes pipeTransactionRequest(std::uint16_t fid, const Bytes& data)
{
    SmbRequestBytes request { .command = 0x25, .tid = 1 };
    constexpr std::size_t kDataOffset = 84; // after the words, the count and "\PIPE\" in UTF-16
    putLittle(request.words, 0, 2);
    putLittle(request.words, data.size(), 2);
    putLittle(request.words, 0, 2);
    putLittle(request.words, 4280, 2);
    putLittle(request.words, 0, 2); // max setup, reserved
    putLittle(request.words, 0, 2);
    putLittle(request.words, 0, 4);
    putLittle(request.words, 0, 2);
    putLittle(request.words, 0, 2);
    putLittle(request.words, kDataOffset, 2);
    putLittle(request.words, data.size(), 2);
    putLittle(request.words, kDataOffset, 2);
    // One value covers two single bytes: a setup count of 2, for the two words that follow, and a
    // zero.
    putLittle(request.words, 2, 2); // setup count, reserved
    putLittle(request.words, 0x0026, 2);
    putLittle(request.words, fid, 2);
    request.bytes.push_back(0);
    const auto name = utf16("\\PIPE\\", true);
    request.bytes.insert(request.bytes.end(), name.begin(), name.end());
    // The bytes begin at 32 + 1 + 32 + 2 = 67. A fill byte and the 14-byte name take 15 of the 17
    // up to offset 84, so two zeros are added.
    request.bytes.resize(kDataOffset - 67, 0);
    request.bytes.insert(request.bytes.end(), data.begin(), data.end());
    return request.message();
}

namespace {

    // length is the whole fragment, these 16 bytes included, and the caller has to know it
    // beforehand. Flags 0x03 mark it as both the first and the last fragment, and 0x10 announces
    // little-endian data.
    Bytes rpcHeader(std::uint8_t type, std::size_t length, std::uint32_t callId)
    {
        Bytes out = { 5, 0, type, 0x03, 0x10, 0, 0, 0 };
        putLittle(out, length, 2);
        putLittle(out, 0, 2);
        putLittle(out, callId, 4);
        return out;
    }

} // namespace

Bytes rpcBind(std::uint32_t callId, bool wkssvc)
{
    // 72 is the 16-byte header, 16 bytes of sizes and context fields and two syntaxes of 20 bytes,
    // each an identifier with its version. Adding a context would change it.
    Bytes out = rpcHeader(11, 72, callId);
    putLittle(out, 4280, 2);
    putLittle(out, 4280, 2);
    putLittle(out, 0, 4);
    putLittle(out, 1, 4); // one context
    putLittle(out, 0, 2);
    putLittle(out, 1, 2);
    const Bytes pipe
        = fromHex(wkssvc ? "98D0FF6B12A11036983346C3F87E345A 01000000" : "C84F324B7016D30112785A47BF6EE188 03000000");
    out.insert(out.end(), pipe.begin(), pipe.end());
    const Bytes ndr = fromHex("045D888AEB1CC9119FE808002B104860 02000000");
    out.insert(out.end(), ndr.begin(), ndr.end());
    return out;
}

Bytes rpcRequest(std::uint32_t callId, std::uint16_t opnum, const Bytes& stub)
{
    // The stub starts at 24: the 16-byte header, then the allocation hint, context number and
    // operation number.
    Bytes out = rpcHeader(0, 24 + stub.size(), callId);
    putLittle(out, stub.size(), 4);
    putLittle(out, 0, 2);
    putLittle(out, opnum, 2);
    out.insert(out.end(), stub.begin(), stub.end());
    return out;
}

Bytes ndrString(std::string_view text)
{
    Bytes out;
    // Both counts are in characters and include the terminator, so "myfiles" gives 8 and 28 bytes
    // in all. An odd count needs fill: "IPC$" gives 5, and 12 + 10 = 22 bytes grow to 24.
    putLittle(out, text.size() + 1, 4);
    putLittle(out, 0, 4);
    putLittle(out, text.size() + 1, 4);
    const auto characters = utf16(text, true);
    out.insert(out.end(), characters.begin(), characters.end());
    out.resize((out.size() + 3) / 4 * 4, 0);
    return out;
}

Bytes negotiateRequest(const std::vector<std::string>& dialects)
{
    SmbRequestBytes request { .command = 0x72, .tid = 0, .pid = 0xFEFF, .uid = 0, .mid = 0 };
    // Each dialect is a 0x02 byte and a zero-terminated name. The server answers with a position
    // in this list, so the caller's order is kept.
    for (const auto& dialect : dialects) {
        request.bytes.push_back(0x02);
        request.bytes.insert(request.bytes.end(), dialect.begin(), dialect.end());
        request.bytes.push_back(0);
    }
    return request.message();
}

Bytes sessionSetupRequest()
{
    SmbRequestBytes request { .command = 0x73, .tid = 0, .uid = 0 };
    putLittle(request.words, 0x00FF, 4); // no further command
    putLittle(request.words, 16644, 2);
    putLittle(request.words, 50, 2);
    putLittle(request.words, 0, 2);
    putLittle(request.words, 0, 4);
    putLittle(request.words, 0, 2); // no security blob
    putLittle(request.words, 0, 4);
    putLittle(request.words, 0x8000D05C, 4);
    // Twelve words put the first data byte at 59, an odd offset, and UTF-16 strings have to start
    // at an even one.
    request.bytes.push_back(0); // aligns the strings
    for (const char* text : { "Unix", "Samba" }) {
        const auto name = utf16(text);
        request.bytes.insert(request.bytes.end(), name.begin(), name.end());
    }
    return request.message();
}

Bytes treeConnectRequest(std::string_view path)
{
    SmbRequestBytes request { .command = 0x75, .tid = 0 };
    putLittle(request.words, 0x00FF, 4);
    putLittle(request.words, 0x0008, 2);
    putLittle(request.words, 1, 2); // one password byte
    // Besides being the password, this byte at offset 43 brings the path to the even offset 44.
    request.bytes.push_back(0);
    const auto name = utf16(path);
    request.bytes.insert(request.bytes.end(), name.begin(), name.end());
    // The service name is plain ASCII even beside a UTF-16 path. The explicit length of 6 keeps
    // its terminator, at which a view made from the literal alone would stop.
    for (const char c : std::string_view("?????\0", 6))
        request.bytes.push_back(static_cast<std::uint8_t>(c));
    return request.message();
}

Bytes ntCreateRequest(
    std::string_view name, std::uint32_t disposition, std::uint32_t options, std::uint16_t tid, std::uint32_t access)
{
    SmbRequestBytes request { .command = 0xA2, .tid = tid };
    const auto utf16Name = utf16(name, false);
    putLittle(request.words, 0x00FF, 4);
    request.words.push_back(0);
    // The length leaves out the terminator, which is appended separately at the end. The two
    // single bytes, before this field and after the last one, together keep the words even.
    putLittle(request.words, utf16Name.size(), 2);
    putLittle(request.words, 0, 4);
    putLittle(request.words, 0, 4);
    putLittle(request.words, access, 4);
    putLittle(request.words, 0, 8);
    putLittle(request.words, 0x80, 4);
    putLittle(request.words, 3, 4);
    putLittle(request.words, disposition, 4);
    putLittle(request.words, options, 4);
    putLittle(request.words, 2, 4);
    request.words.push_back(0);
    request.bytes.push_back(0); // aligns the name
    request.bytes.insert(request.bytes.end(), utf16Name.begin(), utf16Name.end());
    putLittle(request.bytes, 0, 2);
    return request.message();
}

Bytes readRequest(std::uint16_t fid, std::uint32_t offset, std::uint16_t count, std::uint16_t tid)
{
    SmbRequestBytes request { .command = 0x2E, .tid = tid };
    putLittle(request.words, 0x00FF, 4);
    putLittle(request.words, fid, 2);
    putLittle(request.words, offset, 4);
    putLittle(request.words, count, 2);
    putLittle(request.words, count, 2);
    // These last fields include the upper half of the offset, which stays 0, so only the first 4
    // GiB can be addressed.
    putLittle(request.words, 0, 4);
    putLittle(request.words, 0, 2);
    putLittle(request.words, 0, 4);
    return request.message();
}

Bytes trans2Request(std::uint16_t subcommand, const Bytes& parameters, const Bytes& data, std::uint16_t tid)
{
    SmbRequestBytes request { .command = 0x32, .tid = tid };
    constexpr std::size_t kParameterOffset = 68; // header, 15 words, ByteCount, 3 fill bytes
    // Data starts at the next multiple of four after the parameters, or at 0 if there is none: 18
    // parameter bytes end at 86, so the data goes to 88.
    const std::size_t dataOffset = data.empty() ? 0 : (kParameterOffset + parameters.size() + 3) / 4 * 4;
    putLittle(request.words, parameters.size(), 2);
    putLittle(request.words, data.size(), 2);
    putLittle(request.words, 10, 2);
    putLittle(request.words, 16000, 2);
    putLittle(request.words, 0, 2);
    putLittle(request.words, 0, 2);
    putLittle(request.words, 0, 4);
    putLittle(request.words, 0, 2);
    putLittle(request.words, parameters.size(), 2);
    putLittle(request.words, kParameterOffset, 2);
    putLittle(request.words, data.size(), 2);
    putLittle(request.words, dataOffset, 2);
    putLittle(request.words, 1, 2);
    putLittle(request.words, subcommand, 2);
    request.bytes.resize(3, 0);
    request.bytes.insert(request.bytes.end(), parameters.begin(), parameters.end());
    if (!data.empty()) {
        // The bytes begin at 65, so in that example they are filled up to 88 - 65 = 23 before the
        // data is added.
        request.bytes.resize(dataOffset - 65, 0);
        request.bytes.insert(request.bytes.end(), data.begin(), data.end());
    }
    return request.message();
}

Bytes findFirstParameters(std::string_view pattern, std::uint16_t count)
{
    Bytes parameters;
    putLittle(parameters, 0x16, 2);
    putLittle(parameters, count, 2);
    putLittle(parameters, 0x0006, 2); // close at end, resume keys
    putLittle(parameters, 0x0104, 2);
    putLittle(parameters, 0, 4);
    const auto name = utf16(pattern);
    parameters.insert(parameters.end(), name.begin(), name.end());
    return parameters;
}

Bytes findNextParameters(std::uint16_t sid, std::string_view resumeName)
{
    Bytes parameters;
    // The order differs from findFirstParameters(): here the flags come last, after a zero resume
    // key, since the search continues from the name. A count of 1000 leaves the size of the reply
    // as the limit in a listing of 200 files.
    putLittle(parameters, sid, 2);
    putLittle(parameters, 1000, 2);
    putLittle(parameters, 0x0104, 2);
    putLittle(parameters, 0, 4);
    putLittle(parameters, 0x000E, 2); // resume from the name, close at end
    const auto name = utf16(resumeName);
    parameters.insert(parameters.end(), name.begin(), name.end());
    return parameters;
}

} // namespace test
