/*
 * Walks the title one code point at a time and copies it through, swapping what would break the
 * line: "a\nb" becomes "a b", and a carriage return with a line feed becomes two blanks.
 */
#include "app/filemanager/browser/ItemTitle.h"

#include <cstdint>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

std::string oneLineTitle(std::string_view title)
{
    std::string shown;
    shown.reserve(title.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(title.data());
    const auto length = static_cast<int32_t>(title.size());
    int32_t at = 0;
    while (at < length) {
        const int32_t start = at;
        UChar32 c = 0;
        U8_NEXT(bytes, at, length, c);
        // U8_NEXT has already moved past the malformed bytes, so continuing cannot loop for ever.
        if (c < 0) {
            shown += "\xEF\xBF\xBD";
            continue;
        }
        const auto type = u_charType(c);
        if (type == U_CONTROL_CHAR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR)
            shown += ' ';
        else
            shown.append(title.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
    }
    return shown;
}
