/*
 * Turns the bytes of a strings table, entries such as `"key" = "value";`, into a table of UTF-8
 * strings. The bytes are first brought to UTF-8, then one parser goes over them in a single pass.
 * Its methods share one position: each starts reading there and, on success, leaves it just past
 * what it used. The first error ends the parse and is handed up unchanged, so a caller gets either
 * the full table or one error with a line number.
 */
#include "kit/foundation/StringsTable.h"

#include "kit/foundation/Text.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <optional>

namespace kit {

namespace {

    constexpr std::string_view kStringsDomain = "kit.strings";

    // UTF-16 with a byte-order mark becomes UTF-8; UTF-8 loses its byte-order mark.
    std::string utf8Text(std::string_view bytes)
    {
        const auto byte = [&](size_t at) { return static_cast<std::uint8_t>(bytes[at]); };
        // Only the mark selects UTF-16; bytes without one are taken as UTF-8. FF FE 41 00 is
        // little-endian and gives 0x41 | 0x00 << 8, the letter A.
        if (bytes.size() >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
            const bool little = byte(0) == 0xFF;
            std::u16string units;
            // Starts past the mark and takes whole pairs; an odd last byte belongs to no unit and
            // is left out.
            for (size_t at = 2; at + 1 < bytes.size(); at += 2)
                units += static_cast<char16_t>(little ? byte(at) | byte(at + 1) << 8 : byte(at) << 8 | byte(at + 1));
            std::string out;
            icu::UnicodeString(units.data(), static_cast<int32_t>(units.size())).toUTF8String(out);
            return out;
        }
        if (bytes.starts_with("\xEF\xBB\xBF"))
            bytes.remove_prefix(3);
        return std::string(bytes);
    }

    bool isBareWordCharacter(char c)
    {
        // The slash counts, so `a//b` is one word: comments are recognised only between tokens.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || std::string_view("_.$:/-").find(c) != std::string_view::npos;
    }

    int hexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    class Parser final {
    public:
        explicit Parser(std::string_view text)
            : text(text)
        {
        }

        Expected<StringsTable> parse()
        {
            StringsTable table;
            for (;;) {
                if (auto skipped = skipSpaceAndComments(); !skipped)
                    return Unexpected(skipped.error());
                // The text may end only here, between entries; empty input or nothing but comments
                // gives an empty table.
                if (at >= text.size())
                    return table;
                auto key = token("a key");
                if (!key)
                    return Unexpected(key.error());
                if (auto skipped = skipSpaceAndComments(); !skipped)
                    return Unexpected(skipped.error());
                // An entry without `=` stands for itself: `Cancel;` maps Cancel to Cancel. This is
                // a copy because the key is moved into the table separately below.
                std::string value = *key;
                if (at < text.size() && text[at] == '=') {
                    ++at;
                    if (auto skipped = skipSpaceAndComments(); !skipped)
                        return Unexpected(skipped.error());
                    auto parsed = token("a value");
                    if (!parsed)
                        return Unexpected(parsed.error());
                    value = std::move(*parsed);
                    if (auto skipped = skipSpaceAndComments(); !skipped)
                        return Unexpected(skipped.error());
                }
                // The last entry needs its semicolon too.
                if (at >= text.size() || text[at] != ';')
                    return error("expected \";\"");
                ++at;
                // A repeated key keeps its last value: `a = 1; a = 2;` leaves 2.
                table.insert_or_assign(std::move(*key), std::move(value));
            }
        }

    private:
        Unexpected error(const std::string& what) const
        {
            const auto line = 1
                + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(at, text.size())), '\n');
            return fail(std::string(kStringsDomain), 1, format("strings table line %d: %@", line, what));
        }

        Expected<void> skipSpaceAndComments()
        {
            while (at < text.size()) {
                const char c = text[at];
                if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                    ++at;
                } else if (text.substr(at, 2) == "//") {
                    const auto end = text.find('\n', at);
                    at = end == std::string_view::npos ? text.size() : end + 1;
                } else if (text.substr(at, 2) == "/*") {
                    const auto end = text.find("*/", at + 2);
                    if (end == std::string_view::npos)
                        return error("unterminated comment");
                    at = end + 2;
                } else {
                    break;
                }
            }
            return {};
        }

        Expected<std::string> token(const char* what)
        {
            if (at < text.size() && text[at] == '"')
                return quoted();
            const size_t start = at;
            while (at < text.size() && isBareWordCharacter(text[at]))
                ++at;
            // A bare word needs at least one character; an empty key or value has to be written as
            // `""`.
            if (at == start)
                return error(format("expected %@", what));
            return std::string(text.substr(start, at - start));
        }

        // \Uxxxx: four hex digits, one UTF-16 unit.
        std::optional<char16_t> unicodeUnit()
        {
            if (at + 4 > text.size())
                return std::nullopt;
            char16_t unit = 0;
            for (size_t i = 0; i < 4; ++i) {
                const int digit = hexDigit(text[at + i]);
                if (digit < 0)
                    return std::nullopt;
                unit = static_cast<char16_t>(unit << 4 | digit);
            }
            // Moves only once all four digits are good, so a failed read leaves the position where
            // it was.
            at += 4;
            return unit;
        }

        void appendCodePoint(std::string& out, char32_t c)
        {
            icu::UnicodeString(static_cast<UChar32>(c)).toUTF8String(out);
        }

        Expected<void> escape(std::string& out)
        {
            // Entered just past the backslash, which may have been the last character of the text.
            if (at >= text.size())
                return error("unterminated string");
            const char c = text[at++];
            switch (c) {
            case 'n':
                out += '\n';
                return {};
            case 't':
                out += '\t';
                return {};
            case 'r':
                out += '\r';
                return {};
            case 'a':
                out += '\a';
                return {};
            case 'b':
                out += '\b';
                return {};
            case 'f':
                out += '\f';
                return {};
            case 'v':
                out += '\v';
                return {};
            case 'U':
            case 'u': {
                auto unit = unicodeUnit();
                if (!unit)
                    return error("\\U needs four hexadecimal digits");
                char32_t code = *unit;
                // A high surrogate joins a low one written right after it: `\UD83D\UDE00` gives
                // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                if (*unit >= 0xD800 && *unit <= 0xDBFF && text.substr(at, 2) == "\\U") {
                    const size_t back = at;
                    at += 2;
                    const auto low = unicodeUnit();
                    if (low && *low >= 0xDC00 && *low <= 0xDFFF)
                        code = 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
                    else
                        at = back;
                }
                // A surrogate left alone has no UTF-8 form.
                appendCodePoint(out, code >= 0xD800 && code <= 0xDFFF ? 0xFFFD : code);
                return {};
            }
            default:
                break;
            }
            if (c >= '0' && c <= '7') {
                int value = c - '0';
                // Takes at most three octal digits, and the number is a code point, not a raw
                // byte: `\351` is 233, written as the two UTF-8 bytes of U+00E9. A fourth digit is
                // ordinary text.
                for (int digits = 1; digits < 3 && at < text.size() && text[at] >= '0' && text[at] <= '7'; ++digits)
                    value = value * 8 + (text[at++] - '0');
                appendCodePoint(out, static_cast<char32_t>(value));
                return {};
            }
            out += c; // \" \\ \' and any other character stand for themselves
            return {};
        }

        Expected<std::string> quoted()
        {
            ++at; // the opening quote
            std::string out;
            while (at < text.size() && text[at] != '"') {
                if (text[at] == '\\') {
                    ++at;
                    if (auto escaped = escape(out); !escaped)
                        return Unexpected(escaped.error());
                } else {
                    // Copying byte by byte is enough, since no byte of a multi-byte UTF-8
                    // character equals a quote or backslash. Line breaks inside the quotes are
                    // kept.
                    out += text[at++];
                }
            }
            // The loop stops at the closing quote or at the end of the text; only the first is a
            // finished string.
            if (at >= text.size())
                return error("unterminated string");
            ++at;
            return out;
        }

        // A view only: the caller's text has to outlive the parser.
        std::string_view text;
        size_t at = 0;
    };

} // namespace

Expected<StringsTable> parseStringsTable(std::string_view bytes)
{
    const std::string text = utf8Text(bytes);
    // Tokens are copied out as strings of their own, so the result does not refer to the local
    // text.
    return Parser(text).parse();
}

} // namespace kit
