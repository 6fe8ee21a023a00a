#pragma once

#include "kit/foundation/Error.h"

#include <map>
#include <string>
#include <string_view>

namespace kit {

using StringsTable = std::map<std::string, std::string, std::less<>>;

// Parses a strings table: entries `"key" = "value";` (or `"key";`, whose value is the key), with
// /* */ and // comments, the escapes \" \\ \n \t \r \a \b \f \v, octal \ooo and \Uxxxx (UTF-16 units,
// surrogate pairs joined); keys and values may also be bare words of letters, digits and _.$:/-.
// The bytes are UTF-8 (a byte-order mark is skipped) or UTF-16 with a byte-order mark. A later
// duplicate key wins. Anything else is an error naming the line. Thread: any.
[[nodiscard]] Expected<StringsTable> parseStringsTable(std::string_view bytes);

} // namespace kit
