/*
 * Checks a typed number held as a list of text parts: editing it key by key, storing it as nested
 * text segments, reading it back and copying it. Two helpers convert between such a value and a
 * list of optional strings, which keeps an absent part distinct from "0". A new part starts out
 * absent and turns into "0" if another is begun before a digit arrives; the tests that need gaps
 * have to work around this.
 */
#include "app/model/FractionedString.h"
#include "app/model/RawDataSystem.h"
#include "app/model/TypedLength.h"
#include "tests/support/model/SegmentTestSupport.h"

#include <gtest/gtest.h>

namespace {

using OptionalParts = std::vector<std::optional<std::string>>;

OptionalParts optionalPartsOf(const FractionedString& value)
{
    OptionalParts parts;
    for (std::int64_t i = 0; i < value.fractionCount(); ++i)
        parts.push_back(value.stringForFractionIndex(i));
    return parts;
}

// The answer of fraction() is ignored here. It refuses a fifth part, and the text meant for that
// part would then be added to the fourth, so pass four parts at most.
FractionedString valueOf(const OptionalParts& parts)
{
    FractionedString value;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            value.fraction();
        value.append(parts[i] ? std::optional<std::string_view>(*parts[i]) : std::nullopt);
    }
    return value;
}

using test::serialized;

} // namespace

// Key presses as the keypad sends them: a digit appends, "." is `fraction`, "<" is `backspace`.
TEST(FractionedString, EditsLikeTheKeypad)
{
    const auto absent = std::nullopt;
    struct Case {
        const char* keys;
        OptionalParts parts;
        bool lastAnswer; // of the last `fraction` or `backspace`
        const char* metricText;
    };
    // In "1....", the first three dots give {1, absent}, {1, 0, absent} and {1, 0, 0, absent}; the
    // fourth is refused but still turns the absent last part into "0". Deleting the last digit of
    // the first part leaves "?", one more backspace empties the value, and the next one answers
    // false.
    const Case cases[] = {
        { ".", { "0", absent }, true, "0." },
        { "12.5", { "12", "5" }, true, "12.5" },
        { "12.5<", { "12", absent }, true, "12." },
        { "12.5<<", { "12" }, true, "12" },
        { "12.5<<<", { "1" }, true, "1" },
        { "12.5<<<<", { "?" }, true, "?" },
        { "12.5<<<<<", {}, true, "" },
        { "12.5<<<<<<", {}, false, "" },
        { "1.3.4", { "1", "3", "4" }, true, "1 3/4" },
        { "1.2.3.4.", { "1", "2", "3", "4" }, false, "1 2/3" },
        { "1....", { "1", "0", "0", "0" }, false, "1 0/0" },
        { "7<", { "?" }, true, "?" },
        { "7<<", {}, true, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        TypedLength length;
        length.metricIndex = 2;
        bool answer = true;
        for (const char* key = c.keys; *key; ++key) {
            if (*key == '.')
                answer = length.fractionedString.fraction();
            else if (*key == '<')
                answer = length.fractionedString.backspace();
            else
                length.fractionedString.append(std::string(1, *key));
        }
        EXPECT_EQ(optionalPartsOf(length.fractionedString), c.parts);
        EXPECT_EQ(answer, c.lastAnswer);
        EXPECT_EQ(length.text(), c.metricText);
    }
}

TEST(FractionedString, StoresPartsAsNestedTextSegments)
{
    // 40 is the 2-byte count plus nested segments of 17 and 21 bytes. For "25" the text count is
    // 12, a 4-byte mark and 4 bytes for each of two characters; with the 4 bytes of the count
    // itself the segment's length is 16.
    const auto golden = test::bytes({ 5, 40, 0, 0, 0, 2, 0, // count 2
        4, 12, 0, 0, 0, 8, 0, 0, 0, 0xff, 0xfe, 0, 0, '1', 0, 0, 0, // "1"
        4, 16, 0, 0, 0, 12, 0, 0, 0, 0xff, 0xfe, 0, 0, '2', 0, 0, 0, '5', 0, 0, 0 }); // "25"
    const auto segment = valueOf({ "1", "25" }).createRawDataSegment();
    EXPECT_EQ(serialized(segment), golden);
    FractionedString read;
    ASSERT_TRUE(read.loadFromRawDataSegment(segment));
    EXPECT_EQ(optionalPartsOf(read), (OptionalParts { "1", "25" }));

    EXPECT_EQ(serialized(FractionedString().createRawDataSegment()), test::bytes({ 5, 2, 0, 0, 0, 0, 0 }));

    // An empty text does not survive as such: it comes back as an absent part.
    FractionedString withEmptyPart = valueOf({ "3", "4" });
    withEmptyPart.setString("", 1);
    const auto emptyPartSegment = withEmptyPart.createRawDataSegment();
    EXPECT_EQ(emptyPartSegment.length(), 2u + 17u + 9u) << "the empty part is a text segment of length 4";
    ASSERT_TRUE(read.loadFromRawDataSegment(emptyPartSegment));
    EXPECT_EQ(optionalPartsOf(read), (OptionalParts { "3", std::nullopt }));
}

TEST(FractionedString, ReadsAtMostFivePartsAndRefusesDamagedSegments)
{
    // The keypad stops at four parts but the reader accepts five. The sixth is left unread without
    // an error.
    kit::ByteWriter sixParts;
    sixParts.writeLittle<std::uint16_t>(6);
    for (const char* part : { "1", "2", "3", "4", "5", "6" })
        RawDataSystem::createRawDataSegmentWithString(part).serializeToMemory(sixParts);
    FractionedString read;
    ASSERT_TRUE(read.loadFromRawDataSegment(RawDataSegment(segment_type::typedValue, sixParts.takeBytes())));
    EXPECT_EQ(optionalPartsOf(read), (OptionalParts { "1", "2", "3", "4", "5" }));

    // Past its payload: a count without parts, a part overrunning, a text count overrunning.
    const std::vector<std::uint8_t> damaged[] = {
        {},
        test::bytes({ 1 }),
        test::bytes({ 3, 0, 4, 4, 0, 0, 0, 0, 0, 0, 0 }),
        test::bytes({ 1, 0, 4, 9, 0, 0, 0, 0, 0, 0, 0 }),
        test::bytes({ 1, 0, 4, 4, 0, 0, 0, 9, 0, 0, 0 }),
    };
    for (const auto& payload : damaged) {
        SCOPED_TRACE(payload.size());
        // The third payload holds one sound part before it runs out, so a reader that filled the
        // value as it went would lose "8" and "9" here.
        FractionedString kept = valueOf({ "8", "9" });
        const auto result = kept.loadFromRawDataSegment(RawDataSegment(segment_type::typedValue, payload));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code, segmentDamaged);
        EXPECT_EQ(optionalPartsOf(kept), (OptionalParts { "8", "9" }))
            << "a damaged segment leaves the value as it was";
    }
}

TEST(FractionedString, CopyFillsInnerGapsWithZero)
{
    // The gap is made after building, because fraction() would have filled an absent part with "0"
    // as soon as the next one began.
    FractionedString gaps = valueOf({ "5", "x", "3" });
    gaps.setString(std::nullopt, 1);
    EXPECT_EQ(optionalPartsOf(gaps.copy()), (OptionalParts { "5", "0", "3" }));

    FractionedString trailing = valueOf({ "5", "x" });
    trailing.setString(std::nullopt, 1);
    EXPECT_EQ(optionalPartsOf(trailing.copy()), (OptionalParts { "5", std::nullopt }));

    EXPECT_EQ(FractionedString().copy().fractionCount(), 0);
    EXPECT_EQ(optionalPartsOf(valueOf({ "1", "2", "3", "4" }).copy()), (OptionalParts { "1", "2", "3", "4" }));
}
