// Feeds arbitrary bytes to the text label's segment reader as a type-3 payload. A payload that
// reads must write back to a payload that reads to the same segment again, and laying the text out
// (multi-line fitting included) must end whatever sizes the payload held.

#include "app/drawing/LabelDrawObject.h"
#include "fuzz/FuzzCheck.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const RawDataSegment segment(segment_type::textLabel, std::vector<std::uint8_t>(data, data + size));
    auto label = std::make_shared<LabelDrawObject>();
    if (!label->loadFromRawDataSegment(segment))
        return 0;
    const auto stored = label->createRawDataSegment();
    fuzz::require(stored.has_value());
    auto again = std::make_shared<LabelDrawObject>();
    fuzz::require(again->loadFromRawDataSegment(*stored).has_value());
    fuzz::require(again->createRawDataSegment() == stored);
    label->setMultiline(true);
    (void)label->fontSizeToFitMultilineFrame();
    label->controlPointTargetEdit();
    return 0;
}
