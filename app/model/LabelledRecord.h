#pragma once

#include "app/model/FractionedString.h"
#include "app/model/PayloadReader.h"
#include "app/model/RawDataSegment.h"

#include "kit/foundation/Bytes.h"
#include "kit/foundation/Error.h"

#include <cstdint>
#include <string>

// What dimension lines (type 1) and angle arcs (type 2) store alike: their scale limit, reading
// orientation, unit index and colour index among their fixed fields, and after those their tail of
// four nested segments in this order: type-4 prefix text, type-4 suffix text, type-5 typed value
// and the text label's own type-3 segment, kept whole for the label to read.
// Reading the tail takes the four in turn; the first damaged one fails the whole tail, and nothing
// has been read into it then. Thread: any (value).
struct LabelledRecord {
    std::size_t tailSize() const;
    void writeTail(kit::ByteWriter& payload) const;
    [[nodiscard]] kit::Expected<void> readTail(PayloadReader& reader);

    float maxScale = 1;
    std::int64_t gravityOrientation = 0;
    std::int64_t metricIndex = 0;
    std::int32_t shapeColor = 0;
    std::string prefixText;
    std::string sufixText;
    FractionedString fractionedString;
    RawDataSegment label;
};
