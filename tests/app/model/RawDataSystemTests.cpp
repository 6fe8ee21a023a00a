#include "app/model/RawDataSystem.h"
#include "tests/app/model/SegmentTestSupport.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::uint8_t> serialized(const RawDataSegment& segment)
{
    kit::ByteWriter writer;
    segment.serializeToMemory(writer);
    return writer.takeBytes();
}

} // namespace

TEST(RawDataSystem, WritesTextAsMarkedUtf32)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::uint8_t> serialized;
    };
    const Case cases[] = {
        { "abc", "abc",
            test::bytes({ 4, 20, 0, 0, 0, 16, 0, 0, 0, 0xff, 0xfe, 0, 0, 0x61, 0, 0, 0, 0x62, 0, 0, 0, 0x63, 0, 0, 0 }) },
        { "empty text", "", test::bytes({ 4, 4, 0, 0, 0, 0, 0, 0, 0 }) },
        { "outside the Basic Multilingual Plane", "\xF0\x9F\x93\x90", // U+1F4D0, one unit
            test::bytes({ 4, 12, 0, 0, 0, 8, 0, 0, 0, 0xff, 0xfe, 0, 0, 0xd0, 0xf4, 0x01, 0 }) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto segment = RawDataSystem::createRawDataSegmentWithString(c.text);
        EXPECT_EQ(serialized(segment), c.serialized);
        const auto text = RawDataSystem::stringFromRawDataInMemory(segment.data());
        ASSERT_TRUE(text);
        if (c.text.empty())
            EXPECT_EQ(*text, std::nullopt) << "the empty text reads back as no text";
        else
            EXPECT_EQ(*text, c.text);
    }
}

TEST(RawDataSystem, ReadsTextPayloadsOnlyInsideThemselves)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> payload;
        bool damaged;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        { "no payload", {}, false, std::nullopt },
        { "count cut short", test::bytes({ 4, 0 }), true, std::nullopt },
        { "count past the end", test::bytes({ 8, 0, 0, 0, 0xff, 0xfe, 0, 0 }), true, std::nullopt },
        { "count near 2^32", test::bytes({ 0xff, 0xff, 0xff, 0xff, 0 }), true, std::nullopt },
        { "no multiple of four", test::bytes({ 5, 0, 0, 0, 0xff, 0xfe, 0, 0, 0x61 }), false, std::nullopt },
        { "surrogate", test::bytes({ 4, 0, 0, 0, 0x00, 0xd8, 0, 0 }), false, std::nullopt },
        { "big-endian mark", test::bytes({ 8, 0, 0, 0, 0, 0, 0xfe, 0xff, 0, 0, 0, 0x61 }), false, "a" },
        { "unmarked reads little-endian", test::bytes({ 4, 0, 0, 0, 0x61, 0, 0, 0 }), false, "a" },
        { "mark alone", test::bytes({ 4, 0, 0, 0, 0xff, 0xfe, 0, 0 }), false, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto text = RawDataSystem::stringFromRawDataInMemory(c.payload);
        ASSERT_EQ(!text, c.damaged);
        if (text)
            EXPECT_EQ(*text, c.text);
        else
            EXPECT_EQ(text.error().code, segmentDamaged);
    }
}
