/*
 * Turns the promotion server's "|"-separated reply into a Reply and builds the texts that its
 * requests carry. On the way in, parseReply cuts the body with split, reads numbers with
 * leadingInteger and lets a URL through only after the scheme or video id check. On the way out,
 * encodeParams makes the query text, appendParams joins it to an address and signature hashes what
 * signatureText composes. The functions share only constants and keep nothing between calls.
 */
#include "app/filemanager/onboarding/BrivolaProtocol.h"

#include "kit/foundation/Md5.h"
#include "kit/foundation/Text.h"
#include "kit/net/UrlText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace brivola {

namespace {

constexpr std::string_view kMarker = ">BV>";
constexpr std::string_view kVideoPrefix = "youtubevideo://";

// The parts are views into `text`, so its buffer must outlive them. Empty fields are kept: "a||b"
// gives "a", "" and "b", and an empty text gives one empty part, so the result always has a first
// element.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
            return parts;
        start = at + 1;
    }
}

std::string lowerAscii(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower;
}

// Only `text` is lowered, so `prefix` must be passed in lower case already.
bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && lowerAscii(text.substr(0, prefix.size())) == prefix;
}

// Server text is untrusted: a page address must be https, a video address must carry a valid id.
bool acceptableURL(std::string_view url)
{
    if (isVideoAddress(url))
        return !videoIdOf(url).empty();
    return startsWithNoCase(url, "https://") && url.size() > 8;
}

// The count must follow the rows: one row too many does not compile, and one too few leaves an
// empty pair at the end that would match an empty identifier.
constexpr std::array<std::pair<std::string_view, std::string_view>, 38> kDeviceNames { {
    { "iPhone1,1", "iPhone 1G" },
    { "iPhone1,2", "iPhone 3G" },
    { "iPhone2,1", "iPhone 3GS" },
    { "iPhone3,1", "iPhone 4" },
    { "iPhone3,3", "Verizon iPhone 4" },
    { "iPhone4,1", "iPhone 4S" },
    { "iPhone5,1", "iPhone 5 (GSM)" },
    { "iPhone5,2", "iPhone 5 (GSM+CDMA)" },
    { "iPhone5,3", "iPhone 5C (GSM)" },
    { "iPhone5,4", "iPhone 5C (Global)" },
    { "iPhone6,1", "iPhone 5S (GSM)" },
    { "iPhone6,2", "iPhone 5S (Global)" },
    { "iPhone7,1", "iPhone 6+" },
    { "iPhone7,2", "iPhone 6" },
    { "iPod1,1", "iPod Touch 1G" },
    { "iPod2,1", "iPod Touch 2G" },
    { "iPod3,1", "iPod Touch 3G" },
    { "iPod4,1", "iPod Touch 4G" },
    { "iPod5,1", "iPod Touch 5G" },
    { "iPad1,1", "iPad" },
    { "iPad2,1", "iPad 2 (WiFi)" },
    { "iPad2,2", "iPad 2 (GSM)" },
    { "iPad2,3", "iPad 2 (CDMA)" },
    { "iPad2,4", "iPad 2 (WiFi)" },
    { "iPad2,5", "iPad Mini (WiFi)" },
    { "iPad2,6", "iPad Mini (GSM)" },
    { "iPad2,7", "iPad Mini (GSM+CDMA)" },
    { "iPad3,1", "iPad 3 (WiFi)" },
    { "iPad3,2", "iPad 3 (GSM+CDMA)" },
    { "iPad3,3", "iPad 3 (GSM)" },
    { "iPad3,4", "iPad 4 (WiFi)" },
    { "iPad3,5", "iPad 3 (GSM+CDMA)" },
    { "iPad3,6", "iPad 3 (GSM)" },
    { "iPad4,1", "iPad Air (WiFi)" },
    { "iPad4,2", "iPad Air (GSM)" },
    { "iPad4,4", "iPad Mini Retina (WiFi)" },
    { "iPad4,5", "iPad Mini Retina (GSM)" },
    { "i386", "Simulator" },
} };

} // namespace

int leadingInteger(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    // std::from_chars skips no white space and takes no "+", so both are stepped over by hand: "
    // +12abc" gives 12.
    if (at < text.size() && text[at] == '+')
        ++at;
    int value = 0;
    const auto result = std::from_chars(text.data() + at, text.data() + text.size(), value);
    // A number too large for int is an error as well and gives 0, the same as a text without
    // digits.
    return result.ec == std::errc() ? value : 0;
}

Reply parseReply(std::string_view body)
{
    Reply reply;
    const auto fields = split(body, '|');
    // The marker has to be the whole first field: ">BV>|1" passes, ">BV>1" does not.
    if (fields.empty() || fields[0] != kMarker)
        return reply;
    reply.marked = true;
    // An empty field keeps the reset value -1, while a field without a number turns it into 0.
    if (fields.size() > 1 && !fields[1].empty())
        reply.buttonMode = leadingInteger(fields[1]);
    if (fields.size() > 2 && !fields[2].empty())
        reply.pannelType = leadingInteger(fields[2]);
    if (fields.size() > 3 && !fields[3].empty() && acceptableURL(fields[3]))
        reply.buttonURL = std::string(fields[3]);
    if (fields.size() > 4) {
        const auto sides = split(fields[4], '=');
        // A second "=" anywhere in the field makes three sides, and then all the pairs are
        // dropped.
        if (sides.size() == 2 && sides[0] == "cust") {
            for (const auto item : split(sides[1], ',')) {
                const auto parts = split(item, '-');
                // Only the first two parts count: "a-b-c" stores "b" under "a". An item without
                // "-" is skipped, and a repeated name keeps its last value.
                if (parts.size() >= 2)
                    reply.customParams[std::string(parts[0])] = std::string(parts[1]);
            }
            // Set even when no pair was stored, as for "cust=".
            reply.hasCustomParams = true;
        }
    }
    return reply;
}

std::string reducedSystemVersion(std::string_view version)
{
    if (version.empty())
        return {};
    const auto parts = split(version, '.');
    std::string reduced(parts[0]);
    if (parts.size() > 1) {
        reduced += '.';
        for (std::size_t i = 1; i < parts.size(); ++i)
            reduced += parts[i];
    }
    return reduced;
}

std::string twoDecimals(std::string_view version)
{
    // std::strtof needs a terminated text, which a view does not promise, hence the copy. It stops
    // at the second dot, so "12.4.1" gives "12.40"; a text without a number gives "0.00".
    const float value = std::strtof(std::string(version).c_str(), nullptr);
    std::array<char, 32> text {};
    std::snprintf(text.data(), text.size(), "%1.2f", static_cast<double>(value));
    return text.data();
}

bool isVideoAddress(std::string_view url)
{
    return startsWithNoCase(url, kVideoPrefix);
}

std::string videoIdOf(std::string_view url)
{
    if (!isVideoAddress(url))
        return {};
    // The id is cut from the original address, so its letters keep their case even though the
    // prefix is matched in any case.
    const auto id = url.substr(kVideoPrefix.size());
    const bool valid = !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == '-';
    });
    return valid ? std::string(id) : std::string();
}

std::string marketingName(std::string_view machine)
{
    if (machine == "x86_64")
        return "Simulator";
    for (const auto& [identifier, name] : kDeviceNames)
        if (identifier == machine)
            return std::string(name);
    return "Unknown";
}

std::string signatureText(const Signing& signing, std::string_view advertisingId, std::string_view subject)
{
    std::string coded;
    // Lowering comes before the replacement, so `dotCode` goes in with its own case: "Com.App"
    // with the code "-D-" gives "com-D-app".
    for (const char c : lowerAscii(subject)) {
        if (c == '.')
            coded += signing.dotCode;
        else
            coded += c;
    }
    return kit::format(signing.pattern, lowerAscii(advertisingId), coded);
}

std::string signature(const Signing& signing, std::string_view advertisingId, std::string_view subject)
{
    return kit::md5Hex(signatureText(signing, advertisingId, subject));
}

std::string encodeParams(const Params& params)
{
    std::string text;
    for (const auto& [name, value] : params) {
        // Each pair adds at least "=", so an empty text reliably means the first pair. Names are
        // not encoded and must already be fit for a query.
        if (!text.empty())
            text += '&';
        text += name + "=" + kit::net::percentEncodeQueryValue(value);
    }
    return text;
}

std::string appendParams(std::string_view url, std::string_view params)
{
    // The joint is added even when `params` is empty.
    const char joint = url.find('?') == std::string_view::npos ? '?' : '&';
    return std::string(url) + joint + std::string(params);
}

} // namespace brivola
