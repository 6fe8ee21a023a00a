#pragma once

#include "kit/foundation/Error.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The error domain of every refusal while an archive is made or unpacked.
inline constexpr const char* kPackagerDomain = "Packager";
// A refusal in that domain, with the text that names its reason.
kit::Unexpected refuseArchive(const char* reason);

// The name of an archive entry, checked before anything is made from it. Archives come from
// outside, so a name may try to leave the folder it is extracted into; a checked name can only
// lead beneath it. Thread: any.
struct ZipEntryName {
    // The name with every "\" turned into "/", as the caller is told it.
    std::string name;
    // Its non-empty components, each safe to open beneath the target folder.
    std::vector<std::string> parts;
    // The name ended in a separator: the entry is a folder.
    bool folder = false;

    // Checks the raw bytes of an entry's name. `longestName` is how many bytes the name may have
    // so that the target folder joined with it still fits in a path. Refused, with the text that
    // names the reason: an absolute name, a drive prefix ("C:"), a "." or ".." component, a NUL,
    // text that is not UTF-8, a name or component longer than the disk takes, a name with no
    // component at all.
    [[nodiscard]] static kit::Expected<ZipEntryName> parse(std::string_view raw, std::size_t longestName);
};
