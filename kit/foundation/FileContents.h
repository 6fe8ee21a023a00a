#pragma once

#include <optional>
#include <string>

namespace kit {

// The whole file at `path` as bytes, or none when it cannot be opened or read to its end.
// Thread: any.
std::optional<std::string> readFileContents(const std::string& path);

} // namespace kit
