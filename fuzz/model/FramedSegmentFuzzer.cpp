// Feeds arbitrary bytes to the framed-label (type 6) and picture (type 0) segment readers, the first
// byte choosing which. A payload that reads must write back to a payload that reads and writes the
// same bytes again: whatever a file held, one save settles it.

#include "app/model/ImageDrawRecord.h"
#include "app/model/LabelWithFrameRecord.h"

#include <cstdlib>
#include <vector>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

template <typename Record> void roundTrip(const RawDataSegment& segment)
{
    // Without a canvas nothing is scaled, so a written record reads back to the same bytes.
    constexpr kit::Size kNormalization { 1, 1 };
    const auto read = Record::read(segment, kNormalization);
    if (!read)
        return;
    const RawDataSegment written = read->write(kNormalization);
    const auto again = Record::read(written, kNormalization);
    require(again.has_value());
    require(again->write(kNormalization) == written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool picture = data[0] & 1;
    const RawDataSegment segment(
        picture ? segment_type::picture : segment_type::framedLabel, std::vector<std::uint8_t>(data + 1, data + size));
    if (picture)
        roundTrip<ImageDrawRecord>(segment);
    else
        roundTrip<LabelWithFrameRecord>(segment);
    return 0;
}
