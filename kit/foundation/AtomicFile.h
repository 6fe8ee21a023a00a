#pragma once

#include "kit/foundation/Error.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kit {

// Replaces the file at `path` so that a crash or a full disk leaves either the old file or the
// new one, never part of either: the bytes go to a temporary file beside it, which is flushed to
// disk (fsync) and then renamed over `path`. On failure the temporary file is removed, the old
// file is untouched and the error names the path. The folder must exist. A replaced file keeps
// its permissions and a new one gets 0644, unless `mode` is given: then the file has that mode from
// its first byte (a secret is never readable by others, not even for a moment). Thread: any
// (concurrent writes to one path: last wins).
[[nodiscard]] Expected<void> writeFileAtomically(
    const std::string& path, std::span<const std::uint8_t> bytes, std::optional<unsigned> mode = std::nullopt);
[[nodiscard]] Expected<void> writeFileAtomically(
    const std::string& path, std::string_view text, std::optional<unsigned> mode = std::nullopt);

// Replaces the file at `path` by the finished file `from` (on the same file system): `from` is
// flushed to disk, then renamed over `path` in one step, so `path` holds the old bytes or all of
// the new ones. On failure `from` is removed and `path` is untouched. Thread: any.
[[nodiscard]] Expected<void> replaceFileAtomically(const std::string& path, const std::string& from);

} // namespace kit
