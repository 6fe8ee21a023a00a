/*
 * Writes an angle arc to its segment payload and reads it back. Both directions walk the fields in
 * the same order, so a field added or moved in one has to change in the other. Points are
 * multiplied by the canvas size on writing and divided by it on reading, so the same size must be
 * given both times to get the same points.
 */
#include "app/model/ArcSegment.h"

#include "app/model/PayloadReader.h"

#include "kit/foundation/Bytes.h"

#include <array>

namespace {

// 300 is stored as 44 and -1 as 255, and loading yields those values, not the originals.
std::uint8_t lowByte(std::int64_t value) { return static_cast<std::uint8_t>(value & 0xFF); }

} // namespace

RawDataSegment ArcSegment::createRawDataSegment(double width, double height) const
{
    kit::ByteWriter payload;
    payload.reserve(kHeadSize + tailSize());
    for (const Vector3f& point : { origin, end, center }) {
        payload.writeLittle(static_cast<float>(point.x * width));
        payload.writeLittle(static_cast<float>(point.y * height));
    }
    payload.writeLittle(maxScale);
    for (const std::int64_t field : { std::int64_t(storedByte(arcShape)), gravityOrientation,
             std::int64_t(storedByte(labelPosition)), std::int64_t(storedByte(arcShape)), metricIndex,
             std::int64_t(shapeColor), std::int64_t(defaultValue ? 1 : 0) })
        payload.writeLittle(lowByte(field));
    writeTail(payload);
    return RawDataSegment(segment_type::angleArc, payload.takeBytes());
}

// Width and height must not be zero, since the finite check covers the stored number, before the
// division. Fields gather in a local record, so an error part way returns no half-filled arc.
kit::Expected<ArcSegment> ArcSegment::load(const RawDataSegment& segment, double width, double height)
{
    if (!segment.hasWholePayload())
        return damagedSegment("angle arc without its payload");
    PayloadReader reader(segment.data());
    ArcSegment loaded;
    for (Vector3f* point : { &loaded.origin, &loaded.end, &loaded.center }) {
        const auto x = reader.readFinite();
        if (!x)
            return kit::Unexpected(x.error());
        const auto y = reader.readFinite();
        if (!y)
            return kit::Unexpected(y.error());
        point->x = static_cast<float>(*x / width);
        point->y = static_cast<float>(*y / height);
    }
    const auto scale = reader.readFinite();
    if (!scale)
        return kit::Unexpected(scale.error());
    loaded.maxScale = *scale;

    const auto head = reader.bytes(7);
    if (!head)
        return kit::Unexpected(head.error());
    const auto& bytes = *head;
    loaded.gravityOrientation = bytes[1];
    loaded.labelPosition = arcLabelPositionFromStored(bytes[2]);
    loaded.arcShape = arcShapeFromStored(bytes[3]);
    loaded.metricIndex = bytes[4];
    loaded.shapeColor = bytes[5];
    loaded.defaultValue = bytes[6] == 1;

    // The tail follows directly after the 7 bytes, so the head has to be consumed first.
    if (auto tail = loaded.readTail(reader); !tail)
        return kit::Unexpected(tail.error());
    return loaded;
}
