#pragma once

#include <string>
#include <string_view>

namespace kit::net {

// Percent-encoding for URLs: every byte outside the unreserved set (letters, digits, "-", ".",
// "_", "~") becomes %XX with upper-case hex digits; a path keeps its "/" separators. A query value
// has "&", "+", "#", "?" and "=" encoded too, so a value never ends its field or the query.
std::string percentEncodePath(std::string_view path);
std::string percentEncodeQueryValue(std::string_view value);

// A URL as it may be logged: scheme, host, port and path only. The user information, the query
// and the fragment are dropped, since they carry passwords and tokens.
std::string urlForLog(std::string_view url);

} // namespace kit::net
