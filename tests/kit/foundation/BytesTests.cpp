/*
 * Writes numbers in both byte orders, compares them with bytes spelled out by hand and reads them
 * back. Reading starts from those fixed bytes, so a mistake shared by writer and reader cannot
 * cancel itself out.
 */
#include "kit/foundation/Bytes.h"

#include <gtest/gtest.h>
#include <vector>

TEST(Bytes, WritesAndReadsFieldsInTheStatedOrder)
{
    kit::ByteWriter writer;
    writer.writeLittle<std::uint16_t>(0x0102);
    writer.writeBig<std::uint32_t>(0x03040506);
    writer.writeLittle<std::int32_t>(-2);
    writer.writeLittle(1.5f);
    writer.writeBig<std::uint64_t>(0x0708090a0b0c0d0e);
    // For the little-endian fields, -2 is fe ff ff ff, and 1.5f, whose bits are 3fc00000, becomes
    // 00 00 c0 3f.
    const std::vector<std::uint8_t> golden { 0x02, 0x01, 0x03, 0x04, 0x05, 0x06, 0xfe, 0xff, 0xff, 0xff, 0x00, 0x00,
        0xc0, 0x3f, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e };
    ASSERT_EQ(writer.bytes(), golden);

    kit::ByteReader reader(golden);
    EXPECT_EQ(reader.readLittle<std::uint16_t>(), 0x0102);
    EXPECT_EQ(reader.readBig<std::uint32_t>(), 0x03040506u);
    EXPECT_EQ(reader.readLittle<std::int32_t>(), -2);
    EXPECT_EQ(reader.readLittle<float>(), 1.5f);
    EXPECT_EQ(reader.readBig<std::uint64_t>(), 0x0708090a0b0c0d0eu);
    EXPECT_EQ(reader.remaining(), 0u);
}

TEST(Bytes, ShortReadFailsWithoutMoving)
{
    const std::vector<std::uint8_t> bytes { 1, 2, 3 };
    kit::ByteReader reader(bytes);
    EXPECT_FALSE(reader.readLittle<std::uint32_t>());
    EXPECT_FALSE(reader.readBytes(4));
    EXPECT_FALSE(reader.skip(4));
    EXPECT_EQ(reader.position(), 0u);
    EXPECT_EQ(reader.readBig<std::uint16_t>(), 0x0102);
    EXPECT_FALSE(reader.readLittle<std::uint16_t>());
    // One byte is left after the failed two-byte read, and it can still be read alone.
    EXPECT_EQ(reader.rest().size(), 1u);
    EXPECT_EQ(reader.readLittle<std::uint8_t>(), 3);
}
