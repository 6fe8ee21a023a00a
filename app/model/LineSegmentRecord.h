#pragma once

#include "app/model/DrawingKinds.h"
#include "app/model/LabelledRecord.h"
#include "app/model/RawDataSegment.h"
#include "app/model/Vector3f.h"

#include "kit/foundation/Error.h"
#include "kit/graphics/Geometry.h"

#include <cstdint>
#include <string>

// A dimension line as a type-1 project-file segment:
//
//   offset  size  content
//   0       4     float start.x × W        (W, H: the canvas's normalisation size, 1 × 1 without one)
//   4       4     float start.y × H
//   8       4     float end.x × W
//   12      4     float end.y × H
//   16      4     float maxScale
//   20      1     line shape, low byte
//   21      1     interface orientation the label is read from, low byte
//   22      1     label position, low byte
//   23      1     line shape again, low byte (readers take this one)
//   24      1     unit index, low byte
//   25      1     colour index, low byte
//   26      …     nested type-4 segment: prefix, then one for the suffix
//           …     nested type-5 segment: the typed value
//           …     nested type-3 segment: the text label, kept whole for the label to read
//
// The z components are not stored; a read record has z = 0. The bytes read back unsigned, as
// stored. Reading never leaves the payload: a payload shorter than its fixed fields, or a nested
// segment reaching past its end, is a damaged segment and gives no record; so is a coordinate or
// scale that is not finite. The type byte is not
// tested. Bytes after the label are ignored. Thread: any.
struct LineSegmentRecord : LabelledRecord {
    static constexpr std::size_t kFixedSize = 26;

    // A new segment owned by the caller.
    RawDataSegment createRawDataSegment(kit::Size normalization) const;
    [[nodiscard]] static kit::Expected<LineSegmentRecord> load(
        const RawDataSegment& segment, kit::Size normalization);

    Vector3f startPoint;
    Vector3f endPoint;
    LineShape lineShape = LineShape::normal;
    LineLabelPosition labelPosition = LineLabelPosition::center;
};
