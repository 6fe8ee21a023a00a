#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One SMB1 message as a request holds it: the header fields the server reads and the parameter
// words and data bytes bounded by their own counts. Parsing never reads past the message; every
// later read goes through the spans.
// Thread: any.
struct SmbRequest {
    static constexpr std::size_t kHeaderSize = 32;

    std::span<const std::uint8_t> message; // the whole message, from the 0xFF of "\xFFSMB"
    std::uint8_t command = 0;
    std::uint16_t flags2 = 0;
    std::uint16_t tid = 0;
    std::uint16_t pid = 0;
    std::uint16_t uid = 0;
    std::uint16_t mid = 0;
    std::span<const std::uint8_t> words; // 2 × WordCount bytes
    std::uint16_t byteCount = 0; // as sent; large writes carry more data than it can count
    std::span<const std::uint8_t> bytes; // ByteCount bytes, or fewer when the message ends first

    // None for a message shorter than its header and counts, or without the signature.
    static std::optional<SmbRequest> parse(std::span<const std::uint8_t> message);

    bool unicode() const { return flags2 & 0x8000; }
    // The little-endian word field at byte `offset` of the parameter words; none past them.
    std::optional<std::uint16_t> word(std::size_t offset) const;
    std::optional<std::uint32_t> dword(std::size_t offset) const;
    std::optional<std::uint8_t> byte(std::size_t offset) const;
    // `count` bytes at a message offset; none when they pass the message's end.
    std::optional<std::span<const std::uint8_t>> at(std::size_t offset, std::size_t count) const;
    // The message offset of the data bytes.
    std::size_t bytesOffset() const { return kHeaderSize + 1 + words.size() + 2; }
};

// Text of SMB strings.
namespace smb_text {
// UTF-16LE up to a NUL pair or the end; unpaired surrogates become U+FFFD.
std::string fromUtf16(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> toUtf16(std::string_view text, bool terminated);
// A string of a request at message offset `offset`: UTF-16 (aligned to an even message offset)
// when `unicode`, else bytes; up to its terminator or `end`. `next` gets the offset after it.
std::string read(const SmbRequest& request, std::size_t offset, std::size_t end, std::size_t* next = nullptr);
} // namespace smb_text

// An SMB1 reply: the header copied from the request, words and bytes appended by the handler.
class SmbReply final {
public:
    // The NetBIOS session message header before the SMB message.
    static constexpr std::size_t kNetbiosHeaderSize = 4;

    SmbReply(const SmbRequest& request, std::uint32_t status, std::uint16_t flags2 = 0xC803);
    // A reply with status and neither words nor bytes.
    static std::vector<std::uint8_t> status(
        const SmbRequest& request, std::uint32_t status, std::uint16_t flags2 = 0xC803);

    SmbReply& setCommand(std::uint8_t command);
    SmbReply& setTid(std::uint16_t tid);
    SmbReply& setUid(std::uint16_t uid);
    SmbReply& word(std::uint16_t value);
    SmbReply& dword(std::uint32_t value);
    SmbReply& qword(std::uint64_t value);
    SmbReply& byteWord(std::uint8_t value); // one byte among the words
    // The WordCount written instead of the words' own count (the extended NT_CREATE_ANDX reply
    // says 42 for its 50 words, as Windows servers do and clients expect).
    SmbReply& setWordCount(std::uint8_t count);
    // The AndX block of a reply that ends the chain.
    SmbReply& andX();
    // Ends the words; what follows are the data bytes.
    SmbReply& data(std::span<const std::uint8_t> bytes);
    // The message offset the next data byte will take.
    std::size_t dataOffset() const;
    // The NetBIOS session message: the 4-byte header with the 17-bit length, then the SMB message.
    std::vector<std::uint8_t> frame() const;
    // The size of the frame before its data bytes.
    std::size_t headSize() const;
    // Writes the frame's first `headSize()` bytes into `frame` for `dataLength` data bytes that the
    // caller put behind them, so that a file read lands in the frame instead of being copied in.
    void putHead(std::span<std::uint8_t> frame, std::size_t dataLength) const;

private:
    std::vector<std::uint8_t> header;
    std::optional<std::uint8_t> wordCount;
    std::vector<std::uint8_t> words;
    std::vector<std::uint8_t> bytes;
};

// Little-endian appends.
void appendLittle(std::vector<std::uint8_t>& out, std::uint64_t value, int width);
