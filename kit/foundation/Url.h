#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kit {

// The parts of a URL's text ("scheme://host/path?query#fragment") as they are written, and the
// helpers that turn files into "file://" URLs and back. Nothing is resolved or normalised; a text
// without a scheme is no URL. Thread: any (values).
struct Url {
    std::string scheme; // lower case
    std::string host; // empty for "file:///path" and for URLs without "//"
    std::string path; // still percent-encoded
    std::string query; // without "?"

    static std::optional<Url> parse(std::string_view text);

    bool operator==(const Url&) const = default;
};

// "file://" and the absolute path, each byte outside the unreserved characters and "/"
// percent-encoded, so spaces and "%" in file names survive the round trip.
std::string fileUrlWithPath(std::string_view absolutePath);
// The decoded path of a "file:" URL; none for any other URL.
std::optional<std::string> filePathFromUrl(std::string_view url);

// "%41" becomes "A"; with `plusIsSpace` (query values) "+" becomes a space. A broken escape is kept
// as it is written.
std::string percentDecoded(std::string_view text, bool plusIsSpace = false);
// The query's name=value pairs, decoded, in their order.
std::vector<std::pair<std::string, std::string>> queryItems(std::string_view query);

} // namespace kit
