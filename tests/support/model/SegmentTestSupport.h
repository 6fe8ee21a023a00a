#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace test {

std::vector<std::uint8_t> bytes(std::initializer_list<int> values);
std::string asString(const std::vector<std::uint8_t>& bytes);
std::stringstream streamOf(const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> readFile(const std::filesystem::path& path);

} // namespace test
