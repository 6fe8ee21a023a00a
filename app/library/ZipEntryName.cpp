/*
 * Turns the raw bytes of an archive entry's name into a list of path components, or a refusal with
 * its reason. Whole-name checks run first, then separators are unified, and only then is the name
 * tested for absolute forms and split, so both kinds of slash meet the same rules.
 */
#include "app/library/ZipEntryName.h"

#include <algorithm>
#include <climits>
#include <unicode/utf8.h>

namespace {

bool isUtf8(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t offset = 0;
    while (offset < length) {
        UChar32 c = 0;
        // Moves offset past one character and sets c negative when the bytes are ill-formed.
        U8_NEXT(bytes, offset, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

bool hasDrivePrefix(std::string_view name)
{
    return name.size() >= 2 && name[1] == ':'
        && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

} // namespace

kit::Unexpected refuseArchive(const char* reason)
{
    return kit::fail(kPackagerDomain, 0, reason);
}

kit::Expected<ZipEntryName> ZipEntryName::parse(std::string_view raw, std::size_t longestName)
{
    // Path calls stop at a NUL, so the name opened would differ from the name checked.
    if (raw.find('\0') != std::string_view::npos)
        return refuseArchive("Entry name holds a NUL");
    if (!isUtf8(raw))
        return refuseArchive("Entry name is not valid UTF-8");
    if (raw.size() > longestName)
        return refuseArchive("Entry name is too long");
    ZipEntryName entry;
    entry.name = std::string(raw);
    // This must precede the checks below, or "..\x" would pass as a single harmless component. One
    // byte replaces one byte, so the length check above still holds.
    std::replace(entry.name.begin(), entry.name.end(), '\\', '/');
    if (entry.name.starts_with('/') || hasDrivePrefix(entry.name))
        return refuseArchive("Entry name leaves the target folder");
    entry.folder = entry.name.ends_with('/');
    std::size_t start = 0;
    while (start < entry.name.size()) {
        // The last component has no separator after it, so the end of the name stands in. "a//b/"
        // gives "a", an empty part that is dropped, and "b".
        const auto end = std::min(entry.name.find('/', start), entry.name.size());
        const auto part = std::string_view(entry.name).substr(start, end - start);
        if (part == "." || part == "..")
            return refuseArchive("Entry name leaves the target folder");
        if (part.size() > NAME_MAX)
            return refuseArchive("Entry name is too long");
        if (!part.empty())
            entry.parts.emplace_back(part);
        start = end + 1;
    }
    if (entry.parts.empty())
        return refuseArchive("Entry name is empty");
    return entry;
}
