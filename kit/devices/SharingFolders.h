#pragma once

#include "kit/foundation/Error.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kit {

// Where the sharing stand-ins leave what a user sent, so it can be opened: none lies under the
// documents folder, which file sharing and the cloud see. Each is read on every call.
// Thread: any.

// Sent mail and messages, and files sent to another application: $QUILLON_OUTBOX, else "Outbox"
// in the home folder.
std::string outboxFolder();
// Mail drafts the user kept: "Saved" beside the outbox.
std::string savedMailFolder();
// What the printer received: $QUILLON_PRINT_FOLDER, else "Printed" in the home folder.
std::string printFolder();

// Writes `bytes` as a new file "stem.extension" in `folder` (made when missing), or
// "stem 2.extension", "stem 3.extension"... when that name is taken: never over a file, even
// when another writer races for the same name. `stem` is made one safe path component first.
// Answers the new file's path; on failure nothing is left behind.
[[nodiscard]] Expected<std::string> writeNewFile(
    const std::string& folder, std::string_view stem, std::string_view extension, std::span<const std::uint8_t> bytes);

} // namespace kit
