/*
 * Checks the byte layout of a stored arc and how its reader treats sound, odd and damaged
 * payloads. The tests write one sample arc to a segment, then compare its bytes, load it back, or
 * patch the payload before loading. Coordinates are multiplied by the two scale arguments on
 * writing and divided by them on loading, so a round trip must pass the same pair to both calls.
 * Offsets used for patching rest on the 35-byte head that the first test spells out.
 */
#include "app/model/ArcSegment.h"

#include "tests/support/model/SegmentTestSupport.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

ArcSegment sampleArc()
{
    ArcSegment arc;
    arc.origin = { 0.5f, 0.25f, 0 };
    arc.end = { 1, 0, 0 };
    arc.center = { 0, 1, 0 };
    arc.maxScale = 1.5f;
    arc.arcShape = ArcShape::arrowsTransperent;
    arc.gravityOrientation = 3;
    arc.labelPosition = ArcLabelPosition::endLeg;
    arc.metricIndex = 257; // only the low byte is stored
    arc.shapeColor = 6;
    arc.defaultValue = false;
    arc.fractionedString.append("?");
    arc.label = RawDataSegment(segment_type::textLabel, { 7, 8, 9 });
    return arc;
}

using test::serialized;

} // namespace

TEST(ArcSegment, WritesItsHeadAndNestedSegmentsInPlace)
{
    const RawDataSegment segment = sampleArc().createRawDataSegment(2, 4);
    EXPECT_EQ(segment.type(), segment_type::angleArc);
    const auto head = test::bytes({
        0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x80, 0x3f, // origin 0.5 × 2, 0.25 × 4
        0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, // end 2, 0
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x40, // centre 0, 4
        0x00, 0x00, 0xc0, 0x3f, // maxScale 1.5
        2, 3, 1, 2, 1, 6, 0, // shape, gravity, label position, shape, unit, colour, typed
    });
    const auto payload = segment.data();
    ASSERT_GE(payload.size(), head.size());
    // Seven floats take 28 bytes and seven single bytes follow, which makes 35. The size assertion
    // has to come first, because begin() + 35 must not pass the end.
    EXPECT_EQ(std::vector<std::uint8_t>(payload.begin(), payload.begin() + 35), head);
    // Empty prefix and suffix (9 bytes each), the value "?" (24) and the label as it was given.
    EXPECT_EQ(segment.length(), 35u + 9 + 9 + 24 + 8);
    // Type and length take five bytes and the payload three, so the label fills the last 8 bytes.
    const auto label = serialized(RawDataSegment(segment_type::textLabel, { 7, 8, 9 }));
    EXPECT_EQ(std::vector<std::uint8_t>(payload.end() - 8, payload.end()), label);
}

TEST(ArcSegment, ReadsBackWhatItWrote)
{
    ArcSegment arc = sampleArc();
    arc.prefixText = "α = ";
    arc.sufixText = " (roof)";
    // Drops the sample's "?" so that the value is just "45" and "06". The leading zero shows that
    // parts are kept as text, not as numbers.
    arc.fractionedString.clear();
    arc.fractionedString.append("45");
    arc.fractionedString.fraction();
    arc.fractionedString.append("06");
    const auto loaded = ArcSegment::load(arc.createRawDataSegment(2, 4), 2, 4);
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_EQ(loaded->origin, arc.origin);
    EXPECT_EQ(loaded->end, arc.end);
    EXPECT_EQ(loaded->center, arc.center);
    EXPECT_EQ(loaded->maxScale, 1.5f);
    EXPECT_EQ(loaded->arcShape, ArcShape::arrowsTransperent);
    EXPECT_EQ(loaded->gravityOrientation, 3);
    EXPECT_EQ(loaded->labelPosition, ArcLabelPosition::endLeg);
    EXPECT_EQ(loaded->metricIndex, 1);
    EXPECT_EQ(loaded->shapeColor, 6);
    EXPECT_FALSE(loaded->defaultValue);
    EXPECT_EQ(loaded->prefixText, "α = ");
    EXPECT_EQ(loaded->sufixText, " (roof)");
    EXPECT_EQ(loaded->fractionedString.fractionCount(), 2);
    EXPECT_EQ(loaded->fractionedString.stringForFractionIndex(1), "06");
    EXPECT_EQ(loaded->label, arc.label);
}

// The second shape byte wins, only 1 means a computed value, and the type byte is not checked.
TEST(ArcSegment, ReaderTakesTheSecondShapeByteAndAnyType)
{
    const auto written = sampleArc().createRawDataSegment(1, 1);
    std::vector<std::uint8_t> bytes(written.data().begin(), written.data().end());
    // Bytes 28 and 31 both held 2, the stored arrowsTransperent. They now differ, 0 against 1, so
    // the loaded shape shows which one was used.
    bytes[28] = 0;
    bytes[31] = 1;
    bytes[34] = 2;
    const auto loaded = ArcSegment::load(RawDataSegment(segment_type::dimensionLine, bytes), 1, 1);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->arcShape, ArcShape::arrows);
    EXPECT_FALSE(loaded->defaultValue);
}

TEST(ArcSegment, RefusesDamagedSegments)
{
    const auto whole = sampleArc().createRawDataSegment(1, 1);
    const std::vector<std::uint8_t> good(whole.data().begin(), whole.data().end());
    auto cut = [&](std::size_t size) { return std::vector<std::uint8_t>(good.begin(), good.begin() + size); };
    auto withByte = [&](std::size_t at, std::uint8_t value) {
        auto bytes = good;
        bytes[at] = value;
        return bytes;
    };
    auto notANumber = good;
    // Floats are little-endian, so bytes 3 and 2 are the top ones: 0.5, stored as 00 00 00 3f,
    // becomes 00 00 c0 7f.
    notANumber[3] = 0x7f;
    notANumber[2] = 0xc0; // origin x = NaN
    struct Case {
        const char* name;
        std::vector<std::uint8_t> payload;
    };
    // The whole payload is 85 bytes. A cut at 35 keeps the full head but nothing nested. Byte 36
    // is the low byte of the prefix's length, after its type byte at 35, so the length goes from 4
    // to 255.
    const Case cases[] = {
        { "empty", {} },
        { "head cut short", cut(34) },
        { "no nested segments", cut(35) },
        { "label cut short", cut(good.size() - 1) },
        { "prefix length past the payload", withByte(36, 0xff) },
        { "coordinate not a number", notANumber },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto loaded = ArcSegment::load(RawDataSegment(segment_type::angleArc, c.payload), 1, 1);
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().code, segmentDamaged);
    }
}
