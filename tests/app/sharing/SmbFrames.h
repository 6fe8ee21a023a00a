#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace test {

using Bytes = std::vector<std::uint8_t>;

// An SMB1 request message as a client writes it (no NetBIOS header): Unicode names, the given
// identifiers, words and data bytes with their counts.
struct SmbRequestBytes {
    std::uint8_t command = 0;
    std::uint16_t tid = 2;
    std::uint16_t pid = 0x1234;
    std::uint16_t uid = 100;
    std::uint16_t mid = 7;
    Bytes words;
    Bytes bytes;

    Bytes message() const;
};

void putLittle(Bytes& out, std::uint64_t value, int width);
Bytes utf16(std::string_view text, bool terminated = true);
Bytes fromHex(std::string_view hex);
std::uint32_t statusOf(const Bytes& frame); // of a reply frame (NetBIOS header included)
std::uint16_t replyWord(const Bytes& frame, std::size_t offset); // little-endian word at a message offset

// A capture of request and reply frames as one TCP conversation on port 445, for tshark.
class SmbCapture final {
public:
    void request(const Bytes& message); // the message gets its NetBIOS header
    void reply(const Bytes& frame);
    // Writes the pcap and lets tshark dissect it: the lines that say "Malformed" or carry an
    // expert error; empty when tshark is content.
    std::string tsharkComplaints(const std::filesystem::path& file) const;
    // The values tshark finds for a field, one line per packet (written by tsharkComplaints).
    std::string tsharkField(const std::filesystem::path& file, const std::string& field) const;

private:
    void packet(const Bytes& payload, bool fromClient);
    Bytes records;
    std::uint32_t clientSequence = 1000;
    std::uint32_t serverSequence = 5000;
};

} // namespace test

namespace test {

// Requests in the layouts Windows clients and smbclient send.
Bytes negotiateRequest(const std::vector<std::string>& dialects);
Bytes sessionSetupRequest();
Bytes treeConnectRequest(std::string_view path);
// An NT_CREATE_ANDX asking for `access` (read, write and attributes unless told).
Bytes ntCreateRequest(std::string_view name, std::uint32_t disposition, std::uint32_t options, std::uint16_t tid = 2,
    std::uint32_t access = 0x0002019F);
Bytes readRequest(std::uint16_t fid, std::uint32_t offset, std::uint16_t count, std::uint16_t tid = 2);
Bytes trans2Request(std::uint16_t subcommand, const Bytes& parameters, const Bytes& data = {}, std::uint16_t tid = 2);
// A pipe write (WRITE_ANDX, WordCount 14) and a TransactNmPipe (TRANSACTION) on IPC$.
Bytes pipeWriteRequest(std::uint16_t fid, const Bytes& data);
// A WRITE_ANDX (WordCount 14) of at most 64 kB at `offset` of a file.
Bytes writeAndXRequest(std::uint16_t fid, std::uint32_t offset, const Bytes& data, std::uint16_t tid = 2,
    std::uint16_t mid = 7, std::uint32_t offsetHigh = 0);
Bytes pipeTransactionRequest(std::uint16_t fid, const Bytes& data);
// A CLOSE of a file, leaving its modification time.
Bytes closeRequest(std::uint16_t fid, std::uint16_t mid = 7);
// A DCE/RPC bind with one context (NDR) and a request for operation `opnum` with its stub.
Bytes rpcBind(std::uint32_t callId, bool wkssvc = false);
Bytes rpcRequest(std::uint32_t callId, std::uint16_t opnum, const Bytes& stub);
// An NDR conformant varying UTF-16 string with its terminator, filled to a multiple of 4.
Bytes ndrString(std::string_view text);
Bytes findFirstParameters(std::string_view pattern, std::uint16_t count = 1000);
Bytes findNextParameters(std::uint16_t sid, std::string_view resumeName);

} // namespace test
