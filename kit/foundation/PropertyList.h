#pragma once

#include "kit/foundation/Error.h"
#include "kit/foundation/Value.h"

#include <string>
#include <string_view>

namespace kit {

// XML property lists: dict, array, string, integer, real, true/false, data (base64) and date
// (ISO 8601, UTC). Thread: any.

// Text the parser reads back to an equal value. Null has no property-list form: a null anywhere
// is an error. Text that XML cannot carry (malformed UTF-8, control characters) is written as
// U+FFFD, so the file always stays readable.
[[nodiscard]] Expected<std::string> propertyListXml(const Value& value);

// Parses through libxml2 with network access and entity expansion off. Anything but a well-formed
// property list is an error naming what was wrong.
[[nodiscard]] Expected<Value> parsePropertyList(std::string_view xml);

} // namespace kit
