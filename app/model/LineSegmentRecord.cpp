/*
 * Writes a dimension line as 26 fixed bytes followed by the shared tail, and parses it back.
 * Points are multiplied by the normalization size on the way out and divided by it on the way in,
 * so both calls need the same size, with non-zero sides when reading. Parsing uses two readers:
 * one takes the fixed block whole and then stands at the tail, the other walks inside the block.
 */
#include "app/model/LineSegmentRecord.h"

#include "app/model/PayloadReader.h"

#include <array>
#include <vector>

namespace {

// The product is formed in double precision and narrowed once at the end.
float scaled(float value, double factor) { return static_cast<float>(value * factor); }
float unscaled(float value, double factor) { return static_cast<float>(value / factor); }

} // namespace

RawDataSegment LineSegmentRecord::createRawDataSegment(kit::Size normalization) const
{
    kit::ByteWriter payload;
    payload.reserve(kFixedSize + tailSize());
    payload.writeLittle(scaled(startPoint.x, normalization.width));
    payload.writeLittle(scaled(startPoint.y, normalization.height));
    payload.writeLittle(scaled(endPoint.x, normalization.width));
    payload.writeLittle(scaled(endPoint.y, normalization.height));
    payload.writeLittle(maxScale);
    // The list order is the byte order at offsets 20 to 25. Widening to 64 bits lets all six share
    // one loop; the cast then keeps the low 8 bits, so 257 is stored as 1.
    for (const std::int64_t field : { std::int64_t { storedByte(lineShape) }, gravityOrientation,
             std::int64_t { storedByte(labelPosition) }, std::int64_t { storedByte(lineShape) }, metricIndex,
             std::int64_t { shapeColor } })
        payload.writeLittle(static_cast<std::uint8_t>(field));
    writeTail(payload);
    return RawDataSegment(segment_type::dimensionLine, payload.takeBytes());
}

kit::Expected<LineSegmentRecord> LineSegmentRecord::load(const RawDataSegment& segment, kit::Size normalization)
{
    if (!segment.hasWholePayload())
        return damagedSegment("dimension line without its payload");
    PayloadReader reader(segment.data());
    const auto head = reader.bytes(kFixedSize);
    if (!head)
        return tl::unexpected(head.error());

    PayloadReader fixed(*head);
    std::array<float, 5> floats {};
    for (float& value : floats) {
        const auto read = fixed.readFinite();
        if (!read)
            return tl::unexpected(read.error());
        value = *read;
    }
    std::array<std::uint8_t, 6> bytes {};
    // Cannot run out: 26 bytes less 5 * 4 for the floats leaves exactly these 6.
    for (std::uint8_t& value : bytes)
        value = *fixed.read<std::uint8_t>();

    LineSegmentRecord record;
    record.startPoint = { unscaled(floats[0], normalization.width), unscaled(floats[1], normalization.height), 0 };
    record.endPoint = { unscaled(floats[2], normalization.width), unscaled(floats[3], normalization.height), 0 };
    record.maxScale = floats[4];
    record.gravityOrientation = bytes[1];
    record.labelPosition = lineLabelPositionFromStored(bytes[2]);
    record.lineShape = lineShapeFromStored(bytes[3]);
    record.metricIndex = bytes[4];
    record.shapeColor = bytes[5];

    if (auto tail = record.readTail(reader); !tail)
        return tl::unexpected(tail.error());
    return record;
}
