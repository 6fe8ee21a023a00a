/*
 * Runs kit's text helpers against tables of inputs and expected results: formatting, lenient
 * number reading, UTF-32 conversion, case mapping by locale, transliteration to ASCII, the XML
 * character test and shortest number text. The table tests loop over a local Case array and put
 * the row into SCOPED_TRACE, so a failure names its row while the remaining rows still run. The
 * tests share no state and can run in any order. Two of them check functions as inverses: UTF-32
 * encoding with decoding, and shortestText with doubleValue.
 */
#include "kit/foundation/Text.h"

#include <cmath>
#include <gtest/gtest.h>

TEST(Text, FormatsPlatformConversions)
{
    struct Case {
        const char* name;
        // Filled while the table is built, so every format call has already run when the loop
        // starts; the loop only compares.
        std::string produced;
        const char* expected;
    };
    // A std::string variable, to show that %@ takes string objects as well as literals.
    const std::string owned = "owned";
    // Rounding ties go to the even digit: 2.5 with %.0f gives 2 and 2.25 with %.1f gives 2.2, as
    // both values are exact in binary. %u reads -1 as 32 bits, so it prints 2 to the 32nd minus 1.
    // A missing argument prints nothing, and a lone percent at the end stays as text.
    const Case cases[] = {
        { "object", kit::format("%@.%@", "name", "vsh"), "name.vsh" },
        { "owned string", kit::format("[%@]", owned), "[owned]" },
        { "positional", kit::format("%2$@ before %1$@", "one", "two"), "two before one" },
        { "positional reuse", kit::format("%1$@-%1$@", "x"), "x-x" },
        { "positional number", kit::format("%2$.1f|%1$d", 7, 2.25), "2.2|7" },
        { "fixed", kit::format("%.2f", 2.0f), "2.00" },
        { "fixed rounds", kit::format("%.1f", 0.96), "1.0" },
        { "fixed zero places", kit::format("%.0f", 2.5), "2" },
        { "general", kit::format("%g", 0.5), "0.5" },
        { "general drops zeros", kit::format("%g", 100.0), "100" },
        { "general exponent", kit::format("%g", 1e-7), "1e-07" },
        { "integer", kit::format("%d items", 42), "42 items" },
        { "long", kit::format("%ld", 1234567890123L), "1234567890123" },
        { "int truncates like a 32-bit int", kit::format("%u", -1), "4294967295" },
        { "padding", kit::format("%03d|%-4d|", 7, 5), "007|5   |" },
        { "hex", kit::format("%02X%02x", 171, 205), "ABcd" },
        { "percent", kit::format("100%% sure"), "100% sure" },
        { "number as object", kit::format("%@ and %@", 3, 2.5), "3 and 2.5" },
        { "C string", kit::format("%s", "plain"), "plain" },
        { "character", kit::format("%c%C", 'A', 0x00E9), "Aé" },
        { "missing argument prints nothing", kit::format("a%@b"), "ab" },
        { "text read as number", kit::format("%d", "12abc"), "12" },
        { "trailing percent", kit::format("50%"), "50" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.produced, c.expected);
    }
}

TEST(Text, ReadsLeadingNumbers)
{
    // Both readers get the same text but may stop at different places: "1e3" is 1000 as a real,
    // yet 1 as an integer because integer reading ends at the e.
    struct Case {
        const char* text;
        double real;
        int integer;
    };
    // Reading takes the longest numeric start and gives 0 when there is none. An exponent without
    // digits is left out, so "1e" is 1; a comma ends the number; "0x1A" stops after its first 0.
    // Integers beyond the int range clamp to its nearest limit instead of wrapping.
    const Case cases[] = {
        { "", 0, 0 },
        { "abc", 0, 0 },
        { "12", 12, 12 },
        { "  12.75cm", 12.75, 12 },
        { "-3.5", -3.5, -3 },
        { "+4", 4, 4 },
        { ".5", 0.5, 0 },
        { "7.", 7, 7 },
        { "1e3", 1000, 1 },
        { "2.5E-1x", 0.25, 2 },
        { "1e", 1, 1 },
        { "-", 0, 0 },
        { ".", 0, 0 },
        { "1,5", 1, 1 },
        { "\t\n-0012", -12, -12 },
        { "99999999999", 99999999999.0, 2147483647 },
        { "-99999999999", -99999999999.0, -2147483648 },
        { "inf", 0, 0 },
        { "nan", 0, 0 },
        { "0x1A", 0, 0 },
    };
    for (const auto& c : cases) {
        // The quotes make the empty row and leading blanks visible in a failure message.
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        EXPECT_DOUBLE_EQ(kit::doubleValue(c.text), c.real);
        EXPECT_EQ(kit::intValue(c.text), c.integer);
    }
    // Reals do not clamp as integers do: too large a value becomes infinity, and too small a one
    // becomes 0.
    EXPECT_TRUE(std::isinf(kit::doubleValue("1e999")));
    EXPECT_EQ(kit::doubleValue("1e-999"), 0);
}

TEST(Text, Utf32RoundTripsEveryPlane)
{
    // The samples hold characters of one to four UTF-8 bytes. The last needs its length of 10 (3 +
    // 1 + 6), since construction from a plain literal would end at the NUL.
    const std::string samples[] = { "", "plain", "Grüße €", "日本語", "a😀b𝄞", std::string("nul\0inside", 10) };
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample);
        const auto bytes = kit::utf32LittleEndianWithBom(sample);
        auto decoded = kit::stringFromUtf32(bytes);
        // Stops the test here, because the next line dereferences the result and needs a value in
        // it.
        ASSERT_TRUE(decoded) << decoded.error().message;
        EXPECT_EQ(*decoded, sample);
    }
}

TEST(Text, Utf32EncodesLittleEndianWithByteOrderMark)
{
    // The mark FF FE 00 00 comes first, then each code point low byte first: U+0041 is 41 00 00 00
    // and U+1F600 is 00 F6 01 00.
    const std::vector<std::uint8_t> expected { 0xFF, 0xFE, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00, 0x00, 0xF6, 0x01, 0x00 };
    EXPECT_EQ(kit::utf32LittleEndianWithBom("A😀"), expected);
    // The lone byte C3 opens a two-byte sequence that never ends. It is encoded as U+FFFD, the
    // replacement character, rather than dropped.
    const std::vector<std::uint8_t> replaced { 0xFF, 0xFE, 0x00, 0x00, 0xFD, 0xFF, 0x00, 0x00 };
    EXPECT_EQ(kit::utf32LittleEndianWithBom("\xC3"), replaced);
}

TEST(Text, Utf32DecodingHonoursByteOrder)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* text; // nullptr: an error
    };
    // The mark picks the byte order and is not part of the text; without one, little-endian is
    // assumed. In the last row the bytes 00 00 00 41 read little-endian give 0x41000000, far past
    // U+10FFFF, so the wrong mark is an error and not garbled text.
    const Case cases[] = {
        { "no mark reads little-endian", { 0x41, 0, 0, 0, 0x00, 0xF6, 0x01, 0x00 }, "A😀" },
        { "big-endian mark", { 0, 0, 0xFE, 0xFF, 0, 0, 0, 0x41, 0x00, 0x01, 0xF6, 0x00 }, "A😀" },
        { "little-endian mark only", { 0xFF, 0xFE, 0, 0 }, "" },
        { "empty", {}, "" },
        { "length not a multiple of four", { 0x41, 0, 0 }, nullptr },
        { "past U+10FFFF", { 0x00, 0x00, 0x11, 0x00 }, nullptr },
        { "surrogate", { 0x00, 0xD8, 0x00, 0x00 }, nullptr },
        { "big-endian read with little mark", { 0xFF, 0xFE, 0, 0, 0, 0, 0, 0x41 }, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = kit::stringFromUtf32(c.bytes);
        if (c.text) {
            ASSERT_TRUE(decoded) << decoded.error().message;
            EXPECT_EQ(*decoded, c.text);
        } else {
            EXPECT_FALSE(decoded);
        }
    }
}

TEST(Text, LowerCasesByLocale)
{
    EXPECT_EQ(kit::lowercased("QLF Ärger", "en_US"), "qlf ärger");
    EXPECT_EQ(kit::lowercased("TITLE", "tr_TR"), "tıtle");
    EXPECT_EQ(kit::lowercased("TITLE", "en_US"), "title");
}

TEST(Text, UpperCasesByLocale)
{
    EXPECT_EQ(kit::uppercased("Sum ärger", "en_US"), "SUM ÄRGER");
    EXPECT_EQ(kit::uppercased("title", "tr_TR"), "TİTLE");
    EXPECT_EQ(kit::uppercased("title", "en_US"), "TITLE");
}

TEST(Text, TransliteratesToAscii)
{
    struct Case {
        const char* text;
        const char* ascii;
    };
    // The output can be longer than the input, as ß becomes two letters. A character with no ASCII
    // likeness becomes a question mark instead of vanishing.
    const Case cases[] = {
        { "plain-name_1.qlf", "plain-name_1.qlf" },
        { "Café Müller", "Cafe Muller" },
        { "Straße", "Strasse" },
        { "Привет", "Privet" },
        { "😀", "?" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kit::asciiTransliteration(c.text), c.ascii);
    }
}

TEST(Text, KnowsWhichCodePointsXmlAllows)
{
    struct Case {
        char32_t c;
        bool allowed;
    };
    // The rows sit on both sides of each border: below 0x20 just tab, line feed and carriage
    // return pass, the surrogates D800 to DFFF fail, and so do FFFE, FFFF and anything past
    // 10FFFF.
    const Case cases[] = {
        { 0x0, false },
        { 0x8, false },
        { 0x9, true },
        { 0xA, true },
        { 0xB, false },
        { 0xD, true },
        { 0x1F, false },
        { 0x20, true },
        { 0xD7FF, true },
        { 0xD800, false },
        { 0xDFFF, false },
        { 0xE000, true },
        { 0xFFFD, true },
        { 0xFFFE, false },
        { 0xFFFF, false },
        { 0x10000, true },
        { 0x10FFFF, true },
        { 0x110000, false },
    };
    for (const auto& c : cases) {
        // Cast so that the trace prints a number; C++20 streams refuse a char32_t.
        SCOPED_TRACE(static_cast<unsigned>(c.c));
        EXPECT_EQ(kit::isXmlCharacter(c.c), c.allowed);
    }
}

TEST(Text, ShortestTextReadsBackToTheSameDouble)
{
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        { 0.1, "0.1" },
        { -2.5, "-2.5" },
        { 3, "3" },
        { 1.0 / 3, "0.3333333333333333" },
        { 1e300, "1e+300" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kit::shortestText(c.value), c.text);
        // Compared exactly, not within a tolerance: one digit fewer for 1.0 / 3 would already read
        // back as a different double.
        EXPECT_EQ(kit::doubleValue(kit::shortestText(c.value)), c.value);
    }
}
