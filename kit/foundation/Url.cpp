/*
 * Splits URL text into its parts and converts between file paths and "file:" URLs. Parsing only
 * cuts the text at its delimiters and leaves percent escapes in place. Decoding happens later, on
 * single pieces, so an escaped delimiter does not split anything. The functions share no state.
 */
#include "kit/foundation/Url.h"

#include <algorithm>
#include <cctype>

namespace kit {

namespace {

    bool isSchemeCharacter(char c)
    {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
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

} // namespace

std::optional<Url> Url::parse(std::string_view text)
{
    const auto colon = text.find(':');
    // The colon is checked first, so front() and all_of run only on a text with at least one
    // character before it.
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text.front()))
        || !std::all_of(text.begin(), text.begin() + colon, isSchemeCharacter))
        return std::nullopt;
    Url url;
    url.scheme = std::string(text.substr(0, colon));
    std::transform(url.scheme.begin(), url.scheme.end(), url.scheme.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string_view rest = text.substr(colon + 1);
    // The fragment goes first, since a "?" after "#" belongs to the fragment and not to the query.
    rest = rest.substr(0, rest.find('#'));
    if (const auto question = rest.find('?'); question != std::string_view::npos) {
        url.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        // User information up to the last "@" is dropped: "me@host:80" becomes "host:80" here and
        // "host" below.
        if (const auto at = authority.rfind('@'); at != std::string_view::npos)
            authority.remove_prefix(at + 1);
        // "[::1]:80" loses ":80", while "[::1]" ends in "]" and keeps the colons of its address.
        if (const auto port = authority.rfind(':'); port != std::string_view::npos && authority.back() != ']')
            authority = authority.substr(0, port);
        url.host = std::string(authority);
    }
    url.path = std::string(rest);
    return url;
}

std::string fileUrlWithPath(std::string_view absolutePath)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : absolutePath) {
        // As unsigned, the byte 0xC3 shifts to 12 and gives "%C3"; a negative char would index
        // outside the table.
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            url += c;
        } else {
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 0xF];
        }
    }
    return url;
}

std::optional<std::string> filePathFromUrl(std::string_view url)
{
    auto parsed = Url::parse(url);
    if (!parsed || parsed->scheme != "file")
        return std::nullopt;
    return percentDecoded(parsed->path);
}

std::string percentDecoded(std::string_view text, bool plusIsSpace)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
            decoded += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            // Moves past the escape, so its result is not decoded again: "%2541" gives "%41".
            i += 2;
        } else {
            decoded += plusIsSpace && c == '+' ? ' ' : c;
        }
    }
    return decoded;
}

std::vector<std::pair<std::string, std::string>> queryItems(std::string_view query)
{
    std::vector<std::pair<std::string, std::string>> items;
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view item = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        // "a=1&&b" yields a with "1" and b with an empty value; the gap between them yields
        // nothing.
        if (item.empty())
            continue;
        const auto equals = item.find('=');
        // Only the first "=" separates, and decoding comes after the split: "a=b%26c" gives a with
        // "b&c".
        items.emplace_back(percentDecoded(item.substr(0, equals), true),
            equals == std::string_view::npos ? std::string() : percentDecoded(item.substr(equals + 1), true));
    }
    return items;
}

} // namespace kit
