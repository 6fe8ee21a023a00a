/*
 * Converts between the forms that segment tests compare: literal ints, byte vectors, text,
 * streams, files and serialized segments. Streams and files are opened in binary mode, so no
 * line-end translation alters the bytes.
 */
#include "tests/support/model/SegmentTestSupport.h"

#include <fstream>
#include <iterator>

namespace test {

// Each value keeps only its low eight bits: 255 stays 255, 256 becomes 0.
std::vector<std::uint8_t> bytes(std::initializer_list<int> values)
{
    std::vector<std::uint8_t> result;
    for (int value : values)
        result.push_back(static_cast<std::uint8_t>(value));
    return result;
}

std::string asString(const std::vector<std::uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::stringstream streamOf(const std::vector<std::uint8_t>& bytes)
{
    return std::stringstream(asString(bytes), std::ios::in | std::ios::out | std::ios::binary);
}

// A file that can't be opened yields an empty vector, just as an empty file does.
std::vector<std::uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
}

std::vector<std::string> partsOf(const FractionedString& value)
{
    std::vector<std::string> parts;
    for (std::int64_t i = 0; i < value.fractionCount(); ++i)
        parts.push_back(value.stringForFractionIndex(i).value_or("<absent>"));
    return parts;
}

std::vector<std::uint8_t> serialized(const RawDataSegment& segment)
{
    kit::ByteWriter writer;
    segment.serializeToMemory(writer);
    return writer.takeBytes();
}

} // namespace test
