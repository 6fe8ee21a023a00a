#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

// The wire side of the cross-promotion service, as pure functions: the reply of a query, the
// parameter texts of the three requests, their signature and the helpers they rest on.
// Thread: any.
namespace brivola {

// One parsed reply. `marked`: the body began with the field ">BV>"; without it every other value
// keeps its reset value (-1, 0, empty, no pairs).
struct Reply {
    bool marked = false;
    int buttonMode = -1;
    int pannelType = 0;
    std::string buttonURL;
    std::map<std::string, std::string> customParams;
    bool hasCustomParams = false;

    bool operator==(const Reply&) const = default;
};

// Fields split at "|": ">BV>", mode, panel type, URL, "cust=key-value,...". The URL is taken only
// when it is https or a "youtubevideo://" address with a well-formed id; anything else from the
// server is treated as no URL.
Reply parseReply(std::string_view body);

// The leading integer of a text; 0 without one.
int leadingInteger(std::string_view text);
// At most one dot: "12.4.1" gives "12.41".
std::string reducedSystemVersion(std::string_view version);
// A version read as a single-precision number with two decimals: "6.1" gives "6.10".
std::string twoDecimals(std::string_view version);
// The video id of a "youtubevideo://" address (prefix in any case); empty when the address is
// not one or the id is not 1 to 64 of letters, digits, "_" and "-".
std::string videoIdOf(std::string_view url);
bool isVideoAddress(std::string_view url);

// The marketing name of a device model identifier; "Unknown" when it is not in the table.
std::string marketingName(std::string_view machine);

// What the signature is made with: the pattern's two "%@" take the lower-cased advertising
// identifier and the lower-cased subject with every "." replaced by `dotCode`.
struct Signing {
    std::string pattern;
    std::string dotCode;
};
std::string signatureText(const Signing& signing, std::string_view advertisingId, std::string_view subject);
std::string signature(const Signing& signing, std::string_view advertisingId, std::string_view subject);

// Name-value pairs joined with "&", each value percent-encoded as a query component.
using Params = std::vector<std::pair<std::string, std::string>>;
std::string encodeParams(const Params& params);
// `url`, then "?" (or "&" when it has a query already) and the parameter text.
std::string appendParams(std::string_view url, std::string_view params);

// The protocol's own version, "ver" in every request.
inline constexpr const char* kProtocolVersion = "2.20";

} // namespace brivola
