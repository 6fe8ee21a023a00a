#include "app/model/PayloadReader.h"

kit::Expected<std::span<const std::uint8_t>> PayloadReader::bytes(std::size_t count)
{
    if (const auto run = reader.readBytes(count))
        return *run;
    return damagedSegment("payload shorter than its fields");
}

kit::Expected<RawDataSegment> PayloadReader::nestedSegment()
{
    RawDataSegment segment;
    if (auto loaded = segment.loadFromMemory(reader.rest()); !loaded)
        return tl::unexpected(loaded.error());
    reader.skip(segment.serializedSize());
    return segment;
}
