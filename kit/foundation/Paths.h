#pragma once

#include <string>
#include <string_view>

namespace kit {

// The application's sandbox: $QUILLON_HOME, else $XDG_DATA_HOME/quillon, else
// ~/.local/share/quillon. Read on every call, so tests can give each case its own home.
std::string homeFolder();
std::string documentsFolder();             // <home>/Documents
std::string libraryFolder();               // <home>/Library
std::string applicationSupportFolder();    // <home>/Library/Application Support
std::string cachesFolder();                // <home>/Library/Caches
std::string temporaryFolder();             // <home>/tmp

// Creates the home and its standard subfolders where missing; false when the disk refuses.
[[nodiscard]] bool createHomeFolders();

// Joins with exactly one separator between the parts ("a/" + "/b" is "a/b"); an empty part adds nothing.
std::string appendPathComponent(std::string_view base, std::string_view component);
// The text after the last '/' (trailing separators ignored): "a/b.qlf" is "b.qlf".
std::string lastPathComponent(std::string_view path);
// The extension without its dot, "" when the last component has none: "a/b.tar.gz" is "gz".
std::string pathExtension(std::string_view path);
// The path without the extension of its last component and its dot.
std::string deletingPathExtension(std::string_view path);
// The path without its last component: "a/b/c" is "a/b", "c" is "".
std::string deletingLastPathComponent(std::string_view path);

// `name` (a title from a user, a peer or the cloud) as one path component that stays where it is
// put: "/", "\", NUL, control characters and malformed UTF-8 become "_", leading dots go (no
// hidden file, no "." or ".."), and the result is cut to at most `maxBytes` bytes at a code point
// boundary. `fallback` stands in when nothing is left.
std::string safePathComponent(std::string_view name, std::string_view fallback, std::size_t maxBytes = 200);

} // namespace kit
