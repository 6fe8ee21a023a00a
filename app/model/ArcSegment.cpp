#include "app/model/ArcSegment.h"

#include "app/model/PayloadReader.h"
#include "app/model/RawDataSystem.h"

#include "kit/foundation/Bytes.h"

#include <array>

namespace {

std::uint8_t lowByte(std::int64_t value) { return static_cast<std::uint8_t>(value & 0xFF); }

kit::Expected<std::string> readText(PayloadReader& reader)
{
    const auto nested = reader.nestedSegment();
    if (!nested)
        return kit::Unexpected(nested.error());
    auto text = RawDataSystem::stringFromRawDataInMemory(nested->data());
    if (!text)
        return kit::Unexpected(text.error());
    return text->value_or("");
}

} // namespace

RawDataSegment ArcSegment::createRawDataSegment(double width, double height) const
{
    const std::array<RawDataSegment, 4> nested {
        RawDataSystem::createRawDataSegmentWithString(prefixText),
        RawDataSystem::createRawDataSegmentWithString(sufixText),
        fractionedString.createRawDataSegment(),
        label,
    };
    std::size_t size = kHeadSize;
    for (const auto& segment : nested)
        size += segment.serializedSize();

    kit::ByteWriter payload;
    payload.reserve(size);
    for (const Vector3f& point : { origin, end, center }) {
        payload.writeLittle(static_cast<float>(point.x * width));
        payload.writeLittle(static_cast<float>(point.y * height));
    }
    payload.writeLittle(maxScale);
    for (const std::int64_t field : { std::int64_t(arcShape), gravityOrientation, std::int64_t(labelPosition),
             std::int64_t(arcShape), metricIndex, std::int64_t(shapeColor), std::int64_t(defaultValue ? 1 : 0) })
        payload.writeLittle(lowByte(field));
    for (const auto& segment : nested)
        segment.serializeToMemory(payload);
    return RawDataSegment(segment_type::angleArc, payload.takeBytes());
}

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
    loaded.labelPosition = bytes[2];
    loaded.arcShape = bytes[3];
    loaded.metricIndex = bytes[4];
    loaded.shapeColor = bytes[5];
    loaded.defaultValue = bytes[6] == 1;

    auto prefix = readText(reader);
    if (!prefix)
        return kit::Unexpected(prefix.error());
    loaded.prefixText = std::move(*prefix);
    auto suffix = readText(reader);
    if (!suffix)
        return kit::Unexpected(suffix.error());
    loaded.sufixText = std::move(*suffix);
    auto value = reader.nestedSegment();
    if (!value)
        return kit::Unexpected(value.error());
    if (auto read = loaded.fractionedString.loadFromRawDataSegment(*value); !read)
        return kit::Unexpected(read.error());
    auto label = reader.nestedSegment();
    if (!label)
        return kit::Unexpected(label.error());
    loaded.label = std::move(*label);
    return loaded;
}
