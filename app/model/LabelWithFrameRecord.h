#pragma once

#include "app/model/FrameFields.h"
#include "app/model/RawDataSegment.h"

#include <cstdint>
#include <string>

// A framed label as its project-file segment (type 6) holds it. Payload, little-endian:
//   0   52       geometry (`FrameFields`)
//   52  1 each   kept frame byte, frame colour code, gravity orientation, frame shape
//   56  5 + L1   nested segment: the inner text label (type 3)
//   ..  5 + L2   nested segment: the text (type 4)
//   ..  1 each   font family, font style; a payload ending before them means 0 and 0
// so 68 + L1 + L2 bytes in all. One-byte fields keep the low 8 bits and read back unsigned.
// Thread: any (value).
struct LabelWithFrameRecord {
    // Whatever the segment's type, it is read as this layout. A payload too short for its fields,
    // or a nested segment reaching past its end, or a coordinate or scale that is not finite, is
    // damaged; nothing outside the payload is read.
    [[nodiscard]] static kit::Expected<LabelWithFrameRecord> read(
        const RawDataSegment& segment, kit::Size normalization);
    RawDataSegment write(kit::Size normalization) const;

    FrameFields geometry;
    // Stored and written back, used for nothing else.
    std::int32_t keptFrameType = 0;
    std::int32_t frameColor = 0;
    std::int64_t gravityOrientation = 0;
    std::int32_t frameType = 0;
    RawDataSegment labelSegment;
    // The empty text when none is stored.
    std::string text;
    std::int64_t fontType = 0;
    std::int64_t fontMode = 0;
};
