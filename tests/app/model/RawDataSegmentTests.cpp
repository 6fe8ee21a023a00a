/*
 * Pins down the stored form of a RawDataSegment, one type byte, a four-byte little-endian length
 * and the payload, in memory and in files. Reading a file is a loop of loadFromFile() calls on one
 * stream, so many tests check where the stream stands afterwards: a wrong position would turn
 * payload bytes into the next header. The empty segment doubles as the sign for the end of the
 * file. The last tests make the output refuse bytes, during the write or only on close.
 */
#include "app/model/RawDataSegment.h"
#include "tests/support/TempHome.h"
#include "tests/support/model/SegmentTestSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <streambuf>

namespace {

// Thirteen bytes: type 4, payload length 8, a text byte count of 4 and the four-byte mark. Several
// tests place it behind other data to show that the next read starts at the right byte.
const std::vector<std::uint8_t> kTextSegmentBytes
    = test::bytes({ 4, 8, 0, 0, 0, 4, 0, 0, 0, 0xff, 0xfe, 0, 0 }); // the empty text with its mark

using test::serialized;

// Accepts `capacity` bytes, then refuses every further one, as a full disk does.
class FailingBuffer final : public std::streambuf {
public:
    explicit FailingBuffer(std::streamsize capacity)
        : capacity(capacity)
    {
    }

protected:
    // Single characters go through the same counter as blocks. The null pointer is harmless
    // because xsputn() looks only at the count.
    int_type overflow(int_type character) override { return xsputn(nullptr, 1) == 1 ? character : traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize count) override
    {
        // Takes what still fits and reports a short count: with capacity 7 and 5 bytes written, a
        // block of 4 gets 2. std::ostream::write() sets the bad bit on such a short count. Since
        // written cannot pass capacity, the difference stays at zero or above.
        const auto accepted = std::min(count, capacity - written);
        written += accepted;
        return accepted;
    }

private:
    std::streamsize capacity = 0;
    std::streamsize written = 0;
};

} // namespace

TEST(RawDataSegment, EmptySegmentIsFiveBytesBothWays)
{
    // 0x64 is 100, the type of a default segment, followed by a zero length.
    const auto golden = test::bytes({ 0x64, 0, 0, 0, 0 });
    const RawDataSegment empty;
    EXPECT_EQ(empty.serializedSize(), 5u);
    EXPECT_EQ(serialized(empty), golden);
    std::stringstream file;
    ASSERT_TRUE(empty.writeToFile(file));
    EXPECT_EQ(file.str(), test::asString(golden));

    // Starts with another type and a payload, so the read has to replace both.
    RawDataSegment read(3, { 1 });
    ASSERT_TRUE(read.loadFromMemory(golden));
    EXPECT_EQ(read, empty);
}

TEST(RawDataSegment, RoundTripsThroughMemoryAndFiles)
{
    const RawDataSegment segment(42, test::bytes({ 1, 2, 3 }));
    const auto golden = test::bytes({ 42, 3, 0, 0, 0, 1, 2, 3 });
    EXPECT_EQ(serialized(segment), golden);

    RawDataSegment fromMemory;
    ASSERT_TRUE(fromMemory.loadFromMemory(golden));
    EXPECT_EQ(fromMemory, segment);

    test::TempHome home;
    const auto path = home.path() / "round.qlf";
    {
        // The inner block ends the life of the output stream before the same path is opened for
        // reading.
        std::ofstream out(path, std::ios::binary);
        ASSERT_TRUE(segment.writeToFile(out));
        // A segment without payload but with its own type is not the empty segment, so a reader
        // does not take it for the end of the file.
        ASSERT_TRUE(RawDataSegment(7, {}).writeToFile(out));
        ASSERT_TRUE(closeWrittenFile(out));
    }
    std::ifstream in(path, std::ios::binary);
    RawDataSegment fromFile;
    ASSERT_TRUE(fromFile.loadFromFile(in));
    EXPECT_EQ(fromFile, segment);
    ASSERT_TRUE(fromFile.loadFromFile(in));
    EXPECT_EQ(fromFile, RawDataSegment(7, {}));
    ASSERT_TRUE(fromFile.loadFromFile(in));
    EXPECT_EQ(fromFile, RawDataSegment()) << "the end of the file reads as the empty segment";
}

TEST(RawDataSegment, TypeAboveHundredConsumesOneByteAndReadsEmpty)
{
    auto bytes = test::bytes({ 200 });
    bytes.insert(bytes.end(), kTextSegmentBytes.begin(), kTextSegmentBytes.end());
    auto stream = test::streamOf(bytes);
    RawDataSegment segment;
    ASSERT_TRUE(segment.loadFromFile(stream));
    EXPECT_EQ(segment, RawDataSegment());
    // Just the type byte is gone. Had the four length bytes been taken as well, the next load
    // would begin inside the text segment.
    EXPECT_EQ(stream.tellg(), 1);
    ASSERT_TRUE(segment.loadFromFile(stream));
    EXPECT_EQ(serialized(segment), kTextSegmentBytes);
}

TEST(RawDataSegment, HeaderReadAndSeekBackLeavesTheStreamWhereItWas)
{
    auto stream = test::streamOf(kTextSegmentBytes);
    RawDataSegment segment;
    ASSERT_TRUE(segment.readHeaderFromFile(stream));
    EXPECT_EQ(segment.type(), 4);
    EXPECT_EQ(segment.length(), 8u);
    EXPECT_TRUE(segment.isNotImage());
    EXPECT_EQ(stream.tellg(), 5);
    // loadFromFile() reads the header itself, so the stream must return to the type byte first.
    // Without this step the payload would be read as a header.
    ASSERT_TRUE(RawDataSegment::seekBackOverHeader(stream));
    EXPECT_EQ(stream.tellg(), 0);
    ASSERT_TRUE(segment.loadFromFile(stream));
    EXPECT_EQ(serialized(segment), kTextSegmentBytes);
}

// Lengths at the limit and just past it, on real files: the payload past the limit is skipped, so
// its bytes never read as the next header.
TEST(RawDataSegment, ReadsPayloadsUpToTheLimitAndSkipsLongerOnes)
{
    test::TempHome home;
    for (const std::uint32_t length : { RawDataSegment::kMaxFileLength, RawDataSegment::kMaxFileLength + 1 }) {
        SCOPED_TRACE(length);
        const auto path = home.path() / "large.qlf";
        {
            kit::ByteWriter header;
            header.writeLittle<std::uint8_t>(7);
            header.writeLittle(length);
            std::vector<std::uint8_t> payload(length, 0x04); // looks like headers if misread
            // 0x99 is above 100, so a skip that ends one byte early would read it as an empty
            // segment and fail the last check of the loop.
            payload.back() = 0x99;
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(header.bytes().data()), 5);
            out.write(reinterpret_cast<const char*>(payload.data()), length);
            out.write(reinterpret_cast<const char*>(kTextSegmentBytes.data()), kTextSegmentBytes.size());
        }
        std::ifstream in(path, std::ios::binary);
        RawDataSegment segment;
        ASSERT_TRUE(segment.loadFromFile(in));
        EXPECT_EQ(segment.type(), 7);
        EXPECT_EQ(segment.length(), length);
        const bool withinLimit = length <= RawDataSegment::kMaxFileLength;
        // length() keeps the stored length even when the payload was skipped, so it does not tell
        // how many bytes data() holds. hasWholePayload() separates the two cases.
        EXPECT_EQ(segment.hasWholePayload(), withinLimit);
        EXPECT_EQ(segment.data().size(), withinLimit ? length : 0u);
        // Kept or skipped, the payload is passed completely: header and length together give the
        // new position.
        EXPECT_EQ(in.tellg(), static_cast<std::streamoff>(length) + 5);

        ASSERT_TRUE(segment.loadFromFile(in));
        EXPECT_EQ(serialized(segment), kTextSegmentBytes);
    }
}

// Every way a file can end early, one byte at a time: whole segments, then the end (at a segment
// boundary) or a damaged segment that is left empty, never one partly filled.
TEST(RawDataSegment, TruncatedFileGivesWholeSegmentsThenEndOrDamage)
{
    std::vector<std::uint8_t> file = kTextSegmentBytes;
    const auto second = test::bytes({ 9, 3, 0, 0, 0, 1, 2, 3 });
    file.insert(file.end(), second.begin(), second.end());
    // The file has 13 + 8 bytes, so cuts at 0, 13 and 21 fall on a boundary and end cleanly. A cut
    // at 15 gives the first segment, then damage, with 13 bytes consumed.
    for (std::size_t cut = 0; cut <= file.size(); ++cut) {
        SCOPED_TRACE(cut);
        auto stream = test::streamOf(std::vector<std::uint8_t>(file.begin(), file.begin() + cut));
        std::size_t consumed = 0;
        for (;;) {
            // Filled beforehand, so that old content left behind by a failed read would show.
            RawDataSegment segment(1, { 1 });
            const auto read = segment.loadFromFile(stream);
            if (!read) {
                EXPECT_EQ(read.error().code, segmentDamaged);
                EXPECT_EQ(segment, RawDataSegment());
                // Damage is right only if bytes were left over after the last whole segment.
                EXPECT_NE(consumed, cut);
                break;
            }
            // Neither stored segment equals the empty one, so here it can only mean the end of the
            // file.
            if (segment == RawDataSegment()) {
                EXPECT_EQ(consumed, cut);
                break;
            }
            ASSERT_TRUE(segment.hasWholePayload());
            consumed += segment.serializedSize();
        }
    }
}

TEST(RawDataSegment, MemoryReadStaysInsideItsBytes)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // Unlike a file, memory with no bytes at all counts as damaged, not as the end. The last case
    // announces two payload bytes and has one.
    const Case cases[] = {
        { "empty", {} },
        { "header cut short", test::bytes({ 0x04, 0x10, 0x00 }) },
        { "length past end", test::bytes({ 0x04, 0xff, 0x00, 0x00, 0x00, 0x01 }) },
        { "one byte short", test::bytes({ 0x04, 0x02, 0x00, 0x00, 0x00, 0x01 }) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawDataSegment segment(1, { 1 });
        const auto read = segment.loadFromMemory(c.bytes);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().code, segmentDamaged);
        EXPECT_EQ(segment, RawDataSegment());
    }
    // Memory holds segments as stored: no type rule and no size limit.
    RawDataSegment stored;
    ASSERT_TRUE(stored.loadFromMemory(test::bytes({ 200, 0, 0, 0, 0 })));
    EXPECT_EQ(stored.type(), 200);
}

TEST(RawDataSegment, ReportsAWriteRefusedAtAnyByte)
{
    const RawDataSegment segment(4, test::bytes({ 1, 2, 3, 4 }));
    // The segment takes 9 bytes, so capacities 0 to 8 cut it in the header or in the payload, and
    // 9 is the first that suffices.
    for (std::streamsize capacity = 0; capacity < segment.serializedSize(); ++capacity) {
        SCOPED_TRACE(capacity);
        FailingBuffer buffer(capacity);
        std::ostream stream(&buffer);
        const auto written = segment.writeToFile(stream);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().code, segmentWriteFailed);
    }
    FailingBuffer roomy(segment.serializedSize());
    std::ostream stream(&roomy);
    EXPECT_TRUE(segment.writeToFile(stream));
}

TEST(RawDataSegment, ReportsAFileThatCannotBeCompletedOnClose)
{
    // On Linux this device opens normally and refuses the data once it is really written.
    std::ofstream full("/dev/full", std::ios::binary);
    ASSERT_TRUE(full.is_open());
    ASSERT_TRUE(RawDataSegment(4, test::bytes({ 1, 2, 3 })).writeToFile(full)) << "still buffered";
    // The 8 bytes wait in the stream's buffer until the close pushes them out, so a successful
    // writeToFile() alone does not prove that the file is complete.
    const auto closed = closeWrittenFile(full);
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error().code, segmentWriteFailed);
}
