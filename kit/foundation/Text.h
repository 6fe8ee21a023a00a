#pragma once

#include "kit/foundation/Error.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace kit {

// Text helpers shared by every layer. Text is UTF-8 throughout. Thread: any.

// UTF-32 little-endian bytes starting with the byte-order mark FF FE 00 00. Malformed UTF-8 in
// the input becomes U+FFFD rather than being dropped, so lengths stay visible.
std::vector<std::uint8_t> utf32LittleEndianWithBom(std::string_view utf8);

// Decodes UTF-32: a leading byte-order mark chooses the byte order (and is dropped), without one
// the bytes are little-endian. A length that is no multiple of 4, a surrogate or a value past
// U+10FFFF is an error.
[[nodiscard]] Expected<std::string> stringFromUtf32(std::span<const std::uint8_t> bytes);

// The shortest text that reads back to the same double, always with the "." decimal separator.
std::string shortestText(double value);

// Whether the code point may stand in an XML 1.0 document: tab, line feed, carriage return and
// everything from U+0020 up but surrogates, U+FFFE and U+FFFF. Written text drops or replaces the
// rest, since no parser reads it back.
bool isXmlCharacter(char32_t c);

// The leading number of the text, the way text fields and stored strings are read everywhere:
// leading white space, an optional sign, digits with an optional fraction and exponent; the rest
// is ignored. No leading number gives 0. `intValue` stops at the decimal point and saturates at
// the int range. Always the "." decimal separator, whatever the locale.
double doubleValue(std::string_view text);
int intValue(std::string_view text);

// One argument of `format`: a number or a text.
class FormatArg final {
public:
    template <typename Integer>
    requires std::is_integral_v<Integer> FormatArg(Integer value)
        : value(static_cast<std::int64_t>(value))
    {
    }
    FormatArg(double value)
        : value(value)
    {
    }
    FormatArg(const char* value)
        : value(std::string_view(value ? value : "(null)"))
    {
    }
    FormatArg(std::string_view value)
        : value(value)
    {
    }
    FormatArg(const std::string& value)
        : value(std::string_view(value))
    {
    }

    std::variant<std::int64_t, double, std::string_view> value;
};

// printf-style formatting with the platform's conversions: %@ (any argument as text; numbers in
// their shortest form), %d %i %u %ld %lld %zd %x %X %o %c, %f %e %g (with flags, width and
// precision, "*" widths not supported), %s, %% and positional arguments ("%2$@ %1$.2f").
// A number where text is expected prints as text and vice versa reads as the text's leading
// number; a missing argument prints nothing. Arguments are borrowed for the call only.
std::string formatArguments(std::string_view format, std::span<const FormatArg> arguments);

template <typename... Arguments> std::string format(std::string_view format, const Arguments&... arguments)
{
    const FormatArg list[] = { FormatArg(arguments)..., FormatArg(0) };
    return formatArguments(format, std::span(list, sizeof...(Arguments)));
}

// Lower-cases by the rules of `localeName` (an ICU/POSIX name such as "tr_TR"; empty means the
// user's locale), so "I" becomes dotless "ı" in Turkish and "i" elsewhere.
std::string lowercased(std::string_view text, std::string_view localeName = {});
// Upper-cases by the same rules ("i" becomes "İ" in Turkish).
std::string uppercased(std::string_view text, std::string_view localeName = {});

// A lossy ASCII rendering: letters lose their accents ("é" → "e", "ß" → "ss"), other scripts are
// transliterated to Latin, and whatever still has no ASCII form becomes "?".
std::string asciiTransliteration(std::string_view text);

} // namespace kit
