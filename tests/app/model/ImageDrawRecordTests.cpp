/*
 * Checks how a placed picture is stored and read back: a nested segment comes first, then 63 bytes
 * of geometry, numbers and flags. The tests write one sample record and then inspect, patch or
 * shorten the payload. Positions and sizes are multiplied by the normalisation on writing and
 * divided by it on reading, so both calls need the same pair. Offsets of the later fields shift
 * with the length of the nested segment.
 */
#include "app/model/ImageDrawRecord.h"

#include "tests/support/model/SegmentTestSupport.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

ImageDrawRecord sampleImageRecord()
{
    ImageDrawRecord record;
    record.imageSegment = RawDataSegment(segment_type::image, test::bytes({ 1, 0, 0, 0, 0 }));
    record.geometry.frame = kit::Rect::make(-0.5, 0.25, 1, 0.5);
    // Orientation 4 makes lu differ from the rectangle's own top-left corner, so the layout test
    // can tell that the corners themselves are stored.
    record.geometry.corners = FrameCorners::fromRect(record.geometry.frame, 4);
    record.geometry.maxScale = 2;
    record.transparency = 0.25f;
    record.keptFrameType = 3;
    record.shapeColor = 9;
    record.gravityOrientation = 2;
    record.frameType = 2;
    record.contentType = 1;
    record.canBeInFront = true;
    return record;
}

// Puts the little-endian bytes together by shifting, which works whatever the host's byte order,
// and copies the bits over. The range is not checked: offset + 4 must lie within the bytes.
float floatAt(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    std::uint32_t bits = 0;
    for (std::size_t index = 0; index < 4; ++index)
        bits |= std::uint32_t { bytes[offset + index] } << (8 * index);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

TEST(ImageDrawRecord, LayoutAfterTheNestedImage)
{
    const RawDataSegment written = sampleImageRecord().write({ 2, 4 });
    EXPECT_EQ(written.type(), segment_type::picture);
    const auto bytes = written.data();
    // Type and length take five bytes and the nested payload another five. The 63 bytes after them
    // are 16 for the frame, 32 for the corners, two floats and seven single bytes.
    const std::size_t n = 5 + 5;
    ASSERT_EQ(bytes.size(), n + 63);
    EXPECT_EQ(std::vector(bytes.begin(), bytes.begin() + n), test::bytes({ 7, 5, 0, 0, 0, 1, 0, 0, 0, 0 }));
    // x and width are scaled by 2, y and height by 4, so -0.5 is stored as -1 and 0.25 as 1. The
    // maximum scale and the transparency further on are stored unscaled.
    EXPECT_EQ(floatAt(bytes, n), -1.0f);
    EXPECT_EQ(floatAt(bytes, n + 4), 1.0f);
    EXPECT_EQ(floatAt(bytes, n + 8), 2.0f);
    EXPECT_EQ(floatAt(bytes, n + 12), 2.0f);
    // lu in orientation 4 is the rectangle's left-down corner (-0.5, -0.25).
    EXPECT_EQ(floatAt(bytes, n + 16), -1.0f);
    EXPECT_EQ(floatAt(bytes, n + 20), -1.0f);
    EXPECT_EQ(floatAt(bytes, n + 48), 2.0f);
    EXPECT_EQ(floatAt(bytes, n + 52), 0.25f);
    EXPECT_EQ(std::vector(bytes.begin() + n + 56, bytes.end()), test::bytes({ 3, 9, 2, 2, 1, 1, 1 }));
}

TEST(ImageDrawRecord, RoundTripsAndReadsTheSecondContentType)
{
    const ImageDrawRecord record = sampleImageRecord();
    const auto read = ImageDrawRecord::read(record.write({ 2, 4 }), { 2, 4 });
    ASSERT_TRUE(read);
    EXPECT_EQ(read->imageSegment, record.imageSegment);
    EXPECT_EQ(read->geometry.frame, record.geometry.frame);
    EXPECT_EQ(read->geometry.corners.lu, record.geometry.corners.lu);
    EXPECT_EQ(read->geometry.corners.rd, record.geometry.corners.rd);
    EXPECT_EQ(read->geometry.maxScale, 2);
    EXPECT_EQ(read->transparency, 0.25f);
    EXPECT_EQ(read->keptFrameType, 3);
    EXPECT_EQ(read->shapeColor, 9);
    EXPECT_EQ(read->gravityOrientation, 2);
    EXPECT_EQ(read->frameType, 2);
    EXPECT_EQ(read->contentType, 1);
    EXPECT_TRUE(read->canBeInFront);

    const RawDataSegment unscaled = record.write({ 1, 1 });
    std::vector<std::uint8_t> bytes(unscaled.data().begin(), unscaled.data().end());
    // The nested image takes the first 10 bytes; the two copies of the content type sit at offsets
    // 60 and 61 after it.
    bytes[10 + 60] = 0; // the first copy is overruled by the second
    const auto second = ImageDrawRecord::read(RawDataSegment(segment_type::picture, bytes), { 1, 1 });
    ASSERT_TRUE(second);
    EXPECT_EQ(second->contentType, 1);
}

TEST(ImageDrawRecord, CutsAreDamagedUntilOnlyTheFrontFlagIsMissing)
{
    const RawDataSegment written = sampleImageRecord().write({ 1, 1 });
    const auto whole = written.data();
    for (std::size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE(size);
        const auto read = ImageDrawRecord::read(
            RawDataSegment(segment_type::picture, std::vector(whole.begin(), whole.begin() + static_cast<long>(size))),
            { 1, 1 });
        // The cut that lacks just the last byte is the one that loads. The sample has its flag
        // set, so reading false shows the default for a missing byte.
        if (size + 1 < whole.size()) {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error().code, segmentDamaged);
        } else {
            ASSERT_TRUE(read);
            EXPECT_FALSE(read->canBeInFront);
        }
    }
}

TEST(ImageDrawRecord, NestedSegmentIsTakenAsStored)
{
    ImageDrawRecord record = sampleImageRecord();
    record.imageSegment = RawDataSegment(segment_type::text, test::bytes({ 0, 0, 0, 0 }));
    const RawDataSegment written = record.write({ 1, 1 });
    const auto read = ImageDrawRecord::read(written, { 1, 1 });
    ASSERT_TRUE(read);
    EXPECT_EQ(read->imageSegment, record.imageSegment);

    std::vector<std::uint8_t> bytes(written.data().begin(), written.data().end());
    // Byte 1 is the low byte of the nested length, so 4 becomes 255 in a payload of 72 bytes.
    bytes[1] = 0xff; // the nested segment claims more than the payload holds
    EXPECT_FALSE(ImageDrawRecord::read(RawDataSegment(segment_type::picture, bytes), { 1, 1 }));
}
