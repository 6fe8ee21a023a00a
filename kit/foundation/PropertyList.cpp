/*
 * Writes a Value as an XML property list and reads one back. Writing recurses over the value and
 * appends to a single string, one tab per level; reading lets the XML parser build a tree, then
 * recurses over its elements and skips the other nodes between them. Both directions stop at the
 * first failure and hand its error up. The error code tells the kinds apart: 1 for a value that
 * cannot be written, 2 for a malformed document, 3 for bad base64.
 */
#include "kit/foundation/PropertyList.h"

#include "kit/foundation/Base64.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/XmlDocument.h"

#include <unicode/utf8.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <optional>

namespace kit {

namespace {

    constexpr std::string_view kPlistDomain = "kit.plist";
    // A character's position in this string is its six-bit value, so the order matters.
    constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

    void appendEscaped(std::string& out, std::string_view text)
    {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        const auto length = static_cast<std::int32_t>(text.size());
        for (std::int32_t at = 0; at < length;) {
            const std::int32_t start = at;
            UChar32 c = 0;
            U8_NEXT(bytes, at, length, c);
            // Malformed UTF-8 and characters XML does not allow are replaced, as no escape could
            // carry them and the result would not parse again.
            if (c < 0 || !isXmlCharacter(static_cast<char32_t>(c))) {
                out += "\xEF\xBF\xBD";
            } else if (c == '&') {
                out += "&amp;";
            } else if (c == '<') {
                out += "&lt;";
            } else if (c == '>') {
                out += "&gt;";
            } else if (c == '\r') {
                out += "&#13;"; // a raw CR would come back as LF
            } else {
                out.append(text.substr(static_cast<size_t>(start), static_cast<size_t>(at - start)));
            }
        }
    }

    // Gathers six bits per character and emits a byte whenever eight are there. For "TQ==", T is
    // 19 and Q is 16: group becomes 19 * 64 + 16 = 1232 with 12 bits, so the byte is 1232 >> 4 =
    // 77, "M", and the 4 bits left over are dropped.
    Expected<Value::Data> fromBase64(std::string_view text)
    {
        Value::Data data;
        std::uint32_t group = 0;
        int bits = 0;
        bool ended = false;
        for (char c : text) {
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
                continue;
            if (c == '=') {
                // From the first "=" on, only more padding or whitespace may follow; another
                // base64 character is an error.
                ended = true;
                continue;
            }
            // strchr also finds the terminating NUL, so a NUL in the text has to be kept from it
            // or it would pass as a valid character.
            const char* found = c ? std::strchr(kBase64, c) : nullptr;
            if (!found || ended)
                return fail(std::string(kPlistDomain), 3, "malformed base64 data");
            group = (group << 6) | static_cast<std::uint32_t>(found - kBase64);
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                // Bits already emitted stay in group above the new ones; the cast to eight bits
                // cuts them off, and the unsigned shift lets the oldest fall out at the top.
                data.push_back(static_cast<std::uint8_t>(group >> bits));
            }
        }
        return data;
    }

    std::string dateText(Date date)
    {
        // Rounding down, not towards zero, keeps the fraction from going negative before 1970:
        // -0.5 splits into second -1 and 0.5, which gives "1969-12-31T23:59:59.5Z".
        const double whole = std::floor(date.timeIntervalSince1970);
        const auto seconds = static_cast<std::time_t>(whole);
        std::tm parts {};
        gmtime_r(&seconds, &parts);
        std::array<char, 64> buffer {};
        std::snprintf(buffer.data(), buffer.size(), "%04d-%02d-%02dT%02d:%02d:%02d", parts.tm_year + 1900,
            parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
        std::string text = buffer.data();
        const double fraction = date.timeIntervalSince1970 - whole;
        if (fraction > 0) {
            std::snprintf(buffer.data(), buffer.size(), "%.6f", fraction);
            // Skips the zero before the point: 0.25 prints as "0.250000" and ends as ".25". The
            // loop below stops at the point at the latest.
            std::string digits = buffer.data() + 1; // ".dddddd"
            while (digits.back() == '0')
                digits.pop_back();
            // A fraction too small for six digits has shrunk to the point alone and is left out.
            if (digits.size() > 1)
                text += digits;
        }
        return text + "Z";
    }

    std::optional<Date> parseDate(std::string_view text)
    {
        std::tm parts {};
        int consumed = 0;
        // sscanf needs a terminated string, which a view does not promise. Offsets in the copy
        // hold for the view as well.
        const std::string copy(text);
        // %n stores how many characters were read and does not count as a field, hence 6 for seven
        // arguments.
        if (std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
                &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &consumed)
            != 6)
            return std::nullopt;
        std::string_view rest = text.substr(static_cast<size_t>(consumed));
        double fraction = 0;
        if (!rest.empty() && rest.front() == '.') {
            // The point is part of the range, so ".5" is read as 0.5.
            const auto result = std::from_chars(rest.data(), rest.data() + rest.size(), fraction);
            if (result.ec != std::errc())
                return std::nullopt;
            rest = rest.substr(static_cast<size_t>(result.ptr - rest.data()));
        }
        if (rest != "Z")
            return std::nullopt;
        // std::tm counts years from 1900 and months from 0. timegm then takes the fields as UTC,
        // where mktime would apply the local time zone.
        parts.tm_year -= 1900;
        parts.tm_mon -= 1;
        return Date { static_cast<double>(timegm(&parts)) + fraction };
    }

    Expected<void> appendValue(std::string& out, const Value& value, int indent);

    void appendIndent(std::string& out, int indent)
    {
        out.append(static_cast<size_t>(indent), '\t');
    }

    void appendElement(std::string& out, std::string_view name, std::string_view text, int indent)
    {
        appendIndent(out, indent);
        out += "<";
        out += name;
        out += ">";
        appendEscaped(out, text);
        out += "</";
        out += name;
        out += ">\n";
    }

    // Appends the element for one value and, through recursion, for all it contains. Each accessor
    // is dereferenced unchecked because the case has just established the type. After a failure
    // out still holds what was written up to there, so the caller has to discard it, as
    // propertyListXml does.
    Expected<void> appendValue(std::string& out, const Value& value, int indent)
    {
        switch (value.type()) {
        case Value::Type::null:
            // One null at any depth makes the whole document fail; it is not skipped.
            return fail(std::string(kPlistDomain), 1, "a null value has no property-list form");
        case Value::Type::boolean:
            appendIndent(out, indent);
            out += *value.boolean() ? "<true/>\n" : "<false/>\n";
            return {};
        case Value::Type::integer:
            appendElement(out, "integer", std::to_string(*value.integer()), indent);
            return {};
        case Value::Type::real:
            appendElement(out, "real", shortestText(*value.real()), indent);
            return {};
        case Value::Type::string:
            appendElement(out, "string", *value.string(), indent);
            return {};
        case Value::Type::data:
            appendElement(out, "data", base64Encoded(*value.data()), indent);
            return {};
        case Value::Type::date:
            appendElement(out, "date", dateText(*value.date()), indent);
            return {};
        case Value::Type::array:
            appendIndent(out, indent);
            out += "<array>\n";
            for (const auto& element : *value.array()) {
                if (auto appended = appendValue(out, element, indent + 1); !appended)
                    return appended;
            }
            appendIndent(out, indent);
            out += "</array>\n";
            return {};
        case Value::Type::dictionary:
            appendIndent(out, indent);
            out += "<dict>\n";
            // Key and value are written as neighbours, not nested: parseDictionary pairs them
            // again by their order alone.
            for (const auto& [key, element] : *value.dictionary()) {
                appendElement(out, "key", key, indent + 1);
                if (auto appended = appendValue(out, element, indent + 1); !appended)
                    return appended;
            }
            appendIndent(out, indent);
            out += "</dict>\n";
            return {};
        }
        return fail(std::string(kPlistDomain), 1, "unknown value type");
    }

    // The tree also holds the whitespace between tags and comments as nodes, so each walk over
    // children filters with this.
    bool isElement(const xmlNode* node)
    {
        return node->type == XML_ELEMENT_NODE;
    }
    // The view points into the tree and is valid only as long as the document lives.
    std::string_view nameOf(const xmlNode* node)
    {
        return reinterpret_cast<const char*>(node->name);
    }

    std::string textOf(const xmlNode* node)
    {
        // xmlNodeGetContent returns a copy that belongs to the caller and must be freed with
        // xmlFree.
        std::unique_ptr<xmlChar, decltype(xmlFree)> content(xmlNodeGetContent(node), xmlFree);
        return content ? std::string(reinterpret_cast<const char*>(content.get())) : std::string();
    }

    std::string_view trimmed(std::string_view text)
    {
        const auto first = text.find_first_not_of(" \t\r\n");
        if (first == std::string_view::npos)
            return {};
        // A character other than whitespace is known to exist here, so the second search cannot
        // fail. For " 42\n" the positions are 1 and 2, and 2 - 1 + 1 gives the length 2.
        return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    }

    Unexpected malformed(std::string what)
    {
        return fail(std::string(kPlistDomain), 2, "malformed property list: " + what);
    }

    // Reads the element's text as one number of the given type. from_chars skips no whitespace,
    // hence the trimming, and it ignores the locale, so the decimal sign is a point everywhere.
    // The digits are a view of text, which has to stay alive beside them.
    template <typename Number> Expected<Value> parseNumber(const xmlNode* node)
    {
        const std::string text = textOf(node);
        const std::string_view digits = trimmed(text);
        Number number {};
        const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        // The end pointer must reach the end of the digits, so "12x" is refused. A number out of
        // range is an error too and is not clamped to the nearest limit.
        if (digits.empty() || result.ec != std::errc() || result.ptr != digits.data() + digits.size())
            return malformed("bad " + std::string(nameOf(node)) + " \"" + text + "\"");
        return Value(number);
    }

    Expected<Value> parseValue(const xmlNode* node);

    Expected<Value> parseArray(const xmlNode* node)
    {
        Value::Array array;
        for (const xmlNode* child = node->children; child; child = child->next) {
            if (!isElement(child))
                continue;
            auto element = parseValue(child);
            if (!element)
                return element;
            array.push_back(std::move(*element));
        }
        return Value(std::move(array));
    }

    Expected<Value> parseDictionary(const xmlNode* node)
    {
        Value::Dictionary dictionary;
        // Null while a key is expected, otherwise the key that waits for its value; so keys and
        // values must alternate.
        const xmlNode* key = nullptr;
        for (const xmlNode* child = node->children; child; child = child->next) {
            if (!isElement(child))
                continue;
            if (!key) {
                if (nameOf(child) != "key")
                    return malformed("<" + std::string(nameOf(child)) + "> where a <key> belongs");
                key = child;
                continue;
            }
            auto element = parseValue(child);
            if (!element)
                return element;
            // When a key occurs twice the later value wins.
            dictionary.insert_or_assign(textOf(key), std::move(*element));
            key = nullptr;
        }
        // The elements ended right after a key.
        if (key)
            return malformed("key \"" + textOf(key) + "\" without a value");
        return Value(std::move(dictionary));
    }

    // Chooses the reader by element name; arrays and dictionaries come back here for their
    // children, which is why it is declared before them. Names are compared exactly, so "Dict" is
    // unknown.
    Expected<Value> parseValue(const xmlNode* node)
    {
        const std::string_view name = nameOf(node);
        if (name == "dict")
            return parseDictionary(node);
        if (name == "array")
            return parseArray(node);
        // Text is kept as it stands, surrounding whitespace included; only numbers and dates are
        // trimmed.
        if (name == "string")
            return Value(textOf(node));
        if (name == "integer")
            return parseNumber<std::int64_t>(node);
        if (name == "real")
            return parseNumber<double>(node);
        if (name == "true")
            return Value(true);
        if (name == "false")
            return Value(false);
        if (name == "data") {
            auto data = fromBase64(textOf(node));
            // The error has to be wrapped anew because the two Expected types differ.
            if (!data)
                return Unexpected(data.error());
            return Value(std::move(*data));
        }
        if (name == "date") {
            const std::string text = textOf(node);
            const auto date = parseDate(trimmed(text));
            if (!date)
                return malformed("bad date \"" + text + "\"");
            return Value(*date);
        }
        return malformed("unknown element <" + std::string(name) + ">");
    }

} // namespace

Expected<std::string> propertyListXml(const Value& value)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    // A failure drops the unfinished text and returns only the error.
    if (auto appended = appendValue(out, value, 0); !appended)
        return Unexpected(appended.error());
    out += "</plist>\n";
    return out;
}

Expected<Value> parsePropertyList(std::string_view xml)
{
    // Owns all nodes read below. The values take copies of the text, so the result can outlive it.
    const XmlDocument document = parseXmlDocument(xml);
    if (!document)
        return malformed("not well-formed XML");
    const xmlNode* root = xmlDocGetRootElement(document.get());
    if (!root || nameOf(root) != "plist")
        return malformed("no <plist> root element");
    const xmlNode* found = nullptr;
    for (const xmlNode* child = root->children; child; child = child->next) {
        if (!isElement(child))
            continue;
        // A property list holds exactly one value at the top; several belong in an array or a
        // dictionary.
        if (found)
            return malformed("more than one top-level value");
        found = child;
    }
    if (!found)
        return malformed("no value");
    return parseValue(found);
}

} // namespace kit
