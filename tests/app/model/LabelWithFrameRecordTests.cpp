/*
 * Pins down the byte layout of a framed label and how reading treats shortened or inconsistent
 * data. One sample record and its hand-written bytes serve as the reference: the first test
 * compares them in both directions, and later tests change a copy of one or the other. Coordinates
 * are multiplied by the normalisation size on writing and divided by it on reading, so a record
 * comes back unchanged only when both calls get the same size.
 */
#include "app/model/LabelWithFrameRecord.h"

#include "tests/support/model/SegmentTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Packs the values as consecutive little-endian floats with no count or padding, so 13 values take
// 52 bytes.
std::vector<std::uint8_t> floats(std::initializer_list<float> values)
{
    kit::ByteWriter writer;
    for (const float value : values)
        writer.writeLittle(value);
    return writer.takeBytes();
}

std::vector<std::uint8_t> joined(std::initializer_list<std::vector<std::uint8_t>> parts)
{
    std::vector<std::uint8_t> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Label and text differ in length (2 and 12 payload bytes) and most one-byte fields hold distinct
// values, so swapped fields tend to show up in the byte comparison.
LabelWithFrameRecord sampleLabelRecord()
{
    LabelWithFrameRecord record;
    record.geometry.frame = kit::Rect::make(1, 2, 2, 1);
    record.geometry.corners = FrameCorners::fromRect(record.geometry.frame, 1);
    record.geometry.maxScale = 0.5f;
    record.keptFrameType = 5;
    record.frameColor = 2;
    record.gravityOrientation = 1;
    record.frameType = 1;
    record.labelSegment = RawDataSegment(segment_type::textLabel, test::bytes({ 0xaa, 0xbb }));
    record.text = "a";
    record.fontType = 1;
    record.fontMode = 2;
    return record;
}

// Compares field by field so that a failure names the field. The corners' centre is compared too,
// although the stored floats hold only the frame, four corners and the scale; reading has to
// derive it.
void expectSameRecord(const LabelWithFrameRecord& actual, const LabelWithFrameRecord& expected)
{
    EXPECT_EQ(actual.geometry.frame, expected.geometry.frame);
    EXPECT_EQ(actual.geometry.corners.lu, expected.geometry.corners.lu);
    EXPECT_EQ(actual.geometry.corners.ld, expected.geometry.corners.ld);
    EXPECT_EQ(actual.geometry.corners.ru, expected.geometry.corners.ru);
    EXPECT_EQ(actual.geometry.corners.rd, expected.geometry.corners.rd);
    EXPECT_EQ(actual.geometry.corners.center, expected.geometry.corners.center);
    EXPECT_EQ(actual.geometry.maxScale, expected.geometry.maxScale);
    EXPECT_EQ(actual.keptFrameType, expected.keptFrameType);
    EXPECT_EQ(actual.frameColor, expected.frameColor);
    EXPECT_EQ(actual.gravityOrientation, expected.gravityOrientation);
    EXPECT_EQ(actual.frameType, expected.frameType);
    EXPECT_EQ(actual.labelSegment, expected.labelSegment);
    EXPECT_EQ(actual.text, expected.text);
    EXPECT_EQ(actual.fontType, expected.fontType);
    EXPECT_EQ(actual.fontMode, expected.fontMode);
}

// The sample stored at normalisation size (2, 1).
const std::vector<std::uint8_t> kSampleBytes = joined({
    floats({ 2, 2, 4, 1, 2, 2, 2, 1, 6, 2, 6, 1, 0.5f }),
    test::bytes({ 5, 2, 1, 1 }),
    test::bytes({ 3, 2, 0, 0, 0, 0xaa, 0xbb }),
    test::bytes({ 4, 12, 0, 0, 0, 8, 0, 0, 0, 0xff, 0xfe, 0, 0, 'a', 0, 0, 0 }),
    test::bytes({ 1, 2 }),
});

} // namespace

TEST(LabelWithFrameRecord, GoldenBytesBothWays)
{
    // Width 2 doubles each x and height 1 leaves y alone: the frame (1, 2, 2, 1) is stored as 2,
    // 2, 4, 1, and a right-hand corner at x = 3 as 6.
    const kit::Size normalization { 2, 1 };
    const RawDataSegment written = sampleLabelRecord().write(normalization);
    EXPECT_EQ(written.type(), segment_type::framedLabel);
    EXPECT_EQ(std::vector(written.data().begin(), written.data().end()), kSampleBytes);
    // 68 + the two nested payload lengths.
    EXPECT_EQ(written.length(), 68u + 2 + 12);

    // Another segment type is read as the same layout.
    const auto read = LabelWithFrameRecord::read(RawDataSegment(segment_type::angleArc, kSampleBytes), normalization);
    ASSERT_TRUE(read);
    expectSameRecord(*read, sampleLabelRecord());
}

TEST(LabelWithFrameRecord, RoundTripsAtAnyNormalisation)
{
    // Uses different factors for the two axes, a turned set of corners and text beyond ASCII.
    // Coordinates are compared with a tolerance because they pass through 32-bit floats after
    // scaling.
    LabelWithFrameRecord record = sampleLabelRecord();
    record.geometry.frame = kit::Rect::make(0.1, -0.3, 0.7, 0.45);
    record.geometry.corners = FrameCorners::fromRect(record.geometry.frame, 3);
    record.geometry.corners.snapRotation();
    record.gravityOrientation = 4;
    record.text = "Tür 3½\"";
    record.fontType = 2;
    record.fontMode = 3;
    const kit::Size normalization { 1.5, 0.75 };
    const auto read = LabelWithFrameRecord::read(record.write(normalization), normalization);
    ASSERT_TRUE(read);
    EXPECT_NEAR(read->geometry.frame.origin.x, 0.1, 1e-7);
    EXPECT_NEAR(read->geometry.frame.size.height, 0.45, 1e-7);
    for (const auto& [actual, expected] : { std::pair(read->geometry.corners.lu, record.geometry.corners.lu),
             std::pair(read->geometry.corners.rd, record.geometry.corners.rd) }) {
        EXPECT_NEAR(actual.x, expected.x, 1e-6f);
        EXPECT_NEAR(actual.y, expected.y, 1e-6f);
    }
    EXPECT_EQ(read->text, record.text);
    EXPECT_EQ(read->gravityOrientation, 4);
    EXPECT_EQ(read->fontType, 2);
    EXPECT_EQ(read->fontMode, 3);
}

TEST(LabelWithFrameRecord, OneByteFieldsKeepTheirLowBits)
{
    // The bytes are read back unsigned: 0x104 keeps 0x04, −1 becomes 255 and 0x1ff becomes 255. A
    // negative orientation therefore doesn't survive a round trip.
    LabelWithFrameRecord record = sampleLabelRecord();
    record.frameColor = 0x104;
    record.gravityOrientation = -1;
    record.fontType = 0x1ff;
    const auto read = LabelWithFrameRecord::read(record.write({ 1, 1 }), { 1, 1 });
    ASSERT_TRUE(read);
    EXPECT_EQ(read->frameColor, 4);
    EXPECT_EQ(read->gravityOrientation, 255);
    EXPECT_EQ(read->fontType, 255);
}

TEST(LabelWithFrameRecord, EveryCutIsDamagedUntilTheTextEndsThenFontsDefault)
{
    // The fixed fields, the label segment and the text segment: 56 + 7 + 17 bytes.
    const std::size_t textEnd = 56 + 7 + 17;
    // The whole sample has 82 bytes, so only sizes 80 and 81 get past the damage check. At 81 the
    // font type byte is present, but without the mode byte it is ignored and both fall back to 0.
    for (std::size_t size = 0; size < kSampleBytes.size(); ++size) {
        SCOPED_TRACE(size);
        const std::vector<std::uint8_t> cut(kSampleBytes.begin(), kSampleBytes.begin() + static_cast<long>(size));
        const auto read = LabelWithFrameRecord::read(RawDataSegment(segment_type::framedLabel, cut), { 2, 1 });
        if (size < textEnd) {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error().code, segmentDamaged);
            continue;
        }
        ASSERT_TRUE(read);
        // Without both font bytes the label is in regular Georgia.
        EXPECT_EQ(read->fontType, 0);
        EXPECT_EQ(read->fontMode, 0);
        EXPECT_EQ(read->text, "a");
    }
}

TEST(LabelWithFrameRecord, NestedSegmentPastItsEnclosureIsDamaged)
{
    std::vector<std::uint8_t> bytes = kSampleBytes;
    // The label segment starts at offset 56 with its type byte, followed by a four-byte
    // little-endian length. Changing the low byte to 0x40 claims 64 bytes where 21 remain.
    bytes[57] = 0x40; // the label segment now claims more than the payload holds
    EXPECT_FALSE(LabelWithFrameRecord::read(RawDataSegment(segment_type::framedLabel, bytes), { 1, 1 }));
    bytes = kSampleBytes;
    // The text segment starts at 63, so its byte count sits at 68, after type and length. A count
    // of 32 exceeds the 8 bytes left in the segment's 12-byte payload, although the segment itself
    // still fits.
    bytes[68] = 0x20; // the text's count reaches past its segment
    EXPECT_FALSE(LabelWithFrameRecord::read(RawDataSegment(segment_type::framedLabel, bytes), { 1, 1 }));
}

TEST(LabelWithFrameRecord, EmptyTextIsStoredAsNoText)
{
    LabelWithFrameRecord record = sampleLabelRecord();
    record.text.clear();
    const RawDataSegment written = record.write({ 1, 1 });
    // The text payload shrinks to its four-byte count. With "a" it was 12 bytes: the count, a
    // four-byte byte-order mark and one four-byte character.
    EXPECT_EQ(written.length(), 68u + 2 + 4);
    const auto read = LabelWithFrameRecord::read(written, { 1, 1 });
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text, "");
}
