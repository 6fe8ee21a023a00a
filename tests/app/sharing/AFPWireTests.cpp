/*
 * Checks DSI framing, message encoding and the AFP string formats against bytes spelled out by
 * hand, so an error shared by an encoder and its decoder cannot cancel out. Frame tests feed a
 * reader and collect what its callback delivers; the wire tests run tables of cases through one
 * loop each. SCOPED_TRACE puts the case's name into a failure, and the EXPECT checks let the
 * remaining cases run.
 */
#include "app/sharing/afp/AFPResult.h"
#include "app/sharing/afp/AFPWire.h"
#include "app/sharing/afp/DSIFrameReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A request header with the given command, ID and payload length, written out field by field.
Bytes requestHeader(std::uint8_t command, std::uint16_t id, std::uint32_t length)
{
    return { 0, command, static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id), 0, 0, 0, 0,
        static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
        static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length), 0, 0, 0, 0 };
}

// Feeds `stream` to one reader in consecutive slices, so partial state must survive between calls.
// The sizes in `pieces` must add up to the stream's length; `subspan` does not allow a slice past
// the end.
std::vector<std::shared_ptr<AFPMessage>> readInPieces(const Bytes& stream, std::vector<std::size_t> pieces)
{
    DSIFrameReader reader(0x100000);
    std::vector<std::shared_ptr<AFPMessage>> frames;
    std::size_t at = 0;
    for (const std::size_t piece : pieces) {
        EXPECT_TRUE(reader.read(std::span(stream).subspan(at, piece), [&](auto m) { frames.push_back(m); }));
        at += piece;
    }
    // Catches a piece list that stops short and would leave the end of the stream untested.
    EXPECT_EQ(at, stream.size());
    return frames;
}

} // namespace

TEST(DSIFrameReader, AssemblesFramesFromAnyPieces)
{
    const Bytes first = concat({ requestHeader(kDSIGetStatus, 7, 0) });
    // This frame is 16 + 5 = 21 bytes; with the bare 16-byte header before it the stream has 37,
    // the sum each piece list must reach.
    const Bytes second = concat({ requestHeader(kDSICommand, 0x1234, 5), { 16, 0, 1, 2, 3 } });
    const Bytes stream = concat({ first, second });
    struct Case {
        const char* name;
        std::vector<std::size_t> pieces;
    };
    // The last case cuts inside the second header twice: 20 bytes end 4 into it, 3 more end 7 into
    // it, and the final 14 bring its other 9 bytes and the 5 of payload.
    const Case cases[] = {
        { "whole", { stream.size() } },
        { "header in 1, 7 and 8", { 1, 7, 8, 16, 5 } },
        { "payload byte by byte", { 16, 16, 1, 1, 1, 1, 1 } },
        { "frames across pieces", { 20, 3, 14 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frames = readInPieces(stream, c.pieces);
        // ASSERT, because the lines below index both frames.
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0]->dsiCommand(), kDSIGetStatus);
        EXPECT_EQ(frames[0]->header().requestID, 7);
        EXPECT_TRUE(frames[0]->payload().empty());
        // With no payload there is no command byte, and the accessor gives 0. In the second frame
        // it gives 16, the first payload byte.
        EXPECT_EQ(frames[0]->afpCommand(), 0);
        EXPECT_EQ(frames[1]->header().requestID, 0x1234);
        EXPECT_EQ(Bytes(frames[1]->payload().begin(), frames[1]->payload().end()), (Bytes { 16, 0, 1, 2, 3 }));
        EXPECT_EQ(frames[1]->afpCommand(), 16);
        EXPECT_TRUE(frames[1]->isRequest());
    }
}

TEST(DSIFrameReader, RefusesFramePastQuantumBeforeTakingItsBuffer)
{
    DSIFrameReader reader(0x100000 + DSIFrameReader::kParameterMargin);
    int frames = 0;
    // A length exactly at the limit is accepted. Only the header is fed, so the frame stays
    // incomplete and the callback does not run.
    const Bytes fits = requestHeader(kDSIWrite, 1, 0x100000 + DSIFrameReader::kParameterMargin);
    EXPECT_TRUE(reader.read(fits, [&](auto) { ++frames; }));
    // A new reader is needed, as the first one is still waiting for its payload.
    DSIFrameReader hostile(0x100000 + DSIFrameReader::kParameterMargin);
    EXPECT_FALSE(hostile.read(requestHeader(kDSIWrite, 1, 0x80000000u), [&](auto) { ++frames; }));
    // The refusal lasts: after the oversized header, even a valid frame without payload is turned
    // down.
    EXPECT_FALSE(hostile.read(requestHeader(kDSITickle, 2, 0), [&](auto) { ++frames; }));
    EXPECT_EQ(frames, 0);
}

TEST(AFPMessage, RepliesEchoTheRequestAndServerRequestsCarryTheirBlock)
{
    // The error field and the last field hold nonzero values so that the reply shows they are not
    // echoed; only the command and the ID come back.
    DSIHeader request { 0, kDSICommand, 0xBEEF, 0x11223344, 3, 0x55 };
    AFPMessage message(request, { 38, 0, 1 });
    message.setReplyResult(kFPParamErr);
    // The flags byte becomes 1 for a reply, and the result is written in two's complement: -5019
    // is FF FF EC 65.
    EXPECT_EQ(message.frameBytes(), (Bytes { 1, 2, 0xBE, 0xEF, 0xFF, 0xFF, 0xEC, 0x65, 0, 0, 0, 0, 0, 0, 0, 0 }));
    // A second result replaces the first, error code and payload alike, and the length becomes 4.
    message.setReplyResult(kFPNoErr, Bytes { 0, 1, 0, 2 });
    EXPECT_EQ(message.frameBytes(), (Bytes { 1, 2, 0xBE, 0xEF, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 1, 0, 2 }));

    AFPMessage attention(DSIHeader { 0, kDSIAttention, 2 }, {});
    // The block sets the length field to 2, while flags stay 0 because this is a request.
    attention.setRequestBlock(Bytes { 0x80, 0x00 });
    EXPECT_EQ(attention.frameBytes(), (Bytes { 0, 8, 0, 2, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0x80, 0 }));
    EXPECT_EQ(DSIHeader::read(std::span<const std::uint8_t, 16>(attention.frameBytes().data(), 16)),
        (DSIHeader { 0, kDSIAttention, 2, 0, 2, 0 }));
}

TEST(AFPWire, AppendsIntegersAndCappedStrings)
{
    // Longer than 255, the most a one-byte count can express.
    const std::string long300(300, 'x');
    struct Case {
        const char* name;
        std::function<std::size_t(Bytes&)> append;
        std::size_t returned;
        Bytes prefix; // the first bytes written
        std::size_t size;
    };
    // A cap of 0 leaves just the limit of the count itself, so 300 characters become 255 plus the
    // count byte, 256 in all. The two-byte count holds all 300 as 1 * 256 + 44. Text is decomposed
    // before it is capped: the two bytes of é become three, and a cap of 2 keeps `e` and half of
    // the accent.
    const Case cases[] = {
        { "uint16", [](Bytes& b) { return appendUInt16(b, 0x0102); }, 2, { 1, 2 }, 2 },
        { "uint32", [](Bytes& b) { return appendUInt32(b, 0x01020304); }, 4, { 1, 2, 3, 4 }, 4 },
        { "uint64", [](Bytes& b) { return appendUInt64(b, 0x0102030405060708); }, 8, { 1, 2, 3, 4, 5, 6, 7, 8 }, 8 },
        { "pascal 300 uncapped", [&](Bytes& b) { return appendPascalString(b, long300, 0); }, 256, { 255, 'x' }, 256 },
        { "pascal 300 cap 16", [&](Bytes& b) { return appendPascalString(b, long300, 16); }, 17, { 16, 'x' }, 17 },
        { "pascal empty", [](Bytes& b) { return appendPascalString(b, "", 0); }, 1, { 0 }, 1 },
        { "ps empty", [](Bytes& b) { return appendPSUTF8String(b, "", 0); }, 2, { 0, 0 }, 2 },
        { "ps 300 cap 65535", [&](Bytes& b) { return appendPSUTF8String(b, long300, 70000); }, 302, { 1, 44, 'x' },
            302 },
        { "hinted abc", [](Bytes& b) { return appendHintedString(b, "abc"); }, 9, { 8, 0, 1, 6, 0, 3, 'a', 'b', 'c' },
            9 },
        { "decomposed", [](Bytes& b) { return appendPascalString(b, "\xC3\xA9", 0); }, 4, { 3, 'e', 0xCC, 0x81 }, 4 },
        { "cut inside a character", [](Bytes& b) { return appendPascalString(b, "\xC3\xA9", 2); }, 3, { 2, 'e', 0xCC },
            3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes buffer;
        EXPECT_EQ(c.append(buffer), c.returned);
        // The prefix covers only the start of a long string, so the size is checked separately.
        EXPECT_EQ(buffer.size(), c.size);
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(c.prefix.size())), c.prefix);
    }
}

TEST(AFPWire, ReadsStringsInsideThePayloadOnly)
{
    using Reader = std::optional<std::string> (*)(kit::ByteReader&);
    struct Case {
        const char* name;
        Reader read;
        Bytes bytes;
        std::optional<std::string> text;
        // A failed read must leave the position at 0, even if the type or count was already looked
        // at.
        std::size_t position; // after the read
    };
    // In a path a NUL separates components, and each further NUL in the same run goes up one
    // level: `a` and three NULs give "a/../..". A path byte that is not UTF-8 is taken as Latin-1,
    // so 0xE9 reads as é, while the plain Pascal reader refuses 0xFF. Decomposed text comes back
    // composed.
    const Case cases[] = {
        { "pascal", stringWithPascalString, { 3, 'a', 'b', 'c', 9 }, "abc", 4 },
        { "pascal empty", stringWithPascalString, { 0 }, "", 1 },
        { "pascal past end", stringWithPascalString, { 5, 'a' }, std::nullopt, 0 },
        { "pascal not utf-8", stringWithPascalString, { 1, 0xFF }, std::nullopt, 0 },
        { "ps", stringWithPSUTF8String, { 0, 2, 'h', 'i' }, "hi", 4 },
        { "ps past end", stringWithPSUTF8String, { 0xFF, 0xFF, 'h' }, std::nullopt, 0 },
        { "ps no length", stringWithPSUTF8String, { 0 }, std::nullopt, 0 },
        { "typed pascal", stringWithTypedString, { 2, 1, 'a' }, "a", 3 },
        { "typed ps", stringWithTypedString, { 3, 0, 1, 'b' }, "b", 4 },
        { "typed unknown", stringWithTypedString, { 4, 1, 'a' }, std::nullopt, 0 },
        { "path a/b", stringWithPathnameString, { 2, 3, 'a', 0, 'b' }, "a/b", 5 },
        { "path up one", stringWithPathnameString, { 2, 3, 0, 0, 'b' }, "../b", 5 },
        { "path lone nul", stringWithPathnameString, { 2, 1, 0 }, "", 3 },
        { "path up two at end", stringWithPathnameString, { 1, 4, 'a', 0, 0, 0 }, "a/../..", 6 },
        { "path utf-8 hinted", stringWithPathnameString, { 3, 8, 0, 1, 6, 0, 3, 'e', 0xCC, 0x81 }, "\xC3\xA9", 10 },
        { "path latin-1", stringWithPathnameString, { 2, 1, 0xE9 }, "\xC3\xA9", 3 },
        { "path past end", stringWithPathnameString, { 3, 0, 0, 0, 0, 0, 9, 'a' }, std::nullopt, 0 },
        { "path unknown type", stringWithPathnameString, { 0, 1, 'a' }, std::nullopt, 0 },
        { "path no bytes", stringWithPathnameString, {}, std::nullopt, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kit::ByteReader reader(c.bytes);
        // Comparing optionals keeps an empty string apart from a refused one.
        EXPECT_EQ(c.read(reader), c.text);
        EXPECT_EQ(reader.position(), c.position);
    }
}

TEST(AFPWire, DemanglesNamesShortenedWithANodeNumber)
{
    struct Case {
        const char* name;
        std::optional<MangledName> result;
    };
    // The last `#` counts, so "a#b#2" keeps "a#b" as its prefix. The digits are uppercase
    // hexadecimal: 1A is 26, but in "1a.txt" the number ends at 1 and the rest goes to the second
    // field. A leading zero or a missing digit means the name is not mangled.
    const Case cases[] = {
        { "Report#1A.txt", MangledName { "Report", ".txt", 26 } },
        { "#FF", MangledName { "", "", 255 } },
        { "a#b#2", MangledName { "a#b", "", 2 } },
        { "Report#1a.txt", MangledName { "Report", "a.txt", 1 } },
        { "Report#0A.txt", std::nullopt },
        { "Report#", std::nullopt },
        { "Report", std::nullopt },
        { "Report#x", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(demangleFilenamePrefix(c.name), c.result);
    }
}
