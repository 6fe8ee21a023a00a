/*
 * Checks the XML that kit::propertyListXml writes and what kit::parsePropertyList accepts. Values
 * are written and parsed back to show that they survive, or that text XML cannot hold is replaced.
 * Null values and malformed documents must be refused.
 */
#include "kit/foundation/PropertyList.h"

#include <gtest/gtest.h>

TEST(PropertyList, WritesExpectedXml)
{
    const kit::Value value(kit::Value::Dictionary {
        { "flag", true },
        { "list", kit::Value::Array { 40, 2.5, "a<b & c\rd" } },
        { "bytes", kit::Value::Data { 0x00, 0xFF, 0x10 } },
        { "when", kit::Date { 1709805600.5 } },
    });
    const auto xml = kit::propertyListXml(value);
    ASSERT_TRUE(xml);
    // Keys come out sorted, not in the order given above. The bytes 00 FF 10 become "AP8Q" in
    // base64, and the half second is kept in the date. The carriage return is written as &#13;
    // because an XML parser turns a raw one into a line feed, and the value would not compare
    // equal after parsing.
    EXPECT_EQ(*xml,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        "\t<key>bytes</key>\n\t<data>AP8Q</data>\n"
        "\t<key>flag</key>\n\t<true/>\n"
        "\t<key>list</key>\n\t<array>\n\t\t<integer>40</integer>\n\t\t<real>2.5</real>\n"
        "\t\t<string>a&lt;b &amp; c&#13;d</string>\n\t</array>\n"
        "\t<key>when</key>\n\t<date>2024-03-07T10:00:00.5Z</date>\n"
        "</dict>\n</plist>\n");
    const auto parsed = kit::parsePropertyList(*xml);
    ASSERT_TRUE(parsed) << parsed.error().message;
    EXPECT_EQ(*parsed, value);
}

TEST(PropertyList, KeepsFileReadableWhateverTheText)
{
    // \xC3 opens a two-byte UTF-8 sequence that the space does not complete, and XML 1.0 allows
    // neither a zero byte nor \x01. The length 8 keeps the zero inside the string.
    const kit::Value value(kit::Value::Array { "bad \xC3 utf-8", std::string("nul\0ctl\x01", 8), "ok é 😀" });
    const auto xml = kit::propertyListXml(value);
    ASSERT_TRUE(xml);
    const auto parsed = kit::parsePropertyList(*xml);
    ASSERT_TRUE(parsed) << parsed.error().message;
    // Each bad byte becomes U+FFFD, the bytes EF BF BD. The literal is split before "ctl" because
    // its c would be read as another digit of the hex escape.
    EXPECT_EQ(*parsed,
        kit::Value(kit::Value::Array { "bad \xEF\xBF\xBD utf-8",
            "nul\xEF\xBF\xBD"
            "ctl\xEF\xBF\xBD",
            "ok é 😀" }));
}

TEST(PropertyList, RefusesNull)
{
    // The null sits inside an array, so one such element makes the whole write fail.
    EXPECT_FALSE(kit::propertyListXml(kit::Value(kit::Value::Array { kit::Value() })));
}

TEST(PropertyList, RefusesMalformedInput)
{
    // Supplies a valid root, so that the inner part alone is at fault.
    const auto wrap = [](const std::string& inner) { return "<plist version=\"1.0\">" + inner + "</plist>"; };
    struct Case {
        const char* name;
        std::string xml;
    };
    const Case cases[] = {
        { "empty", "" },
        { "not XML", "plist" },
        { "truncated", "<plist><dict><key>a</key><string>b</string>" },
        { "wrong root", "<list><true/></list>" },
        { "no value", wrap("") },
        { "two values", wrap("<true/><false/>") },
        { "unknown element", wrap("<set/>") },
        { "bad integer", wrap("<integer>12x</integer>") },
        { "integer overflow", wrap("<integer>99999999999999999999</integer>") },
        { "bad real", wrap("<real>one</real>") },
        { "bad base64", wrap("<data>AP*Q</data>") },
        { "bad date", wrap("<date>2024-03-07</date>") },
        { "value without key", wrap("<dict><string>b</string></dict>") },
        { "key without value", wrap("<dict><key>a</key></dict>") },
        { "external entity",
            "<!DOCTYPE p [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" + wrap("<string>&x;</string>") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = kit::parsePropertyList(c.xml);
        // An empty string is accepted as well as an error, since a parser may drop the external
        // entity rather than refuse it; the file's text must not appear.
        EXPECT_TRUE(!parsed || (parsed->string() && parsed->string()->empty()));
    }
}
