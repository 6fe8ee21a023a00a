/*
 * Builds project files as plain bytes and reads files back as segments or type lists, so that a
 * test can join, cut or damage the bytes in between.
 */
#include "tests/app/canvas/ProjectFileBytes.h"

#include "app/drawing/DrawObject.h"
#include "app/model/RawDataSystem.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <fstream>

namespace test {

Bytes fileOf(const std::vector<RawDataSegment>& segments)
{
    kit::ByteWriter file;
    for (const auto& segment : segments)
        segment.serializeToMemory(file);
    return file.takeBytes();
}

Bytes append(Bytes front, const Bytes& back)
{
    front.insert(front.end(), back.begin(), back.end());
    return front;
}

void writeBytes(const std::filesystem::path& path, const Bytes& bytes)
{
    // A fatal assertion returns from this helper only, so the calling test runs on after a failed
    // write.
    ASSERT_TRUE(writeFile(path, std::string(bytes.begin(), bytes.end())));
}

Bytes readBytes(const std::filesystem::path& path)
{
    const std::string text = readFile(path);
    return Bytes(text.begin(), text.end());
}

ProjectFileReader::Segments segmentsIn(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return ProjectFileReader::readSegments(file);
}

Types typesOf(const std::vector<RawDataSegment>& segments)
{
    Types types;
    for (const auto& segment : segments)
        types.push_back(segment.type());
    return types;
}

Types typesOf(const MainDrawCanvas::DrawObjects& objects)
{
    Types types;
    // An object that yields no segment still gets an entry, the type of a default RawDataSegment,
    // so the result lines up index by index with the objects.
    for (const auto& object : objects)
        types.push_back(object->createRawDataSegment().value_or(RawDataSegment()).type());
    return types;
}

RawDataSegment notesSegment(std::string_view text)
{
    auto segment = RawDataSystem::createRawDataSegmentWithString(text);
    segment.setType(segment_type::projectNotes);
    return segment;
}

} // namespace test
