#pragma once

#include <string>
#include <string_view>

namespace kit::net {

// The MIME type of a file-name extension ("jpg", "PDF"; no dot), from the shared MIME database
// of the system (its glob patterns "*.ext"); "application/octet-stream" when it names none.
// Thread: any; the database is read once.
std::string mimeTypeForExtension(std::string_view extension);

} // namespace kit::net
