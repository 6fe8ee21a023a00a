/*
 * Checks how a dimension line is stored: five floats, six single bytes, then four nested segments
 * for prefix, suffix, typed value and label. A sample record is written and its bytes inspected at
 * fixed offsets, then loaded back and compared. The damage test works on copies of the same
 * payload, cutting it at each length and enlarging each nested length in turn. Writing and loading
 * need the same normalisation size, or the points come back scaled.
 */
#include "app/model/LineSegmentRecord.h"

#include "app/model/RawDataSystem.h"
#include "tests/support/model/SegmentTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using test::kNormalization;

// An arbitrary payload is enough here, because the record has to hand the label segment back byte
// for byte.
RawDataSegment labelSegment()
{
    return RawDataSegment(segment_type::textLabel, test::bytes({ 1, 2, 3 }));
}

// Prefix and suffix differ in length, and the two points have four different coordinates, so
// exchanged fields don't go unnoticed.
LineSegmentRecord sampleLineRecord()
{
    LineSegmentRecord record;
    record.startPoint = { 0.5f, 0.2f, 0 };
    record.endPoint = { -0.25f, 1.5f, 0 };
    record.maxScale = 0.5f;
    record.lineShape = LineShape::segmentedArrows;
    record.gravityOrientation = 3;
    record.labelPosition = LineLabelPosition::down;
    record.metricIndex = 4;
    record.shapeColor = 8;
    record.prefixText = "~";
    record.sufixText = " wall";
    record.fractionedString.append("5");
    record.fractionedString.fraction();
    record.fractionedString.append("6");
    record.label = labelSegment();
    return record;
}

// Copies the bytes because a payload offset need not be aligned for a float. The caller must keep
// offset + 4 within the payload; nothing is checked here.
float floatAt(const RawDataSegment& segment, std::size_t offset)
{
    float value;
    std::memcpy(&value, segment.data().data() + offset, sizeof value);
    return value;
}

using test::serialized;

} // namespace

TEST(LineSegmentRecord, LaysOutFixedFieldsThenFourNestedSegments)
{
    const LineSegmentRecord record = sampleLineRecord();
    const RawDataSegment segment = record.createRawDataSegment(kNormalization);

    EXPECT_EQ(segment.type(), segment_type::dimensionLine);
    // The normalisation size is 1000 × 750, so 0.5 becomes 500 and 0.2 becomes 150. Only x and y
    // of each point are stored, which puts the scale at offset 16.
    EXPECT_EQ(floatAt(segment, 0), 500.0f);
    EXPECT_EQ(floatAt(segment, 4), 150.0f);
    EXPECT_EQ(floatAt(segment, 8), -250.0f);
    EXPECT_EQ(floatAt(segment, 12), 1125.0f);
    EXPECT_EQ(floatAt(segment, 16), 0.5f);
    const auto bytes = segment.data();
    // In order: shape, orientation, label position, shape again, metric index and colour. The
    // shape is written twice, hence the 6 in first and fourth place.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 20, bytes.begin() + 26), test::bytes({ 6, 3, 2, 6, 4, 8 }));

    std::vector<std::uint8_t> nested;
    for (const auto& part :
        { RawDataSystem::createRawDataSegmentWithString("~"), RawDataSystem::createRawDataSegmentWithString(" wall"),
            record.fractionedString.createRawDataSegment(), labelSegment() }) {
        // Each nested part goes in with its own type and length in front of its payload, and the
        // parts follow each other without padding.
        const auto part_bytes = serialized(part);
        nested.insert(nested.end(), part_bytes.begin(), part_bytes.end());
    }
    // 26 is five floats (20 bytes) plus the six single bytes.
    EXPECT_EQ(segment.length(), 26 + nested.size());
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 26, bytes.end()), nested);
}

TEST(LineSegmentRecord, WritesLowBytesOfWideFields)
{
    LineSegmentRecord record;
    record.lineShape = LineShape::labelOnly;
    record.gravityOrientation = -1;
    // Only the low byte is kept, so this index is stored as 2, just as the orientation −1 is
    // stored as 255.
    record.metricIndex = 0x1'0000'0002;
    const RawDataSegment segment = record.createRawDataSegment({ 1, 1 });
    const auto bytes = segment.data();
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 20, bytes.begin() + 26), test::bytes({ 7, 255, 0, 7, 2, 0 }));
}

TEST(LineSegmentRecord, RoundTripsThroughTheNormalisationSize)
{
    const LineSegmentRecord written = sampleLineRecord();
    const RawDataSegment segment = written.createRawDataSegment(kNormalization);
    const auto read = LineSegmentRecord::load(segment, kNormalization);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_FLOAT_EQ(read->startPoint.x, 0.5f);
    EXPECT_FLOAT_EQ(read->startPoint.y, 0.2f);
    EXPECT_FLOAT_EQ(read->endPoint.x, -0.25f);
    EXPECT_FLOAT_EQ(read->endPoint.y, 1.5f);
    EXPECT_EQ(read->maxScale, 0.5f);
    EXPECT_EQ(read->lineShape, LineShape::segmentedArrows);
    EXPECT_EQ(read->gravityOrientation, 3);
    EXPECT_EQ(read->labelPosition, LineLabelPosition::down);
    EXPECT_EQ(read->metricIndex, 4);
    EXPECT_EQ(read->shapeColor, 8);
    EXPECT_EQ(read->prefixText, "~");
    EXPECT_EQ(read->sufixText, " wall");
    // The typed value is compared through the segment it produces, which covers its digits and the
    // fraction mark together.
    EXPECT_EQ(read->fractionedString.createRawDataSegment(), written.fractionedString.createRawDataSegment());
    EXPECT_EQ(read->label, labelSegment());
    // Read again without a canvas, the stored coordinates come back unscaled.
    const auto unscaled = LineSegmentRecord::load(segment, { 1, 1 });
    // Loading divides by the size given, so { 1, 1 } exposes the raw stored numbers: 500 and 150
    // for a point written as 0.5 and 0.2.
    ASSERT_TRUE(unscaled);
    EXPECT_EQ(unscaled->startPoint, (Vector3f { 500, 150, 0 }));
}

TEST(LineSegmentRecord, ReadsEmptyTextsAndTakesTheSecondShapeByte)
{
    LineSegmentRecord written;
    RawDataSegment segment = written.createRawDataSegment({ 1, 1 });
    std::vector<std::uint8_t> payload(segment.data().begin(), segment.data().end());
    // The two copies of the shape are made to disagree, 2 at offset 20 and 5 at offset 23. The
    // second one decides, so the shape read is segmented.
    payload[20] = 2;
    payload[23] = 5;
    // A value above 127 shows that the byte is read unsigned and not limited to the known
    // orientations.
    payload[21] = 200;
    const auto read = LineSegmentRecord::load(RawDataSegment(segment_type::picture, payload), { 1, 1 });
    ASSERT_TRUE(read); // the type byte is not tested
    EXPECT_EQ(read->lineShape, LineShape::segmented);
    EXPECT_EQ(read->gravityOrientation, 200);
    EXPECT_EQ(read->prefixText, "");
    EXPECT_EQ(read->sufixText, "");
    EXPECT_EQ(read->label, RawDataSegment());
}

// Every cut of a valid payload, and nested lengths reaching past it, are refused; the exact-size
// copies let the address sanitiser catch any read past the end.
TEST(LineSegmentRecord, RefusesDamagedSegmentsWithoutReadingOutside)
{
    const RawDataSegment whole = sampleLineRecord().createRawDataSegment(kNormalization);
    const std::vector<std::uint8_t> payload(whole.data().begin(), whole.data().end());
    // Unlike a framed label, this record has no optional tail: even a payload one byte short is
    // refused, since the label segment then claims more than is left.
    for (std::size_t size = 0; size < payload.size(); ++size) {
        SCOPED_TRACE(size);
        const auto read = LineSegmentRecord::load(
            RawDataSegment(segment_type::dimensionLine, { payload.begin(), payload.begin() + size }), kNormalization);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().domain, kSegmentErrorDomain);
        EXPECT_EQ(read.error().code, segmentDamaged);
    }

    struct Overrun {
        const char* what;
        std::size_t lengthOffset;
    };
    // These sizes count header and payload, so adding them up leads from one nested segment to the
    // next. The extra 1 in each offset below skips the segment's type byte to reach its length.
    const std::size_t prefixSize = RawDataSystem::createRawDataSegmentWithString("~").serializedSize();
    const std::size_t suffixSize = RawDataSystem::createRawDataSegmentWithString(" wall").serializedSize();
    const std::size_t valueSize = sampleLineRecord().fractionedString.createRawDataSegment().serializedSize();
    const Overrun overruns[] = {
        { "prefix", 27 },
        { "suffix", 26 + prefixSize + 1 },
        { "typed value", 26 + prefixSize + suffixSize + 1 },
        { "label", 26 + prefixSize + suffixSize + valueSize + 1 },
    };
    for (const auto& overrun : overruns) {
        SCOPED_TRACE(overrun.what);
        // The largest 32-bit value would wrap around if added to an offset in 32 bits. The
        // payload's own size looks plausible but still reaches past the end, because each nested
        // segment starts at offset 26 or later.
        for (const std::uint32_t length : { 0xFFFF'FFFFu, static_cast<std::uint32_t>(payload.size()) }) {
            std::vector<std::uint8_t> damaged = payload;
            // Lengths are stored lowest byte first.
            for (std::size_t i = 0; i < 4; ++i)
                damaged[overrun.lengthOffset + i] = static_cast<std::uint8_t>(length >> (8 * i));
            const auto read
                = LineSegmentRecord::load(RawDataSegment(segment_type::dimensionLine, damaged), kNormalization);
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error().code, segmentDamaged);
        }
    }
}
