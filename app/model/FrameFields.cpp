/*
 * Turns frame geometry into 13 little-endian floats and back, and packs small integers into single
 * bytes. Both directions walk the corners through one helper, so a change of corner order reaches
 * writer and reader together. Reading divides by the normalization size, so both its sides must be
 * non-zero.
 */
#include "app/model/FrameFields.h"

#include <array>

namespace {

// Corners in stored order.
template <typename Corners> auto storedCorners(Corners& corners)
{
    return std::array { &corners.lu, &corners.ld, &corners.ru, &corners.rd };
}

} // namespace

void FrameFields::write(kit::ByteWriter& payload, kit::Size normalization) const
{
    payload.writeLittle(static_cast<float>(frame.origin.x * normalization.width));
    payload.writeLittle(static_cast<float>(frame.origin.y * normalization.height));
    payload.writeLittle(static_cast<float>(frame.size.width * normalization.width));
    payload.writeLittle(static_cast<float>(frame.size.height * normalization.height));
    const auto w = static_cast<float>(normalization.width);
    const auto h = static_cast<float>(normalization.height);
    for (const Vector3f* corner : storedCorners(corners)) {
        payload.writeLittle(corner->x * w);
        payload.writeLittle(corner->y * h);
    }
    payload.writeLittle(maxScale);
}

kit::Expected<FrameFields> FrameFields::read(PayloadReader& payload, kit::Size normalization)
{
    std::array<float, kSize / 4> values {};
    // The 13 floats (4 for the rectangle, 8 for the corners, 1 for the scale) are read before any
    // is used, so a failure returns no half-filled fields.
    for (float& value : values) {
        const auto read = payload.readFinite();
        if (!read)
            return tl::unexpected(read.error());
        value = *read;
    }
    FrameFields fields;
    fields.frame = kit::Rect::make(values[0] / normalization.width, values[1] / normalization.height,
        values[2] / normalization.width, values[3] / normalization.height);
    const auto w = static_cast<float>(normalization.width);
    const auto h = static_cast<float>(normalization.height);
    std::size_t next = 4;
    for (Vector3f* corner : storedCorners(fields.corners)) {
        *corner = { values[next] / w, values[next + 1] / h, 0 };
        next += 2;
    }
    // Must follow the loop, since the centre is derived from the corners.
    fields.corners.recomputeCenter();
    // Four rectangle values and four corner pairs leave `next` at 12, the last float.
    fields.maxScale = values[next];
    return fields;
}

void writeLowBytes(kit::ByteWriter& payload, std::initializer_list<std::int64_t> values)
{
    // Masking wraps wide values: 300 becomes 44 and -1 becomes 255.
    for (const std::int64_t value : values)
        payload.writeLittle(static_cast<std::uint8_t>(value & 0xff));
}
