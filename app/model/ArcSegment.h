#pragma once

#include "app/model/DrawingKinds.h"
#include "app/model/LabelledRecord.h"
#include "app/model/RawDataSegment.h"
#include "app/model/Vector3f.h"

#include "kit/foundation/Error.h"

#include <cstdint>
#include <string>

// What an angle arc stores in its type-2 segment, and that segment's layout (little-endian):
//
//   0  origin x × W, origin y × H, end x × W, end y × H, centre x × W, centre y × H (6 floats)
//   24 maxScale (float, not scaled)
//   28 arcShape, gravityOrientation, labelPosition, arcShape again, metricIndex, shapeColor,
//      computed-value flag (1 computed, 0 typed): one byte each, the low 8 bits of the value
//   35 nested type-4 prefix text, type-4 suffix text, type-5 typed value, type-3 text label
//
// (W, H) is the canvas's normalisation size (1 and 1 without a canvas); z is not stored and reads as
// 0. A reader takes the second shape byte, and any byte but 1 as a typed value. The type byte is
// not checked: any segment is read as an arc. A payload too short for its head or its nested
// segments, a nested segment past the payload's end, or a point or scale that is not finite is a
// damaged segment, and nothing is read from it.
// Thread: any.
struct ArcSegment : LabelledRecord {
    static constexpr std::uint32_t kHeadSize = 35;

    [[nodiscard]] RawDataSegment createRawDataSegment(double width, double height) const;
    [[nodiscard]] static kit::Expected<ArcSegment> load(const RawDataSegment& segment, double width, double height);

    Vector3f origin;
    Vector3f end;
    Vector3f center;
    ArcShape arcShape = ArcShape::normal;
    ArcLabelPosition labelPosition = ArcLabelPosition::onArc;
    bool defaultValue = true;
};
