#pragma once

#include "app/model/FrameFields.h"
#include "app/model/RawDataSegment.h"

#include <cstdint>

// A picture as its project-file segment (type 0) holds it. Payload, little-endian, with n the
// serialised size of the nested image segment:
//   0      n        nested segment: the image (type 7, PNG)
//   n      52       geometry (`FrameFields`)
//   n+52   4        transparency (float)
//   n+56   1 each   kept frame byte, border colour, gravity orientation, frame shape, content type,
//                   content type again (the one read back), front flag (0 or 1; older files end
//                   before it, which means false)
// so n + 63 bytes in all. One-byte fields keep the low 8 bits and read back unsigned.
// Thread: any (value).
struct ImageDrawRecord {
    // Whatever the segment's type, it is read as this layout; the nested segment is taken as
    // stored, of any type. A payload too short for its fields, or a nested segment reaching past
    // its end, or a coordinate, scale or transparency that is not finite, is damaged; nothing
    // outside the payload is read.
    [[nodiscard]] static kit::Expected<ImageDrawRecord> read(const RawDataSegment& segment, kit::Size normalization);
    RawDataSegment write(kit::Size normalization) const;

    RawDataSegment imageSegment;
    FrameFields geometry;
    float transparency = 0;
    // Stored and written back, used for nothing else.
    std::int32_t keptFrameType = 0;
    std::int32_t shapeColor = 0;
    std::int64_t gravityOrientation = 0;
    std::int32_t frameType = 0;
    std::int32_t contentType = 0;
    bool canBeInFront = false;
};
