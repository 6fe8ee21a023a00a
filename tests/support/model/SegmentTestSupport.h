#pragma once

#include "app/model/FractionedString.h"
#include "app/model/RawDataSegment.h"
#include "kit/graphics/Geometry.h"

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
// The texts of the value's fractions in order, "<absent>" for one it lacks.
std::vector<std::string> partsOf(const FractionedString& value);
// The segment as a project file stores it.
std::vector<std::uint8_t> serialized(const RawDataSegment& segment);

// The canvas size the records' coordinates are normalised against.
inline constexpr kit::Size kNormalization { 1000, 750 };

} // namespace test
