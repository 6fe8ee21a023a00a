#pragma once

#include "kit/foundation/Error.h"

#include <string>

// Moves a file from outside the store (made by the editor side, received from another
// application) to `to`, which must be free; across file systems it copies, then removes. The
// error tells why it did not move (also logged).
// Thread: any.
[[nodiscard]] kit::Expected<void> moveFileInto(const std::string& from, const std::string& to);
