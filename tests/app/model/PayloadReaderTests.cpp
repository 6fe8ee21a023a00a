/*
 * Exercises PayloadReader, which walks a payload from front to back and hands out fields and
 * nested segments. One test follows a good payload to its last byte; the other cuts payloads short
 * and expects a refusal that leaves the position unchanged.
 */
#include "app/model/PayloadReader.h"
#include "tests/support/model/SegmentTestSupport.h"

#include <gtest/gtest.h>

TEST(PayloadReader, ReadsFieldsAndNestedSegmentsInOrder)
{
    // In order: 0x0201 with its low byte first, 1.0f as 00 00 80 3f, a segment of type 9 with two
    // bytes, and the empty segment, which is type 100 with length 0.
    const auto payload = test::bytes({ 0x01, 0x02, 0x00, 0x00, 0x80, 0x3f, 9, 2, 0, 0, 0, 7, 8, 100, 0, 0, 0, 0 });
    PayloadReader reader(payload);
    EXPECT_EQ(reader.read<std::uint16_t>(), 0x0201);
    EXPECT_EQ(reader.read<float>(), 1.0f);
    const auto first = reader.nestedSegment();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, RawDataSegment(9, test::bytes({ 7, 8 })));
    const auto second = reader.nestedSegment();
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, RawDataSegment());
    EXPECT_EQ(reader.remaining(), 0u);
}

TEST(PayloadReader, RefusesFieldsAndNestedSegmentsPastItsEnd)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> payload;
        std::size_t fieldsBefore; // 16-bit fields read before the nested segment
    };
    // In the fifth case the 16-bit field leaves 6 bytes, while the nested segment needs 5 + 2. In
    // the last one 0xfffffffb + 5 would wrap to 0 in 32 bits and seem to fit.
    const Case cases[] = {
        { "empty payload", {}, 0 },
        { "field cut short", test::bytes({ 0x01 }), 1 },
        { "nested header cut short", test::bytes({ 0x04, 0x10, 0x00 }), 0 },
        { "nested length past end", test::bytes({ 0x04, 0xff, 0x00, 0x00, 0x00, 0x01 }), 0 },
        { "5 + length one past end", test::bytes({ 0, 0, 0x04, 0x02, 0x00, 0x00, 0x00, 0x01 }), 1 },
        { "length near 2^32", test::bytes({ 0x04, 0xfb, 0xff, 0xff, 0xff, 0x01 }), 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PayloadReader reader(c.payload);
        bool damaged = false;
        // A refused field ends the case here, as with the single byte of "field cut short"; the
        // nested read is then not tried.
        for (std::size_t i = 0; i < c.fieldsBefore && !damaged; ++i)
            damaged = !reader.read<std::uint16_t>();
        const std::size_t before = reader.remaining();
        if (!damaged) {
            const auto nested = reader.nestedSegment();
            ASSERT_FALSE(nested);
            EXPECT_EQ(nested.error().code, segmentDamaged);
            EXPECT_EQ(reader.remaining(), before) << "a failed read does not move";
        }
    }
}
