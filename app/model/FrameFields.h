#pragma once

#include "app/model/FrameCorners.h"
#include "app/model/PayloadReader.h"

#include "kit/foundation/Bytes.h"
#include "kit/foundation/Error.h"
#include "kit/graphics/Geometry.h"

#include <cstdint>
#include <initializer_list>

// The 52 bytes of geometry that framed-label and picture segments share: the rectangle the object
// was made with (x, y, width, height), the corners `lu`, `ld`, `ru`, `rd` (x then y each) and the
// scale limit, as little-endian floats. Positions are stored multiplied by the canvas's
// normalisation size (W, H): x by W, y by H; the scale limit as it is. The rectangle is scaled in
// double precision, the corners in single precision, as stored drawings were. The centre is not
// stored; a read one is the midpoint of `lu` and `rd`.
// Thread: any (value).
struct FrameFields {
    static constexpr std::size_t kSize = 52;

    void write(kit::ByteWriter& payload, kit::Size normalization) const;
    // Damaged when the payload ends first or a value is not finite.
    [[nodiscard]] static kit::Expected<FrameFields> read(PayloadReader& payload, kit::Size normalization);

    kit::Rect frame;
    FrameCorners corners;
    float maxScale = 1;
};

// The one-byte fields of object segments: the low 8 bits of each value, in order.
void writeLowBytes(kit::ByteWriter& payload, std::initializer_list<std::int64_t> values);
