#pragma once

#include "kit/foundation/Date.h"

#include <optional>
#include <string>

namespace kit {

// When the file or directory at `path` was made: its birth time where the file system keeps one,
// else its last modification. A symbolic link is not followed. None when the path cannot be read.
// Thread: any.
std::optional<Date> fileCreationDate(const std::string& path);

} // namespace kit
