#include "app/model/LineSegmentRecord.h"

#include "app/model/PayloadReader.h"
#include "app/model/RawDataSystem.h"

#include <array>
#include <vector>

namespace {

float scaled(float value, double factor) { return static_cast<float>(value * factor); }
float unscaled(float value, double factor) { return static_cast<float>(value / factor); }

kit::Expected<std::string> readText(PayloadReader& reader)
{
    const auto nested = reader.nestedSegment();
    if (!nested)
        return tl::unexpected(nested.error());
    auto text = RawDataSystem::stringFromRawDataInMemory(nested->data());
    if (!text)
        return tl::unexpected(text.error());
    return text->value_or(std::string());
}

} // namespace

RawDataSegment LineSegmentRecord::createRawDataSegment(kit::Size normalization) const
{
    const std::array<RawDataSegment, 4> nested {
        RawDataSystem::createRawDataSegmentWithString(prefixText),
        RawDataSystem::createRawDataSegmentWithString(sufixText),
        fractionedString.createRawDataSegment(),
        label,
    };
    std::size_t size = kFixedSize;
    for (const auto& segment : nested)
        size += segment.serializedSize();

    kit::ByteWriter payload;
    payload.reserve(size);
    payload.writeLittle(scaled(startPoint.x, normalization.width));
    payload.writeLittle(scaled(startPoint.y, normalization.height));
    payload.writeLittle(scaled(endPoint.x, normalization.width));
    payload.writeLittle(scaled(endPoint.y, normalization.height));
    payload.writeLittle(maxScale);
    for (const std::int64_t field : { std::int64_t { lineShape }, gravityOrientation, std::int64_t { labelPosition },
             std::int64_t { lineShape }, metricIndex, std::int64_t { shapeColor } })
        payload.writeLittle(static_cast<std::uint8_t>(field));
    for (const auto& segment : nested)
        segment.serializeToMemory(payload);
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
    for (std::uint8_t& value : bytes)
        value = *fixed.read<std::uint8_t>();

    LineSegmentRecord record;
    record.startPoint = { unscaled(floats[0], normalization.width), unscaled(floats[1], normalization.height), 0 };
    record.endPoint = { unscaled(floats[2], normalization.width), unscaled(floats[3], normalization.height), 0 };
    record.maxScale = floats[4];
    record.gravityOrientation = bytes[1];
    record.labelPosition = bytes[2];
    record.lineShape = bytes[3];
    record.metricIndex = bytes[4];
    record.shapeColor = bytes[5];

    auto prefix = readText(reader);
    if (!prefix)
        return tl::unexpected(prefix.error());
    auto suffix = readText(reader);
    if (!suffix)
        return tl::unexpected(suffix.error());
    record.prefixText = std::move(*prefix);
    record.sufixText = std::move(*suffix);

    const auto value = reader.nestedSegment();
    if (!value)
        return tl::unexpected(value.error());
    if (auto loaded = record.fractionedString.loadFromRawDataSegment(*value); !loaded)
        return tl::unexpected(loaded.error());

    auto label = reader.nestedSegment();
    if (!label)
        return tl::unexpected(label.error());
    record.label = std::move(*label);
    return record;
}
