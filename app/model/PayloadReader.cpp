/*
 * Takes floats, byte runs and nested segments off a payload, turning a short read or a non-finite
 * float into the damaged-segment error.
 */
#include "app/model/PayloadReader.h"

#include <cmath>

kit::Expected<float> PayloadReader::readFinite()
{
    const auto value = read<float>();
    if (value && !std::isfinite(*value))
        return damagedSegment("coordinate or scale that is not a number");
    return value;
}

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
    // Loading only looked at the remaining bytes, so the reader must step over the header and
    // payload itself.
    reader.skip(segment.serializedSize());
    return segment;
}
