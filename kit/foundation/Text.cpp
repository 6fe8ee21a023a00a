/*
 * Converts text between UTF-8 and UTF-32, reads and prints numbers, fills printf-style formats and
 * changes case or script through ICU. Both number readers start from leadingNumber, which splits a
 * text into sign, digits and exponent without computing a value. formatArguments walks the format,
 * has parseConversion cut out one conversion at a time and passes it with its argument to convert,
 * which coerces the argument to the C type the conversion expects before printfOne calls snprintf.
 * Code points pass isScalarValue before appendUtf8, which encodes without checking. The one object
 * kept between calls is the per-thread transliterator.
 */
#include "kit/foundation/Text.h"

#include <unicode/locid.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

namespace kit {

namespace {

    constexpr char32_t kReplacementCharacter = 0xFFFD;

    // Does no validation, so callers must pass a scalar value. Each range takes the shortest
    // encoding: U+20AC falls in the three-byte branch and gives E2 (top 4 bits), 82 (middle 6) and
    // AC (low 6).
    void appendUtf8(std::string& out, char32_t c)
    {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    // Surrogates D800 to DFFF are excluded because they are halves of UTF-16 pairs and have no
    // valid UTF-8 form.
    bool isScalarValue(std::uint32_t c)
    {
        return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
    }

    // Plain comparisons, here and in isSpace, keep parsing independent of the C locale and are
    // defined for negative char values, which the <cctype> functions are not.
    bool isDigit(char c)
    {
        return c >= '0' && c <= '9';
    }
    bool isSpace(char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    }

    // Returns `at` unchanged when no digit stands there, which callers use to tell an empty run
    // from a real one.
    size_t skipDigits(std::string_view text, size_t at)
    {
        while (at < text.size() && isDigit(text[at]))
            ++at;
        return at;
    }

    // The leading number's text after white space: [sign] digits [. digits] [e [sign] digits].
    struct LeadingNumber {
        bool negative = false;
        // Empty when the number starts with its point, as in ".5", so intValue reads 0 from it.
        // Both views point into the parsed text and must not outlive it.
        std::string_view integerDigits;
        std::string_view mantissaAndExponent; // digits, fraction and exponent, no sign
        bool exponentNegative = false;
    };

    // Finds the extent of the number only. " -12.5e3x" gives negative, integerDigits "12" and
    // mantissaAndExponent "12.5e3"; text with no digit before or after the point gives nullopt.
    std::optional<LeadingNumber> leadingNumber(std::string_view text)
    {
        size_t at = 0;
        while (at < text.size() && isSpace(text[at]))
            ++at;
        LeadingNumber number;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            number.negative = text[at++] == '-';
        const size_t start = at;
        at = skipDigits(text, at);
        number.integerDigits = text.substr(start, at - start);
        bool anyDigit = at > start;
        if (at < text.size() && text[at] == '.') {
            const size_t fraction = at + 1;
            const size_t end = skipDigits(text, fraction);
            // A point counts only with a digit on at least one side: "5." and ".5" are taken, a
            // lone "." is not.
            if (end > fraction || anyDigit)
                at = end;
            anyDigit = anyDigit || end > fraction;
        }
        if (!anyDigit)
            return std::nullopt;
        if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
            size_t exponent = at + 1;
            bool exponentNegative = false;
            if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-'))
                exponentNegative = text[exponent++] == '-';
            const size_t end = skipDigits(text, exponent);
            // An exponent without digits is left out of the number, so "2em" and "2e+" both read
            // as 2. The sign is stored only here, once the exponent is known to be real.
            if (end > exponent) {
                at = end;
                number.exponentNegative = exponentNegative;
            }
        }
        number.mantissaAndExponent = text.substr(start, at - start);
        return number;
    }

    std::string argumentText(const FormatArg& argument)
    {
        if (const auto* text = std::get_if<std::string_view>(&argument.value))
            return std::string(*text);
        if (const auto* integer = std::get_if<std::int64_t>(&argument.value))
            return std::to_string(*integer);
        return shortestText(std::get<double>(argument.value));
    }

    // Text goes through intValue and so saturates at the int range. A real loses its fraction (2.9
    // gives 2), while NaN and the infinities, which have no integer value, give 0.
    std::int64_t argumentInteger(const FormatArg& argument)
    {
        if (const auto* text = std::get_if<std::string_view>(&argument.value))
            return intValue(*text);
        if (const auto* real = std::get_if<double>(&argument.value))
            return std::isfinite(*real) ? static_cast<std::int64_t>(*real) : 0;
        return std::get<std::int64_t>(argument.value);
    }

    double argumentReal(const FormatArg& argument)
    {
        if (const auto* text = std::get_if<std::string_view>(&argument.value))
            return doubleValue(*text);
        if (const auto* integer = std::get_if<std::int64_t>(&argument.value))
            return static_cast<double>(*integer);
        return std::get<double>(argument.value);
    }

    // The spec must match T exactly, since snprintf cannot check its variadic argument; convert
    // casts each value to the type its spec names.
    template <typename T> std::string printfOne(const std::string& spec, T value)
    {
        std::array<char, 128> buffer {};
        const int length = std::snprintf(buffer.data(), buffer.size(), spec.c_str(), value);
        if (length < 0)
            return {};
        // snprintf returns the full length without the terminator, even when it cut the output. A
        // length of 127 still fits the 128 bytes; 128 does not and needs the second pass.
        if (static_cast<size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(length));
        // One extra character gives snprintf room for its terminator, which the resize then drops.
        std::string large(static_cast<size_t>(length) + 1, '\0');
        std::snprintf(large.data(), large.size(), spec.c_str(), value);
        large.resize(static_cast<size_t>(length));
        return large;
    }

    // One conversion: "%[n$][flags][width][.precision][length]conversion".
    struct Conversion {
        std::optional<size_t> position; // 0-based, from "n$"
        std::string flagsWidthPrecision;
        bool wide = false; // a length modifier that widens integers to 64 bits
        char conversion = 0;
        size_t end = 0; // index after the conversion character
    };

    // `at` is the index just after the '%'. For "%2$-8.3lf" the result is position 1,
    // flagsWidthPrecision "-8.3", wide set and conversion 'f'.
    Conversion parseConversion(std::string_view format, size_t at)
    {
        Conversion result;
        size_t digitsEnd = skipDigits(format, at);
        // Digits are a position only when '$' follows. Otherwise `at` stays put and they are read
        // again as flags and width, as in "%05d".
        if (digitsEnd > at && digitsEnd < format.size() && format[digitsEnd] == '$') {
            const int position = intValue(format.substr(at, digitsEnd - at));
            // Position 0 is left unset, so the conversion takes the next argument in order. A huge
            // position saturates in intValue and ends up past the argument list.
            if (position > 0)
                result.position = static_cast<size_t>(position - 1);
            at = digitsEnd + 1;
        }
        const size_t specStart = at;
        while (at < format.size() && std::string_view("-+ #0'").find(format[at]) != std::string_view::npos)
            ++at;
        at = skipDigits(format, at);
        if (at < format.size() && format[at] == '.')
            at = skipDigits(format, at + 1);
        result.flagsWidthPrecision = std::string(format.substr(specStart, at - specStart));
        // Length modifiers are consumed but not kept in the spec: convert adds its own "ll" to
        // match the type it passes. 'h' and 'L' are skipped without effect.
        while (at < format.size() && std::string_view("hlqLzjt").find(format[at]) != std::string_view::npos) {
            result.wide = result.wide || std::string_view("lqzjt").find(format[at]) != std::string_view::npos;
            ++at;
        }
        // A format that ends early leaves the conversion at 0, which convert turns into empty
        // text.
        if (at < format.size())
            result.conversion = format[at++];
        result.end = at;
        return result;
    }

    std::string convert(const Conversion& c, const FormatArg& argument)
    {
        const std::string spec = "%" + c.flagsWidthPrecision;
        switch (c.conversion) {
        case '@':
        case 's':
            return printfOne(spec + "s", argumentText(argument).c_str());
        case 'd':
        case 'i':
            if (c.wide)
                return printfOne(spec + "lld", static_cast<long long>(argumentInteger(argument)));
            // Without a widening modifier only the low 32 bits are printed: 4294967297 shows as 1
            // with %d and in full with %lld.
            return printfOne(spec + "d", static_cast<int>(argumentInteger(argument)));
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            if (c.wide)
                return printfOne(
                    spec + "ll" + c.conversion, static_cast<unsigned long long>(argumentInteger(argument)));
            // The width decides how negative numbers look: -1 prints as ffffffff with %x and as
            // sixteen f digits with %llx.
            return printfOne(spec + c.conversion, static_cast<unsigned>(argumentInteger(argument)));
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            return printfOne(spec + c.conversion, argumentReal(argument));
        case 'c':
        case 'C': {
            // The code point is encoded as UTF-8 and printed as a string, because snprintf's %c
            // writes a single byte. Surrogates, negative numbers and values past U+10FFFF print as
            // U+FFFD.
            const auto code = static_cast<std::uint32_t>(argumentInteger(argument));
            std::string character;
            appendUtf8(character, isScalarValue(code) ? code : kReplacementCharacter);
            return printfOne(spec + "s", character.c_str());
        }
        default:
            return {};
        }
    }

} // namespace

std::vector<std::uint8_t> utf32LittleEndianWithBom(std::string_view utf8)
{
    std::vector<std::uint8_t> bytes { 0xFF, 0xFE, 0x00, 0x00 };
    // An upper bound: each code point takes at least one input byte and exactly four output bytes,
    // so the loop never reallocates.
    bytes.reserve(4 + utf8.size() * 4);
    const auto* text = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const auto length = static_cast<std::int32_t>(utf8.size());
    for (std::int32_t at = 0; at < length;) {
        UChar32 c = 0;
        // Advances `at` past the sequence it read and sets c negative when that sequence is
        // malformed.
        U8_NEXT(text, at, length, c);
        const auto code = static_cast<std::uint32_t>(c < 0 ? kReplacementCharacter : c);
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<std::uint8_t>(code >> shift));
    }
    return bytes;
}

Expected<std::string> stringFromUtf32(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() % 4 != 0)
        return fail("kit.text", 1, "UTF-32 text of " + std::to_string(bytes.size()) + " bytes, not a multiple of 4");
    const auto readLittle = [](std::span<const std::uint8_t> b) {
        return std::uint32_t { b[0] } | std::uint32_t { b[1] } << 8 | std::uint32_t { b[2] } << 16
            | std::uint32_t { b[3] } << 24;
    };
    const auto readBig = [](std::span<const std::uint8_t> b) {
        return std::uint32_t { b[3] } | std::uint32_t { b[2] } << 8 | std::uint32_t { b[1] } << 16
            | std::uint32_t { b[0] } << 24;
    };
    bool bigEndian = false;
    size_t at = 0;
    // The mark FF FE 00 00 reads as 0xFEFF in little-endian order, 00 00 FE FF in big-endian
    // order. Only the first unit is tested; a later U+FEFF stays in the text.
    if (bytes.size() >= 4 && readLittle(bytes.subspan(0, 4)) == 0xFEFF) {
        at = 4;
    } else if (bytes.size() >= 4 && readBig(bytes.subspan(0, 4)) == 0xFEFF) {
        bigEndian = true;
        at = 4;
    }
    std::string text;
    text.reserve(bytes.size() / 4);
    for (; at < bytes.size(); at += 4) {
        const auto unit = bytes.subspan(at, 4);
        const std::uint32_t code = bigEndian ? readBig(unit) : readLittle(unit);
        // Decoding stops at the first bad unit and returns no partial text. The reported offset
        // counts from the start of the input, byte-order mark included.
        if (!isScalarValue(code))
            return fail("kit.text", 2, "invalid UTF-32 code point at byte " + std::to_string(at));
        appendUtf8(text, code);
    }
    return text;
}

std::string shortestText(double value)
{
    std::array<char, 64> buffer {};
    // Without a precision, to_chars picks the shorter of fixed and scientific notation: 3.0 gives
    // "3", but 100000.0 gives "1e+05". The longest double takes 24 characters, so the buffer
    // cannot overflow and the error code needs no test.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

bool isXmlCharacter(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

double doubleValue(std::string_view text)
{
    const auto number = leadingNumber(text);
    if (!number)
        return 0;
    // from_chars rejects a leading '+', so the sign was split off earlier and is applied on
    // return.
    const auto digits = number->mantissaAndExponent;
    double value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars leaves the value untouched when out of range, so the exponent's sign picks the
    // result: "1e-999" gives 0 and "1e999" gives infinity.
    if (result.ec == std::errc::result_out_of_range)
        value = number->exponentNegative ? 0.0 : HUGE_VAL;
    return number->negative ? -value : value;
}

int intValue(std::string_view text)
{
    const auto number = leadingNumber(text);
    if (!number)
        return 0;
    long long value = 0;
    for (char digit : number->integerDigits) {
        value = value * 10 + (digit - '0');
        // Stopping here keeps a long digit run from overflowing long long. The limit is one past
        // INT_MAX so that "-2147483648" is still read exactly; larger magnitudes are clamped
        // below.
        if (value > static_cast<long long>(INT_MAX) + 1)
            break;
    }
    if (number->negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

std::string formatArguments(std::string_view format, std::span<const FormatArg> arguments)
{
    std::string out;
    out.reserve(format.size());
    size_t nextArgument = 0;
    for (size_t at = 0; at < format.size();) {
        const size_t percent = format.find('%', at);
        // With no '%' left, percent is npos and substr clamps the count, so this appends the whole
        // remaining text before the loop ends.
        out.append(format.substr(at, percent - at));
        if (percent == std::string_view::npos)
            break;
        // "%%" is handled before parsing so that it uses up no argument.
        if (percent + 1 < format.size() && format[percent + 1] == '%') {
            out += '%';
            at = percent + 2;
            continue;
        }
        const Conversion conversion = parseConversion(format, percent + 1);
        at = conversion.end;
        // The argument of value_or is evaluated either way, so a positional conversion also
        // advances nextArgument: in "%2$@ %@" both take the second argument.
        const size_t index = conversion.position.value_or(nextArgument++);
        if (index < arguments.size())
            out += convert(conversion, arguments[index]);
    }
    return out;
}

namespace {

std::string changedCase(std::string_view text, std::string_view localeName, bool upper)
{
    // The name is copied into a std::string because a string_view need not end in a null, which
    // the Locale constructor needs.
    const icu::Locale locale
        = localeName.empty() ? icu::Locale::getDefault() : icu::Locale(std::string(localeName).c_str());
    // Case is changed on the whole string, not per character, since the length can change: "ß"
    // upper-cases to "SS".
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    std::string out;
    (upper ? unicode.toUpper(locale) : unicode.toLower(locale)).toUTF8String(out);
    return out;
}

} // namespace

std::string lowercased(std::string_view text, std::string_view localeName)
{
    return changedCase(text, localeName, false);
}

std::string uppercased(std::string_view text, std::string_view localeName)
{
    return changedCase(text, localeName, true);
}

std::string asciiTransliteration(std::string_view text)
{
    // Creating a transliterator parses its rules, which is slow; one per thread keeps calls cheap
    // without sharing an ICU object between threads.
    thread_local const std::unique_ptr<icu::Transliterator> transliterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> created(
            icu::Transliterator::createInstance("Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
        // A failed creation leaves null for the rest of the thread's life. Calls then skip
        // transliteration, and each non-ASCII character becomes '?'.
        return U_SUCCESS(status) ? std::move(created) : nullptr;
    }();
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    if (transliterator)
        transliterator->transliterate(unicode);
    std::string out;
    // moveIndex32 steps by code point, so a character stored as a surrogate pair gives one '?'
    // rather than two.
    for (std::int32_t at = 0; at < unicode.length(); at = unicode.moveIndex32(at, 1)) {
        const UChar32 c = unicode.char32At(at);
        out += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return out;
}

} // namespace kit
