#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace test {

// The whole file as bytes; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);
// Creates or replaces the file (and its folders); false when the disk refuses.
bool writeFile(const std::filesystem::path& path, std::string_view bytes);

} // namespace test
