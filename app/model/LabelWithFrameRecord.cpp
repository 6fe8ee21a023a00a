/*
 * Packs a framed label into one segment payload and unpacks it in the same order. The inner label
 * stays an unparsed nested segment, while the text is wrapped on writing and decoded on reading.
 * One reader position runs through the whole payload, so the order of the reads must match the
 * order of the writes.
 */
#include "app/model/LabelWithFrameRecord.h"

#include "app/model/RawDataSystem.h"

RawDataSegment LabelWithFrameRecord::write(kit::Size normalization) const
{
    const RawDataSegment textSegment = RawDataSystem::createRawDataSegmentWithString(text);
    kit::ByteWriter payload;
    payload.reserve(FrameFields::kSize + 4 + labelSegment.serializedSize() + textSegment.serializedSize() + 2);
    geometry.write(payload, normalization);
    writeLowBytes(payload, { keptFrameType, frameColor, gravityOrientation, frameType });
    labelSegment.serializeToMemory(payload);
    textSegment.serializeToMemory(payload);
    writeLowBytes(payload, { fontType, fontMode });
    return RawDataSegment(segment_type::framedLabel, payload.takeBytes());
}

kit::Expected<LabelWithFrameRecord> LabelWithFrameRecord::read(const RawDataSegment& segment, kit::Size normalization)
{
    PayloadReader payload(segment.data());
    auto geometry = FrameFields::read(payload, normalization);
    if (!geometry)
        return tl::unexpected(geometry.error());
    LabelWithFrameRecord record;
    record.geometry = *geometry;
    const auto bytes = payload.bytes(4);
    if (!bytes)
        return tl::unexpected(bytes.error());
    record.keptFrameType = (*bytes)[0];
    record.frameColor = (*bytes)[1];
    record.gravityOrientation = (*bytes)[2];
    record.frameType = (*bytes)[3];
    auto label = payload.nestedSegment();
    if (!label)
        return tl::unexpected(label.error());
    record.labelSegment = std::move(*label);
    const auto textSegment = payload.nestedSegment();
    if (!textSegment)
        return tl::unexpected(textSegment.error());
    auto text = RawDataSystem::stringFromRawDataInMemory(textSegment->data());
    if (!text)
        return tl::unexpected(text.error());
    // Absent text differs from a decoding error: it becomes the empty string, while the error
    // fails the record.
    record.text = text->value_or(std::string());
    // The check makes both dereferences valid. A single leftover byte is ignored, so family and
    // style come together or both stay 0.
    if (payload.remaining() >= 2) {
        record.fontType = *payload.read<std::uint8_t>();
        record.fontMode = *payload.read<std::uint8_t>();
    }
    return record;
}
