#pragma once

#include "app/canvas/MainDrawCanvas.h"
#include "app/canvas/ProjectFileReader.h"

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace test {

using Bytes = std::vector<std::uint8_t>;
using Types = std::vector<std::uint8_t>;

// A project file of these segments, in order.
Bytes fileOf(const std::vector<RawDataSegment>& segments);
Bytes append(Bytes front, const Bytes& back);
// Creates or replaces the file; a failure fails the test.
void writeBytes(const std::filesystem::path& path, const Bytes& bytes);
Bytes readBytes(const std::filesystem::path& path);
// The file's segments as the canvas walks them.
ProjectFileReader::Segments segmentsIn(const std::filesystem::path& path);
Types typesOf(const std::vector<RawDataSegment>& segments);
// The segment types the objects write.
Types typesOf(const MainDrawCanvas::DrawObjects& objects);
// A notes segment (type 8) of the text.
RawDataSegment notesSegment(std::string_view text);

} // namespace test
