/*
 * Packs a picture into one segment payload and unpacks it again. The nested image comes first and
 * varies in size, so the fields behind it are reached only by reading in sequence with one
 * `PayloadReader`. Reading stops at the first mandatory field that fails and passes its error up.
 */
#include "app/model/ImageDrawRecord.h"

namespace {

constexpr std::size_t kFixedSize = FrameFields::kSize + 4 + 7;

} // namespace

RawDataSegment ImageDrawRecord::write(kit::Size normalization) const
{
    kit::ByteWriter payload;
    payload.reserve(imageSegment.serializedSize() + kFixedSize);
    imageSegment.serializeToMemory(payload);
    geometry.write(payload, normalization);
    payload.writeLittle(transparency);
    writeLowBytes(
        payload, { keptFrameType, shapeColor, gravityOrientation, frameType, contentType, contentType, canBeInFront });
    return RawDataSegment(segment_type::picture, payload.takeBytes());
}

kit::Expected<ImageDrawRecord> ImageDrawRecord::read(const RawDataSegment& segment, kit::Size normalization)
{
    PayloadReader payload(segment.data());
    auto image = payload.nestedSegment();
    if (!image)
        return tl::unexpected(image.error());
    auto geometry = FrameFields::read(payload, normalization);
    if (!geometry)
        return tl::unexpected(geometry.error());
    const auto transparency = payload.readFinite();
    if (!transparency)
        return tl::unexpected(transparency.error());
    // Six bytes are mandatory; the seventh, the front flag, is read apart because it may be
    // absent.
    const auto bytes = payload.bytes(6);
    if (!bytes)
        return tl::unexpected(bytes.error());
    ImageDrawRecord record;
    record.imageSegment = std::move(*image);
    record.geometry = *geometry;
    record.transparency = *transparency;
    record.keptFrameType = (*bytes)[0];
    record.shapeColor = (*bytes)[1];
    record.gravityOrientation = (*bytes)[2];
    record.frameType = (*bytes)[3];
    // The content type is stored twice; the second copy is the one that counts.
    record.contentType = (*bytes)[5];
    // A missing flag is no error: the record keeps its default false. Any non-zero byte counts as
    // true.
    if (const auto front = payload.read<std::uint8_t>())
        record.canBeInFront = *front != 0;
    return record;
}
