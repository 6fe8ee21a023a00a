// Feeds arbitrary bytes to the angle arc's segment reader as a type-2 payload. A payload that reads
// must write back to a payload that reads to the same segment again.

#include "app/model/ArcSegment.h"
#include "fuzz/FuzzCheck.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const RawDataSegment segment(segment_type::angleArc, std::vector<std::uint8_t>(data, data + size));
    const auto arc = ArcSegment::load(segment, 1, 1);
    if (!arc)
        return 0;
    const RawDataSegment stored = arc->createRawDataSegment(1, 1);
    const auto again = ArcSegment::load(stored, 1, 1);
    fuzz::require(again.has_value());
    fuzz::require(again->createRawDataSegment(1, 1) == stored);
    return 0;
}
