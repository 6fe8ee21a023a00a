/*
 * Escapes text for use in URLs and strips URLs for logs. Both public encoders share
 * percentEncode() and differ only in whether a slash survives. urlForLog() narrows a view step by
 * step and copies only the result.
 */
#include "kit/net/UrlText.h"

namespace kit::net {

namespace {

    bool isUnreserved(unsigned char c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == '_' || c == '~';
    }

    std::string percentEncode(std::string_view text, bool keepSlash)
    {
        static constexpr char kHex[] = "0123456789ABCDEF";
        std::string encoded;
        encoded.reserve(text.size());
        for (const char character : text) {
            // Where char is signed, a byte such as 0xE9 would be negative and index outside kHex;
            // unsigned, it gives %E9.
            const auto c = static_cast<unsigned char>(character);
            if (isUnreserved(c) || (keepSlash && c == '/')) {
                encoded += character;
            } else {
                encoded += '%';
                encoded += kHex[c >> 4];
                encoded += kHex[c & 0xF];
            }
        }
        return encoded;
    }

} // namespace

std::string percentEncodePath(std::string_view path)
{
    return percentEncode(path, true);
}

std::string percentEncodeQueryValue(std::string_view value)
{
    return percentEncode(value, false);
}

std::string urlForLog(std::string_view url)
{
    url = url.substr(0, url.find_first_of("?#"));
    const auto schemeEnd = url.find("://");
    const auto authorityStart = schemeEnd == std::string_view::npos ? 0 : schemeEnd + 3;
    const auto authorityEnd = url.find('/', authorityStart);
    const auto at = url.substr(0, authorityEnd).rfind('@');
    if (at == std::string_view::npos || at < authorityStart)
        return std::string(url);
    return std::string(url.substr(0, authorityStart)) + std::string(url.substr(at + 1));
}

} // namespace kit::net
